#pragma once

#include "link/ProgrammingRun.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace dorva
{

// The Bluetooth module's programming run. The keyboard stays in its normal firmware and relays
// the data to its module:
//   1. start (16, argument 1)   -> acknowledgement (reply 17, status)
//   2. block (18) of 64 image bytes as nibble pairs at imageOffset -> acknowledgement; repeated
//   3. finish (19)              -> acknowledgement; status 0 means the module took the image
// A run never ends silently: a refused step, a building error, a lost keyboard or an
// acknowledgement that does not come end in finishBluetoothUpdate with a message.
// It reaches the link and the window only through BluetoothProgrammerLink (link/ProgrammingRun.h).
class BluetoothProgrammer : public ModuleRun
{
public:
    static constexpr int blockBytes = 64;
    static constexpr int stepTicks = 3;

    enum State
    {
        idle = 0,
        started = 1,
        sendingBlocks = 3,
        finishing = 4
    };

    explicit BluetoothProgrammer (BluetoothProgrammerLink& link);

    // The request-18 bytes (between F0 and F7) for the image at this offset; `advance` receives
    // n + p, the block length and its padding. Never reads past the image.
    static std::vector<uint8_t> buildBlock (const std::vector<uint8_t>& image, size_t offset, uint8_t product,
                                            size_t& advance);

    // Arms the run with an image that passed its checks.
    void setImage (std::vector<uint8_t> checkedImage) override;
    bool firmwareReady() const override { return ready; }

    int startBluetoothUpdate() override;
    int sendNextBluetoothBlock();
    void finishBluetoothUpdate (int code);

    // Events from the link.
    int acknowledge (const uint8_t* reply, int size) override; // reply code 17
    void replyTimedOut() override;
    void keyboardLost() override; // ends a run in progress with 17

    bool bluetoothUpdateRunning() const override { return running; }
    bool programmingClosed() const override { return closed; }
    int state() const { return programmingState; }
    size_t imageOffset() const { return offset; }
    int blocksSent() const { return blocks; }

private:
    BluetoothProgrammerLink& link;
    std::vector<uint8_t> image;
    bool ready = false;
    bool running = false;
    bool closed = true;
    int programmingState = idle;
    size_t offset = 0;
    int blocks = 0;
};

} // namespace dorva
