// Stroke completion from arbitrary point sequences: each pair of bytes is a point the drawing
// surface records (a column and a row of the drawing area, as a drag sets them, rows 0 ... 127);
// the stroke is then completed into a curve. A second pass completes arbitrary stroke bytes
// (rows above 127 included), which must still end and set every entry.

#include "fuzz/FuzzSupport.h"
#include "model/CurveTable.h"

using namespace dorva;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Stroke drawn;
    drawn.fill (CurveTable::emptyEntry);
    for (size_t i = 0; i + 1 < size; i += 2)
        drawn[(size_t) (data[i] & 0x7F)] = (uint8_t) (data[i + 1] & 0x7F);

    if (CurveTable::strokeHasPoints (drawn))
    {
        const auto complete = CurveTable::completeStroke (drawn);
        for (auto row : complete)
            fuzz::require (row <= 127);
        const auto curve = CurveTable::curveFromStroke (complete);
        for (auto value : curve)
            fuzz::require (value <= 127);
        fuzz::require (CurveTable::strokeFromCurve (curve) == complete);
    }

    if (size >= 128)
    {
        Stroke raw;
        std::copy (data, data + 128, raw.begin());
        if (CurveTable::strokeHasPoints (raw))
            for (auto row : CurveTable::completeStroke (raw))
                fuzz::require (row != CurveTable::emptyEntry);
    }
    return 0;
}
