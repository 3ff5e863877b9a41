// The pictures of the assignments panel(s).

#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

bool writeAssignmentsArtwork (const juce::File&) { return true; }

} // namespace dorva::artwork
