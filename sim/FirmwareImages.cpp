/*
 * Builds firmware images that come out byte-for-byte the same for the same model and versions, and
 * reads their version tag back. buildImage fills the whole image with generator bytes, writes
 * firstWord lowest byte first at offset 0, then writes the version tag at tagOffset. writeTag and
 * versionInTag are exact inverses for each layout, and layoutFor picks the layout from the boot
 * loader version. byteSum gives the modulo-256 checksum of whatever bytes it is given.
 */
#include "sim/FirmwareImages.h"

#include "model/RegisterMap.h"

#include <algorithm>
#include <cstdio>

namespace dorva::sim::firmware
{

namespace
{
// "%.1f" of a version: its first and third characters are the major and minor digits.
void digitsOf (float version, char& major, char& minor)
{
    // This gives one digit on each side of the point. For example, 1.5 prints as "1.5" and yields
    // '1' and '5'.
    char text[32] {};
    std::snprintf (text, sizeof (text), "%.1f", (double) version);
    major = text[0];
    minor = text[2];
}

bool isDigit (uint8_t c) { return c >= '0' && c <= '9'; }
} // namespace

TagLayout layoutFor (float bootLoaderVersion)
{
    // A boot loader of exactly version::bl15 gets the Legacy layout.
    return bootLoaderVersion > version::bl15 ? TagLayout::Current : TagLayout::Legacy;
}

std::vector<uint8_t> buildImage (KeyboardSimulator::Model model, float firmwareVersion, float bootLoaderVersion,
                                 size_t length)
{
    return buildImage (model, firmwareVersion, bootLoaderVersion, layoutFor (bootLoaderVersion), length);
}

std::vector<uint8_t> buildImage (KeyboardSimulator::Model model, float firmwareVersion, float bootLoaderVersion,
                                 TagLayout layout, size_t length)
{
    // Lengths below minimumLength are raised to it so the tag always fits.
    std::vector<uint8_t> image (std::max (length, minimumLength));

    // Filler from a small linear congruential generator seeded by model and versions, so every
    // model and version has its own, always identical, bytes.
    uint32_t state = 0x9E3779B9u ^ ((uint32_t) model * 0x01000193u)
                     ^ ((uint32_t) (firmwareVersion * 10.0f + 0.5f) << 8)
                     ^ ((uint32_t) (bootLoaderVersion * 10.0f + 0.5f) << 16);
    // The seed uses the versions rounded to tenths, so 2.3 contributes 23.
    for (auto& b : image)
    {
        state = state * 1664525u + 1013904223u;
        b = (uint8_t) (state >> 24);
    }

    // firstWord and the tag are written over the filler, so byteSum covers them as well.
    for (int i = 0; i < 4; ++i)
        image[(size_t) i] = (uint8_t) (firstWord >> (8 * i));
    writeTag (image, firmwareVersion, bootLoaderVersion, layout);
    return image;
}

bool writeTag (std::vector<uint8_t>& image, float firmwareVersion, float bootLoaderVersion, TagLayout layout)
{
    if (image.size() < minimumLength)
        return false;
    char fwMajor, fwMinor, blMajor, blMinor;
    digitsOf (firmwareVersion, fwMajor, fwMinor);
    digitsOf (bootLoaderVersion, blMajor, blMinor);
    auto* tag = image.data() + tagOffset;
    if (layout == TagLayout::Current)
    {
        // For example, firmware 2.3 with boot loader 1.6 gives the bytes '3', '2', '6', '1'.
        tag[0] = (uint8_t) fwMinor;
        tag[1] = (uint8_t) fwMajor;
        tag[2] = (uint8_t) blMinor;
        tag[3] = (uint8_t) blMajor;
    }
    else
    {
        // For example, firmware 2.3 gives 0, '3', '.', '2'. The boot loader version is not stored
        // in this layout.
        tag[0] = 0;
        tag[1] = (uint8_t) fwMinor;
        tag[2] = '.';
        tag[3] = (uint8_t) fwMajor;
    }
    return true;
}

float versionInTag (const uint8_t* image, size_t length, TagLayout layout)
{
    if (image == nullptr || length < minimumLength)
        return -1.0f;
    const auto* tag = image + tagOffset;
    uint8_t major, minor;
    if (layout == TagLayout::Current)
    {
        major = tag[1];
        minor = tag[0];
    }
    else
    {
        // The legacy tag is recognised only by its fixed zero byte and '.'.
        if (tag[0] != 0 || tag[2] != '.')
            return -1.0f;
        major = tag[3];
        minor = tag[1];
    }
    if (! isDigit (major) || ! isDigit (minor))
        return -1.0f;
    // For example, major '2' and minor '3' give 2.3.
    return (float) (major - '0') + (float) (minor - '0') / 10.0f;
}

int byteSum (const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += data[i];
    // Only the low byte of the running total is kept. For example, bytes 200 and 100 sum to 300,
    // giving 44.
    return (int) (sum & 0xFF);
}

} // namespace dorva::sim::firmware
