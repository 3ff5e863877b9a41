#include "platform/Environment.h"

#include <cstdlib>

namespace dorva::platform
{

juce::String keepLoopbackOffProxies()
{
    juce::StringArray hosts;
    for (const auto* name : { "no_proxy", "NO_PROXY" })
        if (const auto* value = std::getenv (name))
            hosts.addTokens (juce::String::fromUTF8 (value), ",", {});
    hosts.trim();
    hosts.removeEmptyStrings();
    hosts.removeDuplicates (true); // the two variables often hold the same list
    // The case-insensitive match means a loopback name the user already listed, in any case, is
    // kept once.
    for (const auto* loopback : { "localhost", "127.0.0.1", "::1", "127.0.0.0/8" })
        hosts.addIfNotAlreadyThere (loopback, true);
    const auto list = hosts.joinIntoString (",");
    ::setenv ("no_proxy", list.toRawUTF8(), 1);
    ::setenv ("NO_PROXY", list.toRawUTF8(), 1);
    return list;
}

} // namespace dorva::platform
