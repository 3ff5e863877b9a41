#pragma once

#include "model/RegisterImage.h"
#include "model/RegisterMap.h"

#include <array>
#include <cstdint>
#include <optional>

namespace dorva
{

// One curve: entry i is the output value (0 ... 127) for input value i.
using Curve = std::array<uint8_t, 128>;

// A freehand stroke: per input value the row hit (0 = top, standing for output 127), or
// CurveTable::emptyEntry where the stroke did not pass.
using Stroke = std::array<uint8_t, 128>;

// A curve in register form: word j holds entries 4j ... 4j+3, entry 4j in the top byte.
using PackedCurve = std::array<uint32_t, 32>;

// Which family of curves a reset refers to.
enum class CurveKind
{
    Keys,       // numbers 0 ... 5: User 1 ... User 4, Linear, On/Off
    Aftertouch, // numbers 0 ... 1: aftertouch linear, aftertouch user
};

// What the curves panel must do after a curve register hook ran.
struct CurveRegisterUpdate
{
    bool handled = false;              // the register is one of the curve registers
    int changedSlot = -1;              // slot whose entries were (re)loaded; redraw it if shown
    std::optional<int> curveSelection; // the curve selection must be set to this (0 ... 5)
    bool refreshCurveView = false;     // hint, On/Off slider and shown curve need a refresh
    bool refreshAssignmentMarkers = false;
};

// The working curve table: four user velocity curves, Linear, On/Off, aftertouch linear and
// aftertouch user, with the On/Off value. Every entry stays within 0 ... 127.
class CurveTable
{
public:
    static constexpr int slotCount = 8;
    static constexpr int curveLength = 128;
    static constexpr int packedWords = 32;
    static constexpr int linearSlot = 4, onOffSlot = 5, aftertouchLinearSlot = 6, aftertouchUserSlot = 7;
    static constexpr uint8_t emptyEntry = 255;
    static constexpr int defaultOnOffValue = 127;

    // Starts with every slot at its default, so the table is complete before any keyboard is read.
    CurveTable();

    // An all-zero curve for a slot outside the table.
    const Curve& curve (int slot) const;
    // Replaces a drawn curve (slots 0 ... 3 and 7); entries are limited to 0 ... 127. False for
    // the fixed and derived slots and for slots outside the table.
    bool setCurve (int slot, const Curve& values);

    int onOffValue() const { return onOff; }
    // Limits the value to 0 ... 127 and rebuilds the On/Off slot.
    void setOnOffValue (int value);

    // Keys: 0 ... 3 from the factory tables, 4 identity, 5 the On/Off value. Aftertouch: 0 the
    // identity, 1 the factory aftertouch table. False (nothing changed) for other numbers.
    bool resetCurve (CurveKind kind, int number);
    // Resets the key curves and packs the user curves into their image slots; with the aftertouch
    // curve register present also resets the aftertouch curves and packs the user one.
    void resetAllCurves (const RegisterMap& map, RegisterImage& image);

    // All zero for a slot outside the table.
    PackedCurve packCurve (int slot) const;
    // Loads a register-stored curve (slots 0 ... 3 and 7); each byte keeps its low 7 bits.
    bool unpackCurve (int slot, const PackedCurve& words);

    static bool strokeHasPoints (const Stroke& stroke);
    // Fills every empty entry by halving the gaps between drawn points; also smooths the drawn
    // points. An empty stroke comes back empty.
    static Stroke completeStroke (Stroke stroke);
    static Curve curveFromStroke (const Stroke& stroke);
    static Stroke strokeFromCurve (const Curve& values);

    // After a curve register was read: the table and the register image take the words.
    CurveRegisterUpdate applyReadCurveRegister (const RegisterMap& map, RegisterImage& image, int index,
                                                const uint32_t* words, int wordCount);
    // After a write of a curve register finished with this status (0 = success): on failure the
    // table goes back to the image, on success the image takes the table.
    CurveRegisterUpdate finishCurveWrite (const RegisterMap& map, RegisterImage& image, int index,
                                          int status);

private:
    static bool isSlot (int slot) { return slot >= 0 && slot < slotCount; }
    static bool isStoredSlot (int slot) { return (slot >= 0 && slot <= 3) || slot == aftertouchUserSlot; }
    static PackedCurve imageWords (const RegisterSlot& slot);
    // Slot of the table kept in a curve register; -1 for other registers.
    static int slotOfRegister (const RegisterMap& map, int index);

    std::array<Curve, slotCount> slots {};
    int onOff = defaultOnOffValue;
};

} // namespace dorva
