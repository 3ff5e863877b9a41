// The update conversation against the network's troubles: a proxy in the environment, announced
// versions the keyboard cannot hold, HTTP errors, slow and stalled servers, the Cancel buttons and
// oversized server addresses.

#include "app/MainContent.h"
#include "panels/BluetoothPanel.h"
#include "panels/DevicePanel.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"
#include "tests/support/WindowRig.h"
#include "update/BluetoothUpdateWorkflow.h"
#include "update/FirmwareImageCheck.h"
#include "update/UpdateRequests.h"
#include "update/UpdateWorkflow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace UpdateNetworkTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
using test::QuietSystem;
using test::pointNowhere;


// A TCP listener on 127.0.0.1 that counts who connects and answers nothing: a proxy that must
// never be reached.
struct ProxyTrap
{
    ProxyTrap()
    {
        EXPECT_TRUE (socket.createListener (0, "127.0.0.1"));
        thread = std::thread ([this]
        {
            std::vector<std::unique_ptr<juce::StreamingSocket>> clients; // kept open, never answered
            while (! stop)
                if (socket.waitUntilReady (true, 20) == 1)
                    if (std::unique_ptr<juce::StreamingSocket> client { socket.waitForNextConnection() })
                    {
                        clients.push_back (std::move (client));
                        ++connections;
                    }
        });
    }
    ~ProxyTrap()
    {
        stop = true;
        thread.join();
    }
    juce::String address() const { return "http://127.0.0.1:" + juce::String (socket.getBoundPort()); }

    juce::StreamingSocket socket;
    std::atomic<int> connections { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

// Every proxy variable curl reads points at the trap while this lives; no_proxy is unset.
struct ProxyEnvironment
{
    explicit ProxyEnvironment (const juce::String& proxy)
    {
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
            setenv (name, proxy.toRawUTF8(), 1);
        unsetenv ("no_proxy");
        unsetenv ("NO_PROXY");
    }
    ~ProxyEnvironment()
    {
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
            unsetenv (name);
    }
};

struct RecordingUpdateView : UpdateView
{
    explicit RecordingUpdateView (RecordingNotifier& n) : boxes (n) {}
    void setStatusText (const juce::String& text, StatusTone) override { status = text; }
    void showUpdateProgress() override {}
    void hideUpdateProgress() override { backToNormal = true; }
    void hideProgressBar() override {}
    void setUpdateProgress (double) override {}
    void updateControlsEnabled() override {}
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        boxes.ask (title, message, std::move (answer));
    }
    void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) override
    {
        boxes.show (title, text, icon);
    }
    void showCancel (bool shown) override { cancelShown = shown; }
    void showOutcome (const juce::String& text, StatusTone tone) override
    {
        UpdateView::showOutcome (text, tone);
        outcome = text;
    }
    RecordingNotifier& boxes;
    juce::String status, outcome;
    bool cancelShown = false, backToNormal = false;
};

struct RecordingModuleView : BluetoothUpdateView
{
    void setStatusText (const juce::String& text, StatusTone) override { status = text; }
    void showUpdateView() override {}
    void hideUpdateView() override { backToNormal = true; }
    void hideProgressBar() override {}
    void setProgress (double) override {}
    void refreshUpdateControls() override {}
    float moduleFirmwareVersion() override { return 1.5f; }
    void askToUpdate (const juce::String&, const juce::String&, std::function<void (bool)> answer) override
    {
        pending = std::move (answer);
    }
    void showCancel (bool shown) override { cancelShown = shown; }
    juce::String status;
    std::function<void (bool)> pending;
    bool cancelShown = false, backToNormal = false;
};

// A keyboard (normal mode or its boot loader), the local server and the firmware workflow.
struct Bench
{
    explicit Bench (KeyboardSimulator::Config config, bool inBootLoader = false)
    {
        EXPECT_TRUE (server.start());
        UpdateServerAddress::reset();
        UpdateServerAddress::set (server.baseUrl(), UpdateServerAddress::Source::commandLine);
        keyboard = &rig.addKeyboard (config, ! inBootLoader);
        if (inBootLoader)
            keyboard->enterBootLoader();
        EXPECT_TRUE (rig.runUntilIdle());
        workflow.handOver = [this] (std::vector<uint8_t> image, const juce::String& serial)
        { return rig.controller->startFirmwareProgramming (std::move (image), serial); };
    }
    ~Bench() { pointNowhere(); }

