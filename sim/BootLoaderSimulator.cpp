/*
 * Simulates the boot loader's update protocol on a flash buffer of flashSize bytes that starts as
 * 0xFF. handle maps the request code to a Step and consumes a matching one-shot fault if there is
 * one. It checks the guard bytes of non-block requests and advances the phase from Idle to
 * Started, Erased and Finished. programBlock unpacks data blocks into flash at writePosition.
 * Finish accepts the image only if a version tag can be read in the layout this boot loader
 * expects. KeyboardSimulator turns each Outcome into a status reply, a cable pull, or a restart in
 * normal mode with a rebuilt register map and default settings.
 */
#include "sim/BootLoaderSimulator.h"

#include "link/SysEx.h"
#include "sim/FirmwareImages.h"
#include "sim/KeyboardSimulator.h"

#include <algorithm>

namespace dorva::sim
{

BootLoaderSimulator::BootLoaderSimulator (float version) : bootLoaderVersion (version), memory (flashSize, 0xFF) {}

// Takes the first matching fault in the order it was added; Block faults must also match the block
// number. Erasing the fault makes it strike once.
std::optional<BootLoaderSimulator::Fault> BootLoaderSimulator::takeFault (Step step, int block)
{
    for (auto it = faults.begin(); it != faults.end(); ++it)
    {
        if (it->step == step && (step != Step::Block || it->block == block))
        {
            const auto fault = *it;
            faults.erase (it);
            return fault;
        }
    }
    return std::nullopt;
}

BootLoaderSimulator::Outcome BootLoaderSimulator::handle (const uint8_t* data, int size)
{
    Outcome out;
    // Requests shorter than 8 bytes get no answer and change nothing.
    if (size < 8)
    {
        out.answer = false;
        return out;
    }
    const uint8_t code = data[sysex::codeOffset];
    Step step;
    switch (code)
    {
        case sysex::request::bootStart: step = Step::Start; break;
        case sysex::request::bootErase: step = Step::Erase; break;
        case sysex::request::bootData: step = Step::Block; break;
        case sysex::request::bootFinish: step = Step::Finish; break;
        // An unknown code is answered with unknownCommand before any fault is consulted, and the
        // phase stays as it was.
        default: out.status = sysex::status::unknownCommand; return out;
    }

    // `blocks` counts the blocks already programmed, so it is the 0-based number of an incoming
    // block. Faults for other steps ignore it.
    const auto fault = takeFault (step, blocks);
    if (fault.has_value() && fault->trouble == Trouble::Unplug)
    {
        out.answer = false;
        out.unplug = true;
        return out;
    }
    if (fault.has_value() && fault->trouble == Trouble::Status)
    {
        // A Status fault refuses the request before the guard bytes are checked.
        out.status = fault->value; // refused: nothing is done
        return out;
    }

    if (step != Step::Block)
    {
        const auto guard = sysex::guardBytes (code);
        // A non-block request must be exactly payloadOffset + 4 bytes long and end with the guard
        // bytes for its own code.
        if (size != sysex::payloadOffset + 4 || ! std::equal (guard.begin(), guard.end(), data + sysex::payloadOffset))
        {
            out.status = sysex::status::corruptedSysEx;
            return out;
        }
    }

    switch (step)
    {
        case Step::Start:
            // Start is accepted in any phase and does not touch flash. After a finished update,
            // Start begins a new sequence.
            phase = Phase::Started;
            finishedOk = false;
            break;
        case Step::Erase:
            if (phase != Phase::Started)
            {
                out.status = sysex::status::wrongSequence;
                break;
            }
            // Erase needs Started. A second Erase after Erased is refused, because only Start
            // returns the phase to Started.
            std::fill (memory.begin(), memory.end(), (uint8_t) 0xFF);
            writePosition = 0;
            blocks = 0;
            lengths.clear();
            ++eraseCount;
            phase = Phase::Erased;
            break;
        case Step::Block:
            // Any number of blocks may follow an erase until Finish.
            out.status = phase == Phase::Erased ? programBlock (data, size) : sysex::status::wrongSequence;
            break;
        case Step::Finish:
        {
            if (phase != Phase::Erased)
            {
                out.status = sysex::status::wrongSequence;
                break;
            }
            // The tag is read from the bytes written so far. Fewer than minimumLength bytes give a
            // negative version.
            const float version = firmware::versionInTag (memory.data(), writePosition,
                                                          firmware::layoutFor (bootLoaderVersion));
            if (version < 0.0f)
            {
                // The phase stays Erased, so more blocks or another Finish can follow.
                out.status = sysex::status::verificationFailed;
                break;
            }
            phase = Phase::Finished;
            finishedOk = true;
            out.restartInNormalMode = true;
            out.firmwareVersion = version;
            break;
        }
    }

    // A Drop fault lets the step take full effect and suppresses only the answer.
    if (fault.has_value() && fault->trouble == Trouble::Drop)
        out.answer = false;
    return out;
}

int BootLoaderSimulator::programBlock (const uint8_t* data, int size)
{
    // [7] word count, five packed bytes per word, checksum of the packed bytes, F7.
    const int words = data[sysex::payloadOffset];
    const uint8_t* packed = data + sysex::payloadOffset + 1;
    // The block is the count byte, 5 packed bytes per word, one checksum byte and F7. For example,
    // 32 words (128 flash bytes) need a size of payloadOffset + 1 + 160 + 2.
    if (words < 1 || size != sysex::payloadOffset + 1 + 5 * words + 2)
        return sysex::status::unexpectedDataNumber;
    if (sysex::checksum (packed, (size_t) (5 * words)) != packed[5 * words])
        return sysex::status::checksumMismatch;
    // A block that would pass the end of flash is refused whole. For example, at position 0xC000 -
    // 64, a 128-byte block is rejected and is not counted.
    if (writePosition + 4 * (size_t) words > memory.size())
        return sysex::status::addressOutOfRange;

    for (int w = 0; w < words; ++w)
    {
        const uint32_t value = sysex::unpack32 (packed + 5 * w);
        // Each word is stored lowest byte first.
        for (int b = 0; b < 4; ++b)
            memory[writePosition++] = (uint8_t) (value >> (8 * b));
    }
    ++blocks;
    // Only accepted blocks are counted and have their byte lengths recorded.
    lengths.push_back (4 * words);
    return sysex::status::ok;
}

// ---------------------------------------------------------------------------------------------
// The keyboard's side: requests in boot-loader mode go to the boot loader above.

void KeyboardSimulator::handleBootLoaderRequest (const uint8_t* data, int size)
{
    const auto outcome = bootSide.handle (data, size);
    if (outcome.unplug)
    {
        unplugLocked();
        return;
    }
    if (outcome.answer)
    {
        auto reply = statusReply (sysex::reply::bootStep, -1, outcome.status);
        // The boot loader answers with the product byte it was addressed with.
        reply.bytes[sysex::productOffset] = data[sysex::productOffset];
        emit (std::move (reply));
    }

    if (outcome.restartInNormalMode)
    {
        // The new firmware starts: normal ports again, with the version the image carried.
        unplugLocked();
        // Later requests from this point take the normal-mode path.
        bootLoader = false;
        cfg.firmwareVersion = outcome.firmwareVersion;
        // The register map is rebuilt for the firmware version the image carried; skyModel selects
        // model byte 1, otherwise 0.
        map.build ({ cfg.firmwareVersion, cfg.bootLoaderVersion, keys, (uint8_t) (skyModel ? 1 : 0) });
        // Register memory is resized to the new map and zeroed before the defaults are restored.
        memory.assign ((size_t) map.totalWords(), 0);
        restoreDefaultsLocked (false);
        plugLocked();
    }
}

} // namespace dorva::sim
