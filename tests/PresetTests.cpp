/*
 * Exercises preset files from every side: the exact text a preset is written as, saving and
 * loading against simulated keyboards of each model, the numeric codes returned for each kind of
 * refusal, the device tab's save, load, restore and reset buttons, automatic backups, and the
 * windowless batch run. Most tests build a SimulatedRig, add a KeyboardSimulator, let the
 * controller finish its full read with runUntilIdle, then call preset::writePresetFile or
 * readPresetFile on the rig's controller. writesTo and the keyboard's own words are then used to
 * prove what did or did not reach the device. Files go to a per-test scratch folder, so the same
 * names can be reused across tests.
 */
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "presets/BackupStore.h"
#include "presets/PresetBatch.h"
#include "presets/PresetIo.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/resource.h>

namespace PresetTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;

namespace
{
// Register writes the keyboard received: index and first word, in order.
std::vector<std::pair<int, uint32_t>> writesTo (const KeyboardSimulator& kb)
{
    // Only requests longer than 14 bytes that carry the write-register command at byte 6 are kept;
    // byte 7 is taken as the register index and the word unpacked from byte 9 onwards, so a
    // multi-word write shows only its first word.
    std::vector<std::pair<int, uint32_t>> writes;
    for (const auto& r : kb.requests())
        if (r.size() > 14 && r[6] == sysex::request::writeRegister)
            writes.emplace_back (r[7], sysex::unpack32 (&r[9]));
    return writes;
}

// Settings that differ from the factory's in every kind of register the keyboard has.
void changeSettings (KeyboardSimulator& kb, uint32_t salt)
{
    // Each setting is offset by salt so two calls with different salts leave different values,
    // letting a round trip prove the saved values came back rather than the later ones; for
    // example, salt 5 gives key gain 505 and lock time 80 + 2 * 5 = 90.
    const auto& map = kb.registerMap();
    kb.setWord (map.userCurve (1), 3, 0x01020304u + salt);
    kb.setWord (map.keyGain (2), 0, 500 + salt);
    kb.setWord (map.indexOf (Role::NoteToNoteLockTime), 0, 80 + 2 * salt);
    kb.setWord (map.indexOf (Role::AftertouchPeriodTime), 0, 20);
    // The noise-floor register is written only on first-generation maps, and Misc options only
    // where the map has it: 24 (3 << 3) on Sky models, 6 otherwise.
    if (map.firstGeneration())
        kb.setWord (map.indexOf (Role::NoiseFloorAndPedalOffset), 0, 7);
    if (const int misc = map.indexOf (Role::MiscOptions); misc != RegisterMap::absent)
        kb.setWord (misc, 0, map.sky() ? (uint32_t) (3 << 3) : 6u);
    // Assignments are changed only above firmware 1.15, so the "37 USB firmware 1.1" entry leaves
    // them at their factory values.
    if (const int a = map.assignment (4); a != RegisterMap::absent && map.identity().firmwareVersion > 1.15f)
        kb.setWord (a, 0, 0x7F020135u + salt);
}

// A file in a folder of the running test's own (CTest runs tests side by side).
juce::File scratch (const juce::String& name) { return test::scratch ("dorva-preset-tests", name); }

// One named keyboard configuration, so loops over models can label failures with SCOPED_TRACE.
struct Keyboards
{
    const char* name;
    KeyboardSimulator::Config config;
};

// The two numbers after the model are the firmware and boot-loader versions, as the Device element
// written for (Dorva37Usb, 2.1, 2.0) shows FwVer 2.1 and BlVer 2.0; the list covers first
// generation, USB, an old USB firmware and Sky models.
const Keyboards everyKeyboard[] = {
    { "first generation", KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f) },
    { "25 USB", KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.0f) },
    { "37 USB", KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f) },
    { "37 USB firmware 1.1", KeyboardSimulator::Config::of (M::Dorva37Usb, 1.1f, 2.0f) },
    { "Sky 25", KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f) },
    { "Sky 37", KeyboardSimulator::Config::of (M::DorvaSky37, 2.0f, 1.6f) },
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The file format

TEST (PresetFormat, DateIsDayMonthYearAndTwelveHourClock)
{
    // juce::Time months count from zero, so month 2 is March and month 11 is December; hour 0
    // prints as 12am and hour 12 as 12pm, with minutes and seconds zero-padded but the hour not.
    struct Case
    {
        int year, month, day, hour, minute, second;
        const char* text;
    } cases[] = {
        { 2024, 2, 5, 15, 7, 9, "5 Mar 2024 3:07:09pm" },
        { 2025, 11, 31, 0, 0, 0, "31 Dec 2025 12:00:00am" },
        { 2026, 0, 1, 12, 30, 59, "1 Jan 2026 12:30:59pm" },
        { 2026, 6, 14, 9, 5, 1, "14 Jul 2026 9:05:01am" },
    };
    // The final true builds each time in local time, so formatDate must print the same fields back
    // regardless of the machine's zone.
    for (const auto& c : cases)
        EXPECT_EQ (preset::formatDate (juce::Time (c.year, c.month, c.day, c.hour, c.minute, c.second, 0, true)), c.text);
}

