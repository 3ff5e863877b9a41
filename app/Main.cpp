#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"
#include "platform/Environment.h"
#include "platform/RegularFile.h"
#include "presets/PresetBatch.h"

#include <cstring>
#include <iostream>

namespace
{
// The command line, read in main() before the framework starts, so that --help, --version and a
// wrong command line are answered without a window, a display or the single-instance lock.
dorva::cmdline::StudioOptions options;

bool isPresetRun()
{
    using A = dorva::cmdline::StudioOptions::Action;
    return options.action == A::savePreset || options.action == A::loadPreset;
}

class DorvaStudio : public dorva::DorvaStudioApplication, private juce::Timer
{
public:
    static constexpr int stepMs = 100;
    static constexpr int keyboardWaitSteps = 10000 / stepMs;

    DorvaStudio()
    {
        makeContent = [this]
        {
            // The Studio's link and the window see the ports and message boxes through the
            // diagnostics, which keep the trace for the report and --log.
            studio = std::make_unique<dorva::Studio> (dorva::Studio::Services {
                diagnostics.ports(), diagnostics.notifier(), system, nullptr, {}, nullptr,
                dorva::BackupStore::defaultFolder() });
            auto content = std::make_unique<dorva::MainContent> (
                *studio, dorva::MainContent::Options { dorva::createEmbeddedWebView, true, true });
            diagnostics.attachTo (*content, system);
            return content;
        };
    }

    // A scripted run may go on beside the open program.
    bool moreThanOneInstanceAllowed() override { return isPresetRun(); }

    void initialise (const juce::String& commandLine) override
    {
        // The preset runs need no display; the window does, and is refused before the log opens.
        if (! isPresetRun() && ! displayAvailable())
            return;

        windowOptions = { options.updateServer, options.reportStalls, options.reportStartup };
        juce::String logProblem;
        if (options.log != juce::File())
            logProblem = diagnostics.startLog (options.log, [this] (const juce::String& stopped)
                                               {
                                                   std::cerr << "Dorva Studio: " << stopped << std::endl;
                                                   logFailed = true;
                                                   if (! isPresetRun() && ! shuttingDown)
                                                       diagnostics.notifier().show ("MIDI log", stopped,
                                                                                    dorva::Notifier::Icon::Warning);
                                               });
        logFailed = logProblem.isNotEmpty();

        if (! isPresetRun())
        {
            if (logProblem.isNotEmpty())
                std::cerr << "Dorva Studio: " << logProblem << " The program goes on without it." << std::endl;
            DorvaStudioApplication::initialise (commandLine);
            // Told in the window too: the user may not see the terminal.
            if (logProblem.isNotEmpty())
                diagnostics.notifier().show ("MIDI log", logProblem + " The program goes on without it.",
                                             dorva::Notifier::Icon::Warning);
            return;
        }
        // A preset run whose log cannot be written stops before it starts: a script asked for it.
        // So does one whose preset is a FIFO, a device or a folder (a save would rename its file
        // over the device node, a load would wait on the FIFO).
        auto refusal = logProblem;
        if (! dorva::platform::isRegularOrAbsent (options.preset))
            refusal = options.preset.getFullPathName() + " is not a regular file.";
        if (refusal.isNotEmpty())
        {
            std::cerr << "Dorva Studio: " << refusal << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }
        const auto mode = options.action == dorva::cmdline::StudioOptions::Action::savePreset
                              ? dorva::PresetBatch::Mode::Save
                              : dorva::PresetBatch::Mode::Load;
        link = std::make_unique<dorva::KeyboardLink> (diagnostics.ports(), console);
        batch = std::make_unique<dorva::PresetBatch> (*link, console, mode, options.preset, std::cout,
                                                      keyboardWaitSteps);
        link->setHost (batch.get());
        std::cout << "Waiting for a Dorva..." << std::endl;
        link->startPolling();
        startTimer (stepMs);
    }

    void shutdown() override
    {
        stopTimer();
        // What is left is written while a failure can still be told (on the standard error only).
        shuttingDown = true;
        diagnostics.log().writePending();
        diagnostics.log().onFailure = nullptr;
        if (link != nullptr)
            link->setHost (nullptr);
        batch.reset();
        link.reset();
        DorvaStudioApplication::shutdown();
        // The window is gone: the settings are written, then the link closes its ports.
        studio.reset();
        // The window's run ends 1 when its --log could not be written whole (told when it happened).
        if (! isPresetRun() && logFailed)
            setApplicationReturnValue (1);
    }

private:
    void timerCallback() override
    {
        if (batch != nullptr && batch->step())
        {
            stopTimer();
            // Writes what is left, so a write failing at the end is told too; a log that stopped
            // part way fails the run, as one that could not be opened does.
            diagnostics.log().writePending();
            setApplicationReturnValue (batch->exitCode() != 0 ? batch->exitCode() : logFailed ? 1 : 0);
            quit();
        }
    }

    dorva::SystemMidiPorts ports;
    dorva::AlertNotifier notifier;
    dorva::Diagnostics diagnostics { ports, notifier, dorva::DorvaStudioApplication::name,
                                     dorva::DorvaStudioApplication::version };
    dorva::SystemInfo system;
    dorva::ConsoleNotifier console { std::cout };
    std::unique_ptr<dorva::Studio> studio; // the window's program
    std::unique_ptr<dorva::KeyboardLink> link;
    std::unique_ptr<dorva::PresetBatch> batch;
    bool logFailed = false, shuttingDown = false;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (DorvaStudio)

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    // Before any thread or child: the web view's child process inherits the list.
    dorva::platform::keepLoopbackOffProxies();
    // The help tab's web view runs in a child process of this executable, started with this word.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);

    using A = dorva::cmdline::StudioOptions::Action;
    juce::String error;
    if (const auto args = dorva::cmdline::fromArgv (argc, argv, error))
        options = dorva::cmdline::parseStudio (*args, error);
    if (error.isNotEmpty())
    {
        std::cerr << "DorvaStudio: " << error << "\n" << dorva::cmdline::studioUsage;
        return 2;
    }
    if (options.action == A::help)
    {
        std::cout << dorva::cmdline::studioHelp;
        return 0;
    }
    if (options.action == A::version)
    {
        std::cout << dorva::DorvaStudioApplication::name << " " << dorva::DorvaStudioApplication::version << "\n";
        return 0;
    }
    if (! isPresetRun() && ! dorva::DorvaStudioApplication::displayAvailableBeforeStart (dorva::DorvaStudioApplication::name))
        return 1;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
