#pragma once

#include "model/RegisterMap.h"

#include <cstdint>
#include <vector>

namespace dorva
{

// Plain words for what a register holds, for the edit history and the status line.
struct RegisterDescription
{
    juce::String name;  // "Note interval time", "Gain of key 12", "User curve 2"
    juce::String value; // "110" for registers with one plain number; empty otherwise
    juce::String unit;  // "ms" for the timings; empty otherwise

    // "Note interval time = 110 ms", or the name alone.
    juce::String withValue() const;
};

// The register `index` of `map` holding `words` (count of them).
RegisterDescription describe (const RegisterMap& map, int index, const uint32_t* words, int count);

// The name of a change to several registers, when the caller gives none: "Assignments (3 controls)",
// "Gains (5 controls)", or "4 settings".
juce::String describeRegisters (const RegisterMap& map, const std::vector<uint8_t>& indices);

// "Note interval time 110 → 60 ms" (a value change), or the name alone when either side has no
// plain value or the two are the same.
juce::String describeChange (const RegisterDescription& from, const RegisterDescription& to);

} // namespace dorva
