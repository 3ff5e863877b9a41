#include "app/MainContent.h"
#include "presets/RestoreAfterUpdate.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"
#include "tests/support/WindowRig.h"
#include "update/UpdateRequests.h"
#include "update/UpdateWorkflow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace RestoreAfterUpdateTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;

namespace
{
using test::QuietSystem;

juce::File scratchFolder() { return test::scratchFolder ("dorva-restore-tests"); }

// The window on a rig with the local update server, a backup folder of the test's own and the
// settings in memory (shared by the windows of one test, as the settings file is across restarts).
struct Window : test::WindowRig
{
    Window (const KeyboardSimulator::Config& config, juce::PropertySet& settings, const juce::File& backups)
        : WindowRig (with (&settings, {}, backups))
    {
        plug (config);
        EXPECT_TRUE (connected);
    }
    // The window keeps its settings in the file `settingsFile`, as the program does.
    Window (const KeyboardSimulator::Config& config, const juce::File& settingsFile, const juce::File& backups)
        : WindowRig (with (nullptr, settingsFile, backups))
    {
        plug (config);
        EXPECT_TRUE (connected);
    }
    static Options with (juce::PropertySet* settings, const juce::File& settingsFile, const juce::File& backups)
    {
        Options o;
        o.system = &test::quietSystem();
        o.localServer = true;
        o.settings = settings != nullptr ? Settings::memory : Settings::file;
        o.sharedSettings = settings;
        o.settingsFile = settingsFile;
        o.backupFolder = backups;
        return o;
    }

    // Check, accept, download and hand over; the programming run is left to tick().
    void startUpdate()
    {
        auto& device = *content->devicePanel();
        device.buttonClicked (&device.checkFirmwareButtonComponent());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! rig.notifier.questions.empty(); }));
        rig.notifier.answer (true);
        ASSERT_TRUE (runMessageLoopUntil ([&]
                                          { return content->firmwareUpdate()->state()
                                                   != FirmwareUpdateWorkflow::State::downloading; }));
        // Handed over, or still keeping the settings (reading what the keyboard has not sent yet).
        const auto state = content->firmwareUpdate()->state();
        ASSERT_TRUE (state == FirmwareUpdateWorkflow::State::handedOver
                     || state == FirmwareUpdateWorkflow::State::savingSettings);
    }

    // Ticks until the keyboard is back, reset and read (or `enough` says so).
    void tickUntilBack()
    {
        for (int i = 0; i < 200 && ! (rig.controller->isKeyboardConnected() && rig.isIdle()
                                      && rig.controller->identity().firmwareVersion > 2.35f && ! rig.keyboards.empty());
             ++i)
            rig.tick();
        rig.runUntilIdle();
        dispatchPendingMessages();
        settle();
    }

    int offers() const
    {
        return (int) std::count_if (rig.notifier.questions.begin(), rig.notifier.questions.end(),
                                    [] (const auto& q) { return q.title == RestoreAfterUpdate::title; });
    }

};

// The registers a musician changed: a timing and a key's gain.
struct Changed
{
    int timing, gain;
    explicit Changed (const RegisterMap& map) : timing (map.indexOf (Role::NoteToNoteLockTime)), gain (map.keyGain (2)) {}
};

void changeSettings (Window& w)
{
    const Changed r (w.kb->registerMap());
    w.kb->setWord (r.timing, 0, 100);
    w.kb->setWord (r.gain, 0, 600);
    w.rig.controller->startFullRead();
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.settle();
}

const struct
{
    const char* name;
    M model;
} updatableModels[] = {
    { "25 USB", M::Dorva25Usb },
    { "37 USB", M::Dorva37Usb },
    { "Sky 25", M::DorvaSky25 },
    { "Sky 37", M::DorvaSky37 },
};
} // namespace

