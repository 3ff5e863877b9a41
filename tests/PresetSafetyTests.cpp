// Presets and backups never lose settings: older firmware, restore, a busy link, honest results,
// confirmations.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "model/RegisterMigration.h"
#include "panels/DevicePanel.h"
#include "panels/MiscPanel.h"
#include "panels/SensitivityPanel.h"
#include "panels/SensitivityKeyboardView.h"
#include "panels/TimingsPanel.h"
#include "presets/BackupStore.h"
#include "presets/PresetIo.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace PresetSafetyTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;
using Fault = KeyboardSimulator::Fault;
using FK = KeyboardSimulator::FaultKind;

namespace
{
// Every file and folder the tests make lives under one scratch directory for this suite, so each
// test can delete and recreate its own paths without touching other suites' files.
juce::File scratch (const juce::String& name) { return test::scratch ("dorva-preset-safety", name); }

// The window with a backup folder of the test's own and one keyboard, read whole.
struct Window : test::WindowRig
{
    // The backup folder is a scratch folder of its own, so backups counted or restored here come
    // only from this test; the keyboard is plugged in after the rig exists, and its initial read
    // runs through the rig.
    explicit Window (const KeyboardSimulator::Config& config) : WindowRig (withBackupsIn (scratch ("backups"))) { plug (config); }
    ~Window() override
    {
        // The window is closed before its backup folder is removed, so no backup can still be
        // written into the folder while it is being deleted.
        closeWindow();
        options.backupFolder.deleteRecursively();
    }