    using State = FirmwareUpdateWorkflow::State;
    bool waitWhile (State s)
    {
        return runMessageLoopUntil ([&] { return workflow.state() != s; });
    }
    void runToReturn()
    {
        for (int i = 0; i < 80 && ! (rig.controller->isKeyboardConnected() && rig.isIdle()
                                     && ! rig.controller->isFirmwareUpdateRunning());
             ++i)
            rig.tick();
    }

    LocalUpdateServer server;
    SimulatedRig rig;
    QuietSystem system;
    RecordingUpdateView view { rig.notifier };
    FirmwareUpdateWorkflow workflow { *rig.controller, system, view };
    KeyboardSimulator* keyboard = nullptr;
};

const juce::String noFirmware ("There is no firmware available for the connected keyboard");
const juce::String noConnection ("Cannot establish an internet connection to Brenna server\nPlease try again later");
const juce::String checkFailed ("Error while searching latest available firmware\n\nPlease check your Internet connexion");

// Windows short enough for a test, minimums no stalled reply reaches.
constexpr FileDownloadThread::MinimumRate shortWindow { 150, 1024 };
constexpr FileDownloadThread::MinimumRate neverTimesOut { 600000, 1 };
} // namespace

// ---------------------------------------------------------------------------------------------
// Proxies

TEST (UpdateProxy, ALoopbackConversationNeverReachesAConfiguredProxy)
{
    // The trap is made before the bench, so it outlives every socket the bench opens; the proxy
    // variables live only in the inner block, so the request counts below are read with the
    // environment clean again.
    ProxyTrap trap;
    Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    {
        // While this block runs, every proxy variable points at the trap, so each request below
        // must bypass the environment to reach the local server at all.
        const ProxyEnvironment proxy (trap.address());
        // Check, accept, download (the image goes to the link), the usage log and a look-up, on
        // 127.0.0.1 and on localhost.
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        // The check ends with the workflow's question in the notifier; answering true starts the
        // download, and handedOver means the image reached the controller through the bench's
        // handOver.
        b.waitWhile (Bench::State::checking);
        ASSERT_TRUE (b.rig.notifier.answer (true));
        b.waitWhile (Bench::State::downloading);
        EXPECT_EQ (b.workflow.state(), Bench::State::handedOver) << b.view.status;

        // The usage log goes through the same network path as the firmware requests;
        // logRequestPending falls once the reply, or a failure, has come back.
        UsageLog log (b.rig.notifier);
        log.send (b.workflow.requestContext(), true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.logRequestPending; }));
        EXPECT_TRUE (log.logRequestDone);

        const auto viaLocalhost = b.server.baseUrl().replace ("127.0.0.1", "localhost") + "iosApp/getProdNameFromSerial.php";
        const auto named = FileDownloadThread::fetch (juce::URL (viaLocalhost), false, 5, 0);
        EXPECT_TRUE (named.usable());
    }
    // Exactly one of each request at the server, and none at the trap, shows each one went
    // straight to the local server and not through the proxy.
    EXPECT_EQ (b.server.countRequests ("checkNewFirmware"), 1);
    EXPECT_EQ (b.server.countRequests ("downloadFirmware"), 1);
    EXPECT_EQ (b.server.countRequests ("simpleLogFromApp"), 1);
    EXPECT_EQ (b.server.countRequests ("getProdNameFromSerial"), 1);
    EXPECT_EQ (trap.connections.load(), 0);
}

