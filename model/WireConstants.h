#pragma once

#include <cstdint>

// The wire constants the register model shares with the keyboard link: where the registers lie in
// the keyboard's memory and the status codes the keyboard (and the value checks) answer with. They
// sit here, below both, so that the model needs nothing from the link; link/SysEx.h includes this
// header and adds the frame, the request and reply codes and the helpers.
namespace dorva::sysex
{

constexpr uint32_t registerBase = 0x08080000;
constexpr uint32_t registerEnd = 0x080804BC;

namespace status
{
constexpr int ok = 0;
constexpr int missingMidiStatus = 1;
constexpr int checksumMismatch = 2;
constexpr int unexpectedDataNumber = 3;
constexpr int unalignedAddress = 4;
constexpr int addressOutOfRange = 5;
constexpr int cannotErase = 6;
constexpr int programmingError = 7;
constexpr int unknownCommand = 8;
constexpr int corruptedSysEx = 9;
constexpr int wrongSequence = 10;
constexpr int notInBootLoader = 11;
constexpr int verificationFailed = 12;
constexpr int wrongParameterIndex = 13;
constexpr int wrongParameterLength = 14;
constexpr int wrongParameterAddress = 15;
constexpr int keyboardNotFound = 17;
constexpr int bluetoothNotFound = 18;
constexpr int bluetoothConnected = 19;
} // namespace status

} // namespace dorva::sysex
