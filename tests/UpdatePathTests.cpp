// The update path under a hostile or broken server and keyboard: redirects, outside links, one
// update at a time, check order, recovery from a boot loader, damaged boot-loader conversations,
// the connection rules.

#include "app/MainContent.h"
#include "tests/support/WindowRig.h"
#include "sim/FirmwareImages.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"
#include "update/FirmwareImageCheck.h"
#include "update/OutsideLink.h"
#include "update/UpdateRequests.h"
#include "update/UpdateWorkflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace UpdatePathTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
using test::QuietSystem;
using test::pointNowhere;


// Returns true when any recorded message box has exactly this title and a text that begins with
// textStart. Prefix matching lets callers ignore the detail lines that follow a message's opening.
bool hasBox (const RecordingNotifier& n, const juce::String& title, const juce::String& textStart)
{
    return std::any_of (n.boxes.begin(), n.boxes.end(),
                        [&] (const auto& b) { return b.title == title && b.text.startsWith (textStart); });
}

// A TCP listener on 127.0.0.1 that only counts who connects: where a redirect must never lead.
struct Trap
{
    // Runs a listener thread for the object's whole life, so a test can point a redirect at port()
    // and later read connections to prove that nothing was ever dialled.
    Trap()
    {
        // Port 0 lets the system pick a free port, which port() reads back. EXPECT is used rather
        // than ASSERT because a constructor cannot return early on failure.
        EXPECT_TRUE (socket.createListener (0, "127.0.0.1"));
        thread = std::thread (
            [this]
            {
                // Each wait lasts at most 20 ms, so the loop sees stop within about that long and
                // the destructor's join does not hang. An accepted client is closed as soon as the
                // unique_ptr leaves scope; only the count matters.
                while (!stop)
                    if (socket.waitUntilReady (true, 20) == 1)
                        if (std::unique_ptr<juce::StreamingSocket> client{socket.waitForNextConnection()})
                            ++connections;
            });
    }
    // Sets stop before joining. Joining first would wait forever on the polling loop. The join
    // also runs before the socket member is destroyed, so the thread never touches a dead socket.
    ~Trap()
    {
        stop = true;
        thread.join();
    }
    int port() const { return socket.getBoundPort(); }

    juce::StreamingSocket socket;
    // Atomic because the listener thread increments it while the test thread reads it.
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Addresses and redirects

TEST (UpdateAddress, OnlyWellFormedHttpsOrLoopbackAddressesAreTaken)
{
    // Each row gives an address, whether it must be accepted, and how the refusal reason must
    // begin.
    const struct
    {
        const char* address;
        bool taken;
        const char* reasonStart;
    } cases[] = {
        {"https://update.brenna.example/", true, ""},
        {"http://127.0.0.1:8080/dorva", true, ""},
        {"http://[::1]:9/", true, ""},
        {"https://x$(touch${IFS}PWNED)/", false, "The update server address holds characters"},
        {"https://x`id`.example/", false, "The update server address holds characters"},
        {"https://a.example/$(touch PWNED)", false, "The update server address holds characters"},
        {"https://a.example/\"quoted\"", false, "The update server address holds characters"},
        {"https://a.example/%zz", false, "The update server address holds characters"},
        {"https://a.example:99999/", false, "The update server address holds characters"},
        {"https://-a.example/", false, "The update server address holds characters"},
        {"https://127.0.0.1@evil.example/", false, "The update server address holds characters"},
        {"http://update.brenna.example/", false, "Plain http:// is accepted only"},
        {"ftp://127.0.0.1/", false, "The update server address must start with https://"},
        {"https://a.example/?x=1", false, "The update server address must not carry a query"},
    };
    // Every case checks that three entry points agree. normalise yields text only for accepted
    // addresses, refusalReason starts with the expected wording, and set returns true exactly when
    // the address is taken.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (UpdateServerAddress::normalise (c.address).isNotEmpty(), c.taken);
        EXPECT_TRUE (UpdateServerAddress::refusalReason (c.address).startsWith (c.reasonStart));
        EXPECT_EQ (UpdateServerAddress::set (c.address, UpdateServerAddress::Source::commandLine), c.taken);
    }
    // set stored an address through a static call, so the test ends with pointNowhere. Every test
    // here that sets the address does the same.
    pointNowhere();
}

