// dorva-link: runs the program's real keyboard link, headless, against one simulated keyboard and
// prints the whole conversation. The tool to reach for when a keyboard conversation goes wrong.

#include "app/CommandLine.h"
#include "app/DiagnosticReport.h"
#include "platform/Version.h"
#include "app/Studio.h"
#include "link/MessageTraceLog.h"
#include "link/TracingMidiPorts.h"
#include "link/TracingNotifier.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/FirmwareImages.h"
#include "presets/PresetIo.h"
#include "platform/RegularFile.h"
#include "sim/KeyboardPlayer.h"
#include "sim/SimulatedRig.h"
#include "update/ProgrammingRuns.h"
#include "panels/KeyboardChoiceDialog.h"
#include "update/FirmwareImageCheck.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

using namespace dorva;
using namespace dorva::sim;

namespace
{
constexpr int maxTicks = 60;

void usage() { std::cerr << cmdline::linkUsage; }

juce::String hexLine (const juce::MidiMessage& m)
{
    juce::String line;
    const auto* d = m.getRawData();
    for (int i = 0; i < m.getRawDataSize(); ++i)
        line << (i > 0 ? " " : "") << juce::String::toHexString (d[i]).paddedLeft ('0', 2).toUpperCase();
    return line;
}

KeyboardSimulator::Fault simulatorFault (const cmdline::Fault& f)
{
    using K = KeyboardSimulator::FaultKind;
    using C = cmdline::Fault::Kind;
    K kind = K::Drop;
    switch (f.kind)
    {
        case C::drop: kind = K::Drop; break;
        case C::checksum: kind = K::Checksum; break;
        case C::noF7:
        case C::noF7Extra: kind = K::NoF7; break;
        case C::status: kind = K::Status; break;
        case C::strayWriteResult: kind = K::StrayWriteResult; break;
        case C::delay: kind = K::Delay; break;
        case C::product: kind = K::Product; break;
        case C::unplug: kind = K::UnplugAfter; break;
    }
    return { kind, f.reply, f.value };
}

// The device panel's status lines and the confirmation box, printed; the box is accepted.
class PrintingView : public UpdateView
{
public:
    explicit PrintingView (RecordingNotifier& n) : boxes (n) {}
    void setStatusText (const juce::String& text, StatusTone) override { printStatus (text); }
    void showUpdateProgress() override {}
    void hideUpdateProgress() override {}
    void hideProgressBar() override {}
    void setUpdateProgress (double) override {}
    void updateControlsEnabled() override {}
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        std::cout << "ask: " << title << " | " << message.replace ("\n", "\\n") << "\nanswer: OK\n";
        boxes.ask (title, message, std::move (answer));
    }
    void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) override
    {
        boxes.show (title, text, icon);
    }
    static void printStatus (const juce::String& text) { std::cout << "status: " << text.replace ("\n", "\\n") << "\n"; }

private:
    RecordingNotifier& boxes;
};

// The Bluetooth panel's status lines and the confirmation box, printed; the box is accepted.
class PrintingModuleView : public BluetoothUpdateView
{
public:
    explicit PrintingModuleView (RecordingNotifier& n) : boxes (n) {}
    void setStatusText (const juce::String& text, StatusTone) override { PrintingView::printStatus (text); }
    void showUpdateView() override {}
    void hideUpdateView() override {}
    void hideProgressBar() override {}
    void setProgress (double) override {}
    void refreshUpdateControls() override {}
    float moduleFirmwareVersion() override { return module; }
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        std::cout << "ask: " << title << " | " << message.replace ("\n", "\\n") << "\nanswer: OK\n";
        boxes.ask (title, message, std::move (answer));
    }

    float module = 0.0f; // the simulated module's firmware version

private:
    RecordingNotifier& boxes;
};

// What the Studio shows, printed: the programming runs' status lines, the live levels, the restore
// of the settings kept before an update, and the edit history's confirmations while asked for.
class PrintingStudioView : public StudioView
{
public:
    explicit PrintingStudioView (RecordingNotifier& n) : boxes (n), firmwareView (n), moduleView (n) {}

