#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"
#include "presets/PresetBatch.h"

#include <iostream>

namespace
{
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
            dorva::MidiController::setEnvironment (ports, notifier);
            auto content = std::make_unique<dorva::MainContent> (
                dorva::MainContent::Services { ports, notifier, system, nullptr, dorva::createEmbeddedWebView, true });
            content->setBackupFolder (dorva::BackupStore::defaultFolder());
            return content;
        };
    }

    // A scripted run may go on beside the open program.
    bool moreThanOneInstanceAllowed() override { return parseBatch (getCommandLineParameterArray()).wanted; }

    void initialise (const juce::String& commandLine) override
    {
        const auto request = parseBatch (getCommandLineParameterArray());
        if (! request.wanted)
        {
            DorvaStudioApplication::initialise (commandLine);
            return;
        }
        if (! request.valid)
        {
            std::cerr << "usage: DorvaStudio [--save-preset FILE | --load-preset FILE]\n";
            setApplicationReturnValue (2);
            quit();
            return;
        }
        link = std::make_unique<dorva::MidiController> (ports, console);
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
    dorva::SystemInfo system;
    dorva::ConsoleNotifier console { std::cout };
    std::unique_ptr<dorva::MidiController> link;
    std::unique_ptr<dorva::PresetBatch> batch;
};
} // namespace

START_JUCE_APPLICATION (DorvaStudio)
