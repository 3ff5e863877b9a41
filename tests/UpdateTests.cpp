/*
 * Exercises the firmware update path from the update server's replies to a finished upgrade. It
 * covers reply parsing and request building, the choice of server address, the checks on a
 * downloaded image, the update workflow against a local loopback server and a simulated keyboard,
 * the usage log and product-name lookups, and the real window content running a whole update.
 * Helper functions build a sample request context, and announced firmware information whose length
 * and checksum match a given image. UpdateBench and UpdateWindow wire a server, a keyboard rig and
 * the update code together, point the server address at the local server, and leave a dead
 * loopback address behind. Workflow tests keep one order: checkNewFirmware, wait out the checking
 * state, answer the question box, wait out downloading, then inspect the state, the status history
 * and what was handed over.
 */
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "app/StatusToneColours.h"
#include "sim/FirmwareImages.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"
#include "update/FirmwareImageCheck.h"
#include "update/UpdateRequests.h"
#include "update/UpdateWorkflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace UpdateTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
// Tests never reach beyond this computer: between tests the update server is a loopback port where
// nothing listens (the test runner starts with it too).
void leaveServer()
{
    // Resetting first drops any address an earlier test set, so the set that follows is the one in
    // force whatever its source.
    UpdateServerAddress::reset();
    // Port 9 on loopback is the address where nothing listens, so a request made between tests
    // fails locally.
    UpdateServerAddress::set ("http://127.0.0.1:9/", UpdateServerAddress::Source::commandLine);
}

// The expected request strings below contain these values verbatim. The spaces in the system and
// host names show how values are escaped, and the two MAC addresses show that only the first
// becomes the udid.
RequestContext sampleContext()
{
    RequestContext c;
    c.operatingSystem = "Linux Debian 12";
    c.is64Bit = true;
    c.language = "fr";
    c.hostName = "studio pc";
    c.macAddresses = { "0a-1b-2c-3d-4e-5f", "11-22-33-44-55-66" };
    c.productName = "Dorva37 USB";
    c.serialNumber = "001122334455667788990011";
    // Both versions appear as "2.1" in fwVersion and blVersion, so the formatting of the float is
    // part of what the tests pin down.
    c.firmwareVersion = 2.1f;
    c.bootLoaderVersion = 2.1f;
    return c;
}

// Length and checksum agree with the image by construction, so a test can change one field and
// provoke exactly one refusal. The default 2.4 is the version the tests build their images with.
FirmwareInfo announced (const std::vector<uint8_t>& image, float version = 2.4f)
{
    FirmwareInfo info;
    info.version = version;
    info.info = "x";
    info.changes = "y";
    info.length = (int) image.size();
    // The checks compare this sum as it is, so adding 256 to it later is enough to force a
    // mismatch.
    info.checksum = firmwareimage::byteSum (image.data(), image.size());
    return info;
}

// Zero means the image is accepted. Nonzero codes are the ones errorText turns into messages in
// TextsForEveryCode.
int check (const std::vector<uint8_t>& image, const FirmwareInfo& info, float bootLoader)
{
    return firmwareimage::checkFirmwareImage (image.data(), image.size(), info, bootLoader);
}

// Lets a server reply text be fed to the image check as if it were a downloaded file.
std::vector<uint8_t> bytesOf (const std::string& text) { return { text.begin(), text.end() }; }
} // namespace

// ---------------------------------------------------------------------------------------------
// Reply parsing and requests

TEST (UpdateReplies, FirmwareInformationIsParsedIntoFiveFields)
{
    // Reused for every parse; each successful parse overwrites the fields checked just after it.
    FirmwareInfo info;
    // The fields come from the value attribute. "a||fix" collapses, which gives version 2.4, info
    // "a", changes "fix", length 4000 and checksum 12. The pipes after the closing quote are
    // ignored.
    ASSERT_TRUE (updaterequests::parseFirmwareInfo (
        "<html><input id=\"newFwInfos\" value=\"2.4|a||fix|4000|12\" /> trailing | | |</html>", info));
    EXPECT_FLOAT_EQ (info.version, 2.4f);
    EXPECT_EQ (info.info, "a");
    EXPECT_EQ (info.changes, "fix");
    EXPECT_EQ (info.length, 4000);
    EXPECT_EQ (info.checksum, 12);

    // Without the marker the whole body counts.
    ASSERT_TRUE (updaterequests::parseFirmwareInfo ("  2.5|b|c|48900|200 \n", info));
    EXPECT_FLOAT_EQ (info.version, 2.5f);
    EXPECT_EQ (info.checksum, 200);

    // Each reply must be refused whether it has too few characters, the wrong field count after
    // collapsing, or no pipe fields at all; a trailing pipe makes an empty sixth field.
    const char* refused[] = {
        "",
        "2|a|b|3|4",                         // ten characters or fewer
        "2.4|a|fix|4000",                    // four fields
        "2.4|a|fix|4000|12|7",               // six fields
        "<html><body>Internal Server Error</body></html>",
        "id=\"newFwInfos\" value=\"2.4|a||fix|4000\" />", // "||" collapses: four fields
        "2.4|a|fix|4000|12|",                                 // a trailing empty sixth field
    };
    // Streaming the reply names the case that failed.
    for (auto* r : refused)
        EXPECT_FALSE (updaterequests::parseFirmwareInfo (r, info)) << r;

    // Empty fields count as fields ("|||" collapses to "||" in one pass).
    ASSERT_TRUE (updaterequests::parseFirmwareInfo ("2.4|a|fix|||12", info));
    EXPECT_EQ (info.length, 0);
    EXPECT_EQ (info.checksum, 12);
}

