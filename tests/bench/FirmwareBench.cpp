// Cost of the program's side of a firmware update: a 48 900-byte image programmed as 383 blocks
// into a simulated boot loader that answers at once (start, erase, blocks, finish). The figure is
// an upper bound of what the program adds to the keyboard's own flash time: the simulator's work
// (unpacking and storing every block) is in it. Getting the keyboard back into its boot loader
// between runs is not timed.

#include "sim/FirmwareImages.h"
#include "sim/SimulatedRig.h"

#include <benchmark/benchmark.h>

using namespace dorva;
using namespace dorva::sim;

namespace
{
// The updated keyboard restarts with its new firmware; once the link has seen it in normal mode
// it is sent back to its boot loader and identified there.
bool backInBootLoader (SimulatedRig& rig, KeyboardSimulator& kb)
{
    if (! kb.inBootLoader() && ! rig.runUntilIdle())
        return false;
    kb.enterBootLoader();
    for (int i = 0; i < 20; ++i)
    {
        rig.tick();
        if (rig.controller->isBootLoaderConnected() && ! rig.controller->isAnswerPending())
            return true;
    }
    return false;
}

void ProgramFirmwareImage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb, 2.1f, 2.1f));
    const auto image = firmware::buildImage (KeyboardSimulator::Model::Dorva37Usb, 2.4f, 2.1f);
    if (! backInBootLoader (rig, kb))
    {
        state.SkipWithError ("boot loader not identified");
        return;
    }

    int failures = 0;
    for (auto _ : state)
    {
        const auto boxesBefore = rig.notifier.boxes.size();
        failures += rig.controller->startFirmwareProgramming (image, rig.controller->identity().serialNumber) != 0;
        rig.pump();
        failures += rig.notifier.boxes.size() != boxesBefore + 1
                    || ! rig.notifier.boxes.back().text.startsWith ("DORVA SUCCESSFULLY UPGRADED");

        state.PauseTiming();
        if (! backInBootLoader (rig, kb))
            ++failures;
        state.ResumeTiming();
    }
    if (failures != 0)
        state.SkipWithError ("a programming run failed");
    state.SetBytesProcessed (state.iterations() * (int64_t) image.size());
}
BENCHMARK (ProgramFirmwareImage)->Unit (benchmark::kMillisecond);
} // namespace