TEST (PresetFormat, DocumentIsUtf8WithCrLfAndWrappedAttributes)
{
    preset::Contents contents;
    contents.productCode = 2;
    contents.firmwareVersion = 2.1f;
    contents.bootLoaderVersion = 2.0f;
    // Each 32-bit word becomes eight upper-case hex digits and a multi-word register concatenates
    // them: { 0x7F010130, 4 } gives "7F010130" then "00000004".
    contents.registers = { { 47, { 60 } }, { 53, { 0xFFFFFFFFu } }, { 56, { 0x7F010130u, 4 } } };
    // The time is passed in rather than read from the clock so the Info line is fixed and the
    // whole document can be compared byte for byte.
    const auto text = preset::toText (contents, juce::Time (2024, 2, 5, 15, 7, 9, 0, true));
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<Preset>\r\n"
                                  "  <Info Date=\"5 Mar 2024 3:07:09pm\" AppVer=\"3.53\"/>\r\n"
                                  "  <Device prodId=\"2\" FwVer=\"2.1\" BlVer=\"2.0\"/>\r\n"
                                  "  <Params>\r\n"
                                  "    <Reg Reg47=\"0000003C\"/>\r\n"
                                  "    <Reg Reg53=\"FFFFFFFF\"/>\r\n"
                                  "    <Reg Reg56=\"7F01013000000004\"/>\r\n"
                                  "  </Params>\r\n"
                                  "</Preset>\r\n";
    // The comparison covers the declaration, the blank line, two-space indentation, one Reg
    // element per register and CRLF after every line.
    EXPECT_EQ (text, expected);
}

// ---------------------------------------------------------------------------------------------
// Saving and loading against the simulated keyboards

TEST (Presets, SavesEveryRegisterOfTheFullReadOfA37KeyUsbKeyboard)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f));
    const auto& map = kb.registerMap();
    // Stored as the raw 32-bit pattern, so the file must carry it as FFFFFFFF with no sign.
    kb.setWord (map.indexOf (Role::NoiseFloorAndPedalOffset), 0, 0xFFFFFFFFu); // -1
    ASSERT_TRUE (rig.runUntilIdle());
    // Recorded after the full read so any request made by saving would show up as growth.
    const auto requestsBefore = kb.requests().size();

    const auto file = scratch ("full37.dvs");
    ASSERT_EQ (preset::writePresetFile (*rig.controller, file), 0);
    EXPECT_EQ (kb.requests().size(), requestsBefore); // saving sends nothing

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    auto* device = xml->getChildByName ("Device");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getStringAttribute ("prodId"), "2");
    EXPECT_EQ (device->getStringAttribute ("FwVer"), "2.1");
    EXPECT_EQ (device->getStringAttribute ("BlVer"), "2.0");
    auto* params = xml->getChildByName ("Params");
    ASSERT_NE (params, nullptr);
    // One Reg element per entry of the full read list, in that list's order, which the loop below
    // relies on.
    ASSERT_EQ (params->getNumChildElements(), 102);

    const auto list = map.fullReadList();
    int i = 0;
    for (auto* reg : params->getChildIterator())
    {
        // The element's position selects the expected index from fullReadList, so an element out
        // of order fails on its attribute name.
        const int index = list[(size_t) i++];
        ASSERT_EQ (reg->getAttributeName (0), "Reg" + juce::String (index));
        const int digits = reg->getAttributeValue (0).length();
        const auto role = map.roleOf (index);
        // Eight digits per word: curves are 256 digits (32 words), assignments 16 digits (two
        // words), everything else one word.
        if (role == Role::UserCurve || role == Role::AftertouchCurve)
            EXPECT_EQ (digits, 256) << index;
        else if (role == Role::Assignment)
            EXPECT_EQ (digits, 16) << index;
        else
            EXPECT_EQ (digits, 8) << index;
    }
    EXPECT_EQ (params->getChildByAttribute ("Reg53", "FFFFFFFF") != nullptr, true);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // After removing every CRLF no bare newline may remain, so no line ends with LF alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
}