    // Starts a full read even when one already ran, then waits for the link to go idle and lets
    // the panels settle. Tests call it after changing words directly in the simulator, so the
    // controller and panels see the new values before a save or a backup.
    void readAgain()
    {
        rig.controller->startFullRead();
        ASSERT_TRUE (rig.runUntilIdle());
        settle();
    }
    int load (const juce::File& file) { return loadFrom (file); }
    int save (const juce::File& file) { return saveTo (file); }
    // The number the keyboard's next reply will carry. Faults are keyed by reply number, so adding
    // an offset to this aims a fault at a chosen reply of the next transfer; for example, +9 aims
    // at the tenth.
    int nextReply() const { return kb->replyCount() + 1; }
    // The label beside the preset file name on the device tab; it shows the display name without
    // the extension, or "No preset file".
    juce::String label() { return device().presetFileLabelComponent().getText(); }
};

int indexOf (const KeyboardSimulator& kb, Role role) { return kb.registerMap().indexOf (role); }

// The words the keyboard holds for every register of its full-read list, against a file's.
void expectFileHoldsKeyboard (const juce::File& file, const KeyboardSimulator& kb)
{
    // The preset is XML whose Params child holds one element per register, with the register in
    // the attribute name and its words in the attribute value.
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    const auto& map = kb.registerMap();
    int n = 0;
    for (auto* reg : xml->getChildByName ("Params")->getChildIterator())
    {
        // An attribute named "Reg47" gives substring(3) = "47", so index 47; only the first
        // attribute of each element is checked.
        const int index = reg->getAttributeName (0).substring (3).getIntValue();
        juce::String expected;
        for (int w = 0; w < map.registerLength (index); ++w)
            expected << juce::String::formatted ("%08X", (unsigned int) kb.word (index, w));
        EXPECT_EQ (reg->getAttributeValue (0), expected) << "register " << index;
        ++n;
    }
    // The count catches a file that is missing registers or holds extra ones: the file must have
    // exactly one element per register of the full-read list.
    EXPECT_EQ (n, (int) map.fullReadList().size());
}

// Words every register of the keyboard's full read may hold, none of them the factory's: a value in
// every field and, where a word has bits no field uses, those bits set as well.
void setUnusualSettings (KeyboardSimulator& kb)
{
    const auto& map = kb.registerMap();
    const int step = map.constants().timeStep;
    for (auto index : map.fullReadList())
    {
        // The salt is the register index, so registers of the same role get different values and a
        // word landing in the wrong register shows up.
        const auto salt = (uint32_t) index;
        switch (map.roleOf (index))
        {
            case Role::UserCurve:
            case Role::AftertouchCurve:
                for (int w = 0; w < map.registerLength (index); ++w)
                    kb.setWord (index, w, (0x7F3A1005u + 0x01030507u * (salt + (uint32_t) w)) & 0x7F7F7F7Fu);
                break;
            case Role::KeyGain:
            // The values stay within 341 to 1023, the gain range the error test names. For salt
            // 10: 370 % 683 = 370, so the value is 711.
            case Role::ExpressionPedalGain: kb.setWord (index, 0, 341 + (salt * 37) % 683); break;
            case Role::GlobalAssignOptions: kb.setWord (index, 0, 0xA5000A39u); break; // channel 9, aftertouch 3
            case Role::VelocityCurveIndex: kb.setWord (index, 0, 3); break;
            // The noise floor sits in bits 0 to 5 and the pedal offset in bits 6 to 11, as the
            // older-firmware test reads them. So this gives floor 37 and offset 23, and the upper
            // bits are set too.
            case Role::NoiseFloorAndPedalOffset: kb.setWord (index, 0, 0xC0DE0000u | (23u << 6) | 37u); break;
            // Bits 0 to 1 hold 3 and the speed field in bits 2 to 5 holds 6, within the 4 to 7
            // that the error messages allow.
            case Role::AdcSettings: kb.setWord (index, 0, 0x80000040u | (6u << 2) | 3u); break;
            case Role::OnOffCurveValue: kb.setWord (index, 0, 99); break;
            case Role::Assignment:
                kb.setWord (index, 0, 0x7F020135u + salt);
                kb.setWord (index, 1, 0x5A5A5A03u);
                break;
            case Role::MiscOptions: kb.setWord (index, 0, 0x5A5A5A5Fu); break;
            case Role::NoteToNoteLockTime:
            case Role::NoteToAftertouchLockTime:
            case Role::AftertouchPeriodTime:
            case Role::ModPitchPeriodTime:
            case Role::SmoothNoteTriggerTime:
            case Role::NoteOnToNoteOffTime:
                // The value stays on the grid 10 + k·step, so the migration's rounding and the
                // range check both leave it alone. With a 2 ms step and salt 47: 47 % 30 = 17, and
                // 10 + 2·24 = 58.
                kb.setWord (index, 0, (uint32_t) (10 + step * (int) (7 + salt % 30)));
                break;
            // Registers with no role keep whatever words the simulator started with.
            case Role::None: break;
        }
    }
}

// Every word of every register of the keyboard's full read.
std::vector<uint32_t> memoryOf (const KeyboardSimulator& kb)
{
    // The words are laid out register by register in full-read order, so two vectors built from
    // the same register map line up word for word.
    std::vector<uint32_t> words;
    const auto& map = kb.registerMap();
    for (auto index : map.fullReadList())
        for (int w = 0; w < map.registerLength (index); ++w)
            words.push_back (kb.word (index, w));
    return words;
}

void expectSameMemory (const KeyboardSimulator& kb, const std::vector<uint32_t>& expected)
{
    const auto& map = kb.registerMap();
    const auto actual = memoryOf (kb);
    // A size mismatch means the two keyboards have different register maps; comparing element by
    // element would then be meaningless, so the check stops here.
    ASSERT_EQ (actual.size(), expected.size());
    size_t i = 0;
    for (auto index : map.fullReadList())
        for (int w = 0; w < map.registerLength (index); ++w, ++i)
            EXPECT_EQ (actual[i], expected[i]) << "register " << (int) index << " word " << w;
}

KeyboardSimulator::Config anotherOf (KeyboardSimulator::Config config)
{
    // Only the serial changes, so the config is the same model and firmware seen as a different
    // unit, whose backups are filed apart from the first keyboard's.
    config.serial = { 7, 8, 9 };
    return config;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Restoring and backing up

TEST (PresetSafety, RestoringTheOldestOfTwentyBackupsRestoresItAndKeepsIt)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    auto& kb = *w.kb;
    const int timing = indexOf (kb, Role::NoteToNoteLockTime);
    auto& store = w.content->backupStore();
    // A fixed start time, with each later backup one minute later, gives every backup a distinct
    // time-stamp, so "oldest" is well defined.
    const juce::Time start (2026, 0, 1, 10, 0, 0, 0, true);

    kb.setWord (timing, 0, 100);
    w.readAgain();
    // This backup holds timing 100. The later backups all hold 80, so a restore that picked the
    // wrong file would leave 80.
    const auto oldest = store.backUp (*w.rig.controller, "reset", &w.rig.notifier, start);
    kb.setWord (timing, 0, 80);
    w.readAgain();
    // Together with the first backup, this fills the store to exactly keepPerKeyboard, the most it
    // keeps for one keyboard, so the oldest is still present but would be the next one pruned.
    for (int i = 1; i < BackupStore::keepPerKeyboard; ++i)
        store.backUp (*w.rig.controller, "reset", &w.rig.notifier, start + juce::RelativeTime::minutes (i));
    ASSERT_EQ (store.backupsOf (w.rig.controller->modelName(), w.rig.controller->identity().serialNumber).size(),
               BackupStore::keepPerKeyboard);

    // The simulated file chooser returns the oldest backup when the restore asks for a file.
    w.chooser.answer = oldest;
    int code = -1;
    w.content->presetActions().restoreBackup ([&code] (int c) { code = c; });
    w.rig.runUntilIdle();
    w.settle();
    EXPECT_EQ (code, 0);
    EXPECT_EQ (kb.word (timing, 0), 100u);
    // Restoring leaves the backup on disk: it is neither consumed nor pruned by the restore.
    EXPECT_TRUE (oldest.existsAsFile());
    EXPECT_EQ (w.label(), preset::displayName (oldest));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

// A full read that failed part way: a save or backup reads the missing registers first, and saves
// nothing when that fails too.
TEST (PresetSafety, SavesAndBackupsHoldOnlyWordsTheKeyboardSent)
{
    // Each fault breaks the initial full read at a different reply and in a different way. The
    // second number in each is the reply it hits, and the third, where given, is a value that
    // fault uses.
    const Fault faults[] = { { FK::Drop, 2 }, { FK::Checksum, 5 }, { FK::Product, 30, 7 }, { FK::NoF7, 60 } };
    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.replyNumber);
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb));
        kb.setWord (indexOf (kb, Role::NoiseFloorAndPedalOffset), 0, 9 | (12 << 6));
        kb.setWord (kb.registerMap().keyGain (20), 0, 700);
        kb.addFault (fault);
        ASSERT_TRUE (rig.runUntilIdle());
        // The broken read raises exactly one message box, and registers stay unread, which is the
        // state the rest of this loop needs.
        ASSERT_EQ (rig.notifier.boxes.size(), 1u); // the read error
        ASSERT_FALSE (rig.controller->unreadRegisters().empty());

        const auto file = scratch ("after-failed-read.dvs");
        file.deleteFile();
        // The synchronous writer does no reading of its own, so it refuses with notRead and
        // creates no file, rather than writing words it never received.
        EXPECT_EQ (preset::writePresetFile (*rig.controller, file), preset::code::notRead);
        EXPECT_FALSE (file.exists());
        BackupStore store (scratch ("backups"));
        // A backup goes through the same check and is refused the same way when registers are
        // still unread.
        EXPECT_EQ (store.save (*rig.controller, "reset", &rig.notifier).outcome, BackupStore::Outcome::notRead);

        int code = -1;
        // The asynchronous save first reads the registers still missing, with the fault now used
        // up, and only then writes. The resulting file must match the keyboard word for word.
        preset::savePresetFile (*rig.controller, file, [&code] (int c) { code = c; });
        rig.runUntilIdle();
        EXPECT_EQ (code, 0);
        expectFileHoldsKeyboard (file, kb);
        store.folder().deleteRecursively();
    }

    // The second read fails as well: nothing is saved, and the user hears why.
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::DorvaSky25));
    kb.addFault ({ FK::Drop, 2 });
    // The first drop breaks the initial read; the second makes the save's own read of the missing
    // registers fail as well.
    kb.addFault ({ FK::Drop, 3 });
    ASSERT_TRUE (rig.runUntilIdle());
    const auto file = scratch ("never.dvs");
    file.deleteFile();
    int code = -1;
    preset::savePresetFile (*rig.controller, file, [&code] (int c) { code = c; });
    rig.runUntilIdle();
    EXPECT_EQ (code, preset::code::notRead);
    EXPECT_FALSE (file.exists());
    // The user is told the cause and that no file was written.
    EXPECT_EQ (preset::savingText (code), "The settings could not be read from the keyboard: nothing was saved.");
}

