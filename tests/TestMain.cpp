#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "update/UpdateRequests.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Components, timers and async updaters need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    // No test reaches beyond this computer: the update server is a loopback port where nothing
    // listens unless a test starts a local server.
    dorva::UpdateServerAddress::set ("http://127.0.0.1:9/", dorva::UpdateServerAddress::Source::commandLine);
    return RUN_ALL_TESTS();
}