TEST (Presets, SaveThenLoadPutsTheKeyboardBackOnEveryModel)
{
    // Each model gets its own rig, so a keyboard never sees another model's preset.
    for (const auto& k : everyKeyboard)
    {
        SCOPED_TRACE (k.name);
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (k.config);
        changeSettings (kb, 1);
        ASSERT_TRUE (rig.runUntilIdle());
        const auto file = scratch ("roundtrip.dvs");
        ASSERT_EQ (preset::writePresetFile (*rig.controller, file), 0);

        // What the keyboard holds now, then something else in its memory.
        const auto& map = kb.registerMap();
        const auto list = map.fullReadList();
        // The keyboard's own words, not the controller's image, are recorded so the load is
        // checked against what the device really held.
        std::vector<std::vector<uint32_t>> saved;
        for (auto index : list)
        {
            saved.emplace_back();
            for (int w = 0; w < map.registerLength (index); ++w)
                saved.back().push_back (kb.word (index, w));
        }
        // Factory defaults and then salt 3 overwrite every changed register, so a register the
        // load skipped would keep a different value.
        kb.restoreDefaults();
        changeSettings (kb, 3);

        ASSERT_EQ (preset::readPresetFile (*rig.controller, file), 0);
        // pump lets queued messages run before waiting, so any error box raised by the load is in
        // notifier.boxes by the check below.
        rig.pump();
        ASSERT_TRUE (rig.runUntilIdle());
        // Streaming boxes[0] only runs when the expectation fails.
        EXPECT_TRUE (rig.notifier.boxes.empty()) << rig.notifier.boxes[0].text;
        // Exactly one write per listed register: every register is sent, and none twice.
        EXPECT_EQ (writesTo (kb).size(), list.size());
        for (size_t i = 0; i < list.size(); ++i)
            for (int w = 0; w < map.registerLength (list[i]); ++w)
                ASSERT_EQ (kb.word (list[i], w), saved[i][(size_t) w]) << "register " << (int) list[i] << " word " << w;
    }
}

TEST (Presets, PresetOfOneKeyboardLoadsIntoAnotherOfTheSameModel)
{
    const auto file = scratch ("other.dvs");
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f));
        changeSettings (kb, 5);
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_EQ (preset::writePresetFile (*rig.controller, file), 0);
    }
    SimulatedRig rig;
    auto config = KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f);
    // A different serial number shows the preset is tied to the model, not to the keyboard it was
    // saved from.
    config.serial = { 1, 2, 3 };
    auto& kb = rig.addKeyboard (config);
    ASSERT_TRUE (rig.runUntilIdle());
    ASSERT_EQ (preset::readPresetFile (*rig.controller, file), 0);
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = kb.registerMap();
    EXPECT_EQ (kb.word (map.keyGain (2), 0), 505u);
    EXPECT_EQ (kb.word (map.indexOf (Role::NoteToNoteLockTime), 0), 90u);
    // 24 is the Sky value changeSettings gives Misc options (3 << 3).
    EXPECT_EQ (kb.word (map.indexOf (Role::MiscOptions), 0), 24u);
}

TEST (Presets, ModelsDoNotMix)
{
    const auto sky25 = scratch ("sky25.dvs");
    {
        SimulatedRig rig;
        rig.addKeyboard (KeyboardSimulator::Config::of (M::DorvaSky25));
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_EQ (preset::writePresetFile (*rig.controller, sky25), 0);
    }
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::DorvaSky37));
    ASSERT_TRUE (rig.runUntilIdle());
    // Code 7 is the incompatible-model refusal, checked against its message below, and it comes
    // before any write.
    EXPECT_EQ (preset::readPresetFile (*rig.controller, sky25), 7);
    EXPECT_TRUE (writesTo (kb).empty());
    EXPECT_EQ (preset::loadingText (7), "Preset file is not compatible with the connected device");
}

TEST (Presets, NothingWithoutAKeyboardInNormalMode)
{
    SimulatedRig rig;
    const auto file = scratch ("none.dvs");
    file.replaceWithText ("old");
    // Code 4 with no keyboard; the existing file must keep its text, so saving fails before
    // touching it.
    EXPECT_EQ (preset::writePresetFile (*rig.controller, file), 4);
    EXPECT_EQ (preset::readPresetFile (*rig.controller, file), 4);
    EXPECT_EQ (file.loadFileAsString(), "old");

    // The keyboard is added without the usual start-up handling and sent to its boot loader; four
    // ticks let the controller notice the boot-loader connection before both calls are refused
    // with 4 again.
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb), false);
    kb.enterBootLoader();
    rig.tick (4);
    ASSERT_TRUE (rig.controller->isBootLoaderConnected());
    EXPECT_EQ (preset::writePresetFile (*rig.controller, file), 4);
    EXPECT_EQ (preset::readPresetFile (*rig.controller, file), 4);
}

