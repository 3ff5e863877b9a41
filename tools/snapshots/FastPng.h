#pragma once

// PNG writing for the snapshot tool: the same pixels as JUCE's writer, but compressed quickly
// (zlib level 1, one cheap row filter). JUCE's writer spent more time compressing a snapshot than
// the program spent painting it.

#include <juce_graphics/juce_graphics.h>

namespace dorva::snapshots
{

bool writeFastPng (const juce::Image& image, const juce::File& file);

} // namespace dorva::snapshots
