#include "app/DorvaStudioApplication.h"

#include "app/MainContent.h"
#include "update/UpdateRequests.h"

#include <iostream>

namespace dorva
{

std::function<std::unique_ptr<juce::Component>()> DorvaStudioApplication::makeContent;

void DorvaStudioApplication::initialise (const juce::String& commandLine)
{
    // --update-server URL replaces the update server's address for this run.
    auto args = juce::StringArray::fromTokens (commandLine, true);
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--update-server"
            && ! UpdateServerAddress::set (args[i + 1].unquoted(), UpdateServerAddress::Source::commandLine))
            std::cerr << "Dorva Studio: update server refused (HTTPS, or HTTP on this computer only): "
                      << args[i + 1].unquoted() << std::endl;

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (makeContent());
}

void DorvaStudioApplication::shutdown() { mainWindow.reset(); }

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
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    centreWithSize (getWidth(), getHeight());
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, true);
    setResizable (false, false);
    setVisible (true);
}

void DorvaStudioApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

} // namespace dorva
