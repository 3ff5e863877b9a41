// dorva-snapshots [--scale N] OUTDIR: renders every tab of the real main window, without a display, in the
// states a user meets: no keyboard, each model after its full read, a keyboard in its boot loader,
// and the progress overlay during a full read; also the message boxes. File names say tab and state.

#include "sim/MessageLoop.h"
#include "tools/snapshots/Shooter.h"

#include <iostream>

using namespace dorva;
using namespace dorva::sim;
using namespace dorva::snapshots;

namespace dorva::snapshots
{

bool Shooter::connect (const KeyboardSimulator::Config& config, const char* what)
{
    rig.addKeyboard (config);
    if (! rig.runUntilIdle())
    {
        std::cerr << "dorva-snapshots: " << what << " was not identified\n";
        return false;
    }
    settleOverlay();
    return true;
}

void Shooter::disconnectAll()
{
    for (auto& kb : rig.keyboards)
        kb->unplug();
    rig.tick (2);
    settleOverlay();
    // The status line's few seconds pass too, so the next state's pictures do not show the last
    // state's "Saved to …".
    for (int i = 0; i < StatusLine::failureTicks; ++i)
        content.statusLine().tick();
}

} // namespace dorva::snapshots

int main (int argc, char** argv)
{
    // --scale 2: every picture at twice the size, as a Hi-DPI display draws the window.
    float scale = 1.0f;
    if (argc == 4 && juce::String (argv[1]) == "--scale")
    {
        scale = juce::String (argv[2]).getFloatValue();
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 || scale < 1.0f || scale > 4.0f)
    {
        std::cerr << "usage: dorva-snapshots [--scale 1..4] OUTDIR\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "dorva-snapshots: cannot create " << argv[1] << "\n";
        return 1;
    }

    SimulatedRig rig;
    SystemInfo system;
    // Settings of the run's own, so the pictures never show the user's recent presets.
    juce::PropertySet settings;
    Studio studio ({ rig.ports, rig.notifier, system, rig.controller.get(), {}, &settings });
    MainContent content (studio, {});
    content.devicePanel()->showRecentPresets ({});
    Shooter shooter { content, rig, folder, scale };

    shooter.shoot ("no-keyboard");

    using M = KeyboardSimulator::Model;
    struct Case
    {
        const char* state;
        KeyboardSimulator::Config config;
    };
    const Case models[] = {
        { "dorva-first-generation", KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f) },
        { "dorva25-usb", KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.0f) },
        { "dorva37-usb", KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f) },
        { "dorva-sky-25", KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f) },
        { "dorva-sky-37", KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f) },
    };
    for (const auto& m : models)
    {
        auto& kb = rig.addKeyboard (m.config);
        if (! rig.runUntilIdle())
        {
            std::cerr << "dorva-snapshots: " << m.state << " was not identified\n";
            return 1;
        }
        shooter.settleOverlay();
        shooter.shoot (m.state);
        kb.unplug();
        rig.tick (2);
    }

    // The device tab after three presets were saved: its "Recent presets" list.
    {
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f));
        rig.runUntilIdle();
        const auto presets = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getNonexistentChildFile ("dorva-snapshots-presets", {}, false);
        presets.createDirectory();
        for (auto* name : { "Piano lessons", "Studio B", "Stage left" })
        {
            int code = -1;
            content.presetActions().saveTo (presets.getChildFile (juce::String (name) + ".dvs"),
                                            [&code] (int c) { code = c; });
            for (int i = 0; i < 20 && code == -1; ++i)
                rig.tick();
            if (code != 0)
            {
                std::cerr << "dorva-snapshots: the preset " << name << " was not saved\n";
                return 1;
            }
        }
        shooter.settleOverlay();
        shooter.shoot ("recent-presets", { 0 });
        presets.deleteRecursively();
        settings.clear();
        content.devicePanel()->showRecentPresets ({});
        kb.unplug();
        rig.tick (2);
    }

    // The window made bigger (every tab shown): the panels keep their size in the middle, the
    // tab bar and the web pages stretch. Then back to the size it opens at.
    {
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f));
        if (! rig.runUntilIdle())
        {
            std::cerr << "dorva-snapshots: the keyboard for the bigger window was not identified\n";
            return 1;
        }
        shooter.settleOverlay();
        content.setSize (1440, 900);
        shooter.shoot ("window-1440x900");
        content.setSize (MainContent::contentWidth, MainContent::contentHeight);
        kb.unplug();
        rig.tick (2);
    }

    // A keyboard in its boot loader.
    {
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), false);
        kb.enterBootLoader();
        rig.runUntilIdle();
        shooter.settleOverlay();
        shooter.shoot ("boot-loader", { 0 });
        kb.unplug();
        rig.tick (2);
    }

    // The overlay while a full read runs: the keyboard holds back one reply.
    {
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), false);
        kb.addFault ({ KeyboardSimulator::FaultKind::Delay, 40, 3 });
        kb.plug();
        rig.tick (2);
        // Let the progress bar's animation catch up with the read.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        runMessageLoopUntil ([&] { return std::chrono::steady_clock::now() >= until; });
        shooter.shoot ("reading", { 0, 1 });
        rig.runUntilIdle();
    }

    // Each panel's own states.
    bool panelsOk = true;
    for (auto* states : { shootCurvesStates, shootAssignmentsStates, shootSensitivityStates, shootTimingsMiscStates,
                          shootBluetoothStates, shootFirmwareStates, shootEditStates, shootAlertStates })
    {
        shooter.disconnectAll();
        panelsOk = states (shooter) && panelsOk;
    }

    std::cout << shooter.written << " pictures in " << folder.getFullPathName() << "\n";
    return shooter.ok && panelsOk && rig.notifier.boxes.empty() ? 0 : 1;
}
