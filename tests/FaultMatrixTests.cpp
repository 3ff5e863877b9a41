// The fault matrix: every conversation the program has with a keyboard, every way the simulator can
// spoil a reply, at every reply of a short conversation and at an even sample of a long one's.
// Each case must end in one of two ways: the operation truly done (the keyboard's memory, the file
// or the firmware hold what was claimed), or its error state with the user told, the controls
// given back and nothing claimed. Never a success beside a failure, a silent stop or a hang.

#include "presets/PresetFile.h"
#include "presets/PresetIo.h"
#include "presets/RestoreAfterUpdate.h"
#include "sim/FirmwareImages.h"
#include "sim/ModuleImages.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace FaultMatrixTestsFile
{
namespace
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;
using Kind = KeyboardSimulator::FaultKind;

KeyboardSimulator::Config standard() { return KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f); }

struct FaultSpec
{
    const char* name;
    Kind kind;
    int value;
};

// Every fault kind; the delay outlasts the longest reply wait (10 ticks).
const FaultSpec faultKinds[] = {
    { "drop", Kind::Drop, 0 },
    { "checksum", Kind::Checksum, 0 },
    { "nof7", Kind::NoF7, 0 },
    { "nof7=extra", Kind::NoF7, 1 },
    { "status=2", Kind::Status, 2 },
    { "status=7", Kind::Status, 7 },
    { "status=13", Kind::Status, 13 },
    { "stray-write-result=0", Kind::StrayWriteResult, 0 },
    { "delay=12", Kind::Delay, 12 },
    { "product=9", Kind::Product, 9 },
    { "unplug", Kind::UnplugAfter, 0 },
};
constexpr int lateReplyTicks = 13; // quiet ticks after settling, so that late replies arrive

// Every reply of a short conversation; for a long one the first and last three and 60 spread evenly.
std::vector<int> replyPositions (int first, int last)
{
    std::set<int> picked;
    const int count = last - first + 1;
    if (count <= 66)
    {
        for (int p = first; p <= last; ++p)
            picked.insert (p);
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            picked.insert (first + i);
            picked.insert (last - i);
        }
        for (int i = 0; i < 60; ++i)
            picked.insert (first + (int) ((int64_t) i * (count - 1) / 59));
    }
    return { picked.begin(), picked.end() };
}

// The window as far as the link sees it, with the progress overlay and the controls modelled as
// the main content handles them: a list shows the overlay and takes the controls, its end gives
// them back (after the overlay's countdown, here at once).
class MatrixHost : public RecordingHost
{
public:
    void transferProgress (double fraction) override
    {
        RecordingHost::transferProgress (fraction);
        overlayUp = true;
        deviceControlsEnabled = panelsEnabled = false;
    }
    void transferFinished() override
    {
        RecordingHost::transferFinished();
        overlayUp = false;
        deviceControlsEnabled = panelsEnabled = true;
    }
    void modelChanged() override
    {
        RecordingHost::modelChanged();
        if (onModelChanged)
            onModelChanged();
    }
    void fullReadFinished() override
    {
        RecordingHost::fullReadFinished();
        if (onFullReadFinished)
            onFullReadFinished();
    }
    void showFirmwareUpdateView() override
    {
        RecordingHost::showFirmwareUpdateView();
        deviceControlsEnabled = false;
    }
    void firmwareRunChanged() override
    {
        RecordingHost::firmwareRunChanged();
        if (link != nullptr)
            deviceControlsEnabled = ! link->isFirmwareUpdateRunning();
    }
    void bluetoothUpdateFinished (bool success, const juce::String& message) override
    {
        (success ? moduleSuccesses : moduleFailures).add (message);
    }

    KeyboardLink* link = nullptr;
    bool overlayUp = false;
    std::function<void()> onModelChanged, onFullReadFinished;
    juce::StringArray moduleSuccesses, moduleFailures;
};

// The Timings panel as far as writes go: the words stay the register image's, the results are kept.
struct TimingsOwner : RegisterOwner
{
    void fillRegister (int, uint32_t*, int) override {}
    void takeRegister (int, const uint32_t*, int) override {}
    void registerWritten (int index, int status) override { written.emplace_back (index, status); }
    std::vector<std::pair<int, int>> written;
};

