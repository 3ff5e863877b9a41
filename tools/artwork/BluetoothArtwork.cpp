// The pictures of the bluetooth panel(s).

#include "tools/ArtworkKit.h"

namespace dorva::artwork
{

bool writeBluetoothArtwork (const juce::File&) { return true; }

} // namespace dorva::artwork
