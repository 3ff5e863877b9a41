// Dorva Studio Demo: the program with in-process MIDI ports and a simulated keyboard that is
// plugged in a second after start, for machines without a keyboard.
//   DorvaStudioDemo [--model NAME] [--firmware X.Y] [--bootloader X.Y] [--serial HEX24]
//                   [--update-server URL] [--log FILE]
// Without --update-server it starts a local update server, so "Check new firmware" works offline;
// the keyboard's boot loader (2.1 unless given) is one that can be updated. Backups go to
// DorvaStudio/demo-backups beside the program's backups folder.

#include "app/Diagnostics.h"
#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"
#include "presets/BackupStore.h"
#include "sim/KeyboardSimulator.h"
#include "sim/LocalUpdateServer.h"
#include "update/ProgrammingRuns.h"
#include "update/UpdateRequests.h"

#include <csignal>

namespace
{
std::atomic<bool> terminationRequested { false };

class DorvaStudioDemo : public dorva::DorvaStudioApplication, private juce::Timer
{
public:
    DorvaStudioDemo()
    {
        makeContent = [this]
        {
            // The simulated keyboard plugs into `ports`; the window talks to it through the trace.
            dorva::MidiController::setEnvironment (diagnostics.ports(), diagnostics.notifier(),
                                                  dorva::updateProgrammingRuns());
            auto content = std::make_unique<dorva::MainContent> (
                dorva::MainContent::Services { diagnostics.ports(), diagnostics.notifier(), system, nullptr,
                                               dorva::createEmbeddedWebView, true });
            diagnostics.attachTo (*content, system);
            // Backups of the simulated keyboard go to a folder of the demo's own, never among the
            // program's, so that "Check new firmware" shows the whole update with its restore offer.
            content->setBackupFolder (demoBackupFolder());
            return content;
        };
    }

    void initialise (const juce::String& commandLine) override
    {
        config.bootLoaderVersion = 2.1f;
        parse (commandLine);
        if (! commandLine.contains ("--update-server") && updateServer.start())
            dorva::UpdateServerAddress::set (updateServer.baseUrl(), dorva::UpdateServerAddress::Source::commandLine);
        auto args = getCommandLineParameterArray();
        juce::String logProblem;
        const auto logFile = dorva::Diagnostics::takeLogOption (args, logProblem);
        if (logFile != juce::File())
            logProblem = diagnostics.startLog (logFile);
        if (logProblem.isNotEmpty())
            std::cerr << "Dorva Studio Demo: " << logProblem << std::endl;
        DorvaStudioApplication::initialise (commandLine);
        if (logProblem.isNotEmpty())
            diagnostics.notifier().show ("MIDI log", logProblem, dorva::Notifier::Icon::Warning);
        std::signal (SIGTERM, [] (int) { terminationRequested = true; });
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        DorvaStudioApplication::shutdown();
        keyboard.reset();
        updateServer.stop();
    }

    const juce::String getApplicationName() override { return "Dorva Studio Demo"; }
    // Each demo has its own simulated keyboard and ports, so several may run side by side.
    bool moreThanOneInstanceAllowed() override { return true; }

private:
    void timerCallback() override
    {
        if (terminationRequested)
            systemRequestedQuit();
        // The simulated keyboard is plugged in a second after start (on this timer rather than a
        // one-shot callAfterDelay, whose timer JUCE frees only when it fires: a demo closed
        // within its first second leaked it).
        if (keyboard == nullptr && ++ticksSinceStart >= 10)
        {
            keyboard = std::make_unique<dorva::sim::KeyboardSimulator> (ports, config);
            keyboard->plug();
        }
    }

    static juce::File demoBackupFolder()
    {
        return dorva::BackupStore::defaultFolder().getParentDirectory().getChildFile ("demo-backups");
    }

    void parse (const juce::String& commandLine)
    {
        auto args = juce::StringArray::fromTokens (commandLine, true);
        args.trim();
        for (int i = 0; i + 1 < args.size(); ++i)
        {
            const auto value = args[i + 1].unquoted();
            bool known = false;
            if (args[i] == "--model")
            {
                const auto model = dorva::sim::KeyboardSimulator::modelForPortName (value, known);
                if (known)
                    config.model = model;
            }
            else if (args[i] == "--firmware")
                config.firmwareVersion = value.getFloatValue();
            else if (args[i] == "--bootloader")
                config.bootLoaderVersion = value.getFloatValue();
            else if (args[i] == "--serial" && value.length() == 24)
                for (int w = 0; w < 3; ++w)
                    config.serial[(size_t) w] = (uint32_t) value.substring (8 * w, 8 * w + 8).getHexValue64();
        }
    }

    dorva::sim::LocalUpdateServer updateServer;
    dorva::sim::VirtualMidiPorts ports { dorva::sim::VirtualMidiPorts::Delivery::OwnThread };
    dorva::AlertNotifier notifier;
    dorva::Diagnostics diagnostics { ports, notifier, "Dorva Studio Demo",
                                     dorva::DorvaStudioApplication::version };
    dorva::SystemInfo system;
    dorva::sim::KeyboardSimulator::Config config;
    std::unique_ptr<dorva::sim::KeyboardSimulator> keyboard;
    int ticksSinceStart = 0;
};
} // namespace

START_JUCE_APPLICATION (DorvaStudioDemo)
