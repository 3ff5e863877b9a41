#include "app/Diagnostics.h"
#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"
#include "presets/PresetBatch.h"
#include "update/ProgrammingRuns.h"

#include <cstring>
#include <iostream>

namespace
{
constexpr const char* helpText =
    "Usage: DorvaStudio [OPTION]\n"
    "Configure and update Dorva MIDI keyboards. Without options the window opens.\n"
    "\n"
    "  --save-preset FILE   save the connected keyboard's settings to FILE (.dvs), without a window\n"
    "  --load-preset FILE   write the settings in FILE to the connected keyboard, without a window\n"
    "  --update-server URL  ask this update server for firmware (HTTPS, or HTTP on this computer)\n"
    "  --log FILE           append every MIDI message to and from the keyboard to FILE while it runs\n"
    "  --version            print the version and exit\n"
    "  --help               print this help and exit\n"
    "\n"
    "A preset run waits up to 10 s for exactly one keyboard, lets its full read finish, prints\n"
    "progress and the result, and exits 0 on success, 1 on any failure and 2 on a wrong command line.\n"
    "Settings: ~/.DorvaStudio/DorvaStudio.settings. Backups: ~/.local/share/DorvaStudio/backups/.\n";

// --version and --help are answered before the framework starts: no window, no display needed, and
// no single-instance lock, so they also work beside a running copy. Returns -1 for anything else.
int answerWithoutWindow (int argc, char* argv[])
{
    if (argc != 2)
        return -1;
    if (std::strcmp (argv[1], "--version") == 0)
    {
        std::cout << dorva::DorvaStudioApplication::name << " " << dorva::DorvaStudioApplication::version
                  << "\n";
        return 0;
    }
    if (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
    {
        std::cout << helpText;
        return 0;
    }
    return -1;
}

// DorvaStudio --save-preset FILE | --load-preset FILE: no window; the system's MIDI ports; waits up
// to 10 s for one keyboard, prints progress and the result, and exits non-zero on any failure.
struct BatchRequest
{
    bool wanted = false;
    bool valid = false;
    dorva::PresetBatch::Mode mode = dorva::PresetBatch::Mode::Save;
    juce::File file;
};

BatchRequest parseBatch (const juce::StringArray& args)
{
    BatchRequest r;
    for (int i = 0; i < args.size(); ++i)
        if (args[i] == "--save-preset" || args[i] == "--load-preset")
        {
            r.wanted = true;
            r.mode = args[i] == "--save-preset" ? dorva::PresetBatch::Mode::Save : dorva::PresetBatch::Mode::Load;
            const auto path = args[i + 1].unquoted();
            r.valid = args.size() == 2 && i == 0 && path.isNotEmpty();
            if (r.valid)
                r.file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
    return r;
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
            // The link and the window see the ports and message boxes through the diagnostics,
            // which keep the trace for the report and --log.
            dorva::MidiController::setEnvironment (diagnostics.ports(), diagnostics.notifier(),
                                                  dorva::updateProgrammingRuns());
            auto content = std::make_unique<dorva::MainContent> (
                dorva::MainContent::Services { diagnostics.ports(), diagnostics.notifier(), system, nullptr,
                                               dorva::createEmbeddedWebView, true });
            content->setBackupFolder (dorva::BackupStore::defaultFolder());
            diagnostics.attachTo (*content, system);
            return content;
        };
    }

    // A scripted run may go on beside the open program.
    bool moreThanOneInstanceAllowed() override { return parseBatch (arguments()).wanted; }

    void initialise (const juce::String& commandLine) override
    {
        juce::String logProblem;
        auto args = getCommandLineParameterArray();
        const auto logFile = dorva::Diagnostics::takeLogOption (args, logProblem);
        if (logFile != juce::File())
            logProblem = diagnostics.startLog (logFile);
        if (logProblem.isNotEmpty())
            std::cerr << "Dorva Studio: " << logProblem << std::endl;

        const auto request = parseBatch (args);
        if (! request.wanted)
        {
            DorvaStudioApplication::initialise (commandLine);
            // Told in the window too: the user may not see the terminal.
            if (logProblem.isNotEmpty())
                diagnostics.notifier().show ("MIDI log", logProblem, dorva::Notifier::Icon::Warning);
            return;
        }
        if (! request.valid)
        {
            std::cerr << "usage: DorvaStudio [--log FILE] [--save-preset FILE | --load-preset FILE]\n";
            setApplicationReturnValue (2);
            quit();
            return;
        }
        link = std::make_unique<dorva::MidiController> (diagnostics.ports(), console);
        batch = std::make_unique<dorva::PresetBatch> (*link, console, request.mode, request.file, std::cout,
                                                      keyboardWaitSteps);
        link->setHost (batch.get());
        std::cout << "Waiting for a Dorva..." << std::endl;
        link->startPolling();
        startTimer (stepMs);
    }

    void shutdown() override
    {
        stopTimer();
        if (link != nullptr)
            link->setHost (nullptr);
        batch.reset();
        link.reset();
        DorvaStudioApplication::shutdown();
    }

private:
    juce::StringArray arguments()
    {
        auto args = getCommandLineParameterArray();
        juce::String ignored;
        dorva::Diagnostics::takeLogOption (args, ignored);
        return args;
    }

    void timerCallback() override
    {
        if (batch != nullptr && batch->step())
        {
            stopTimer();
            setApplicationReturnValue (batch->exitCode());
            quit();
        }
    }

    dorva::SystemMidiPorts ports;
    dorva::AlertNotifier notifier;
    dorva::Diagnostics diagnostics { ports, notifier, dorva::DorvaStudioApplication::name,
                                     dorva::DorvaStudioApplication::version };
    dorva::SystemInfo system;
    dorva::ConsoleNotifier console { std::cout };
    std::unique_ptr<dorva::MidiController> link;
    std::unique_ptr<dorva::PresetBatch> batch;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (DorvaStudio)

int main (int argc, char* argv[])
{
    if (const int code = answerWithoutWindow (argc, argv); code >= 0)
        return code;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
