#pragma once

#include <juce_core/juce_core.h>

namespace dorva::platform
{

// Makes every request to this computer bypass a configured proxy, also those the program does not
// make itself: the embedded web view's network process reads its proxy from the environment
// (http_proxy and friends) and would send the help page's plain-HTTP request for a loopback
// update server, with the program's and the keyboard's versions, through it. Adds the loopback
// names to no_proxy and NO_PROXY, keeping what the user listed. Call from main, before any thread
// or child process starts. Returns the list now in no_proxy.
juce::String keepLoopbackOffProxies();

} // namespace dorva::platform
