#pragma once

// Small helpers the test suites share.

#include "platform/SystemInfo.h"
#include "sim/KeyboardSimulator.h"
#include "update/UpdateRequests.h"

#include <cstdint>
#include <vector>

namespace dorva::test
{

// An operating system with a fixed name (the real one would make manual port mode depend on the
// machine running the tests).
struct FakeSystem : SystemInfo
{
    juce::String name { "Linux" };
    juce::String operatingSystemName() override { return name; }
};

// A system whose network identity is fixed, for requests to the update server.
struct QuietSystem : SystemInfo
{
    juce::String operatingSystemName() override { return "Linux"; }
    juce::StringArray macAddresses() override { return { "02-00-00-00-00-01" }; }
    juce::String computerName() override { return "test host"; }
};

// One quiet system for every window that talks to the update server.
inline QuietSystem& quietSystem()
{
    static QuietSystem system;
    return system;
}

// The update server pointed at a loopback port where nothing listens.
inline void pointNowhere()
{
    UpdateServerAddress::reset();
    UpdateServerAddress::set ("http://127.0.0.1:9/", UpdateServerAddress::Source::commandLine);
}

// How many requests with this code the keyboard received.
inline int requestsWithCode (const sim::KeyboardSimulator& k, uint8_t code)
{
    int n = 0;
    for (const auto& r : k.requests())
        if (r.size() > 6 && (r[6] & 0x1F) == code)
            ++n;
    return n;
}

inline juce::MidiMessage sysexOf (std::vector<uint8_t> bytes) { return juce::MidiMessage (bytes.data(), (int) bytes.size()); }

} // namespace dorva::test
