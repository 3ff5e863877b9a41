#pragma once

#include <juce_core/juce_core.h>

namespace dorva::platform
{

// Why no window can be shown on this machine now, or empty when one can. Asked before the first
// window is made: without a display JUCE's window placement reads a display list that is empty
// and crashes. With `frameworkStarted` false (from main, before JUCE has started) only what can be
// told without the framework is checked; the whole check needs the message manager (call it again
// from the application's initialise).
juce::String missingDisplayReason (bool frameworkStarted);

} // namespace dorva::platform
