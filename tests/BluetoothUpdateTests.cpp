/*
 * Exercises the Bluetooth module update at three levels: the programmer that turns an image into
 * blocks and advances on each acknowledgement, the image checks with their numeric codes and
 * texts, and the full window flow from the check button until the module holds the new image. The
 * first level drives BluetoothProgrammer directly through a link that only records requests,
 * blocks, status and the final result. The window tests build a WindowRig with a simulated
 * keyboard and a local update server. They then move time with pump and tick, so replies, timeouts
 * and message-loop callbacks happen in a fixed order.
 */
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "link/SysEx.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/ModuleImages.h"
#include "sim/SimulatedRig.h"
#include "update/BluetoothProgrammer.h"
#include "update/BluetoothUpdateWorkflow.h"
#include "update/FirmwareImageCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace BluetoothUpdateTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
// The programming run's link, recording what would be sent and shown.
struct FakeModuleLink : BluetoothProgrammerLink
{
    // Records only the request code; the returned 0 is the handle that sendBuiltRequest later
    // receives, and this link ignores it.
    int buildModuleRequest (uint8_t code, uint8_t) override
    {
        built.push_back (code);
        return 0;
    }
    void sendBuiltRequest (int) override { ++sentBuilt; }
    // Each assembled block is kept as its own byte vector so tests can index into a block, for
    // example blocks[1][6] for the second block's count byte.
    void sendAssembled (const uint8_t* bytes, int size, uint8_t, int) override { blocks.emplace_back (bytes, bytes + size); }
    // Returns 5, the same product byte that acknowledgement() places after its four leading bytes
    // and that the direct buildBlock calls below pass in.
    uint8_t requestProductByte() const override { return 5; }
    float bootLoaderVersion() const override { return 2.1f; }
    bool keyboardConnected() const override { return true; }
    // panelsEnabled mirrors the last keyboardUsable call, so tests see the panels disabled while a
    // run is active and re-enabled after it ends, whether it succeeded or failed.
    void keyboardUsable (bool usable) override { panelsEnabled = usable; }
    void keyboardClaimed() override {}
    void keyboardReleased() override {}
    void setBluetoothStatus (const juce::String& text, StatusTone) override { status = text; }
    void setBluetoothProgress (double) override {}
    void showBluetoothWarning (bool) override {}
    // Sets all three fields together, and nothing in the link clears finished once it is set.
    void bluetoothUpdateFinished (bool ok, const juce::String& text) override
    {
        finished = true;
        success = ok;
        message = text;
    }

    std::vector<uint8_t> built;
    int sentBuilt = 0;
    std::vector<std::vector<uint8_t>> blocks;
    // panelsEnabled starts true so a test can tell that startBluetoothUpdate actively disabled the
    // panels.
    bool panelsEnabled = true, finished = false, success = false;
    juce::String status, message;
};

// Builds a complete reply with the link's leading bytes and product byte; status 0 is what the
// tests treat as success, and code can be changed to make the reply answer something else.
std::vector<uint8_t> acknowledgement (uint8_t status, uint8_t code = 0x51)
{
    return { 0xF0, 0x00, 0x20, 0x63, 0x0F, 5, code, status, 0xF7 };
}
} // namespace

// --- The blocks and the acknowledgements ----------------------------------------------------------

