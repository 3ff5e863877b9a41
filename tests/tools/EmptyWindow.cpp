// An empty JUCE window built from the same JUCE library as the program: the idle-cost floor that
// tools/measure-idle.sh compares the program against (JUCE's window peer runs a vblank timer for
// as long as a window exists). Titled "Empty JUCE Window"; closes on WM_DELETE_WINDOW.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class EmptyWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Empty JUCE Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<Window>();
    }
    void shutdown() override { window.reset(); }

private:
    struct Window : juce::DocumentWindow
    {
        Window()
            : juce::DocumentWindow ("Empty JUCE Window", juce::Colours::black, juce::DocumentWindow::closeButton, false)
        {
            // Put on the desktop once, after the title-bar kind is set: changing it later replaces
            // the native window, and a script may already hold the first one's id.
            setUsingNativeTitleBar (true);
            auto* content = new juce::Component();
            content->setSize (980, 680);
            setContentOwned (content, true);
            centreWithSize (getWidth(), getHeight());
            addToDesktop();
            setVisible (true);
        }
        void closeButtonPressed() override { juce::JUCEApplication::quit(); }
    };

    std::unique_ptr<Window> window;
};
} // namespace

START_JUCE_APPLICATION (EmptyWindowApplication)
