#pragma once

#include "model/RegisterMap.h"

#include <array>
#include <cstdint>

namespace dorva
{

// Last known words of every register: one slot of 32 words per register index of the largest map.
// Only the first length-many words of a slot are meaningful.
using RegisterSlot = std::array<int32_t, RegisterMap::maxWords>;
using RegisterImage = std::array<RegisterSlot, RegisterMap::largestCount>;

} // namespace dorva
