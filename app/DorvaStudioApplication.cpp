#include "app/DorvaStudioApplication.h"

#include "app/MainContent.h"
#include "platform/Display.h"
#include "update/UpdateRequests.h"

#include <ctime>
#include <iostream>

namespace dorva
{

std::function<std::unique_ptr<juce::Component>()> DorvaStudioApplication::makeContent;

// --report-stalls: prints a line whenever the message thread took 20 ms or more to run a message
// posted to it, so that a script clicking through the window can find the longest block
// (tools/measure-stalls.sh). One message is in flight at a time, every 10 ms.
class DorvaStudioApplication::StallProbe : private juce::Thread
{
public:
    StallProbe() : juce::Thread ("StallProbe") { startThread(); }
    ~StallProbe() override { stopThread (2000); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            auto answered = std::make_shared<juce::WaitableEvent>();
            const auto sent = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::callAsync ([answered] { answered->signal(); });
            while (! answered->wait (100))
                if (threadShouldExit())
                    return;
            const auto blocked = juce::Time::getMillisecondCounterHiRes() - sent;
            if (blocked >= 20.0)
                std::cout << "message thread blocked " << juce::roundToInt (blocked) << " ms" << std::endl;
            wait (10);
        }
    }
};

namespace
{
// The CPU time the whole process has used so far (all threads), in milliseconds.
double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}
} // namespace

DorvaStudioApplication::DorvaStudioApplication() = default;
DorvaStudioApplication::~DorvaStudioApplication() = default;

bool DorvaStudioApplication::displayAvailableBeforeStart (const juce::String& appName)
{
    const auto reason = platform::missingDisplayReason (false);
    if (reason.isNotEmpty())
        std::cerr << appName << " needs a graphical display: " << reason << std::endl;
    return reason.isEmpty();
}

bool DorvaStudioApplication::displayAvailable()
{
    const auto reason = platform::missingDisplayReason (true);
    if (reason.isEmpty())
        return true;
    std::cerr << getApplicationName() << " needs a graphical display: " << reason << std::endl;
    setApplicationReturnValue (1);
    quit();
    return false;
}

void DorvaStudioApplication::initialise (const juce::String&)
{
    if (! displayAvailable())
        return;
    if (const auto& url = windowOptions.updateServer;
        url && ! UpdateServerAddress::set (*url, UpdateServerAddress::Source::commandLine))
        std::cerr << getApplicationName() << ": update server refused: " << *url << "\n"
                  << UpdateServerAddress::refusalReason (*url) << std::endl;

    if (windowOptions.reportStalls)
        stallProbe = std::make_unique<StallProbe>();

    // --report-startup: the CPU the process used until its window was put on screen (dynamic
    // linking and the framework's start included), for tools/measure-window.sh.
    const auto cpuAtInitialise = processCpuMs();
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (makeContent());
    if (windowOptions.reportStartup)
        std::cout << "window shown after " << juce::String (processCpuMs(), 1) << " ms of CPU ("
                  << juce::String (cpuAtInitialise, 1) << " ms before the window was built)" << std::endl;
}

void DorvaStudioApplication::shutdown()
{
    mainWindow.reset();
    stallProbe.reset();
}

void DorvaStudioApplication::systemRequestedQuit()
{
    auto* content =
        mainWindow != nullptr ? dynamic_cast<MainContent*> (mainWindow->getContentComponent()) : nullptr;
    if (content == nullptr)
        return quit();
    content->closeRequested ([] { juce::JUCEApplicationBase::quit(); });
}

DorvaStudioApplication::MainWindow::MainWindow (std::unique_ptr<juce::Component> content)
    : DocumentWindow (juce::String ("Dorva Studio V") + DorvaStudioApplication::version, juce::Colour (0xFFD3D3D3),
                      DocumentWindow::allButtons, false)
{
    // Set up before it is put on the desktop: each change of title-bar kind after that would
    // replace the native window (slower start, and a window id that goes stale at once).
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    centreWithSize (getWidth(), getHeight());
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, true);
    allowResizingFromCurrentSize (*this);
    addToDesktop();
    setVisible (true);
}

void DorvaStudioApplication::MainWindow::allowResizingFromCurrentSize (juce::ResizableWindow& window)
{
    window.setResizable (true, false);
    window.setResizeLimits (window.getWidth(), window.getHeight(), juce::jmax (window.getWidth(), maximumWidth),
                            juce::jmax (window.getHeight(), maximumHeight));
}

void DorvaStudioApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

} // namespace dorva
