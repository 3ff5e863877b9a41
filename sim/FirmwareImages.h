#pragma once

#include "sim/KeyboardSimulator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dorva::sim
{

// Main-firmware images as the keyboard's boot loader and the program's image checks expect them:
// a first word with bit 29 set and bits 17-27 clear, a four-byte version tag at 0xBF00 and a body
// of deterministic filler, so the same model and versions always give the same bytes (and the same
// byte sum). Used by the local update server, the boot-loader simulator and the tests.
namespace firmware
{
constexpr size_t tagOffset = 0xBF00;
constexpr size_t minimumLength = 0xBF04; // the version tag must fit: 48 900 bytes
constexpr size_t lengthLimit = 0xBFFF;   // images must be shorter than this
constexpr uint32_t firstWord = 0x20005000; // bit 29 set, bits 17-27 clear

enum class TagLayout
{
    Current, // boot loader above 1.5: fw minor, fw major, bl minor, bl major
    Legacy,  // boot loader 1.5 or below: 0, fw minor, '.', fw major
};

// The layout a keyboard with this boot loader expects.
TagLayout layoutFor (float bootLoaderVersion);

// An image for `model` carrying `firmwareVersion`, tagged for `bootLoaderVersion` in the layout that
// boot loader expects (or the one given). `length` is clamped to at least minimumLength.
std::vector<uint8_t> buildImage (KeyboardSimulator::Model model, float firmwareVersion, float bootLoaderVersion,
                                 size_t length = minimumLength);
std::vector<uint8_t> buildImage (KeyboardSimulator::Model model, float firmwareVersion, float bootLoaderVersion,
                                 TagLayout layout, size_t length = minimumLength);

// Writes the version tag into an image of at least minimumLength bytes; false if it is too short.
bool writeTag (std::vector<uint8_t>& image, float firmwareVersion, float bootLoaderVersion, TagLayout layout);

// Firmware version carried by an image's tag, or a negative value when the tag is missing or not
// in that layout.
float versionInTag (const uint8_t* image, size_t length, TagLayout layout);

// Sum of all bytes modulo 256: the checksum the update server announces.
int byteSum (const uint8_t* data, size_t length);
inline int byteSum (const std::vector<uint8_t>& image) { return byteSum (image.data(), image.size()); }
} // namespace firmware

} // namespace dorva::sim