// ---------------------------------------------------------------------------------------------
// A busy link: the chooser returns while a transfer runs (a reply held back one tick, as over
// Bluetooth).

TEST (PresetSafety, LoadAndSaveWaitForTheRunningTransfer)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    auto& kb = *w.kb;
    const auto& map = kb.registerMap();
    const int smooth = indexOf (kb, Role::SmoothNoteTriggerTime);
    const int timing = indexOf (kb, Role::NoteToNoteLockTime);
    const int noise = indexOf (kb, Role::NoiseFloorAndPedalOffset);
    const int atCurve = indexOf (kb, Role::AftertouchCurve);
    // The aftertouch curve is never changed here, so after the load it must still hold its first
    // word; a load that wrote curves wrongly would show up here.
    const uint32_t atWord = kb.word (atCurve, 0);

    kb.setWord (smooth, 0, 40);
    kb.setWord (timing, 0, 100);
    w.readAgain();
    const auto file = scratch ("busy.dvs");
    ASSERT_EQ (w.save (file), 0);
    kb.setWord (smooth, 0, 16);
    kb.setWord (timing, 0, 60);
    w.readAgain();

    // During the Timings tab's "Read all".
    kb.addFault ({ FK::Delay, w.nextReply(), 1 });
    w.content->timingsPanel()->readButton().triggerClick();
    dispatchPendingMessages();
    // Without this check the load might start after the read had ended, and the test would no
    // longer cover a busy link.
    ASSERT_TRUE (w.rig.controller->isReading());
    // The load waits for the running read to finish instead of failing or interleaving with it,
    // and then writes the file's values.
    EXPECT_EQ (w.load (file), 0);
    EXPECT_EQ (kb.word (smooth, 0), 40u);
    EXPECT_EQ (kb.word (timing, 0), 100u);
    EXPECT_EQ (kb.word (atCurve, 0), atWord);
    EXPECT_EQ (w.label(), "busy");
    EXPECT_TRUE (w.rig.notifier.boxes.empty());

    // During a factory reset: the file's values arrive after the reset's full read.
    kb.addFault ({ FK::Delay, w.nextReply(), 1 });
    w.device().resetButtonComponent().triggerClick();
    dispatchPendingMessages();
    // Confirms the reset question, so the reset and its full read are under way while the load is
    // queued.
    ASSERT_TRUE (w.rig.notifier.answer (true));
    ASSERT_TRUE (w.rig.controller->isResetting());
    EXPECT_EQ (w.load (file), 0);
    // The file's values, not factory values, are what remain: the load's writes come after the
    // reset's full read.
    EXPECT_EQ (kb.word (timing, 0), 100u);
    EXPECT_EQ (kb.word (smooth, 0), 40u);

    // During the full read: the file and the panel hold what the keyboard sent.
    kb.setWord (noise, 0, 9 | (12 << 6));
    kb.addFault ({ FK::Delay, w.nextReply(), 1 });
    w.rig.controller->startFullRead();
    const auto during = scratch ("during-read.dvs");
    // Saving during the full read waits for it, so the file holds the words just sent; the slider
    // shows 9, the low six bits.
    EXPECT_EQ (w.save (during), 0);
    expectFileHoldsKeyboard (during, kb);
    EXPECT_EQ ((int) w.content->sensitivityPanel()->noiseSliderComponent().getValue(), 9);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
    (void) map;
}

// ---------------------------------------------------------------------------------------------
// Honest results