// When both markers say yes, the must-update notice wins over the new-version one. A value cut
// short to "ye" is not yes, and a bare "yes" without a marker counts for nothing.
TEST (UpdateReplies, UsageLogNoticesShowTheStrongestOnly)
{
    using updaterequests::AppNotice;
    const struct
    {
        const char* reply;
        AppNotice notice;
    } cases[] = {
        { "id=\"mustUpdateApp\" value=\"yes\" /> id=\"newAppAvailable\" value=\"yes\" />", AppNotice::mustUpdate },
        { "id=\"mustUpdateApp\" value=\"no\" /> id=\"newAppAvailable\" value=\"yes\" />", AppNotice::newVersion },
        { "id=\"mustUpdateApp\" value=\"no\" /> id=\"newAppAvailable\" value=\"no\" />", AppNotice::none },
        { "id=\"newAppAvailable\" value=\"yes", AppNotice::newVersion },
        { "id=\"mustUpdateApp\" value=\"ye", AppNotice::none },
        { "yes", AppNotice::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (updaterequests::noticeIn (c.reply), c.notice) << c.reply;
    // Only the prefix is compared, so the website address that follows can change without breaking
    // this test.
    EXPECT_TRUE (updaterequests::noticeText (AppNotice::newVersion)
                     .startsWith ("A new version of Dorva Studio is available, please visit Brenna website at "));
}

// The whole string is compared, so key order, appVer 3.53 and the fixed soft and fwType values are
// all part of the contract. prod is serverProductName of "Dorva37 USB", osRev is 64 from is64Bit,
// and bleFw=0 follows the second argument false.
TEST (UpdateRequests, EveryKeyInOrderWithItsFormat)
{
    auto c = sampleContext();
    EXPECT_EQ (updaterequests::firmwareCheckPath (c, false),
               "fwUpgrader/checkNewFirmware.php?appVer=3.53&udid=0a-1b-2c-3d-4e-5f&os=Linux%20Debian%2012&osRev=64"
               "&lang=fr&host=studio%20pc&prod=Dorva37&serialNb=001122334455667788990011&blVersion=2.1"
               "&fwVersion=2.1&bleFw=0&soft=DorvaStudio&fwType=Prod");

    // Only version, length and checksum of the latest firmware reach the download path.
    FirmwareInfo latest;
    latest.version = 2.4f;
    latest.length = 48900;
    latest.checksum = 90;
    // The download path carries the new version and the current versions together with the
    // announced length and checksum, taken from latest.
    EXPECT_EQ (updaterequests::firmwareDownloadPath (c, latest),
               "fwUpgrader/downloadFirmware.php?udid=0a-1b-2c-3d-4e-5f&prod=Dorva37&serialNb=001122334455667788990011"
               "&newFwVersion=2.4&fwVersion=2.1&blVersion=2.1&newFwLenght=48900&newFwChecksum=90&bleFw=0&appVer=3.53"
               "&soft=DorvaStudio&fwType=Prod");
    EXPECT_EQ (updaterequests::productNamePath ("ABC"), "iosApp/getProdNameFromSerial.php?serialNb=ABC&soft=DorvaStudio");

    // The usage log's values are escaped once more by the URL; the system name was escaped already.
    EXPECT_EQ (updaterequests::usageLogUrl ("https://s.example/", c).toString (true),
               "https://s.example/iosApp/simpleLogFromApp.php?appVer=3.53&udid=0a-1b-2c-3d-4e-5f"
               "&os=Linux%2520Debian%252012&osRev=64&lang=fr&prod=Dorva37%20USB&serialNb=001122334455667788990011"
               "&blVersion=2.1&fwVersion=2.1&host=studio%2520pc&soft=DorvaStudio");

    // No network adapter: "noUdid" in the firmware requests, no udid key in the log. No language: "en".
    c.macAddresses.clear();
    // An empty language turns into "en" in the requests.
    c.language = {};
    c.is64Bit = false;
    EXPECT_TRUE (updaterequests::firmwareCheckPath (c, true).contains ("&udid=noUdid&os="));
    EXPECT_TRUE (updaterequests::firmwareCheckPath (c, true).contains ("&osRev=32&lang=en&"));
    // The second argument true gives bleFw=1.
    EXPECT_TRUE (updaterequests::firmwareCheckPath (c, true).contains ("&bleFw=1&"));
    EXPECT_TRUE (updaterequests::firmwareDownloadPath (c, latest).startsWith ("fwUpgrader/downloadFirmware.php?udid=noUdid&"));
    // The usage log leaves the udid key out entirely, where the firmware requests send "noUdid".
    EXPECT_FALSE (updaterequests::usageLogUrl ("https://s.example/", c).toString (true).contains ("udid"));

    // Sky names become "DorvaNN-Sky" and USB names lose their suffix; any other name passes
    // through unchanged. The lowercase case shows that matching depends on case.
    const std::pair<const char*, const char*> products[] = { { "Dorva Sky 25", "Dorva25-Sky" },
                                                             { "Dorva Sky 37", "Dorva37-Sky" },
                                                             { "Dorva37 USB", "Dorva37" },
                                                             { "Dorva25 USB", "Dorva25" },
                                                             { "Dorva", "Dorva" },
                                                             { "dorva37 usb", "dorva37 usb" } };
    for (const auto& [name, prod] : products)
        EXPECT_EQ (updaterequests::serverProductName (name), prod);
}

TEST (UpdateRequests, BaseUrlIsHttpsOrLoopbackAndFollowsItsSources)
{
    const std::pair<const char*, const char*> cases[] = {
        { "https://update.brenna.example/", "https://update.brenna.example/" },
        { "https://mirror.example:8443/dorva", "https://mirror.example:8443/dorva/" },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/" },
        { "http://localhost:9", "http://localhost:9/" },
        { "http://[::1]:9/", "http://[::1]:9/" },
        { "http://update.brenna.example/", "" },   // plain HTTP off this computer
        { "http://127.0.0.1.evil.example/", "" },
        { "http://user@127.0.0.1/", "" },
        { "ftp://127.0.0.1/", "" },
        { "https://", "" },
        { "https://a.example/?x=1", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (UpdateServerAddress::normalise (in), out) << in;

    // After reset the default HTTPS address is in force again.
    UpdateServerAddress::reset();
    EXPECT_EQ (UpdateServerAddress::baseUrl(), "https://update.brenna.example/");
    // set reports whether the address was accepted. The settings-file address is accepted but does
    // not take effect, because the command-line source ranks higher.
    EXPECT_TRUE (UpdateServerAddress::set ("http://127.0.0.1:1234", UpdateServerAddress::Source::commandLine));
    EXPECT_TRUE (UpdateServerAddress::set ("https://settings.example/", UpdateServerAddress::Source::settingsFile));
    EXPECT_EQ (UpdateServerAddress::baseUrl(), "http://127.0.0.1:1234/"); // the command line outranks the file
    // A rejected address leaves the earlier one in place.
    EXPECT_FALSE (UpdateServerAddress::set ("http://plain.example/", UpdateServerAddress::Source::commandLine));
    EXPECT_EQ (UpdateServerAddress::baseUrl(), "http://127.0.0.1:1234/");
    // Restores the dead loopback address for the tests that follow.
    leaveServer();
}

// ---------------------------------------------------------------------------------------------
// Image checks

TEST (FirmwareImageCheck, RefusalTextsAndShortReplies)
{
    // A reply equal to one of the server's error texts gives 9, 8 or 7. Any other short reply,
    // including a near match with a newline, lowercase text, an empty body or 199 filler bytes,
    // gives 6. A 39-byte reply still gives 6 rather than the length code 1, so this test runs
    // before the length comparison.
    const std::pair<std::string, int> cases[] = {
        { "ERROR:FILE_FW_DOES_NOT_EXIST_ON_SERVER", 9 },
        { "ERROR:FILE_FW_DOES_NOT_EXIST_ON_SERVER\n", 6 },
        { "ERROR:FILE_USER_DOES_NOT_EXIST_ON_SERVER", 8 },
        { "ERROR:FILE_UNEXPECTED_FW_SIZE_ON_SERVER", 7 },
        { "ERROR:", 6 },
        { "ERROR:X", 6 },
        { "error:FILE_FW_DOES_NOT_EXIST_ON_SERVER", 6 },
        { "", 6 },
        { std::string (199, 'x'), 6 },
    };
    FirmwareInfo info;
    // 38 is the length of the first error text, so that reply would pass a length check; its code
    // 9 shows that the text match decides.
    info.length = 38;
    for (const auto& [text, code] : cases)
    {
        const auto bytes = bytesOf (text);
        EXPECT_EQ (check (bytes, info, 2.1f), code) << text;
    }
    EXPECT_EQ (std::string ("ERROR:FILE_FW_DOES_NOT_EXIST_ON_SERVER").size(), 38u);
}

TEST (FirmwareImageCheck, OrderedChecksOfAMainImage)
{
    // Built for 2.4 with boot loader 2.1, so the announced information and the boot loader
    // argument below match it.
    const auto good = firmware::buildImage (Model::Dorva37Usb, 2.4f, 2.1f);
    EXPECT_EQ (check (good, announced (good), 2.1f), 0);

    // Wrong length.
    auto info = announced (good);
    info.length = 48901;
    EXPECT_EQ (check (good, info, 2.1f), 1);

    // A first word with bit 17 set.
    auto image = good;
    image[2] |= 0x02;
    // announced is recomputed from the changed image, so the checksum still agrees and only the
    // first word is wrong.
    EXPECT_EQ (check (image, announced (image), 2.1f), 4);

    // The tag is checked before the first word.
    image[firmwareimage::tagOffset + 3] = '3';
    // The image still has its bad first word, so getting 2 here shows that the tag check runs
    // first.
    EXPECT_EQ (check (image, announced (image), 2.1f), 2);

    // An announced checksum above 255 never matches.
    info = announced (good);
    info.checksum += 256;
    EXPECT_EQ (check (good, info, 2.1f), 3);

    // Exactly 0xBFFF bytes passes everything else and is out of range.
    const auto big = firmware::buildImage (Model::Dorva37Usb, 2.4f, 2.1f, firmware::lengthLimit);
    ASSERT_EQ (big.size(), 0xBFFFu);
    EXPECT_EQ (check (big, announced (big), 2.1f), 5);
    const auto largest = firmware::buildImage (Model::Dorva37Usb, 2.4f, 2.1f, firmware::lengthLimit - 1);
    EXPECT_EQ (check (largest, announced (largest), 2.1f), 0);
}

TEST (FirmwareImageCheck, ShortImagesNeverReadPastTheirEnd)
{
    // An announced length of 1000 with 1000 bytes: no tag can be there. The image lives at the very
    // end of its allocation, so a read at 0xBF00 would leave it (the sanitizer build catches that).
    for (size_t length : { (size_t) 200, (size_t) 1000, (size_t) 0xBF00, (size_t) 0xBF03 })
    {
        // The buffer is exactly as long as the image, so a read one byte past its end falls
        // outside the allocation.
        auto heap = std::make_unique<uint8_t[]> (length);
        std::memset (heap.get(), 0, length);
        heap[3] = 0x20;
        FirmwareInfo info;
        info.version = 2.4f;
        // The announced length equals the buffer, so the length check passes and the missing tag
        // is what returns 2 for every length.
        info.length = (int) length;
        EXPECT_EQ (firmwareimage::checkFirmwareImage (heap.get(), length, info, 2.1f), 2) << length;
    }
    FirmwareInfo none;
    // A null image of length zero is reported as empty (6) without being read.
    EXPECT_EQ (firmwareimage::checkFirmwareImage (nullptr, 0, none, 2.1f), 6);
}

TEST (FirmwareImageCheck, BothTagLayouts)
{
    // Built for boot loader 1.7, the tests below overwrite only the four tag bytes, and announced
    // keeps the checksum in step.
    auto base = firmware::buildImage (Model::Dorva25Usb, 2.4f, 1.7f);
    auto withTag = [&] (std::array<uint8_t, 4> tag)
    {
        auto image = base;
        // The cast gives the iterator offset a signed type.
        std::copy (tag.begin(), tag.end(), image.begin() + (long) firmwareimage::tagOffset);
        return image;
    };
    // Boot loader 1.7 takes a 2.4 image only with "4", "2", "7", "1".
    const std::pair<std::array<uint8_t, 4>, int> current[] = {
        { { '4', '2', '7', '1' }, 0 }, { { '4', '2', '1', '2' }, 2 }, { { '2', '4', '7', '1' }, 2 },
        { { 0, '4', '.', '2' }, 2 },   { { '4', '2', '7', '2' }, 2 },
    };
    // For 2.4 with boot loader 1.7, the digits read as 4 and 2 and then 7 and 1. A wrong boot
    // loader digit, swapped version digits or the legacy layout all give 2.
    for (const auto& [tag, code] : current)
    {
        const auto image = withTag (tag);
        EXPECT_EQ (check (image, announced (image), 1.7f), code);
    }
    // Boot loader 1.5 and below: 0, minor, '.', major.
    const std::pair<std::array<uint8_t, 4>, int> legacy[] = {
        { { 0, '4', '.', '2' }, 0 }, { { '0', '4', '.', '2' }, 2 }, { { 0, '4', ',', '2' }, 2 }, { { '4', '2', '5', '1' }, 2 },
    };
    // With boot loader 1.5 only a zero byte, the minor digit, a dot and the major digit are
    // accepted. The character '0', a comma or the current layout give 2.
    for (const auto& [tag, code] : legacy)
    {
        const auto image = withTag (tag);
        EXPECT_EQ (check (image, announced (image), 1.5f), code);
    }
}

TEST (FirmwareImageCheck, TextsForEveryCode)
{
    // Only code 1 uses the expected and received sizes.
    EXPECT_EQ (firmwareimage::errorText (1, 48900, 48800),
               "Error While downloading firmware file\nUnexpected file size\nExpected: 48900\nReceived: 48800");
    // Codes 2 to 9 share the download prefix, 11 has its own connection text, and 10, 0 and any
    // other unlisted code fall back to "Unknown error".
    const std::pair<int, const char*> cases[] = {
        { 2, "Error While downloading firmware file\nFirmware version not found in the file" },
        { 3, "Error While downloading firmware file\nFile checksum mismatch" },
        { 4, "Error While downloading firmware file\nCorrupted first word" },
        { 5, "Error While downloading firmware file\nFirmware size is out of range" },
        { 6, "Error While downloading firmware file\nFile was empty" },
        { 7, "Error While downloading firmware file\nWrong firmware size found on server" },
        { 8, "Error While downloading firmware file\nUser does not exist in server bases" },
        { 9, "Error While downloading firmware file\nRequested firmware does not exist on server" },
        { 11, "Cannot establish an internet connection to Brenna server\nPlease try again later" },
        { 10, "Unknown error" },
        { 0, "Unknown error" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ (firmwareimage::errorText (code, 0, 0), text);
}

// ---------------------------------------------------------------------------------------------
// The workflow against the local server and a simulated keyboard

namespace
{
// Records every call the workflow makes on its view, so tests can read the status history, the
// tones and the visibility flags. Questions and boxes are passed to the rig's notifier, where the
// tests answer them.
struct RecordingView : UpdateView
{
    explicit RecordingView (RecordingNotifier& n) : boxes (n) {}

    void setStatusText (const juce::String& text, StatusTone tone) override
    {
        statuses.push_back (text);
        tones.push_back (tone);
    }
    // Showing the progress sets both flags, while hiding the bar alone keeps the view shown. The
    // failure tests rely on this to tell "text stays visible" apart from "panel closed".
    void showUpdateProgress() override { updateViewShown = progressBarShown = true; }
    void hideUpdateProgress() override { updateViewShown = progressBarShown = false; }
    void hideProgressBar() override { progressBarShown = false; }
    void setUpdateProgress (double f) override { progress = f; }
    // Counts each time the workflow re-enables the controls.
    void updateControlsEnabled() override { ++controlsBack; }
    void askToUpdate (const juce::String& title, const juce::String& message, std::function<void (bool)> answer) override
    {
        // The workflow's answer callback runs only when a test calls notifier.answer.
        boxes.ask (title, message, std::move (answer));
    }
    void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) override
    {
        boxes.show (title, text, icon);
    }

    // The latest status, or an empty string before any was set.
    juce::String status() const { return statuses.empty() ? juce::String() : statuses.back(); }

    RecordingNotifier& boxes;
    std::vector<juce::String> statuses;
    std::vector<StatusTone> tones;
    bool updateViewShown = false, progressBarShown = false;
    double progress = 0.0;
    int controlsBack = 0;
};

// Fixed system values keep the requests the same on every machine.
struct NoNetworkSystem : SystemInfo
{
    juce::String operatingSystemName() override { return "Linux"; }
    juce::StringArray macAddresses() override { return { "02-00-00-00-00-01" }; }
    juce::String computerName() override { return "test host"; }
};

// A keyboard on a rig, the local server and the workflow, with the image handed over kept.
struct UpdateBench
{
    // The server's slow delay of 300 ms matters only when a test turns on the slow fault. The
    // command-line source makes the local address win over any other.
    explicit UpdateBench (KeyboardSimulator::Config config, bool inBootLoader = false)
    {
        EXPECT_TRUE (server.start());
        server.slowDelayMs = 300;
        UpdateServerAddress::reset();
        UpdateServerAddress::set (server.baseUrl(), UpdateServerAddress::Source::commandLine);
        auto& k = rig.addKeyboard (config, ! inBootLoader);
        // A keyboard added in boot-loader mode is put into its boot loader before the rig settles.
        if (inBootLoader)
            k.enterBootLoader();
        // The rig settles before any test starts a check, so the controller already sees the
        // keyboard.
        EXPECT_TRUE (rig.runUntilIdle());
        // Replaces the real hand-over: it keeps the image and the serial, and returns
        // handOverResult. A nonzero value drives the failure path in AFailedHandOverIsShown.
        workflow.handOver = [this] (std::vector<uint8_t> image, const juce::String& serial)
        {
            handedImage = std::move (image);
            handedSerial = serial;
            return handOverResult;
        };
    }
    // Later tests must never reach this server once it is gone, so the dead loopback address is
    // put back.
    ~UpdateBench() { leaveServer(); }

    using State = FirmwareUpdateWorkflow::State;
    bool waitWhile (State s)
    {
        // Turns the message loop until the workflow leaves state s, and returns what
        // runMessageLoopUntil reports.
        return runMessageLoopUntil ([&] { return workflow.state() != s; });
    }
    // Check, then answer the box; false if no box came.
    bool checkAndAnswer (bool ok)
    {
        workflow.checkNewFirmware();
        waitWhile (State::checking);
        // Any state other than asking means the check ended without a question, for example on a
        // server error.
        if (workflow.state() != State::asking)
            return false;
        rig.notifier.answer (ok);
        // After the answer the workflow ends in handedOver or idle, depending on the download and
        // the checks.
        waitWhile (State::downloading);
        return true;
    }

    // Members are built in declaration order: the view needs rig.notifier, and the workflow needs
    // the rig's controller, the system and the view, so all of these must be declared above it.
    LocalUpdateServer server;
    SimulatedRig rig;
    NoNetworkSystem system;
    RecordingView view { rig.notifier };
    FirmwareUpdateWorkflow workflow { *rig.controller, system, view };
    std::vector<uint8_t> handedImage;
    juce::String handedSerial;
    // Zero makes the hand-over succeed.
    int handOverResult = 0;
};
} // namespace

// Every model is tried with both boot loader versions. Each run checks the question, the status,
// an image whose sum is the model's fixed checksum, the server's image for that product and boot
// loader, the serial and the 2.4 tag.
TEST (UpdateWorkflow, EveryModelGetsItsImageWithTheFixedChecksum)
{
    const struct
    {
        Model model;
        const char* product;
        const char* title;
    } models[] = { { Model::Dorva25Usb, "Dorva25", "Dorva25 USB Firmware" },
                   { Model::Dorva37Usb, "Dorva37", "Dorva37 USB Firmware" },
                   { Model::DorvaSky25, "Dorva25-Sky", "Dorva Sky 25 Firmware" },
                   { Model::DorvaSky37, "Dorva37-Sky", "Dorva Sky 37 Firmware" } };
    for (const auto& m : models)
        for (float bootLoader : { 2.1f, 2.5f })
        {
            SCOPED_TRACE (juce::String (m.product) + " boot loader " + juce::String (bootLoader));
            UpdateBench b (KeyboardSimulator::Config::of (m.model, 2.1f, bootLoader));
            ASSERT_TRUE (b.checkAndAnswer (true));
            ASSERT_EQ (b.workflow.state(), UpdateBench::State::handedOver) << b.view.status();

            const auto& q = b.rig.notifier.questions.back();
            EXPECT_EQ (q.title, m.title);
            EXPECT_EQ (q.text, "A newer version of firmware is available\n\nYour keyboard firmware is V2.1\n"
                               "Latest firmware is V2.4\nWhat's new:\n- Bugs corrections - Multiple improvements\n"
                               "Would you like to upgrade it now ?");
            EXPECT_EQ (b.view.status(), "File successfully checked");
            // The first argument is 37 for the 37-key models and 25 otherwise, and the second is 1
            // only for Sky models; DorvaSky25, for example, uses fixedChecksum (25, 1).
            const int sum = FirmwareUpdateWorkflow::fixedChecksum (m.model == Model::Dorva37Usb || m.model == Model::DorvaSky37 ? 37 : 25,
                                                                   m.model == Model::DorvaSky25 || m.model == Model::DorvaSky37 ? 1 : 0);
            EXPECT_EQ ((int) firmwareimage::byteSum (b.handedImage.data(), b.handedImage.size()), sum);
            EXPECT_EQ (b.handedImage, b.server.imageFor (m.product, bootLoader));
            EXPECT_EQ (b.handedSerial, b.rig.controller->identity().serialNumber);
            EXPECT_FLOAT_EQ (firmware::versionInTag (b.handedImage.data(), b.handedImage.size(),
                                                     firmware::TagLayout::Current), 2.4f);

            const auto reqs = b.server.requests();
            // Exactly one check and one download reach the server, and the download request
            // announces the same fixed checksum.
            ASSERT_EQ (reqs.size(), 2u);
            EXPECT_EQ (reqs[0].params.at ("prod"), m.product);
            EXPECT_EQ (reqs[1].params.at ("newFwChecksum"), juce::String (sum).toStdString());
        }
}

// When the keyboard already has 2.4 or newer, the headline becomes the status and begins the
// question text, each with its own tone.
TEST (UpdateWorkflow, ComparisonMessagesAndCancel)
{
    const struct
    {
        float firmware;
        const char* headline;
        StatusTone tone;
        const char* rest;
    } cases[] = {
        { 2.4f, "You already have the latest available firmware", StatusTone::notice,
          "\n\nYour keyboard firmware is V2.4\nLatest firmware is V2.4\n\nWould you like to upgrade it anyway ?" },
        { 2.6f, "You already have a newer firmware version than the latest available !", StatusTone::warning,
          "\n\nYour keyboard firmware is V2.6\nLatest firmware is V2.4\n\nWould you like to upgrade it anyway ?" },
    };
    for (const auto& c : cases)
    {
        UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, c.firmware, 2.1f));
        b.workflow.checkNewFirmware();
        // The update view is shown at once, before any message-loop turn.
        EXPECT_TRUE (b.view.updateViewShown);
        b.waitWhile (UpdateBench::State::checking);
        ASSERT_EQ (b.workflow.state(), UpdateBench::State::asking);
        EXPECT_EQ (b.view.status(), c.headline);
        EXPECT_EQ (b.view.tones.back(), c.tone);
        EXPECT_EQ (b.rig.notifier.questions.back().text, juce::String (c.headline) + c.rest);

        // Cancel gives the panel back; nothing is downloaded.
        const int before = b.view.controlsBack;
        b.rig.notifier.answer (false);
        // Cancelling takes effect at once: the state is idle as soon as answer returns, without
        // turning the message loop.
        EXPECT_EQ (b.workflow.state(), UpdateBench::State::idle);
        EXPECT_FALSE (b.view.updateViewShown);
        EXPECT_EQ (b.view.controlsBack, before + 1);
        EXPECT_EQ (b.server.countRequests ("downloadFirmware"), 0);
    }

    // OK on "the latest" reinstalls the same version.
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.4f, 2.1f));
    ASSERT_TRUE (b.checkAndAnswer (true));
    EXPECT_EQ (b.workflow.state(), UpdateBench::State::handedOver);
}

TEST (UpdateWorkflow, BootLoaderModeUsesTheServersValues)
{
    // The keyboard starts in its boot loader; in that mode the workflow accepts the latest version
    // the server reports.
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f), true);
    ASSERT_TRUE (b.rig.controller->isBootLoaderConnected());
    // In normal mode, a server latest other than 2.4 ends in code 9 (see
    // DownloadFaultsGiveTheirCodes).
    b.server.setLatestVersion (2.6f);
    ASSERT_TRUE (b.checkAndAnswer (true));
    EXPECT_FLOAT_EQ (b.workflow.latest().version, 2.6f);
    EXPECT_EQ (b.workflow.latest().changes, "- Bugs corrections - Multiple improvements - Faster start-up");
    EXPECT_TRUE (b.rig.notifier.questions.back().text.contains ("Latest firmware is V2.6"));
    EXPECT_EQ (b.workflow.state(), UpdateBench::State::handedOver) << b.view.status();
}

