#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "update/UpdateRequests.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Each test process gets a home and a temporary folder of its own: the window keeps the user
    // settings file there (including the keyboard to reset after a firmware update), tests keep
    // their scratch files under the temporary folder, and test processes running side by side (the
    // same test of two builds, too) must never see each other's files, nor the developer's.
    char folder[] = "/tmp/dorva-tests-XXXXXX";
    if (mkdtemp (folder) != nullptr)
    {
        setenv ("HOME", folder, 1);
        setenv ("XDG_CONFIG_HOME", (std::string (folder) + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (std::string (folder) + "/.local/share").c_str(), 1);
        const auto temporary = std::string (folder) + "/tmp";
        if (mkdir (temporary.c_str(), 0700) == 0)
            setenv ("TMPDIR", temporary.c_str(), 1);
    }

    int result = 0;
    {
        // Components, timers and async updaters need JUCE's message manager.
        juce::ScopedJuceInitialiser_GUI juce;
        // No test reaches beyond this computer: the update server is a loopback port where nothing
        // listens unless a test starts a local server.
        dorva::UpdateServerAddress::set ("http://127.0.0.1:9/", dorva::UpdateServerAddress::Source::commandLine);
        result = RUN_ALL_TESTS();
    }
    juce::File (folder).deleteRecursively();
    return result;
}