TEST (UpdateProxy, AnotherHostStillGoesThroughTheProxy)
{
    // The trap is reached when the host is not this computer, so the test above is not passing
    // only because curl ignores the environment.
    ProxyTrap trap;
    // With no_proxy unset, nothing here exempts the outside host, so the fetch should connect to
    // the trap, which never answers.
    const ProxyEnvironment proxy (trap.address());
    // The Cancel is shared with the reader thread; since neverTimesOut only gives up after ten
    // minutes without a byte, cancelling is the only prompt way to end the read.
    FileDownloadThread::Cancel cancel;
    std::thread reader ([&]
    {
        FileDownloadThread::fetch (juce::URL ("http://update.brenna.example/x"), false, 30, 0, &cancel, {},
                                   neverTimesOut);
    });
    // The wait's result is not checked; if the trap is never reached within ten seconds, the count
    // check at the end reports it.
    runMessageLoopUntil ([&] { return trap.connections > 0; }, std::chrono::seconds (10));
    // Cancelling before the join is what lets the join return; otherwise the reader would sit on
    // the silent trap.
    cancel.cancel();
    reader.join();
    EXPECT_EQ (trap.connections.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// Announced versions

TEST (UpdateVersions, OnlyVersionsWhoseTenthsFormIsOneDigitPointOneDigitAreUsable)
{
    // The expectations follow rounding to tenths: 9.95f rounds to 9.9 and is usable, 9.96f rounds
    // to 10.0, which has two digits before the point, 0.04f rounds to 0.0 and is refused like 0.0
    // itself, and 0.05f rounds to 0.1.
    const struct
    {
        float version;
        bool usable;
    } cases[] = { { 9.94f, true },  { 9.95f, true },  { 9.96f, false }, { 9.99f, false }, { 10.0f, false },
                  { 0.04f, false }, { 0.05f, true },  { 0.0f, false },  { 2.25f, true },  { 2.4f, true },
                  { -0.04f, false }, { 1.0e9f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (isUsableVersion (c.version), c.usable);
    }
}

// Each case builds a fresh bench whose keyboard waits in its boot loader, so a refused case cannot
// leave state behind for the next case.
TEST (UpdateVersions, AKeyboardInItsBootLoaderIsNeverErasedForAVersionItCannotHold)
{
    // The server announces each version for a keyboard waiting in its boot loader (where the
    // server's version is used). A version the keyboard cannot hold is refused before anything
    // is downloaded or erased; any other is programmed and the keyboard comes back with it.
    const struct
    {
        const char* announced;
        const char* programmedAs; // nullptr: refused
    } cases[] = { { "9.95", "9.9" }, { "9.96", nullptr }, { "9.97", nullptr }, { "9.98", nullptr },
                  { "9.99", nullptr }, { "0.01", nullptr }, { "0.02", nullptr }, { "0.03", nullptr },
                  { "0.04", nullptr }, { "10", nullptr },    { "2.25", "2.2" },  { "2.4", "2.4" },
                  { "2.4.5", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.announced);
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.3f, 2.1f), true);
        ASSERT_TRUE (b.rig.controller->isBootLoaderConnected());
        b.rig.controller->chooseModel (37, false); // as the device-selection dialog does
        // The float and the raw text are announced separately, so a malformed text such as "2.4.5"
        // must be refused on its text even though a float is still derived from it.
        b.server.setLatestVersion (juce::String (c.announced).getFloatValue());
        b.server.setAnnouncedVersionText (c.announced);
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        b.waitWhile (Bench::State::checking);
        // For a refused version the workflow goes back to idle with the no-firmware text, asks no
        // question, sends no download request and causes no erase on the boot-loader side.
        if (c.programmedAs == nullptr)
        {
            EXPECT_EQ (b.workflow.state(), Bench::State::idle);
            EXPECT_EQ (b.view.status, noFirmware);
            EXPECT_TRUE (b.rig.notifier.questions.empty());
            EXPECT_EQ (b.server.countRequests ("downloadFirmware"), 0);
            EXPECT_EQ (b.keyboard->bootLoaderSide().erases(), 0);
            EXPECT_TRUE (b.rig.controller->isBootLoaderConnected()); // still waiting, untouched
            continue;
        }
        ASSERT_TRUE (b.rig.notifier.answer (true));
        b.waitWhile (Bench::State::downloading);
        ASSERT_EQ (b.workflow.state(), Bench::State::handedOver) << b.view.status;
        // runToReturn ticks the rig until the keyboard is back in normal mode; the reported
        // version must then be the tenths form of the announced one, for example "2.25" comes back
        // as "2.2" and "9.95" as "9.9".
        b.runToReturn();
        EXPECT_TRUE (b.rig.controller->isKeyboardConnected()) << "stranded in the boot loader";
        EXPECT_EQ (updaterequests::versionText (b.rig.controller->identity().firmwareVersion),
                   juce::String (c.programmedAs));
    }
}

TEST (UpdateVersions, AnImageIsNeverPassedForAnUnusableVersion)
{
    // Even an image whose tag matches the "%.1f" form of an unusable version fails the check.
    for (float version : { 9.96f, 0.04f })
    {
        SCOPED_TRACE (version);
        // The zeroed image is long enough to hold the tag at tagOffset; the byte set at index 3 is
        // part of the image the check reads.
        std::vector<uint8_t> image (firmwareimage::tagOffset + 0x80, 0);
        image[3] = 0x20;
        uint8_t tag[4];
        // The tag is written for the unusable version itself, and the length and byte sum in info
        // match the image, so only the version check is left to fail.
        firmwareimage::versionTag (version, 2.1f, tag);
        // The cast to long matches the iterator's signed difference type.
        std::copy (tag, tag + 4, image.begin() + (long) firmwareimage::tagOffset);
        FirmwareInfo info;
        info.version = version;
        info.length = (int) image.size();
        info.checksum = firmwareimage::byteSum (image.data(), image.size());
        EXPECT_EQ (firmwareimage::checkFirmwareImage (image.data(), image.size(), info, 2.1f),
                   (int) firmwareimage::versionNotFound);
    }
}

// ---------------------------------------------------------------------------------------------
// HTTP status

TEST (UpdateHttpStatus, AnErrorReplyIsAServerErrorForEveryRequest)
{
    // The same text is expected from the firmware check, the firmware download and both module
    // requests: the HTTP status is reported instead of being taken for a lost connection.
    const juce::String http500 ("The update server answered with an error (HTTP 500).");
    {
        SCOPED_TRACE ("firmware check");
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        // The error page is served only for checkNewFirmware, so the check itself fails and no
        // question is ever asked.
        b.server.setFault (LocalUpdateServer::Fault::errorPage, "checkNewFirmware");
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        b.waitWhile (Bench::State::checking);
        EXPECT_EQ (b.workflow.state(), Bench::State::idle);
        EXPECT_EQ (b.view.outcome, http500);
    }
    {
        SCOPED_TRACE ("firmware download");
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        // Only the download fails here: the check succeeds and is accepted, and then no firmware
        // may be left ready to program.
        b.server.setFault (LocalUpdateServer::Fault::errorPage, "downloadFirmware");
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        b.waitWhile (Bench::State::checking);
        ASSERT_TRUE (b.rig.notifier.answer (true));
        b.waitWhile (Bench::State::downloading);
        EXPECT_EQ (b.workflow.state(), Bench::State::idle);
        EXPECT_EQ (b.view.outcome, http500);
        EXPECT_FALSE (b.rig.controller->firmwareRun().firmwareReady());
    }
    // For the module, pending is set only if the check succeeded and asked the question; for a
    // failed check it stays empty and the download step is skipped.
    for (const char* path : { "checkNewFirmware", "downloadFirmware" })
    {
        SCOPED_TRACE (juce::String ("module ") + path);
        Bench b (KeyboardSimulator::Config::of (Model::DorvaSky37));
        RecordingModuleView view;
        BluetoothUpdateWorkflow module (*b.rig.controller, b.system, view, b.rig.notifier);
        b.server.setFault (LocalUpdateServer::Fault::errorPage, path);
        ASSERT_TRUE (module.checkNewBluetoothFirmware());
        runMessageLoopUntil ([&] { return module.state() != BluetoothUpdateWorkflow::State::checking; });
        if (view.pending)
        {
            view.pending (true);
            runMessageLoopUntil ([&] { return module.state() != BluetoothUpdateWorkflow::State::downloading; });
        }
        EXPECT_EQ (module.state(), BluetoothUpdateWorkflow::State::idle);
        EXPECT_EQ (view.status, http500);
        EXPECT_FALSE (b.rig.controller->bluetoothRun().bluetoothUpdateRunning());
    }
    {
        // A failed usage log shows no message box: logRequestDone stays false so the entry can be
        // sent again later.
        SCOPED_TRACE ("usage log: silent, sent again later");
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        b.server.setFault (LocalUpdateServer::Fault::errorPage, "simpleLogFromApp");
        UsageLog log (b.rig.notifier);
        log.send (b.workflow.requestContext(), true);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.logRequestPending; }));
        EXPECT_FALSE (log.logRequestDone);
        EXPECT_TRUE (b.rig.notifier.boxes.empty());
    }
}