// Every kind of bad file: its code, and nothing reaches the keyboard or the register image.
TEST (Presets, BadFilesAreRefusedBeforeAnythingChanges)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = kb.registerMap();
    const int timing = map.indexOf (Role::NoteToNoteLockTime);
    const int curve = map.userCurve (0);

    // The head carries the 37 USB product code 2, so every case below reaches register checks
    // unless it breaks the structure earlier.
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset><Info Date=\"x\" AppVer=\"y\"/>"
                              "<Device prodId=\"2\" FwVer=\"2.1\" BlVer=\"2.0\"/><Params>";
    const juce::String tail = "</Params></Preset>";
    // A good first register, so that a later fault shows the first was not applied either.
    const juce::String good = "<Reg Reg" + juce::String (timing) + "=\"00000050\"/>";
    auto reg = [] (int index, const juce::String& value)
    { return "<Reg Reg" + juce::String (index) + "=\"" + value + "\"/>"; };

    juce::String many;
    // 300 registers cycling through indices 4 to 43, so both the count and repeated indices are
    // far past a valid file.
    for (int i = 0; i < 300; ++i)
        many << reg (4 + (i % 40), "00000200");

    struct Case
    {
        const char* what;
        juce::String text;
        int code;
    };
    // Code 5 marks files that do not parse as a Preset document, 6 a wrong structure or Device
    // element, 7 another model and 8 any bad register entry or value.
    const Case cases[] = {
        { "empty file", "", 5 },
        { "not XML", "this is not a preset", 5 },
        { "truncated", head + good + "<Reg Reg5", 5 },
        { "wrong root", "<Settings><Info/><Device prodId=\"2\"/><Params/></Settings>", 5 },
        { "first child not Info", "<Preset><Device prodId=\"2\"/><Params/></Preset>", 6 },
        { "no Device", "<Preset><Info/><Params/></Preset>", 6 },
        { "no prodId", "<Preset><Info/><Device FwVer=\"2.1\"/><Params/></Preset>", 6 },
        { "prodId not a number", "<Preset><Info/><Device prodId=\"two\"/><Params/></Preset>", 6 },
        { "Params not after Device", "<Preset><Info/><Device prodId=\"2\"/><Other/><Params/></Preset>", 6 },
        { "other model", "<Preset><Info/><Device prodId=\"4\"/><Params>" + good + tail, 7 },
        { "index outside the map", head + good + reg (103, "00000000") + tail, 8 },
        { "index repeated", head + good + reg (timing, "00000040") + tail, 8 },
        { "nine digits for Reg12", head + good + reg (12, "000000200") + tail, 8 },
        { "seven digits", head + good + reg (12, "0000200") + tail, 8 },
        { "not hexadecimal", head + good + reg (12, "0000020G") + tail, 8 },
        { "curve value too short", head + good + reg (curve, "00000000") + tail, 8 },
        { "huge attribute", head + good + reg (12, juce::String::repeatedString ("F", 100000)) + tail, 8 },
        { "hundreds of registers", head + many + tail, 8 },
        { "value the keyboard refuses", head + good + reg (timing + 1, "000001F4") + tail, 8 },
        { "key gain out of range", head + good + reg (12, "00000010") + tail, 8 },
        { "attribute without a number", head + good + "<Reg Reg=\"00000000\"/>" + tail, 6 },
        { "Reg without attribute", head + good + "<Reg/>" + tail, 6 },
    };

    // Baselines for the whole run: after all cases neither the keyboard's write count nor the
    // controller's copy of the timing register may have changed, though each bad case except the
    // first five follows a good timing entry.
    const auto before = writesTo (kb).size();
    const auto imageBefore = rig.controller->imageSlot (timing);
    const auto file = scratch ("bad.dvs");
    for (const auto& c : cases)
    {
        file.replaceWithText (c.text);
        EXPECT_EQ (preset::readPresetFile (*rig.controller, file), c.code) << c.what;
        // Pumping after each case lets any deferred box or write happen before the next file
        // replaces this one.
        rig.pump();
    }
    EXPECT_EQ (writesTo (kb).size(), before);
    EXPECT_EQ (rig.controller->imageSlot (timing), imageBefore);
    EXPECT_TRUE (rig.notifier.boxes.empty());

    // Files that cannot be opened, and a folder, which is no preset.
    EXPECT_EQ (preset::readPresetFile (*rig.controller, file.getParentDirectory()), 5);
    EXPECT_EQ (preset::readPresetFile (*rig.controller, scratch ("missing.dvs")), 2);
    EXPECT_EQ (preset::loadingText (2), "Cannot open preset file");

    // The same file with good values loads, lower-case digits and the boot-loader product code included.
    file.replaceWithText (head.replace ("prodId=\"2\"", "prodId=\"9\"") + good + reg (12, "000002aa") + tail);
    EXPECT_EQ (preset::readPresetFile (*rig.controller, file), 0);
    ASSERT_TRUE (rig.runUntilIdle());
    // 80 is the 00000050 in the good entry.
    EXPECT_EQ (kb.word (timing, 0), 80u);
    EXPECT_EQ (kb.word (12, 0), 0x2AAu);
}

