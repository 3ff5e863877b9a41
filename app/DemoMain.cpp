// Dorva Studio Demo: the program with in-process MIDI ports and a simulated keyboard that is
// plugged in a second after start, for machines without a keyboard.
//   DorvaStudioDemo [--model NAME] [--firmware X.Y] [--bootloader X.Y] [--serial HEX24]
//                   [--update-server URL] [--log FILE]   (see --help; cmdline::parseDemo)
// Without --update-server it starts a local update server, so "Check new firmware" works offline;
// the keyboard's boot loader (2.1 unless given) is one that can be updated. Backups go to
// DorvaStudio/demo-backups beside the program's backups folder.

#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"
#include "platform/Environment.h"
#include "presets/BackupStore.h"
#include "sim/KeyboardSimulator.h"
#include "sim/LocalUpdateServer.h"
#include "update/UpdateRequests.h"

#include <csignal>
#include <cstring>
#include <iostream>

namespace
{
std::atomic<bool> terminationRequested { false };
// The command line, read in main() before the framework starts.
dorva::cmdline::DemoOptions options;
dorva::sim::KeyboardSimulator::Model model = dorva::sim::KeyboardSimulator::Config().model;

class DorvaStudioDemo : public dorva::DorvaStudioApplication, private juce::Timer
{
public:
    DorvaStudioDemo()
    {
        makeContent = [this]
        {
            // The simulated keyboard plugs into `ports`; the Studio talks to it through the trace.
            // Backups of the simulated keyboard go to a folder of the demo's own, never among the
            // program's, so that "Check new firmware" shows the whole update with its restore offer.
            studio = std::make_unique<dorva::Studio> (dorva::Studio::Services {
                diagnostics.ports(), diagnostics.notifier(), system, nullptr, {}, nullptr, demoBackupFolder() });
            auto content = std::make_unique<dorva::MainContent> (
                *studio, dorva::MainContent::Options { dorva::createEmbeddedWebView, true, true });
            diagnostics.attachTo (*content, system);
            return content;
        };
    }

    void initialise (const juce::String& commandLine) override
    {
        // Nothing starts (no server, no keyboard) without a display for the window.
        if (! displayAvailable())
            return;
        config.model = model;
        config.bootLoaderVersion = options.bootLoader.value_or (2.1f);
        if (options.firmware)
            config.firmwareVersion = *options.firmware;
        if (options.serial)
            config.serial = *options.serial;
        windowOptions = { options.updateServer, options.reportStalls, options.reportStartup };
        if (! options.updateServer && updateServer.start())
            dorva::UpdateServerAddress::set (updateServer.baseUrl(), dorva::UpdateServerAddress::Source::commandLine);
        juce::String logProblem;
        if (options.log != juce::File())
            logProblem = diagnostics.startLog (options.log, [this] (const juce::String& stopped)
                                               {
                                                   std::cerr << "Dorva Studio Demo: " << stopped << std::endl;
                                                   logFailed = true;
                                                   if (! shuttingDown)
                                                       diagnostics.notifier().show ("MIDI log", stopped,
                                                                                    dorva::Notifier::Icon::Warning);
                                               });
        if (logProblem.isNotEmpty())
        {
            logFailed = true;
            logProblem << " The program goes on without it.";
            std::cerr << "Dorva Studio Demo: " << logProblem << std::endl;
        }
        DorvaStudioApplication::initialise (commandLine);
        if (logProblem.isNotEmpty())
            diagnostics.notifier().show ("MIDI log", logProblem, dorva::Notifier::Icon::Warning);
        std::signal (SIGTERM, [] (int) { terminationRequested = true; });
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        shuttingDown = true;
        diagnostics.log().writePending();
        diagnostics.log().onFailure = nullptr;
        DorvaStudioApplication::shutdown();
        studio.reset();
        keyboard.reset();
        updateServer.stop();
        if (logFailed)
            setApplicationReturnValue (1);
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

    dorva::sim::LocalUpdateServer updateServer;
    dorva::sim::VirtualMidiPorts ports { dorva::sim::VirtualMidiPorts::Delivery::OwnThread };
    dorva::AlertNotifier notifier;
    dorva::Diagnostics diagnostics { ports, notifier, "Dorva Studio Demo",
                                     dorva::DorvaStudioApplication::version };
    dorva::SystemInfo system;
    std::unique_ptr<dorva::Studio> studio; // the window's program
    dorva::sim::KeyboardSimulator::Config config;
    std::unique_ptr<dorva::sim::KeyboardSimulator> keyboard;
    bool logFailed = false, shuttingDown = false;
    int ticksSinceStart = 0;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (DorvaStudioDemo)

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    // Before any thread or child: the web view's child process inherits the list.
    dorva::platform::keepLoopbackOffProxies();
    // The help tab's web view runs in a child process of this executable, started with this word.
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);

    juce::String error;
    if (const auto args = dorva::cmdline::fromArgv (argc, argv, error))
        options = dorva::cmdline::parseDemo (*args, error);
    if (error.isEmpty() && options.model)
    {
        bool known = false;
        model = dorva::sim::KeyboardSimulator::modelForPortName (*options.model, known);
        if (! known)
            error = "unknown model " + options.model->quoted();
    }
    if (error.isNotEmpty())
    {
        std::cerr << "DorvaStudioDemo: " << error << "\n"
                  << "usage: DorvaStudioDemo [--model NAME] [--firmware X.Y] [--bootloader X.Y] [--serial HEX24]\n"
                     "                       [--update-server URL] [--log FILE] | --version | --help\n";
        return 2;
    }
    if (options.help)
    {
        std::cout << dorva::cmdline::demoHelp;
        return 0;
    }
    if (options.version)
    {
        std::cout << "Dorva Studio Demo " << dorva::DorvaStudioApplication::version << "\n";
        return 0;
    }
    if (! dorva::DorvaStudioApplication::displayAvailableBeforeStart ("Dorva Studio Demo"))
        return 1;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
