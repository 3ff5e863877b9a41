// What recording a message costs the MIDI thread (the trace behind the diagnostic report and
// --log): a short request, a register reply shortened to its first bytes, and recording while the
// message thread copies the ring out for the log.

#include "link/MessageTrace.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace dorva;

namespace
{
juce::MidiMessage sysexOfLength (int length)
{
    std::vector<uint8_t> bytes ((size_t) length, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return juce::MidiMessage (bytes.data(), length);
}

void TraceRecord (benchmark::State& state)
{
    MessageTrace trace;
    const auto message = sysexOfLength ((int) state.range (0));
    const juce::String port ("Dorva37 USB");
    for (auto _ : state)
        trace.record (MessageTrace::Direction::in, port, message);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (TraceRecord)->Arg (14)->Arg (169);

void TraceRecordWhileTheLogReads (benchmark::State& state)
{
    MessageTrace trace;
    const auto message = sysexOfLength (14);
    const juce::String port ("Dorva37 USB");
    std::atomic<bool> stop { false };
    // The log's reader, every 100 ms in the program; here as often as it can, the worst case.
    std::thread reader ([&]
    {
        uint64_t seen = 0;
        while (! stop)
        {
            const auto fresh = trace.entries (seen);
            if (! fresh.empty())
                seen = fresh.back().number;
        }
    });
    for (auto _ : state)
        trace.record (MessageTrace::Direction::in, port, message);
    stop = true;
    reader.join();
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (TraceRecordWhileTheLogReads);
} // namespace

BENCHMARK_MAIN();