TEST (BluetoothProgramming, BlocksCarryNibblePairsPaddingAndA7BitChecksum)
{
    // Two full 64-byte blocks plus a 6-byte tail; the i*37+5 fill makes neighbouring bytes differ,
    // so a swapped or shifted nibble would change the encoding.
    std::vector<uint8_t> image (64 + 64 + 6);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (uint8_t) (i * 37 + 5);
    // Fixed first bytes give a known expectation: 0x12 becomes nibbles 0x02, 0x01 and 0xAB becomes
    // 0x0B, 0x0A, low nibble first.
    image[0] = 0x12;
    image[1] = 0xAB;

    size_t advance = 0;
    auto first = BluetoothProgrammer::buildBlock (image, 0, 5, advance);
    // Seven header bytes, then each of the 64 image bytes as two nibble bytes (128), then one
    // checksum byte; what buildBlock returns starts with 0x00 and has no closing 0xF7.
    ASSERT_EQ (first.size(), 7u + 128u + 1u);
    // advance tells the caller how far to move its image offset; for a full block it equals the 64
    // bytes consumed.
    EXPECT_EQ (advance, 64u);
    EXPECT_EQ (std::vector<uint8_t> (first.begin(), first.begin() + 11),
               (std::vector<uint8_t> { 0x00, 0x20, 0x63, 0x0F, 5, 0x12, 64, 0x02, 0x01, 0x0B, 0x0A }));
    // The checksum covers only the nibble bytes, from index 7 up to but not including the checksum
    // itself, keeping the low 7 bits of their sum.
    int sum = 0;
    for (size_t i = 7; i + 1 < first.size(); ++i)
        sum += first[i];
    EXPECT_EQ (first.back(), (uint8_t) (sum & 0x7F));

    // The last block and its padding: n mod 4 zero pairs, counted in the count byte.
    const struct
    {
        size_t tail, count;
    } tails[] = { { 6, 8 }, { 5, 6 }, { 4, 4 }, { 1, 2 } };
    for (const auto& t : tails)
    {
        SCOPED_TRACE (t.tail);
        // Only the last block is built here, by starting at offset 128; for example, tail 6 gives
        // 6 data bytes plus 6 mod 4 = 2 zero bytes, so the count byte and the advance are both 8.
        std::vector<uint8_t> img (128 + t.tail, 0x3C);
        auto last = BluetoothProgrammer::buildBlock (img, 128, 5, advance);
        EXPECT_EQ (last[6], t.count);
        EXPECT_EQ (advance, t.count);
        ASSERT_EQ (last.size(), 7u + 2 * t.count + 1u);
        // The padding after the real nibble pairs must be zero; for tail 5 that is indices 17 and
        // 18, one pair.
        for (size_t i = 7 + 2 * t.tail; i < 7 + 2 * t.count; ++i)
            EXPECT_EQ (last[i], 0);
        // Each fill byte 0x3C is encoded low nibble first, so the first pair is 0x0C then 0x03
        // whatever the tail length.
        EXPECT_EQ (last[7], 0x0C);
        EXPECT_EQ (last[8], 0x03);
    }
}

TEST (BluetoothProgramming, TheRunEndsAfterTheLastBlocksAcknowledgement)
{
    FakeModuleLink link;
    BluetoothProgrammer run (link);
    run.setImage (std::vector<uint8_t> (64 + 6, 0x21));
    // Start returns 0 once the request is out; the run then blocks the panels and sends only the
    // start request, before any block.
    ASSERT_EQ (run.startBluetoothUpdate(), 0);
    EXPECT_FALSE (link.panelsEnabled);
    EXPECT_EQ (link.built, std::vector<uint8_t> { sysex::request::bluetoothStart });

    // One success reply is reused for every step because the run moves forward only on
    // acknowledgements, one step per call below.
    auto ack = acknowledgement (0);
    run.acknowledge (ack.data(), (int) ack.size()); // start -> block 1
    run.acknowledge (ack.data(), (int) ack.size()); // block 1 -> block 2 (6 bytes, count 8)
    ASSERT_EQ (link.blocks.size(), 2u);
    EXPECT_EQ (link.blocks[1][6], 8);
    // The offset goes 0, then 64 after block 1, then 72 after block 2, whose count of 8 includes
    // two padding bytes; this passes the 70-byte image, so the next acknowledgement sends the
    // finish request instead of a third block.
    EXPECT_EQ (run.imageOffset(), 72u); // past the image's 70 bytes
    run.acknowledge (ack.data(), (int) ack.size()); // block 2 -> finish
    EXPECT_EQ (link.built.back(), sysex::request::bluetoothFinish);
    EXPECT_EQ (run.state(), BluetoothProgrammer::finishing);
    // The finish request's own acknowledgement completes the run: only then does the link hear
    // success and get the panels back.
    run.acknowledge (ack.data(), (int) ack.size());
    EXPECT_TRUE (link.finished && link.success);
    EXPECT_EQ (link.message, "BLUETOOTH IC SUCCESSFULLY UPGRADED");
    EXPECT_TRUE (link.panelsEnabled);
    EXPECT_FALSE (run.firmwareReady()); // an image serves one run
}