TEST (UpdateAddress, RedirectsGoOnlyToHttpsOrLoopbackHttp)
{
    const juce::String from ("http://127.0.0.1:4000/fwUpgrader/checkNewFirmware.php?appVer=3.53");
    const struct
    {
        const char* location;
        // Each case pairs a Location header with the address that must be fetched next.
        const char* next; // empty: not followed
    } cases[] = {
        {"https://mirror.example/x", "https://mirror.example/x"},
        {"http://127.0.0.1:5000/y?z=1", "http://127.0.0.1:5000/y?z=1"},
        {"http://localhost/y", "http://localhost/y"},
        {"/other/path", "http://127.0.0.1:4000/other/path"},
        {"next.php?a=b", "http://127.0.0.1:4000/fwUpgrader/next.php?a=b"},
        {"//127.0.0.2:81/z", "http://127.0.0.2:81/z"},
        {"//elsewhere.example/z", ""}, // the page's plain http to another host
        {"http://update.brenna.example/", ""},
        {"http://10.0.0.1/", ""},
        {"http://127.0.0.1.evil.example/", ""},
        {"HTTP://user@127.0.0.1/", ""},
        {"ftp://127.0.0.1:21/", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"gopher://127.0.0.1/", ""},
        {"https://x$(touch${IFS}PWNED)/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateServerAddress::followableRedirect (from, c.location), juce::String (c.next))
            << c.location;

    // From an https page a relative address stays https.
    EXPECT_EQ (UpdateServerAddress::followableRedirect ("https://a.example/b/c", "d"),
               "https://a.example/b/d");
    // A scheme-relative Location inherits https from the page, so another host is allowed here,
    // unlike the same Location from the http page above.
    EXPECT_EQ (UpdateServerAddress::followableRedirect ("https://a.example/b/c", "//elsewhere.example/z"),
               "https://elsewhere.example/z");
}

TEST (UpdateAddress, ARequestFollowsAtMostThreeAllowedRedirects)
{
    // A real local server, so redirects pass through the same download code as a live check.
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    const auto base = server.baseUrl();
    // createWithoutParsing keeps the address text exactly as built, so the server sees the hop
    // path unchanged.
    auto fetch = [&] (const juce::String& path)
    { return FileDownloadThread::fetch (juce::URL::createWithoutParsing (base + path), false, 5, 0); };

    // Through the hop/3 path the changes log still arrives. Through hop/4 the stream never opens,
    // the limit of three that the test name states.
    auto three = fetch ("hop/3/fwUpgrader/FwAppChangesLog.txt");
    EXPECT_TRUE (three.streamOpened);
    EXPECT_TRUE (three.text.startsWith ("Dorva firmware changes"));
    EXPECT_FALSE (fetch ("hop/4/fwUpgrader/FwAppChangesLog.txt").streamOpened);

    // Another loopback server is a place a redirect may lead to.
    LocalUpdateServer other;
    ASSERT_TRUE (other.start());
    // The {target} placeholder in the redirect template makes the first server send the request on
    // to the second. Exactly one request reaching the second server shows that the redirect was
    // followed once.
    server.setRedirect (other.baseUrl() + "{target}");
    EXPECT_TRUE (fetch ("fwUpgrader/FwAppChangesLog.txt").text.startsWith ("Dorva firmware changes"));
    EXPECT_EQ (other.countRequests ("FwAppChangesLog"), 1);

    // ftp and plain http elsewhere end the request as a failed connection, and nothing connects.
    Trap trap;
    // The ftp Location points at the trap's own port, so any attempt to follow it would show up as
    // a counted connection. The http one names a non-loopback host.
    for (const auto& location : {juce::String ("ftp://127.0.0.1:") + juce::String (trap.port()) + "/{target}",
                                 juce::String ("http://update.brenna.example/{target}")})
    {
        server.setRedirect (location);
        const auto r = fetch ("fwUpgrader/FwAppChangesLog.txt");
        EXPECT_FALSE (r.streamOpened) << location;
        EXPECT_TRUE (r.text.isEmpty());
    }
    // Read once, after both refused requests, because either one could have led to a connection.
    EXPECT_EQ (trap.connections.load(), 0);
}

// Checks the refused-redirect rule at the workflow level: a check whose reply is redirected to ftp
// ends with the connection-error status, no question, and no contact with the trap.
TEST (UpdateAddress, AFirmwareCheckRedirectedToFtpIsAConnectionError)
{
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    Trap trap;
    server.setRedirect ("ftp://127.0.0.1:" + juce::String (trap.port()) + "/{target}");
    // reset clears any earlier address before this server's address is set as the update address.
    UpdateServerAddress::reset();
    UpdateServerAddress::set (server.baseUrl(), UpdateServerAddress::Source::commandLine);

    SimulatedRig rig;
    rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // The keyboard must be connected and the link at rest before the workflow is built, or
    // checkNewFirmware would refuse to start.
    ASSERT_TRUE (rig.runUntilIdle());
    QuietSystem system;
    // Records only the status line and whether a question was asked. All the progress and control
    // calls are ignored.
    struct View : UpdateView
    {
        void setStatusText (const juce::String& t, StatusTone) override { status = t; }
        void showUpdateProgress() override {}
        void hideUpdateProgress() override {}
        void hideProgressBar() override {}
        void setUpdateProgress (double) override {}
        void updateControlsEnabled() override {}
        void askToUpdate (const juce::String&, const juce::String&, std::function<void (bool)>) override
        {
            asked = true;
        }
        void tell (const juce::String&, const juce::String&, Notifier::Icon) override {}
        juce::String status;
        bool asked = false;
    } view;
    FirmwareUpdateWorkflow workflow (*rig.controller, system, view);
    // true only means the check started. The result comes later on the message loop, so the test
    // waits for the state to leave checking.
    ASSERT_TRUE (workflow.checkNewFirmware());
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return workflow.state() != FirmwareUpdateWorkflow::State::checking; }));
    EXPECT_EQ (view.status,
               "Error while searching latest available firmware\n\nPlease check your Internet connexion");
    // A failed check must never reach the confirmation question.
    EXPECT_FALSE (view.asked);
    EXPECT_EQ (trap.connections.load(), 0);
    pointNowhere();
}

// ---------------------------------------------------------------------------------------------
// Outside links