TEST (PresetSafety, ALoadThatFailsPartWayIsNotReportedAsLoaded)
{
    struct Case
    {
        const char* what;
        FK kind;
        int value;
    } cases[] = { { "dropped", FK::Drop, 0 }, { "refused", FK::Status, 5 }, { "unplugged", FK::UnplugAfter, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w (KeyboardSimulator::Config::of (M::Dorva25Usb));
        auto& kb = *w.kb;
        const int timing = indexOf (kb, Role::NoteToNoteLockTime);
        kb.setWord (timing, 0, 100);
        w.readAgain();
        const auto file = scratch ("partial.dvs");
        ASSERT_EQ (w.save (file), 0);
        // A name set before the load; a failed load must leave it shown rather than name the file
        // it only partly wrote.
        w.device().setPresetFileName ("earlier");

        // Aimed at the tenth reply of the load's writes, so nine registers are written before it.
        kb.addFault ({ c.kind, w.nextReply() + 9, c.value }); // the tenth write
        EXPECT_EQ (w.load (file), preset::code::partlyWritten);
        EXPECT_EQ (w.label(), "earlier");
        ASSERT_FALSE (w.rig.notifier.boxes.empty());
        const auto& box = w.rig.notifier.boxes.back();
        EXPECT_EQ (box.title, "Preset error");
        const int total = (int) kb.registerMap().fullReadList().size();
        // When unplugged after the tenth reply, that write has landed and ten count as written. A
        // dropped or refused tenth write leaves nine. With N registers in the full read, the text
        // reads "9 of N registers written".
        const auto expected = c.kind == FK::UnplugAfter ? juce::String ("10 of ") : juce::String ("9 of ");
        EXPECT_EQ (box.text, expected + juce::String (total)
                                 + " registers written; the keyboard now holds a mix. A backup taken before the load "
                                   "can be restored from the device tab.");
    }
}

TEST (PresetSafety, ErrorsNameTheRegisterAndTheSize)
{
    RegisterMap map;
    // A register map for firmware 2.1 is built here, and readText below checks each preset against
    // it and against product code 2.
    map.build ({ 2.1f, 2.0f, 37, 0 });
    auto text = [] (std::vector<preset::Register> regs, float fw)
    {
        preset::Contents c;
        c.productCode = 2;
        c.firmwareVersion = fw;
        c.bootLoaderVersion = 2.0f;
        c.registers = std::move (regs);
        // A zero time gives text whose only changes from case to case come from the registers and
        // the firmware version.
        return preset::toText (c, juce::Time());
    };
    struct Case
    {
        std::vector<preset::Register> regs;
        float fw;
        const char* detail;
    } cases[] = {
        { { { 47, { 500 } } }, 2.1f, "register 47 (Note to Note lock time): value 500, allowed 10 to 200 ms in steps of 2 ms" },
        { { { 47, { 61 } } }, 2.1f, "register 47 (Note to Note lock time): value 61, allowed 10 to 200 ms in steps of 2 ms" },
        { { { 10, { 100 } } }, 2.1f, "register 10 (gain of key 7): value 100, allowed 341 to 1023" },
        // An older firmware left the speed field 0, not 9: no migration explains it.
        { { { 54, { 0x25 } } }, 1.5f, "register 54 (ADC settings): ADC speed field 9, allowed 4 to 7" },
        { { { 54, { 0x01 } } }, 2.1f, "register 54 (ADC settings): ADC speed field 0, allowed 4 to 7" },
        { { { 53, { 4 } } }, 2.1f, "register 53 (noise floor and expression pedal offset): expression pedal offset 0, allowed 1 to 63" },
    };
    for (const auto& c : cases)
    {
        // Each case asks for a single register. The detail names the register, its role, the value
        // found and the allowed range, and the loading message puts that detail after the
        // compatibility line.
        const auto result = preset::readText (text (c.regs, c.fw), map, 2);
        EXPECT_EQ (result.code, preset::code::wrongValue) << c.detail;
        EXPECT_EQ (preset::loadingMessage (result),
                   juce::String ("Preset file is not compatible with the connected device\n") + c.detail);
    }

    // Newer into older stays refused: the aftertouch curve is not on a 1.6 keyboard.
    RegisterMap older;
    older.build ({ 1.6f, 2.0f, 37, 0 });
    // Register 102 exists in the 2.1 map but not in the 1.6 one, so a newer file is refused rather
    // than dropped in silence.
    const auto newer = preset::readText (text ({ { 102, std::vector<uint32_t> (32, 0x01020304u) } }, 2.1f), older, 2);
    EXPECT_EQ (newer.code, preset::code::wrongValue);
    EXPECT_EQ (newer.detail, "register 102 (not on this keyboard)");

    // Too large only because of a long comment: the size is named.
    const auto big = scratch ("big.dvs");
    // A comment of 300 KiB is put in front of the root element, which pushes the file past the
    // limit though its registers are valid. The message rounds the size to 301 KB against a limit
    // of 256 KB.
    big.replaceWithText (text ({ { 47, { 60 } } }, 2.1f).replace ("<Preset>", "<!-- " + juce::String::repeatedString ("x", 300 * 1024) + " --><Preset>"));
    const auto result = preset::readFile (big, map, 2);
    EXPECT_EQ (result.code, preset::code::tooLarge);
    EXPECT_EQ (preset::loadingMessage (result), "Preset file is too large (301 KB; at most 256 KB)");
}

TEST (PresetSafety, TheExtensionIsAddedUnlessPresent)
{
    const auto dir = scratch ("x").getParentDirectory();
    struct Case
    {
        const char* typed;
        const char* file;
        const char* shown;
    } cases[] = {
        { "Piano v1.2", "Piano v1.2.dvs", "Piano v1.2" },
        { "mysettings", "mysettings.dvs", "mysettings" },
        { "live.dvs", "live.dvs", "live" },
        { "LIVE.DVS", "LIVE.DVS", "LIVE" },
        { "set.xml", "set.xml.dvs", "set.xml" },
    };
    for (const auto& c : cases)
    {
        // The ".dvs" check ignores case, so "LIVE.DVS" is kept as it is. Another extension, such
        // as ".xml", is kept and ".dvs" is added after it; the display name drops only the ".dvs".
        const auto file = preset::withPresetExtension (dir.getChildFile (c.typed));
        EXPECT_EQ (file.getFileName(), c.file);
        EXPECT_EQ (preset::displayName (file), c.shown);
    }
}

// ---------------------------------------------------------------------------------------------
// A preset is written exactly as its file holds it

// Saved from one keyboard and loaded into a fresh one of the same kind, headless (as dorva-link
// and DorvaStudio --load-preset do) and through the window's panels: the second keyboard's memory
// ends word for word as the first's.
TEST (PresetSafety, SaveThenLoadLeavesTheSameMemoryOnEveryKeyboardKind)
{
    // Each kind pairs a model with a firmware and a boot loader version. Older firmware here means
    // register maps that differ from the 2.1 one.
    const std::pair<const char*, KeyboardSimulator::Config> kinds[] = {
        { "Dorva (first generation)", KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f) },
        { "Dorva25 USB", KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.0f) },
        { "Dorva37 USB", KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f) },
        { "Dorva Sky 25", KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f) },
        { "Dorva Sky 37", KeyboardSimulator::Config::of (M::DorvaSky37, 2.0f, 1.6f) },
        { "Dorva37 USB firmware 1.1", KeyboardSimulator::Config::of (M::Dorva37Usb, 1.1f, 2.0f) },
        { "Dorva37 USB firmware 1.5", KeyboardSimulator::Config::of (M::Dorva37Usb, 1.5f, 2.0f) },
    };
    for (const auto& [name, config] : kinds)
    {
        SCOPED_TRACE (name);
        const auto file = scratch ("exact.dvs");
        std::vector<uint32_t> saved;
        {
            SimulatedRig rig;
            auto& kb = rig.addKeyboard (config);
            setUnusualSettings (kb);
            // The expected memory is taken straight from the simulator, before any read, so it
            // does not depend on the controller's view.
            saved = memoryOf (kb);
            ASSERT_TRUE (rig.runUntilIdle());
            // The synchronous writer is safe to call here because the full read has finished.
            ASSERT_EQ (preset::writePresetFile (*rig.controller, file), 0);
        }
        {
            SimulatedRig rig;
            auto& kb = rig.addKeyboard (anotherOf (config));
            ASSERT_TRUE (rig.runUntilIdle());
            int code = -1;
            // readPresetFile returns 0 when the load starts; the callback's code gives the final
            // result once the writes are done.
            ASSERT_EQ (preset::readPresetFile (*rig.controller, file, [&code] (int c, int, int) { code = c; }), 0);
            rig.runUntilIdle();
            EXPECT_EQ (code, 0);
            EXPECT_TRUE (rig.notifier.boxes.empty());
            // The second keyboard, another unit of the same kind, must end with the first one's
            // words exactly, with no migration or clamping on the way.
            expectSameMemory (kb, saved);
        }
        {
            // The same round trip again through the window's save and load, which go through the
            // panels as register owners.
            Window w (config);
            setUnusualSettings (*w.kb);
            w.readAgain();
            ASSERT_EQ (w.save (file), 0);
            expectFileHoldsKeyboard (file, *w.kb);
        }
        // A fresh window and keyboard, so no value can be left over from the save above.
        Window w (anotherOf (config));
        EXPECT_EQ (w.load (file), 0);
        EXPECT_TRUE (w.rig.notifier.boxes.empty()) << w.rig.notifier.boxes.front().text;
        expectSameMemory (*w.kb, saved);
    }
}

