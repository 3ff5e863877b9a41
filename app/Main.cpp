#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"

namespace
{
class DorvaStudio : public dorva::DorvaStudioApplication
{
public:
    DorvaStudio()
    {
        makeContent = [this]
        {
            dorva::MidiController::setEnvironment (ports, notifier);
            return std::make_unique<dorva::MainContent> (dorva::MainContent::Services { ports, notifier, system, nullptr, dorva::createEmbeddedWebView });
        };
    }

private:
    dorva::SystemMidiPorts ports;
    dorva::AlertNotifier notifier;
    dorva::SystemInfo system;
};
} // namespace

START_JUCE_APPLICATION (DorvaStudio)
