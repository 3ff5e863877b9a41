#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dorva::platform
{

// The one sans-serif face the program and its artwork draw with: Liberation Sans (metrics of
// Arial), built into the program from the font files of the build machine. Text therefore looks
// the same, and pictures come out byte for byte the same, whatever fonts a machine has installed
// (two packages of different ages answer to "Liberation Sans" on some machines; Windows has Arial).
// Bold and italic come from their own files; other styles use the nearest of the three.
juce::Typeface::Ptr sansTypeface (bool bold, bool italic);

// A font of the built-in face at this height (JUCE's units, as juce::Font (name, height, style)).
juce::Font sansFont (float height, int styleFlags = juce::Font::plain);

} // namespace dorva::platform