TEST (BluetoothProgramming, BadAcknowledgementsEndTheRunWithTheirText)
{
    const struct
    {
        std::vector<uint8_t> reply;
        const char* reason;
    } cases[] = {
        { acknowledgement (0, 0x51 | 0x20), "Wrong command sequence" },
        { { 0xF0, 0x00, 0x20, 0x63, 0x0F, 5, 0x51, 0, 0 }, nullptr }, // no F7 where it belongs
        { acknowledgement (5), nullptr },                            // the module refused
    };
    for (const auto& c : cases)
    {
        FakeModuleLink link;
        BluetoothProgrammer run (link);
        // 300 bytes make several blocks, so the bad reply arrives while blocks are still being
        // sent rather than at the finish step.
        run.setImage (std::vector<uint8_t> (300, 0x21));
        ASSERT_EQ (run.startBluetoothUpdate(), 0);
        auto ok = acknowledgement (0);
        // The first good reply answers the start request and sends block 1; the case's reply then
        // answers that block.
        run.acknowledge (ok.data(), (int) ok.size());
        run.acknowledge (c.reply.data(), (int) c.reply.size());
        EXPECT_TRUE (link.finished);
        EXPECT_FALSE (link.success);
        EXPECT_TRUE (link.message.startsWith ("ERROR WHILE UPGRADING BLUETOOTH IC\n\n"));
        EXPECT_TRUE (link.message.endsWith ("\n\nPower OFF then ON and try again"));
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (link.message.contains (c.reason)) << link.message;
        }
        // The status line shows just the header, while the finish message also carries the reason
        // and the power-cycle advice.
        EXPECT_EQ (link.status, "ERROR WHILE UPGRADING BLUETOOTH IC");
        EXPECT_TRUE (link.panelsEnabled);

        // Later acknowledgements change nothing.
        const auto blocks = link.blocks.size();
        // Once failed, the run ignores acknowledgements, so no further block goes out.
        run.acknowledge (ok.data(), (int) ok.size());
        EXPECT_EQ (link.blocks.size(), blocks);
    }
}

// --- The image check ------------------------------------------------------------------------------

namespace
{
// Announces exactly what the image holds, its length and byte sum, so each check case can change
// one field to trigger one code.
FirmwareInfo announcedModule (const std::vector<uint8_t>& image, float version = 1.6f)
{
    FirmwareInfo info;
    info.version = version;
    info.info = "x";
    info.changes = "y";
    info.length = (int) image.size();
    info.checksum = firmwareimage::byteSum (image.data(), image.size());
    return info;
}

int checkModule (const std::vector<uint8_t>& image, const FirmwareInfo& info)
{
    return firmwareimage::checkBluetoothImage (image.data(), image.size(), info);
}
} // namespace

