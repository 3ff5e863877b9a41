// The Bluetooth tab (module information and connection state, polling) and the help and web-site
// tabs, through the real window against simulated keyboards.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace BluetoothWebTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;
using Link = KeyboardSimulator::Link;
using Config = KeyboardSimulator::Config;

namespace
{
struct FakeSystem : SystemInfo
{
    juce::String language { "fr" };
    juce::String operatingSystemName() override { return "Linux 6.1 x86_64"; }
    juce::String userLanguage() override { return language; }
};

// A web view that records what it was asked to load; the test says when a page finished.
struct RecordingWebView : WebView
{
    juce::Component& component() override { return box; }
    void goToURL (const juce::String& url) override { loads.add (url); }
    void finish (const juce::String& url)
    {
        if (onPageFinished)
            onPageFinished (url);
    }
    void fail (const juce::String& url, const juce::String& reason)
    {
        if (onLoadFailed)
            onLoadFailed (url, reason);
    }
    juce::Component box;
    juce::StringArray loads;
};

// The window on a system speaking `language`, with web views that record what they load.
struct Window : test::WindowRig
{
    explicit Window (const juce::String& language = "fr") : WindowRig (later())
    {
        speaking.language = language;
        options.system = &speaking;
        options.webViews = [this]
        {
            auto v = std::make_unique<RecordingWebView>();
            views.push_back (v.get());
            return v;
        };
        openWindow();
    }
    static Options later()
    {
        Options o;
        o.openNow = false;
        return o;
    }

    BluetoothPanel& bt() { return *content->bluetoothPanel(); }

    KeyboardSimulator& connect (const Config& config)
    {
        auto& kb = plug (config);
        EXPECT_TRUE (connected);
        return kb;
    }

    // One poll of the Bluetooth tab, then what the keyboard answered is taken.
    void poll()
    {
        bt().timerCallback();
        rig.pump();
    }

    int requestsWithCode (const KeyboardSimulator& kb, uint8_t code, uint8_t product) const
    {
        int n = 0;
        for (const auto& r : kb.requests())
            if (r.size() > 6 && r[5] == product && (r[6] & 0x1F) == code)
                ++n;
        return n;
    }

    FakeSystem speaking;
    std::vector<RecordingWebView*> views; // help first, then the web site, as each is made
};

std::vector<uint8_t> frame (uint8_t code, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> m;
    for (uint8_t b : { (uint8_t) 0xF0, (uint8_t) 0x00, (uint8_t) 0x20, (uint8_t) 0x63, (uint8_t) 0x0F, (uint8_t) 5,
                       (uint8_t) (0x40 | code) })
        m.push_back (b);
    for (auto b : payload)
        m.push_back (b);
    m.push_back (0xF7);
    return m;
}
} // namespace

// --- Replies and texts --------------------------------------------------------------------------

