#include "app/DorvaLookAndFeel.h"
#include "sim/MessageBoxPreview.h"

#include <gtest/gtest.h>

namespace AlertBoxTestsFile
{
using namespace dorva;

namespace
{
// The program's look and feel, remembering the text area the alert window hands to drawAlertBox.
struct AlertAreaRecorder : DorvaLookAndFeel
{
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override
    {
        lastTextArea = textArea;
        DorvaLookAndFeel::drawAlertBox (g, alert, textArea, textLayout);
    }
    juce::Rectangle<int> lastTextArea;
};

// Installs the look and feel as the default one, as the main window does, for one test.
struct DefaultLookAndFeelGuard
{
    explicit DefaultLookAndFeelGuard (juce::LookAndFeel& look) { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~DefaultLookAndFeelGuard() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

int topOfButtons (const juce::AlertWindow& alert)
{
    int top = alert.getHeight();
    for (auto* child : alert.getChildren())
        if (child->isVisible() && dynamic_cast<const juce::Button*> (child) != nullptr)
            top = juce::jmin (top, child->getY());
    return top;
}
} // namespace

// The icon of every kind of message box lies wholly inside the box, left of the text and above the
// buttons, and nothing of it is drawn anywhere else (the base look and feel drew it half outside
// the top-left corner).
TEST (AlertBox, IconInsideTheBoxLeftOfTheTextAndAboveTheButtons)
{
    AlertAreaRecorder look;
    DefaultLookAndFeelGuard installed (look);

    const juce::String longMessage =
        "The keyboard did not confirm the last write.\n\nNote interval time was not "
        "saved to Dorva37 USB: the keyboard answered with status 14 (value out of "
        "range).\n\nCheck the USB cable, then try again.";
    struct Icon
    {
        juce::MessageBoxIconType type;
        juce::StringArray buttons;
    };
    const Icon icons[] = {
        { juce::MessageBoxIconType::WarningIcon, { "OK" } },
        { juce::MessageBoxIconType::InfoIcon, { "OK" } },
        { juce::MessageBoxIconType::QuestionIcon, { "OK", "Cancel" } },
        { juce::MessageBoxIconType::QuestionIcon, { "Save to keyboard", "Discard", "Cancel" } } };
    const juce::String messages[] = { "Timeout", longMessage, {} /* the title alone */ };

    for (const auto& icon : icons)
        for (const auto& message : messages)
        {
            SCOPED_TRACE ("icon " + juce::String ((int) icon.type).toStdString() + ", "
                          + juce::String (icon.buttons.size()).toStdString() + " buttons, message \""
                          + message.substring (0, 20).toStdString() + "\"");
            sim::MessageBoxPreview preview (icon.type, "Dorva37 USB Error", message, icon.buttons);
            auto& alert = preview.window();
            const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
            const auto textArea = look.lastTextArea;
            ASSERT_FALSE (textArea.isEmpty());

            const auto iconArea = DorvaLookAndFeel::alertIconArea (alert, textArea);
            const int textLeft = textArea.getX() + 80;
            const int buttonsTop = topOfButtons (alert);
            EXPECT_GE (iconArea.getWidth(), 40.0f) << "still an icon";
            EXPECT_GE (iconArea.getX(), 4.0f);
            EXPECT_GE (iconArea.getY(), 4.0f);
            EXPECT_LE (iconArea.getBottom(), (float) alert.getHeight() - 4.0f);
            EXPECT_LE (iconArea.getRight(), (float) textLeft - 4.0f) << "left of the text";
            EXPECT_LE (iconArea.getBottom(), (float) buttonsTop) << "above the buttons";
            EXPECT_NEAR (iconArea.getCentreX(), textArea.getX() + 40.0f, 1.0f) << "centred in its column";

            // In the icon's column above the buttons, everything outside the icon is background,
            // and the icon itself is drawn.
            const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
            const auto outline = alert.findColour (juce::AlertWindow::outlineColourId);
            const auto drawnArea = iconArea.expanded (1.0f).getSmallestIntegerContainer();
            int tinted = 0, stray = 0;
            for (int y = 0; y < buttonsTop; ++y)
                for (int x = 0; x < textLeft; ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    if (drawnArea.contains (x, y))
                        tinted += pixel != background ? 1 : 0;
                    else if (pixel != background && !(pixel == outline && (x == 0 || y == 0)))
                        ++stray;
                }
            EXPECT_EQ (stray, 0) << "icon pixels outside its area";
            EXPECT_GT (tinted, (int) (iconArea.getWidth() * iconArea.getHeight() * 0.25f));
        }
}

} // namespace AlertBoxTestsFile
