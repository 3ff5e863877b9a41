#pragma once

#include <juce_core/juce_core.h>

namespace dorva::platform
{

// Why no window can be shown on this machine now, or empty when one can. Asked before the first
// window is made: without a display JUCE's window placement reads a display list that is empty
// and crashes. Needs the message manager (call it from the application's initialise).
juce::String missingDisplayReason();

} // namespace dorva::platform
