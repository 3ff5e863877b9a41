/*
 * Provides the low-level pieces of the keyboard's SysEx format that request building and reply
 * handling share. These are the guard sequences some requests must carry, and the packing of
 * 32-bit words into 7-bit data bytes with a 7-bit checksum. They also cover converting product
 * bytes to what they say about the keyboard and back, and the texts shown for status codes.
 * Finally, repliesAnswering gives, as a bitmask for ReplyWait, which reply codes answer each
 * request, and isReply recognises a reply.
 */
#include "link/SysEx.h"

namespace dorva::sysex
{

namespace
{
struct Guard
{
    uint8_t code;
    std::array<uint8_t, 3> bytes;
};

// One sequence per guarded request; the keyboard refuses the command without its own sequence.
constexpr Guard guards[] = {
    { request::bootStart, { 0x42, 0x6C, 0x53 } },
    { request::bootErase, { 0x45, 0x72, 0x21 } },
    { request::bootFinish, { 0x46, 0x6E, 0x2E } },
    { request::restartToBootLoader, { 0x52, 0x62, 0x6F } },
    { request::bluetoothStart, { 0x54, 0x62, 0x53 } },
    { request::bluetoothFinish, { 0x54, 0x66, 0x2E } },
};
} // namespace

// A linear search of the table. It lets callers tell a real sequence from the zeros guardBytes
// returns for unlisted codes.
bool hasGuardBytes (uint8_t requestCode)
{
    for (const auto& g : guards)
        if (g.code == requestCode)
            return true;
    return false;
}

// An unlisted code gets three zero bytes.
std::array<uint8_t, 3> guardBytes (uint8_t requestCode)
{
    for (const auto& g : guards)
        if (g.code == requestCode)
            return g.bytes;
    return { 0, 0, 0 };
}

// Packs into five bytes: the low 4 bits, then four 7-bit groups, so 4 + 4 × 7 = 32 bits, each byte
// below 0x80 as SysEx data bytes must be. Example: 300 (0x12C) gives 0x0C, 0x12, 0, 0, 0.
void pack32 (uint32_t value, uint8_t* out)
{
    out[0] = static_cast<uint8_t> (value & 0x0F);
    out[1] = static_cast<uint8_t> ((value >> 4) & 0x7F);
    out[2] = static_cast<uint8_t> ((value >> 11) & 0x7F);
    out[3] = static_cast<uint8_t> ((value >> 18) & 0x7F);
    out[4] = static_cast<uint8_t> ((value >> 25) & 0x7F);
}

// The inverse of pack32. Each input byte is masked to its field's width, so unpack32(pack32(v)) ==
// v for every v.
uint32_t unpack32 (const uint8_t* in)
{
    return (uint32_t (in[0] & 0x0F)) | (uint32_t (in[1] & 0x7F) << 4) | (uint32_t (in[2] & 0x7F) << 11)
           | (uint32_t (in[3] & 0x7F) << 18) | (uint32_t (in[4] & 0x7F) << 25);
}

// The sum is kept modulo 128 after each byte. Example: 0x7F then 0x02 gives 0x01. An empty range
// gives 0.
uint8_t checksum (const uint8_t* data, size_t count)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = static_cast<uint8_t> ((sum + data[i]) & 0x7F);
    return sum;
}

// Maps the two Sky boot-loader bytes to 12 and 13, the entries productInfo lists for them; every
// other byte passes through unchanged.
uint8_t normaliseProductByte (uint8_t byte)
{
    if (byte == product::asciiSky25BootLoader)
        return 12;
    if (byte == product::asciiSky37BootLoader)
        return 13;
    return byte;
}

// Bytes 0 and 1 share an entry, as do 8 and 14. Any unlisted byte gives a default-constructed
// ProductInfo.
ProductInfo productInfo (uint8_t p)
{
    switch (p)
    {
        case 0:
        case 1: return { true, 25, 0, false };
        case 2: return { true, 37, 0, false };
        case 3: return { true, 25, 1, false };
        case 4: return { true, 37, 1, false };
        case 8:
        case 14: return { true, 25, 0, true };
        case 9: return { true, 37, 0, true };
        case 12: return { true, 25, 2, true };
        case 13: return { true, 37, 2, true };
        default: return {};
    }
}

