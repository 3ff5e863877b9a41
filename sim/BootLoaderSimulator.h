#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dorva::sim
{

// The keyboard's boot loader: start, erase, 128-byte data blocks with their checksum, finish. It
// keeps the flash it was given, checks the order of the steps and, when the finished image carries
// a readable version tag, tells the keyboard to come back in normal mode with that firmware.
// KeyboardSimulator hands it every request it receives in boot-loader mode.
class BootLoaderSimulator
{
public:
    static constexpr size_t flashSize = 0xC000;

    enum class Step
    {
        Start,
        Erase,
        Block,
        Finish,
    };

    enum class Trouble
    {
        Status, // the step is refused with status `value`
        Drop,   // the step is carried out but never acknowledged
        Unplug, // the cable is pulled when the request arrives
    };

    struct Fault
    {
        Step step;
        int block = 0; // for Step::Block: 0-based block number
        Trouble trouble = Trouble::Status;
        int value = 0;
    };

    // What the keyboard does about one request.
    struct Outcome
    {
        bool answer = true;
        int status = 0;
        bool unplug = false;
        bool restartInNormalMode = false;
        float firmwareVersion = 0.0f; // with restartInNormalMode
    };

    explicit BootLoaderSimulator (float bootLoaderVersion);

    // A complete request (F0 ... F7) sent to the boot loader.
    Outcome handle (const uint8_t* data, int size);

    void addFault (Fault fault) { faults.push_back (fault); } // strikes once
    // Ticks between the restart request and the boot-loader ports appearing; -1: never.
    void setPortDelay (int ticks) { portDelay = ticks; }
    int portDelayTicks() const { return portDelay; }

    const std::vector<uint8_t>& flash() const { return memory; }
    size_t programmedLength() const { return writePosition; }
    int blocksReceived() const { return blocks; }
    std::vector<int> blockLengths() const { return lengths; } // bytes per data block, in order
    int erases() const { return eraseCount; }
    bool finished() const { return finishedOk; }

private:
    enum class Phase
    {
        Idle,
        Started,
        Erased,
        Finished,
    };

    std::optional<Fault> takeFault (Step step, int block); // each fault strikes once
    int programBlock (const uint8_t* data, int size);

    const float bootLoaderVersion;
    Phase phase = Phase::Idle;
    std::vector<uint8_t> memory;
    size_t writePosition = 0;
    int blocks = 0;
    std::vector<int> lengths;
    int eraseCount = 0;
    bool finishedOk = false;
    std::vector<Fault> faults;
    int portDelay = 0;
};

} // namespace dorva::sim