TEST (UpdateWorkflow, UnusableInformationIsShownAndEndsTheCheck)
{
    // A refused connection and an empty body share the connection text, and an error page reports
    // its HTTP status.
    const std::pair<LocalUpdateServer::Fault, const char*> cases[] = {
        { LocalUpdateServer::Fault::refused,
          "Error while searching latest available firmware\n\nPlease check your Internet connexion" },
        { LocalUpdateServer::Fault::empty,
          "Error while searching latest available firmware\n\nPlease check your Internet connexion" },
        { LocalUpdateServer::Fault::errorPage, "The update server answered with an error (HTTP 500)." },
    };
    for (const auto& [fault, text] : cases)
    {
        UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 2.1f));
        b.server.setFault (fault);
        b.workflow.checkNewFirmware();
        b.waitWhile (UpdateBench::State::checking);
        EXPECT_EQ (b.workflow.state(), UpdateBench::State::idle);
        EXPECT_EQ (b.view.status(), text);
        EXPECT_EQ (b.view.tones.back(), StatusTone::failed);
        // The text stays readable; the progress bar goes and the controls come back.
        EXPECT_TRUE (b.view.updateViewShown);
        EXPECT_FALSE (b.view.progressBarShown);
        EXPECT_EQ (b.view.controlsBack, 1);
        EXPECT_TRUE (b.rig.notifier.questions.empty());
    }

    // A first-generation keyboard in its boot loader is offered the server's image for it.
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva, 1.6f, 1.4f), true);
    b.workflow.checkNewFirmware();
    b.waitWhile (UpdateBench::State::checking);
    EXPECT_EQ (b.workflow.state(), UpdateBench::State::asking);
    EXPECT_EQ (b.rig.notifier.questions.size(), 1u);
}