// Settings unlike the factory's, in registers of every owner.
void changeSettings (KeyboardSimulator& kb, uint32_t salt)
{
    const auto& map = kb.registerMap();
    kb.setWord (map.userCurve (1), 3, 0x01020304u + salt);
    kb.setWord (map.keyGain (2), 0, 500 + salt);
    kb.setWord (map.indexOf (Role::NoteToNoteLockTime), 0, 80 + 2 * salt);
    kb.setWord (map.indexOf (Role::AftertouchPeriodTime), 0, 20);
    if (const int a = map.assignment (4); a != RegisterMap::absent)
        kb.setWord (a, 0, 0x7F020135u + salt);
}

using Words = std::map<int, std::vector<uint32_t>>;

Words memoryOf (const KeyboardSimulator& kb)
{
    Words words;
    const auto& map = kb.registerMap();
    for (auto index : map.fullReadList())
        for (int w = 0; w < map.registerLength (index); ++w)
            words[index].push_back (kb.word (index, w));
    return words;
}

juce::File scratchFolder()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("dorva-fault-matrix")
                   .getChildFile (juce::String (test->test_suite_name()) + "." + test->name());
    dir.createDirectory();
    return dir;
}

bool readPreset (const juce::File& file, const RegisterMap& map, uint8_t product, Words& words)
{
    const auto result = preset::readFile (file, map, product);
    if (result.code != preset::code::done)
        return false;
    for (const auto& r : result.contents.registers)
        words[r.index] = r.words;
    return true;
}

// One case: a fresh rig and keyboard, the fault armed, the conversation run to its end.
class Run
{
public:
    explicit Run (const KeyboardSimulator::Config& config)
    {
        host.link = rig.controller.get();
        rig.controller->setHost (&host);
        rig.controller->setRegisterOwner (SettingsGroup::Timings, &timings);
        kb = &rig.addKeyboard (config, false);
    }
    virtual ~Run() = default;

    // Up to the start of the conversation (no fault strikes here); false if that went wrong.
    virtual bool prepare()
    {
        kb->plug();
        return rig.runUntilIdle() && rig.notifier.boxes.empty();
    }
    virtual void begin() = 0;
    // Called before every tick (the user answering a question, for example).
    virtual void everyTick() {}
    // Called each tick once the link has settled; true when the conversation has nothing more to do.
    virtual bool finishedAfterSettling() { return true; }
    // The conversation's own result: what it claimed, and whether that is true.
    virtual bool claimed() = 0;
    virtual bool truthHolds (juce::String& why) = 0;
    // A claim made on the way that must be true even when the conversation later fails.
    virtual bool partialClaimsHold (juce::String&) { return true; }
    virtual bool toldByCode() { return false; }
    // The reply count when the conversation's own part ended (the last reply it depends on).
    virtual int conversationEnd() { return kb->replyCount(); }

    bool linkSettled()
    {
        const auto& c = *rig.controller;
        const bool connected = c.isKeyboardConnected() || c.isBootLoaderConnected();
        return ! c.isAnswerPending() && ! c.isTransferBusy() && c.pendingTransferCount() == 0 && ! c.isFullRead()
               && ! c.isResetting() && ! c.isFirmwareUpdateRunning() && ! c.isBluetoothUpdateRunning()
               && connected == kb->isPlugged() && ! openQuestion();
    }

    bool openQuestion()
    {
        for (const auto& q : rig.notifier.questions)
            if (q.answer)
                return true;
        return false;
    }

    bool told()
    {
        if (toldByCode() || ! host.moduleFailures.isEmpty())
            return true;
        for (const auto& b : rig.notifier.boxes)
            if (b.icon == Notifier::Icon::Warning)
                return true;
        return false;
    }