// fetch keeps the status of each reply: 200 for a file the server has, 404 for an unknown path,
// and the 404 counts as a server error with an empty body.
TEST (UpdateHttpStatus, TheStatusIsReadForAnyNon2xxReply)
{
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    const auto ok = FileDownloadThread::fetch (juce::URL (server.baseUrl() + "fwUpgrader/FwAppChangesLog.txt"), false, 5, 0);
    EXPECT_TRUE (ok.usable());
    EXPECT_EQ (ok.httpStatus, 200);
    const auto missing = FileDownloadThread::fetch (juce::URL (server.baseUrl() + "no/such/page"), false, 5, 0);
    EXPECT_TRUE (missing.serverError());
    EXPECT_EQ (missing.httpStatus, 404);
    EXPECT_TRUE (missing.text.isEmpty()); // the error page's body is not kept
    EXPECT_EQ (updaterequests::serverErrorText (404), "The update server answered with an error (HTTP 404).");
}

// ---------------------------------------------------------------------------------------------
// Slow servers, time-outs and Cancel

TEST (UpdateMinimumRate, AStalledOrTricklingReplyEndsAsALostConnection)
{
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    server.trickleBytesPerSecond = 200; // 30 bytes in a 150 ms window, far below 1024
    // Both a server that never sends and one that sends too slowly must end as a time-out with a
    // lost connection and no partial text.
    for (auto fault : { LocalUpdateServer::Fault::stall, LocalUpdateServer::Fault::trickle })
    {
        SCOPED_TRACE ((int) fault);
        server.setFault (fault);
        const auto r = FileDownloadThread::fetch (juce::URL (server.baseUrl() + "fwUpgrader/FwAppChangesLog.txt"), false,
                                                  30, 0, nullptr, {}, shortWindow);
        EXPECT_TRUE (r.timedOut);
        EXPECT_TRUE (r.connectionLost);
        EXPECT_FALSE (r.usable());
        EXPECT_TRUE (r.text.isEmpty());
    }
    // A reply that keeps up with the minimum is whole (a window no loaded machine runs out).
    server.setFault (LocalUpdateServer::Fault::none);
    // The {10000, 16} window is ten seconds at 16 bytes, so the whole reply arrives well within it
    // even on a busy machine.
    const auto r = FileDownloadThread::fetch (juce::URL (server.baseUrl() + "fwUpgrader/FwAppChangesLog.txt"), false, 30,
                                              0, nullptr, {}, { 10000, 16 });
    EXPECT_TRUE (r.usable());
    EXPECT_FALSE (r.timedOut);
}

