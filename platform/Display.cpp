#include "platform/Display.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace dorva::platform
{

juce::String missingDisplayReason (bool frameworkStarted)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE would try ":0.0" when DISPLAY is unset; a program started without one (a service, an
    // ssh session) is told so instead of appearing on someone else's screen.
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return "DISPLAY is not set";
    // Opening the display goes through JUCE's desktop, which must not be made before the
    // framework has started (it sets up X for several threads first).
    if (frameworkStarted && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "the display " + juce::String::fromUTF8 (name) + " cannot be opened";
    return {};
#else
    // Windows and macOS always have a display for a desktop program.
    return {};
#endif
}

} // namespace dorva::platform
