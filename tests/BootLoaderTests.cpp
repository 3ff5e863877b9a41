// The firmware programming run against the simulated boot loader: the whole update for every
// model, the data blocks, every way a run can fail, and the reset after an update.

#include "tests/support/TestSupport.h"
#include "sim/FirmwareImages.h"
#include "sim/SimulatedRig.h"
#include "update/BootLoaderProgrammer.h"

#include <gtest/gtest.h>

namespace BootLoaderTestsFile
{
namespace
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;
using Step = BootLoaderSimulator::Step;
using Trouble = BootLoaderSimulator::Trouble;

// Settings key under which a successful run stores the updated keyboard's serial. The tests expect
// it right after success and gone once that keyboard has been reset on its next identification.
const juce::String resetKey { "devToResetFromFwUpgrade" };
// Closing line of the result texts for the USB models; the failure texts add " and try again" to
// it.
const juce::String usbSuffix { "Disconnect USB cable" };
// Closing line for the Sky models, used in place of the USB line in the same texts.
const juce::String skySuffix { "Switch OFF then ON your Dorva" };

using test::requestsWithCode;

// A keyboard read once in normal mode, ready to be updated.
struct UpdateRig
{
    // rig is declared before kb, so it is built first and addKeyboard can run in this initializer;
    // moving the fields would bind kb through a rig not yet built. ready keeps runUntilIdle's
    // result so each test can assert the keyboard was read before it starts a run.
    explicit UpdateRig (KeyboardSimulator::Config config = KeyboardSimulator::Config::of (Model::Dorva37Usb))
        : kb (rig.addKeyboard (config))
    {
        ready = rig.runUntilIdle();
    }

    // Builds an image for the keyboard's own model and boot-loader version, so the tag layout
    // matches that boot loader. The default length gives the 48900-byte image whose blocks are
    // counted below.
    std::vector<uint8_t> imageFor (float firmware = 2.4f, size_t length = firmware::minimumLength) const
    {
        const auto& c = kb.config();
        return firmware::buildImage (c.model, firmware, c.bootLoaderVersion, length);
    }

    // Arms a run with the connected keyboard's own serial, so the serial check passes. It returns
    // 0 when the run starts, or the status code that the refusal tests compare.
    int start (std::vector<uint8_t> image)
    {
        return rig.controller->startFirmwareProgramming (std::move (image), rig.controller->identity().serialNumber);
    }

    // Ticks until the run has ended (or the tick budget is spent).
    void runToEnd (int maxTicks = 40)
    {
        // The loop ends at the first tick where no update is running. The default of 40 ticks is
        // enough for the full 383-block run of the default image.
        for (int i = 0; i < maxTicks && rig.controller->isFirmwareUpdateRunning(); ++i)
            rig.tick();
    }

    // Counts notification boxes that open with the success text, so a test can assert exactly one
    // success or none while other boxes are present.
    int successBoxes() const
    {
        int n = 0;
        for (const auto& b : rig.notifier.boxes)
            n += b.text.startsWith ("DORVA SUCCESSFULLY UPGRADED") ? 1 : 0;
        return n;
    }

