/*
 * Opens an outside web address by running an opener program with the checked address as its own
 * argument, then watches the started processes on a timer. open checks the address, looks for the
 * opener on disk or on PATH, and starts it through the replaceable launcher. A started opener
 * joins the running list and starts a 100 ms timer. checkOpeners walks that list: an opener that
 * ended with a nonzero exit code gets the no-browser box, one still running after watchMs is
 * dropped, and the timer stops once the list is empty.
 */
#include "update/OutsideLink.h"

#include "update/UpdateRequests.h"

namespace dorva
{

OutsideLinkOpener::OutsideLinkOpener (Notifier& notifier) : boxes (notifier) {}

OutsideLinkOpener::~OutsideLinkOpener()
{
    // Stopping the timer first keeps timerCallback from reaching the running list while members
    // are being destroyed.
    stopTimer();
}

juce::String OutsideLinkOpener::checkedAddress (const juce::String& address)
{
    const auto escaped = address.replace (" ", "%20");
    return UpdateServerAddress::isWellFormed (escaped) ? escaped : juce::String();
}

juce::String OutsideLinkOpener::noBrowserText (const juce::String& address)
{
    return "No web browser could be started to show this page.\n\nPlease open this address yourself:\n" +
           address;
}

std::unique_ptr<juce::ChildProcess> OutsideLinkOpener::startProcess (const juce::StringArray& arguments)
{
    // An argument vector: the program is run directly, no shell sees the address.
    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start (arguments, 0))
        return nullptr;
    return process;
}

bool OutsideLinkOpener::openerExists() const
{
    // A name with a slash is a path and is checked as it stands. Otherwise each PATH folder is
    // searched, and the usual system folders are used when PATH is unset.
    if (opener.containsChar ('/'))
        return juce::File (opener).existsAsFile();
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (opener).existsAsFile())
            return true;
    return false;
}

OutsideLinkOpener::Result OutsideLinkOpener::open (const juce::String& address)
{
    const auto checked = checkedAddress (address);
    if (checked.isEmpty())
    {
        boxes.show ("Dorva Info", "This address cannot be opened:\n" + address, Notifier::Icon::Warning);
        return Result::refused;
    }
    // A missing opener, an empty launcher and a failed start all give a null process and end in
    // the same box.
    auto process = openerExists() && launcher ? launcher ({opener, checked}) : nullptr;
    if (process == nullptr)
    {
        boxes.show ("Dorva Info", noBrowserText (checked), Notifier::Icon::Warning);
        return Result::noBrowser;
    }
    // The process object is kept so its exit code can be read later; one timer serves every opener
    // in the list.
    running.push_back ({std::move (process), checked});
    if (!isTimerRunning())
        startTimer (100);
    return Result::started;
}

void OutsideLinkOpener::checkOpeners()
{
    for (auto it = running.begin(); it != running.end();)
    {
        if (it->process->isRunning())
        {
            // Browsers started by the opener may keep it waiting: after a while it is left alone.
            if (juce::Time::getMillisecondCounter() - it->startedAt > watchMs)
                it = running.erase (it);
            else
                ++it;
            continue;
        }
        // The opener ended: zero means the page was handed to a browser.
        if (it->process->getExitCode() != 0)
            boxes.show ("Dorva Info", noBrowserText (it->address), Notifier::Icon::Warning);
        it = running.erase (it);
    }
    // open starts the timer again when a new opener joins.
    if (running.empty())
        stopTimer();
}

void OutsideLinkOpener::timerCallback()
{
    checkOpeners();
}

} // namespace dorva