TEST (RestoreAfterUpdate, OkPutsThePreviousSettingsBackOnEveryModel)
{
    for (const auto& m : updatableModels)
    {
        SCOPED_TRACE (m.name);
        const auto backups = scratchFolder();
        backups.deleteRecursively();
        juce::PropertySet settings;
        Window w (KeyboardSimulator::Config::of (m.model, 2.1f, 2.1f), settings, backups);
        changeSettings (w);
        const Changed r (w.kb->registerMap());
        w.startUpdate();
        w.tickUntilBack();

        EXPECT_NEAR (w.rig.controller->identity().firmwareVersion, 2.4f, 0.01f);
        EXPECT_EQ (w.kb->word (r.timing, 0), 60u); // reset to factory before the offer
        ASSERT_EQ (w.offers(), 1);
        EXPECT_TRUE (settings.containsKey (RestoreAfterUpdate::settingsKey)); // until the user answered
        EXPECT_FALSE (settings.containsKey (RestoreAfterUpdate::resetKey));

        ASSERT_TRUE (w.rig.notifier.answer (true));
        dispatchPendingMessages();
        ASSERT_TRUE (w.rig.runUntilIdle());
        EXPECT_FALSE (settings.containsKey (RestoreAfterUpdate::settingsKey));
        EXPECT_FALSE (settings.containsKey (RestoreAfterUpdate::dueKey));
        EXPECT_EQ (w.kb->word (r.timing, 0), 100u);
        EXPECT_EQ (w.kb->word (r.gain, 0), 600u);
        EXPECT_TRUE (std::none_of (w.rig.notifier.boxes.begin(), w.rig.notifier.boxes.end(),
                                   [] (const auto& b) { return b.title == "Preset error"; }));

        // Once per update: a later full read offers nothing.
        w.rig.controller->startFullRead();
        ASSERT_TRUE (w.rig.runUntilIdle());
        dispatchPendingMessages();
        EXPECT_EQ (w.offers(), 1);
        backups.deleteRecursively();
    }
}

TEST (RestoreAfterUpdate, CancelKeepsTheFactorySettingsAndTheBackup)
{
    const auto backups = scratchFolder();
    backups.deleteRecursively();
    juce::PropertySet settings;
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.1f), settings, backups);
    changeSettings (w);
    const Changed r (w.kb->registerMap());
    w.startUpdate();
    w.tickUntilBack();
    ASSERT_EQ (w.offers(), 1);
    ASSERT_TRUE (w.rig.notifier.answer (false));
    dispatchPendingMessages();
    w.rig.runUntilIdle();
    EXPECT_EQ (w.kb->word (r.timing, 0), 60u);
    EXPECT_NE (w.kb->word (r.gain, 0), 600u);
    // Declined: used up, so a later full read asks nothing.
    EXPECT_FALSE (settings.containsKey (RestoreAfterUpdate::settingsKey));
    w.rig.controller->startFullRead();
    ASSERT_TRUE (w.rig.runUntilIdle());
    EXPECT_EQ (w.offers(), 1);
    const auto kept = w.content->backupStore().backupsOf (w.rig.controller->modelName(),
                                                          w.rig.controller->identity().serialNumber);
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (kept[0].getFileName().endsWith ("_firmware-update.dvs"));
    backups.deleteRecursively();
}

// The offer is still open when the window, and the Studio it made, go: an OK that reaches the
// question afterwards loads nothing and touches nothing that is gone.
TEST (RestoreAfterUpdate, AnAnswerAfterTheProgramWentLoadsNothing)
{
    const auto backups = scratchFolder();
    backups.deleteRecursively();
    juce::PropertySet settings;
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.1f), settings, backups);
    changeSettings (w);
    const Changed r (w.kb->registerMap());
    w.startUpdate();
    w.tickUntilBack();
    ASSERT_EQ (w.offers(), 1);
    w.closeWindow();
    ASSERT_TRUE (w.rig.notifier.answer (true));
    dispatchPendingMessages();
    w.rig.runUntilIdle();
    EXPECT_EQ (w.kb->word (r.timing, 0), 60u);
    EXPECT_TRUE (settings.containsKey (RestoreAfterUpdate::settingsKey)); // offered again next time
    backups.deleteRecursively();
}