TEST (UpdateWorkflow, DownloadFaultsGiveTheirCodes)
{
    using F = LocalUpdateServer::Fault;
    const struct
    {
        F fault;
        int code;
        // The received size defaults to 48800; only the oversized case overrides it.
        int received = 48800;
    } cases[] = { { F::truncated, 1 }, { F::altered, 3 }, { F::empty, 6 }, // an error page: UpdateHttpStatus
                  { F::oversized, 1, 0xC100 }, // the announced length is checked before the size limit
                  { F::refused, 11 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        UpdateBench b (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f));
        b.workflow.checkNewFirmware();
        b.waitWhile (UpdateBench::State::checking);
        ASSERT_EQ (b.workflow.state(), UpdateBench::State::asking);
        // The server breaks between the check and the download.
        b.server.setFault (c.fault, "downloadFirmware");
        b.rig.notifier.answer (true);
        b.waitWhile (UpdateBench::State::downloading);
        EXPECT_EQ (b.workflow.state(), UpdateBench::State::idle);
        // Only code 1 uses the expected 48900 and the received size in its text, so the other
        // codes ignore them.
        EXPECT_EQ (b.view.status(), firmwareimage::errorText (c.code, 48900, c.received));
        EXPECT_FALSE (b.view.progressBarShown);
        EXPECT_TRUE (b.handedImage.empty());
        // Even the oversized reply leaves the kept buffer within sizeLimit.
        EXPECT_LE (b.workflow.firmwareImage().size(), firmwareimage::sizeLimit);
    }

    // Refusals by the server.
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // The refused serial makes the server send its user error text, which the image check maps to
    // 8.
    b.server.refuseUser (b.rig.controller->identity().serialNumber);
    ASSERT_TRUE (b.checkAndAnswer (true));
    EXPECT_EQ (b.view.status(), firmwareimage::errorText (8, 0, 0));
    // The server's latest is not the 2.4 the program offers in normal mode.
    UpdateBench b2 (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    b2.server.setLatestVersion (2.5f);
    // checkAndAnswer still succeeds because the question is asked; the failure comes from the
    // download, as code 9.
    ASSERT_TRUE (b2.checkAndAnswer (true));
    EXPECT_EQ (b2.view.status(), firmwareimage::errorText (9, 0, 0));
}

TEST (UpdateWorkflow, ASlowServerNeverHoldsTheMessageThread)
{
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // With the slow fault, each request waits for the bench's 300 ms delay.
    b.server.setFault (LocalUpdateServer::Fault::slow);

    // A timer on the message thread keeps firing while the requests wait on the server.
    struct Ticker : juce::Timer
    {
        int turns = 0;
        void timerCallback() override { ++turns; }
    } ticker;
    ticker.startTimer (5);
    ASSERT_TRUE (b.checkAndAnswer (true));
    ticker.stopTimer();
    EXPECT_EQ (b.workflow.state(), UpdateBench::State::handedOver) << b.view.status();
    // More than five timer turns at 5 ms show that the message thread kept running while the
    // requests waited.
    EXPECT_GT (ticker.turns, 5);
}

TEST (UpdateWorkflow, AKeyboardThatGoesAwayStopsTheUpdate)
{
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    b.workflow.checkNewFirmware();
    b.waitWhile (UpdateBench::State::checking);
    ASSERT_EQ (b.workflow.state(), UpdateBench::State::asking);
    b.rig.keyboards[0]->unplug();
    // Two ticks let the controller notice the unplugged keyboard.
    b.rig.tick (2);
    ASSERT_FALSE (b.rig.controller->isKeyboardConnected());
    // The box is answered after the keyboard left: nothing is downloaded or handed over.
    b.rig.notifier.answer (true);
    // The answer is handled at once: the workflow drops back to idle without a download.
    EXPECT_EQ (b.workflow.state(), UpdateBench::State::idle);
    EXPECT_EQ (b.server.countRequests ("downloadFirmware"), 0);
    EXPECT_TRUE (b.handedImage.empty());
}

TEST (UpdateWorkflow, AFailedHandOverIsShown)
{
    UpdateBench b (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // A nonzero hand-over result ends in idle with an upgrade error status instead of handedOver.
    b.handOverResult = 17;
    ASSERT_TRUE (b.checkAndAnswer (true));
    EXPECT_EQ (b.workflow.state(), UpdateBench::State::idle);
    EXPECT_TRUE (b.view.status().startsWith ("ERROR WHILE UPGRADING DORVA\n"));
    EXPECT_TRUE (b.view.status().contains ("Keyboard not found !"));
}

// ---------------------------------------------------------------------------------------------
// Usage log and product names

TEST (UsageLog, OncePerConnectionWithItsNotices)
{
    // The usage log is built on a notifier of its own, so its boxes can be counted apart from any
    // rig.
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    UpdateServerAddress::set (server.baseUrl(), UpdateServerAddress::Source::commandLine);
    RecordingNotifier boxes;
    UsageLog log (boxes);
    const auto context = sampleContext();

    // Both notices are turned on, yet only the stronger must-update box is shown.
    server.setNotices (true, true);
    log.send (context, true);
    // The first send is still pending, so this one is dropped.
    log.send (context, true); // still pending: not sent twice
    ASSERT_TRUE (runMessageLoopUntil ([&] { return log.logRequestDone; }));
    // Once the request is done, further sends on the same connection are dropped.
    log.send (context, true); // done for this connection
    EXPECT_EQ (server.countRequests ("simpleLogFromApp"), 1);
    ASSERT_EQ (boxes.boxes.size(), 1u);
    EXPECT_EQ (boxes.boxes[0].title, "Dorva Studio Update");
    EXPECT_EQ (boxes.boxes[0].text, updaterequests::noticeText (updaterequests::AppNotice::mustUpdate));
    EXPECT_EQ (boxes.boxes[0].icon, Notifier::Icon::Warning);

    const auto r = server.requests().back();
    EXPECT_EQ (r.target.substr (0, r.target.find ('?')), "/iosApp/simpleLogFromApp.php");
    EXPECT_EQ (r.params.at ("prod"), "Dorva37 USB");
    // The double-escaped system name decodes once on the server, which leaves the once-escaped
    // name.
    EXPECT_EQ (r.params.at ("os"), "Linux%20Debian%2012");
    std::vector<size_t> positions;
    // Each key's position is taken after "&", or after "?" for the first key. A missing key yields
    // npos, which would sort last, so the count check below is needed as well as the order check.
    for (auto* key : { "appVer=", "udid=", "os=", "osRev=", "lang=", "prod=", "serialNb=", "blVersion=", "fwVersion=",
                       "host=", "soft=" })
        positions.push_back (r.target.find (std::string ("&") + key) != std::string::npos
                                 ? r.target.find (std::string ("&") + key)
                                 : r.target.find (std::string ("?") + key));
    EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end()));
    EXPECT_EQ (std::count (positions.begin(), positions.end(), std::string::npos), 0);

    // A new connection sends it again; a dead server leaves it to the next full read.
    log.connectionLost();
    server.setFault (LocalUpdateServer::Fault::refused);
    log.send (context, true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! log.logRequestPending; }));
    // A refused request ends the pending state but leaves done false, so the next full read sends
    // the log again.
    EXPECT_FALSE (log.logRequestDone);
    // With false as the second argument nothing is queued.
    log.send (context, false); // no keyboard: nothing
    EXPECT_FALSE (log.logRequestPending);
    leaveServer();
}

