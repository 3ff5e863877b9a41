/*
 * Support for the window test suites: per-test scratch folders, a preset chooser that answers at
 * once, and the WindowRig that builds the real main window over a simulated rig. Construction may
 * start a local update server and point the update address at it before opening the window.
 * Destruction closes the window and, if a server ran, points the address at a loopback port where
 * nothing listens. Each action helper starts something in the window, drives the rig and the
 * window's timer until it has run, and returns what the callback reported, or -1 when it never
 * reported.
 */
#include "tests/support/WindowRig.h"

#include "sim/MessageLoop.h"
#include "update/UpdateRequests.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dorva::test
{

juce::File scratchFolder (const juce::String& group)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after the suite and the test, so no two tests share one.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (group)
        .getChildFile (juce::String (test->test_suite_name()) + "." + test->name());
}

juce::File scratch (const juce::String& group, const juce::String& name)
{
    auto dir = scratchFolder (group);
    dir.createDirectory();
    return dir.getChildFile (name);
}

// The chooser calls `done` before it returns, so the caller sees its answer synchronously.
void AnsweringChooser::chooseFileToSave (const juce::String& title, const juce::File& from, FileDone done)
{
    titles.add (title);
    start = from;
    done (answer);
}

void AnsweringChooser::chooseFileToOpen (const juce::String& title, const juce::File& from, FileDone done)
{
    titles.add (title);
    start = from;
    done (answer);
}

// Only counts the question and gives the preset `replace` answer.
void AnsweringChooser::confirmReplace (const juce::File&, std::function<void (bool)> done)
{
    ++replaceQuestions;
    done (replace);
}

WindowRig::WindowRig() : WindowRig (Options {}) {}

// Without `asTheProgram`, the window keeps the memory settings and the answering chooser.
WindowRig::Options WindowRig::served (bool asTheProgram)
{
    Options o;
    o.system = &quietSystem();
    o.localServer = true;
    if (asTheProgram)
    {
        o.presetChooser = false;
        o.settings = Settings::file;
    }
    return o;
}

WindowRig::Options WindowRig::withBackupsIn (const juce::File& folder)
{
    Options o;
    o.backupFolder = folder;
    o.backupFolder.deleteRecursively();
    return o;
}

WindowRig::WindowRig (Options o)
    : options (std::move (o))
{
    fakeSystem.name = options.osName;
    if (options.localServer)
        startServer();
    if (options.openNow)
        openWindow();
}

WindowRig::~WindowRig()
{
    closeWindow();
    // Without this, a later test would still be addressed to this rig's server after it stops.
    if (server != nullptr)
        pointNowhere();
}

void WindowRig::startServer()
{
    server = std::make_unique<sim::LocalUpdateServer>();
    EXPECT_TRUE (server->start());
    UpdateServerAddress::reset();
    UpdateServerAddress::set (server->baseUrl(), UpdateServerAddress::Source::commandLine);
}

void WindowRig::openWindow()
{
    Studio::Services services { options.ports != nullptr ? *options.ports : rig.ports,
                                options.notifier != nullptr ? *options.notifier : rig.notifier,
                                options.system != nullptr ? *options.system : fakeSystem,
                                rig.controller.get() };
    // Only file mode passes a settings file; memory mode attaches its property set after the
    // window is built.
    if (options.settings == Settings::file)
        services.settingsFile = options.settingsFile;
    studio = std::make_unique<Studio> (services);
    content = std::make_unique<MainContent> (*studio, MainContent::Options { options.webViews, options.buildPanelsLater });
    if (options.settings == Settings::memory)
    {
        content->setUserSettings (options.sharedSettings != nullptr ? options.sharedSettings : &settings);
        // Panels built at once have read the recent presets already: again, from these settings.
        // Panels built later read them from these settings when they are made.
        if (! options.buildPanelsLater)
            content->devicePanel()->attachPresetActions (content->presetActions());
    }
    if (options.presetChooser && ! options.buildPanelsLater) // the preset actions come with the panels
        content->setPresetChooser (chooser);
    if (options.backupFolder != juce::File())
        content->setBackupFolder (options.backupFolder);
}

void WindowRig::closeWindow()
{
    // The content is made from `*studio`, so it is destroyed first.
    content.reset();
    studio.reset();
}

sim::KeyboardSimulator& WindowRig::plug (const sim::KeyboardSimulator::Config& config,
                                         const std::function<void (sim::KeyboardSimulator&)>& prepare)
{
    // Added unplugged, so `prepare` can change the keyboard before the link sees it.
    kb = &rig.addKeyboard (config, false);
    if (prepare)
        prepare (*kb);
    kb->plug();
    // Kept as the runUntilIdle result; settling follows either way, so the window shows whatever
    // state was reached.
    connected = rig.runUntilIdle();
    settle();
    return *kb;
}

void WindowRig::settle()
{
    rig.pump();
    sim::dispatchPendingMessages();
    // At 10 ms per tick, 25 ticks stand for 250 ms of the overlay's countdown.
    ticks (25);
}

void WindowRig::ticks (int n)
{
    for (int i = 0; i < n; ++i)
        content->timerCallback();
}

void WindowRig::idle()
{
    rig.runUntilIdle();
    settle();
}

bool WindowRig::press (const juce::KeyPress& key)
{
    const bool taken = content->handleShortcut (key);
    idle(); // what the key started (a read, an undo's write) runs to its end
    return taken;
}

int WindowRig::saveTo (const juce::File& file)
{
    // Stays -1 when the preset actions never call back.
    int code = -1;
    content->presetActions().saveTo (file, [&code] (int c) { code = c; });
    rig.runUntilIdle();
    settle();
    return code;
}

int WindowRig::loadFrom (const juce::File& file)
{
    int code = -1;
    content->presetActions().loadFrom (file, [&code] (int c) { code = c; });
    rig.runUntilIdle();
    settle();
    return code;
}

int WindowRig::saveThroughChooser (const juce::File& file)
{
    chooser.answer = file;
    int code = -1;
    content->presetActions().savePreset ([&code] (int c) { code = c; });
    // Ticks at most 20 times and stops at the first tick after the callback has set a code.
    for (int i = 0; i < 20 && code == -1; ++i)
        rig.tick();
    settle();
    return code;
}

int WindowRig::loadThroughChooser (const juce::File& file)
{
    chooser.answer = file;
    int code = -1;
    content->presetActions().loadPreset ([&code] (int c) { code = c; });
    rig.runUntilIdle();
    settle();
    return code;
}

int WindowRig::boxesTitled (const juce::String& title) const
{
    return (int) std::count_if (rig.notifier.boxes.begin(), rig.notifier.boxes.end(),
                                [&] (const auto& b) { return b.title == title; });
}

} // namespace dorva::test
