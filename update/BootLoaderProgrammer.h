#pragma once

#include "link/ProgrammingRun.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace dorva
{

// The main-firmware programming run: restart into the boot loader, start, erase, 128-byte data
// blocks each acknowledged before the next goes, finish, and the report. The conversation:
//   1. restart request (8), keyboard reboots; its boot-loader ports appear and are identified
//   2. start (1)  -> acknowledgement (reply 2, boot-loader bit, status)
//   3. erase (4)  -> acknowledgement, up to 10 ticks
//   4. block (5) at imageOffset -> acknowledgement; repeated until the whole image is sent
//   5. finish (6) -> acknowledgement; status 0 means the keyboard took the image
// A run never ends silently: a refused step, a lost keyboard, an acknowledgement that does not
// come (or boot-loader ports that never appear) all end in finishFirmwareUpdate with a message.
//
// Plain class: the keyboard link and its window are reached only through BootLoaderLink, which
// KeyboardLink implements (link/ProgrammingRun.h); everything runs on the message thread.
class BootLoaderProgrammer : public FirmwareRun
{
public:
    static constexpr int blockBytes = 128;
    static constexpr int restartTicks = 10;
    static constexpr int eraseTicks = 10;
    static constexpr int stepTicks = 3;
    // After the finish request: how long the keyboard may take to come back when its
    // acknowledgement is lost, and how long the window waits for it after a confirmed success.
    static constexpr int returnTicks = 15;
    static constexpr size_t largestImage = 0xBFFE; // images must be shorter than 0xBFFF bytes

    // Not a keyboard status: the keyboard did not answer in time (or never came back).
    static constexpr int noAnswer = 0x100;

    explicit BootLoaderProgrammer (BootLoaderLink& link);

    // Arms a run with an image that passed its checks, for the keyboard with this serial number,
    // and starts it: restart into the boot loader, or straight to the start step when the
    // keyboard is already there. 0, or a status code (the run has then already been reported
    // and nothing stays armed).
    int start (std::vector<uint8_t> checkedImage, const juce::String& forSerial) override;

    // The steps.
    int restartInBootLoader();
    int initBootLoader();
    int eraseFlash();
    int sendNextFirmwareBlock();
    void finishFirmwareUpdate (int code);

    // Events from the link.
    int acknowledge (const uint8_t* reply, int size) override; // reply code 2; returns the status taken
    void bootLoaderIdentified() override;             // programming state moved from 0 to 1 while armed
    void secondBootLoaderIdentity() override;         // identity from the boot loader mid-run
    void normalModeIdentified() override;             // the keyboard answered from its normal firmware
    void replyTimedOut() override;
    void keyboardLost (bool withReason) override;
    void cancel() override; // disarms; a run in progress ends with status 17
    void tick() override;   // one polling tick of the link

    // After a success, until the keyboard is back in normal mode (or returnTicks ran out): the
    // update is not over for the user yet.
    bool awaitingReturn() const override { return returnAwaited; }
    // The firmware version the image carries in its tag; 0 when it carries none.
    static float versionInImage (const std::vector<uint8_t>& image);

    bool firmwareReady() const override { return ready; }
    bool firmwareUpdateRunning() const override { return running; }
    bool programmingClosed() const override { return closed; }
    unsigned int imageOffset() const { return offset; }
    const std::vector<uint8_t>& image() const { return firmwareImage; }
    int blocksSent() const { return blocks; }
    juce::String lastStatus() const { return statusLine; }

    static juce::String errorTextFor (int code);

private:
    void disarm();
    void waitForReturn (int failure);
    void manualPortsAgain();
    void setStatus (const juce::String& text, StatusTone tone);

    BootLoaderLink& link;
    std::vector<uint8_t> firmwareImage;
    juce::String armedSerial;
    bool ready = false;
    bool running = false;
    bool closed = true; // nothing to acknowledge until a run starts
    bool forgetting = false;
    bool finishSent = false;      // the finish request went out: the keyboard may restart on its own
    bool waitingForReturn = false; // ... and its acknowledgement never came
    bool keyboardBack = false;     // the run ends because the keyboard came back in normal mode
    bool returnAwaited = false;
    int ticksLeft = 0;
    int returnFailure = 0; // what the run ends with if the keyboard does not come back
    float programmedVersion = 0.0f;
    unsigned int offset = 0;
    int blocks = 0;
    juce::String statusLine;
    std::vector<uint8_t> block;
};

} // namespace dorva