TEST (UsageLog, ProductNameLookUpNeverBlocks)
{
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    server.setProductName ("ABCDEF", "Dorva Sky 37");
    UpdateServerAddress::set (server.baseUrl(), UpdateServerAddress::Source::commandLine);
    ProductNameLookup lookup;
    juce::String name;
    // The callback runs from the message loop, so the result is awaited there rather than
    // returned.
    lookup.lookUp ("ABCDEF", [&] (juce::String n) { name = n; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return name.isNotEmpty(); }));
    EXPECT_EQ (name, "Dorva Sky 37");

    server.setFault (LocalUpdateServer::Fault::refused);
    name = {};
    lookup.lookUp ("ABCDEF", [&] (juce::String n) { name = n; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return name.isNotEmpty(); }));
    // When the server refuses, the lookup still calls back, with a fixed fallback name.
    EXPECT_EQ (name, "unknwon");
    leaveServer();
}

TEST (UpdateServer, AnswersOnlyOnLoopback)
{
    LocalUpdateServer server;
    ASSERT_TRUE (server.start());
    EXPECT_TRUE (server.baseUrl().startsWith ("http://127.0.0.1:"));
    EXPECT_GT (server.port(), 0);
    // The server also serves the change log and the help page, which the window's links use.
    const auto r = FileDownloadThread::fetch (juce::URL (server.baseUrl() + "fwUpgrader/FwAppChangesLog.txt"), false, 5, 0);
    EXPECT_TRUE (r.streamOpened);
    EXPECT_TRUE (r.text.startsWith ("Dorva firmware changes"));
    const auto help = FileDownloadThread::fetch (
        juce::URL (server.baseUrl() + "iosApp/appDoc/appHelp.php?appVer=3.53&Lang=en&fwVer=2.4"), false, 5, 0);
    EXPECT_TRUE (help.text.contains ("Dorva Studio help"));
    server.stop();
    const auto dead = FileDownloadThread::fetch (juce::URL (server.baseUrl() + "fwUpgrader/FwAppChangesLog.txt"), false, 5, 0);
    // After stop nothing answers on the port, so the stream never opens.
    EXPECT_FALSE (dead.streamOpened);
}

