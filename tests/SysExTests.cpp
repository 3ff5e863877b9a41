/*
 * Checks the SysEx helpers: packing 32-bit values into five bytes below 0x80 and back, the
 * modulo-128 checksum, mapping of product bytes to key count, connection kind and boot-loader
 * flag, status and error texts, and the per-code guard byte sequences. The packing tests pin both
 * the round trip and the exact byte layout, so a change to either breaks them.
 */
#include "link/SysEx.h"

#include <gtest/gtest.h>

namespace SysExTestsFile
{
using namespace dorva;

TEST (SysExPacking, RoundTripsValuesAcrossEveryFieldBoundary)
{
    // The pairs 0xF/0x10, 0x7FF/0x800, 0x3FFFF/0x40000 and 0x1FFFFFF/0x2000000 sit on each side of
    // the 4, 11, 18 and 25 bit field edges.
    for (uint32_t v : { 0u, 1u, 0xFu, 0x10u, 0x7FFu, 0x800u, 0x3FFFFu, 0x40000u, 0x1FFFFFFu, 0x2000000u, 0x08080000u,
                        0x7C7D7E7Fu, 0xFFFFFFFFu })
    {
        uint8_t packed[5];
        sysex::pack32 (v, packed);
        for (auto b : packed)
            EXPECT_LT (b, 0x80) << std::hex << v;
        EXPECT_EQ (sysex::unpack32 (packed), v) << std::hex << v;
    }
}

TEST (SysExPacking, LayoutIsFourBitsThenSevenBitGroups)
{
    uint8_t packed[5];
    sysex::pack32 (0x08080000, packed);
    // 0x08080000 has bits 19 and 27 set; bit 19 is bit 1 of the group for bits 18 to 24, giving 2,
    // and bit 27 is bit 2 of the group for bits 25 to 31, giving 4.
    const uint8_t expected[5] = { 0x00, 0x00, 0x00, 0x02, 0x04 };
    EXPECT_TRUE (std::equal (packed, packed + 5, expected));

    // Stray high bits in received bytes are ignored rather than spilling into other fields.
    const uint8_t noisy[5] = { 0xF3, 0x80, 0x80, 0x80, 0x80 };
    // 0xF3 keeps only its low four bits, 3, and each 0x80 keeps seven zero bits.
    EXPECT_EQ (sysex::unpack32 (noisy), 3u);
}

TEST (SysExChecksum, IsSumModulo128)
{
    const uint8_t bytes[] = { 0x7F, 0x7F, 0x02 };
    // 0x7F + 0x7F + 0x02 is 256, so the expected checksum is 0, and an empty range also gives 0.
    EXPECT_EQ (sysex::checksum (bytes, 3), (0x7F + 0x7F + 0x02) % 128);
    EXPECT_EQ (sysex::checksum (bytes, 0), 0);
}

TEST (SysExProduct, TableAndAsciiForms)
{
    struct Case
    {
        uint8_t wire;
        int keys;
        uint8_t kind;
        bool boot;
    };
    const Case cases[] = {
        { 0, 25, 0, false }, { 1, 25, 0, false }, { 2, 37, 0, false }, { 3, 25, 1, false }, { 4, 37, 1, false },
        { 8, 25, 0, true },  { 14, 25, 0, true }, { 9, 37, 0, true },  { 0x2D, 25, 2, true }, { 0x2E, 37, 2, true },
    };
    for (const auto& c : cases)
    {
        const auto info = sysex::productInfo (sysex::normaliseProductByte (c.wire));
        EXPECT_TRUE (info.known) << int (c.wire);
        EXPECT_EQ (info.keyCount, c.keys) << int (c.wire);
        EXPECT_EQ (info.connectionKind, c.kind) << int (c.wire);
        EXPECT_EQ (info.bootLoader, c.boot) << int (c.wire);
    }
    // 0x2D and 0x2E are mapped onto table entries 12 and 13 before lookup.
    EXPECT_EQ (sysex::normaliseProductByte (0x2D), 12);
    EXPECT_EQ (sysex::normaliseProductByte (0x2E), 13);
    // Byte 5 falls in a gap of the table and is reported unknown.
    EXPECT_FALSE (sysex::productInfo (5).known);
    EXPECT_FALSE (sysex::productInfo (0x2D).known); // only after normalising
}

TEST (SysExStatus, TextsCarryThePrefixAndUnknownCodesFallBack)
{
    EXPECT_EQ (sysex::errorText (17), "Error While communicating with keyboard:\n\nKeyboard not found !");
    EXPECT_EQ (sysex::statusText (2), "Checksum mismatch");
    EXPECT_EQ (sysex::statusText (7), "Error while programming chipset");
    // The flag picks the Bluetooth wording for code 7.
    EXPECT_EQ (sysex::statusText (7, true), "Error while programming Bluetooth chipset");
    // Codes outside the table on either side, including negative ones, get the fallback text.
    for (int code : { 16, 20, -1, 255 })
        EXPECT_EQ (sysex::statusText (code), "Unknown error") << code;
}

TEST (SysExGuards, SixDistinctSevenBitSequences)
{
    std::vector<std::array<uint8_t, 3>> seen;
    // Only codes 0 to 31 are scanned; exactly six of them have guard bytes, each three bytes below
    // 0x80 and different from all the others.
    for (uint8_t code = 0; code < 32; ++code)
    {
        if (! sysex::hasGuardBytes (code))
            continue;
        const auto g = sysex::guardBytes (code);
        for (auto b : g)
            EXPECT_LT (b, 0x80);
        EXPECT_EQ (std::count (seen.begin(), seen.end(), g), 0);
        seen.push_back (g);
    }
    EXPECT_EQ (seen.size(), 6u);
}

} // namespace SysExTestsFile
