// The link against the keyboard's own latency: the simulated keyboard's replies reach the program
// L ms after its request, on the ports' own delivery thread, and the program runs JUCE's message
// loop as the application does (the input pump's async updates, the real 1000 ms polling timer).
// floor_ratio = elapsed time / (round trips × L): 1.0 means the program adds nothing to the link's
// own latency; every wait of its own (a step bound to the polling tick, a slow wake-up of the
// message thread) shows above it. L = 1 ms stands for USB, 15 ms for Bluetooth LE.
// Getting the keyboard ready between runs is done by hand ticks at zero latency and not timed.

#include "link/SysEx.h"
#include "sim/FirmwareImages.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"
#include "update/BootLoaderProgrammer.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace dorva;
using namespace dorva::sim;

namespace
{
using Clock = std::chrono::steady_clock;

// The application's dispatch loop: sleep until a message is posted, dispatch it; until `done`
// holds or the deadline (a broken build must not hang) has passed.
template <typename Condition>
bool runDispatchLoopUntil (Condition done, std::chrono::seconds deadline = std::chrono::seconds (30))
{
    const auto end = Clock::now() + deadline;
    while (! done())
    {
        if (Clock::now() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

uint8_t requestCodeOf (const juce::MidiMessage& message)
{
    return message.getRawDataSize() > sysex::codeOffset ? message.getRawData()[sysex::codeOffset] : 0;
}

void reportFloor (benchmark::State& state, double seconds, int64_t roundTrips, std::chrono::milliseconds latency)
{
    state.counters["round_trips"] = benchmark::Counter ((double) roundTrips, benchmark::Counter::kAvgIterations);
    state.counters["floor_ratio"] = seconds / ((double) roundTrips * (double) latency.count() / 1000.0);
}

// A full read of a 37-key keyboard: one request per register, each sent when the previous reply
// has been taken. Timed from startFullRead until the window hears that the read finished.
void FullReadAtLatency (benchmark::State& state)
{
    const std::chrono::milliseconds latency (state.range (0));
    juce::ScopedJuceInitialiser_GUI juce;
    std::atomic<int> requests { 0 }; // before the rig: its ports' traffic log counts into it
    SimulatedRig rig (VirtualMidiPorts::Delivery::OwnThread);
    rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb));
    if (! rig.runUntilIdle())
    {
        state.SkipWithError ("keyboard not identified");
        return;
    }

    rig.ports.setTrafficLog ([&] (bool toDevice, const juce::MidiMessage&) { requests += toDevice ? 1 : 0; });
    rig.ports.setLatency (latency);
    rig.controller->startPolling();

    double seconds = 0.0;
    int64_t roundTrips = 0;
    bool failed = false;
    for (auto _ : state)
    {
        const int finishedBefore = rig.host.fullReadsFinished;
        requests = 0;
        const auto start = Clock::now();
        rig.controller->startFullRead();
        failed |= ! runDispatchLoopUntil ([&] { return rig.host.fullReadsFinished > finishedBefore; });
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime (elapsed.count());
        seconds += elapsed.count();
        roundTrips += requests;
    }
    if (failed || ! rig.notifier.boxes.empty()
        || roundTrips != state.iterations() * (int64_t) rig.controller->registerMap().fullReadList().size())
        state.SkipWithError ("full read failed");
    reportFloor (state, seconds, roundTrips, latency);
}
// Iterations: about half a second at 1 ms, a few seconds at 15 ms.
BENCHMARK (FullReadAtLatency)->Arg (1)->Iterations (15)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (FullReadAtLatency)->Arg (15)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);

// The updated keyboard restarts with its new firmware: once seen in normal mode it is sent back to
// its boot loader and identified there (hand ticks, no latency, the polling timer stopped).
bool latencyBackInBootLoader (SimulatedRig& rig, KeyboardSimulator& kb)
{
    rig.controller->stopTimer();
    rig.ports.setLatency (std::chrono::microseconds (0));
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

// The block phase of a programming run: 383 blocks of a 48 900-byte image, each sent when the
// previous one was acknowledged. Timed from the first block going out to the finish request going
// out (which the last block's acknowledgement sends), from the traffic on the ports.
void ProgramFirmwareAtLatency (benchmark::State& state)
{
    const std::chrono::milliseconds latency (state.range (0));
    juce::ScopedJuceInitialiser_GUI juce;
    // Written by the ports' traffic log on the message thread (which sends), read there once the
    // run is over; declared before the rig, which holds the log.
    Clock::time_point firstBlock, finishSent;
    int blocks = 0;
    SimulatedRig rig (VirtualMidiPorts::Delivery::OwnThread);
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb, 2.1f, 2.1f));
    const auto image = firmware::buildImage (KeyboardSimulator::Model::Dorva37Usb, 2.4f, 2.1f);
    const auto blocksPerRun =
        (int64_t) ((image.size() + BootLoaderProgrammer::blockBytes - 1) / BootLoaderProgrammer::blockBytes);

    rig.ports.setTrafficLog ([&] (bool toDevice, const juce::MidiMessage& message) {
        if (! toDevice)
            return;
        const auto code = requestCodeOf (message);
        if (code == sysex::request::bootData && blocks++ == 0)
            firstBlock = Clock::now();
        else if (code == sysex::request::bootFinish)
            finishSent = Clock::now();
    });

    double seconds = 0.0;
    int64_t roundTrips = 0;
    int failures = 0;
    for (auto _ : state)
    {
        if (! latencyBackInBootLoader (rig, kb))
        {
            state.SkipWithError ("boot loader not identified");
            return;
        }
        rig.ports.setLatency (latency);
        rig.controller->startPolling();
        blocks = 0;
        const auto boxesBefore = rig.notifier.boxes.size();

        failures += rig.controller->startFirmwareProgramming (image, rig.controller->identity().serialNumber) != 0;
        failures += ! runDispatchLoopUntil ([&] { return rig.notifier.boxes.size() > boxesBefore; });
        failures += rig.notifier.boxes.size() <= boxesBefore
                    || ! rig.notifier.boxes.back().text.startsWith ("DORVA SUCCESSFULLY UPGRADED");

        const std::chrono::duration<double> elapsed = finishSent - firstBlock;
        state.SetIterationTime (elapsed.count());
        seconds += elapsed.count();
        roundTrips += blocks;
    }
    if (failures != 0 || roundTrips != state.iterations() * blocksPerRun)
        state.SkipWithError ("a programming run failed");
    reportFloor (state, seconds, roundTrips, latency);
}
BENCHMARK (ProgramFirmwareAtLatency)->Arg (1)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (ProgramFirmwareAtLatency)->Arg (15)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
