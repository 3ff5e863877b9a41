/*
 * Decodes the Bluetooth module's SysEx replies into ModuleInfo, ConnectionState or a boot-loader
 * reply, and turns a ConnectionState into the tab's texts. Each decoder first requires F7 at the
 * fixed offset its reply ends at, which also proves the frame is long enough for every
 * fixed-offset read that follows. Since data bytes carry only seven bits, values arrive split into
 * nibble pairs or 7-bit groups and are put back together here.
 */
#include "link/BluetoothReplies.h"

namespace dorva::bluetooth
{

namespace
{
// The bound is tested before the byte, so an offset at or past size is never read.
bool endsAt (const uint8_t* frame, int size, int offset) { return offset < size && frame[offset] == 0xF7; }

// One byte sent as two data bytes, low nibble first.
uint8_t nibblePair (const uint8_t* at) { return (uint8_t) ((at[0] & 0x0F) | ((at[1] & 0x0F) << 4)); }

// Two 7-bit groups, low first: 0x10, 0x01 gives 16 + 128 = 144.
uint16_t value14 (const uint8_t* at) { return (uint16_t) ((at[0] & 0x7F) | ((at[1] & 0x7F) << 7)); }

// Anything outside 0x20 ... 0x7E becomes "?", so each byte adds exactly one character.
juce::String printable (uint8_t c) { return (c >= 0x20 && c < 0x7F) ? juce::String::charToString ((juce::juce_wchar) c) : "?"; }
} // namespace

std::optional<ModuleInfo> decodeModuleInfo (const uint8_t* frame, int size)
{
    // F7 at offset 31 means size is at least 32, covering every read up to frame[30].
    if (frame == nullptr || ! endsAt (frame, size, 31))
        return std::nullopt;
    ModuleInfo info;
    for (int i = 0; i < 10; ++i)
        info.serial << printable (nibblePair (frame + 7 + 2 * i));
    // Only the low nibbles count: 0x02, 0x01 gives "2.1".
    info.firmware = juce::String (frame[27] & 0x0F) + "." + juce::String (frame[28] & 0x0F);
    info.stack = juce::String (frame[29] & 0x0F) + "." + juce::String (frame[30] & 0x0F);
    return info;
}

std::optional<ConnectionState> decodeConnectionState (const uint8_t* frame, int size)
{
    // F7 at offset 14 covers the reads up to frame[13].
    if (frame == nullptr || ! endsAt (frame, size, 14))
        return std::nullopt;
    ConnectionState s;
    s.minInterval = value14 (frame + 7);
    s.maxInterval = value14 (frame + 9);
    s.currentInterval = value14 (frame + 11);
    s.flags = frame[13];
    return s;
}

BootLoaderModuleReply decodeBootLoaderModuleReply (const uint8_t* frame, int size)
{
    BootLoaderModuleReply out;
    // At least 9 bytes are needed before the selector at [7] is looked at.
    if (frame == nullptr || size < 9)
    {
        out.malformed = true;
        return out;
    }
    // Status reply: statusByte is set only when [8] is 1, to 1 when [9] is 9 and to 0 otherwise.
    if (frame[7] == 2)
    {
        if (! endsAt (frame, size, 11))
            out.malformed = true;
        else if (frame[8] == 1)
            out.statusByte = (uint8_t) (frame[9] == 9 ? 1 : 0);
        return out;
    }
    if (frame[7] == 0)
    {
        if (! endsAt (frame, size, 36))
        {
            out.malformed = true;
            return out;
        }
        uint64_t serial = 0;
        // Ten 7-bit groups from [25] to [34], low first; bits shifted past 64 are lost.
        for (int k = 0; k < 10; ++k)
            serial |= (uint64_t) (frame[25 + k] & 0x7F) << (7 * k);
        ModuleInfo info;
        // Eight bytes, lowest first, each as two uppercase hex digits: 0x1A in the low byte gives
        // "1A00000000000000".
        for (int b = 0; b < 8; ++b)
            info.serial << juce::String::toHexString ((int) ((serial >> (8 * b)) & 0xFF)).paddedLeft ('0', 2).toUpperCase();
        auto version = [frame] (int from)
        {
            juce::StringArray digits;
            for (int i = 0; i < 4; ++i)
                digits.add (printable (nibblePair (frame + from + 2 * i)));
            return digits.joinIntoString (".");
        };
        info.firmware = version (9);
        info.stack = version (17);
        out.info = info;
    }
    // Any other selector leaves info and status absent without marking the reply malformed.
    return out;
}

juce::String intervalRangeText (const ConnectionState& s)
{
    // A current interval of 0 means not connected, whatever the minimum and maximum say.
    if (s.currentInterval == 0)
        return "Not connected";
    // Units of 1.25 ms: 6 gives "0006 (7.50 ms)".
    return juce::String::formatted ("%04d (%.02f ms) / %04d (%.02f ms)", (int) s.minInterval, s.minInterval * 1.25,
                                    (int) s.maxInterval, s.maxInterval * 1.25);
}

juce::String currentIntervalText (const ConnectionState& s)
{
    if (s.currentInterval == 0)
        return "Not connected";
    return juce::String::formatted ("%04d (%.02f ms)", (int) s.currentInterval, s.currentInterval * 1.25);
}

juce::String connectionStatusText (const ConnectionState& s, bool skyModel)
{
    juce::String text = (s.flags & 1) != 0 ? "Connected" : "Not connected";
    // Only Sky models report advertising, from flag bit 1.
    if (skyModel)
        text << ((s.flags & 2) != 0 ? " / Advertising" : " / Not advertising");
    return text;
}

} // namespace dorva::bluetooth
