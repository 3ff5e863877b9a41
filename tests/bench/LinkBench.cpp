// Cost of the program's side of a full read, per register: request building, the MIDI hand-over,
// decoding, checksum and the owner hand-off. The simulated keyboard answers at once, so the figure
// is an upper bound of what the program adds to each USB round trip (the simulator's own work is in it).

#include "sim/SimulatedRig.h"

#include <benchmark/benchmark.h>

using namespace dorva;
using namespace dorva::sim;

namespace
{
struct CopyingOwner : RegisterOwner
{
    std::array<uint32_t, 32> last {};
    void fillRegister (int, uint32_t*, int) override {}
    void takeRegister (int, const uint32_t* words, int count) override { std::copy_n (words, count, last.begin()); }
    void registerWritten (int, int) override {}
};

void FullReadPerRegister (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SimulatedRig rig;
    KeyboardSimulator::Config config;
    config.model = KeyboardSimulator::Model::Dorva37Usb;
    rig.addKeyboard (config);
    CopyingOwner owner;
    for (auto panel : { SettingsGroup::Sensitivity, SettingsGroup::Timings, SettingsGroup::Assignments,
                        SettingsGroup::VelocityCurves, SettingsGroup::Misc })
        rig.controller->setRegisterOwner (panel, &owner);
    if (! rig.runUntilIdle())
    {
        state.SkipWithError ("keyboard not identified");
        return;
    }

    const auto registers = (int64_t) rig.controller->registerMap().fullReadList().size();
    for (auto _ : state)
    {
        rig.controller->startFullRead();
        rig.pump();
        benchmark::DoNotOptimize (owner.last);
    }
    if (rig.host.fullReadsFinished != 1 + (int) state.iterations() || ! rig.notifier.boxes.empty())
        state.SkipWithError ("full read failed");
    state.SetItemsProcessed (state.iterations() * registers);
    state.counters["time_per_register"] = benchmark::Counter (
        (double) state.iterations() * (double) registers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (FullReadPerRegister)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