    // Controls the user needs are given back: no overlay, with a keyboard the device tab usable (to
    // try an update again from the boot loader, too) and in normal mode the panels as well.
    bool controlsBack (juce::String& why)
    {
        if (host.overlayUp)
            why = "the progress overlay stays up";
        else if ((rig.controller->isKeyboardConnected() || rig.controller->isBootLoaderConnected())
                 && ! host.deviceControlsEnabled)
            why = "the device controls stay disabled";
        else if (rig.controller->isKeyboardConnected() && ! host.panelsEnabled)
            why = "the panels stay disabled";
        return why.isEmpty();
    }

    // Whatever happened, a keyboard still in normal mode can be read again: nothing stays stuck.
    juce::String recovers()
    {
        auto& c = *rig.controller;
        if (! kb->isPlugged() || ! c.isKeyboardConnected())
            return {};
        const auto boxesBefore = rig.notifier.boxes.size();
        const int readsBefore = host.fullReadsFinished;
        c.startFullRead();
        for (int t = 0; t < 20 && ! (linkSettled() && host.fullReadsFinished > readsBefore); ++t)
            rig.tick();
        if (host.fullReadsFinished == readsBefore || rig.notifier.boxes.size() != boxesBefore)
            return "does not recover: a full read afterwards fails" + describeBoxes();
        for (const auto& [index, words] : memoryOf (*kb))
            for (size_t w = 0; w < words.size(); ++w)
                if ((uint32_t) c.imageSlot (index)[w] != words[w])
                    return "does not recover: register " + juce::String (index) + " reads wrong afterwards";
        return {};
    }

    juce::String describeBoxes() const
    {
        juce::String s;
        for (const auto& b : rig.notifier.boxes)
            s << " [" << b.title << ": " << b.text.replace ("\n", " ") << "]";
        for (const auto& m : host.moduleFailures)
            s << " [module: " << m.replace ("\n", " ") << "]";
        return s;
    }

    SimulatedRig rig;
    MatrixHost host;
    TimingsOwner timings;
    KeyboardSimulator* kb = nullptr;
    int preparedReplies = 0, endReplies = 0;
};

// --- The conversations ------------------------------------------------------------------------

// Plugging a keyboard in: identification, then the automatic full read.
class FullReadRun : public Run
{
public:
    explicit FullReadRun (const KeyboardSimulator::Config& config) : Run (config)
    {
        // Who the link took the keyboard for when it finished (a keyboard unplugged later is forgotten).
        host.onFullReadFinished = [this]
        {
            identity = rig.controller->identity();
            model = rig.controller->registerMap().modelName();
        };
    }
    bool prepare() override { return true; }
    void begin() override { kb->plug(); }
    bool claimed() override { return host.fullReadsFinished > 0; }
    bool truthHolds (juce::String& why) override
    {
        const auto& c = *rig.controller;
        const auto& cfg = kb->config();
        if (! juce::approximatelyEqual (identity.firmwareVersion, cfg.firmwareVersion)
            || ! juce::approximatelyEqual (identity.bootLoaderVersion, cfg.bootLoaderVersion)
            || model != kb->registerMap().modelName())
        {
            why = "identified as " + model + " " + juce::String (identity.firmwareVersion);
            return false;
        }
        for (const auto& [index, words] : memoryOf (*kb))
            for (size_t w = 0; w < words.size(); ++w)
                if ((uint32_t) c.imageSlot (index)[w] != words[w])
                {
                    why = "register " + juce::String (index) + " read wrong";
                    return false;
                }
        return true;
    }

    KeyboardLink::Identity identity;
    juce::String model;
};

// Two timing registers written.
class WriteRun : public Run
{
public:
    using Run::Run;
    void begin() override
    {
        const auto& map = rig.controller->registerMap();
        first = map.indexOf (Role::NoteToNoteLockTime);
        second = map.indexOf (Role::AftertouchPeriodTime);
        const uint32_t a = firstValue, b = secondValue;
        rig.controller->setImageWords (first, &a, 1);
        rig.controller->setImageWords (second, &b, 1);
        rig.controller->startWrite ({ (uint8_t) first, (uint8_t) second });
    }
    bool writtenOk (int index)
    {
        for (const auto& [i, status] : timings.written)
            if (i == index && status == 0)
                return true;
        return false;
    }
    bool claimed() override { return writtenOk (first) && writtenOk (second); }
    bool truthHolds (juce::String& why) override { return partialClaimsHold (why); }
    bool partialClaimsHold (juce::String& why) override
    {
        if (writtenOk (first) && kb->word (first, 0) != firstValue)
            why = "register " + juce::String (first) + " reported written but not in the keyboard";
        if (writtenOk (second) && kb->word (second, 0) != secondValue)
            why = "register " + juce::String (second) + " reported written but not in the keyboard";
        return why.isEmpty();
    }