namespace
{
// A stand-in for xdg-open: writes its arguments, one a line, and ends with the given status.
juce::File fakeOpener (const juce::File& folder, int exitCode)
{
    // Writes a sh script that prints each argument on its own line into folder/args and exits with
    // exitCode. An address split into several arguments would therefore show up as several lines.
    auto script = folder.getChildFile ("fake-open");
    script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                folder.getFullPathName() + "/args\"\nexit " + juce::String (exitCode) + "\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

struct ScratchFolder
{
    // createTempFile yields a unique path. The constructor turns it into a directory, and the
    // destructor removes it together with the script and args.
    juce::File folder = juce::File::createTempFile ("outside-link");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

// What the fake opener wrote, once it wrote it.
std::string openedWith (const juce::File& folder)
{
    // The script's last write ends with a newline, so the loop waits for one before reading. After
    // 10 seconds it returns whatever is there, which lets the equality check report the
    // difference.
    const auto args = folder.getChildFile ("args");
    runMessageLoopUntil ([&] { return args.loadFileAsString().endsWithChar ('\n'); },
                         std::chrono::seconds (10));
    return args.loadFileAsString().toStdString();
}

void waitForOpeners (OutsideLinkOpener& opener)
{
    // checkOpeners runs inside the loop's condition so finished child processes are collected and
    // their exit statuses acted on. The wait ends once none are left running.
    runMessageLoopUntil (
        [&]
        {
            opener.checkOpeners();
            return opener.openersRunning() == 0;
        });
}
} // namespace

TEST (OutsideLink, AddressesReachTheOpenerAsOneArgumentAndNeverAShell)
{
    ScratchFolder scratch;
    RecordingNotifier boxes;
    OutsideLinkOpener opener (boxes);
    // The opener field is set to the fake script's path, so open launches it in place of a real
    // browser opener.
    opener.opener = fakeOpener (scratch.folder, 0).getFullPathName();

    // Blanks (the instructions file's name ends in one) are escaped; the address stays one argument.
    EXPECT_EQ (opener.open ("http://127.0.0.1:9/fwUpgrader/BTfwUpgrader.txt "),
               OutsideLinkOpener::Result::started);
    waitForOpeners (opener);
    EXPECT_EQ (openedWith (scratch.folder), "http://127.0.0.1:9/fwUpgrader/BTfwUpgrader.txt%20\n");
    EXPECT_TRUE (boxes.boxes.empty());

    // What a shell would run is refused where the address is checked: the opener never starts.
    scratch.folder.getChildFile ("args").deleteFile();
    const auto pwned = scratch.folder.getChildFile ("PWNED");
    // The first address names a file in the scratch folder, so a shell that ran the substitution
    // would create it where the test looks.
    for (const auto& address :
         {"https://x$(touch${IFS}" + pwned.getFullPathName() + ")/fwUpgrader/FwAppChangesLog.txt",
          juce::String ("https://a.example/`touch PWNED`"), juce::String ("file:///etc/passwd"),
          juce::String ("javascript:alert(1)")})
    {
        EXPECT_EQ (opener.open (address), OutsideLinkOpener::Result::refused) << address;
        // Each refusal also tells the user, with the refused address on the line after the
        // heading.
        EXPECT_TRUE (hasBox (boxes, "Dorva Info", "This address cannot be opened:\n" + address));
    }
    waitForOpeners (opener);
    EXPECT_FALSE (scratch.folder.getChildFile ("args").exists());
    EXPECT_FALSE (pwned.exists());

    // Characters a shell would act on but a URL may hold go through untouched, as data.
    EXPECT_EQ (opener.open ("https://a.example/$(touch${IFS}x)"),
               OutsideLinkOpener::Result::refused); // braces
    EXPECT_EQ (opener.open ("https://a.example/a;b&c=$d"), OutsideLinkOpener::Result::started);
    waitForOpeners (opener);
    EXPECT_EQ (openedWith (scratch.folder), "https://a.example/a;b&c=$d\n");
}

TEST (OutsideLink, WithoutABrowserABoxShowsTheAddress)
{
    ScratchFolder scratch;
    RecordingNotifier boxes;
    OutsideLinkOpener opener (boxes);
    const juce::String address ("https://update.brenna.example/fwUpgrader/FwAppChangesLog.txt");

    // A path with no executable behind it: open cannot launch anything and reports noBrowser at
    // once, with one box.
    opener.opener = scratch.folder.getChildFile ("no-such-opener").getFullPathName();
    EXPECT_EQ (opener.open (address), OutsideLinkOpener::Result::noBrowser);
    ASSERT_EQ (boxes.boxes.size(), 1u);
    EXPECT_EQ (boxes.boxes[0].text, OutsideLinkOpener::noBrowserText (address));
    // The address closes the box text, so a user can copy it by hand.
    EXPECT_TRUE (boxes.boxes[0].text.endsWith ("\n" + address));

    // An opener that finds no browser says so by its exit status.
    opener.opener = fakeOpener (scratch.folder, 3).getFullPathName();
    // This opener does start, so open returns started. The no-browser box only appears once
    // waitForOpeners has collected the non-zero exit, which makes it the second box.
    EXPECT_EQ (opener.open (address), OutsideLinkOpener::Result::started);
    waitForOpeners (opener);
    ASSERT_EQ (boxes.boxes.size(), 2u);
    EXPECT_EQ (boxes.boxes[1].text, OutsideLinkOpener::noBrowserText (address));
}

TEST (OutsideLink, ThePanelsLinksGoThroughTheOpener)
{
    ScratchFolder scratch;
    test::WindowRig::Options served;
    served.system = &test::quietSystem();
    served.localServer = true;
    test::WindowRig w (served);
    auto& content = *w.content;
    // Replaces the opener the window uses, so the panel's link click can be checked through the
    // args file.
    content.outsideLinkOpener().opener = fakeOpener (scratch.folder, 0).getFullPathName();

    content.devicePanel()->changesLinkComponent().triggerClick();
    // The link must resolve against the address of the local server the window was given.
    EXPECT_EQ (openedWith (scratch.folder),
               (w.server->baseUrl() + "fwUpgrader/FwAppChangesLog.txt\n").toStdString());
    // No child process is left running when the window is torn down.
    waitForOpeners (content.outsideLinkOpener());
}

// ---------------------------------------------------------------------------------------------
// One update at a time, through the window

namespace
{
struct RaceWindow : test::WindowRig
{
    // Every slowed request on the server waits 1500 ms, long enough to click around while a
    // download or check is still in flight. The constructor then adds a wireless-capable keyboard,
    // lets the link settle, opens the Bluetooth tab and runs its timer once.
    RaceWindow() : WindowRig (served (true))
    {
        server->slowDelayMs = 1500;
        keyboard = &rig.addKeyboard (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f));
        EXPECT_TRUE (rig.runUntilIdle());
        ticks (25);
        content->tabBar().setCurrentTabIndex (MainContent::bluetoothTab);
        bt().timerCallback();
        rig.pump();
    }

    DevicePanel& device() { return *content->devicePanel(); }
    BluetoothPanel& bt() { return *content->bluetoothPanel(); }
    // Calls buttonClicked directly rather than clicking, which bypasses isEnabled. A disabled
    // button can still be pressed here to prove the code refuses it too. The Bluetooth check
    // button goes to its own panel and every other button to the device panel.
    void click (juce::Button& b)
    {
        if (&b == &bt().checkButton)
            bt().buttonClicked (&b);
        else
            device().buttonClicked (&b);
    }
    // Counts the boxes that announce an update already in progress. expectShutOut compares this
    // count before and after each forced click.
    int refusals() const
    {
        return (int)std::count_if (rig.notifier.boxes.begin(), rig.notifier.boxes.end(),
                                   [] (const auto& b)
                                   { return b.text.contains ("is in progress.\n\nPlease wait"); });
    }
    // Every action the running update shuts out: disabled, and refused when clicked anyway.
    void expectShutOut (juce::Button& otherCheck)
    {
        auto& d = device();
        for (auto* b :
             {&otherCheck, (juce::Button*)&d.resetButtonComponent(), (juce::Button*)&d.loadButtonComponent(),
              (juce::Button*)&d.saveButtonComponent(), (juce::Button*)&d.restoreButtonComponent()})
        {
            SCOPED_TRACE (b->getButtonText());
            EXPECT_FALSE (b->isEnabled());
            const int before = refusals();
            click (*b);
            EXPECT_EQ (refusals(), before + 1);
        }
        // "Read all" lives on the configuration panels, which wait for the update.
        for (juce::Component* p :
             {(juce::Component*)content->timingsPanel(), (juce::Component*)content->miscPanel(),
              (juce::Component*)content->sensitivityPanel(), (juce::Component*)content->assignmentsPanel(),
              (juce::Component*)content->velocityCurvesPanel()})
            EXPECT_FALSE (p->isEnabled()) << p->getName();
        EXPECT_EQ (rig.controller->isTransferBusy(), false);
    }

    // Points into the rig, which owns the simulated keyboard.
    KeyboardSimulator* keyboard = nullptr;
};
} // namespace

TEST (OneUpdateAtATime, AModuleUpdateShutsOutTheFirmwareUpdateUntilItEnds)
{
    RaceWindow w;
    ASSERT_TRUE (w.bt().isModuleInfoReceived());
    // Only the module image download is slowed, so the check finishes quickly and the download
    // stays in flight long enough to test against.
    w.server->setFault (LocalUpdateServer::Fault::slow, "downloadFirmware");
    w.click (w.bt().checkButton);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !w.rig.notifier.questions.empty(); }));
    // Asking counts as running already.
    w.expectShutOut (w.device().checkFirmwareButtonComponent());
    w.rig.notifier.answer (true);
    // Answering yes moves straight to downloading, where the slowed request holds the workflow.
    ASSERT_EQ (w.content->bluetoothUpdate()->state(), BluetoothUpdateWorkflow::State::downloading);

    // The download is held back by the server: the firmware update may not start meanwhile.
    w.expectShutOut (w.device().checkFirmwareButtonComponent());
    // The dialog's route into the firmware check must also be refused. The server's check count
    // stays at the single request made by the module update.
    w.content->devicePanel()->runCheckFirmwareAction();          // the device-selection dialog's way in
    EXPECT_EQ (w.server->countRequests ("checkNewFirmware"), 1); // the module's check only

    ASSERT_TRUE (runMessageLoopUntil (
        [&]
        { return w.content->bluetoothUpdate()->state() != BluetoothUpdateWorkflow::State::downloading; }));
    ASSERT_EQ (w.content->bluetoothUpdate()->state(), BluetoothUpdateWorkflow::State::handedOver);
    auto& run = w.rig.controller->bluetoothRun();
    // At most 50 pump and tick rounds while the module is being programmed. Round 3 falls while
    // blocks are still going out, and the shut-out is checked there too.
    for (int i = 0; i < 50 && run.bluetoothUpdateRunning(); ++i)
    {
        w.rig.pump();
        if (i == 3)
            w.expectShutOut (w.device().checkFirmwareButtonComponent()); // while blocks go out
        w.rig.tick();
    }
    w.rig.pump();
    ASSERT_FALSE (run.bluetoothUpdateRunning());
    EXPECT_TRUE (hasBox (w.rig.notifier, "Dorva Info", "BLUETOOTH IC SUCCESSFULLY UPGRADED"));
    // The keyboard must hold exactly the image the server serves for this module, not just report
    // success.
    EXPECT_EQ (w.keyboard->programmedModuleImage(), w.server->moduleImageFor ("Dorva37-Sky"));
    EXPECT_FALSE (w.rig.controller->isFirmwareUpdateRunning());
    // Only the module update ran, so no keyboard success box may appear.
    EXPECT_FALSE (w.rig.notifier.boxes.end() !=
                  std::find_if (w.rig.notifier.boxes.begin(), w.rig.notifier.boxes.end(),
                                [] (const auto& b) { return b.text.contains ("DORVA SUCCESSFULLY"); }));

    // Over: everything comes back.
    EXPECT_TRUE (w.device().checkFirmwareButtonComponent().isEnabled());
    EXPECT_TRUE (w.device().resetButtonComponent().isEnabled());
    EXPECT_TRUE (w.content->timingsPanel()->isEnabled());
}