// Only the download stalls, so the check completes normally before the short window is put in
// place.
TEST (UpdateMinimumRate, ASlowDownloadEndsWithTheConnectionTextAndThePanelBack)
{
    Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    b.server.setFault (LocalUpdateServer::Fault::stall, "downloadFirmware");
    ASSERT_TRUE (b.workflow.checkNewFirmware());
    b.waitWhile (Bench::State::checking);
    b.workflow.minimumRate = shortWindow; // for the download only
    // Answering starts the download at once, which is why Cancel is already shown on the next
    // line.
    ASSERT_TRUE (b.rig.notifier.answer (true));
    EXPECT_TRUE (b.view.cancelShown);
    // The time-out ends the download with the connection text, hides Cancel and leaves no firmware
    // ready.
    ASSERT_TRUE (b.waitWhile (Bench::State::downloading));
    EXPECT_EQ (b.workflow.state(), Bench::State::idle);
    EXPECT_EQ (b.view.outcome, noConnection);
    EXPECT_FALSE (b.view.cancelShown);
    EXPECT_FALSE (b.rig.controller->firmwareRun().firmwareReady());
}

// Each pass stalls one request; with a ten-minute rate window and a 30-second time-out, only
// Cancel can end the read within the test.
TEST (UpdateCancel, CancelEndsTheCheckOrTheDownloadWhileTheServerStalls)
{
    for (const char* path : { "checkNewFirmware", "downloadFirmware" })
    {
        SCOPED_TRACE (path);
        Bench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        b.workflow.minimumRate = neverTimesOut;
        b.workflow.timeoutSeconds = 30;
        b.server.setFault (LocalUpdateServer::Fault::stall, path);
        ASSERT_TRUE (b.workflow.checkNewFirmware());
        // For the download pass, the check is answered first so the stall hits the second request.
        if (juce::String (path) == "downloadFirmware")
        {
            b.waitWhile (Bench::State::checking);
            ASSERT_TRUE (b.rig.notifier.answer (true));
        }
        // The read is under way: the server holds the request.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return b.server.countRequests (path) == 1; }));
        EXPECT_TRUE (b.view.cancelShown);

        // cancelDownload returns true and restores the view at once, without waiting for the
        // reader thread.
        ASSERT_TRUE (b.workflow.cancelDownload());
        EXPECT_EQ (b.workflow.state(), Bench::State::idle);
        EXPECT_TRUE (b.view.backToNormal);
        EXPECT_FALSE (b.view.cancelShown);
        // Nothing else could end this read for 30 s (connection time-out) or ten minutes (rate).
        const auto started = std::chrono::steady_clock::now();
        // thread() gives a const pointer; waitForThreadToExit is not const, hence the cast. A
        // thread that ends within five seconds shows the cancel reached the blocked read.
        auto* thread = const_cast<FileDownloadThread*> (b.workflow.thread());
        ASSERT_NE (thread, nullptr);
        EXPECT_TRUE (thread->waitForThreadToExit (5000));
        // The time from cancel to thread exit is recorded as a test property for inspection, not
        // checked.
        RecordProperty ("cancelToEndMs", (int) std::chrono::duration_cast<std::chrono::milliseconds> (
                                              std::chrono::steady_clock::now() - started)
                                              .count());
        // Any result the reader posted before it ended is delivered here and must leave the state
        // idle and the outcome empty.
        dispatchPendingMessages(); // the cancelled delivery changes nothing
        EXPECT_EQ (b.workflow.state(), Bench::State::idle);
        EXPECT_TRUE (b.view.outcome.isEmpty());
        EXPECT_FALSE (b.workflow.cancelDownload()); // nothing left to cancel
    }
}