// ---------------------------------------------------------------------------------------------
// The device panel and the window

namespace
{
// The real window content on a rig, with the local update server.
struct UpdateWindow : test::WindowRig
{
    explicit UpdateWindow (KeyboardSimulator::Config config) : WindowRig (served (true))
    {
        // The keyboard is added and the rig settles before the window's panel is used.
        rig.addKeyboard (config);
        EXPECT_TRUE (rig.runUntilIdle());
    }

    DevicePanel& device() { return *content->devicePanel(); }
    // Calls the panel's button handler with its check button, as a click would.
    void clickCheck() { device().buttonClicked (&device().checkFirmwareButtonComponent()); }
    juce::String status() { return device().statusLabelComponent().getText(); }

};
} // namespace

TEST (UpdateWindow, CheckNewFirmwareUpdatesEveryModel)
{
    const struct
    {
        Model model;
        const char* title;
        const char* success;
    } models[] = {
        { Model::Dorva25Usb, "Dorva25 USB Firmware", "DORVA SUCCESSFULLY UPGRADED\nDisconnect USB cable" },
        { Model::Dorva37Usb, "Dorva37 USB Firmware", "DORVA SUCCESSFULLY UPGRADED\nDisconnect USB cable" },
        { Model::DorvaSky25, "Dorva Sky 25 Firmware", "DORVA SUCCESSFULLY UPGRADED\nSwitch OFF then ON your Dorva" },
        { Model::DorvaSky37, "Dorva Sky 37 Firmware", "DORVA SUCCESSFULLY UPGRADED\nSwitch OFF then ON your Dorva" },
    };
    for (const auto& m : models)
    {
        SCOPED_TRACE (m.title);
        UpdateWindow w (KeyboardSimulator::Config::of (m.model, 2.1f, 2.1f));
        // The change-log link is built from the current server address, so here it points at the
        // local server.
        EXPECT_EQ (w.device().changesLinkComponent().getURL().toString (false),
                   w.server->baseUrl() + "fwUpgrader/FwAppChangesLog.txt");
        w.clickCheck();
        // The first status is set within the click, before any message-loop turn.
        EXPECT_EQ (w.status(), "Checking latest available firmware ... Please wait");
        EXPECT_TRUE (w.device().statusLabelComponent().isVisible());
        EXPECT_FALSE (w.device().checkFirmwareButtonComponent().isEnabled());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.rig.notifier.questions.empty(); }));
        EXPECT_EQ (w.status(), "A newer version of firmware is available");
        EXPECT_EQ (w.rig.notifier.questions[0].title, m.title);
        w.rig.notifier.answer (true);
        // Answering sets the download status and shows the bar at once.
        EXPECT_EQ (w.status(), "Downloading latest firmware file ...");
        EXPECT_TRUE (w.device().progressBarComponent().isVisible());
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return w.content->firmwareUpdate()->state()
                                                   != FirmwareUpdateWorkflow::State::downloading; }));
        ASSERT_EQ (w.content->firmwareUpdate()->state(), FirmwareUpdateWorkflow::State::handedOver) << w.status();

        // The link takes over: restart, boot loader, programming, and the keyboard back in normal mode.
        for (int i = 0; i < 80 && ! (w.rig.controller->isKeyboardConnected() && w.rig.isIdle()
                                     && w.rig.controller->identity().firmwareVersion > 2.35f);
             ++i)
            w.rig.tick();
        EXPECT_NEAR (w.rig.controller->identity().firmwareVersion, 2.4f, 0.01f);
        // The success box; the status line has moved on to the reset that follows an update.
        const auto successBox = juce::String (m.success).replace ("\n", "\n\n");
        EXPECT_TRUE (std::any_of (w.rig.notifier.boxes.begin(), w.rig.notifier.boxes.end(),
                                  [&] (const auto& box) { return box.title == "Dorva Info" && box.text == successBox; }));
        // After a successful upgrade the panel goes on to the factory reset, whose status is the
        // last one shown.
        EXPECT_EQ (w.status(), "Reseting to factory defaults ...");
    }
}