TEST (Presets, RegistersTheKeyboardOnlyReportsAreNotWritten)
{
    // Firmware 2.1 keeps the velocity curve in each assignment: its curve-index register is never written.
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f));
    ASSERT_TRUE (rig.runUntilIdle());
    const int curveIndex = kb.registerMap().indexOf (Role::VelocityCurveIndex);
    const auto file = scratch ("older.dvs");
    // Neither an XML declaration nor Info attributes are present, so a bare Preset with Info,
    // Device and Params is enough to load.
    file.replaceWithText ("<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg" + juce::String (curveIndex)
                          + "=\"00000002\"/><Reg Reg47=\"00000046\"/></Params></Preset>");
    EXPECT_EQ (preset::readPresetFile (*rig.controller, file), 0);
    ASSERT_TRUE (rig.runUntilIdle());
    const auto writes = writesTo (kb);
    ASSERT_EQ (writes.size(), 1u);
    // Only register 47 with 0x46 (70) is written; the curve-index entry is accepted but skipped,
    // so it neither fails the load nor reaches the keyboard.
    EXPECT_EQ (writes[0], std::make_pair (47, 70u));
    EXPECT_TRUE (rig.notifier.boxes.empty());
}

TEST (Presets, AFailedSaveKeepsThePreviousFile)
{
    SimulatedRig rig;
    rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto file = scratch ("keep.dvs");
    file.replaceWithText ("the previous preset");

    // Files may not grow beyond 1 KB while saving (a full disk, as far as the writer can tell).
    rlimit old {};
    // RLIMIT_FSIZE caps how large the process may grow a file; SIGXFSZ is ignored so going past
    // the cap makes the write fail rather than ending the test process.
    getrlimit (RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    setrlimit (RLIMIT_FSIZE, &small);
    const int code = preset::writePresetFile (*rig.controller, file);
    // Limit and handler go back right after the save so later file writes in this process are not
    // capped.
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_EQ (code, 3);
    EXPECT_EQ (file.loadFileAsString(), "the previous preset");
    // One match for keep* means no partial or temporary file was left next to the preset.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "keep*").size(), 1);
    EXPECT_EQ (preset::writePresetFile (*rig.controller, file.getParentDirectory()), 3); // a folder
}

// ---------------------------------------------------------------------------------------------
// The device tab's buttons

namespace
{
// The window with a backup folder of the test's own and one keyboard, read whole.
struct Window : test::WindowRig
{
    // Backups go to a scratch folder of this test, and the keyboard is plugged in at construction.
    explicit Window (const KeyboardSimulator::Config& config) : WindowRig (withBackupsIn (scratch ("backups"))) { plug (config); }
    ~Window() override
    {
        // The window is closed before its backup folder is deleted, so nothing in it writes a
        // backup after the folder is gone.
        closeWindow();
        options.backupFolder.deleteRecursively();
    }
};
} // namespace

TEST (PresetButtons, SaveAddsTheExtensionAndShowsTheName)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb));
    const auto target = scratch ("mysettings.dvs");
    target.deleteFile();
    // The answer has no extension; the save must add ".dvs", so the test expects mysettings.dvs
    // and no file named mysettings.
    w.chooser.answer = scratch ("mysettings");
    EXPECT_EQ (w.device().presetFileLabelComponent().getText(), "No preset file");

    // triggerClick posts the click, so pending messages are dispatched before the file and label
    // are checked.
    w.device().saveButtonComponent().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_FALSE (scratch ("mysettings").exists());
    EXPECT_EQ (w.device().presetFileLabelComponent().getText(), "mysettings");
    EXPECT_EQ (w.chooser.titles[0], "Please select the preset file you want to save...");
    // The chooser never asked to replace, as mysettings.dvs was deleted first.
    EXPECT_EQ (w.chooser.replaceQuestions, 0);

    // Typed again without the extension: the existing mysettings.dvs is not replaced unasked.
    target.replaceWithText ("keep me");
    w.chooser.replace = false;
    // Declining the replace question ends with code 9 and leaves the file's text as it was;
    // accepting writes a fresh preset over it.
    w.content->presetActions().savePreset ([] (int code) { EXPECT_EQ (code, 9); });
    EXPECT_EQ (w.chooser.replaceQuestions, 1);
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    w.chooser.replace = true;
    w.content->presetActions().savePreset ([] (int code) { EXPECT_EQ (code, 0); });
    EXPECT_TRUE (target.loadFileAsString().startsWith ("<?xml"));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (PresetButtons, FailuresShowOnePresetErrorBoxAndCancelShowsNone)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    // An empty juce::File is the chooser's cancel; both actions end with code 9 and no box.
    w.chooser.answer = juce::File();
    w.content->presetActions().savePreset ([] (int code) { EXPECT_EQ (code, 9); });
    w.content->presetActions().loadPreset ([] (int code) { EXPECT_EQ (code, 9); });
    EXPECT_TRUE (w.rig.notifier.boxes.empty());

    // A file inside a folder that does not exist cannot be created, giving code 3 and one "Preset
    // error" box.
    w.chooser.answer = scratch ("no-such-folder").getChildFile ("x.dvs");
    w.content->presetActions().savePreset ([] (int code) { EXPECT_EQ (code, 3); });
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Preset error");
    EXPECT_EQ (w.rig.notifier.boxes[0].text, "Cannot create preset file");

    w.content->presetActions().loadPreset ([] (int code) { EXPECT_EQ (code, 2); });
    ASSERT_EQ (w.rig.notifier.boxes.size(), 2u);
    EXPECT_EQ (w.rig.notifier.boxes[1].text, "Cannot open preset file");
    // A failed load leaves the label at "No preset file".
    EXPECT_EQ (w.device().presetFileLabelComponent().getText(), "No preset file");
    // A file that will not load leaves no backup behind.
    EXPECT_FALSE (w.options.backupFolder.exists());
}