TEST (OneUpdateAtATime, AFirmwareCheckShutsOutTheModuleUpdate)
{
    RaceWindow w;
    // Only the firmware check is slowed, so the workflow stays in checking while the Bluetooth
    // check is tried.
    w.server->setFault (LocalUpdateServer::Fault::slow, "checkNewFirmware");
    w.click (w.device().checkFirmwareButtonComponent());
    ASSERT_EQ (w.content->firmwareUpdate()->state(), FirmwareUpdateWorkflow::State::checking);
    w.expectShutOut (w.bt().checkButton);
    EXPECT_EQ (w.content->bluetoothUpdate()->state(), BluetoothUpdateWorkflow::State::idle);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return !w.rig.notifier.questions.empty(); }));
    // Refusing the offered update ends the workflow, and every control is enabled again straight
    // away.
    w.rig.notifier.answer (false); // Cancel: nothing runs any more
    EXPECT_TRUE (w.bt().checkButton.isEnabled());
    EXPECT_TRUE (w.device().checkFirmwareButtonComponent().isEnabled());
    EXPECT_TRUE (w.content->miscPanel()->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// The workflow: check order, versions, the confirmation, the connection rules

namespace
{
// Sends questions and messages on to the shared notifier, so a test answers the workflow's
// question through rig.notifier. It counts how often the controls are given back.
struct RecordingUpdateView : UpdateView
{
    explicit RecordingUpdateView (RecordingNotifier& n) : boxes (n) {}
    void setStatusText (const juce::String& text, StatusTone) override { status = text; }
    void showUpdateProgress() override {}
    void hideUpdateProgress() override {}
    void hideProgressBar() override {}
    void setUpdateProgress (double) override {}
    void updateControlsEnabled() override { ++controlsBack; }
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        boxes.ask (title, message, std::move (answer));
    }
    void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) override
    {
        boxes.show (title, text, icon);
    }
    RecordingNotifier& boxes;
    juce::String status;
    int controlsBack = 0;
};

