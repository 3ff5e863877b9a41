#pragma once

// Shared by dorva-snapshots' files: renders tabs of the real main window to PNG files.

#include "app/MainContent.h"
#include "sim/SimulatedRig.h"
#include "tools/snapshots/FastPng.h"

#include <algorithm>
#include <initializer_list>

namespace dorva::snapshots
{

inline const char* const tabFileNames[] = { "0-device", "1-velocity-curves", "2-assignments", "3-sensitivity",
                                            "4-timings", "5-misc", "6-bluetooth", "7-help", "8-website" };

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    return writeFastPng (image, file);
}

struct Shooter
{
    MainContent& content;
    sim::SimulatedRig& rig;
    juce::File folder;
    float scale = 1.0f; // 2 renders as a Hi-DPI display shows the window
    int written = 0;
    bool ok = true;

    // Lets the progress overlay's countdown run out.
    void settleOverlay()
    {
        for (int i = 0; i < 25; ++i)
            content.timerCallback();
    }

    // Every tab (or only the listed ones) as tab<N>-<name>_<state>.png.
    void shoot (const juce::String& state, std::initializer_list<int> only = {})
    {
        auto& tabs = content.tabBar();
        for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
        {
            if (only.size() > 0 && std::find (only.begin(), only.end(), tab) == only.end())
                continue;
            tabs.setCurrentTabIndex (tab, false);
            const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
            const auto file = folder.getChildFile (juce::String ("tab") + tabFileNames[tab] + "_" + state + ".png");
            if (writePng (image, file))
                ++written;
            else
                ok = false;
        }
        tabs.setCurrentTabIndex (0, false);
    }

    // Plugs a keyboard in and waits for its full read; false (with a message) if it never ends.
    bool connect (const sim::KeyboardSimulator::Config& config, const char* what);
    // Unplugs every keyboard and lets the link notice.
    void disconnectAll();
};

// Each panel's own states, one file each under tools/snapshots/. Each returns false on failure.
bool shootCurvesStates (Shooter& shooter);
bool shootAssignmentsStates (Shooter& shooter);
bool shootSensitivityStates (Shooter& shooter);
bool shootTimingsMiscStates (Shooter& shooter);
bool shootBluetoothStates (Shooter& shooter);
bool shootFirmwareStates (Shooter& shooter);
bool shootEditStates (Shooter& shooter);
bool shootAlertStates (Shooter& shooter);

} // namespace dorva::snapshots