TEST (BluetoothImageCheck, OrderedChecksAndTheirCodes)
{
    // Reference image for which every announced field matches and the check returns 0; each
    // following case breaks one thing.
    const auto good = makeModuleImage (37, 1, 6, 4000);
    EXPECT_EQ (checkModule (good, announcedModule (good)), 0);

    auto info = announcedModule (good);
    // An announced length one short of the real 4000 bytes gives code 1.
    info.length = 3999;
    EXPECT_EQ (checkModule (good, info), 1);
    // Only the announced version differs here, giving code 2.
    EXPECT_EQ (checkModule (good, announcedModule (good, 1.7f)), 2);

    auto firstWord = good;
    // Changing byte 3 also changes the byte sum while the announcement keeps the good image's sum,
    // so the result 4 shows the first-word check runs before the checksum check.
    firstWord[3] = 0x03;
    EXPECT_EQ (checkModule (firstWord, announcedModule (good)), 4) << "checked before the checksum";

    info = announcedModule (good);
    info.checksum += 256; // the 8-bit sum never equals an announced value above 255
    EXPECT_EQ (checkModule (good, info), 3);

    // The limit is inclusive: one byte over gives 5, while exactly bluetoothSizeLimit passes.
    const auto big = makeModuleImage (37, 1, 6, firmwareimage::bluetoothSizeLimit + 1);
    EXPECT_EQ (checkModule (big, announcedModule (big)), 5);
    const auto largest = makeModuleImage (37, 1, 6, firmwareimage::bluetoothSizeLimit);
    EXPECT_EQ (checkModule (largest, announcedModule (largest)), 0);

    // Refusals read as text.
    const std::string refusal = "ERROR:FILE_FW_DOES_NOT_EXIST_ON_SERVER";
    // A refusal arriving as the download body is recognised as text and gets code 9 rather than
    // failing one of the byte checks.
    const std::vector<uint8_t> text (refusal.begin(), refusal.end());
    EXPECT_EQ (checkModule (text, announcedModule (good)), 9);
    // An empty image gives 6 although its length also differs from the announced 4000, so
    // emptiness is checked before length.
    EXPECT_EQ (checkModule ({}, announcedModule (good)), 6);
}

TEST (BluetoothImageCheck, TheMarkerScanStopsAtTheEnd)
{
    // A whole marker wins; without one, the byte after the last "|=" counts; at the very end,
    // a "|=" with nothing after it is not read past.
    std::vector<uint8_t> image (300, 0x41);
    image[10] = '|', image[11] = '=', image[12] = 0x15;  // a pair without its "=|"
    image[40] = '|', image[41] = '=', image[42] = 0x16;  // another
    // With two unterminated pairs, the later one, at 40, gives the result.
    EXPECT_EQ (firmwareimage::bluetoothVersionByte (image.data(), image.size()), 0x16);
    image[100] = '|', image[101] = '=', image[102] = 0x17, image[104] = '=', image[105] = '|';
    EXPECT_EQ (firmwareimage::bluetoothVersionByte (image.data(), image.size()), 0x17);

    std::vector<uint8_t> tail (300, 0x41);
    // The value byte is the image's last byte, so the scan must read up to the final index.
    tail[297] = '|', tail[298] = '=', tail[299] = 0x16; // the marker's start in the last bytes
    EXPECT_EQ (firmwareimage::bluetoothVersionByte (tail.data(), tail.size()), 0x16);
    // Indices 297 and 298 now hold "||", and the only "|=" fills the last two bytes with nothing
    // after it, so no pair qualifies and the result is 0.
    tail[298] = '|', tail[299] = '=';
    EXPECT_EQ (firmwareimage::bluetoothVersionByte (tail.data(), tail.size()), 0);
    // A zero size reads nothing and gives 0.
    EXPECT_EQ (firmwareimage::bluetoothVersionByte (tail.data(), 0), 0);
}

