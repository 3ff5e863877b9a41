// The keyboard link's whole receive path, fed arbitrary MIDI messages through the virtual ports
// while it identifies a keyboard, reads all its registers, or programs its firmware. The simulated
// keyboard answers as usual (or stays silent), and the input's messages arrive in between,
// interleaved with polling ticks: malformed, misdirected, late and unasked-for replies alike.

#include "fuzz/FuzzSupport.h"
#include "sim/FirmwareImages.h"
#include "sim/SimulatedRig.h"

using namespace dorva;
using namespace dorva::sim;

namespace
{
using Model = KeyboardSimulator::Model;

enum class Phase
{
    identification,
    fullRead,
    programming,
};

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

// The input: phase, model, connection, whether the keyboard answers; then steps, each an
// operation byte: 0 a polling tick, 1 decode what has arrived, otherwise a message of the length in
// the next byte, sent by the keyboard's port and decoded.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Reader in (data, size);
    const auto phase = (Phase) (in.byte() % 3);
    const auto model = (Model) (in.byte() % 5);
    const bool sky = model == Model::DorvaSky25 || model == Model::DorvaSky37;
    const auto link = sky ? (KeyboardSimulator::Link) (in.byte() % 4) : KeyboardSimulator::Link::Usb;
    const float firmware = model == Model::Dorva ? 1.2f : 2.1f;
    const float bootLoader = model == Model::Dorva ? 1.4f : 2.0f;
    const bool keyboardAnswers = (in.byte() & 1) == 0;

    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (model, firmware, bootLoader, link));

        if (phase == Phase::identification)
        {
            rig.tick(); // the ports are opened and the identity request goes out
        }
        else
        {
            rig.runUntilIdle();
            if (phase == Phase::fullRead)
                rig.controller->startFullRead();
            else
                rig.controller->startFirmwareProgramming (
                    firmware::buildImage (model, 2.4f, bootLoader, firmware::minimumLength),
                    rig.controller->identity().serialNumber);
            rig.tick();
        }
        if (! keyboardAnswers)
            for (int n = kb.replyCount() + 1; n < kb.replyCount() + 600; ++n)
                kb.addFault ({ KeyboardSimulator::FaultKind::Drop, n });

        while (! in.empty())
        {
            const uint8_t op = in.byte();
            if (op == 0)
            {
                rig.tick();
            }
            else if (op == 1)
            {
                rig.pump();
            }
            else
            {
                const auto bytes = in.bytes (in.byte());
                if (! bytes.empty())
                    kb.play (juce::MidiMessage (bytes.data(), (int) bytes.size()));
                rig.pump();
            }
        }
        // Every wait runs out: nothing may be left waiting for ever.
        rig.tick (12);
        fuzz::require (rig.controller->replyCountdown() <= 10);
    }
    fuzz::drainMessages();
    return 0;
}
