#pragma once

#include "update/UpdateRequests.h"

#include <cstddef>
#include <cstdint>

namespace dorva::firmwareimage
{

// Where the main-firmware image keeps its version tag, and how long it may be.
constexpr size_t tagOffset = 0xBF00;
constexpr size_t tagEnd = tagOffset + 4;
constexpr size_t sizeLimit = 0xBFFF;             // this long or longer is out of range (code 5)
constexpr size_t largestValidSize = sizeLimit - 1;
constexpr size_t refusalLimit = 200;             // shorter replies are read as text

// Result codes of the download and its checks.
enum Code
{
    good = 0,
    unexpectedSize = 1,
    versionNotFound = 2,
    checksumMismatch = 3,
    corruptedFirstWord = 4,
    sizeOutOfRange = 5,
    emptyFile = 6,
    wrongSizeOnServer = 7,
    unknownUser = 8,
    unknownFirmware = 9,
    noConnection = 11,
};

// A short reply read as the server's refusal: 7, 8 or 9 for its three tokens, else 6.
int refusalCode (const uint8_t* data, size_t size);

// The ordered checks of a downloaded main-firmware image against what the server announced and
// the connected keyboard's boot-loader version; the first failing check decides. Never reads
// outside [data, data + size).
int checkFirmwareImage (const uint8_t* data, size_t size, const FirmwareInfo& expected, float bootLoaderVersion);

// The four tag bytes an image for this firmware and boot loader carries at tagOffset.
void versionTag (float firmwareVersion, float bootLoaderVersion, uint8_t tag[4]);

uint8_t byteSum (const uint8_t* data, size_t size);

// The status-line text for a result code (received: the downloaded length, for code 1).
juce::String errorText (int code, int expectedLength, int receivedLength);

// The Bluetooth module's image: at most this long, and its version marker "|=" V any "=|".
constexpr size_t bluetoothSizeLimit = 0x40000;

// The version byte V of a module image: from the first whole marker; without one, the byte after
// the last "|=" pair that still has a byte after it; 0 when there is none. Never reads past the end.
uint8_t bluetoothVersionByte (const uint8_t* data, size_t size);

// The ordered checks of a downloaded module image against what the server announced (length,
// checksum) and the version the program offers; the first failing check decides.
int checkBluetoothImage (const uint8_t* data, size_t size, const FirmwareInfo& expected);

// The Bluetooth panel's text for a result code.
juce::String bluetoothErrorText (int code, int expectedLength, int receivedLength);

} // namespace dorva::firmwareimage
