#pragma once

#include <juce_core/juce_core.h>

namespace dorva
{

// The operating system's name and network identity, replaced in tests.
class SystemInfo
{
public:
    virtual ~SystemInfo() = default;
    virtual juce::String operatingSystemName() { return juce::SystemStats::getOperatingSystemName(); }
    virtual bool is64Bit() { return juce::SystemStats::isOperatingSystem64Bit(); }
    virtual juce::String userLanguage() { return juce::SystemStats::getUserLanguage(); }
    virtual juce::String computerName() { return juce::SystemStats::getComputerName(); }
    virtual juce::StringArray macAddresses()
    {
        juce::StringArray list;
        for (const auto& a : juce::MACAddress::getAllAddresses())
            list.add (a.toString());
        return list;
    }
};

// The language code the update server is sent (help page and requests alike): "en" when the
// system names none.
inline juce::String requestLanguage (SystemInfo& system)
{
    const auto language = system.userLanguage().trim();
    return language.isNotEmpty() ? language : juce::String ("en");
}

// Manual port selection exists only for systems whose port names cannot be trusted.
inline bool needsManualPortSelection (const juce::String& operatingSystemName)
{
    return operatingSystemName == "WinXP" || operatingSystemName == "Windows XP";
}

} // namespace dorva
