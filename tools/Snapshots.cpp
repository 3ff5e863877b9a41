// dorva-snapshots OUTDIR: renders every tab of the real main window, without a display, in the
// states a user meets: no keyboard, each model after its full read, a keyboard in its boot loader,
// and the progress overlay during a full read. File names say tab and state.

#include "app/MainContent.h"
#include "sim/SimulatedRig.h"

#include "sim/MessageLoop.h"

#include <iostream>

using namespace dorva;
using namespace dorva::sim;

namespace
{
const char* tabFileNames[] = { "0-device", "1-velocity-curves", "2-assignments", "3-sensitivity", "4-timings",
                               "5-misc", "6-bluetooth", "7-help", "8-website" };

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

struct Shooter
{
    MainContent& content;
    juce::File folder;
    int written = 0;
    bool ok = true;

    void settleOverlay()
    {
        for (int i = 0; i < 25; ++i)
            content.timerCallback();
    }

    void shoot (const juce::String& state, std::initializer_list<int> only = {})
    {
        auto& tabs = content.tabBar();
        for (int tab = 0; tab < tabs.getNumTabs(); ++tab)
        {
            if (only.size() > 0 && std::find (only.begin(), only.end(), tab) == only.end())
                continue;
            tabs.setCurrentTabIndex (tab, false);
            const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String ("tab") + tabFileNames[tab] + "_" + state + ".png");
            if (writePng (image, file))
                ++written;
            else
                ok = false;
        }
        tabs.setCurrentTabIndex (0, false);
    }
};

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: dorva-snapshots OUTDIR\n";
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
    MainContent content ({ rig.ports, rig.notifier, system, rig.controller.get() });
    Shooter shooter { content, folder };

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

    std::cout << shooter.written << " pictures in " << folder.getFullPathName() << "\n";
    return shooter.ok && rig.notifier.boxes.empty() ? 0 : 1;
}