TEST (UpdateWindow, ADeadServerIsReportedWhileTheWindowKeepsRunning)
{
    UpdateWindow w (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    // A one-second timeout is much shorter than the 2500 ms the server will hold the connection,
    // so the download fails by timing out.
    w.content->firmwareUpdate()->timeoutSeconds = 1;
    w.clickCheck();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.rig.notifier.questions.empty(); }));

    // The server stops answering: it takes the connection and never replies.
    w.server->slowDelayMs = 2500;
    w.server->setFault (LocalUpdateServer::Fault::slow);
    struct Ticker : juce::Timer
    {
        int turns = 0;
        void timerCallback() override { ++turns; }
    } ticker;
    ticker.startTimer (10);
    w.rig.notifier.answer (true);
    ASSERT_TRUE (runMessageLoopUntil ([&]
                                      { return w.content->firmwareUpdate()->state()
                                               == FirmwareUpdateWorkflow::State::idle; }));
    ticker.stopTimer();
    EXPECT_EQ (w.status(), "Cannot establish an internet connection to Brenna server\nPlease try again later");
    // The text colour equals the failed tone's value in StatusTonesKeepTheirColours.
    EXPECT_EQ (w.device().statusLabelComponent().findColour (juce::Label::textColourId).getARGB(), 0xFFDE0000u);
    EXPECT_TRUE (w.device().statusLabelComponent().isVisible());
    EXPECT_FALSE (w.device().progressBarComponent().isVisible());
    // The controls come back after the failure, so the user can try again.
    EXPECT_TRUE (w.device().checkFirmwareButtonComponent().isEnabled());
    EXPECT_GT (ticker.turns, 5); // the message thread went on while the download waited

    // The window was never blocked: it paints while nothing is connected to the server.
    const auto snapshot = w.content->createComponentSnapshot (w.content->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 980);
}

