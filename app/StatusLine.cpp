/*
 * Shows one line of status text and clears it after a number of timer ticks. show restarts the
 * count, so a newer text always gets its full time.
 */
#include "app/StatusLine.h"
#include "model/Palette.h"

namespace dorva
{

StatusLine::StatusLine()
{
    setName ("statusLine");
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void StatusLine::show (const juce::String& text, bool failed)
{
    // One line: a multi-line error keeps its first line (the message box has the rest).
    shown = text.upToFirstOccurrenceOf ("\n", false, false);
    failure = failed;
    // At 100 ms a tick, 30 ticks give 3 s for a confirmation and 80 give 8 s for a failure.
    left = failed ? failureTicks : confirmationTicks;
    startTimer (tickMs);
    repaint();
}

void StatusLine::tick()
{
    // A tick after the text was cleared does nothing, so calls from tests or a late timer are
    // harmless.
    if (left <= 0)
        return;
    if (--left == 0)
    {
        stopTimer();
        shown.clear();
        failure = false;
        repaint();
    }
}

void StatusLine::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF161616));
    if (shown.isEmpty())
        return;
    g.setColour (failure ? juce::Colour (palette::outline) : juce::Colour (0xFF8FD18F));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (shown, getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, 1);
}

} // namespace dorva