// Holds a started local server set as the update address, a rig with one or more keyboards, and a
// workflow wired to them. Declaration order matters: view needs rig.notifier and workflow needs
// rig, system and view.
struct Bench
{
    explicit Bench (KeyboardSimulator::Config config, bool inBootLoader = false, int keyboards = 1)
    {
        EXPECT_TRUE (server.start());
        // A slowed request here waits 300 ms, shorter than in the window tests, because nothing
        // has to be clicked while it waits.
        server.slowDelayMs = 300;
        UpdateServerAddress::reset();
        UpdateServerAddress::set (server.baseUrl(), UpdateServerAddress::Source::commandLine);
        for (int i = 0; i < keyboards; ++i)
        {
            auto c = config;
            // Raising the third serial word by the keyboard's index gives each keyboard its own
            // serial. With three keyboards the copies get serial[2], serial[2]+1 and serial[2]+2.
            c.serial[2] += (uint32_t)i;
            auto& k = rig.addKeyboard (c, !inBootLoader);
            if (inBootLoader)
                k.enterBootLoader();
            // Keeps the first keyboard added, the one single-keyboard tests act on.
            keyboard = keyboard != nullptr ? keyboard : &k;
        }
        EXPECT_TRUE (rig.runUntilIdle());
        // handOver passes the downloaded image and serial to the controller, which starts
        // programming. This is how the workflow reaches handedOver.
        workflow.handOver = [this] (std::vector<uint8_t> image, const juce::String& serial)
        { return rig.controller->startFirmwareProgramming (std::move (image), serial); };
    }
    // Every Bench has set the update address, so it always ends with pointNowhere.
    ~Bench() { pointNowhere(); }

    using State = FirmwareUpdateWorkflow::State;
    bool waitWhile (State s)
    {
        return runMessageLoopUntil ([&] { return workflow.state() != s; });
    }
    // Check, accept and download; true once the image went to the link.
    bool checkAcceptAndDownload()
    {
        if (!workflow.checkNewFirmware())
            return false;
        waitWhile (State::checking);
        if (!rig.notifier.answer (true))
            return false;
        waitWhile (State::downloading);
        return workflow.state() == State::handedOver;
    }
    // Ticks until the keyboard is back in normal mode and the link rests.
    void runToReturn()
    {
        // At most 80 ticks. Stops early once the keyboard is back in normal mode, the rig is idle
        // and no firmware update is running.
        for (int i = 0; i < 80 && !(rig.controller->isKeyboardConnected() && rig.isIdle() &&
                                    !rig.controller->isFirmwareUpdateRunning());
             ++i)
            rig.tick();
    }
    bool succeeded() const { return hasBox (rig.notifier, "Dorva Info", "DORVA SUCCESSFULLY UPGRADED"); }

    LocalUpdateServer server;
    SimulatedRig rig;
    QuietSystem system;
    RecordingUpdateView view{rig.notifier};
    FirmwareUpdateWorkflow workflow{*rig.controller, system, view};
    KeyboardSimulator* keyboard = nullptr;
};
} // namespace