// ---------------------------------------------------------------------------------------------
// Automatic backups

TEST (Backups, FactoryResetLeavesABackupThatRestoresThePreviousSettings)
{
    // Each model runs in its own window with its own backup folder, removed by Window's
    // destructor.
    for (const auto& k : everyKeyboard)
    {
        SCOPED_TRACE (k.name);
        Window w (k.config);
        auto& kb = *w.kb;
        const auto& map = kb.registerMap();
        const int timing = map.indexOf (Role::NoteToNoteLockTime);
        const int gain = map.keyGain (2);
        kb.setWord (timing, 0, 100);
        kb.setWord (gain, 0, 600);
        // A fresh full read makes the controller hold 100 and 600 before the reset, so the backup
        // captures them.
        w.rig.controller->startFullRead();
        ASSERT_TRUE (w.rig.runUntilIdle());
        w.settle();

        w.device().resetButtonComponent().triggerClick();
        dispatchPendingMessages();
        // Exactly one question is asked before resetting; answering yes lets the reset go ahead.
        ASSERT_EQ (w.rig.notifier.questions.size(), 1u);
        EXPECT_EQ (w.rig.notifier.questions[0].text, DevicePanel::resetQuestion (true));
        ASSERT_TRUE (w.rig.notifier.answer (true));
        ASSERT_TRUE (w.rig.runUntilIdle());
        w.settle();
        EXPECT_EQ (kb.word (timing, 0), 60u); // factory value
        // Backups are looked up by model name and serial number, and the reset must have left
        // exactly one whose name ends in "_reset.dvs".
        const auto backups = w.content->backupStore().backupsOf (w.rig.controller->modelName(),
                                                                 w.rig.controller->identity().serialNumber);
        ASSERT_EQ (backups.size(), 1);
        EXPECT_TRUE (backups[0].getFileName().endsWith ("_reset.dvs"));

        w.chooser.answer = backups[0];
        w.device().restoreButtonComponent().triggerClick();
        dispatchPendingMessages();
        ASSERT_TRUE (w.rig.runUntilIdle());
        EXPECT_EQ (kb.word (timing, 0), 100u);
        EXPECT_EQ (kb.word (gain, 0), 600u);
        // The restore chooser opened in the backup folder.
        EXPECT_EQ (w.chooser.start, w.options.backupFolder);
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
        // Restoring is a preset load, so it was backed up in turn.
        EXPECT_EQ (w.content->backupStore().backupsOf (w.rig.controller->modelName(),
                                                      w.rig.controller->identity().serialNumber).size(), 2);
    }
}