    static constexpr uint32_t firstValue = 120, secondValue = 30;
    int first = 0, second = 0;
};

// Plug, full read, then the user saves a preset.
class PresetSaveRun : public Run
{
public:
    PresetSaveRun (const KeyboardSimulator::Config& config, juce::File f) : Run (config), file (std::move (f))
    {
        changeSettings (*kb, 1);
        file.deleteFile();
    }
    bool prepare() override { return true; }
    void begin() override { kb->plug(); }
    bool finishedAfterSettling() override
    {
        if (code < 0)
            code = preset::writePresetFile (*rig.controller, file);
        return true;
    }
    bool claimed() override { return code == preset::code::done; }
    bool toldByCode() override { return code > 0; }
    bool truthHolds (juce::String& why) override
    {
        Words saved;
        if (! readPreset (file, kb->registerMap(), rig.controller->productByte(), saved))
        {
            why = "the saved file does not read back";
            return false;
        }
        if (saved != memoryOf (*kb))
            why = "the saved file does not hold the keyboard's settings";
        return why.isEmpty();
    }
    juce::File file;
    int code = -1;
};

// The words a load wanted, as the keyboard holds them; `why` names the first register that differs.
bool keyboardHolds (KeyboardSimulator& kb, const Words& wanted, const char* failure, juce::String& why)
{
    const auto now = memoryOf (kb);
    for (const auto& [index, words] : wanted)
        if (now.at (index) != words)
        {
            why = "register " + juce::String (index) + " " + failure;
            return false;
        }
    return true;
}

// A preset load's result: the file's check (code) and the end of its writes (finishedCode). The
// device tab shows the preset's name as loaded only when both report 0.
struct LoadResult
{
    bool claimed() const { return code == preset::code::done && finishedCode == preset::code::done; }
    bool told() const { return code > 0 || finishedCode > 0; }
    void load (KeyboardLink& link, const juce::File& f)
    {
        code = preset::readPresetFile (link, f, [this] (int c, int, int) { finishedCode = c; });
    }
    int code = -1, finishedCode = -1;
};

// A preset of other settings loaded into the keyboard.
class PresetLoadRun : public Run
{
public:
    PresetLoadRun (const KeyboardSimulator::Config& config, juce::File f, Words expected)
        : Run (config), file (std::move (f)), wanted (std::move (expected))
    {
    }
    void begin() override { result.load (*rig.controller, file); }
    bool claimed() override { return result.claimed(); }
    bool toldByCode() override { return result.told(); }
    bool truthHolds (juce::String& why) override
    {
        return keyboardHolds (*kb, wanted, "does not hold the preset's value", why);
    }

    juce::File file;
    Words wanted;
    LoadResult result;
};

// Reset to factory defaults, and the full read that follows it.
class FactoryResetRun : public Run
{
public:
    explicit FactoryResetRun (const KeyboardSimulator::Config& config) : Run (config) { changeSettings (*kb, 2); }
    void begin() override
    {
        readsBefore = host.fullReadsFinished;
        started = rig.controller->resetToFactory();
    }
    bool claimed() override { return started == 0 && host.fullReadsFinished > readsBefore; }
    bool toldByCode() override { return started > 0; }
    bool truthHolds (juce::String& why) override
    {
        KeyboardSimulator fresh (rig.ports, kb->config());
        const auto defaults = memoryOf (fresh);
        if (memoryOf (*kb) != defaults)
            why = "the keyboard was not reset";
        else
            for (const auto& [index, words] : defaults)
                for (size_t w = 0; w < words.size() && why.isEmpty(); ++w)
                    if ((uint32_t) rig.controller->imageSlot (index)[w] != words[w])
                        why = "register " + juce::String (index) + " read wrong after the reset";
        return why.isEmpty();
    }