TEST (BluetoothImageCheck, TextsForEveryCode)
{
    // Codes 1 to 9 below share this prefix; 11 and 12 stand alone.
    const juce::String p ("Error While downloading Bluetooth firmware file\n");
    const std::pair<int, juce::String> texts[] = {
        { 1, p + "Unexpected file size\nExpected: 24000\nReceived: 23900" },
        { 2, p + "Firmware version not found in the file" },
        { 3, p + "File checksum mismatch" },
        { 4, p + "Corrupted first word" },
        { 5, p + "Firmware size is out of range" },
        { 6, p + "File was empty" },
        { 7, p + "Wrong firmware size found on server" },
        { 8, p + "User does not exist in server bases" },
        { 9, p + "Requested firmware does not exist in server bases" },
        { 11, "Cannot establish an internet connection to Brenna server\nPlease try again later" },
        { 12, "Unknown error" },
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ (firmwareimage::bluetoothErrorText (code, 24000, 23900), text) << code;
}

TEST (BluetoothImageCheck, FixedChecksumsAreThoseOfTheServersImages)
{
    LocalUpdateServer server;
    for (int keys : { 25, 37 })
    {
        // Only the Sky names have a module image on the server, as the empty result for plain
        // Dorva37 below shows.
        const auto image = server.moduleImageFor (keys == 25 ? "Dorva25-Sky" : "Dorva37-Sky");
        ASSERT_FALSE (image.empty());
        // The workflow's built-in checksum for each key count must equal the byte sum of the image
        // the server hands out; the download request sends it as newFwChecksum.
        EXPECT_EQ (BluetoothUpdateWorkflow::fixedChecksum (keys), firmwareimage::byteSum (image.data(), image.size()));
        EXPECT_EQ (moduleImageVersion (image), 16);
    }
    EXPECT_TRUE (server.moduleImageFor ("Dorva37").empty());
    // A key count with no Sky image gets -1.
    EXPECT_EQ (BluetoothUpdateWorkflow::fixedChecksum (49), -1);
}

// --- The window, the link and the local server ---------------------------------------------------

namespace
{
struct ModuleWindow : test::WindowRig
{
    explicit ModuleWindow (KeyboardSimulator::Config config) : WindowRig (served (true))
    {
        // Adding the keyboard starts its connection exchange; runUntilIdle must finish it before
        // the window is usable.
        keyboard = &rig.addKeyboard (config);
        EXPECT_TRUE (rig.runUntilIdle());
        ticks (25); // the progress overlay's countdown gives the panels back
        // Selecting the Bluetooth tab and then polling lets the panel read the module's info, so
        // isModuleInfoReceived holds when the tests begin.
        content->tabBar().setCurrentTabIndex (MainContent::bluetoothTab);
        poll();
    }

    BluetoothPanel& bt() { return *content->bluetoothPanel(); }
    void poll()
    {
        // Calls the panel's timer directly instead of waiting for it, then pumps so the keyboard's
        // replies reach the app before the caller looks.
        bt().timerCallback();
        rig.pump();
    }
    juce::String status() { return bt().statusLabel.getText(); }
    using State = BluetoothUpdateWorkflow::State;
    State state() { return content->bluetoothUpdate()->state(); }

    // The check button, the confirmation answered; true once the image is handed to the link.
    bool checkAndAccept()
    {
        // Returns false at once if no confirmation question appears; otherwise it answers yes and
        // waits until the download ends one way or the other.
        bt().buttonClicked (&bt().checkButton);
        if (! runMessageLoopUntil ([&] { return ! rig.notifier.questions.empty(); }))
            return false;
        rig.notifier.answer (true);
        runMessageLoopUntil ([&] { return state() != State::downloading; });
        // Any state other than handedOver after the download counts as the image not reaching the
        // programming run.
        return state() == State::handedOver;
    }

    // Acknowledgements are taken as they come, one tick of time between them.
    void runProgramming()
    {
        // The 2000 passes bound the loop, so a run that never ends fails the test instead of
        // hanging.
        auto& run = rig.controller->bluetoothRun();
        for (int i = 0; i < 2000 && run.bluetoothUpdateRunning(); ++i)
        {
            // Pumping first delivers any pending acknowledgement; a tick follows only while the
            // run is still going, so time moves just enough for the next reply or for a timeout.
            rig.pump();
            if (run.bluetoothUpdateRunning())
                rig.tick();
        }
        // A final pump delivers whatever the run's end posted.
        rig.pump();
    }

    bool hasBox (const juce::String& title, const juce::String& text) const
    {
        // Title and text must both match exactly; a partial match does not count.
        return std::any_of (rig.notifier.boxes.begin(), rig.notifier.boxes.end(),
                            [&] (const auto& b) { return b.title == title && b.text == text; });
    }

    KeyboardSimulator* keyboard = nullptr;
};
} // namespace

TEST (BluetoothUpdateWindow, EverySkyModelGetsItsModuleUpdated)
{
    const struct
    {
        Model model;
        int keys;
        const char* title;
    } models[] = { { Model::DorvaSky25, 25, "Dorva Sky 25 Bluetooth Firmware" },
                   { Model::DorvaSky37, 37, "Dorva Sky 37 Bluetooth Firmware" } };
    // Two models times two boot-loader versions give four separate windows, each starting from
    // module firmware 1.5.
    for (const auto& m : models)
        for (float bootLoader : { 1.6f, 2.1f })
        {
            SCOPED_TRACE (juce::String (m.title) + " boot loader " + juce::String (bootLoader));
            ModuleWindow w (KeyboardSimulator::Config::of (m.model, 2.1f, bootLoader));
            ASSERT_TRUE (w.bt().isModuleInfoReceived());
            EXPECT_FLOAT_EQ (w.bt().moduleFirmware(), 1.5f);

            ASSERT_TRUE (w.checkAndAccept()) << w.status();
            const auto& q = w.rig.notifier.questions[0];
            EXPECT_EQ (q.title, m.title);
            EXPECT_EQ (q.text, "A newer version of firmware is available\n\nYour keyboard Bluetooth firmware is V1.5\n"
                               "Latest Bluetooth firmware is V1.6\nWhat's new:\nfix the issue of midi status\n"
                               "Would you like to upgrade it now ?");
            // Filtering on fwUpgrader/ leaves exactly the check request and the download request.
            auto reqs = w.server->requests(); // the firmware requests, without the usage log
            reqs.erase (std::remove_if (reqs.begin(), reqs.end(),
                                        [] (const auto& r) { return r.path.find ("fwUpgrader/") == std::string::npos; }),
                        reqs.end());
            ASSERT_EQ (reqs.size(), 2u);
            EXPECT_EQ (reqs[0].params.at ("bleFw"), "1");
            EXPECT_EQ (reqs[1].params.at ("bleFw"), "1");
            // The download request carries the workflow's fixed checksum for the key count as
            // text, and no appVer parameter.
            EXPECT_EQ (reqs[1].params.at ("newFwChecksum"),
                       juce::String (BluetoothUpdateWorkflow::fixedChecksum (m.keys)).toStdString());
            EXPECT_EQ (reqs[1].params.count ("appVer"), 0u);
            // Only the module run is armed; its acknowledgements are taken as they arrive.
            EXPECT_FALSE (w.rig.controller->firmwareRun().firmwareReady());
            w.runProgramming();
            EXPECT_FALSE (w.rig.controller->bluetoothRun().bluetoothUpdateRunning());
            // The simulated keyboard must end up holding, byte for byte, the image the server
            // serves for that model.
            EXPECT_EQ (w.keyboard->programmedModuleImage(), w.server->moduleImageFor (m.keys == 25 ? "Dorva25-Sky" : "Dorva37-Sky"));
            EXPECT_TRUE (w.hasBox ("Dorva Info", "BLUETOOTH IC SUCCESSFULLY UPGRADED"));
            EXPECT_TRUE (w.content->sensitivityPanel()->isEnabled());
            EXPECT_FALSE (w.bt().warningLabel.isVisible());
            EXPECT_FALSE (w.bt().statusLabel.isVisible()); // the box was closed
            EXPECT_TRUE (w.bt().checkButton.isEnabled());

            // The next poll reads the module's new version.
            EXPECT_FALSE (w.bt().isModuleInfoReceived());
            w.poll();
            EXPECT_TRUE (w.bt().isModuleInfoReceived());
            EXPECT_FLOAT_EQ (w.bt().moduleFirmware(), 1.6f);
            EXPECT_EQ (w.bt().firmwareValue.getText().contains ("1.6"), true) << w.bt().firmwareValue.getText();
        }
}

TEST (BluetoothUpdateWindow, ComparisonMessagesAndCancel)
{
    const struct
    {
        int major, minor;
        const char* text;
    } cases[] = {
        { 1, 6, "You already have the latest available firmware\n\nYour keyboard Bluetooth firmware is V1.6\n"
                "Latest Bluetooth firmware is V1.6\n\nWould you like to upgrade it anyway ?" },
        { 1, 8, "You already have a newer Bluetooth firmware version than the latest available !\n\n"
                "Your keyboard Bluetooth firmware is V1.8\nLatest Bluetooth firmware is V1.6\n\n"
                "Would you like to upgrade it anyway ?" },
    };
    for (const auto& c : cases)
    {
        ModuleWindow w (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f));
        // Copy, edit and write back the module description, then reset and poll so the panel holds
        // the changed version before the check.
        auto module = w.keyboard->bluetoothModule();
        module.firmwareMajor = c.major;
        module.firmwareMinor = c.minor;
        w.keyboard->setBluetoothModule (module);
        w.bt().resetModuleInfo();
        w.poll();
        ASSERT_TRUE (w.bt().isModuleInfoReceived());

        w.bt().buttonClicked (&w.bt().checkButton);
        // While the check runs, the status shows this text and the button is disabled, so it
        // cannot be clicked a second time.
        EXPECT_EQ (w.status(), "Checking latest available Bluetooth firmware ... Please wait");
        EXPECT_FALSE (w.bt().checkButton.isEnabled());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.rig.notifier.questions.empty(); }));
        EXPECT_EQ (w.rig.notifier.questions[0].text, c.text);
        // Declining returns to idle and never requests downloadFirmware.
        w.rig.notifier.answer (false);
        EXPECT_EQ (w.state(), ModuleWindow::State::idle);
        EXPECT_FALSE (w.bt().statusLabel.isVisible());
        EXPECT_TRUE (w.bt().checkButton.isEnabled());
        EXPECT_EQ (w.server->countRequests ("downloadFirmware"), 0);
    }
}