TEST (Backups, KeepTheNewestTwentyPerKeyboard)
{
    SimulatedRig rig;
    rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto folder = scratch ("backups-prune");
    folder.deleteRecursively();
    BackupStore store (folder);
    // Another keyboard's backup is none of this keyboard's business.
    folder.createDirectory();
    // A backup name for another serial number in the same folder; pruning must leave it.
    const auto other = folder.getChildFile ("Dorva37-USB_AAAAAAAAAAAAAAAAAAAAAAAA_2020-01-01_00-00-00-000_reset.dvs");
    other.replaceWithText ("x");

    const juce::Time start (2026, 0, 1, 10, 0, 0, 0, true);
    juce::File first, last;
    for (int i = 0; i < 25; ++i)
    {
        // Each backup is one minute after the last, so names and order are fixed: the 25th, i =
        // 24, is at 10:24.
        last = store.backUp (*rig.controller, "preset-load", &rig.notifier, start + juce::RelativeTime::minutes (i));
        ASSERT_TRUE (last.existsAsFile());
        if (i == 0)
            first = last;
    }
    const auto kept = store.backupsOf ("Dorva37 USB", rig.controller->identity().serialNumber);
    // Of 25 written only the newest 20 remain and the first is deleted; the newest is last in the
    // list.
    ASSERT_EQ (kept.size(), 20);
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (kept.getLast(), last);
    // The name joins the model with its space turned into a hyphen, the serial, the time down to
    // milliseconds and the reason passed to backUp.
    EXPECT_EQ (last.getFileName(), "Dorva37-USB_00112233445566778899AABB_2026-01-01_10-24-00-000_preset-load.dvs");
    EXPECT_TRUE (other.existsAsFile());
    folder.deleteRecursively();
}

// With the backup folder blocked by a file no backup can be written: every overwrite asks first,
// every time; Cancel writes nothing, OK goes on without a backup.
TEST (Backups, EveryOverwriteWithoutABackupAsksFirst)
{
    // Preset load and restore share this question; reset has its own. Matching uses startsWith
    // because the question goes on to name the backup folder.
    const char* const loadQuestion =
        "Your settings could not be saved. Load the preset anyway? Nothing can bring them back afterwards.";
    const struct
    {
        const char* name;
        const char* question;
        std::function<void (Window&, const juce::File& preset)> start;
    } overwrites[] = {
        { "preset load", loadQuestion,
          [] (Window& w, const juce::File& preset) { w.content->presetActions().loadFrom (preset); } },
        { "restore backup", loadQuestion,
          [] (Window& w, const juce::File& preset)
          {
              w.chooser.answer = preset;
              w.device().restoreButtonComponent().triggerClick();
          } },
        { "reset to factory", "Your settings could not be saved. Reset anyway? They will return to factory values.",
          [] (Window& w, const juce::File&)
          {
              w.device().resetButtonComponent().triggerClick();
              dispatchPendingMessages();
              ASSERT_TRUE (w.rig.notifier.answer (true)); // "Reset to factory settings?"
          } },
    };
    // A plain file named where the backup folder's parent should be, so creating the folder fails
    // for every attempt.
    const auto blocker = scratch ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the backup folder should be"));
    for (const auto& o : overwrites)
    {
        SCOPED_TRACE (o.name);
        Window w (KeyboardSimulator::Config::of (M::DorvaSky37));
        // Points the window's backups below the blocking file.
        w.content->setBackupFolder (blocker.getChildFile ("backups"));
        auto& kb = *w.kb;
        const int timing = kb.registerMap().indexOf (Role::NoteToNoteLockTime);
        // A preset that sets the timing to 80, saved while the keyboard held it.
        const auto preset = scratch ("timing-80.dvs");
        kb.setWord (timing, 0, 80);
        w.rig.controller->startFullRead();
        ASSERT_TRUE (w.rig.runUntilIdle());
        // Saved while the keyboard held 80, so loading this preset must change the timing away
        // from 100.
        ASSERT_EQ (preset::writePresetFile (*w.rig.controller, preset, juce::Time()), preset::code::done);

        // Cancel and OK alternate twice, so an answer is never remembered: each overwrite must ask
        // again.
        for (const bool ok : { false, true, false, true })
        {
            SCOPED_TRACE (ok ? "OK" : "Cancel");
            // 100 is set and read back before every attempt, so it is the value an overwrite has
            // to replace.
            kb.setWord (timing, 0, 100);
            w.rig.controller->startFullRead();
            ASSERT_TRUE (w.rig.runUntilIdle());
            w.settle();
            // Earlier questions are cleared, so the count below sees only this attempt's.
            w.rig.notifier.questions.clear();
            const auto writesBefore = writesTo (kb).size();

            o.start (w, preset);
            ASSERT_TRUE (w.rig.runUntilIdle());
            dispatchPendingMessages();
            const auto asked = std::count_if (w.rig.notifier.questions.begin(), w.rig.notifier.questions.end(),
                                              [&] (const auto& q) { return q.text.startsWith (o.question); });
            ASSERT_EQ (asked, 1);
            // The question must name the backup folder that could not be written.
            EXPECT_TRUE (w.rig.notifier.questions.back().text.contains (blocker.getChildFile ("backups").getFullPathName()));
            ASSERT_TRUE (w.rig.notifier.answer (ok));
            ASSERT_TRUE (w.rig.runUntilIdle());
            w.settle();
            if (ok)
            {
                // OK goes on without a backup: the timing becomes 80 from the preset, or 60 after
                // a factory reset.
                EXPECT_NE (kb.word (timing, 0), 100u); // 80 from the preset, or 60 from the factory
            }
            else
            {
                EXPECT_EQ (kb.word (timing, 0), 100u);
                // Cancel writes nothing at all, not just the timing register.
                EXPECT_EQ (writesTo (kb).size(), writesBefore);
            }
        }
        EXPECT_TRUE (w.rig.notifier.boxes.empty()); // asked, never merely told
        preset.deleteFile();
    }
    blocker.deleteFile();
}