    int readsBefore = 0, started = -1;
};

// The main firmware programmed through the boot loader (restart, start, erase, blocks, finish).
class FirmwareUpdateRun : public Run
{
public:
    using Run::Run;
    void begin() override
    {
        const auto& c = kb->config();
        image = firmware::buildImage (c.model, 2.4f, c.bootLoaderVersion);
        started = rig.controller->startFirmwareProgramming (image, rig.controller->identity().serialNumber);
    }
    bool succeeded() const
    {
        for (const auto& b : rig.notifier.boxes)
            if (b.text.contains ("SUCCESSFULLY"))
                return true;
        return false;
    }
    bool claimed() override { return succeeded(); }
    bool toldByCode() override { return started > 0; }
    bool truthHolds (juce::String& why) override
    {
        const auto& flash = kb->bootLoaderSide().flash();
        if (! juce::approximatelyEqual (kb->config().firmwareVersion, 2.4f) || ! kb->bootLoaderSide().finished())
            why = "the keyboard did not take the new firmware";
        else if (! std::equal (image.begin(), image.end(), flash.begin()))
            why = "the keyboard's flash differs from the image";
        return why.isEmpty();
    }
    // The run's own replies end with the finish acknowledgement; the keyboard's return follows.
    int conversationEnd() override { return runEnd; }
    void everyTick() override
    {
        if (runEnd == 0 && started == 0 && ! rig.controller->isFirmwareUpdateRunning())
            runEnd = kb->replyCount();
    }

    std::vector<uint8_t> image;
    int started = -1, runEnd = 0;
};

// The Bluetooth module of a Sky model programmed (start, 64-byte blocks, finish).
class ModuleUpdateRun : public Run
{
public:
    using Run::Run;
    void begin() override
    {
        image = makeModuleImage (kb->registerMap().keyCount(), 1, 6);
        auto& run = rig.controller->bluetoothRun();
        run.setImage (image);
        started = run.startBluetoothUpdate();
    }
    bool claimed() override { return ! host.moduleSuccesses.isEmpty(); }
    bool toldByCode() override { return started > 0 && host.moduleFailures.isEmpty(); }
    bool truthHolds (juce::String& why) override
    {
        if (kb->programmedModuleImage() != image || kb->bluetoothModule().firmwareMinor != 6)
            why = "the module did not take the image";
        return why.isEmpty();
    }

    std::vector<uint8_t> image;
    int started = -1;
};

// The keyboard's return after a successful update: identified, reset, read, the offer to restore the
// backup taken before the update accepted, and the backup loaded.
class RestoreRun : public Run
{
public:
    RestoreRun (const KeyboardSimulator::Config& config, juce::File b, Words expected)
        : Run (config), backup (std::move (b)), wanted (std::move (expected))
    {
        changeSettings (*kb, 5); // what the keyboard came back with
        const auto serial = juce::String::formatted ("%08X%08X%08X", config.serial[0], config.serial[1], config.serial[2]);
        host.settings.setValue (RestoreAfterUpdate::resetKey, serial);
        RestoreAfterUpdate::remember (&host.settings, serial, backup);
        host.onModelChanged = [this]
        { offer.keyboardIdentified (&host.settings, rig.controller->identity().serialNumber); };
        host.onFullReadFinished = [this]
        {
            offer.fullReadFinished (rig.controller->identity().serialNumber, rig.notifier,
                                    [this] (const juce::File& f) { result.load (*rig.controller, f); });
        };
    }
    bool prepare() override { return true; }
    void begin() override { kb->plug(); }
    // The user accepts the offer as soon as it is made.
    void everyTick() override { rig.notifier.answer (true); }
    bool claimed() override { return result.claimed(); }
    bool toldByCode() override { return result.told(); }
    bool truthHolds (juce::String& why) override { return keyboardHolds (*kb, wanted, "was not restored", why); }

    juce::File backup;
    Words wanted;
    RestoreAfterUpdate offer;
    LoadResult result;
};