    UpdateView& firmwareUpdateView() override { return firmwareView; }
    BluetoothUpdateView& moduleUpdateView() override { return moduleView; }
    void setFirmwareStatus (const juce::String& text, StatusTone) override { PrintingView::printStatus (text); }
    void setBluetoothStatus (const juce::String& text, StatusTone) override { PrintingView::printStatus (text); }
    void bluetoothUpdateFinished (bool, const juce::String& message) override
    {
        boxes.show ("Dorva Info", message, Notifier::Icon::Info);
    }
    bool liveMonitorShown() override { return monitorShown; }
    void showLiveLevel (int controlIndex, int percent) override { levels.emplace_back (controlIndex, percent); }
    void restoringBackup (const juce::File& backup) override { std::cout << "restoring: " << backup.getFileName() << "\n"; }
    void backupRestored (bool whole) override { restored = whole; }
    void showStatus (const juce::String& text, bool failed) override
    {
        if (printsStatus)
            std::cout << "status: " << (failed ? "(failed) " : "") << text << "\n";
    }

    RecordingNotifier& boxes;
    PrintingView firmwareView;
    PrintingModuleView moduleView;
    bool monitorShown = false, restored = false, printsStatus = false;
    std::vector<std::pair<int, int>> levels;
};

// The boxes the Studio shows go to the rig's notifier (through the trace). The question whether to
// update without a backup is printed and answered Cancel at once: no run goes on without one.
class PrintingNotifier : public Notifier
{
public:
    explicit PrintingNotifier (Notifier& n) : inner (n) {}
    void show (const juce::String& title, const juce::String& text, Icon icon) override { inner.show (title, text, icon); }
    void ask (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override
    {
        if (title == "Firmware update" && text.startsWith (BackupStore::notSavedQuestion ("Update", {}).trimEnd()))
        {
            std::cout << "ask: " << title << " | " << text.replace ("\n", "\\n") << "\nanswer: Cancel\n";
            if (answer)
                answer (false);
            return;
        }
        inner.ask (title, text, std::move (answer));
    }
    void choose (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                 std::function<void (int)> answer) override
    {
        inner.choose (title, text, buttons, std::move (answer));
    }
    void showThen (const juce::String& title, const juce::String& text, Icon icon, std::function<void()> whenClosed) override
    {
        inner.showThen (title, text, icon, std::move (whenClosed));
    }

private:
    Notifier& inner;
};

juce::String controlName (const RegisterMap& map, int control)
{
    if (control < map.keyCount())
        return "key" + juce::String (control);
    const char* const names[] = { "PitchMinus", "PitchPlus", "Mod", "AnaPedal", "OctUp", "OctDown", "Sustain", "DigPedal" };
    for (int n = 0; n < 8; ++n)
        if (map.controlIndex ((NamedControl) n) == control)
            return names[n];
    return "control" + juce::String (control);
}

// The device panel's "Check new firmware" with the confirmation accepted, then the programming
// run, then the keyboard's return in normal mode (reset and full read). True when the keyboard
// reported success and came back; `idle` tells whether the link settled at the end.
bool runFirmwareUpdate (SimulatedRig& rig, Studio& studio, bool& idle, const juce::String& modelName)
{
    using State = FirmwareUpdateWorkflow::State;
    auto& workflow = *studio.firmwareUpdate();

    // A keyboard found in its boot loader with nothing to program: the user names its model in the
    // device-selection dialog (boot loaders from 1.5 on do not say it) and goes on with Continue.
    if (rig.controller->isBootLoaderConnected() && rig.controller->identity().bootLoaderVersion >= version::bl15)
    {
        UserSelectDorvaClass dialog (*rig.controller, {});
        dialog.preselect (modelName);
        if (dialog.chosen() < 0)
            return false;
        std::cout << "model chosen: " << rig.controller->modelName() << "\n";
    }

    if (! studio.checkNewFirmware())
        return false;
    auto waitWhile = [&] (State s) { sim::runMessageLoopUntil ([&] { return workflow.state() != s; }, std::chrono::seconds (60)); };
    waitWhile (State::checking);
    if (workflow.state() == State::asking)
    {
        rig.notifier.answer (true);
        waitWhile (State::downloading);
    }
    // The backup's reads, when some registers were never read, run before the hand-over.
    for (int i = 0; i < maxTicks && workflow.state() == State::savingSettings; ++i)
        rig.tick();
    if (workflow.state() != State::handedOver)
        return false;

    auto succeeded = [&rig]
    {
        for (const auto& b : rig.notifier.boxes)
            if (b.title == "Dorva Info" && b.text.startsWith ("DORVA SUCCESSFULLY UPGRADED"))
                return true;
        return false;
    };
    idle = false;
    for (int i = 0; i < 4 * maxTicks && ! idle; ++i)
    {
        rig.tick();
        sim::dispatchPendingMessages();
        idle = ! rig.controller->isFirmwareUpdateRunning() && rig.isIdle() && rig.controller->isKeyboardConnected()
               && (succeeded() || rig.controller->programmingState() == 0);
        // The offer to restore the backup is accepted; its load is one more transfer to wait for.
        if (idle && rig.notifier.answer (true))
            idle = false;
    }
    rig.pump();
    return succeeded() && rig.controller->isKeyboardConnected();
}
// The Bluetooth panel's "Check new firmware" with the confirmation accepted, then the module's
// programming run. True when the module reported success.
bool runBluetoothUpdate (SimulatedRig& rig, Studio& studio, PrintingStudioView& view, KeyboardSimulator& keyboard,
                         bool& idle)
{
    using State = BluetoothUpdateWorkflow::State;
    const auto module = keyboard.bluetoothModule();
    view.moduleView.module = (float) module.firmwareMajor + (float) module.firmwareMinor / 10.0f;
    auto& workflow = *studio.bluetoothUpdate();

    if (! studio.checkNewBluetoothFirmware())
        return false;
    auto waitWhile = [&] (State s) { sim::runMessageLoopUntil ([&] { return workflow.state() != s; }, std::chrono::seconds (60)); };
    waitWhile (State::checking);
    if (workflow.state() == State::asking)
    {
        rig.notifier.answer (true);
        waitWhile (State::downloading);
    }
    if (workflow.state() != State::handedOver)
        return false;

    auto& run = rig.controller->bluetoothRun();
    idle = false;
    for (int i = 0; i < 4 * maxTicks && ! idle; ++i)
    {
        if (run.bluetoothUpdateRunning())
            rig.tick();
        sim::dispatchPendingMessages();
        rig.pump();
        idle = ! run.bluetoothUpdateRunning() && rig.isIdle();
    }
    for (const auto& b : rig.notifier.boxes)
        if (b.title == "Dorva Info" && b.text == "BLUETOOTH IC SUCCESSFULLY UPGRADED")
            return true;
    return false;
}
// A user's edit, its undo and its redo, through the Studio's edit history; true when the keyboard
// holds the old word after the undo and the new one after the redo.
bool runUndoDemo (SimulatedRig& rig, Studio& studio, PrintingStudioView& view, KeyboardSimulator& keyboard, int reg,
                  uint32_t word, bool& idle)
{
    auto& link = *rig.controller;
    if (reg >= link.registerMap().registerCount())
    {
        std::cout << "undo-demo: no register " << reg << " on this keyboard\n";
        return false;
    }
    auto& history = studio.editHistory();
    view.printsStatus = true;
    history.keyboardRead();
    auto show = [&] (const char* step)
    {
        idle = rig.runUntilIdle (maxTicks) && idle;
        std::cout << "step " << step << ": register " << reg << ": " << keyboard.word (reg, 0) << "\n";
        if (history.undoText().isNotEmpty())
            std::cout << "undo: " << history.undoText() << "\n";
        if (history.redoText().isNotEmpty())
            std::cout << "redo: " << history.redoText() << "\n";
    };
    const auto old = keyboard.word (reg, 0);
    std::array<uint32_t, RegisterMap::maxWords> words {};
    for (int i = 0; i < link.registerMap().registerLength (reg); ++i)
        words[(size_t) i] = (uint32_t) link.imageSlot (reg)[(size_t) i];
    words[0] = word;
    // As a panel: its owner shows the new word, then the write collects it from there.
    link.applyRegister (reg, words.data(), link.registerMap().registerLength (reg));
    studio.writeRegisters ({ (uint8_t) reg }, {}, {});
    show ("edit");
    const bool undone = history.undo();
    show ("undo");
    const bool undoOk = undone && keyboard.word (reg, 0) == old;
    const bool redone = history.redo();
    show ("redo");
    view.printsStatus = false;
    return undoOk && redone && keyboard.word (reg, 0) == word;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String error;
    cmdline::LinkOptions options;
    if (const auto args = cmdline::fromArgv (argc, argv, error))
        options = cmdline::parseLink (*args, error);
    if (error.isEmpty() && options.help)
    {
        std::cout << cmdline::linkUsage;
        return 0;
    }
    LocalUpdateServer::Fault serverFault = LocalUpdateServer::Fault::none;
    if (error.isEmpty() && options.serverFault.isNotEmpty() && ! LocalUpdateServer::faultFromName (options.serverFault, serverFault))
        error = "unknown server fault " + options.serverFault;

    KeyboardSimulator::Config config;
    const auto& port = options.port;
    const auto& modelName = options.model;
    bool known = false;
    const bool bootLoaderPort = port == "Brenna BL" || port == "Lunde BL";
    const bool adapterPort = port == "Pellow" || port == "Pellow Duo";
    if (error.isEmpty())
    {
        if (bootLoaderPort || adapterPort)
        {
            config.model = KeyboardSimulator::modelForPortName (modelName, known);
            config.link = port == "Pellow" ? KeyboardSimulator::Link::Adapter : KeyboardSimulator::Link::AdapterDuo;
            if (bootLoaderPort)
            {
                config.link = KeyboardSimulator::Link::Usb;
                config.bootLoaderPortName = port;
            }
        }
        else
        {
            config.model = KeyboardSimulator::modelForPortName (port, known);
            if (port.endsWith ("BLE"))
                config.link = KeyboardSimulator::Link::BluetoothLe;
        }
        if (! known)
            error = "unknown keyboard: " + (bootLoaderPort || adapterPort ? modelName : port);
        else if (options.modelGiven && ! bootLoaderPort && ! adapterPort)
            error = "--model is for an adapter or boot-loader port; " + port + " names its keyboard itself";
    }
    if (error.isNotEmpty())
    {
        std::cerr << "dorva-link: " << error << "\n";
        usage();
        return 2;
    }
    config.firmwareVersion = options.firmware;
    config.bootLoaderVersion = options.bootLoader;
    if (options.serial)
        config.serial = *options.serial;

    // The image file is read before anything starts, only when it is a regular file, and never more
    // than one byte past the largest valid image: a FIFO or a device is refused at once instead of
    // hanging or growing without end, and a longer file could be no firmware.
    std::vector<uint8_t> imageFromFile;
    if (options.firmwareImageFile)
    {
        const auto read = platform::readRegularFile (*options.firmwareImageFile, firmwareimage::largestValidSize);
        using R = platform::ReadOutcome;
        if (read.outcome != R::ok)
        {
            std::cerr << "dorva-link: --firmware-image " << options.firmwareImage << ": "
                      << (read.outcome == R::missing      ? "no such file"
                          : read.outcome == R::notRegular ? "is not a regular file"
                          : read.outcome == R::tooLarge   ? "larger than any firmware image"
                                                          : "cannot be read")
                      << "\n";
            return 2;
        }
        const auto* bytes = static_cast<const uint8_t*> (read.data.getData());
        imageFromFile.assign (bytes, bytes + read.data.getSize());
    }

    // A preset path that names a FIFO, a device or a folder is refused before anything starts: a
    // save would rename its file over the device node, a load would wait on the FIFO.
    for (const auto& f : { options.savePreset, options.loadPreset })
        if (f != juce::File() && ! platform::isRegularOrAbsent (f))
        {
            std::cerr << "dorva-link: " << (f == options.savePreset ? "--save-preset " : "--load-preset ")
                      << f.getFullPathName() << ": is not a regular file\n";
            return 1;
        }

    juce::ScopedJuceInitialiser_GUI juce;
    const bool resetPending = options.resetPending, firmwareUpdate = options.firmwareUpdate,
               bluetoothUpdate = options.bluetoothUpdate, play = options.play,
               restoreAfterUpdate = options.restoreAfterUpdate;
    const auto& presetWords = options.sets;
    const auto& saveTo = options.savePreset;
    const auto& loadFrom = options.loadPreset;
    const auto& logFile = options.log;
    const auto& reportFile = options.report;
    juce::String serverUrl = options.updateServer;

    // The update server: the one named, or a local one (which may be told to misbehave).
    LocalUpdateServer server;
    if (serverUrl.isEmpty())
    {
        if (! server.start())
        {
            std::cerr << "dorva-link: cannot start the local update server\n";
            return 1;
        }
        server.slowDelayMs = 1500;
        server.setFault (serverFault);
        serverUrl = server.baseUrl();
    }
    UpdateServerAddress::set (serverUrl, UpdateServerAddress::Source::commandLine);

    SimulatedRig rig;
    // The link reaches its ports and boxes through the same trace as the program's, for --log and
    // --report; the controller goes before the trace it records into.
    MessageTrace trace;
    TracingMidiPorts tracedPorts (rig.ports, trace);
    TracingNotifier shown (rig.notifier, [&trace] { return trace.now(); });
    struct ControllerFirst
    {
        SimulatedRig& r;
        ~ControllerFirst() { r.controller.reset(); }
    } controllerFirst { rig };
    rig.controller = std::make_unique<KeyboardLink> (tracedPorts, shown);
    rig.controller->setProgrammingRuns (updateProgrammingRuns());
    MessageTraceLog log (trace);
    // A log that cannot be written (or stops part way) is told once and fails the run; the
    // conversation itself goes on.
    bool logFailed = false;
    if (logFile != juce::File())
    {
        const auto problem = log.open (logFile, "dorva-link MIDI log, started "
                                                    + trace.startTime().formatted ("%Y-%m-%d %H:%M:%S")
                                                    + " (times in ms since then)");
        if (problem.isNotEmpty())
        {
            logFailed = true;
            std::cerr << "dorva-link: the MIDI log cannot be written to " << logFile.getFullPathName() << " ("
                      << problem << "); going on without it\n";
        }
        log.onFailure = [&logFailed, &logFile] (const juce::String& why)
        {
            logFailed = true;
            std::cerr << "dorva-link: the MIDI log " << logFile.getFullPathName() << " stopped: " << why << "\n";
        };
    }

    // The program without its window runs the link: its settings in a set of the run's own, no
    // usage log; backups only with --restore-after-update (the folder follows below).
    SystemInfo system;
    juce::PropertySet settings;
    PrintingNotifier boxes (shown);
    PrintingStudioView view (rig.notifier);
    Studio studio ({ tracedPorts, boxes, system, rig.controller.get(), {}, &settings, {}, false });
    studio.attachView (&view);
    rig.ports.setTrafficLog ([&log] (bool toDevice, const juce::MidiMessage& m)
                             {
                                 std::cout << (toDevice ? "> " : "< ") << hexLine (m) << "\n";
                                 log.writePending();
                             });
    if (resetPending)
        settings.setValue ("devToResetFromFwUpgrade", juce::String::formatted ("%08X%08X%08X",
                                    config.serial[0], config.serial[1], config.serial[2]));

    auto& keyboard = rig.addKeyboard (config, ! bootLoaderPort);
    for (const auto& f : options.faults)
        keyboard.addFault (simulatorFault (f));
    auto registers = presetWords;
    if (options.undoDemo)
        registers.push_back (*options.undoDemo);
    for (const auto& [reg, word] : registers)
        if (reg >= keyboard.registerMap().registerCount())
        {
            std::cerr << "dorva-link: no register " << reg << " on this keyboard (it has "
                      << keyboard.registerMap().registerCount() << ")\n";
            usage();
            return 2;
        }
    for (const auto& [reg, word] : presetWords)
        keyboard.setWord (reg, 0, word);
    if (bootLoaderPort)
        keyboard.enterBootLoader();

    bool idle = rig.runUntilIdle (maxTicks);
    // Backups (and so the offer after an update) only with --restore-after-update, in a folder of
    // their own that goes when the tool ends.
    // mkdtemp: a new folder only this run can write to, so runs side by side never share one.
    struct ScratchFolder
    {
        juce::File folder;
        ScratchFolder()
        {
            auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("dorva-link-backups-XXXXXX")
                               .getFullPathName()
                               .toStdString();
            if (mkdtemp (pattern.data()) != nullptr)
                folder = juce::File (juce::String (pattern));
        }
        ~ScratchFolder()
        {
            if (folder != juce::File())
                folder.deleteRecursively();
        }
    } backupFolder;
    if (restoreAfterUpdate && backupFolder.folder == juce::File())
    {
        std::cerr << "dorva-link: cannot make a folder for the backups\n";
        return 1;
    }
    if (restoreAfterUpdate)
        studio.setBackupFolder (backupFolder.folder);
    // Every step asked for either does its work or adds why it did not: a refusal or a step that
    // did nothing never ends as a success.
    juce::StringArray failures;
    if (idle && firmwareUpdate
        && ! runFirmwareUpdate (rig, studio, idle, modelName))
        failures.add ("the firmware update did not succeed");
    // The offer outlasts a read that failed once the keyboard was back: as a user would, read the
    // keyboard again (the device tab's "Read all") and answer the offer at the end of that read.
    if (idle && firmwareUpdate && restoreAfterUpdate && ! view.restored && rig.controller->isKeyboardConnected()
        && RestoreAfterUpdate::pending (&settings, rig.controller->identity().serialNumber))
    {
        std::cout << "restore offer still pending: reading the keyboard again\n";
        rig.controller->startFullRead();
        idle = false;
        for (int i = 0; i < 4 * maxTicks && ! idle; ++i)
        {
            rig.tick();
            sim::dispatchPendingMessages();
            idle = rig.isIdle();
            if (idle && rig.notifier.answer (true))
                idle = false;
        }
        rig.pump();
    }
    if (idle && bluetoothUpdate && ! runBluetoothUpdate (rig, studio, view, keyboard, idle))
        failures.add ("the Bluetooth update did not succeed");
    if (idle && options.firmwareImage.isNotEmpty())
    {
        // A programming run without the update server: the image from the file, or built here.
        auto image = options.firmwareImageFile
                         ? imageFromFile
                         : firmware::buildImage (config.model, *cmdline::version (options.firmwareImage),
                                                 config.bootLoaderVersion);
        const int refusal = rig.controller->startFirmwareProgramming (std::move (image),
                                                                      rig.controller->identity().serialNumber);
        if (refusal != 0)
        {
            std::cout << "firmware-image: refused: " << sysex::statusText (refusal) << "\n";
            failures.add ("the firmware image was refused: " + sysex::statusText (refusal));
        }
        else
        {
            for (int i = 0; i < maxTicks && rig.controller->isFirmwareUpdateRunning(); ++i)
                rig.tick();
            idle = ! rig.controller->isFirmwareUpdateRunning() && rig.runUntilIdle (maxTicks);
            const bool succeeded = std::any_of (rig.notifier.boxes.begin(), rig.notifier.boxes.end(),
                                                [] (const auto& b)
                                                {
                                                    return b.title == "Dorva Info"
                                                           && b.text.startsWith ("DORVA SUCCESSFULLY UPGRADED");
                                                });
            if (! succeeded)
                failures.add ("the firmware image was not programmed");
        }
    }
    int presetCode = 0;
    juce::String presetResult;
    if (idle && options.undoDemo
        && ! runUndoDemo (rig, studio, view, keyboard, options.undoDemo->reg, options.undoDemo->word, idle))
        failures.add ("the undo demo did not give the words back");
    if (play && (! rig.controller->isKeyboardConnected() || ! keyboard.isPlugged()))
    {
        std::cout << "play: no Dorva is connected (it was unplugged or never answered): nothing was played\n";
        failures.add ("nothing was played");
    }
    else if (idle && play)
    {
        std::cout << "play:\n";
        view.monitorShown = true;
        KeyboardPlayer (keyboard).playDemo();
        rig.pump();
        const auto& map = rig.controller->registerMap();
        for (const auto& [control, percent] : view.levels)
            std::cout << "live: " << controlName (map, control) << " " << percent << "%\n";
        if (view.levels.empty())
        {
            std::cout << "play: nothing the keyboard played arrived\n";
            failures.add ("nothing that was played arrived");
        }
    }
    if (idle && saveTo != juce::File())
    {
        // Registers a failed read left unread are read again first; a file holds only the keyboard's words.
        presetCode = -1;
        preset::savePresetFile (*rig.controller, saveTo, [&presetCode] (int code) { presetCode = code; });
        for (int i = 0; i < maxTicks && presetCode == -1; ++i)
            rig.tick();
        if (presetCode == -1)
            presetCode = preset::code::notRead;
        idle = rig.runUntilIdle (maxTicks);
        presetResult = presetCode == 0 ? "preset saved: " + saveTo.getFullPathName()
                                       : "preset error " + juce::String (presetCode) + ": " + preset::savingText (presetCode);
    }
    else if (idle && loadFrom != juce::File())
    {
        // Loaded only once the keyboard confirmed every register.
        const auto check = preset::readFile (loadFrom, rig.controller->registerMap(), rig.controller->productByte());
        presetCode = check.code;
        int written = 0, total = 0;
        if (presetCode == 0)
        {
            presetCode = -1;
            preset::loadContents (*rig.controller, check.contents, [&] (int code, int w, int t)
                                  {
                                      presetCode = code;
                                      written = w;
                                      total = t;
                                  });
            rig.pump();
            for (int i = 0; i < maxTicks && presetCode == -1; ++i)
                rig.tick();
            if (presetCode == -1)
                presetCode = preset::code::partlyWritten;
            idle = rig.runUntilIdle (maxTicks) || ! rig.controller->isKeyboardConnected();
        }
        if (check.migrated > 0)
            std::cout << "migrated: " << check.migrated << " registers from firmware "
                      << juce::String::formatted ("%.1f", (double) check.contents.firmwareVersion) << "\n";
        presetResult = presetCode == 0 ? "preset loaded: " + loadFrom.getFullPathName()
                       : presetCode == preset::code::partlyWritten
                           ? "preset error " + juce::String (presetCode) + ": " + preset::partlyWrittenText (written, total, false)
                           : "preset error " + juce::String (presetCode) + ": " + preset::loadingMessage (check).replace ("\n", " | ");
    }
    rig.ports.setTrafficLog (nullptr);
    log.writePending();
    if (reportFile != juce::File())
    {
        auto facts = DiagnosticReport::programFacts (system, "dorva-link", studioVersion);
        facts.keyboard = DiagnosticReport::describeKeyboard (rig.controller.get());
        const auto problem = DiagnosticReport::write (
            reportFile, DiagnosticReport::build (facts, trace, shown.notices(), juce::Time::getCurrentTime()));
        if (problem.isNotEmpty())
            failures.add ("the report cannot be written to " + reportFile.getFullPathName() + ": " + problem);
        else
            std::cout << "report: " << reportFile.getFullPathName() << "\n";
    }

    for (const auto& q : rig.notifier.questions)
        std::cout << "question: " << q.title << " | " << q.text.replace ("\n", "\\n") << "\n";
    for (const auto& [reg, word] : presetWords)
        std::cout << "register " << reg << ": " << keyboard.word (reg, 0) << "\n";
    for (const auto& box : rig.notifier.boxes)
        std::cout << "box: " << box.title << " | " << box.text.replace ("\n", "\\n") << "\n";
    if (presetResult.isNotEmpty())
        std::cout << presetResult << "\n";
    std::cout.flush();

    if (! idle)
        failures.insert (0, "the link did not settle within " + juce::String (maxTicks) + " ticks");
    if (restoreAfterUpdate && firmwareUpdate && ! view.restored)
        failures.add ("the settings were not restored after the update");
    if (logFailed)
        failures.add ("the MIDI log is not whole");
    for (const auto& f : failures)
        std::cerr << "dorva-link: " << f << "\n";
    // Scripts rely on the exit code: every error box the window would have shown fails the run.
    const bool errorBox = std::any_of (rig.notifier.boxes.begin(), rig.notifier.boxes.end(),
                                       [] (const auto& b) { return b.icon == Notifier::Icon::Warning; });
    return failures.isEmpty() && presetCode == 0 && ! errorBox ? 0 : 1;
}
