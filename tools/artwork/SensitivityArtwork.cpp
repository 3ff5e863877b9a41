// The pictures of the sensitivity panel(s).

#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

bool writeSensitivityArtwork (const juce::File&) { return true; }

} // namespace dorva::artwork
