// The pictures of the timings-misc panel(s).

#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

bool writeTimingsMiscArtwork (const juce::File&) { return true; }

} // namespace dorva::artwork
