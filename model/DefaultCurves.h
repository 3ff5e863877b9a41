/*
 * Holds four factory velocity curves as constexpr byte lists and turns them at compile time into
 * the std::array form that Curve uses. The static_assert pins each list to 128 entries, and
 * curveTable copies a raw list into a std::array. defaultUserCurves gathers the four results in
 * order, so index n is the factory table for user curve n. defaultAftertouchCurve names which of
 * these tables the aftertouch curve reuses.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Factory tables of the four user velocity curves (128 output values, one per input velocity).
// The keyboard starts from these, and a user curve reset restores them. The aftertouch curve of
// newer firmware starts from the fourth table.
namespace dorva
{

namespace defaultCurveData
{
// Entry i is the output for input velocity i. Each of the four lists starts at 0 and ends at 127,
// inside the 0 ... 127 range the curve table keeps.
inline constexpr uint8_t curve1[] = {
    0, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 26, 28, 30, 32, 33, 35, 37, 38, 40, 42, 43, 45,
    47, 48, 50, 51, 53, 54, 56, 57, 59, 60, 62, 63, 64, 66, 67, 69, 70, 71, 73, 74, 75, 76, 78, 79, 80,
    81, 82, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 95, 96, 96, 97, 98, 99, 100, 101, 102, 103, 104,
    105, 105, 106, 107, 108, 109, 109, 110, 111, 112, 112, 113, 114, 114, 115, 115, 116, 117, 117, 118,
    118, 119, 119, 120, 120, 121, 121, 122, 122, 122, 123, 123, 123, 124, 124, 124, 125, 125, 125, 125,
    126, 126, 126, 126, 126, 126, 127, 127, 127, 127, 127, 127, 127, 127
};

inline constexpr uint8_t curve2[] = {
    0, 1, 2, 2, 3, 4, 4, 5, 5, 5, 6, 6, 7, 8, 9, 9, 10, 10, 10, 10, 11, 12, 13, 13, 14, 15, 15, 15, 16,
    17, 18, 18, 19, 20, 20, 21, 21, 22, 22, 23, 24, 25, 25, 26, 26, 27, 29, 29, 30, 30, 30, 32, 32, 33,
    34, 34, 35, 36, 37, 37, 38, 40, 40, 41, 42, 43, 44, 45, 46, 46, 47, 49, 49, 50, 51, 51, 53, 54, 55,
    56, 56, 58, 59, 61, 61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 71, 72, 73, 75, 76, 76, 77, 78, 80, 81,
    82, 83, 84, 87, 88, 90, 92, 93, 96, 97, 98, 100, 102, 105, 107, 108, 111, 112, 117, 118, 120, 122,
    126, 127
};

inline constexpr uint8_t curve3[] = {
    0, 12, 20, 27, 30, 37, 40, 44, 46, 49, 54, 57, 59, 61, 64, 68, 70, 72, 73, 75, 78, 80, 81, 82, 83,
    86, 87, 89, 90, 91, 93, 95, 96, 97, 97, 99, 100, 101, 102, 102, 104, 105, 105, 106, 107, 107, 108,
    108, 109, 109, 110, 111, 112, 112, 112, 112, 113, 114, 114, 114, 114, 115, 116, 116, 116, 117, 117,
    117, 117, 117, 118, 118, 119, 119, 119, 119, 120, 120, 120, 121, 121, 121, 121, 121, 121, 122, 122,
    122, 122, 122, 122, 122, 122, 122, 123, 123, 123, 123, 123, 123, 123, 123, 124, 124, 124, 124, 124,
    124, 125, 125, 125, 125, 125, 125, 125, 126, 126, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
    127
};

inline constexpr uint8_t curve4[] = {
    0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7,
    8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 12, 12, 12, 13, 14, 14, 15, 15, 15, 16, 16, 17, 17,
    18, 19, 19, 20, 20, 21, 22, 22, 23, 23, 24, 25, 25, 26, 27, 27, 29, 30, 30, 31, 32, 33, 34, 35, 36,
    37, 38, 40, 40, 42, 42, 44, 46, 47, 48, 49, 51, 53, 54, 56, 57, 58, 61, 63, 64, 66, 67, 71, 73, 75,
    76, 78, 82, 84, 86, 88, 91, 95, 97, 99, 102, 105, 109, 113, 116, 118, 122, 127
};

// Stops the build if any list does not have exactly 128 entries, one per input velocity.
static_assert (std::size (curve1) == 128 && std::size (curve2) == 128 && std::size (curve3) == 128
               && std::size (curve4) == 128);

// The copy goes entry by entry because a built-in array can't initialise a std::array directly.
// Being constexpr, it runs at compile time inside the constant initialiser below.
constexpr std::array<uint8_t, 128> curveTable (const uint8_t (&values)[128])
{
    std::array<uint8_t, 128> table {};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = values[i];
    return table;
}
} // namespace defaultCurveData

// The order matters: resetCurve copies entry n into key slot n, and defaultAftertouchCurve indexes
// into this array.
inline constexpr std::array<std::array<uint8_t, 128>, 4> defaultUserCurves {
    defaultCurveData::curveTable (defaultCurveData::curve1),
    defaultCurveData::curveTable (defaultCurveData::curve2),
    defaultCurveData::curveTable (defaultCurveData::curve3),
    defaultCurveData::curveTable (defaultCurveData::curve4),
};

// Index into defaultUserCurves of the aftertouch curve's factory table.
constexpr int defaultAftertouchCurve = 3;

} // namespace dorva
