#pragma once

#include "model/RegisterMap.h"

namespace dorva
{

// What a register means to a person, and how a register saved by an older firmware of the same
// model is made fit for a newer one. Plain functions over the map; the preset files use them.
namespace registerfields
{

// A register saved by an older firmware (`older`) of the model `newer` was built for, made fit for
// `newer`: each field the older firmware did not have, and so left at 0, takes the value the panel
// gives it by default (ADC speed "Normal", expression-pedal offset 10); a timing saved with a 1 ms
// step moves up to the next multiple of the newer step. A value no such field explains is left
// alone, for the checks to refuse. Nothing changes when `older` is not older. True when a word changed.
bool migrateFromOlder (const RegisterMap& newer, const KeyboardIdentity& older, int index, uint32_t* words,
                       int count);

// "register 47 (Note to Note lock time)"; the role alone when the index is outside the map.
juce::String registerName (const RegisterMap& map, int index);

// Why the map's checks refuse these words, for a person: "register 54 (ADC settings): ADC speed
// field 0, allowed 4 to 7". Empty when the words pass.
juce::String refusalText (const RegisterMap& map, int index, const uint32_t* words, int count);

} // namespace registerfields
} // namespace dorva