TEST (UpdateCheckOrder, AnOversizedImageIsFirstCheckedAgainstTheAnnouncedLength)
{
    Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // The server sends a firmware file larger than the one announced by the check.
    b.server.setFault (LocalUpdateServer::Fault::oversized, "downloadFirmware");
    ASSERT_TRUE (b.workflow.checkNewFirmware());
    b.waitWhile (Bench::State::checking);
    ASSERT_TRUE (b.rig.notifier.answer (true));
    b.waitWhile (Bench::State::downloading);
    const int announced = b.workflow.latest().length;
    ASSERT_TRUE (b.view.status.startsWith (
        "Error While downloading firmware file\nUnexpected file size\nExpected: " + juce::String (announced) +
        "\nReceived: "))
        << b.view.status;
    // Reads the number after the last "Received: " in the status line.
    const int received = b.view.status.fromLastOccurrenceOf ("Received: ", false, false).getIntValue();
    // The received count is above the image size limit. The reported size therefore counts the
    // whole reply, while the check against the announced length comes first.
    EXPECT_GT (received, (int)firmwareimage::sizeLimit); // the whole reply was counted, not the kept part
    // The bad image never reaches the firmware run.
    EXPECT_FALSE (b.rig.controller->firmwareRun().firmwareReady());
}

TEST (UpdateCheckOrder, AnUnusableVersionInBootLoaderModeIsToldAsNoFirmware)
{
    // Each version string is fed to a fresh Bench with a keyboard in its boot loader.
    for (const char* version : {"nan", "", "-1.0", "inf", "12.5"})
    {
        SCOPED_TRACE (version);
        Bench b (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 1.4f), true);
        ASSERT_TRUE (b.rig.controller->isBootLoaderConnected());
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        // The reply is fed straight in, with '|' separating its fields. Only the leading version
        // field differs between cases.
        b.workflow.handleFirmwareInfoReply (juce::String (version) + "|info|changes|48900|12", true);
        EXPECT_EQ (b.workflow.state(), Bench::State::idle);
        // An unusable version is told as no firmware for this keyboard and never reaches the
        // question.
        EXPECT_EQ (b.view.status, "There is no firmware available for the connected keyboard");
        EXPECT_TRUE (b.rig.notifier.questions.empty());
    }
}

namespace
{
// Reports a fixed module version of 1.5 and records whether a question was asked. The other calls
// are ignored.
struct RecordingModuleView : BluetoothUpdateView
{
    void setStatusText (const juce::String& text, StatusTone) override { status = text; }
    void showUpdateView() override {}
    void hideUpdateView() override {}
    void hideProgressBar() override {}
    void setProgress (double) override {}
    void refreshUpdateControls() override {}
    float moduleFirmwareVersion() override { return 1.5f; }
    void askToUpdate (const juce::String&, const juce::String&, std::function<void (bool)>) override
    {
        asked = true;
    }
    juce::String status;
    bool asked = false;
};
} // namespace

TEST (UpdateRules, BluetoothAndSeveralKeyboardsAreRefusedOnEveryWayIn)
{
    const juce::String usbOnly ("The keyboard must be connected to USB to allow firmware update");
    const juce::String severalOnly ("Multiple Dorva's are attached to this computer");
    struct Case
    {
        KeyboardSimulator::Link link;
        int keyboards;
        // A reference to one of the two messages above, which outlive the loop.
        const juce::String& text;
    };
    for (const auto& c : {Case{KeyboardSimulator::Link::BluetoothLe, 1, usbOnly},
                          Case{KeyboardSimulator::Link::Adapter, 1, usbOnly},
                          Case{KeyboardSimulator::Link::Usb, 2, severalOnly}})
    {
        SCOPED_TRACE (c.text);
        Bench b (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f, c.link), false, c.keyboards);
        ASSERT_TRUE (b.rig.controller->isKeyboardConnected());
        // The two single-keyboard cases use wireless links, so connectedOverBluetooth must be true
        // for them. The two-keyboard case uses USB and must be false.
        EXPECT_EQ (b.rig.controller->connectedOverBluetooth(), c.keyboards == 1);
        EXPECT_FALSE (b.workflow.checkNewFirmware());
        EXPECT_TRUE (hasBox (b.rig.notifier, "Firmware update", c.text));
        // Even when refused, the workflow hands the controls back at least once.
        EXPECT_GT (b.view.controlsBack, 0);

        RecordingModuleView moduleView;
        BluetoothUpdateWorkflow module (*b.rig.controller, b.system, moduleView, b.rig.notifier);
        // Clearing the boxes means the next hasBox can only match a box shown by the module
        // workflow.
        b.rig.notifier.boxes.clear();
        EXPECT_FALSE (module.checkNewBluetoothFirmware());
        EXPECT_TRUE (hasBox (b.rig.notifier, "Firmware update", c.text));
        // Neither workflow contacts the server when it refuses.
        EXPECT_EQ (b.server.countRequests ("checkNewFirmware"), 0);
    }
}

