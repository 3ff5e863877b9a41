#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dorva
{

// The line at the bottom of the window that confirms each change the keyboard accepted ("Saved to
// Dorva37 USB: Note interval time = 110 ms") for about 3 s, or shows why it was not (longer). A
// newer text replaces the one shown. Time runs in ticks of 100 ms; tests call tick().
class StatusLine : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int tickMs = 100;
    static constexpr int confirmationTicks = 30;
    static constexpr int failureTicks = 80;

    StatusLine();

    void show (const juce::String& text, bool failed);
    void tick();

    const juce::String& text() const { return shown; }
    bool showsFailure() const { return failure; }
    int ticksLeft() const { return left; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { tick(); }

    juce::String shown;
    bool failure = false;
    int left = 0;
};

} // namespace dorva