// The program is closed once the update has succeeded; meanwhile another keyboard is plugged in;
// then the updated keyboard comes back to a new run of the program.
TEST (RestoreAfterUpdate, TheOfferSurvivesARestartAndIsNeverMadeForAnotherKeyboard)
{
    const auto backups = scratchFolder();
    backups.deleteRecursively();
    juce::PropertySet settings;
    const auto config = KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.1f);
    {
        Window w (config, settings, backups);
        changeSettings (w);
        w.startUpdate();
        for (int i = 0; i < 200 && ! settings.containsKey (RestoreAfterUpdate::resetKey); ++i)
            w.rig.tick();
        ASSERT_TRUE (settings.containsKey (RestoreAfterUpdate::resetKey));
        EXPECT_TRUE (settings.containsKey (RestoreAfterUpdate::settingsKey));
        EXPECT_EQ (w.offers(), 0);
    }

    {
        auto other = KeyboardSimulator::Config::of (M::DorvaSky37, 2.4f, 2.1f);
        other.serial = { 0x01020304, 0x05060708, 0x090A0B0C };
        Window w (other, settings, backups);
        const Changed r (w.kb->registerMap());
        w.rig.runUntilIdle();
        dispatchPendingMessages();
        EXPECT_EQ (w.offers(), 0);
        EXPECT_NE (w.kb->word (r.timing, 0), 100u);
        EXPECT_TRUE (settings.containsKey (RestoreAfterUpdate::settingsKey));
        EXPECT_TRUE (settings.containsKey (RestoreAfterUpdate::resetKey));
    }

    auto back = config;
    back.firmwareVersion = 2.4f;
    Window w (back, settings, backups);
    const Changed r (w.kb->registerMap());
    w.rig.runUntilIdle();
    dispatchPendingMessages();
    w.settle();
    ASSERT_EQ (w.offers(), 1);
    ASSERT_TRUE (w.rig.notifier.answer (true));
    dispatchPendingMessages();
    ASSERT_TRUE (w.rig.runUntilIdle());
    EXPECT_EQ (w.kb->word (r.timing, 0), 100u);
    EXPECT_EQ (w.kb->word (r.gain, 0), 600u);
    backups.deleteRecursively();
}

// Without a backup (none taken, or deleted since) there is nothing to offer, and an update that
// never finished leaves no offer behind for the keyboard's next return.
TEST (RestoreAfterUpdate, NoOfferWithoutABackupOrWithoutAFinishedUpdate)
{
    const juce::String serial = "001122334455667788990011";
    const auto folder = scratchFolder();
    folder.createDirectory();
    const auto backup = folder.getChildFile ("b.dvs");
    backup.replaceWithText ("x");
    RecordingNotifier notifier;
    int loads = 0;
    auto load = [&] (const juce::File&) { ++loads; };

    const struct
    {
        const char* name;
        bool rememberBackup, resetRequested, fileExists;
        bool offered;
    } cases[] = {
        { "finished update", true, true, true, true },
        { "no backup taken", false, true, true, false },
        { "update never finished", true, false, true, false },
        { "backup deleted since", true, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        notifier.questions.clear();
        if (c.fileExists)
            backup.replaceWithText ("x");
        RestoreAfterUpdate::remember (&settings, serial, c.rememberBackup ? backup : juce::File());
        if (! c.fileExists)
            backup.deleteFile();
        if (c.resetRequested)
            settings.setValue (RestoreAfterUpdate::resetKey, serial);
        RestoreAfterUpdate offer;
        offer.keyboardIdentified (&settings, serial);
        offer.fullReadFinished (serial, notifier, load);
        EXPECT_EQ (notifier.questions.size(), c.offered ? 1u : 0u);
        // Without an offer to make it is dropped at once; an offer made lasts until answered.
        EXPECT_EQ (RestoreAfterUpdate::pending (&settings, serial), c.offered);
        notifier.answer (true);
        EXPECT_FALSE (RestoreAfterUpdate::pending (&settings, serial));
        EXPECT_EQ (loads, c.offered ? 1 : 0);
        loads = 0;
    }
    folder.deleteRecursively();
}

// OK goes through the ordinary preset load with all its checks: a backup the updated keyboard no
// longer accepts (here a register its map does not have) is refused with the usual box and nothing
// is written.
TEST (RestoreAfterUpdate, ABackupTheNewFirmwareRefusesWritesNothing)
{
    const auto backups = scratchFolder();
    backups.deleteRecursively();
    juce::PropertySet settings;
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.1f), settings, backups);
    changeSettings (w);
    const Changed r (w.kb->registerMap());
    w.startUpdate();
    const auto taken = w.content->backupStore().backupsOf (w.rig.controller->modelName(),
                                                           w.rig.controller->identity().serialNumber);
    ASSERT_EQ (taken.size(), 1);
    const auto text = taken[0].loadFileAsString();
    ASSERT_TRUE (text.contains ("<Params>"));
    ASSERT_TRUE (taken[0].replaceWithText (text.replace ("<Params>", "<Params>\n    <Reg Reg250=\"00000001\"/>")));

    w.tickUntilBack();
    ASSERT_EQ (w.offers(), 1);
    const auto writesBefore = w.kb->requests().size();
    ASSERT_TRUE (w.rig.notifier.answer (true));
    dispatchPendingMessages();
    w.rig.runUntilIdle();
    ASSERT_FALSE (w.rig.notifier.boxes.empty());
    EXPECT_EQ (w.rig.notifier.boxes.back().title, "Preset error");
    EXPECT_EQ (w.rig.notifier.boxes.back().text,
               "Preset file is not compatible with the connected device\nregister 250 (not on this keyboard)");
    EXPECT_EQ (w.kb->requests().size(), writesBefore);
    EXPECT_EQ (w.kb->word (r.timing, 0), 60u);
    // Not restored, so the offer stays: the next full read makes it again.
    EXPECT_TRUE (RestoreAfterUpdate::pending (w.content->userSettings(), w.rig.controller->identity().serialNumber));
    w.rig.controller->startFullRead();
    ASSERT_TRUE (w.rig.runUntilIdle());
    dispatchPendingMessages();
    EXPECT_EQ (w.offers(), 2);
    backups.deleteRecursively();
}