    SimulatedRig rig;
    KeyboardSimulator& kb;
    bool ready = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TEST (FirmwareImages, PassTheImageChecksAndCarryTheirTag)
{
    // Boot loader 1.7 is above 1.5, so this image carries the current tag layout.
    const auto image = firmware::buildImage (Model::Dorva37Usb, 2.4f, 1.7f);
    ASSERT_EQ (image.size(), 48900u);
    // First 32-bit word of the image, read little-endian from bytes 0 to 3.
    const uint32_t first = uint32_t (image[0]) | uint32_t (image[1]) << 8 | uint32_t (image[2]) << 16
                           | uint32_t (image[3]) << 24;
    EXPECT_EQ (first & 0x2FFE0000u, 0x20000000u);
    // Boot loader above 1.5: firmware minor, major, boot-loader minor, major.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) image.data() + 0xBF00, 4), "4271");
    EXPECT_FLOAT_EQ (firmware::versionInTag (image.data(), image.size(), firmware::TagLayout::Current), 2.4f);

    // Boot loader 1.4 is below 1.5, so the image gets the legacy tag: a zero byte, then the
    // version's characters in reverse order, which read back as 2.4.
    const auto legacy = firmware::buildImage (Model::Dorva, 2.4f, 1.4f);
    EXPECT_EQ (legacy[0xBF00], 0);
    EXPECT_EQ (legacy[0xBF01], '4');
    EXPECT_EQ (legacy[0xBF02], '.');
    EXPECT_EQ (legacy[0xBF03], '2');
    EXPECT_FLOAT_EQ (firmware::versionInTag (legacy.data(), legacy.size(), firmware::TagLayout::Legacy), 2.4f);
    // Reading the legacy tag with the current layout gives a negative value, which versionInTag
    // returns when it finds no tag.
    EXPECT_LT (firmware::versionInTag (legacy.data(), legacy.size(), firmware::TagLayout::Current), 0.0f);
    // A length of 0xBF03 stops one byte short of the tag's last character, so even the right
    // layout gives a negative value.
    EXPECT_LT (firmware::versionInTag (legacy.data(), 0xBF03, firmware::TagLayout::Legacy), 0.0f);

    // Deterministic, and different per model.
    EXPECT_EQ (image, firmware::buildImage (Model::Dorva37Usb, 2.4f, 1.7f));
    // The model is part of the build, so two models give different images at equal versions.
    EXPECT_NE (image, firmware::buildImage (Model::Dorva25Usb, 2.4f, 1.7f));
    uint32_t sum = 0;
    for (auto b : image)
        sum += b;
    // byteSum is the plain sum of all bytes reduced modulo 256.
    EXPECT_EQ (firmware::byteSum (image), (int) (sum % 256));
}

// Every model, with the boot-loader variants that change the run (product byte 0 and the old
// tag layout below 1.5, the Sky boot loaders' own product bytes and texts).
TEST (BootLoader, WholeUpdateForEveryModel)
{
    struct Case
    {
        Model model;
        float bootLoader;
        const char* bootLoaderPort;
        bool sky;
    };
    // The 1.4 and 1.5 boot loaders sit on either side of the 1.5 limit for the legacy tag. The Sky
    // rows check the Sky suffix.
    const Case cases[] = {
        { Model::Dorva, 1.4f, "Brenna BL", false },      { Model::Dorva25Usb, 2.1f, "Brenna BL", false },
        { Model::Dorva37Usb, 2.1f, "Lunde BL", false },  { Model::Dorva37Usb, 1.5f, "Brenna BL", false },
        { Model::DorvaSky25, 2.1f, "Brenna BL", true },  { Model::DorvaSky37, 2.1f, "Lunde BL", true },
    };
    for (const auto& c : cases)
    {
        // The trace names the model's USB port and the boot-loader version, so a failing row can
        // be told apart inside the loop.
        SCOPED_TRACE (KeyboardSimulator::portNameFor (c.model, KeyboardSimulator::Link::Usb) + " boot loader "
                      + juce::String (c.bootLoader, 1));
        // The keyboard starts on firmware 2.1, so the 2.4 image shows up as a version change after
        // the run.
        auto config = KeyboardSimulator::Config::of (c.model, 2.1f, c.bootLoader);
        config.bootLoaderPortName = c.bootLoaderPort;
        UpdateRig u (config);
        ASSERT_TRUE (u.ready);
        const auto serial = u.rig.controller->identity().serialNumber;
        const auto image = u.imageFor (2.4f);

        ASSERT_EQ (u.start (image), 0);
        EXPECT_TRUE (u.rig.controller->isFirmwareUpdateRunning());
        // The restart request is counted before any tick, so startFirmwareProgramming sends it
        // itself.
        EXPECT_EQ (requestsWithCode (u.kb, sysex::request::restartToBootLoader), 1);
        u.runToEnd();

        ASSERT_EQ (u.successBoxes(), 1);
        const auto suffix = c.sky ? skySuffix : usbSuffix;
        const auto& box = u.rig.notifier.boxes.back();
        EXPECT_EQ (box.title, "Dorva Info");
        EXPECT_EQ (box.text, "DORVA SUCCESSFULLY UPGRADED\n\n" + suffix);
        EXPECT_EQ (box.icon, Notifier::Icon::Info);
        ASSERT_FALSE (u.rig.host.statusLines.empty());
        EXPECT_EQ (u.rig.host.statusLines.back().text, "DORVA SUCCESSFULLY UPGRADED\n" + suffix);
        EXPECT_EQ (u.rig.host.statusLines.back().tone, StatusTone::good);
        EXPECT_FALSE (u.rig.host.warningShown);
        // firmwareReady is cleared once the run succeeds.
        EXPECT_FALSE (u.rig.controller->firmwareRun().firmwareReady());

        const auto& flash = u.kb.bootLoaderSide().flash();
        // programmedLength must equal the image size, so nothing is added or cut at the tail, and
        // the flash must begin with the image's bytes.
        ASSERT_EQ (u.kb.bootLoaderSide().programmedLength(), image.size());
        EXPECT_TRUE (std::equal (image.begin(), image.end(), flash.begin()));
        EXPECT_EQ (u.rig.host.settings.getValue (resetKey), serial);

        // The keyboard comes back with the new firmware, is reset to factory settings and read.
        const int resetsBefore = requestsWithCode (u.kb, sysex::request::reset);
        ASSERT_TRUE (u.rig.runUntilIdle());
        EXPECT_TRUE (u.rig.controller->isKeyboardConnected());
        EXPECT_FLOAT_EQ (u.rig.controller->identity().firmwareVersion, 2.4f);
        EXPECT_EQ (requestsWithCode (u.kb, sysex::request::reset), resetsBefore + 1);
        EXPECT_FALSE (u.rig.host.settings.containsKey (resetKey));
        // The return after the update adds no further notification box.
        EXPECT_EQ (u.rig.notifier.boxes.size(), 1u);
    }
}

TEST (BootLoader, ImageOf48900BytesGoesAs382FullBlocksAndOneOfFourBytes)
{
    UpdateRig u;
    ASSERT_TRUE (u.ready);
    ASSERT_EQ (u.start (u.imageFor()), 0);
    u.runToEnd();
    ASSERT_EQ (u.successBoxes(), 1);

    const auto lengths = u.kb.bootLoaderSide().blockLengths();
    // 48900 = 382 × 128 + 4, which gives 382 full blocks of 128 bytes and a last block of 4.
    ASSERT_EQ (lengths.size(), 383u);
    EXPECT_EQ (std::count (lengths.begin(), lengths.end(), 128), 382);
    EXPECT_EQ (lengths.back(), 4);

    // On the wire: the last block has word count 1, and the finish request follows it.
    std::vector<std::vector<uint8_t>> boot;
    // Data and finish requests are told apart by the command byte at index 6. The size guard keeps
    // index 7 in range.
    for (const auto& r : u.kb.requests())
        if (r.size() > 7 && (r[6] == sysex::request::bootData || r[6] == sysex::request::bootFinish))
            boot.push_back (r);
    // 383 data blocks plus the single finish request.
    ASSERT_EQ (boot.size(), 384u);
    const auto& last = boot[382];
    EXPECT_EQ (last[6], sysex::request::bootData);
    // Word count 1: the last block's 4 bytes form one 32-bit word.
    EXPECT_EQ (last[7], 1);
    // On the wire a 4-byte word takes five bytes. They come after 7 header bytes and the word
    // count, and two more bytes close the request.
    EXPECT_EQ (last.size(), 7u + 1 + 5 + 1 + 1);
    EXPECT_EQ (boot[383][6], sysex::request::bootFinish);
    // A full block holds 128 bytes, which is 32 words, and 32 × 5 gives 160 wire bytes.
    EXPECT_EQ (boot[0].size(), 7u + 1 + 160 + 1 + 1);

    // The status line follows every second block and the last one.
    int programming = 0;
    for (const auto& line : u.rig.host.statusLines)
        programming += line.text.startsWith ("Programming ... ") ? 1 : 0;
    // Lines follow blocks 2, 4, … 382, which makes 191, plus the odd last block 383, which makes
    // 192.
    EXPECT_EQ (programming, 192);
    bool sawHalfWay = false, sawLast = false;
    for (const auto& line : u.rig.host.statusLines)
    {
        // 256/48900 is the line after block 2, once 2 × 128 bytes have gone.
        sawHalfWay = sawHalfWay || line.text == "Programming ... 256/48900";
        sawLast = sawLast || line.text == "Programming ... 48900/48900";
    }
    EXPECT_TRUE (sawHalfWay);
    EXPECT_TRUE (sawLast);
    // Progress ends at exactly 1.0 after the last block.
    EXPECT_DOUBLE_EQ (u.rig.host.firmwareProgress, 1.0);
}

TEST (BootLoader, StepsAnnounceThemselvesOnTheStatusLine)
{
    UpdateRig u;
    ASSERT_TRUE (u.ready);
    ASSERT_EQ (u.start (u.imageFor()), 0);
    u.runToEnd();
    const auto& lines = u.rig.host.statusLines;
    ASSERT_GE (lines.size(), 4u);
    // The restart line uses the plain tone, and erasing uses the working tone.
    EXPECT_EQ (lines[0].text, "Restarting Dorva in Boot Loader mode ...");
    EXPECT_EQ (lines[0].tone, StatusTone::plain);
    EXPECT_EQ (lines[1].text, "Initializing Boot Loader ...");
    EXPECT_EQ (lines[2].text, "Erasing flash memory ...");
    EXPECT_EQ (lines[2].tone, StatusTone::working);
    EXPECT_TRUE (u.rig.host.updateViewShown);
}

// A refused step ends the run with the device's error and the model's suffix, and nothing is
// stored for a reset.
TEST (BootLoader, RefusedStepsEndWithTheirError)
{
    struct Case
    {
        Step step;
        int block;
        int status;
        Model model;
    };
    // Blocks 200 and 382 check a refusal in mid-image and on the final 4-byte block. The mix of
    // models checks both suffixes.
    const Case cases[] = {
        { Step::Start, 0, sysex::status::unknownCommand, Model::Dorva25Usb },
        { Step::Erase, 0, sysex::status::cannotErase, Model::Dorva37Usb },
        { Step::Erase, 0, sysex::status::cannotErase, Model::DorvaSky37 },
        { Step::Block, 0, sysex::status::checksumMismatch, Model::Dorva37Usb },
        { Step::Block, 200, sysex::status::programmingError, Model::DorvaSky25 },
        { Step::Block, 382, sysex::status::addressOutOfRange, Model::Dorva25Usb },
        { Step::Finish, 0, sysex::status::verificationFailed, Model::Dorva37Usb },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("step " + juce::String ((int) c.step) + " block " + juce::String (c.block));
        UpdateRig u (KeyboardSimulator::Config::of (c.model));
        ASSERT_TRUE (u.ready);
        // The boot loader answers the given step and block with the given status in place of
        // success.
        u.kb.bootLoaderSide().addFault ({ c.step, c.block, Trouble::Status, c.status });
        ASSERT_EQ (u.start (u.imageFor()), 0);
        u.runToEnd();

        const bool sky = c.model == Model::DorvaSky25 || c.model == Model::DorvaSky37;
        // Failure suffixes are the success suffixes with " and try again" added.
        const juce::String suffix = sky ? "Switch OFF then ON your Dorva and try again"
                                        : "Disconnect USB cable and try again";
        ASSERT_EQ (u.rig.notifier.boxes.size(), 1u);
        EXPECT_EQ (u.rig.notifier.boxes[0].text,
                   "ERROR WHILE UPGRADING DEVICE\n\n" + sysex::errorText (c.status) + "\n\n" + suffix);
        EXPECT_EQ (u.rig.notifier.boxes[0].icon, Notifier::Icon::Warning);
        EXPECT_EQ (u.rig.host.statusLines.back().text, "ERROR WHILE UPGRADING DORVA\n" + suffix);
        EXPECT_EQ (u.rig.host.statusLines.back().tone, StatusTone::failed);
        EXPECT_FALSE (u.rig.controller->isFirmwareUpdateRunning());
        EXPECT_FALSE (u.rig.controller->firmwareRun().firmwareReady());
        EXPECT_FALSE (u.rig.host.warningShown);
        EXPECT_FALSE (u.rig.host.settings.containsKey (resetKey));
        EXPECT_EQ (u.successBoxes(), 0);
    }
}

// For every step and every block of a small image: a lost acknowledgement ends with "No answer
// from keyboard", a pulled cable with "Keyboard not found !"; never with a success message.
TEST (BootLoader, DroppedAcknowledgementOrUnplugNeverEndsInSuccess)
{
    const size_t length = 1000; // eight blocks, the last one of 104 bytes
    // Start, erase and finish each happen once, so they use block 0. Each of the eight blocks gets
    // its own point.
    std::vector<std::pair<Step, int>> points { { Step::Start, 0 }, { Step::Erase, 0 }, { Step::Finish, 0 } };
    for (int b = 0; b < 8; ++b)
        points.emplace_back (Step::Block, b);

    for (auto trouble : { Trouble::Drop, Trouble::Unplug })
    {
        for (const auto& [step, block] : points)
        {
            SCOPED_TRACE ((trouble == Trouble::Drop ? "drop at step " : "unplug at step ") + juce::String ((int) step)
                          + " block " + juce::String (block));
            UpdateRig u;
            ASSERT_TRUE (u.ready);
            u.kb.bootLoaderSide().addFault ({ step, block, trouble, 0 });
            auto image = u.imageFor();
            // Cutting the image to 1000 bytes keeps it to eight blocks, so the points cover every
            // block.
            image.resize (length);
            ASSERT_EQ (u.start (image), 0);
            u.runToEnd();
            EXPECT_FALSE (u.rig.controller->isFirmwareUpdateRunning());
            EXPECT_EQ (u.successBoxes(), 0);
            ASSERT_EQ (u.rig.notifier.boxes.size(), 1u);
            const auto expected = trouble == Trouble::Drop ? juce::String ("No answer from keyboard")
                                                           : juce::String ("Keyboard not found !");
            // On failure the actual box text is printed.
            EXPECT_TRUE (u.rig.notifier.boxes[0].text.contains (expected)) << u.rig.notifier.boxes[0].text;
            EXPECT_FALSE (u.rig.host.warningShown);
            EXPECT_FALSE (u.rig.controller->firmwareRun().firmwareReady());
            EXPECT_FALSE (u.rig.host.settings.containsKey (resetKey));
        }
    }
}

TEST (BootLoader, AcknowledgementAfterTheTimeOutIsIgnored)
{
    UpdateRig u;
    ASSERT_TRUE (u.ready);
    // Replies from here: boot-loader identity, start, erase, then the first block's, held back.
    const int firstBlockReply = u.kb.replyCount() + 4;
    // The held reply is delayed long enough that the run times out before it arrives.
    u.kb.addFault ({ KeyboardSimulator::FaultKind::Delay, firstBlockReply, 6 });
    ASSERT_EQ (u.start (u.imageFor()), 0);
    u.runToEnd();
    ASSERT_EQ (u.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (u.rig.notifier.boxes[0].text, "ERROR WHILE UPGRADING DEVICE\n\nError While communicating with keyboard:\n\n"
                                             "No answer from keyboard\n\nDisconnect USB cable and try again");
    // The timed-out run is closed to further programming.
    EXPECT_TRUE (u.rig.controller->firmwareRun().programmingClosed());

    // Eight more ticks let the held reply arrive.
    u.rig.tick (8); // the late acknowledgement arrives
    // Still one data request: the late reply does not send the next block.
    EXPECT_EQ (requestsWithCode (u.kb, sysex::request::bootData), 1);
    EXPECT_EQ (u.rig.notifier.boxes.size(), 1u);
    EXPECT_FALSE (u.rig.controller->isFirmwareUpdateRunning());
}

TEST (BootLoader, UpdatedKeyboardIsResetOnItsNextIdentificationAndOthersAreReadNormally)
{
    UpdateRig u;
    ASSERT_TRUE (u.ready);
    const auto serial = u.rig.controller->identity().serialNumber;
    ASSERT_EQ (u.start (u.imageFor()), 0);
    u.runToEnd();
    ASSERT_EQ (u.successBoxes(), 1);
    EXPECT_EQ (u.rig.host.settings.getValue (resetKey), serial);

    // The user pulls the updated keyboard and plugs in another one: read, not reset.
    u.kb.unplug();
    // Three ticks let the controller see the loss before the second keyboard appears.
    u.rig.tick (3);
    auto other = KeyboardSimulator::Config::of (Model::Dorva25Usb);
    other.serial = { 0x0BAD, 0xF00D, 0x0042 };
    auto& second = u.rig.addKeyboard (other);
    ASSERT_TRUE (u.rig.runUntilIdle());
    // Each 32-bit serial word is printed as eight zero-padded hex digits, so 0x0BAD gives
    // 00000BAD, then 0000F00D and 00000042.
    EXPECT_EQ (u.rig.controller->identity().serialNumber, "00000BAD0000F00D00000042");
    EXPECT_EQ (requestsWithCode (second, sysex::request::reset), 0);
    EXPECT_GT (requestsWithCode (second, sysex::request::readRegister), 0);
    // The stored serial belongs to the other keyboard, so the key stays while this one is read.
    EXPECT_EQ (u.rig.host.settings.getValue (resetKey), serial);

    // The updated one comes back: reset to factory settings, then read; the key is gone.
    second.unplug();
    u.rig.tick (3);
    u.kb.plug();
    // Reads are counted before the replug, so the assertion below proves a new read after the
    // reset.
    const int readsBefore = requestsWithCode (u.kb, sysex::request::readRegister);
    ASSERT_TRUE (u.rig.runUntilIdle());
    EXPECT_EQ (u.rig.controller->identity().serialNumber, serial);
    EXPECT_EQ (requestsWithCode (u.kb, sysex::request::reset), 1);
    EXPECT_GT (requestsWithCode (u.kb, sysex::request::readRegister), readsBefore);
    EXPECT_FALSE (u.rig.host.settings.containsKey (resetKey));
}

TEST (BootLoader, BootLoaderPortsThatAppearLateOrNever)
{
    {
        UpdateRig u;
        ASSERT_TRUE (u.ready);
        // The boot-loader port appears only after a delay of 5, and the run still succeeds within
        // runToEnd's budget.
        u.kb.bootLoaderSide().setPortDelay (5);
        ASSERT_EQ (u.start (u.imageFor()), 0);
        u.runToEnd();
        EXPECT_EQ (u.successBoxes(), 1);
    }
    {
        UpdateRig u;
        ASSERT_TRUE (u.ready);
        // A delay of -1 means the boot-loader port never appears.
        u.kb.bootLoaderSide().setPortDelay (-1);
        ASSERT_EQ (u.start (u.imageFor()), 0);
        // One tick short of restartTicks the run is still waiting and nothing has been reported.
        // The next tick ends it as a timeout.
        u.rig.tick (BootLoaderProgrammer::restartTicks - 1);
        EXPECT_TRUE (u.rig.controller->isFirmwareUpdateRunning());
        EXPECT_TRUE (u.rig.notifier.boxes.empty());
        u.rig.tick();
        EXPECT_FALSE (u.rig.controller->isFirmwareUpdateRunning());
        EXPECT_FALSE (u.rig.controller->firmwareRun().firmwareReady());
        ASSERT_EQ (u.rig.notifier.boxes.size(), 1u);
        EXPECT_TRUE (u.rig.notifier.boxes[0].text.contains ("No answer from keyboard"));
        EXPECT_EQ (u.rig.host.statusLines.back().text, "ERROR WHILE UPGRADING DORVA\nDisconnect USB cable and try again");
        EXPECT_FALSE (u.rig.host.warningShown);
        EXPECT_GE (u.rig.host.runChanges, 2); // the controls went off for the run and came back
    }
}

// Nothing is programmed but an image checked for the keyboard that is connected.
TEST (BootLoader, OnlyACheckedImageForThisKeyboardIsArmed)
{
    UpdateRig u;
    ASSERT_TRUE (u.ready);
    // An empty image with the right serial is refused as corrupted.
    EXPECT_EQ (u.rig.controller->startFirmwareProgramming ({}, u.rig.controller->identity().serialNumber),
               sysex::status::corruptedSysEx);
    // A built image with another keyboard's serial, or with none, is refused as keyboard not
    // found.
    EXPECT_EQ (u.rig.controller->startFirmwareProgramming (u.imageFor(), "0000CAFE0000BEEF00001234"),
               sysex::status::keyboardNotFound);
    EXPECT_EQ (u.rig.controller->startFirmwareProgramming (u.imageFor(), {}), sysex::status::keyboardNotFound);
    // 0xBFFF bytes of one value is not a built image, so it fails the image checks.
    EXPECT_EQ (u.rig.controller->startFirmwareProgramming (std::vector<uint8_t> (0xBFFF, 0x20),
                                                           u.rig.controller->identity().serialNumber),
               sysex::status::corruptedSysEx);
    // None of these refusals sent the restart request.
    EXPECT_EQ (requestsWithCode (u.kb, sysex::request::restartToBootLoader), 0);
    EXPECT_FALSE (u.rig.controller->firmwareRun().firmwareReady());
    EXPECT_FALSE (u.rig.controller->isFirmwareUpdateRunning());
    EXPECT_EQ (u.successBoxes(), 0);

    // And a run that was cancelled leaves nothing armed for the boot loader to pick up.
    ASSERT_EQ (u.start (u.imageFor()), 0);
    // Cancelling right after start disarms the image.
    u.rig.controller->firmwareRun().cancel();
    EXPECT_FALSE (u.rig.controller->firmwareRun().firmwareReady());
    // Six ticks let the keyboard come up in its boot loader. It is identified once, but no boot
    // start request follows.
    u.rig.tick (6);
    EXPECT_TRUE (u.rig.controller->isBootLoaderConnected());
    EXPECT_EQ (requestsWithCode (u.kb, sysex::request::bootStart), 0);
    EXPECT_EQ (u.rig.host.bootLoaderIdentifications, 1);
}

// A keyboard already in its boot loader (an earlier run failed) is programmed without a restart,
// and a second attempt after a failure starts again from the start step.
TEST (BootLoader, KeyboardInItsBootLoaderIsProgrammedAndCanBeRetried)
{
    // One USB model and one Sky model.
    for (auto model : { Model::Dorva25Usb, Model::DorvaSky37 })
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (model), false);
        // The keyboard is already in its boot loader when the controller first meets it.
        kb.enterBootLoader();
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_TRUE (rig.controller->isBootLoaderConnected());
        EXPECT_EQ (rig.host.bootLoaderIdentifications, 1);

        const auto serial = rig.controller->identity().serialNumber;
        const auto image = firmware::buildImage (model, 2.4f, kb.config().bootLoaderVersion);
        // Only the first run's erase is refused; the second run gets past erase.
        kb.bootLoaderSide().addFault ({ Step::Erase, 0, Trouble::Status, sysex::status::cannotErase });
        ASSERT_EQ (rig.controller->startFirmwareProgramming (image, serial), 0);
        rig.pump();
        ASSERT_EQ (rig.notifier.boxes.size(), 1u);
        EXPECT_TRUE (rig.notifier.boxes[0].text.contains ("Cannot erase chipset"));
        EXPECT_EQ (rig.controller->programmingState(), 2);

        // The same image is armed again straight after the failure.
        ASSERT_EQ (rig.controller->startFirmwareProgramming (image, serial), 0);
        rig.pump();
        ASSERT_EQ (rig.notifier.boxes.size(), 2u);
        EXPECT_TRUE (rig.notifier.boxes[1].text.startsWith ("DORVA SUCCESSFULLY UPGRADED"));
        // Neither run sent a restart, because the keyboard was already in its boot loader.
        EXPECT_EQ (requestsWithCode (kb, sysex::request::restartToBootLoader), 0);
        // Only the second run's erase is counted; the refused one is not.
        EXPECT_EQ (kb.bootLoaderSide().erases(), 1);
        EXPECT_TRUE (std::equal (image.begin(), image.end(), kb.bootLoaderSide().flash().begin()));
    }
}

namespace
{
// The device panel's MIDI In / MIDI Out lists of manual port selection, first entries chosen.
struct ManualPortsHost : RecordingHost
{
    // If either list is empty, the lists count as empty.
    bool manualListsEmpty() override { return inputs.isEmpty() || outputs.isEmpty(); }
    void setManualPortLists (const juce::StringArray& in, const juce::StringArray& out) override
    {
        inputs = in;
        outputs = out;
    }
    // The first entry is chosen, or -1 when the list is empty.
    int manualInputIndex() override { return inputs.isEmpty() ? -1 : 0; }
    int manualOutputIndex() override { return outputs.isEmpty() ? -1 : 0; }
    void clearManualPortLists() override
    {
        // The base version runs first, then both lists are emptied so manualListsEmpty turns true.
        RecordingHost::clearManualPortLists();
        inputs.clear();
        outputs.clear();
    }