// A FIFO with no writer, a device that never ends, a folder, and links to them: loading and saving
// refuse each at once (the FIFO is opened without waiting, nothing is read from the device) and
// leave the path as it was. Nothing here waits: a regression hangs the test instead of slowing it.
TEST (PresetSafety, SpecialFilesAreRefusedAtOnceForLoadingAndSaving)
{
    const auto dir = scratch ("special");
    // Cleared first, so links and the FIFO can be created again on a rerun and the entry count
    // below holds.
    dir.deleteRecursively();
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = dir.getChildFile ("fifo.dvs");
    // A FIFO with no writer: a blocking open would hang, so the refusal must come without opening
    // it to wait.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = dir.getChildFile ("folder.dvs");
    ASSERT_TRUE (folder.createDirectory());
    // /dev/zero never reaches end of file, so reading it through would never stop.
    const juce::File zero ("/dev/zero");
    auto linkTo = [&dir] (const juce::File& target, const char* name)
    {
        const auto link = dir.getChildFile (name);
        EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        return link;
    };
    const std::pair<const char*, juce::File> cases[] = {
        { "FIFO", fifo },
        { "/dev/zero", zero },
        { "folder", folder },
        { "link to a FIFO", linkTo (fifo, "fifo-link.dvs") },
        { "link to /dev/zero", linkTo (zero, "zero-link.dvs") },
        { "link to a folder", linkTo (folder, "folder-link.dvs") },
    };
    // lstat reports a link as a link rather than its target, so the check below also sees whether
    // a link was replaced by a regular file.
    auto kindOf = [] (const juce::File& f)
    {
        struct stat st {};
        ::lstat (f.getFullPathName().toRawUTF8(), &st);
        return st.st_mode & S_IFMT;
    };

    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    const auto& map = w.kb->registerMap();
    const auto memory = memoryOf (*w.kb);
    for (const auto& [what, path] : cases)
    {
        SCOPED_TRACE (what);
        const auto kind = kindOf (path);
        // Each path is refused by the plain reader, the controller's loader and the writer, before
        // it is read or written.
        EXPECT_EQ (preset::readFile (path, map, 2).code, preset::code::notAPreset);
        EXPECT_EQ (preset::readPresetFile (*w.rig.controller, path), preset::code::notAPreset);
        EXPECT_EQ (preset::writePresetFile (*w.rig.controller, path), preset::code::writeFailed);

        // Through the device tab, as a chosen or recent preset.
        w.rig.notifier.boxes.clear();
        // A path chosen or picked from the recent list is refused through the device tab too, with
        // a single message box.
        EXPECT_EQ (w.load (path), preset::code::notAPreset);
        ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
        EXPECT_EQ (w.rig.notifier.boxes[0].text, "Preset file seems corrupted");
        EXPECT_EQ (w.save (path), preset::code::writeFailed);
        // Saving leaves the path of the same kind: a FIFO, folder, device or link is not replaced
        // by a regular file.
        EXPECT_EQ (kindOf (path), kind);
    }
    // No temporary file was left beside them.
    int entries = 0;
    if (auto* d = ::opendir (dir.getFullPathName().toRawUTF8()))
    {
        while (const auto* e = ::readdir (d))
            entries += std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0 ? 1 : 0;
        ::closedir (d);
    }
    // The FIFO, the folder and the three links; /dev/zero is outside the folder. Any other entry
    // would be a temporary file left behind by a refused save.
    EXPECT_EQ (entries, 5);
    // Nothing in these refusals wrote to the keyboard.
    expectSameMemory (*w.kb, memory);
}

