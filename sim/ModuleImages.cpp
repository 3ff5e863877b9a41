/*
 * Builds and reads simulated Bluetooth-module images. The filler comes from a linear congruential
 * generator seeded by key count and version. An 8-byte header holds the key count and the length
 * as four little-endian bytes, and a version marker sits at offset 64, which moduleImageVersion
 * finds by scanning.
 */
#include "sim/ModuleImages.h"

namespace dorva::sim
{

std::vector<uint8_t> makeModuleImage (int keyCount, int major, int minor, std::size_t length)
{
    // At least 128 bytes, so the header and the marker at offsets 64 to 69 always fit.
    length = length < 128 ? 128 : length;
    std::vector<uint8_t> image (length);
    uint32_t seed = 0x5EED0000u + (uint32_t) keyCount * 131u + (uint32_t) (major * 10 + minor);
    for (auto& b : image)
    {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t) (seed >> 24);
        if (b == '|')
            b = 0x7B; // no stray marker start in the filler
    }
    image[0] = 0x00;
    image[1] = 0x10;
    image[2] = (uint8_t) keyCount;
    image[3] = 0x02;
    for (int i = 0; i < 4; ++i)
        image[(std::size_t) (4 + i)] = (uint8_t) (length >> (8 * i));
    // Version 1.6 is stored as the byte 0x16 and read back as 16.
    const uint8_t marker[] = { '|', '=', (uint8_t) ((major & 0x0F) << 4 | (minor & 0x0F)), 0x00, '=', '|' };
    for (std::size_t i = 0; i < sizeof (marker); ++i)
        image[64 + i] = marker[i];
    return image;
}

int moduleImageVersion (const std::vector<uint8_t>& image)
{
    for (std::size_t i = 0; i + 6 <= image.size(); ++i)
        if (image[i] == '|' && image[i + 1] == '=' && image[i + 4] == '=' && image[i + 5] == '|')
            return (image[i + 2] >> 4) * 10 + (image[i + 2] & 0x0F);
    return -1;
}

std::size_t moduleImageDeclaredLength (const std::vector<uint8_t>& image)
{
    if (image.size() < 8)
        return 0;
    std::size_t length = 0;
    // E.g. bytes 2C 01 00 00 give 300.
    for (int i = 0; i < 4; ++i)
        length |= (std::size_t) image[(std::size_t) (4 + i)] << (8 * i);
    return length;
}

} // namespace dorva::sim
