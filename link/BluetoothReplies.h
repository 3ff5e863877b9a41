#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace dorva::bluetooth
{

// What the keyboard's Bluetooth module reports about itself.
struct ModuleInfo
{
    juce::String serial, firmware, stack;
};

// The module's Bluetooth LE connection: intervals in units of 1.25 ms (current 0 = not
// connected) and the flags (bit 0 connected, bit 1 advertising).
struct ConnectionState
{
    uint16_t minInterval = 0, maxInterval = 0, currentInterval = 0;
    uint8_t flags = 0;
};

// Replies decoded from a received frame (F0 at offset 0, F7 included); nothing when the frame is
// malformed (F7 missing where it belongs). No byte past `size` is read.
std::optional<ModuleInfo> decodeModuleInfo (const uint8_t* frame, int size);              // reply 21
std::optional<ConnectionState> decodeConnectionState (const uint8_t* frame, int size);    // reply 24

// Reply 30, from a module in its boot loader: either its information ([7] = 0) or its connection
// status ([7] = 2, with the connected byte).
struct BootLoaderModuleReply
{
    std::optional<ModuleInfo> info;
    std::optional<uint8_t> statusByte; // 1 connected, 0 not; absent when [8] is not 1
    bool malformed = false;
};
BootLoaderModuleReply decodeBootLoaderModuleReply (const uint8_t* frame, int size);

// Texts of the Bluetooth tab.
juce::String intervalRangeText (const ConnectionState& s); // "0006 (7.50 ms) / 0012 (15.00 ms)"
juce::String currentIntervalText (const ConnectionState& s); // "0009 (11.25 ms)"
juce::String connectionStatusText (const ConnectionState& s, bool skyModel);

} // namespace dorva::bluetooth
