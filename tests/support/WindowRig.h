#pragma once

// The real main window on a simulated rig, shared by the window test suites: the rig, a system of
// fixed name, an answering preset chooser, settings in memory, and the helpers the suites repeat.

#include "app/MainContent.h"
#include "sim/LocalUpdateServer.h"
#include "sim/SimulatedRig.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <memory>

namespace dorva::test
{

// A folder of this test's own under the temporary folder (suite.name), not created.
juce::File scratchFolder (const juce::String& group);
// A file in this test's folder; the folder is created.
juce::File scratch (const juce::String& group, const juce::String& name);

// A preset chooser that answers every question at once: `answer` for the file, `replace` for
// "replace the existing file?". It keeps the titles it was asked with and where it started.
struct AnsweringChooser : PresetChooser
{
    juce::File answer, start;
    juce::StringArray titles;
    bool replace = true;
    int replaceQuestions = 0;

    void chooseFileToSave (const juce::String& title, const juce::File& from, FileDone done) override;
    void chooseFileToOpen (const juce::String& title, const juce::File& from, FileDone done) override;
    void confirmReplace (const juce::File&, std::function<void (bool)> done) override;
};

class WindowRig
{
public:
    enum class Settings
    {
        memory, // the rig's `settings` (or `sharedSettings`), nothing on disk
        file    // the window's own settings file (`settingsFile`, else the program's place)
    };

    struct Options
    {
        SystemInfo* system = nullptr;     // none: the rig's FakeSystem, named osName
        juce::String osName = "Linux";
        MidiPortLayer* ports = nullptr;   // none: the rig's virtual ports
        Notifier* notifier = nullptr;     // none: the rig's recording notifier
        WebViewFactory webViews = {};     // none: the help and web-site tabs show no page
        bool buildPanelsLater = false;    // as the program does: the device tab first (no answering chooser then)
        bool localServer = false;         // a local update server, pointed at before the window opens
        Settings settings = Settings::memory;
        juce::PropertySet* sharedSettings = nullptr; // memory settings kept by the test (across windows)
        juce::File settingsFile = {};
        juce::File backupFolder = {};     // none: the window's own
        bool presetChooser = true;        // the answering chooser instead of the system's dialogs
        bool openNow = true;              // false: the test calls openWindow() itself
    };

    WindowRig();
    explicit WindowRig (Options options);
    virtual ~WindowRig();

    // A window that talks to a local update server, on a system whose network facts are quiet.
    // With `asTheProgram`, its settings are kept in a file and the preset choosers are the
    // system's, as the program has them.
    static Options served (bool asTheProgram = false);
    // A window whose backups go to `folder`, emptied first.
    static Options withBackupsIn (const juce::File& folder);

    // Builds the window from the rig and the options. Every window test's window is made here.
    void openWindow();
    void closeWindow();

    // Adds a keyboard of this kind (`prepare` runs before it is plugged), waits until it is read
    // and the window shows it. `connected` says whether the link became idle with it.
    sim::KeyboardSimulator& plug (const sim::KeyboardSimulator::Config& config,
                                  const std::function<void (sim::KeyboardSimulator&)>& prepare = {});

    // Replies decoded, posted messages delivered, the progress overlay's countdown run out.
    void settle();
    // The overlay's 10 ms tick, `n` times, and nothing else.
    void ticks (int n);
    // The link runs until it has nothing in flight, then the window settles.
    void idle();

    // A key press through the window's shortcuts, then what it started runs; true when the window took it.
    bool press (const juce::KeyPress& key);
    bool press (int keyCode, juce::ModifierKeys modifiers = {}) { return press (juce::KeyPress (keyCode, modifiers, 0)); }

    // A preset written to `file` / loaded from `file` through the preset actions; the result code (-1: none).
    int saveTo (const juce::File& file);
    int loadFrom (const juce::File& file);
    // "Save preset" / "Load preset" as the user starts them, the chooser answering `file`.
    int saveThroughChooser (const juce::File& file);
    int loadThroughChooser (const juce::File& file);

    // How many boxes with this title the notifier showed.
    int boxesTitled (const juce::String& title) const;

    DevicePanel& device() { return *content->devicePanel(); }

    Options options;
    std::unique_ptr<sim::LocalUpdateServer> server; // with Options::localServer
    sim::SimulatedRig rig;
    FakeSystem fakeSystem;
    AnsweringChooser chooser;
    juce::PropertySet settings;
    std::unique_ptr<Studio> studio; // the program without its window, which the window is given
    std::unique_ptr<MainContent> content;
    sim::KeyboardSimulator* kb = nullptr; // the last keyboard plugged through plug()
    bool connected = false;

private:
    void startServer();
};

} // namespace dorva::test
