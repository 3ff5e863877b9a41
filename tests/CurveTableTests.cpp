/*
 * Tests for CurveTable, covering three areas. The first is completing a hand-drawn stroke of 128
 * rows and converting between strokes and curves. The second is packing a 128-value curve into 32
 * words, four values per word, along with defaults and resets. The third is the two register
 * hooks, applyReadCurveRegister and finishCurveWrite, which move curves and single values between
 * the table and a RegisterImage laid out by a RegisterMap. The anonymous helpers build an
 * all-empty stroke, the identity curve, a map for a chosen firmware and key count, and an image
 * pre-filled with a sentinel so that untouched registers can be detected after a call.
 */
#include "model/CurveTable.h"
#include "model/DefaultCurves.h"

#include <gtest/gtest.h>

namespace CurveTableTestsFile
{
using namespace dorva;

namespace
{
// Marker for an unset stroke row; the tests only compare against it and never depend on its
// numeric value.
constexpr uint8_t E = CurveTable::emptyEntry;

// A stroke with no drawn rows at all, which strokeHasPoints reports as false and completeStroke
// leaves as it is.
Stroke emptyStroke()
{
    Stroke s;
    s.fill (E);
    return s;
}

// Entry i holds i, so the curve runs 0 to 127; the linear slots hold this, and unpacking the
// linear slot's words gives it back.
Curve identity()
{
    Curve c {};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = (uint8_t) i;
    return c;
}

// The second and fourth build arguments are fixed at 2.0f and 0 for every test, so only the
// firmware and key count vary. Which registers exist depends on the firmware: at 2.0 the map has
// no aftertouch curve register.
RegisterMap mapFor (float firmware, int keys = 37)
{
    RegisterMap m;
    m.build ({ firmware, 2.0f, keys, 0 });
    return m;
}

// Fills every word of the image with a value no curve operation produces.
RegisterImage sentinelImage()
{
    RegisterImage image;
    for (auto& slot : image)
        slot.fill ((int32_t) 0xDEADBEEF);
    return image;
}

// Reads register index back as unsigned words, reinterpreting the image's signed storage, so it
// can be compared directly with packCurve output.
PackedCurve imageCurve (const RegisterImage& image, int index)
{
    PackedCurve words {};
    for (size_t w = 0; w < words.size(); ++w)
        words[w] = (uint32_t) image[(size_t) index][w];
    return words;
}
} // namespace

// Three drawn points at rows 10, 50 and 100. The gaps between them are filled along a curved path
// rather than a straight line: a straight line from 20 to 100 over 40 rows would give 22 at row
// 11, but the expected value is 23.
TEST (CurveStroke, CompletesTheDrawnThreePointExample)
{
    auto s = emptyStroke();
    s[10] = 20;
    s[50] = 100;
    s[100] = 40;
    const auto done = CurveTable::completeStroke (s);

    // Rows before the first drawn point, and that point itself, all take its value of 20.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ (done[(size_t) i], 20) << i;
    // Rows 10 to 16 rise in steps of 3, 2, 2, 2, 1 and 3, not in the even steps of 2 a straight
    // line would give.
    const uint8_t rising[] = { 20, 23, 25, 27, 29, 30, 33 };
    for (size_t i = 0; i < std::size (rising); ++i)
        EXPECT_EQ (done[10 + i], rising[i]) << 10 + i;
    // The values approach 100 from below and fall away after it, so the peak row keeps exactly its
    // drawn value.
    EXPECT_EQ (done[48], 97);
    EXPECT_EQ (done[49], 99);
    EXPECT_EQ (done[50], 100);
    EXPECT_EQ (done[51], 98);
    // Rows 95 to 99 settle onto 40 in uneven steps, repeating 43 and 41 on the way.
    const uint8_t falling[] = { 43, 43, 41, 41, 40 };
    for (size_t i = 0; i < std::size (falling); ++i)
        EXPECT_EQ (done[95 + i], falling[i]) << 95 + i;
    // Rows after the last drawn point take its value, up to the end of the stroke.
    for (int i = 100; i < 128; ++i)
        EXPECT_EQ (done[(size_t) i], 40) << i;
}

TEST (CurveStroke, CompletionOfWholeAndTwoPointStrokes)
{
    // linear and constant start as zeros and are filled fully below; twoPoints starts with every
    // row empty.
    Stroke linear {}, constant {}, twoPoints = emptyStroke();
    for (size_t i = 0; i < 128; ++i)
    {
        linear[i] = (uint8_t) i;
        constant[i] = 77;
    }
    twoPoints[0] = 0;
    twoPoints[127] = 127;

    struct Case
    {
        const char* name;
        Stroke input, expected;
    };
    // A full stroke has no gaps to fill, so it comes back unchanged. Two end points at 0 and 127
    // fill to the identity, and a stroke with no points has nothing to fill from.
    const Case cases[] = {
        { "complete linear stroke is unchanged", linear, linear },
        { "constant stroke is unchanged", constant, constant },
        { "two end points give the identity", twoPoints, linear },
        { "empty stroke stays empty", emptyStroke(), emptyStroke() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (CurveTable::completeStroke (c.input), c.expected);
    }
}

TEST (CurveStroke, RowsAndOutputsMirrorAndStayInRange)
{
    auto s = emptyStroke();
    // A single row set to 0 counts as a point, so 0 is not the empty marker.
    EXPECT_FALSE (CurveTable::strokeHasPoints (s));
    s[64] = 0;
    EXPECT_TRUE (CurveTable::strokeHasPoints (s));

    // Converting default curve 1 to a stroke and back must lose nothing.
    const auto c = CurveTable::curveFromStroke (CurveTable::strokeFromCurve (defaultUserCurves[1]));
    EXPECT_EQ (c, defaultUserCurves[1]);
    // Stroke rows run opposite to curve values: the identity curve's stroke holds 127 at row 0,
    // not 0.
    EXPECT_EQ (CurveTable::strokeFromCurve (identity())[0], 127);

    // Rows the drawing surface never produces (including empty entries) still give outputs 0 ... 127.
    Stroke odd {};
    // Rows become 128 to 255, every one outside the range a curve may hold.
    for (size_t i = 0; i < odd.size(); ++i)
        odd[i] = (uint8_t) (128 + i);
    for (auto v : CurveTable::curveFromStroke (odd))
        EXPECT_LE (v, 127);
    for (auto v : CurveTable::curveFromStroke (CurveTable::completeStroke (odd)))
        EXPECT_LE (v, 127);
}

// The first value goes into the most significant byte. For the linear slot, values 0, 1, 2 and 3
// give 0x00010203, and the last word, holding 124 to 127, gives 0x7C7D7E7F.
TEST (CurveTable, PacksFirstValueIntoTopByte)
{
    CurveTable table;
    const auto words = table.packCurve (CurveTable::linearSlot);
    EXPECT_EQ (words.front(), 0x00010203u);
    EXPECT_EQ (words.back(), 0x7C7D7E7Fu);

    // Every register-stored slot loads the same packed form back.
    for (int slot : { 0, 1, 2, 3, CurveTable::aftertouchUserSlot })
    {
        // A fresh table for each slot, so one slot's result cannot come from an earlier unpack
        // into another slot.
        CurveTable other;
        ASSERT_TRUE (other.unpackCurve (slot, words));
        EXPECT_EQ (other.curve (slot), identity()) << slot;
    }
}

TEST (CurveTable, DefaultsAndResets)
{
    // The defaults are defaultUserCurves for user slots 0 to 3, the identity for both linear
    // slots, and 127 as the on/off value.
    CurveTable table;
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (table.curve (n), defaultUserCurves[(size_t) n]) << n;
    EXPECT_EQ (table.curve (CurveTable::linearSlot), identity());
    EXPECT_EQ (table.curve (CurveTable::aftertouchLinearSlot), identity());
    EXPECT_EQ (table.onOffValue(), 127);

    // User curve 4 and the aftertouch user curve reset to the same table.
    Curve flat {};
    ASSERT_TRUE (table.setCurve (3, flat));
    ASSERT_TRUE (table.setCurve (CurveTable::aftertouchUserSlot, flat));
    // Index 1 of the aftertouch kind maps to aftertouchUserSlot, and both resets restore
    // defaultUserCurves[3].
    EXPECT_TRUE (table.resetCurve (CurveKind::Keys, 3));
    EXPECT_TRUE (table.resetCurve (CurveKind::Aftertouch, 1));
    EXPECT_EQ (table.curve (3), table.curve (CurveTable::aftertouchUserSlot));
    EXPECT_EQ (table.curve (3), defaultUserCurves[3]);

    // Every entry of the on/off slot follows this single value, so the slot is derived from it
    // rather than stored.
    table.setOnOffValue (1);
    Curve ones;
    ones.fill (1);
    EXPECT_EQ (table.curve (CurveTable::onOffSlot), ones);
    // Resetting the on/off slot is accepted but leaves the curve at the current value; it does not
    // go back to 127.
    EXPECT_TRUE (table.resetCurve (CurveKind::Keys, CurveTable::onOffSlot));
    EXPECT_EQ (table.curve (CurveTable::onOffSlot), ones);
}

// For each firmware, user slots 0 to 3 are reset and packed into registers 0 to 3. Only the
// aftertouch register, where the map has one, is also written; every other register must still
// hold the sentinel.
TEST (CurveTable, ResetAllPacksUserCurvesAndAftertouchOnlyWithItsRegister)
{
    for (float fw : { 2.0f, 2.1f })
    {
        SCOPED_TRACE (fw);
        const auto map = mapFor (fw, 25);
        auto image = sentinelImage();
        CurveTable table;
        Curve flat {};
        table.setCurve (0, flat);
        table.setCurve (CurveTable::aftertouchUserSlot, flat);

        table.resetAllCurves (map, image);

        EXPECT_EQ (table.curve (0), defaultUserCurves[0]);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ (imageCurve (image, n), table.packCurve (n));
        const int at = map.indexOf (Role::AftertouchCurve);
        // Only word 0 of each remaining register is checked against the sentinel.
        for (int index = 4; index < RegisterMap::largestCount; ++index)
        {
            if (index == at)
                continue;
            EXPECT_EQ (image[(size_t) index][0], (int32_t) 0xDEADBEEF) << index;
        }
        // 2.05 separates the two firmware values in the loop: 2.1 has an aftertouch curve
        // register, 2.0 does not.
        if (fw > 2.05f)
        {
            EXPECT_EQ (table.curve (CurveTable::aftertouchUserSlot), defaultUserCurves[3]);
            EXPECT_EQ (imageCurve (image, at), table.packCurve (CurveTable::aftertouchUserSlot));
        }
        else
        {
            EXPECT_EQ (at, RegisterMap::absent);
            // Without that register the aftertouch user slot is neither reset nor stored, so it
            // keeps the flat curve set above.
            EXPECT_EQ (table.curve (CurveTable::aftertouchUserSlot), flat);
        }
    }
}

TEST (CurveTable, ReadHookLoadsSlotsAndReportsWhatToRefresh)
{
    const auto map = mapFor (2.1f);
    auto image = sentinelImage();
    CurveTable table;

    const auto words = table.packCurve (CurveTable::linearSlot);
    // Reading 32 words into user curve 2's register loads slot 2 and asks for the assignment
    // markers to be redrawn.
    auto u = table.applyReadCurveRegister (map, image, map.userCurve (2), words.data(), 32);
    EXPECT_TRUE (u.handled);
    EXPECT_EQ (u.changedSlot, 2);
    EXPECT_TRUE (u.refreshAssignmentMarkers);
    EXPECT_EQ (table.curve (2), identity());

    u = table.applyReadCurveRegister (map, image, map.indexOf (Role::AftertouchCurve), words.data(), 32);
    EXPECT_EQ (u.changedSlot, CurveTable::aftertouchUserSlot);
    EXPECT_EQ (table.curve (CurveTable::aftertouchUserSlot), identity());

    const uint32_t onOff = 33;
    const int onOffIndex = map.indexOf (Role::OnOffCurveValue);
    // The on/off register takes a single word. Its value sets the whole derived slot, checked here
    // at entry 100, and is also written into word 0 of the image.
    u = table.applyReadCurveRegister (map, image, onOffIndex, &onOff, 1);
    EXPECT_EQ (u.changedSlot, CurveTable::onOffSlot);
    EXPECT_TRUE (u.refreshCurveView);
    EXPECT_EQ (table.onOffValue(), 33);
    EXPECT_EQ (table.curve (CurveTable::onOffSlot)[100], 33);
    EXPECT_EQ (image[(size_t) onOffIndex][0], 33);

    // The curve selection follows the register only on firmware that still writes it.
    struct Case
    {
        float firmware;
        uint32_t value;
        std::optional<int> selection;
    };
    // The selection is reported only on firmware 1.1 and only for an in-range value such as 3; 255
    // gives none, and 1.15 and 1.2 give none for any value. The image records the value in every
    // case.
    const Case cases[] = {
        { 1.1f, 3, 3 }, { 1.1f, 255, std::nullopt }, { 1.15f, 3, std::nullopt }, { 1.2f, 3, std::nullopt }
    };
    for (const auto& c : cases)
    {
        const auto m = mapFor (c.firmware);
        const int index = m.indexOf (Role::VelocityCurveIndex);
        u = table.applyReadCurveRegister (m, image, index, &c.value, 1);
        EXPECT_TRUE (u.handled);
        EXPECT_TRUE (u.refreshCurveView);
        EXPECT_EQ (u.curveSelection, c.selection) << c.firmware << " " << c.value;
        EXPECT_EQ (image[(size_t) index][0], (int32_t) c.value);
    }
}

TEST (CurveTable, WriteHookReloadsFromImageOnFailureAndStoresTableOnSuccess)
{
    const auto map = mapFor (2.1f);
    auto image = sentinelImage();
    CurveTable table;

    // Failure: the slot goes back to the words that were prepared in the image.
    CurveTable other;
    // The words come from a separate table, so the reload can only have come from the image, not
    // from table's own state.
    const auto prepared = other.packCurve (CurveTable::linearSlot);
    for (size_t w = 0; w < 32; ++w)
        image[1][w] = (int32_t) prepared[w];
    // A status of 2 is treated as failure: slot 1 is reloaded from the words already in register
    // 1, making it the identity.
    auto u = table.finishCurveWrite (map, image, 1, 2);
    EXPECT_EQ (u.changedSlot, 1);
    EXPECT_EQ (table.curve (1), identity());

    // Success: the image takes the table.
    for (int index : { 3, map.indexOf (Role::AftertouchCurve) })
    {
        // A status of 0 stores the table's packed slot into the register, for a user curve and for
        // the aftertouch curve alike.
        u = table.finishCurveWrite (map, image, index, 0);
        EXPECT_TRUE (u.handled);
        EXPECT_TRUE (u.refreshAssignmentMarkers);
        EXPECT_EQ (imageCurve (image, index), table.packCurve (u.changedSlot));
    }

    const int onOffIndex = map.indexOf (Role::OnOffCurveValue);
    table.setOnOffValue (90);
    image[(size_t) onOffIndex][0] = 0x1240; // low byte 0x40
    // With success the on/off value stays 90 and no curve-view refresh is requested.
    u = table.finishCurveWrite (map, image, onOffIndex, 0);
    EXPECT_EQ (table.onOffValue(), 90);
    EXPECT_FALSE (u.refreshCurveView);
    // On failure the value is reloaded from the image's low byte only, giving 0x40 (64) and
    // dropping the 0x12 above it.
    u = table.finishCurveWrite (map, image, onOffIndex, 2);
    EXPECT_EQ (table.onOffValue(), 0x40);
    EXPECT_EQ (table.curve (CurveTable::onOffSlot)[0], 0x40);
    EXPECT_TRUE (u.refreshCurveView);

    const auto old = mapFor (1.1f);
    const int curveIndex = old.indexOf (Role::VelocityCurveIndex);
    image[(size_t) curveIndex][0] = 2;
    // On old firmware, failure reads the selection back from the image value 2; success reports no
    // selection.
    EXPECT_EQ (table.finishCurveWrite (old, image, curveIndex, 2).curveSelection, 2);
    EXPECT_EQ (table.finishCurveWrite (old, image, curveIndex, 0).curveSelection, std::nullopt);
}

TEST (CurveTable, HostileWordsAndIndicesStayInsideTheTable)
{
    const auto map = mapFor (2.1f);
    auto image = sentinelImage();
    CurveTable table;

    PackedCurve allOnes;
    allOnes.fill (0xFFFFFFFFu);
    // Each all-ones byte is clamped to 127, so the first packed word becomes 0x7F7F7F7F rather
    // than keeping the raw bits.
    auto u = table.applyReadCurveRegister (map, image, 0, allOnes.data(), 32);
    EXPECT_TRUE (u.handled);
    for (auto v : table.curve (0))
        EXPECT_LE (v, 127);
    EXPECT_EQ (table.packCurve (0)[0], 0x7F7F7F7Fu);

    const uint32_t huge = 0xFFFFFFFFu;
    // The on/off value is clamped into 0 to 127, whether it comes from a register word or from
    // setOnOffValue.
    table.applyReadCurveRegister (map, image, map.indexOf (Role::OnOffCurveValue), &huge, 1);
    EXPECT_EQ (table.onOffValue(), 127);
    table.setOnOffValue (-5);
    EXPECT_EQ (table.onOffValue(), 0);
    table.setOnOffValue (1000);
    EXPECT_EQ (table.onOffValue(), 127);

    // Registers outside the map or not holding curves, and short word lists, change nothing.
    const auto before = table.packCurve (1);
    const auto imageBefore = image;
    // The indices tried are below zero, at and beyond the register count, and two in-range
    // registers that hold no curves. Both hooks reject all of them.
    for (int index : { -1, map.registerCount(), 200, map.keyGain (0), map.assignment (0) })
    {
        EXPECT_FALSE (table.applyReadCurveRegister (map, image, index, allOnes.data(), 32).handled) << index;
        EXPECT_FALSE (table.finishCurveWrite (map, image, index, 2).handled) << index;
    }
    // 31 words is one short of a full curve, and a null word list is refused the same way.
    EXPECT_FALSE (table.applyReadCurveRegister (map, image, 1, allOnes.data(), 31).handled);
    EXPECT_FALSE (table.applyReadCurveRegister (map, image, 1, nullptr, 32).handled);
    EXPECT_EQ (table.packCurve (1), before);
    EXPECT_EQ (image, imageBefore);

    // Slots outside the table, and the fixed or derived slots, refuse changes.
    for (int slot :
         { -1, CurveTable::linearSlot, CurveTable::onOffSlot, CurveTable::aftertouchLinearSlot, 8, 99 })
    {
        // Slot 8 and above, negative slots, and the linear, on/off and aftertouch linear slots all
        // refuse both writes.
        EXPECT_FALSE (table.setCurve (slot, Curve {})) << slot;
        EXPECT_FALSE (table.unpackCurve (slot, allOnes)) << slot;
    }
    EXPECT_EQ (table.curve (CurveTable::linearSlot), identity());
    // Out-of-range reads do not fail: they return an all-zero curve or all-zero words.
    EXPECT_EQ (table.curve (8), Curve {});
    EXPECT_EQ (table.packCurve (-3), PackedCurve {});
    EXPECT_FALSE (table.resetCurve (CurveKind::Keys, 6));
    EXPECT_FALSE (table.resetCurve (CurveKind::Keys, -1));
    // Key curves 6 and -1 and aftertouch curve 2 are refused, while aftertouch curve 1 was
    // accepted earlier.
    EXPECT_FALSE (table.resetCurve (CurveKind::Aftertouch, 2));
}

} // namespace CurveTableTestsFile