TEST (BluetoothUpdateWindow, DownloadFaultsAreShownAndNothingIsProgrammed)
{
    const struct
    {
        LocalUpdateServer::Fault fault;
        const char* text;
    } cases[] = {
        { LocalUpdateServer::Fault::altered, "Error While downloading Bluetooth firmware file\nFile checksum mismatch" },
        { LocalUpdateServer::Fault::truncated,
          "Error While downloading Bluetooth firmware file\nUnexpected file size\nExpected: 24000\nReceived: 23900" },
        // The announced length is checked before the size limit.
        { LocalUpdateServer::Fault::oversized,
          "Error While downloading Bluetooth firmware file\nUnexpected file size\nExpected: 24000\nReceived: 262400" },
        { LocalUpdateServer::Fault::empty, "Error While downloading Bluetooth firmware file\nFile was empty" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ModuleWindow w (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 2.1f));
        // Only the downloadFirmware endpoint is faulted, so the check and the question succeed and
        // the failure comes from the image check after the download.
        w.server->setFault (c.fault, "downloadFirmware");
        EXPECT_FALSE (w.checkAndAccept());
        EXPECT_EQ (w.status(), c.text);
        // The same text goes to the status line and to an error box titled with the model name.
        EXPECT_TRUE (w.hasBox ("Dorva Sky 25 Error", c.text));
        EXPECT_FALSE (w.bt().isProgressBarShown());
        EXPECT_TRUE (w.bt().checkButton.isEnabled());
        // After a rejected image, no Bluetooth run is armed or running.
        EXPECT_FALSE (w.rig.controller->bluetoothRun().firmwareReady());
        EXPECT_FALSE (w.rig.controller->bluetoothRun().bluetoothUpdateRunning());
    }
}