// This runs the same as the firmware test but for the module workflow; its question is answered
// through view.pending instead of the notifier.
TEST (UpdateCancel, CancelEndsTheModuleCheckAndDownload)
{
    for (const char* path : { "checkNewFirmware", "downloadFirmware" })
    {
        SCOPED_TRACE (path);
        Bench b (KeyboardSimulator::Config::of (Model::DorvaSky37));
        RecordingModuleView view;
        BluetoothUpdateWorkflow module (*b.rig.controller, b.system, view, b.rig.notifier);
        module.minimumRate = neverTimesOut;
        b.server.setFault (LocalUpdateServer::Fault::stall, path);
        ASSERT_TRUE (module.checkNewBluetoothFirmware());
        if (juce::String (path) == "downloadFirmware")
        {
            // The download pass waits for the module's question and accepts it, so the stall lands
            // on the second request.
            ASSERT_TRUE (runMessageLoopUntil ([&] { return view.pending != nullptr; }));
            view.pending (true);
        }
        ASSERT_TRUE (runMessageLoopUntil ([&] { return b.server.countRequests (path) == 1; }));
        EXPECT_TRUE (view.cancelShown);
        ASSERT_TRUE (module.cancelDownload());
        EXPECT_EQ (module.state(), BluetoothUpdateWorkflow::State::idle);
        EXPECT_TRUE (view.backToNormal);
        EXPECT_FALSE (view.cancelShown);
        EXPECT_TRUE (const_cast<FileDownloadThread*> (module.thread())->waitForThreadToExit (5000));
        dispatchPendingMessages();
        EXPECT_EQ (module.state(), BluetoothUpdateWorkflow::State::idle);
        // An empty notifier after the pending messages are delivered means a cancelled module read
        // shows no message box.
        EXPECT_TRUE (b.rig.notifier.boxes.empty());
    }
}

