// The pictures of the curves panel(s).

#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

bool writeCurvesArtwork (const juce::File&) { return true; }

} // namespace dorva::artwork
