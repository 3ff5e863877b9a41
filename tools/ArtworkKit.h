#pragma once

// Drawing helpers shared by the artwork generator's files (tools/ArtworkGenerator.cpp and the
// per-panel pictures in tools/artwork/). Nothing here is random, so every run draws the same bytes.

#include "model/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <utility>

namespace dorva::artwork
{
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;
using juce::Rectangle;

inline const Colour accent (palette::orange);
inline const Colour accentLight (0xffffa347);
inline const Colour accentDeep (0xffb33200);
inline const Colour iconInk (palette::white);

constexpr float pi = juce::MathConstants<float>::pi;

// Text: Liberation Sans (metric twin of Arial) where installed.
juce::String sansName();
juce::Font sans (float height, bool bold);
// The outline of a line of text with its baseline at y = 0; extra spacing in units of the height.
Path textOutline (const juce::String& text, juce::Font font, float tracking = 0.0f);
// Moves a text outline so that its ink is centred on centreX and its baseline sits on baselineY.
Path placeText (Path p, float centreX, float baselineY);

PathStrokeType roundStroke (float width);
PathStrokeType sharpStroke (float width);
Path roundedRect (Rectangle<float> r, float corner);
Path circle (Point<float> centre, float radius);
ColourGradient linear (Colour from, Point<float> start, Colour to, Point<float> end);
void fillVertical (Graphics& g, Rectangle<float> area, std::initializer_list<std::pair<double, Colour>> stops);

// Writes one picture as PNG into the folder; false (with a message on stderr) when it cannot.
bool write (const juce::Image& image, const juce::File& folder, const juce::String& name);

// Each panel's pictures, one file each under tools/artwork/.
bool writeCurvesArtwork (const juce::File& folder);
bool writeAssignmentsArtwork (const juce::File& folder);
bool writeSensitivityArtwork (const juce::File& folder);
bool writeTimingsMiscArtwork (const juce::File& folder);
bool writeBluetoothArtwork (const juce::File& folder);

} // namespace dorva::artwork