namespace
{
// The window on the local update server, the settings in memory.
struct Window : test::WindowRig
{
    Window() : WindowRig (served()) {}
    // plug is expected to leave the keyboard connected; the tests below need a device tab to act
    // on.
    void connect (KeyboardSimulator::Config config)
    {
        plug (config);
        EXPECT_TRUE (connected);
    }
    // This is the device tab's resting state: presets and Load shown, Load, Check and Reset
    // enabled, progress bar and Cancel hidden.
    bool deviceTabIsNormal()
    {
        auto* d = content->devicePanel();
        return d->presetsGroupComponent().isVisible() && d->loadButtonComponent().isVisible()
               && d->loadButtonComponent().isEnabled() && d->checkFirmwareButtonComponent().isEnabled()
               && d->resetButtonComponent().isEnabled() && ! d->progressBarComponent().isVisible()
               && ! d->cancelDownloadButtonComponent().isVisible();
    }

};
} // namespace

// A stalled check is cancelled from the tab, then a stalled download times out; after each the tab
// must be back at rest, and the timed-out text must fit.
TEST (UpdateCancel, TheDeviceTabIsBackToNormalAfterCancelAndAfterAFailure)
{
    Window w;
    w.connect (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.deviceTabIsNormal(); }));
    auto* device = w.content->devicePanel();
    auto* workflow = w.content->firmwareUpdate();
    w.server->setFault (LocalUpdateServer::Fault::stall, "checkNewFirmware");

    // Cancel during the check: the button shows, a click ends it and gives everything back.
    device->buttonClicked (&device->checkFirmwareButtonComponent());
    ASSERT_EQ (workflow->state(), FirmwareUpdateWorkflow::State::checking);
    EXPECT_TRUE (device->cancelDownloadButtonComponent().isVisible());
    EXPECT_FALSE (device->presetsGroupComponent().isVisible());
    EXPECT_FALSE (device->loadButtonComponent().isEnabled());
    device->cancelDownloadButtonComponent().triggerClick();
    // Pending messages are delivered after the click so any posted update reaches the panel before
    // it is checked.
    dispatchPendingMessages();
    EXPECT_EQ (workflow->state(), FirmwareUpdateWorkflow::State::idle);
    EXPECT_TRUE (w.deviceTabIsNormal());
    // A cancel leaves no outcome, so the status label stays hidden.
    EXPECT_FALSE (device->statusLabelComponent().isVisible());

    // A download that times out: the text stays, above the presets, with room for its lines.
    w.server->setFault (LocalUpdateServer::Fault::stall, "downloadFirmware");
    device->buttonClicked (&device->checkFirmwareButtonComponent());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.rig.notifier.questions.empty(); }));
    // The short window is set after the check has answered, so it applies only to the download the
    // answer starts.
    workflow->minimumRate = shortWindow; // for the download only
    w.rig.notifier.answer (true);
    ASSERT_EQ (workflow->state(), FirmwareUpdateWorkflow::State::downloading);
    EXPECT_TRUE (device->cancelDownloadButtonComponent().isVisible());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return workflow->state() != FirmwareUpdateWorkflow::State::downloading; }));
    EXPECT_TRUE (w.deviceTabIsNormal());
    auto& status = device->statusLabelComponent();
    EXPECT_TRUE (status.isVisible());
    EXPECT_EQ (status.getText(), noConnection);
    // The outcome label must not overlap the presets group it sits above.
    EXPECT_FALSE (status.getBounds().intersects (device->presetsGroupComponent().getBounds()));

    // Every outcome fits: its lines after the first are put on one (the four of a wrong size too).
    const struct
    {
        // text is the outcome given to the panel; shown is what the label must then read, with the
        // lines after the first joined into one, so the blank line in checkFailed disappears.
        juce::String text, shown;
    } outcomes[] = {
        { noConnection, noConnection },
        { checkFailed, "Error while searching latest available firmware\nPlease check your Internet connexion" },
        { firmwareimage::errorText (firmwareimage::unexpectedSize, 48900, 1234),
          "Error While downloading firmware file\nUnexpected file size, Expected: 48900, Received: 1234" },
    };
    for (const auto& o : outcomes)
    {
        // Each outcome must fit: the inner height must hold one font height per shown line (two
        // lines need two heights), and the first line must fit the inner width.
        device->showUpdateOutcome (o.text, juce::Colours::red);
        EXPECT_EQ (status.getText(), o.shown);
        const auto lines = juce::StringArray::fromLines (status.getText()).size();
        const auto inner = status.getBorderSize().subtractedFrom (status.getLocalBounds());
        EXPECT_GE ((float) inner.getHeight(), status.getFont().getHeight() * (float) lines) << o.text;
        EXPECT_LE (status.getFont().getStringWidthFloat (status.getText().upToFirstOccurrenceOf ("\n", false, false)),
                   (float) inner.getWidth());
    }
}