TEST (UpdateRules, TheKeyboardRefusesProgrammingOverBluetoothWithStatus19)
{
    Bench b (
        KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f, KeyboardSimulator::Link::BluetoothLe));
    const auto serial = b.rig.controller->identity().serialNumber;
    // The link refuses before anything is sent.
    EXPECT_EQ (b.rig.controller->startFirmwareProgramming (
                   firmware::buildImage (Model::DorvaSky37, 2.4f, 2.1f), serial),
               sysex::status::bluetoothConnected);
    EXPECT_EQ (test::requestsWithCode (*b.keyboard, sysex::request::restartToBootLoader), 0);

    // Asked anyway, the keyboard stays in normal mode and its module refuses with status 19.
    ASSERT_EQ (b.rig.controller->buildRequest (sysex::request::restartToBootLoader, 0), 0);
    b.rig.controller->sendRequest (0);
    b.rig.pump();
    EXPECT_FALSE (b.keyboard->inBootLoader());
    struct Host : RecordingHost
    {
        void bluetoothUpdateFinished (bool ok, const juce::String& text) override
        {
            success = ok;
            message = text;
        }
        // Starts as true, so only a callback that reports failure makes the check below pass.
        bool success = true;
        juce::String message;
    } host;
    b.rig.controller->setHost (&host);
    auto& run = b.rig.controller->bluetoothRun();
    run.setImage (b.server.moduleImageFor ("Dorva37-Sky"));
    ASSERT_EQ (run.startBluetoothUpdate(), 0);
    b.rig.pump();
    EXPECT_FALSE (run.bluetoothUpdateRunning());
    EXPECT_FALSE (host.success);
    // The message wraps the error text for this status between a fixed heading and the power-cycle
    // advice.
    EXPECT_EQ (host.message, "ERROR WHILE UPGRADING BLUETOOTH IC\n\n" +
                                 sysex::errorText (sysex::status::bluetoothConnected, true) +
                                 "\n\nPower OFF then ON and try again");
    EXPECT_TRUE (host.message.contains ("Firmware cannot be upgraded when connected to Bluetooth"));
    // Clears the host pointer before the local Host object goes out of scope.
    b.rig.controller->setHost (nullptr);
}

TEST (UpdateConfirmation, AKeyboardInNormalModeIsToldItsSettingsAreKeptAndReset)
{
    {
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        // The backup step continues at once, so only the question's wording is tested here.
        b.workflow.backUpSettingsBeforeUpdate = [] (std::function<void (bool)> carryOn) { carryOn (true); };
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        b.waitWhile (Bench::State::checking);
        ASSERT_EQ (b.rig.notifier.questions.size(), 1u);
        // A keyboard in normal mode is told its settings return to factory values and that a
        // backup is offered back after the update.
        EXPECT_TRUE (b.rig.notifier.questions[0].text.endsWith (
            "Would you like to upgrade it now ?\n\nYour keyboard's settings will return to factory values. A "
            "backup of "
            "them is kept and will be offered back once the keyboard has been updated."));
    }
    {
        // A keyboard in its boot loader has no settings to keep.
        Bench b (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 1.4f), true);
        b.workflow.backUpSettingsBeforeUpdate = [] (std::function<void (bool)> carryOn) { carryOn (true); };
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        b.waitWhile (Bench::State::checking);
        ASSERT_EQ (b.rig.notifier.questions.size(), 1u);
        EXPECT_FALSE (b.rig.notifier.questions[0].text.contains ("factory values"));
    }
}

TEST (UpdateConfirmation, TheBackupPointRunsBeforeTheHandOverAndMayStopIt)
{
    for (bool carryOn : {true, false})
    {
        SCOPED_TRACE (carryOn ? "backed up" : "stopped");
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        std::function<void (bool)> pending;
        // The backup step keeps its continuation. Until the test calls it, the workflow must wait
        // in savingSettings.
        b.workflow.backUpSettingsBeforeUpdate = [&] (std::function<void (bool)> next)
        { pending = std::move (next); };
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        b.waitWhile (Bench::State::checking);
        ASSERT_TRUE (b.rig.notifier.answer (true));
        b.waitWhile (Bench::State::downloading);
        // The image is good; nothing reaches the keyboard before the backup point answers.
        ASSERT_EQ (b.workflow.state(), Bench::State::savingSettings);
        ASSERT_TRUE (pending != nullptr);
        EXPECT_TRUE (b.workflow.isActive());
        // No restart request has reached the keyboard while the backup is pending.
        EXPECT_EQ (test::requestsWithCode (*b.keyboard, sysex::request::restartToBootLoader), 0);
        // true hands the image over and starts programming. false ends at idle with nothing sent.
        pending (carryOn);
        EXPECT_EQ (b.workflow.state(), carryOn ? Bench::State::handedOver : Bench::State::idle);
        EXPECT_EQ (b.rig.controller->isFirmwareUpdateRunning(), carryOn);
    }
}

// ---------------------------------------------------------------------------------------------
// Recovery from a boot loader, through the window

namespace
{
struct RecoveryWindow : test::WindowRig
{
    // A window served by a local update server with no keyboard yet. Each run adds its own
    // keyboard in boot-loader mode.
    RecoveryWindow() : WindowRig (served()) {}
};
} // namespace