// --- The driver -------------------------------------------------------------------------------

struct Outcomes
{
    int cases = 0, completed = 0, told = 0, failed = 0;
    std::vector<juce::String> failures;
};

// Runs one case to its end within the tick budget and judges it; empty when it passed.
juce::String runCase (Run& run, int maxTicks, bool& completed)
{
    completed = false;
    if (! run.prepare())
        return "the conversation could not be prepared";
    run.preparedReplies = run.kb->replyCount();
    run.begin();
    run.rig.pump();

    int quiet = -1;
    for (int t = 0; t < maxTicks; ++t)
    {
        run.everyTick();
        // Settled, the conversation's last step (a save) done, and still settled after it.
        if (run.linkSettled() && run.finishedAfterSettling() && run.linkSettled())
        {
            if (quiet < 0)
                quiet = 0;
            if (quiet++ >= lateReplyTicks)
                break;
        }
        else
        {
            quiet = -1;
        }
        run.rig.tick();
    }
    run.everyTick();
    if (quiet <= lateReplyTicks)
        return "hangs: not settled after " + juce::String (maxTicks) + " ticks";

    juce::String why;
    if (! run.partialClaimsHold (why))
        return "false claim: " + why;
    if (! run.controlsBack (why))
        return why;
    const bool claimed = run.claimed();
    const bool told = run.told();
    if (claimed && told)
        return "success beside a failure:" + run.describeBoxes();
    if (claimed && ! run.truthHolds (why))
        return "reported done but " + why;
    if (! claimed && ! told)
        return "stops silently";
    completed = claimed;
    run.endReplies = run.conversationEnd();
    return run.recovers();
}

struct Conversation
{
    juce::String name;
    std::function<std::unique_ptr<Run>()> make;
    int maxTicks = 80;
};

void runMatrix (const Conversation& conversation)
{
    // The clean conversation first: it must complete, and it tells which replies are its own.
    int first = 0, last = 0;
    {
        auto clean = conversation.make();
        bool completed = false;
        const auto verdict = runCase (*clean, conversation.maxTicks, completed);
        ASSERT_TRUE (verdict.isEmpty() && completed) << conversation.name << ": without faults: " << verdict
                                                     << clean->describeBoxes();
        first = clean->preparedReplies + 1;
        last = clean->endReplies;
    }
    ASSERT_GE (last, first) << conversation.name;

    Outcomes out;
    for (const auto& fault : faultKinds)
        for (int position : replyPositions (first, last))
        {
            auto run = conversation.make();
            run->kb->addFault ({ fault.kind, position, fault.value });
            bool completed = false;
            const auto verdict = runCase (*run, conversation.maxTicks, completed);
            ++out.cases;
            if (verdict.isEmpty())
            {
                ++(completed ? out.completed : out.told);
                continue;
            }
            ++out.failed;
            out.failures.push_back (juce::String (fault.name) + "@" + juce::String (position) + ": " + verdict);
        }

    std::cout << "fault matrix | " << conversation.name.paddedRight (' ', 26) << " | replies " << first << "-" << last
              << " | cases " << out.cases << " | completed " << out.completed << " | error told " << out.told
              << " | failed " << out.failed << std::endl;
    for (size_t i = 0; i < out.failures.size() && i < 25; ++i)
        ADD_FAILURE() << conversation.name << ": " << out.failures[i];
    EXPECT_EQ (out.failed, 0) << conversation.name;
}

template <typename R>
Conversation fullRead (const char* name, KeyboardSimulator::Config config)
{
    return { name, [config] { return std::make_unique<R> (config); } };
}

// A preset of settings unlike the keyboard's own, saved from a keyboard that holds them.
juce::File presetOfOtherSettings (const juce::File& folder, Words& words)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (standard(), false);
    changeSettings (kb, 7);
    kb.plug();
    EXPECT_TRUE (rig.runUntilIdle());
    const auto file = folder.getChildFile ("other.dvs");
    EXPECT_EQ (preset::writePresetFile (*rig.controller, file), 0);
    words = memoryOf (kb);
    return file;
}
} // namespace

