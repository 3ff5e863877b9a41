#pragma once

#include "platform/Version.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace dorva
{

class DorvaStudioApplication : public juce::JUCEApplication
{
public:
    static constexpr const char* name = "Dorva Studio";
    static constexpr const char* version = studioVersion;

    const juce::String getApplicationName() override { return name; }
    const juce::String getApplicationVersion() override { return version; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    DorvaStudioApplication();
    ~DorvaStudioApplication() override;
    void anotherInstanceStarted (const juce::String&) override {}
    // The window may first ask about assignment edits not yet saved to the keyboard.
    void systemRequestedQuit() override;

    // The window's content; the demo program replaces it to plug in a simulated keyboard.
    static std::function<std::unique_ptr<juce::Component>()> makeContent;

    // What the command line asked of the window; the program and the demo set it before
    // initialise. --update-server replaces the update server's address for this run.
    struct WindowOptions
    {
        std::optional<juce::String> updateServer;
        bool reportStalls = false, reportStartup = false;
    };
    WindowOptions windowOptions;

    // True when a window can be shown. Otherwise says why in one sentence on the standard error,
    // sets exit status 1 and quits: called before anything makes a window.
    bool displayAvailable();
    // The same check for main(), before the framework starts (so nothing else is printed first):
    // false after the sentence, naming `appName`, went to the standard error.
    static bool displayAvailableBeforeStart (const juce::String& appName);

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (std::unique_ptr<juce::Component> content);
        void closeButtonPressed() override;

        // The window opens at its content's size, which is also the smallest it may be made; it
        // may grow up to maximumSize. The window manager learns both limits.
        static constexpr int maximumWidth = 7680, maximumHeight = 4320;
        static void allowResizingFromCurrentSize (juce::ResizableWindow& window);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    class StallProbe;
    std::unique_ptr<StallProbe> stallProbe;
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace dorva