// The panel and the module workflow appear only after the module keyboard is connected, hence the
// wait before using them.
TEST (UpdateCancel, TheBluetoothTabsCancelButtonEndsTheModuleDownload)
{
    Window w;
    w.connect (KeyboardSimulator::Config::of (Model::DorvaSky37));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.content->bluetoothPanel() != nullptr
                                                   && w.content->bluetoothUpdate() != nullptr; }));
    auto* bt = w.content->bluetoothPanel();
    auto* module = w.content->bluetoothUpdate();
    module->minimumRate = neverTimesOut;
    w.server->setFault (LocalUpdateServer::Fault::stall, "checkNewFirmware");
    // refreshUpdateControls brings the Check button up to date; it must be enabled before the
    // click means anything.
    bt->refreshUpdateControls();
    ASSERT_TRUE (bt->checkButton.isEnabled());
    bt->buttonClicked (&bt->checkButton);
    ASSERT_EQ (module->state(), BluetoothUpdateWorkflow::State::checking);
    EXPECT_TRUE (bt->cancelButton.isVisible());
    // After the cancel, the panel must be at rest again: Cancel and the progress bar hidden, Check
    // enabled, and the device tab's Check button enabled too.
    bt->cancelButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (module->state(), BluetoothUpdateWorkflow::State::idle);
    EXPECT_FALSE (bt->cancelButton.isVisible());
    EXPECT_FALSE (bt->isProgressBarShown());
    EXPECT_TRUE (bt->checkButton.isEnabled());
    EXPECT_TRUE (w.content->devicePanel()->checkFirmwareButtonComponent().isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Long addresses

TEST (UpdateAddressLength, AddressesAboveTwoKilobytesAreRefusedWithAReason)
{
    const juce::String base ("https://update.brenna.example/");
    // padded builds an address of exactly the given length by filling the base out with 'a'.
    const auto padded = [&] (int length) { return base + juce::String::repeatedString ("a", length - base.length()); };
    // The address at maxLength is accepted and one character more is refused, so the limit itself
    // is allowed.
    EXPECT_TRUE (UpdateServerAddress::refusalReason (padded (UpdateServerAddress::maxLength)).isEmpty());
    for (int length : { UpdateServerAddress::maxLength + 1, 15 * 1024, 1024 * 1024 })
    {
        SCOPED_TRACE (length);
        const auto address = padded (length);
        // Each entry point refuses an over-long address: refusalReason gives the text, normalise
        // gives an empty string, set fails, isWellFormed is false and followableRedirect gives an
        // empty string.
        EXPECT_EQ (UpdateServerAddress::refusalReason (address),
                   "The update server address is too long (more than 2048 characters).");
        EXPECT_TRUE (UpdateServerAddress::normalise (address).isEmpty());
        EXPECT_FALSE (UpdateServerAddress::set (address, UpdateServerAddress::Source::commandLine));
        EXPECT_FALSE (UpdateServerAddress::isWellFormed (address));
        EXPECT_TRUE (UpdateServerAddress::followableRedirect (base, address).isEmpty());
    }
    // pointNowhere ends the test as each Bench does when it is destroyed.
    pointNowhere();
}

} // namespace UpdateNetworkTestsFile
