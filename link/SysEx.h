#pragma once

#include "model/WireConstants.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

// Wire constants and pure helpers of the keyboard's SysEx protocol. Shared by the program and the
// keyboard simulator so that both sides speak from one table. The register addresses and status
// codes, which the register model needs too, come from model/WireConstants.h.
namespace dorva::sysex
{

constexpr uint8_t start = 0xF0;
constexpr uint8_t end = 0xF7;
constexpr std::array<uint8_t, 4> header { 0x00, 0x20, 0x63, 0x0F }; // manufacturer + fixed byte
constexpr int productOffset = 5;
constexpr int codeOffset = 6;
constexpr int payloadOffset = 7;

constexpr uint8_t replyBit = 0x40;      // set in every reply's code byte
constexpr uint8_t bootLoaderBit = 0x20; // reply comes from the boot loader
constexpr uint8_t codeMask = 0x1F;

constexpr int bufferSize = 256; // request assembly and reply receive areas

namespace request
{
enum : uint8_t
{
    identity = 0,
    bootStart = 1,
    bootErase = 4,
    bootData = 5,
    bootFinish = 6,
    readRegister = 7,
    restartToBootLoader = 8,
    writeRegister = 9,
    reset = 11,
    unusedDebug = 13, // defined by the keyboard, never issued by this program
    calibration = 15,
    bluetoothStart = 16,
    bluetoothData = 18,
    bluetoothFinish = 19,
    bluetoothStatus = 20,
    unusedInterval = 22, // defined by the keyboard, never issued by this program
    bluetoothConnection = 23,
};
}

namespace reply
{
enum : uint8_t
{
    identity = 0,
    bootStep = 2,
    registerValues = 7,
    writeResult = 10,
    resetResult = 12,
    bluetoothStep = 17,
    bluetoothInfo = 21,
    bluetoothConnection = 24,
    emcTestResult = 27,
    intervalResult = 28,
    bluetoothBootLoader = 30,
};
}

// The reply codes that answer a request, one bit per code (bit n = reply code n); 0 for a request
// that is never answered (the restart into the boot loader, the calibration).
uint32_t repliesAnswering (uint8_t requestCode);

namespace reset
{
constexpr uint8_t factory = 0x11;
constexpr uint8_t assignments = 0x22;
} // namespace reset

namespace product
{
constexpr uint8_t bluetoothModule = 5;
constexpr uint8_t asciiSky25BootLoader = 0x2D; // '-' stands for 12
constexpr uint8_t asciiSky37BootLoader = 0x2E; // '.' stands for 13
} // namespace product

// The register addresses and the status codes are in model/WireConstants.h.


// The three guard bytes the keyboard requires before a destructive command.
std::array<uint8_t, 3> guardBytes (uint8_t requestCode);
bool hasGuardBytes (uint8_t requestCode);

// 32-bit value as five 7-bit bytes, least significant first: 4 + 7 + 7 + 7 + 7 bits.
void pack32 (uint32_t value, uint8_t* out);
uint32_t unpack32 (const uint8_t* in);

// Sum of the bytes modulo 128.
uint8_t checksum (const uint8_t* data, size_t count);

// What a reply's product byte says about the device.
struct ProductInfo
{
    bool known = false;
    int keyCount = 25;
    uint8_t connectionKind = 0; // 0 USB model, 1 Sky model, 2 Sky model in boot loader
    bool bootLoader = false;
};

uint8_t normaliseProductByte (uint8_t byte); // 0x2D -> 12, 0x2E -> 13
ProductInfo productInfo (uint8_t normalisedProduct);

// Product byte a keyboard of this kind puts in its replies (ASCII form for Sky boot loaders).
uint8_t productByteFor (int keyCount, bool sky, bool bootLoader);

// Status text without and with the "Error While communicating with keyboard" prefix.
juce::String statusText (int status, bool bluetoothUpdateRunning = false);
juce::String errorText (int status, bool bluetoothUpdateRunning = false);
juce::String prefixedErrorText (const juce::String& text);
// A request whose reply never came while the keyboard was still there.
juce::String noAnswerText();

// True when the message has the protocol's header and is a reply (bit 6 of the code byte).
bool isReply (const uint8_t* data, int size);

} // namespace dorva::sysex
