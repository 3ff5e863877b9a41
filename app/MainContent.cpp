#include "app/MainContent.h"

namespace dorva
{

MainContent::MainContent (SystemInfo& system)
{
    setName ("mainContent");
    setSize (contentWidth, contentHeight);

    juce::PropertiesFile::Options options;
    options.applicationName = "DorvaStudio";
    options.osxLibrarySubFolder = "Application Support";
    settings.setStorageParameters (options);
    settingsFile = settings.getUserSettings();

    controller = MidiController::getInstance();
    if (controller != nullptr)
    {
        controller->setHost (this);
        controller->setManualPortMode (needsManualPortSelection (system.operatingSystemName()));
        controller->startPolling();
    }
}

MainContent::~MainContent()
{
    // Settings are written first; then the link closes its ports. Nothing is sent to the keyboard.
    settings.closeFiles();
    settingsFile = nullptr;
    if (controller != nullptr)
        controller->setHost (nullptr);
    MidiController::deleteInstance();
}

void MainContent::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

} // namespace dorva