    juce::StringArray inputs, outputs;
};
} // namespace

// Where port names cannot be trusted the user picks the ports: the restart asks for a rescan,
// the lists are emptied (and refilled with the boot loader's ports), and again at the end.
TEST (BootLoader, ManualPortModeAsksForTheBootLoaderPorts)
{
    SimulatedRig rig;
    ManualPortsHost host;
    rig.controller->setHost (&host);
    rig.controller->setManualPortMode (true);
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 2.1f));
    ASSERT_TRUE (rig.runUntilIdle());
    ASSERT_TRUE (rig.controller->isKeyboardConnected());

    const auto image = firmware::buildImage (Model::Dorva25Usb, 2.4f, 2.1f);
    // An image checked for another keyboard is refused and leaves the chosen ports alone.
    EXPECT_EQ (rig.controller->startFirmwareProgramming (image, "0000CAFE0000BEEF00001234"),
               sysex::status::keyboardNotFound);
    rig.pump();
    // A refused start clears no port list and leaves the keyboard connected.
    EXPECT_EQ (host.portListClears, 0);
    EXPECT_TRUE (rig.controller->isKeyboardConnected());
    // Cleared so that the checks below see only the accepted run's output.
    rig.notifier.boxes.clear();
    host.statusLines.clear();

    ASSERT_EQ (rig.controller->startFirmwareProgramming (image, rig.controller->identity().serialNumber), 0);
    ASSERT_FALSE (host.statusLines.empty());
    EXPECT_EQ (host.statusLines[0].text,
               "Waiting Dorva Boot Loader mode ... Please re-scan MIDI IN & OUT devices if required");
    EXPECT_EQ (host.statusLines[0].tone, StatusTone::notice);
    // Starting the accepted run clears the lists once and enables the rescan once.
    EXPECT_EQ (host.portListClears, 1);
    EXPECT_EQ (host.rescanEnables, 1);
    EXPECT_TRUE (host.updateViewShown);
    EXPECT_TRUE (rig.controller->firmwareRun().firmwareReady()); // forgetting the ports keeps the run

    // Up to 20 ticks, ending early once the run stops.
    for (int i = 0; i < 20 && rig.controller->isFirmwareUpdateRunning(); ++i)
        rig.tick();
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].text, "DORVA SUCCESSFULLY UPGRADED\n\nDisconnect USB cable");
    EXPECT_TRUE (std::equal (image.begin(), image.end(), kb.bootLoaderSide().flash().begin()));
    // The end of the run brings a second clear and a second rescan.
    EXPECT_EQ (host.portListClears, 2);
    EXPECT_EQ (host.rescanEnables, 2);
}

} // namespace BootLoaderTestsFile
