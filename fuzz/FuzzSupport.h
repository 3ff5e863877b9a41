#pragma once

// Shared by the fuzz targets: JUCE's message manager, which components, timers and async updaters
// need, and the draining of what they post, so that nothing piles up from one input to the next.

#include "sim/MessageLoop.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace dorva::fuzz
{

inline void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

inline void drainMessages() { sim::dispatchPendingMessages(); }

// A fuzz target states what must hold; a broken promise is a crash libFuzzer keeps.
inline void require (bool condition)
{
    if (! condition)
        std::abort();
}

// Reads an input front to back; past its end every byte reads as zero.
class Reader
{
public:
    Reader (const uint8_t* d, size_t n) : data (d), left (n) {}
    bool empty() const { return left == 0; }
    uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *data++;
    }
    std::vector<uint8_t> bytes (size_t count)
    {
        count = std::min (count, left);
        std::vector<uint8_t> out (data, data + count);
        data += count;
        left -= count;
        return out;
    }

private:
    const uint8_t* data;
    size_t left;
};

} // namespace dorva::fuzz