// A backup folder that cannot be written: each update asks before it goes on without a backup.
TEST (RestoreAfterUpdate, AnUpdateWithoutABackupAsksEachTime)
{
    const auto folder = scratchFolder();
    folder.deleteRecursively();
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.create().wasOk());
    juce::PropertySet settings;
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.1f), settings, blocker.getChildFile ("backups"));
    changeSettings (w);
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "OK" : "Cancel");
        w.rig.notifier.questions.clear();
        w.startUpdate();
        ASSERT_EQ (w.rig.notifier.questions.size(), 2u);
        EXPECT_TRUE (w.rig.notifier.questions[1].text.startsWith (
            "Your settings could not be saved. Update anyway? They will return to factory values."));
        EXPECT_TRUE (w.rig.notifier.questions[1].text.contains (blocker.getChildFile ("backups").getFullPathName()));
        EXPECT_FALSE (w.rig.controller->isFirmwareUpdateRunning());
        ASSERT_TRUE (w.rig.notifier.answer (ok));
        EXPECT_EQ (w.rig.controller->isFirmwareUpdateRunning(), ok);
    }
    EXPECT_FALSE (RestoreAfterUpdate::pending (&settings, w.rig.controller->identity().serialNumber));
    folder.deleteRecursively();
}

// The offer lasts until the user answered it: whatever comes between the updated keyboard's return
// and the answer (a read error, the keyboard unplugged and plugged again, the program closed and
// started again, a restore that failed), the offer is made at the next full read, and OK restores.
TEST (RestoreAfterUpdate, TheOfferLastsUntilTheUserAnswered)
{
    struct Setup
    {
        KeyboardSimulator::Config config = KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.1f);
        juce::File settingsFile, backups;
    };
    auto replug = [] (Window& w)
    {
        w.kb->unplug();
        for (int i = 0; i < 8; ++i)
            w.rig.tick();
        dispatchPendingMessages();
        EXPECT_FALSE (w.rig.controller->isKeyboardConnected());
        w.kb->plug();
        w.rig.runUntilIdle (60);
        dispatchPendingMessages();
        w.settle();
    };
    auto restart = [] (std::unique_ptr<Window>& w, const Setup& s)
    {
        w.reset();
        auto back = s.config;
        back.firmwareVersion = 2.4f;
        w = std::make_unique<Window> (back, s.settingsFile, s.backups);
        dispatchPendingMessages();
        w->settle();
    };
    const struct
    {
        const char* name;
        bool waitForTheOffer; // the offer was made (and left open) before the interruption
        int offers;           // offers the window made in all
        std::function<void (std::unique_ptr<Window>&, const Setup&)> interrupt;
    } cases[] = {
        { "read error during the first full read", false, 1,
          [] (std::unique_ptr<Window>& w, const Setup&)
          {
              w->rig.runUntilIdle (60);
              dispatchPendingMessages();
              w->settle();
              EXPECT_EQ (w->offers(), 0);
              EXPECT_TRUE (std::any_of (w->rig.notifier.boxes.begin(), w->rig.notifier.boxes.end(),
                                        [] (const auto& b) { return b.title.endsWith ("read error"); }));
              w->rig.controller->startFullRead(); // "Read all" (Ctrl+R)
              ASSERT_TRUE (w->rig.runUntilIdle());
              dispatchPendingMessages();
          } },
        { "unplugged and plugged again before the full read", false, 1,
          [replug] (std::unique_ptr<Window>& w, const Setup&) { replug (*w); } },
        { "program closed before the full read", false, 1, restart },
        { "program closed with the question open", true, 1, restart },
        { "keyboard gone when OK came: the restore failed", true, 2,
          [] (std::unique_ptr<Window>& w, const Setup&)
          {
              w->kb->unplug();
              for (int i = 0; i < 8; ++i)
                  w->rig.tick();
              dispatchPendingMessages();
              ASSERT_TRUE (w->rig.notifier.answer (true));
              dispatchPendingMessages();
              ASSERT_FALSE (w->rig.notifier.boxes.empty());
              EXPECT_EQ (w->rig.notifier.boxes.back().title, "Preset error"); // told
              w->kb->plug();
              w->rig.runUntilIdle (60);
              dispatchPendingMessages();
              w->settle();
          } },
        { "another keyboard connected when OK came", true, 2,
          [] (std::unique_ptr<Window>& w, const Setup&)
          {
              w->kb->unplug();
              for (int i = 0; i < 8; ++i)
                  w->rig.tick();
              auto config = KeyboardSimulator::Config::of (M::Dorva37Usb, 2.4f, 2.1f);
              config.serial = { 0x01020304, 0x05060708, 0x090A0B0C };
              auto& other = w->rig.addKeyboard (config);
              w->rig.runUntilIdle (60);
              dispatchPendingMessages();
              const Changed r (other.registerMap());
              const auto writesBefore = other.requests().size();
              ASSERT_TRUE (w->rig.notifier.answer (true));
              dispatchPendingMessages();
              w->rig.runUntilIdle();
              EXPECT_EQ (other.requests().size(), writesBefore); // not given the other keyboard's backup
              EXPECT_NE (other.word (r.timing, 0), 100u);
              ASSERT_FALSE (w->rig.notifier.boxes.empty());
              EXPECT_EQ (w->rig.notifier.boxes.back().title, RestoreAfterUpdate::title);
              other.unplug();
              for (int i = 0; i < 8; ++i)
                  w->rig.tick();
              w->kb->plug();
              w->rig.runUntilIdle (60);
              dispatchPendingMessages();
              w->settle();
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Setup s;
        const auto folder = scratchFolder();
        folder.deleteRecursively();
        s.settingsFile = folder.getChildFile ("DorvaStudio.settings");
        s.backups = folder.getChildFile ("backups");
        auto w = std::make_unique<Window> (s.config, s.settingsFile, s.backups);
        changeSettings (*w);
        const Changed r (w->kb->registerMap());
        const auto serial = w->rig.controller->identity().serialNumber;
        w->startUpdate();
        // Until the updated keyboard is identified: the link asks for the reset, the offer is due.
        // For the read error, the keyboard's second reply after its restart (the reset's, then the
        // full read's first) never comes.
        const bool readError = juce::String (c.name).startsWith ("read error");
        bool restarting = false;
        for (int i = 0; i < 200 && ! w->content->userSettings()->containsKey (RestoreAfterUpdate::dueKey); ++i)
        {
            if (readError && restarting && ! w->kb->inBootLoader())
            {
                w->kb->addFault ({ KeyboardSimulator::FaultKind::Drop, w->kb->replyCount() + 3 });
                restarting = false;
            }
            restarting = restarting || (readError && w->kb->inBootLoader());
            w->rig.tick();
        }
        ASSERT_TRUE (w->content->userSettings()->containsKey (RestoreAfterUpdate::dueKey));
        if (c.waitForTheOffer)
        {
            w->tickUntilBack();
            ASSERT_EQ (w->offers(), 1);
        }

        c.interrupt (w, s);
        EXPECT_TRUE (RestoreAfterUpdate::pending (w->content->userSettings(), serial));
        ASSERT_EQ (w->offers(), c.offers);
        ASSERT_TRUE (w->rig.notifier.answer (true));
        dispatchPendingMessages();
        ASSERT_TRUE (w->rig.runUntilIdle());
        EXPECT_EQ (w->kb->word (r.timing, 0), 100u);
        EXPECT_EQ (w->kb->word (r.gain, 0), 600u);
        EXPECT_FALSE (RestoreAfterUpdate::pending (w->content->userSettings(), serial));
        // Used up, also for the next run of the program.
        restart (w, s);
        EXPECT_EQ (w->offers(), 0);
        EXPECT_FALSE (RestoreAfterUpdate::pending (w->content->userSettings(), serial));
        w.reset();
        EXPECT_FALSE (SettingsFile::sideFileOf (s.settingsFile).exists()); // nothing left waiting
        folder.deleteRecursively();
    }
}

// The backup before an update comes from registers all read from the keyboard: after a full read
// that failed part way the missing ones are read first; when that fails too the user is asked.
TEST (RestoreAfterUpdate, TheBackupBeforeAnUpdateIsWholeOrTheUserIsAsked)
{
    for (const bool readFailsAgain : { false, true })
    {
        SCOPED_TRACE (readFailsAgain ? "read fails again" : "read succeeds");
        const auto backups = scratchFolder();
        backups.deleteRecursively();
        juce::PropertySet settings;
        Window w (KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.1f), settings, backups);
        const Changed r (w.kb->registerMap());
        w.kb->setWord (r.timing, 0, 100);
        w.kb->setWord (r.gain, 0, 600);
        w.kb->addFault ({ KeyboardSimulator::FaultKind::Drop, w.kb->replyCount() + 2 });
        w.rig.controller->startFullRead();
        ASSERT_TRUE (w.rig.runUntilIdle());
        ASSERT_FALSE (w.rig.controller->unreadRegisters().empty());
        if (readFailsAgain)
            w.kb->addFault ({ KeyboardSimulator::FaultKind::Drop, w.kb->replyCount() + 1 });

        w.startUpdate();
        for (int i = 0; i < 20 && ! w.rig.controller->isFirmwareUpdateRunning() && w.rig.notifier.questions.size() < 2; ++i)
            w.rig.tick();
        const auto taken = w.content->backupStore().backupsOf (w.rig.controller->modelName(),
                                                               w.rig.controller->identity().serialNumber);
        if (! readFailsAgain)
        {
            EXPECT_TRUE (w.rig.controller->isFirmwareUpdateRunning());
            ASSERT_EQ (taken.size(), 1);
            const auto text = taken[0].loadFileAsString();
            EXPECT_TRUE (text.contains ("Reg" + juce::String (r.timing) + "=\"00000064\""));
            EXPECT_TRUE (text.contains ("Reg" + juce::String (r.gain) + "=\"00000258\""));
            continue;
        }
        EXPECT_TRUE (taken.isEmpty());
        ASSERT_EQ (w.rig.notifier.questions.size(), 2u);
        EXPECT_EQ (w.rig.notifier.questions[1].text,
                   "Your settings could not be saved. Update anyway? They will return to factory values.");
        ASSERT_TRUE (w.rig.notifier.answer (false));
        EXPECT_EQ (w.content->firmwareUpdate()->state(), FirmwareUpdateWorkflow::State::idle);
        EXPECT_FALSE (w.rig.controller->isFirmwareUpdateRunning());
        EXPECT_FALSE (w.kb->inBootLoader());
        EXPECT_FALSE (settings.containsKey (RestoreAfterUpdate::settingsKey));
        backups.deleteRecursively();
    }
}

} // namespace RestoreAfterUpdateTestsFile
