/*
 * Validates downloaded main-firmware and Bluetooth-module images against what the server
 * announced, and turns result codes into status text. Both checkers turn a short reply over to
 * refusalCode, then test length, version, first bytes, byteSum and size in order; the first
 * failure decides. versionTag builds the main image's expected tag, and bluetoothVersionByte finds
 * the module's version. bluetoothErrorText reuses errorText with its heading swapped.
 */
#include "update/FirmwareImageCheck.h"

#include "model/RegisterMap.h"

#include <cstring>

namespace dorva::firmwareimage
{

// Needs the prefix plus at least one byte. The rest must equal a token exactly; lengths are
// compared first, so no token is read past the data and no prefix of a token matches.
int refusalCode (const uint8_t* data, size_t size)
{
    static constexpr char prefix[] = "ERROR:";
    constexpr size_t prefixLength = sizeof (prefix) - 1;
    if (data == nullptr || size < prefixLength + 1 || std::memcmp (data, prefix, prefixLength) != 0)
        return emptyFile;

    const struct
    {
        const char* token;
        int code;
    } refusals[] = { { "FILE_UNEXPECTED_FW_SIZE_ON_SERVER", wrongSizeOnServer },
                     { "FILE_USER_DOES_NOT_EXIST_ON_SERVER", unknownUser },
                     { "FILE_FW_DOES_NOT_EXIST_ON_SERVER", unknownFirmware } };
    const size_t restLength = size - prefixLength;
    for (const auto& r : refusals)
        if (std::strlen (r.token) == restLength && std::memcmp (data + prefixLength, r.token, restLength) == 0)
            return r.code;
    return emptyFile;
}

// Takes characters 0 and 2 of each version's text. Boot loaders above bl15 get both versions in
// the tag; older ones get only the firmware's digits around a '.'.
void versionTag (float firmwareVersion, float bootLoaderVersion, uint8_t tag[4])
{
    const auto fw = updaterequests::versionText (firmwareVersion);
    const auto bl = updaterequests::versionText (bootLoaderVersion);
    if (bootLoaderVersion > version::bl15)
    {
        tag[0] = (uint8_t) fw[2];
        tag[1] = (uint8_t) fw[0];
        tag[2] = (uint8_t) bl[2];
        tag[3] = (uint8_t) bl[0];
    }
    else
    {
        tag[0] = 0;
        tag[1] = (uint8_t) fw[2];
        tag[2] = '.';
        tag[3] = (uint8_t) fw[0];
    }
}

// Sum modulo 256: 0xFF + 0x02 gives 0x01. A wrap of the 32-bit sum does not change its low byte.
uint8_t byteSum (const uint8_t* data, size_t size)
{
    unsigned int sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    return (uint8_t) (sum & 0xFF);
}

int checkFirmwareImage (const uint8_t* data, size_t size, const FirmwareInfo& expected, float bootLoaderVersion)
{
    // A null pointer counts as empty, which refusalCode reports as emptyFile.
    if (data == nullptr)
        size = 0;
    // A reply under refusalLimit bytes never reaches the length check.
    if (size < refusalLimit)
        return refusalCode (data, size);
    // A negative announced length can never match.
    if (expected.length < 0 || size != (size_t) expected.length)
        return unexpectedSize;

    // An image too short for its tag cannot carry the version.
    if (size < tagEnd || ! isUsableVersion (expected.version))
        return versionNotFound;
    uint8_t tag[4];
    versionTag (expected.version, bootLoaderVersion, tag);
    // Compared in the keyboard's order: boot-loader digits first for the newer layout.
    const int order[2][4] = { { 3, 2, 1, 0 }, { 0, 1, 2, 3 } };
    // The order decides only which byte is compared first; the outcome is the same.
    for (int i : order[bootLoaderVersion > version::bl15 ? 0 : 1])
        if (data[tagOffset + (size_t) i] != tag[i])
            return versionNotFound;

    // The first four bytes are read little-endian, and only the masked bits are compared.
    const uint32_t firstWord = (uint32_t) data[0] | ((uint32_t) data[1] << 8) | ((uint32_t) data[2] << 16)
                               | ((uint32_t) data[3] << 24);
    if ((firstWord & 0x2FFE0000u) != 0x20000000u)
        return corruptedFirstWord;
    if ((int) byteSum (data, size) != expected.checksum)
        return checksumMismatch;
    // size already equals the announced length, so an announced length of sizeLimit or more passes
    // the earlier checks and ends here.
    if (size >= sizeLimit)
        return sizeOutOfRange;
    return good;
}

// Only unexpectedSize uses the lengths. noConnection has no heading, and unlisted codes, good
// among them, give "Unknown error".
juce::String errorText (int code, int expectedLength, int receivedLength)
{
    const juce::String prefix ("Error While downloading firmware file\n");
    switch (code)
    {
        case unexpectedSize:
            return prefix + juce::String::formatted ("Unexpected file size\nExpected: %d", expectedLength)
                   + juce::String::formatted ("\nReceived: %d", receivedLength);
        case versionNotFound: return prefix + "Firmware version not found in the file";
        case checksumMismatch: return prefix + "File checksum mismatch";
        case corruptedFirstWord: return prefix + "Corrupted first word";
        case sizeOutOfRange: return prefix + "Firmware size is out of range";
        case emptyFile: return prefix + "File was empty";
        case wrongSizeOnServer: return prefix + "Wrong firmware size found on server";
        case unknownUser: return prefix + "User does not exist in server bases";
        case unknownFirmware: return prefix + "Requested firmware does not exist on server";
        case noConnection: return "Cannot establish an internet connection to Brenna server\nPlease try again later";
        default: break;
    }
    return "Unknown error";
}

uint8_t bluetoothVersionByte (const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return 0;
    uint8_t fallback = 0;
    // The loop bound keeps data[i + 2] in range; a whole marker also needs i + 6 ≤ size.
    for (size_t i = 0; i + 2 < size; ++i)
    {
        if (data[i] != '|' || data[i + 1] != '=')
            continue;
        if (i + 6 <= size && data[i + 4] == '=' && data[i + 5] == '|')
            return data[i + 2];
        fallback = data[i + 2];
    }
    return fallback;
}

int checkBluetoothImage (const uint8_t* data, size_t size, const FirmwareInfo& expected)
{
    if (data == nullptr)
        size = 0;
    if (size < refusalLimit)
        return refusalCode (data, size);
    if (expected.length < 0 || size != (size_t) expected.length)
        return unexpectedSize;

    const uint8_t v = bluetoothVersionByte (data, size);
    const auto announced = updaterequests::versionText (expected.version);
    // V's high nibble must match character 0 and its low nibble character 2: V 0x15 matches a text
    // whose characters 0 and 2 are '1' and '5'.
    if (! isUsableVersion (expected.version) || announced[0] != (juce::juce_wchar) ('0' + (v >> 4))
        || announced[2] != (juce::juce_wchar) ('0' + (v & 0x0F)))
        return versionNotFound;

    // data[3] is in range because size is at least refusalLimit here.
    if (data[3] != 0x02)
        return corruptedFirstWord;
    if ((int) byteSum (data, size) != expected.checksum)
        return checksumMismatch;
    // Unlike the main image, a size exactly at the limit still passes.
    if (size > bluetoothSizeLimit)
        return sizeOutOfRange;
    return good;
}

juce::String bluetoothErrorText (int code, int expectedLength, int receivedLength)
{
    // unknownFirmware gets its own wording; every other code takes errorText's text with its
    // heading replaced.
    if (code == unknownFirmware)
        return "Error While downloading Bluetooth firmware file\nRequested firmware does not exist in server bases";
    const auto text = errorText (code, expectedLength, receivedLength);
    return text.replace ("Error While downloading firmware file", "Error While downloading Bluetooth firmware file");
}

} // namespace dorva::firmwareimage
