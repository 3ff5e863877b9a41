/*
 * Keeps the eight working curves in a fixed array of 128-entry tables and moves them between that
 * array, the packed 32-word register form and the register image. Construction and resetCurve fill
 * slots from the factory tables, the identity or the On/Off value, while setCurve and unpackCurve
 * write only slots 0 ... 3 and 7. The read and write hooks look up a register's role in the
 * RegisterMap. They then either load the table from the words or the image, or copy the table into
 * the image, and report through a CurveRegisterUpdate what the panel must redraw. The stroke
 * helpers turn a freehand drawing into a full curve by filling gaps and inverting rows.
 */
#include "model/CurveTable.h"

#include "model/DefaultCurves.h"

#include <algorithm>
#include <cmath>

namespace dorva
{

namespace
{
Curve identityCurve()
{
    Curve c {};
    // Entry i is i, so every output equals its input: 0 gives 0 and 127 gives 127.
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = (uint8_t) i;
    return c;
}

// The gap-halving step of a stroke: the rounded mean of two rows.
uint8_t midRow (uint8_t from, uint8_t to)
{
    // For 10 and 20: 10 + 10.5 * 0.5 = 15.25, truncated to 15. For 20 and 10: 20 - 9.5 * 0.5 =
    // 15.25, also 15, so the order of the two rows doesn't change the result.
    return (uint8_t) std::trunc ((double) from + ((double) to - (double) from + 0.5) * 0.5);
}

bool isCurveImageIndex (const RegisterMap& map, int index)
{
    // Negative indices and those at or past either bound are rejected here, before any caller
    // indexes the image with them.
    return index >= 0 && index < map.registerCount() && index < RegisterMap::largestCount;
}
} // namespace

CurveTable::CurveTable()
{
    // onOff already holds defaultOnOffValue from its member initializer, so the On/Off slot fills
    // with 127 here.
    for (int n = 0; n <= onOffSlot; ++n)
        resetCurve (CurveKind::Keys, n);
    resetCurve (CurveKind::Aftertouch, 0);
    resetCurve (CurveKind::Aftertouch, 1);
}

const Curve& CurveTable::curve (int slot) const
{
    // A function-local static, so the returned reference stays valid after the call.
    static const Curve none {};
    return isSlot (slot) ? slots[(size_t) slot] : none;
}

bool CurveTable::setCurve (int slot, const Curve& values)
{
    if (! isStoredSlot (slot))
        return false;
    auto& target = slots[(size_t) slot];
    for (size_t i = 0; i < target.size(); ++i)
        target[i] = (uint8_t) juce::jmin ((int) values[i], 127);
    return true;
}

void CurveTable::setOnOffValue (int value)
{
    onOff = juce::jlimit (0, 127, value);
    // Every input maps to the same output, so a value of 300 gives 127 in all 128 entries.
    slots[onOffSlot].fill ((uint8_t) onOff);
}

bool CurveTable::resetCurve (CurveKind kind, int number)
{
    if (kind == CurveKind::Keys)
    {
        if (number >= 0 && number <= 3)
            slots[(size_t) number] = defaultUserCurves[(size_t) number];
        else if (number == linearSlot)
            slots[linearSlot] = identityCurve();
        else if (number == onOffSlot)
            slots[onOffSlot].fill ((uint8_t) onOff);
        else
            return false;
        return true;
    }

    if (number == 0)
        slots[aftertouchLinearSlot] = identityCurve();
    else if (number == 1)
        slots[aftertouchUserSlot] = defaultUserCurves[defaultAftertouchCurve];
    else
        return false;
    return true;
}

void CurveTable::resetAllCurves (const RegisterMap& map, RegisterImage& image)
{
    // Packs a slot into row index of the image; indices that fail isCurveImageIndex are skipped
    // silently.
    auto store = [&] (int index, int slot)
    {
        if (! isCurveImageIndex (map, index))
            return;
        const auto words = packCurve (slot);
        auto& target = image[(size_t) index];
        for (size_t w = 0; w < words.size(); ++w)
            target[w] = (int32_t) words[w];
    };

    for (int n = 0; n <= onOffSlot; ++n)
        resetCurve (CurveKind::Keys, n);
    for (int n = 0; n < 4; ++n)
        store (map.userCurve (n), n);

    // The aftertouch curves are reset and stored only when the firmware is newer than
    // version::fw205; otherwise slots 6 and 7 keep their contents.
    if (map.identity().firmwareVersion > version::fw205)
    {
        resetCurve (CurveKind::Aftertouch, 0);
        resetCurve (CurveKind::Aftertouch, 1);
        store (map.indexOf (Role::AftertouchCurve), aftertouchUserSlot);
    }
}

PackedCurve CurveTable::packCurve (int slot) const
{
    PackedCurve words {};
    const auto& c = curve (slot);
    // Entries 0 ... 3 holding 1, 2, 3, 4 give word 0x01020304.
    for (size_t w = 0; w < words.size(); ++w)
        words[w] = ((uint32_t) c[4 * w] << 24) | ((uint32_t) c[4 * w + 1] << 16)
                   | ((uint32_t) c[4 * w + 2] << 8) | (uint32_t) c[4 * w + 3];
    return words;
}

bool CurveTable::unpackCurve (int slot, const PackedCurve& words)
{
    if (! isStoredSlot (slot))
        return false;
    auto& target = slots[(size_t) slot];
    for (size_t i = 0; i < target.size(); ++i)
        target[i] = (uint8_t) ((words[i / 4] >> (24 - 8 * (i % 4))) & 0x7F);
    return true;
}

bool CurveTable::strokeHasPoints (const Stroke& stroke)
{
    for (auto row : stroke)
        if (row != emptyEntry)
            return true;
    return false;
}

Stroke CurveTable::completeStroke (Stroke s)
{
    // Computed rows never become emptyEntry (the mean of two rows below 255 stays below 255), so
    // every pass either moves the cursor or halves the gap in front of it.
    constexpr int n = curveLength;
    // previous is the last index known to hold a row to the left of the gap. It stays -1 until the
    // first drawn row is found, which selects the leading-fill branch below.
    int previous = -1;
    int i = 0;
    while (i < n)
    {
        int j = i + 1;
        while (j < n && s[(size_t) j] == emptyEntry)
            ++j;

        if (j == n)
        {
            // No drawn row lies after i, so the rest copies s[i]. If every entry was empty, s[0]
            // is emptyEntry and the stroke stays empty.
            for (int k = i; k < n; ++k)
                s[(size_t) k] = s[(size_t) i];
            break;
        }

        if (s[(size_t) i] == emptyEntry && previous < 0)
        {
            // Empty entries at the start take the first drawn row.
            for (int k = i; k < j; ++k)
                s[(size_t) k] = s[(size_t) j];
            previous = j;
            i = j;
            continue;
        }

        if (s[(size_t) i] == emptyEntry)
        {
            // A row was written into the middle of the gap after previous, but i is still empty,
            // so the space between previous and the next row is halved again and i is retried.
            // With rows 0 at index 0 and 40 at index 4: s[2] = 20 first, then s[1] = 10 here.
            s[(size_t) ((previous + j) / 2)] = midRow (s[(size_t) previous], s[(size_t) j]);
            previous = i - 1;
            continue;
        }

        // When j = i + 1 the midpoint is i itself, so a drawn row is replaced by its mean with the
        // next row; this is the smoothing. Continuing the example, s[1] becomes 15, then s[3]
        // becomes 30 and then 35.
        s[(size_t) ((i + j) / 2)] = midRow (s[(size_t) i], s[(size_t) j]);
        previous = i;
        ++i;
    }
    return s;
}

Curve CurveTable::curveFromStroke (const Stroke& stroke)
{
    Curve c {};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = (uint8_t) (127 - juce::jmin ((int) stroke[i], 127));
    return c;
}

Stroke CurveTable::strokeFromCurve (const Curve& values)
{
    Stroke s {};
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (uint8_t) (127 - juce::jmin ((int) values[i], 127));
    return s;
}

PackedCurve CurveTable::imageWords (const RegisterSlot& slot)
{
    PackedCurve words {};
    for (size_t w = 0; w < words.size(); ++w)
        words[w] = (uint32_t) slot[w];
    return words;
}

int CurveTable::slotOfRegister (const RegisterMap& map, int index)
{
    switch (map.roleOf (index))
    {
        // The register's element number picks the user curve and is clamped, so element 6 maps to
        // slot 3 instead of leaving the table.
        case Role::UserCurve: return juce::jlimit (0, 3, map.elementOf (index));
        case Role::AftertouchCurve: return aftertouchUserSlot;
        default: return -1;
    }
}

CurveRegisterUpdate CurveTable::applyReadCurveRegister (const RegisterMap& map, RegisterImage& image,
                                                        int index, const uint32_t* words, int wordCount)
{
    CurveRegisterUpdate update;
    // The result stays unhandled when the index is out of range, no words are given, or fewer
    // words arrived than the register's length.
    if (! isCurveImageIndex (map, index) || words == nullptr || wordCount < map.registerLength (index))
        return update;

    const float fw = map.identity().firmwareVersion;
    auto& slot = image[(size_t) index];
    const Role role = map.roleOf (index);

    if (role == Role::VelocityCurveIndex)
    {
        // 255 (no global curve) and anything else outside the list leave the selection alone.
        if (fw < version::fw115 && words[0] <= 5)
            update.curveSelection = (int) words[0];
        // The image takes the raw word, 255 included, even when the selection is left alone.
        slot[0] = (int32_t) words[0];
        update.refreshCurveView = true;
    }
    else if (role == Role::OnOffCurveValue)
    {
        // Only the low 7 bits count, so 0x85 sets 5, and the image then stores the value the table
        // actually kept.
        setOnOffValue ((int) (words[0] & 0x7F));
        slot[0] = onOff;
        update.changedSlot = onOffSlot;
        update.refreshCurveView = true;
    }
    else if (role == Role::UserCurve || (role == Role::AftertouchCurve && fw >= version::fw205))
    {
        PackedCurve packed {};
        std::copy (words, words + packedWords, packed.begin());
        update.changedSlot = slotOfRegister (map, index);
        // For these roles slotOfRegister yields 0 ... 3 or 7, which unpackCurve accepts.
        unpackCurve (update.changedSlot, packed);
    }
    else
    {
        return update;
    }

    // Reached only for the three handled roles; every other role has already returned with handled
    // false.
    update.handled = true;
    update.refreshAssignmentMarkers = true;
    return update;
}

CurveRegisterUpdate CurveTable::finishCurveWrite (const RegisterMap& map, RegisterImage& image, int index,
                                                  int status)
{
    CurveRegisterUpdate update;
    if (! isCurveImageIndex (map, index))
        return update;

    const float fw = map.identity().firmwareVersion;
    // Any nonzero status counts as a failure.
    const bool failed = status != 0;
    auto& slot = image[(size_t) index];
    const Role role = map.roleOf (index);

    if (role == Role::VelocityCurveIndex)
    {
        // After a failed write on firmware below version::fw115, the selection falls back to the
        // index still in the image, provided it lies in 0 ... 5.
        if (failed && fw < version::fw115 && juce::isPositiveAndNotGreaterThan (slot[0], 5))
            update.curveSelection = (int) slot[0];
        update.refreshCurveView = true;
    }
    else if (role == Role::UserCurve || (role == Role::AftertouchCurve && fw > version::fw205))
    {
        update.changedSlot = slotOfRegister (map, index);
        if (failed)
        {
            // The image still holds the last words, so the drawn curve in the table is undone.
            unpackCurve (update.changedSlot, imageWords (slot));
        }
        else
        {
            // The image takes the table's packed words, so a later failed write falls back to this
            // state.
            const auto words = packCurve (update.changedSlot);
            for (size_t w = 0; w < words.size(); ++w)
                slot[w] = (int32_t) words[w];
        }
    }
    else if (role == Role::OnOffCurveValue)
    {
        // A successful write needs nothing further, because the table already holds the value.
        if (failed)
        {
            setOnOffValue (slot[0] & 0x7F);
            update.changedSlot = onOffSlot;
            update.refreshCurveView = true;
        }
    }
    else
    {
        return update;
    }

    update.handled = true;
    update.refreshAssignmentMarkers = true;
    return update;
}

} // namespace dorva
