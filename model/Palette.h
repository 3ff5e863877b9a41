#pragma once

#include <juce_core/juce_core.h>

// The program's colours, as ARGB words, each written once. The window's look and feel, the panels
// and the update runs (whose status texts carry a colour) all take them from here.
namespace dorva::palette
{

constexpr juce::uint32 orange = 0xFFFF7300;   // pressed, selected, filled; a run in progress
constexpr juce::uint32 outline = 0xFFFF6E00;  // group outlines, notices and warnings on the panels
constexpr juce::uint32 button = 0xFFFF7C07;   // an orange button
constexpr juce::uint32 buttonOn = 0xFFFF9D44; // an orange button switched on
constexpr juce::uint32 sliderThumb = 0xFFFF6F00;
constexpr juce::uint32 sliderTrack = 0x7FFF5B00;
constexpr juce::uint32 red = 0xFFDE0000;        // a failure
constexpr juce::uint32 warningRed = 0xFFFF0000; // a warning that must not be missed
constexpr juce::uint32 green = 0xFF009E37;      // a success
constexpr juce::uint32 white = 0xFFFFFFFF;
constexpr juce::uint32 black = 0xFF000000;
constexpr juce::uint32 lightGrey = 0xFFC0C0C0; // control faces; the slider tracks
constexpr juce::uint32 darkGrey = 0xFF505050;  // control outlines
constexpr juce::uint32 paleGrey = 0xFFF2F2F2;  // text on the dark background; a disabled face
constexpr juce::uint32 groupText = 0xFFF4F4F4; // group captions and titles on the dark background
constexpr juce::uint32 lightFace = 0xFFE6E6E6;
constexpr juce::uint32 titleGrey = 0xFFE0E0E0;
constexpr juce::uint32 transparent = 0x00000000;
constexpr juce::uint32 clearGrey = 0x00808080;  // fully transparent (a slider's text box outline)
constexpr juce::uint32 clearWhite = 0x00FFFFFF; // fully transparent white (a text box, a fading sheen)

// A colour with its opacity replaced (0 to 255).
constexpr juce::uint32 withAlpha (juce::uint32 argb, juce::uint32 alpha)
{
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}

} // namespace dorva::palette