TEST (BluetoothReplies, ConnectionTextsFollowTheIntervalsAndFlags)
{
    using bluetooth::ConnectionState;
    struct Case
    {
        ConnectionState state;
        bool sky;
        const char *range, *current, *status;
    };
    const Case cases[] = {
        { { 6, 12, 9, 0x01 }, true, "0006 (7.50 ms) / 0012 (15.00 ms)", "0009 (11.25 ms)", "Connected / Not advertising" },
        { { 6, 12, 0, 0x01 }, true, "Not connected", "Not connected", "Connected / Not advertising" },
        { { 8, 16, 16, 0x02 }, true, "0008 (10.00 ms) / 0016 (20.00 ms)", "0016 (20.00 ms)", "Not connected / Advertising" },
        { { 6, 12, 9, 0x01 }, false, "0006 (7.50 ms) / 0012 (15.00 ms)", "0009 (11.25 ms)", "Connected" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (bluetooth::intervalRangeText (c.state), c.range);
        EXPECT_EQ (bluetooth::currentIntervalText (c.state), c.current);
        EXPECT_EQ (bluetooth::connectionStatusText (c.state, c.sky), c.status);
    }
}

TEST (BluetoothReplies, DecodingNeverReadsPastTheFrame)
{
    // Module information: ten characters as nibble pairs, low nibble first, then two versions.
    std::vector<uint8_t> payload;
    for (char c : std::string ("AB12345678"))
    {
        payload.push_back ((uint8_t) (c & 0x0F));
        payload.push_back ((uint8_t) ((c >> 4) & 0x0F));
    }
    for (uint8_t v : { 1, 6, 3, 2 })
        payload.push_back (v);
    const auto info = frame (21, payload);
    const auto decoded = bluetooth::decodeModuleInfo (info.data(), (int) info.size());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (decoded->serial, "AB12345678");
    EXPECT_EQ (decoded->firmware, "1.6");
    EXPECT_EQ (decoded->stack, "3.2");

    // Cut short or without F7 where it belongs: nothing, and no read past the end.
    for (size_t cut = 0; cut < info.size(); ++cut)
        EXPECT_FALSE (bluetooth::decodeModuleInfo (info.data(), (int) cut).has_value()) << cut;
    const auto state = frame (24, { 6, 0, 12, 0, 9, 0, 1 });
    for (size_t cut = 0; cut < state.size(); ++cut)
        EXPECT_FALSE (bluetooth::decodeConnectionState (state.data(), (int) cut).has_value()) << cut;
    auto noF7 = state;
    noF7.insert (noF7.end() - 1, 0x00);
    EXPECT_FALSE (bluetooth::decodeConnectionState (noF7.data(), (int) noF7.size()).has_value());

    // From a module in its boot loader: the connected byte, and the information layout.
    const auto status = frame (1, { 2, 1, 9, 0 });
    EXPECT_EQ (bluetooth::decodeBootLoaderModuleReply (status.data(), (int) status.size()).statusByte, 1);
    std::vector<uint8_t> boot { 0, 0 };
    for (char c : std::string ("01020304"))
    {
        boot.push_back ((uint8_t) (c & 0x0F));
        boot.push_back ((uint8_t) ((c >> 4) & 0x0F));
    }
    for (int k = 0; k < 10; ++k)
        boot.push_back (k == 0 ? 0x7F : (k == 1 ? 0x01 : 0)); // serial 0xFF: bits 0-6 and bit 7
    boot.push_back (0);
    const auto bootInfo = frame (1, boot);
    const auto decodedBoot = bluetooth::decodeBootLoaderModuleReply (bootInfo.data(), (int) bootInfo.size());
    ASSERT_TRUE (decodedBoot.info.has_value());
    EXPECT_EQ (decodedBoot.info->serial, "FF00000000000000");
    EXPECT_EQ (decodedBoot.info->firmware, "0.1.0.2");
    EXPECT_TRUE (bluetooth::decodeBootLoaderModuleReply (bootInfo.data(), 20).malformed);
}

// --- Polling ------------------------------------------------------------------------------------

TEST (BluetoothPanel, PollsTheSkyModuleWhileItsTabShows)
{
    Window w;
    auto& kb = w.connect (Config::of (Model::DorvaSky37));
    KeyboardSimulator::BluetoothModule module;
    module.serial = "SK37000042";
    module.minInterval = 6;
    module.maxInterval = 12;
    module.currentInterval = 9;
    module.flags = 0x03;
    kb.setBluetoothModule (module);

    // Not on its tab: nothing is asked.
    w.poll();
    EXPECT_EQ (w.requestsWithCode (kb, sysex::request::bluetoothStatus, 5), 0);

    w.content->tabBar().setCurrentTabIndex (MainContent::bluetoothTab);
    EXPECT_TRUE (w.bt().isTimerRunning());
    w.poll(); // module information first, asked without waiting
    EXPECT_EQ (w.requestsWithCode (kb, sysex::request::bluetoothStatus, 5), 1);
    EXPECT_EQ (w.bt().serialValue.getText(), "SK37000042");
    EXPECT_EQ (w.bt().firmwareValue.getText(), "1.5");
    EXPECT_EQ (w.bt().stackValue.getText(), "3.2");
    EXPECT_TRUE (w.bt().checkButton.isEnabled());

    w.poll(); // then the connection state, every time after
    w.poll();
    EXPECT_EQ (w.requestsWithCode (kb, sysex::request::bluetoothConnection, 5), 2);
    EXPECT_EQ (w.bt().intervalValue.getText(), "0006 (7.50 ms) / 0012 (15.00 ms)");
    EXPECT_EQ (w.bt().currentValue.getText(), "0009 (11.25 ms)");
    EXPECT_EQ (w.bt().statusValue.getText(), "Connected / Advertising");
    EXPECT_TRUE (w.rig.notifier.boxes.empty());

    // Unplugged: polling stops and the information is forgotten.
    kb.unplug();
    w.rig.tick (2);
    EXPECT_FALSE (w.bt().isTimerRunning());
    EXPECT_EQ (w.bt().serialValue.getText(), "-");
}

TEST (BluetoothPanel, AUsbModelIsNeverPolled)
{
    Window w;
    auto& kb = w.connect (Config::of (Model::Dorva37Usb));
    w.content->tabBar().setCurrentTabIndex (MainContent::bluetoothTab);
    const auto before = kb.requests().size();
    w.poll();
    w.poll();
    EXPECT_EQ (kb.requests().size(), before);
    EXPECT_TRUE (w.bt().noticeLabel.isVisible());
    EXPECT_FALSE (w.bt().isEnabled());
}

TEST (BluetoothPanel, NoQueryGoesOutDuringARegisterList)
{
    Window w;
    auto& kb = w.connect (Config::of (Model::DorvaSky25));
    w.content->tabBar().setCurrentTabIndex (MainContent::bluetoothTab);
    w.poll(); // module information received

    // A reset of the timings is in flight: its second reply is held back a tick.
    const auto& map = kb.registerMap();
    std::vector<uint8_t> timings;
    for (auto role : { Role::NoteToNoteLockTime, Role::NoteOnToNoteOffTime, Role::NoteToAftertouchLockTime,
                       Role::AftertouchPeriodTime, Role::ModPitchPeriodTime, Role::SmoothNoteTriggerTime })
        timings.push_back ((uint8_t) map.indexOf (role));
    kb.addFault ({ KeyboardSimulator::FaultKind::Delay, kb.replyCount() + 2, 1 });
    w.rig.controller->startWrite (timings);
    w.rig.pump();
    ASSERT_TRUE (w.rig.controller->isWriting());
    w.poll();
    EXPECT_EQ (w.requestsWithCode (kb, sysex::request::bluetoothConnection, 5), 0);

    ASSERT_TRUE (w.rig.runUntilIdle());
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
    w.poll();
    EXPECT_EQ (w.requestsWithCode (kb, sysex::request::bluetoothConnection, 5), 1);
}

TEST (BluetoothPanel, CheckButtonOverBluetoothAsksForUsb)
{
    Window w;
    auto& kb = w.connect (Config::of (Model::DorvaSky37, 2.1f, 2.0f, Link::BluetoothLe));
    w.rig.tick (2); // the port search notes the Bluetooth LE port again after the identity reply
    ASSERT_TRUE (w.rig.controller->identity().bluetoothLe);
    w.content->tabBar().setCurrentTabIndex (MainContent::bluetoothTab);
    w.poll();
    const auto before = kb.requests().size();
    ASSERT_TRUE (w.bt().checkButton.isEnabled());
    w.bt().checkButton.triggerClick();
    dispatchPendingMessages();
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Firmware update");
    EXPECT_TRUE (w.rig.notifier.boxes[0].text.startsWith ("The keyboard must be connected to USB"));
    EXPECT_EQ (kb.requests().size(), before);
}

// --- Help and web site --------------------------------------------------------------------------

TEST (HelpPages, HelpLoadsOnceAndAgainForEachNewKeyboard)
{
    Window w;
    auto& tabs = w.content->tabBar();

    // Before any keyboard: the link's default versions.
    tabs.setCurrentTabIndex (MainContent::helpTab);
    ASSERT_EQ (w.views.size(), 1u);
    auto& help = *w.views[0];
    ASSERT_EQ (help.loads.size(), 1);
    EXPECT_EQ (help.loads[0], MainContent::updateServerBaseUrl()
                                  + "iosApp/appDoc/appHelp.php?appVer=3.53&Lang=fr&system=Linux%206.1%20x86_64"
                                    "&fwVer=0&blVer=100&soft=DorvaStudio");
    help.finish (help.loads[0]);
    tabs.setCurrentTabIndex (MainContent::deviceTab);
    tabs.setCurrentTabIndex (MainContent::helpTab);
    EXPECT_EQ (help.loads.size(), 1); // loaded once

    // A keyboard is identified: the next opening loads its versions.
    tabs.setCurrentTabIndex (MainContent::deviceTab);
    w.connect (Config::of (Model::Dorva25Usb, 2.1f, 2.0f));
    tabs.setCurrentTabIndex (MainContent::helpTab);
    ASSERT_EQ (help.loads.size(), 2);
    EXPECT_TRUE (help.loads[1].contains ("&fwVer=2.1&blVer=2&soft=DorvaStudio"));

    // Another keyboard arrives while that page is still loading: the late page does not count.
    tabs.setCurrentTabIndex (MainContent::deviceTab);
    w.rig.keyboards.back()->unplug();
    w.rig.tick (2);
    w.connect (Config::of (Model::DorvaSky37, 1.9f, 2.0f));
    help.finish (help.loads[1]);
    tabs.setCurrentTabIndex (MainContent::helpTab);
    ASSERT_EQ (help.loads.size(), 3);
    EXPECT_TRUE (help.loads[2].contains ("&fwVer=1.9&blVer=2&"));

    // The web site: loaded on first opening only, never again.
    tabs.setCurrentTabIndex (MainContent::websiteTab);
    ASSERT_EQ (w.views.size(), 2u);
    EXPECT_EQ (w.views[1]->loads, juce::StringArray (MainContent::updateServerBaseUrl() + "?soft=DorvaStudio"));
    w.views[1]->finish (w.views[1]->loads[0]);
    tabs.setCurrentTabIndex (MainContent::deviceTab);
    tabs.setCurrentTabIndex (MainContent::websiteTab);
    EXPECT_EQ (w.views[1]->loads.size(), 1);
}

TEST (HelpPages, ALoadCountsWhenTheLoadAskedForFinishes)
{
    // Each step: what the engine reports, then whether the page counts as loaded.
    enum Kind { Request, Finish, Fail, Invalidate };
    struct Step
    {
        Kind kind;
        const char* text;
        bool loadedAfter;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const char* a = "http://127.0.0.1/help.php?x=1";
    const char* b = "http://127.0.0.1/other.php";
    const Case cases[] = {
        { "same address", { { Request, a, false }, { Finish, "http://127.0.0.1/help.php?x=1/", true } } },
        { "redirected", { { Request, a, false }, { Finish, "https://127.0.0.1/moved/help.html", true } } },
        { "engine's blank page first", { { Request, a, false }, { Finish, "about:blank", false }, { Finish, a, true } } },
        { "failed, then its end", { { Request, a, false }, { Fail, "Error resolving \xe2\x80\x9chost\xe2\x80\x9d", false },
                                    { Finish, a, false }, { Finish, "data:text/html,offline", false } } },
        { "cancelled is no failure", { { Request, a, false }, { Fail, "Load request cancelled", false }, { Finish, a, true } } },
        { "replaced request", { { Request, a, false }, { Request, b, false }, { Finish, a, false }, { Finish, b, true } } },
        { "user follows links", { { Request, a, false }, { Finish, a, true }, { Finish, b, true } } },
        { "late page after a new keyboard", { { Request, a, false }, { Invalidate, "", false }, { Finish, a, false } } },
        { "failed link after loading", { { Request, a, false }, { Finish, a, true }, { Fail, "Connection refused", false } } },
    };
    for (const auto& c : cases)
    {
        PageLoadState state;
        int n = 0;
        for (const auto& step : c.steps)
        {
            switch (step.kind)
            {
                case Request: state.loadRequested (step.text); break;
                case Finish: state.pageFinished (step.text); break;
                case Fail: state.loadFailed (juce::String::fromUTF8 (step.text)); break;
                case Invalidate: state.invalidate(); break;
            }
            EXPECT_EQ (state.isLoaded(), step.loadedAfter) << c.name << ", step " << n;
            ++n;
        }
    }
}

TEST (HelpPages, TheTabShowsLoadingThenThePage)
{
    Window w;
    auto& tabs = w.content->tabBar();
    tabs.setCurrentTabIndex (MainContent::helpTab);
    auto& panel = *w.content->helpPanel();
    auto& help = *w.views[0];
    EXPECT_FALSE (panel.isShowingPage());
    EXPECT_EQ (panel.noteText(), juce::String::fromUTF8 ("Loading\xe2\x80\xa6"));

    help.finish ("about:blank"); // the engine's own start page changes nothing
    EXPECT_FALSE (panel.isShowingPage());
    // The server redirected: the page it ended at counts, and opening the tab again keeps it.
    help.finish (MainContent::updateServerBaseUrl() + "help/en/index.html");
    EXPECT_TRUE (panel.isShowingPage());
    EXPECT_TRUE (panel.noteText().isEmpty());
    tabs.setCurrentTabIndex (MainContent::deviceTab);
    tabs.setCurrentTabIndex (MainContent::helpTab);
    EXPECT_EQ (help.loads.size(), 1);
}

TEST (HelpPages, OfflineShowsAReadablePageAndTriesAgainNextTime)
{
    Window w;
    auto& tabs = w.content->tabBar();
    tabs.setCurrentTabIndex (MainContent::websiteTab);
    auto& site = *w.views[0];
    const auto address = site.loads[0];
    const auto reason = juce::String::fromUTF8 ("Error resolving \xe2\x80\x9cupdate.brenna.example\xe2\x80\x9d: Name or service not known");
    site.fail (address, reason);

    // The view is sent the program's page, as UTF-8 in a data: address.
    ASSERT_EQ (site.loads.size(), 2);
    const auto& page = site.loads[1];
    ASSERT_TRUE (page.startsWith ("data:text/html;charset=utf-8,"));
    for (auto c : page.substring (29)) // nothing left unescaped
        EXPECT_TRUE (juce::CharacterFunctions::isLetterOrDigit (c) || juce::String ("%-_.~").containsChar (c));
    const auto html = juce::URL::removeEscapeChars (page.fromFirstOccurrenceOf (",", false, false));
    EXPECT_TRUE (html.contains ("The Brenna web site could not be loaded."));
    EXPECT_TRUE (html.contains (address.replace ("&", "&amp;")));
    EXPECT_TRUE (html.contains ("Everything else in Dorva Studio works without it"));
    EXPECT_TRUE (html.contains (reason)) << html; // the quotation marks arrive whole
    EXPECT_TRUE (html.contains ("<meta charset=\"utf-8\">"));

    // The end of the failed load does not show the engine's page; the program's page does.
    auto& panel = *w.content->websitePanel();
    site.finish (address);
    EXPECT_FALSE (panel.isShowingPage());
    site.finish (page);
    EXPECT_TRUE (panel.isShowingPage());

    // Next opening: the address is asked for again.
    tabs.setCurrentTabIndex (MainContent::deviceTab);
    tabs.setCurrentTabIndex (MainContent::websiteTab);
    ASSERT_EQ (site.loads.size(), 3);
    EXPECT_EQ (site.loads[2], address);
}

TEST (HelpPages, OfflinePageEscapesWhatItShows)
{
    const auto html = offlinePageHtml ("The help page", "http://127.0.0.1/a?b=<script>&c=\"d\"", "<b>bad</b>");
    EXPECT_FALSE (html.contains ("<script>"));
    EXPECT_FALSE (html.contains ("<b>bad"));
    EXPECT_TRUE (html.contains ("http://127.0.0.1/a?b=&lt;script&gt;&amp;c=&quot;d&quot;"));
    // Only web addresses get a "Try again" link.
    EXPECT_TRUE (html.contains ("Try again"));
    EXPECT_FALSE (offlinePageHtml ("The help page", "javascript:alert(1)", {}).contains ("href"));
}

// Help works without the Internet: the help tab's offline page is the compiled-in user guide.
TEST (HelpPages, OfflineHelpShowsTheUserGuide)
{
    Window w;
    w.content->tabBar().setCurrentTabIndex (MainContent::helpTab);
    auto& help = *w.views[0];
    const auto address = help.loads[0];
    help.fail (address, "Name or service not known");
    ASSERT_EQ (help.loads.size(), 2);
    const auto html = juce::URL::removeEscapeChars (help.loads[1].fromFirstOccurrenceOf (",", false, false));
    EXPECT_TRUE (html.contains ("The help page could not be loaded."));
    EXPECT_TRUE (html.contains ("Everything else in Dorva Studio works without it"));
    EXPECT_TRUE (html.contains (address.replace ("&", "&amp;")));
    EXPECT_TRUE (html.contains ("Dorva Studio user guide"));
    EXPECT_TRUE (html.indexOf ("could not be loaded") < html.indexOf ("<h1>"));
}

TEST (HelpPages, LanguageIsEnglishWhenTheSystemGivesNone)
{
    Window w ("");
    w.content->tabBar().setCurrentTabIndex (MainContent::helpTab);
    ASSERT_EQ (w.views[0]->loads.size(), 1);
    EXPECT_TRUE (w.views[0]->loads[0].contains ("&Lang=en&system=")) << w.views[0]->loads[0];
}

} // namespace BluetoothWebTestsFile