// ---------------------------------------------------------------------------------------------
// The run without a window

TEST (PresetBatch, SavesThenLoadsIntoAnotherKeyboard)
{
    const auto file = scratch ("batch.dvs");
    file.deleteFile();
    std::vector<uint32_t> gains;
    {
        SimulatedRig rig;
        std::ostringstream out;
        ConsoleNotifier console (out);
        // The batch is hosted by the controller before the keyboard is added, so it sees the
        // keyboard arrive; step returns true once it has finished, and at most 60 ticks are
        // allowed.
        PresetBatch batch (*rig.controller, console, PresetBatch::Mode::Save, file, out, 100);
        rig.controller->setHost (&batch);
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva25Usb));
        changeSettings (kb, 7);
        for (int i = 0; i < 60 && ! batch.step(); ++i)
            rig.tick();
        // The console output is streamed on failure to show where the batch stopped.
        EXPECT_EQ (batch.exitCode(), 0) << out.str();
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_NE (out.str().find ("Preset saved"), std::string::npos);
        EXPECT_NE (out.str().find ("Reading parameters... 100%"), std::string::npos);
        // The host pointer is cleared before the batch is destroyed, which happens before the rig,
        // since the batch was declared after it.
        rig.controller->setHost (nullptr);
    }
    SimulatedRig rig;
    std::ostringstream out;
    ConsoleNotifier console (out);
    PresetBatch batch (*rig.controller, console, PresetBatch::Mode::Load, file, out, 100);
    rig.controller->setHost (&batch);
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva25Usb));
    for (int i = 0; i < 60 && ! batch.step(); ++i)
        rig.tick();
    EXPECT_EQ (batch.exitCode(), 0) << out.str();
    // 507 is the key gain changeSettings gave with salt 7, now in another keyboard of the same
    // model.
    EXPECT_EQ (kb.word (kb.registerMap().keyGain (2), 0), 507u);
    // One write per register of the full read list, as with a load from the window.
    EXPECT_EQ (writesTo (kb).size(), kb.registerMap().fullReadList().size());
    rig.controller->setHost (nullptr);
}

TEST (PresetBatch, FailsWithoutKeyboardOrWithAnIncompatibleFile)
{
    {
        SimulatedRig rig;
        std::ostringstream out;
        ConsoleNotifier console (out);
        PresetBatch batch (*rig.controller, console, PresetBatch::Mode::Save, scratch ("x.dvs"), out, 5);
        rig.controller->setHost (&batch);
        int steps = 0;
        // With no keyboard ever added the batch gives up on its own; 50 steps bound the loop in
        // case it does not.
        while (! batch.step() && ++steps < 50)
            rig.tick();
        EXPECT_EQ (batch.exitCode(), 1);
        EXPECT_NE (out.str().find ("No Dorva found"), std::string::npos);
        rig.controller->setHost (nullptr);
    }
    SimulatedRig rig;
    std::ostringstream out;
    ConsoleNotifier console (out);
    const auto file = scratch ("wrong.dvs");
    // Product code 4 is another model's, so the load is refused and the batch exits with 1 after
    // printing the incompatibility message.
    file.replaceWithText ("<Preset><Info/><Device prodId=\"4\"/><Params/></Preset>");
    PresetBatch batch (*rig.controller, console, PresetBatch::Mode::Load, file, out, 100);
    rig.controller->setHost (&batch);
    rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva25Usb));
    for (int i = 0; i < 60 && ! batch.step(); ++i)
        rig.tick();
    EXPECT_EQ (batch.exitCode(), 1);
    EXPECT_NE (out.str().find ("Preset error: Preset file is not compatible with the connected device"),
               std::string::npos);
    rig.controller->setHost (nullptr);
}

} // namespace PresetTestsFile