TEST (BluetoothUpdateWindow, ACheckWithoutAnswerIsShownAsAnError)
{
    ModuleWindow w (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f));
    // The fault here names no endpoint, and the check request itself fails before any version can
    // be compared.
    w.server->setFault (LocalUpdateServer::Fault::empty); // an error page: UpdateHttpStatus
    w.bt().buttonClicked (&w.bt().checkButton);
    // Waits only until the state leaves checking; the error box must already be there by then.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.state() != ModuleWindow::State::checking; }));
    EXPECT_TRUE (w.hasBox ("Error", "Error while searching latest available Bluetooth firmware\n\n"
                                    "Please check your Internet connexion"));
    EXPECT_TRUE (w.rig.notifier.questions.empty());
    EXPECT_TRUE (w.bt().checkButton.isEnabled());
}

TEST (BluetoothUpdateWindow, ATimeOutOrARefusalEndsTheRunWithTheirMessage)
{
    const struct
    {
        KeyboardSimulator::FaultKind kind;
        int value;
        int afterReplies; // counted from the start request's acknowledgement
    } cases[] = { { KeyboardSimulator::FaultKind::Drop, 0, 5 },
                  { KeyboardSimulator::FaultKind::Status, 5, 3 },
                  { KeyboardSimulator::FaultKind::UnplugAfter, 0, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.kind);
        ModuleWindow w (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f));
        // Each fault is scheduled by reply number, counted on from the replies already sent while
        // the window was set up, so it lands partway through programming: a dropped reply, a
        // refusal with status 5, or an unplug.
        w.keyboard->addFault ({ c.kind, w.keyboard->replyCount() + c.afterReplies, c.value });
        ASSERT_TRUE (w.checkAndAccept()) << w.status();
        w.runProgramming();
        for (int i = 0; i < 10; ++i)
            w.rig.tick();

        EXPECT_FALSE (w.rig.controller->bluetoothRun().bluetoothUpdateRunning());
        const auto box = std::find_if (w.rig.notifier.boxes.begin(), w.rig.notifier.boxes.end(),
                                       [] (const auto& b) { return b.title == "Dorva Info"; });
        ASSERT_NE (box, w.rig.notifier.boxes.end());
        EXPECT_TRUE (box->text.startsWith ("ERROR WHILE UPGRADING BLUETOOTH IC\n\n")) << box->text;
        EXPECT_TRUE (box->text.endsWith ("\n\nPower OFF then ON and try again"));
        // A failed run leaves the keyboard with no programmed module image.
        EXPECT_TRUE (w.keyboard->programmedModuleImage().empty());
        // With the keyboard unplugged, the panels and the button are not asserted.
        if (c.kind != KeyboardSimulator::FaultKind::UnplugAfter)
        {
            EXPECT_TRUE (w.content->sensitivityPanel()->isEnabled());
            EXPECT_TRUE (w.bt().checkButton.isEnabled());
        }
    }
}

TEST (BluetoothUpdateWindow, AKeyboardThatGoesAwayBeforeTheDownloadStopsQuietly)
{
    ModuleWindow w (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 2.1f));
    w.bt().buttonClicked (&w.bt().checkButton);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.rig.notifier.questions.empty(); }));
    // The keyboard leaves while the confirmation question is still open.
    w.keyboard->unplug();
    for (int i = 0; i < 3; ++i)
        w.rig.tick();
    // Within three ticks the workflow notices the missing keyboard and drops back to idle, before
    // any answer.
    EXPECT_EQ (w.state(), ModuleWindow::State::idle);
    w.rig.notifier.answer (true);
    // A yes given after the workflow went idle starts no download and arms nothing.
    EXPECT_EQ (w.server->countRequests ("downloadFirmware"), 0);
    EXPECT_FALSE (w.rig.controller->bluetoothRun().firmwareReady());
}

} // namespace BluetoothUpdateTestsFile