// An owner that cannot hold what a file gives (this one keeps eight bits of each timing) stops the
// load before anything is sent, and gets back what it held.
TEST (PresetSafety, ALoadThatAnOwnerWouldChangeIsNotWritten)
{
    struct LossyTimings : RegisterOwner
    {
        std::map<int, uint32_t> held;
        // Filling from the map gives back whatever was last taken, or 0 for a register never
        // taken, since map indexing inserts it.
        void fillRegister (int index, uint32_t* words, int) override { words[0] = held[index]; }
        // Only the low eight bits are kept, so 0x12C (300) would come back as 0x2C (44), which is
        // not what the file holds.
        void takeRegister (int index, const uint32_t* words, int) override { held[index] = words[0] & 0xFFu; }
        void registerWritten (int, int) override {}
    } owner;
    SimulatedRig rig;
    // The owner is set before the keyboard is plugged in, so the initial full read already hands
    // it the timing registers.
    rig.controller->setRegisterOwner (SettingsGroup::Timings, &owner);
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f));
    ASSERT_TRUE (rig.runUntilIdle());
    const int smooth = indexOf (kb, Role::SmoothNoteTriggerTime);
    const int afterTouch = indexOf (kb, Role::NoteToAftertouchLockTime);
    const auto heldBefore = owner.held;
    const auto memory = memoryOf (kb);
    // The count of requests before the load; if it is unchanged afterwards, the load sent nothing
    // at all.
    const auto writesBefore = kb.requests().size();

    const auto file = scratch ("lossy.dvs");
    file.replaceWithText ("<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg" + juce::String (smooth)
                          + "=\"00000028\"/><Reg Reg" + juce::String (afterTouch)
                          + "=\"0000012C\"/></Params></Preset>");
    int code = -1, written = -1, total = -1;
    auto hear = [&] (int c, int w, int t)
    {
        code = c;
        written = w;
        total = t;
    };
    // The load is checked in full before sending. One register the owner would change, at 0x12C,
    // refuses the whole file, so the 0x28 one is not written either.
    ASSERT_EQ (preset::readPresetFile (*rig.controller, file, hear), 0);
    rig.runUntilIdle();
    EXPECT_EQ (code, preset::code::wrongValue);
    EXPECT_EQ (written, 0);
    // Both registers of the file count in the total, though none was written.
    EXPECT_EQ (total, 2);
    EXPECT_EQ (kb.requests().size(), writesBefore);
    expectSameMemory (kb, memory);
    // Refusing the load leaves the owner holding what it held before.
    EXPECT_EQ (owner.held, heldBefore);

    // Words the owner holds go through.
    file.replaceWithText ("<Preset><Info/><Device prodId=\"2\"/><Params><Reg Reg" + juce::String (smooth)
                          + "=\"00000028\"/></Params></Preset>");
    ASSERT_EQ (preset::readPresetFile (*rig.controller, file, hear), 0);
    rig.runUntilIdle();
    EXPECT_EQ (code, 0);
    EXPECT_EQ (written, 1);
    // 0x28 is 40, which fits in eight bits, so the owner keeps it unchanged and the keyboard
    // receives it.
    EXPECT_EQ (kb.word (smooth, 0), 40u);
}

// The fuzzer's files that loaded but reached the keyboard changed: now each word arrives as the file
// holds it, or the file is refused.
TEST (PresetSafety, FilesOnceChangedOnTheWayAreWrittenExactlyOrRefused)
{
    const juce::String head = "<Preset><Info/><Device prodId=\"2\"/><Params>";
    const juce::String tail = "</Params></Preset>";
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = kb.registerMap();
    const int options = indexOf (kb, Role::GlobalAssignOptions);
    const int key5 = map.assignment (4);
    // The files below name register 45 literally; this check makes sure that is the options
    // register on this map.
    ASSERT_EQ (options, 45);
    const auto file = scratch ("fuzzed.dvs");

    // The options word: a channel the control-channel selector never held, bits no option uses.
    file.replaceWithText (head + "<Reg Reg45=\"00000219\"/>" + tail);
    ASSERT_EQ (preset::readPresetFile (*rig.controller, file), 0);
    ASSERT_TRUE (rig.runUntilIdle());
    // The word arrives whole, with no masking to the fields the options panel knows.
    EXPECT_EQ (kb.word (options, 0), 0x219u);
    file.replaceWithText (head + "<Reg Reg45=\"FFFFF03F\"/>" + tail);
    ASSERT_EQ (preset::readPresetFile (*rig.controller, file), 0);
    ASSERT_TRUE (rig.runUntilIdle());
    // Even with nearly all bits set, the word is written exactly as the file holds it.
    EXPECT_EQ (kb.word (options, 0), 0xFFFFF03Fu);

    // An assignment's second word beyond the record's fifth byte.
    file.replaceWithText (head + "<Reg Reg" + juce::String (key5) + "=\"7F020135ABCDEF05\"/>" + tail);
    ASSERT_EQ (preset::readPresetFile (*rig.controller, file), 0);
    ASSERT_TRUE (rig.runUntilIdle());
    // Both words of the two-word assignment arrive as given, including the bits past what the
    // record holds.
    EXPECT_EQ (kb.word (key5, 0), 0x7F020135u);
    EXPECT_EQ (kb.word (key5, 1), 0xABCDEF05u);
    EXPECT_TRUE (rig.notifier.boxes.empty());

    // A later edit of that control keeps the bits the record has no room for.
    auto record = rig.controller->assignmentModel().current (4);
    record.setChannel (3);
    rig.controller->assignmentModel().setCurrent (4, record);
    rig.controller->startWrite ({ (uint8_t) key5 });
    ASSERT_TRUE (rig.runUntilIdle());
    // The second word keeps the file's bits: the write merges the record into the stored word
    // rather than rebuilding it from the record alone.
    EXPECT_EQ (kb.word (key5, 1), 0xABCDEF05u);

    // Refused whole, the register named: a second value in one element.
    const auto before = memoryOf (kb);
    // One element that carries two register attributes.
    file.replaceWithText (head + "<Reg Reg53=\"00000284\" Reg54=\"00000000\"/>" + tail);
    const auto refused = preset::readFile (file, map, 2);
    // The whole file is refused with badStructure, and the detail names the register of the first
    // attribute and the extra attribute.
    EXPECT_EQ (refused.code, preset::code::badStructure);
    EXPECT_EQ (refused.detail, "register 53 (noise floor and expression pedal offset): a second value in the same "
                               "element (Reg54)");
    EXPECT_EQ (preset::readPresetFile (*rig.controller, file), preset::code::badStructure);
    rig.runUntilIdle();
    // The refusal sent nothing, so memory is as before.
    expectSameMemory (kb, before);
}

// ---------------------------------------------------------------------------------------------
// Older firmware of the same model