// What the matrix found, pinned down on its own.
TEST (FaultMatrixFindings, AnIdentityReplyWithAnotherModesProductIsNotTakenForTheKeyboard)
{
    for (int product : { 9, 0x30 }) // a boot-loader product from normal firmware; no product at all
    {
        SCOPED_TRACE (product);
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (standard(), false);
        kb.addFault ({ Kind::Product, 1, product });
        kb.plug();
        rig.tick();
        EXPECT_FALSE (rig.controller->isKeyboardConnected());
        EXPECT_FALSE (rig.controller->bootLoaderMode());
        // The search asks again and the keyboard's own answer identifies it; everything reads.
        ASSERT_TRUE (rig.runUntilIdle());
        EXPECT_EQ (rig.controller->productByte(), 2);
        EXPECT_EQ (rig.controller->identity().keyCount, 37);
        EXPECT_EQ (rig.host.fullReadsFinished, 1);
        EXPECT_TRUE (rig.notifier.boxes.empty());
    }
}

TEST (FaultMatrix, FullReadFirstGeneration)
{
    runMatrix (fullRead<FullReadRun> ("full read, first generation", KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f)));
}

TEST (FaultMatrix, FullRead25Usb)
{
    runMatrix (fullRead<FullReadRun> ("full read, 25 USB", KeyboardSimulator::Config::of (M::Dorva25Usb)));
}

TEST (FaultMatrix, FullRead37Usb)
{
    runMatrix (fullRead<FullReadRun> ("full read, 37 USB", standard()));
}

TEST (FaultMatrix, FullReadSkyOverUsb)
{
    runMatrix (fullRead<FullReadRun> ("full read, Sky 25 USB", KeyboardSimulator::Config::of (M::DorvaSky25)));
    runMatrix (fullRead<FullReadRun> ("full read, Sky 37 USB", KeyboardSimulator::Config::of (M::DorvaSky37)));
}

TEST (FaultMatrix, FullReadSkyOverBluetooth)
{
    using L = KeyboardSimulator::Link;
    runMatrix (fullRead<FullReadRun> ("full read, Sky 25 BLE",
                                      KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f, L::BluetoothLe)));
    runMatrix (fullRead<FullReadRun> ("full read, Sky 37 BLE",
                                      KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f, L::BluetoothLe)));
}

TEST (FaultMatrix, FullReadThroughTheAdapter)
{
    runMatrix (fullRead<FullReadRun> ("full read, adapter",
                                      KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f,
                                                                     KeyboardSimulator::Link::Adapter)));
}

TEST (FaultMatrix, Write)
{
    runMatrix ({ "write", [] { return std::make_unique<WriteRun> (standard()); } });
}

TEST (FaultMatrix, PresetSave)
{
    const auto file = scratchFolder().getChildFile ("saved.dvs");
    runMatrix ({ "preset save", [file] { return std::make_unique<PresetSaveRun> (standard(), file); } });
}

TEST (FaultMatrix, PresetLoad)
{
    Words words;
    const auto file = presetOfOtherSettings (scratchFolder(), words);
    runMatrix ({ "preset load", [file, words] { return std::make_unique<PresetLoadRun> (standard(), file, words); } });
}

TEST (FaultMatrix, FactoryReset)
{
    runMatrix ({ "factory reset", [] { return std::make_unique<FactoryResetRun> (standard()); } });
}

TEST (FaultMatrix, FirmwareUpdate)
{
    runMatrix ({ "firmware update", [] { return std::make_unique<FirmwareUpdateRun> (standard()); }, 120 });
}

TEST (FaultMatrix, ModuleUpdate)
{
    runMatrix ({ "module update",
                 [] { return std::make_unique<ModuleUpdateRun> (KeyboardSimulator::Config::of (M::DorvaSky37)); } });
}

TEST (FaultMatrix, RestoreAfterUpdate)
{
    Words words;
    const auto file = presetOfOtherSettings (scratchFolder(), words);
    runMatrix ({ "restore after an update",
                 [file, words] { return std::make_unique<RestoreRun> (standard(), file, words); } });
}

} // namespace FaultMatrixTestsFile
