#pragma once

#include "link/KeyboardSearch.h"
#include "model/RegisterMap.h"

#include "link/SysEx.h"

#include <array>
#include <cstdint>

namespace dorva::sysex
{

// Whom a request is for: the product byte requests carry, the keyboard's identity and its map.
struct RequestTarget
{
    uint8_t product;
    const IdentityRecord& ident;
    const RegisterMap& map;
};

struct BuiltRequest
{
    std::array<uint8_t, bufferSize> bytes {}; // between F0 and F7; `size` of them once built
    int size = 0;
    uint8_t expectedProduct = 0xFF; // the product byte its reply must carry; 0xFF: any known one
    juce::String refusal;           // why the value checks refused a write, for a message box
};

// Builds the request with this code and argument (and, for a write, the register's words after
// the value checks); 0, or the status that stops it. Refused before anything goes out: an unknown
// or unsupported request, a register outside the map or the wrong length, a value out of range.
int buildRequest (const RequestTarget& target, uint8_t code, uint8_t argument, const uint32_t* values,
                  int valueCount, BuiltRequest& out);

} // namespace dorva::sysex
