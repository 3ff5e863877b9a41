#include "app/DorvaStudioApplication.h"

namespace dorva
{

std::function<std::unique_ptr<juce::Component>()> DorvaStudioApplication::makeContent;

void DorvaStudioApplication::initialise (const juce::String&)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (makeContent());
}

void DorvaStudioApplication::shutdown() { mainWindow.reset(); }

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