// Any key count other than 37 gets the 25-key byte. Example: 37 keys, Sky, normal mode gives 4. A
// Sky boot loader gets an asciiSky constant, which normaliseProductByte turns into 12 or 13.
uint8_t productByteFor (int keyCount, bool sky, bool bootLoader)
{
    const bool big = keyCount == 37;
    if (! bootLoader)
        return sky ? (big ? 4 : 3) : (big ? 2 : 1);
    if (sky)
        return big ? product::asciiSky37BootLoader : product::asciiSky25BootLoader;
    return big ? 9 : 8;
}

// Only status 7's text depends on a Bluetooth update running. Unlisted codes, 0 and 16 among them,
// give "Unknown error".
juce::String statusText (int status, bool bluetoothUpdateRunning)
{
    switch (status)
    {
        case 1: return "Missing MIDI Status";
        case 2: return "Checksum mismatch";
        case 3: return "Unexpected data number";
        case 4: return "Unaligned address";
        case 5: return "Address is out of range";
        case 6: return "Cannot erase chipset";
        case 7:
            return bluetoothUpdateRunning ? "Error while programming Bluetooth chipset"
                                          : "Error while programming chipset";
        case 8: return "Unknown command";
        case 9: return "Corrupted SYSEX";
        case 10: return "Wrong command sequence";
        case 11:
            return "Your keyboard is not in Boot Loader mode !\n\nDisconnect Dorva from USB\n"
                   "Press and hold OCT+, OCT- and SUSTAIN buttons\nReconnect USB cable";
        case 12: return "Verification failed";
        case 13: return "Wrong parameter index";
        case 14: return "Wrong parameter length";
        case 15: return "Wrong parameter address";
        case 17: return "Keyboard not found !";
        case 18: return "Bluetooth IC not found !";
        case 19:
            return "Firmware cannot be upgraded when connected to Bluetooth\n\n"
                   "Connect the device to USB to upgrade the firmware";
        default: return "Unknown error";
    }
}

juce::String errorText (int status, bool bluetoothUpdateRunning)
{
    return prefixedErrorText (statusText (status, bluetoothUpdateRunning));
}

juce::String prefixedErrorText (const juce::String& text)
{
    return "Error While communicating with keyboard:\n\n" + text;
}

juce::String noAnswerText() { return prefixedErrorText ("No answer from keyboard"); }

// Sets bit n for each reply code n that may answer, as ReplyWait::accepts reads it. The two
// Bluetooth queries also accept reply::bluetoothBootLoader. Unlisted codes give 0, which no reply
// matches.
uint32_t repliesAnswering (uint8_t requestCode)
{
    auto bit = [] (int code) { return uint32_t (1) << code; };
    switch (requestCode)
    {
        case request::identity: return bit (reply::identity);
        case request::bootStart:
        case request::bootErase:
        case request::bootData:
        case request::bootFinish: return bit (reply::bootStep);
        case request::readRegister: return bit (reply::registerValues);
        case request::writeRegister: return bit (reply::writeResult);
        case request::reset: return bit (reply::resetResult);
        case request::unusedDebug: return bit (reply::emcTestResult);
        case request::bluetoothStart:
        case request::bluetoothData:
        case request::bluetoothFinish: return bit (reply::bluetoothStep);
        case request::bluetoothStatus: return bit (reply::bluetoothInfo) | bit (reply::bluetoothBootLoader);
        case request::unusedInterval: return bit (reply::intervalResult);
        case request::bluetoothConnection:
            return bit (reply::bluetoothConnection) | bit (reply::bluetoothBootLoader);
        default: return 0;
    }
}

// Requires at least 8 bytes, the start byte, the whole header right after it and the reply bit in
// the code byte. The end byte is not checked.
bool isReply (const uint8_t* data, int size)
{
    if (size < 8 || data[0] != start)
        return false;
    for (size_t i = 0; i < header.size(); ++i)
        if (data[1 + i] != header[i])
            return false;
    return (data[codeOffset] & replyBit) != 0;
}

} // namespace dorva::sysex