TEST (PresetSafety, PresetsOfAnOlderFirmwareLoadIntoTwoPointOne)
{
    for (auto model : { M::Dorva37Usb, M::Dorva25Usb, M::DorvaSky37, M::DorvaSky25 })
        for (float fw : { 1.3f, 1.5f, 1.6f, 1.7f })
        {
            SCOPED_TRACE (juce::String (KeyboardSimulator::portNameFor (model, KeyboardSimulator::Link::Usb))
                          + juce::String::formatted (" %.1f", (double) fw));
            const auto file = scratch ("older.dvs");
            {
                SimulatedRig rig;
                auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (model, fw, 2.0f));
                kb.setWord (indexOf (kb, Role::NoteToNoteLockTime), 0, 100);
                kb.setWord (kb.registerMap().keyGain (3), 0, 500);
                // The pedal offset is only given where the shown checks expect that firmware to
                // have the field: above 1.65 on the non-Sky models. Everywhere else only the floor
                // of 9 is set, leaving the offset 0.
                kb.setWord (indexOf (kb, Role::NoiseFloorAndPedalOffset), 0, fw > 1.65f && ! kb.registerMap().sky() ? 9 | (12 << 6) : 9);
                // 0x1B is low field 3 with speed 6; plain 3 leaves the speed field 0 for firmware
                // that lacked it.
                kb.setWord (indexOf (kb, Role::AdcSettings), 0, fw > 1.55f ? 0x1B : 3); // Hard; Very slow
                ASSERT_TRUE (rig.runUntilIdle());
                ASSERT_EQ (preset::writePresetFile (*rig.controller, file), 0);
            }
            SimulatedRig rig;
            auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (model, 2.1f, 2.0f));
            ASSERT_TRUE (rig.runUntilIdle());
            int code = -1;
            ASSERT_EQ (preset::readPresetFile (*rig.controller, file, [&code] (int c, int, int) { code = c; }), 0);
            rig.runUntilIdle();
            EXPECT_EQ (code, 0);
            // The older file loads into 2.1 without any message box.
            EXPECT_TRUE (rig.notifier.boxes.empty()) << rig.notifier.boxes.front().text;
            EXPECT_EQ (kb.word (indexOf (kb, Role::NoteToNoteLockTime), 0), 100u);
            EXPECT_EQ (kb.word (kb.registerMap().keyGain (3), 0), 500u);
            const auto noise = kb.word (indexOf (kb, Role::NoiseFloorAndPedalOffset), 0);
            EXPECT_EQ (noise & 0x3Fu, 9u);
            if (! kb.registerMap().sky())
            {
                // Where the older firmware had no offset, migration puts in 10; otherwise the 12
                // the user set passes through.
                EXPECT_EQ ((noise >> 6) & 0x3Fu, fw > 1.65f ? 12u : 10u); // the user's, or the panel's default
            }
            const auto adc = kb.word (indexOf (kb, Role::AdcSettings), 0);
            EXPECT_EQ (adc & 3u, 3u);
            // A speed field of 0 from firmware 1.5 or older becomes 5; 6 from newer firmware is
            // kept.
            EXPECT_EQ ((adc >> 2) & 0xFu, fw > 1.55f ? 6u : 5u); // the user's, or "Normal"
        }
}

// An older firmware's preset in a newer keyboard, headless and through the window: every register
// of the file arrives as the file holds it, but for the fields that firmware lacked, which take the
// panels' defaults.
TEST (PresetSafety, AnOlderFirmwaresPresetArrivesExactlyButForTheFieldsItLacked)
{
    const auto file = scratch ("older-exact.dvs");
    std::vector<std::pair<int, std::vector<uint32_t>>> saved;
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva37Usb, 1.5f, 2.0f));
        setUnusualSettings (kb);
        // Low field 3 and a speed field of 0: the speed field starts empty, so the migration has
        // to fill it in.
        kb.setWord (indexOf (kb, Role::AdcSettings), 0, 0x80000043u);              // no speed field yet
        // The floor is 0x25 (37) and the offset field is 0; the upper bits are set too and must
        // survive.
        kb.setWord (indexOf (kb, Role::NoiseFloorAndPedalOffset), 0, 0xC0DE0025u); // no pedal offset yet
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_EQ (preset::writePresetFile (*rig.controller, file), 0);
        const auto& map = kb.registerMap();
        for (auto index : map.fullReadList())
        {
            saved.push_back ({ index, {} });
            for (int w = 0; w < map.registerLength (index); ++w)
                saved.back().second.push_back (kb.word (index, w));
        }
    }
    auto expectFileArrived = [&saved] (const KeyboardSimulator& kb)
    {
        for (const auto& [index, words] : saved)
        {
            auto expected = words;
            // Since the file left these fields 0, adding the default with OR gives the expected
            // word: 0x80000043 | (5 << 2) = 0x80000057.
            if (index == indexOf (kb, Role::AdcSettings))
                expected[0] |= 5u << 2; // "Normal"
            else if (index == indexOf (kb, Role::NoiseFloorAndPedalOffset))
                expected[0] |= 10u << 6;
            for (size_t w = 0; w < expected.size(); ++w)
                EXPECT_EQ (kb.word (index, (int) w), expected[w]) << "register " << index << " word " << w;
        }
    };
    const auto newer = KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f);
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (newer);
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_EQ (preset::readPresetFile (*rig.controller, file), 0);
        ASSERT_TRUE (rig.runUntilIdle());
        expectFileArrived (kb);
    }
    Window w (newer);
    EXPECT_EQ (w.load (file), 0);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
    expectFileArrived (*w.kb);
}

TEST (PresetSafety, MigrationFillsOnlyFieldsTheOlderFirmwareLacked)
{
    RegisterMap usb, firstGen;
    // Both maps are built from identity values, and migration reads a version older than the map's
    // from the identity's firmwareVersion.
    usb.build ({ 2.1f, 2.0f, 37, 0 });
    firstGen.build ({ 1.7f, 1.4f, 25, 0 });
    struct Case
    {
        const RegisterMap& map;
        float olderFw;
        Role role;
        uint32_t before, after;
    } cases[] = {
        { usb, 1.5f, Role::AdcSettings, 0x02, 0x16 },
        { usb, 1.6f, Role::AdcSettings, 0x1A, 0x1A },              // had the field
        { usb, 1.6f, Role::NoiseFloorAndPedalOffset, 9, 9 | (10 << 6) },
        { usb, 1.7f, Role::NoiseFloorAndPedalOffset, 9, 9 },       // had the field: refused later
        { usb, 2.1f, Role::AdcSettings, 0x02, 0x02 },              // not older
        { firstGen, 1.6f, Role::NoteToNoteLockTime, 61, 62 },      // 1 ms step became 2 ms
        { firstGen, 1.6f, Role::NoteOnToNoteOffTime, 299, 300 },
        { firstGen, 1.6f, Role::NoteToNoteLockTime, 9, 9 },        // out of range stays so
        { firstGen, 1.7f, Role::NoteToNoteLockTime, 61, 61 },
    };
    for (const auto& c : cases)
    {
        KeyboardIdentity older = c.map.identity();
        older.firmwareVersion = c.olderFw;
        uint32_t word = c.before;
        // Migration works in place on the word array for one register, given the map and the
        // identity of the older firmware.
        registerfields::migrateFromOlder (c.map, older, c.map.indexOf (c.role), &word, 1);
        EXPECT_EQ (word, c.after) << (int) c.role << " from " << c.olderFw;
    }
}