TEST (BootLoaderRecovery, EveryKeyboardInItsBootLoaderIsOfferedAndGivenTheServersImage)
{
    const struct
    {
        Model model;
        // The model's choice index in the device-selection dialog. The first-generation model has
        // -1 because it is never chosen there.
        int choice;
    } models[] = {{Model::Dorva, -1},
                  {Model::Dorva25Usb, UserSelectDorvaClass::dorva25Usb},
                  {Model::Dorva37Usb, UserSelectDorvaClass::dorva37Usb},
                  {Model::DorvaSky25, UserSelectDorvaClass::dorva25Sky},
                  {Model::DorvaSky37, UserSelectDorvaClass::dorva37Sky}};
    // Boot loaders of the first generation (below 1.5), 1.5 itself, and the later ones around the
    // map's thresholds 2.01 and 2.05.
    for (float bootLoader : {1.1f, 1.4f, 1.5f, 1.6f, 2.0f, 2.1f})
        for (const auto& m : models)
        {
            // The first-generation model only runs with boot loaders below version::bl15, and
            // every other model only with boot loaders at or above it.
            if ((m.model == Model::Dorva) != (bootLoader < version::bl15))
                continue;
            SCOPED_TRACE (juce::String ((int)m.model) + " boot loader " + juce::String (bootLoader));
            RecoveryWindow w;
            // Firmware 1.2 with the given boot-loader version. The second argument false with
            // enterBootLoader leaves the keyboard waiting in its boot loader.
            auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (m.model, 1.2f, bootLoader), false);
            kb.enterBootLoader();
            ASSERT_TRUE (w.rig.runUntilIdle());
            ASSERT_TRUE (w.rig.controller->isBootLoaderConnected());
            // From version::bl15 onward the model must be named in the device-selection dialog
            // before the update is offered.
            if (bootLoader >= version::bl15)
            {
                // The user names the model in the device-selection dialog and goes on.
                runMessageLoopUntil ([&] { return w.content->selectionRelay()->selection() != nullptr; });
                auto* dialog = w.content->selectionRelay()->selection();
                ASSERT_NE (dialog, nullptr);
                dialog->buttonClicked (&dialog->choiceButton (m.choice));
                dialog->buttonClicked (&dialog->continueButtonComponent());
            }
            // On failure the first box's text is printed, which shows why no question came.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return !w.rig.notifier.questions.empty(); }))
                << (w.rig.notifier.boxes.empty() ? juce::String() : w.rig.notifier.boxes[0].text);
            w.rig.notifier.answer (true);
            ASSERT_TRUE (runMessageLoopUntil (
                [&] {
                    return w.content->firmwareUpdate()->state() != FirmwareUpdateWorkflow::State::downloading;
                }));
            ASSERT_EQ (w.content->firmwareUpdate()->state(), FirmwareUpdateWorkflow::State::handedOver)
                << w.content->devicePanel()->statusLabelComponent().getText();
            // At most 80 ticks for the keyboard to return in normal mode and the rig to go idle.
            for (int i = 0; i < 80 && !(w.rig.controller->isKeyboardConnected() && w.rig.isIdle()); ++i)
                w.rig.tick();
            EXPECT_TRUE (hasBox (w.rig.notifier, "Dorva Info", "DORVA SUCCESSFULLY UPGRADED"));
            EXPECT_TRUE (w.rig.controller->isKeyboardConnected());
            // The running firmware now reports 2.4, the version of the image the local server
            // sends in these tests.
            EXPECT_NEAR (w.rig.controller->identity().firmwareVersion, 2.4f, 0.01f);
        }
}

// ---------------------------------------------------------------------------------------------
// A damaged boot-loader conversation

TEST (BootLoaderConversation, ADamagedIdentityChangesNothingAndTheRunGoesOn)
{
    Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // The fault is added only after the download, so it hits the boot loader's replies and not the
    // check.
    ASSERT_TRUE (b.checkAcceptAndDownload());
    // The boot loader's first identity reply loses its F7; the search asks again.
    b.keyboard->addFault ({KeyboardSimulator::FaultKind::NoF7, b.keyboard->replyCount() + 1, 1});
    b.runToReturn();
    // The search recovers by asking again, so the run still succeeds with no error box.
    EXPECT_TRUE (b.succeeded());
    EXPECT_FALSE (hasBox (b.rig.notifier, "Dorva Info", "ERROR"));
    EXPECT_NEAR (b.rig.controller->identity().firmwareVersion, 2.4f, 0.01f);
}

TEST (BootLoaderConversation, ALostFinishAcknowledgementIsASuccessWhenTheNewFirmwareAnswers)
{
    {
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        // The boot loader drops its acknowledgement of the finish step. The run still succeeds
        // because the keyboard comes back with the new firmware.
        b.keyboard->bootLoaderSide().addFault (
            {BootLoaderSimulator::Step::Finish, 0, BootLoaderSimulator::Trouble::Drop});
        ASSERT_TRUE (b.checkAcceptAndDownload());
        b.runToReturn();
        EXPECT_TRUE (b.succeeded());
        EXPECT_FALSE (hasBox (b.rig.notifier, "Dorva Info", "ERROR"));
        EXPECT_NEAR (b.rig.controller->identity().firmwareVersion, 2.4f, 0.01f);
        // The reset that follows an update happened.
        EXPECT_EQ (test::requestsWithCode (*b.keyboard, sysex::request::reset), 1);
    }
    {
        // A keyboard that never comes back after the finish request is not reported as updated.
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        // Here the keyboard unplugs at the finish step and never returns.
        b.keyboard->bootLoaderSide().addFault (
            {BootLoaderSimulator::Step::Finish, 0, BootLoaderSimulator::Trouble::Unplug});
        ASSERT_TRUE (b.checkAcceptAndDownload());
        b.runToReturn();
        EXPECT_FALSE (b.succeeded());
        EXPECT_TRUE (
            hasBox (b.rig.notifier, "Dorva Info",
                    "ERROR WHILE UPGRADING DEVICE\n\n" + sysex::errorText (sysex::status::keyboardNotFound)));
        EXPECT_FALSE (b.rig.controller->isFirmwareUpdateRunning());
        // After the failure the controller neither runs the update nor waits for the keyboard to
        // come back.
        EXPECT_FALSE (b.rig.controller->firmwareRun().awaitingReturn());
    }
}

} // namespace UpdatePathTestsFile