// The window's colours of the status lines: the update layer names a tone, the window keeps
// showing the colours users know.
TEST (UpdateWindow, StatusTonesKeepTheirColours)
{
    const struct
    {
        StatusTone tone;
        juce::uint32 argb;
    } cases[] = {
        { StatusTone::plain, 0xFFFFFFFF },   { StatusTone::working, 0xFFFF7300 },
        { StatusTone::notice, 0xFFFF7300 },  { StatusTone::warning, 0xFFDE0000 },
        { StatusTone::failed, 0xFFDE0000 },  { StatusTone::good, 0xFF009E37 },
    };
    // working and notice share one value, and warning and failed share another.
    for (const auto& c : cases)
        EXPECT_EQ (statusToneColour (c.tone).getARGB(), c.argb) << (int) c.tone;
}

TEST (UpdateWindow, UsageLogOncePerConnectionAfterTheFullRead)
{
    UpdateWindow w (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 2.1f));
    // The log goes out only once the keyboard has been read in full, so the test waits on the done
    // flag rather than on the connection.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.content->usageLog().logRequestDone; }));
    EXPECT_EQ (w.server->countRequests ("simpleLogFromApp"), 1);
    // The usage log sends the product name as read, not the server's short product name.
    EXPECT_EQ (w.server->requests().back().params.at ("prod"), "Dorva Sky 25");

    // A factory reset reads everything again; the log is not sent twice.
    w.server->setNotices (false, true);
    ASSERT_EQ (w.rig.controller->resetToFactory(), 0);
    EXPECT_TRUE (w.rig.runUntilIdle());
    // Runs any queued messages, so a second log sent by the reset would already be counted.
    sim::dispatchPendingMessages();
    EXPECT_EQ (w.server->countRequests ("simpleLogFromApp"), 1);

    // Unplugged and plugged again: a new connection, a new log and its notice.
    w.rig.keyboards[0]->unplug();
    w.rig.tick (2);
    // Unplugging counts as losing the connection, so the done flag is cleared.
    EXPECT_FALSE (w.content->usageLog().logRequestDone);
    w.rig.keyboards[0]->plug();
    EXPECT_TRUE (w.rig.runUntilIdle());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.content->usageLog().logRequestDone; }));
    // The new connection sends a second log, and its reply brings the notice box.
    EXPECT_EQ (w.server->countRequests ("simpleLogFromApp"), 2);
    ASSERT_FALSE (w.rig.notifier.boxes.empty());
    EXPECT_EQ (w.rig.notifier.boxes.back().title, "Dorva Studio Update");
}

} // namespace UpdateTestsFile
