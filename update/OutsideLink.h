#pragma once

#include "link/Notifier.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace dorva
{

// Opens an outside page (change lists, instructions) in the system's web browser. The address is
// handed to the opener as one argument of its own (`xdg-open ADDRESS`, started without a shell),
// so nothing in it is ever run as a command; only well-formed http and https addresses are opened.
// When no browser can be started, a box says so and shows the address for the user to copy.
class OutsideLinkOpener : private juce::Timer
{
public:
    enum class Result
    {
        started, // the opener runs; a failure it reports later still gets its box
        refused, // not an http or https address a URL can hold: nothing was started
        noBrowser,
    };

    // Starts a program with these arguments (the first is the program); false when it cannot.
    using Launcher = std::function<std::unique_ptr<juce::ChildProcess> (const juce::StringArray& arguments)>;

    explicit OutsideLinkOpener (Notifier& notifier);
    ~OutsideLinkOpener() override;

    Result open (const juce::String& address);

    // The address as it is handed over (a blank, which the server's file names may end in, is
    // written %20), or empty when it is refused.
    static juce::String checkedAddress (const juce::String& address);

    // The opener program; "xdg-open" found on PATH unless replaced (tests).
    juce::String opener{"xdg-open"};
    Launcher launcher = startProcess;
    static std::unique_ptr<juce::ChildProcess> startProcess (const juce::StringArray& arguments);

    // Looks at the openers started: one that ended with a failure gets its box. The timer calls
    // it; tests call it once their openers have ended.
    void checkOpeners();
    int openersRunning() const { return (int)running.size(); }
    static constexpr juce::uint32 watchMs = 30000; // an opener still running then is left alone

    static juce::String noBrowserText (const juce::String& address);

private:
    void timerCallback() override;
    bool openerExists() const;

    struct Watched
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::String address;
        juce::uint32 startedAt = juce::Time::getMillisecondCounter();
    };
    Notifier& boxes;
    std::vector<Watched> running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutsideLinkOpener)
};

} // namespace dorva