// ---------------------------------------------------------------------------------------------
// Factory state, defaults and confirmations

TEST (PresetSafety, AfterAFactoryResetNothingIsMarkedAsChanged)
{
    for (auto config : { KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f),
                         KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f),
                         KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.1f) })
    {
        Window w (config);
        auto& kb = *w.kb;
        const auto& map = kb.registerMap();
        // The gain of the pitch-minus control is changed, so before the reset at least one control
        // differs from factory.
        kb.setWord (map.keyGain (map.controlIndex (NamedControl::PitchMinus)), 0, 500);
        w.readAgain();
        w.device().setPresetFileName ("mine");
        w.device().resetButtonComponent().triggerClick();
        dispatchPendingMessages();
        ASSERT_EQ (w.rig.notifier.questions.size(), 1u);
        EXPECT_EQ (w.rig.notifier.questions[0].title, "Reset to factory");
        ASSERT_TRUE (w.rig.notifier.answer (true));
        ASSERT_TRUE (w.rig.runUntilIdle());
        w.settle();
        // A reset clears the preset name, since the keyboard no longer holds that file's settings.
        EXPECT_EQ (w.label(), "No preset file");

        auto& picture = w.content->sensitivityPanel()->graphics();
        for (int c = 0; c < map.gainControlCount(); ++c)
            EXPECT_EQ (picture.labelFor (c)->findColour (juce::Label::textColourId), juce::Colours::white) << c;
        auto* touch = picture.buttonFor (map.controlIndex (NamedControl::PitchMinus));
        // The factory percentage is 102300 divided by the default gain, using integer division, so
        // a gain of 1023 would read 100%.
        EXPECT_TRUE (touch->getTooltip().contains ("Factory value: " + juce::String (102300 / map.constants().defaultKeyGain)
                                                   + "%. \"Reset all to default\" sets 115%."));

        // The keyboard's factory options are what the Misc tab's defaults say.
        const auto misc = kb.word (map.indexOf (Role::MiscOptions), 0);
        // The factory misc word differs between Sky and other models; the Misc tab's defaults must
        // match each.
        EXPECT_EQ (misc, map.sky() ? 56u : 4u);
        auto& m = *w.content->miscPanel();
        // The forwarding toggles are only checked on non-Sky models.
        if (! map.sky())
        {
            EXPECT_TRUE (m.keyboardForwarding().getToggleState());
            EXPECT_FALSE (m.computerForwarding().getToggleState());
        }
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
}

TEST (PresetSafety, ResetsAskFirst)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    auto& kb = *w.kb;
    const int timing = indexOf (kb, Role::NoteToNoteLockTime);
    kb.setWord (timing, 0, 100);
    w.readAgain();
    const auto requests = kb.requests().size();

    w.device().resetButtonComponent().triggerClick();
    dispatchPendingMessages();
    ASSERT_EQ (w.rig.notifier.questions.size(), 1u);
    // The factory reset's question tells the user a backup is kept, then is declined.
    EXPECT_TRUE (w.rig.notifier.questions[0].text.contains ("A backup of the current settings is kept"));
    ASSERT_TRUE (w.rig.notifier.answer (false));
    w.content->timingsPanel()->resetButton().triggerClick();
    dispatchPendingMessages();
    ASSERT_EQ (w.rig.notifier.questions.size(), 2u);
    EXPECT_EQ (w.rig.notifier.questions[1].title, "Reset all to default");
    // The Timings tab's "Reset all" uses the shared question text from the config panel, given the
    // tab name.
    EXPECT_EQ (w.rig.notifier.questions[1].text, ConfigPanel::resetAllQuestion ("Timings"));
    ASSERT_TRUE (w.rig.notifier.answer (false));
    w.rig.runUntilIdle();
    // Declining both questions sends nothing to the keyboard.
    EXPECT_EQ (kb.requests().size(), requests); // nothing was sent
    EXPECT_EQ (kb.word (timing, 0), 100u);

    w.content->timingsPanel()->resetButton().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (w.rig.notifier.answer (true));
    w.rig.runUntilIdle();
    // Confirming resets the timing to 60, the panel's default, from the 100 set above.
    EXPECT_EQ (kb.word (timing, 0), 60u);
}

TEST (PresetSafety, AResetWhoseBackupCannotBeMadeAsksAgain)
{
    Window w (KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f));
    auto& kb = *w.kb;
    const int timing = indexOf (kb, Role::NoteToNoteLockTime);
    kb.setWord (timing, 0, 100);
    // These two drops are placed on the full read and on the read the backup makes before a reset.
    kb.addFault ({ FK::Drop, w.nextReply() + 1 }); // the full read stops at its second register
    kb.addFault ({ FK::Drop, w.nextReply() + 2 }); // and the backup's read of the rest fails too
    w.rig.controller->startFullRead();
    w.rig.runUntilIdle();
    w.settle();
    w.device().resetButtonComponent().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (w.rig.notifier.answer (true));
    w.rig.runUntilIdle();
    // When the backup cannot be made, a second question asks whether to reset anyway.
    ASSERT_EQ (w.rig.notifier.questions.size(), 2u);
    EXPECT_EQ (w.rig.notifier.questions[1].text,
               "Your settings could not be saved. Reset anyway? They will return to factory values.");
    ASSERT_TRUE (w.rig.notifier.answer (false));
    w.rig.runUntilIdle();
    // Declining sends no reset request, and the timing and the empty backup store show nothing
    // changed.
    EXPECT_EQ (test::requestsWithCode (kb, sysex::request::reset), 0);
    EXPECT_EQ (kb.word (timing, 0), 100u);
    EXPECT_TRUE (w.content->backupStore().backupsOf (w.rig.controller->modelName(),
                                                     w.rig.controller->identity().serialNumber).isEmpty());
}

} // namespace PresetSafetyTestsFile
