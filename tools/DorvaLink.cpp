// dorva-link: runs the program's real keyboard link, headless, against one simulated keyboard and
// prints the whole conversation. The tool to reach for when a keyboard conversation goes wrong.

#include "app/DiagnosticReport.h"
#include "app/SystemInfo.h"
#include "link/MessageTraceLog.h"
#include "link/TracingMidiPorts.h"
#include "link/TracingNotifier.h"
#include "sim/LocalUpdateServer.h"
#include "sim/MessageLoop.h"
#include "sim/FirmwareImages.h"
#include "presets/BackupStore.h"
#include "presets/PresetIo.h"
#include "presets/RestoreAfterUpdate.h"
#include "sim/KeyboardPlayer.h"
#include "sim/SimulatedRig.h"
#include "update/ProgrammingRuns.h"
#include "update/BluetoothUpdateWorkflow.h"
#include "link/DeviceSelection.h"
#include "panels/EditHistory.h"
#include "update/UpdateWorkflow.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

using namespace dorva;
using namespace dorva::sim;

namespace
{
constexpr int maxTicks = 60;

void usage()
{
    std::cerr << "usage: dorva-link --port NAME --firmware X.Y --bootloader X.Y [--serial HEX24]\n"
                 "                  [--model NAME] [--reset-pending] [--play] [--fault KIND@N]...\n"
                 "                  [--firmware-update [--restore-after-update] | --bluetooth-update]\n"
                 "                  [--update-server URL] [--server-fault SERVERFAULT] [--set REG=VALUE]...\n"
                 "                  [--save-preset FILE | --load-preset FILE] [--undo-demo REG=VALUE]\n"
                 "                  [--log FILE] [--report FILE]\n"
                 "  NAME    a keyboard port: \"Dorva\", \"Dorva25 USB\", \"Dorva37 USB\", \"Dorva Sky 25\",\n"
                 "          \"Dorva Sky 37\" (Sky models also \"... BLE\"), \"Pellow\", \"Pellow Duo\",\n"
                 "          or a boot-loader port \"Brenna BL\" / \"Lunde BL\"\n"
                 "  --model the keyboard behind an adapter or boot-loader port (default \"Dorva Sky 37\")\n"
                 "  --reset-pending  the settings ask for a reset of this keyboard after a firmware update\n"
                 "  --play  after the full read the keyboard is played (keys, pitch, modulation, Sustain,\n"
                 "          a pedal sweep) as its assignments say; each level the sensitivity view would\n"
                 "          show is printed as \"live: CONTROL PERCENT%\"\n"
                 "  KIND    drop | checksum | nof7 | nof7=extra | status=S | stray-write-result=S |\n"
                 "          delay=T | product=P | unplug\n"
                 "          status=S changes replies that carry a status (the keyboard then refuses the\n"
                 "          request); stray-write-result=S replaces the reply by a write result;\n"
                 "          nof7=extra puts one data byte where the F7 belongs\n"
                 "  N       the keyboard's N-th reply, counting from 1\n"
                 "  --bluetooth-update  after the full read (Sky models): check for new Bluetooth module\n"
                 "          firmware, accept, download and program it (status lines print as \"status: TEXT\")\n"
                 "  --firmware-update  after the full read: check for new firmware, accept, download,\n"
                 "          program it and let the keyboard come back (status lines print as \"status: TEXT\")\n"
                 "  --restore-after-update  back the settings up before the update and accept the offer to\n"
                 "          load them back once the keyboard has returned, been reset and read\n"
                 "  --set   the simulated keyboard starts with the first word of register REG at VALUE;\n"
                 "          the word is printed at the end as \"register REG: VALUE\"\n"
                 "  --update-server  the update server (default: a local one on 127.0.0.1)\n"
                 "  SERVERFAULT  the local server misbehaves: refused | slow | truncated | altered | empty |\n"
                 "          error-page | oversized | stall | trickle\n"
                 "  --firmware-image FILE|X.Y  after the full read, program this image (or a built one\n"
                 "          carrying firmware X.Y) and let the keyboard come back\n"
                 "  --save-preset  after the full read, save the settings as a preset file\n"
                 "  --load-preset  after the full read, load a preset file and let its writes run\n"
                 "  --undo-demo REG=VALUE  after the full read, change the first word of register REG to\n"
                 "          VALUE as a user edit, undo it, then redo it; the status line and the Undo label\n"
                 "          print as \"status: TEXT\" and \"undo: TEXT\", the word as \"step STEP: register REG: VALUE\"\n"
                 "          after each step (exit 1 unless undo gives back the old word and redo the new)\n"
                 "  --log   append every message crossing the link's ports to FILE, a line each, as the\n"
                 "          program's --log does (time in ms, in/out, port, bytes)\n"
                 "  --report  at the end, write the diagnostic report the device tab saves to FILE\n";
}

juce::String hexLine (const juce::MidiMessage& m)
{
    juce::String line;
    const auto* d = m.getRawData();
    for (int i = 0; i < m.getRawDataSize(); ++i)
        line << (i > 0 ? " " : "") << juce::String::toHexString (d[i]).paddedLeft ('0', 2).toUpperCase();
    return line;
}

bool parseFault (const juce::String& text, KeyboardSimulator::Fault& fault)
{
    const auto kind = text.upToFirstOccurrenceOf ("@", false, false);
    const auto at = text.fromFirstOccurrenceOf ("@", false, false);
    if (at.isEmpty() || ! at.containsOnly ("0123456789") || at.getIntValue() < 1)
        return false;
    fault.replyNumber = at.getIntValue();
    const auto name = kind.upToFirstOccurrenceOf ("=", false, false);
    const auto value = kind.fromFirstOccurrenceOf ("=", false, false);
    const bool hasValue = kind.contains ("=");
    using K = KeyboardSimulator::FaultKind;
    if (name == "nof7" && value == "extra")
    {
        fault.kind = K::NoF7;
        fault.value = 1;
        return true;
    }
    if (hasValue && (value.isEmpty() || ! value.containsOnly ("0123456789")))
        return false;
    fault.value = value.getIntValue();
    if (name == "drop" && ! hasValue)
        fault.kind = K::Drop;
    else if (name == "checksum" && ! hasValue)
        fault.kind = K::Checksum;
    else if (name == "nof7" && ! hasValue)
        fault.kind = K::NoF7;
    else if (name == "unplug" && ! hasValue)
        fault.kind = K::UnplugAfter;
    else if (name == "status" && hasValue && fault.value < 128)
        fault.kind = K::Status;
    else if (name == "stray-write-result" && hasValue && fault.value < 128)
        fault.kind = K::StrayWriteResult;
    else if (name == "product" && hasValue && fault.value < 128)
        fault.kind = K::Product;
    else if (name == "delay" && hasValue)
        fault.kind = K::Delay;
    else
        return false;
    return true;
}

// The device panel's status lines and the confirmation box, printed; the box is accepted.
class PrintingView : public UpdateView
{
public:
    explicit PrintingView (RecordingNotifier& n) : boxes (n) {}
    void setStatusText (const juce::String& text, juce::Colour) override { printStatus (text); }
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
    PrintingModuleView (RecordingNotifier& n, float moduleVersion) : boxes (n), module (moduleVersion) {}
    void setStatusText (const juce::String& text, juce::Colour) override { PrintingView::printStatus (text); }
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

private:
    RecordingNotifier& boxes;
    float module;
};

// The rig's host, printing the programming runs' status lines as well.
class PrintingHost : public RecordingHost
{
public:
    // With --restore-after-update: the offer made once the updated keyboard is back, read and reset.
    MidiController* link = nullptr;
    Notifier* notifier = nullptr;
    RestoreAfterUpdate restoreOffer;
    std::function<void (const juce::File&)> loadBackup;

    void modelChanged() override
    {
        RecordingHost::modelChanged();
        if (link != nullptr)
            restoreOffer.keyboardIdentified (userSettings(), link->identity().serialNumber);
    }
    void fullReadFinished() override
    {
        RecordingHost::fullReadFinished();
        if (link != nullptr && notifier != nullptr)
            restoreOffer.fullReadFinished (link->identity().serialNumber, *notifier, loadBackup);
    }
    void setFirmwareStatus (const juce::String& text, juce::uint32 argb) override
    {
        PrintingView::printStatus (text);
        RecordingHost::setFirmwareStatus (text, argb);
    }
    void setBluetoothStatus (const juce::String& text, juce::uint32) override { PrintingView::printStatus (text); }
    void bluetoothUpdateFinished (bool, const juce::String& message) override
    {
        if (boxes != nullptr)
            boxes->show ("Dorva Info", message, Notifier::Icon::Info);
    }
    RecordingNotifier* boxes = nullptr;
};

bool parseVersion (const juce::String& text, float& version)
{
    if (text.length() != 3 || text[1] != '.' || ! juce::CharacterFunctions::isDigit (text[0])
        || ! juce::CharacterFunctions::isDigit (text[2]))
        return false;
    version = text.getFloatValue();
    return true;
}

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

bool parseSerial (const juce::String& text, std::array<uint32_t, 3>& serial)
{
    if (text.length() != 24 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return false;
    for (int i = 0; i < 3; ++i)
        serial[(size_t) i] = (uint32_t) text.substring (8 * i, 8 * i + 8).getHexValue64();
    return true;
}
// The device panel's "Check new firmware" with the confirmation accepted, then the programming
// run, then the keyboard's return in normal mode (reset and full read). True when the keyboard
// reported success and came back; `idle` tells whether the link settled at the end.
bool runFirmwareUpdate (SimulatedRig& rig, bool& idle, BackupStore* backups, juce::PropertySet* settings,
                        const juce::String& modelName)
{
    using State = FirmwareUpdateWorkflow::State;
    SystemInfo system;
    PrintingView view (rig.notifier);
    FirmwareUpdateWorkflow workflow (*rig.controller, system, view);
    // The backup comes from registers all read from the keyboard (the missing ones are read
    // first); when it cannot be made the tool answers "Cancel" to going on without it.
    workflow.backUpSettingsBeforeUpdate = [&rig, backups, settings] (std::function<void (bool)> proceed)
    {
        if (backups == nullptr || ! rig.controller->isKeyboardConnected())
            return proceed (true);
        const auto serial = rig.controller->identity().serialNumber;
        backups->backUpWhenRead (*rig.controller, "firmware-update", &rig.notifier,
                                 [serial, settings, proceed] (BackupStore::Result backup)
                                 {
                                     RestoreAfterUpdate::remember (settings, serial, backup.file);
                                     if (backup.outcome == BackupStore::Outcome::written)
                                         return proceed (true);
                                     std::cout << "ask: Firmware update | "
                                               << BackupStore::notSavedQuestion ("Update", "They will return to factory values.")
                                               << "\nanswer: Cancel\n";
                                     proceed (false);
                                 });
    };
    workflow.handOver = [&rig] (std::vector<uint8_t> image, const juce::String& serial)
    { return rig.controller->startFirmwareProgramming (std::move (image), serial); };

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

    if (! workflow.checkNewFirmware())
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
bool runBluetoothUpdate (SimulatedRig& rig, KeyboardSimulator& keyboard, bool& idle)
{
    using State = BluetoothUpdateWorkflow::State;
    SystemInfo system;
    const auto module = keyboard.bluetoothModule();
    PrintingModuleView view (rig.notifier, (float) module.firmwareMajor + (float) module.firmwareMinor / 10.0f);
    BluetoothUpdateWorkflow workflow (*rig.controller, system, view, rig.notifier);

    if (! workflow.checkNewBluetoothFirmware())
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
// A user's edit, its undo and its redo, through the window's edit history; true when the keyboard
// holds the old word after the undo and the new one after the redo.
bool runUndoDemo (SimulatedRig& rig, KeyboardSimulator& keyboard, int reg, uint32_t word, bool& idle)
{
    auto& link = *rig.controller;
    if (reg >= link.registerMap().registerCount())
    {
        std::cout << "undo-demo: no register " << reg << " on this keyboard\n";
        return false;
    }
    EditHistory history (&link);
    history.onStatus = [] (const juce::String& text, bool failed)
    { std::cout << "status: " << (failed ? "(failed) " : "") << text << "\n"; };
    history.keyboardRead();
    auto show = [&] (const char* step)
    {
        idle = rig.runUntilIdle (maxTicks) && idle;
        std::cout << "step " << step << ": register " << reg << ": " << (int) keyboard.word (reg, 0) << "\n";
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
    history.write ({ (uint8_t) reg });
    show ("edit");
    const bool undone = history.undo();
    show ("undo");
    const bool undoOk = undone && keyboard.word (reg, 0) == old;
    const bool redone = history.redo();
    show ("redo");
    link.forgetCompletions(); // a write still waiting must not reach the history once it is gone
    return undoOk && redone && keyboard.word (reg, 0) == word;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    KeyboardSimulator::Config config;
    juce::String port, modelName = "Dorva Sky 37";
    bool haveFirmware = false, haveBootLoader = false, resetPending = false, firmwareUpdate = false,
         bluetoothUpdate = false, play = false, restoreAfterUpdate = false;
    std::vector<std::pair<int, uint32_t>> presetWords; // --set REG=VALUE
    std::vector<std::pair<int, uint32_t>> undoDemo;    // --undo-demo REG=VALUE
    juce::String serverUrl;
    LocalUpdateServer::Fault serverFault = LocalUpdateServer::Fault::none;
    juce::String firmwareImageArg;
    std::vector<KeyboardSimulator::Fault> faults;
    juce::File saveTo, loadFrom, logFile, reportFile;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();
        bool ok = true;
        if (arg == "--port" && hasValue)
            port = value;
        else if (arg == "--firmware" && hasValue)
            ok = haveFirmware = parseVersion (value, config.firmwareVersion);
        else if (arg == "--bootloader" && hasValue)
            ok = haveBootLoader = parseVersion (value, config.bootLoaderVersion);
        else if (arg == "--serial" && hasValue)
            ok = parseSerial (value, config.serial);
        else if (arg == "--firmware-image" && hasValue)
            firmwareImageArg = value;
        else if (arg == "--model" && hasValue)
            modelName = value;
        else if (arg == "--fault" && hasValue)
        {
            KeyboardSimulator::Fault fault { KeyboardSimulator::FaultKind::Drop, 0, 0 };
            ok = parseFault (value, fault);
            faults.push_back (fault);
        }
        else if ((arg == "--save-preset" || arg == "--load-preset") && hasValue && value.isNotEmpty()
                 && saveTo == juce::File() && loadFrom == juce::File())
            (arg == "--save-preset" ? saveTo : loadFrom) = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if ((arg == "--log" || arg == "--report") && hasValue && value.isNotEmpty())
            (arg == "--log" ? logFile : reportFile) = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--reset-pending")
        {
            resetPending = true;
            continue;
        }
        else if (arg == "--bluetooth-update")
        {
            bluetoothUpdate = true;
            continue;
        }
        else if (arg == "--restore-after-update")
        {
            restoreAfterUpdate = true;
            continue;
        }
        else if ((arg == "--set" || arg == "--undo-demo") && hasValue)
        {
            const auto reg = value.upToFirstOccurrenceOf ("=", false, false);
            const auto word = value.fromFirstOccurrenceOf ("=", false, false);
            ok = value.contains ("=") && reg.containsOnly ("0123456789") && word.containsOnly ("0123456789")
                 && reg.isNotEmpty() && word.isNotEmpty() && word.length() <= 9;
            if (ok)
                (arg == "--set" ? presetWords : undoDemo).emplace_back (reg.getIntValue(), (uint32_t) word.getLargeIntValue());
        }
        else if (arg == "--firmware-update")
        {
            firmwareUpdate = true;
            continue;
        }
        else if (arg == "--update-server" && hasValue)
        {
            if ((serverUrl = UpdateServerAddress::normalise (value)).isEmpty())
            {
                std::cerr << "dorva-link: update server refused: " << value << "\n"
                          << UpdateServerAddress::refusalReason (value) << "\n";
                return 2;
            }
        }
        else if (arg == "--server-fault" && hasValue)
            ok = LocalUpdateServer::faultFromName (value, serverFault);
        else if (arg == "--play")
        {
            play = true;
            continue;
        }
        else
            ok = false;

        if (! ok)
        {
            std::cerr << "dorva-link: bad argument: " << arg << (hasValue ? " " + value : juce::String()) << "\n";
            usage();
            return 2;
        }
        ++i;
    }
    if (port.isEmpty() || ! haveFirmware || ! haveBootLoader)
    {
        usage();
        return 2;
    }

    bool known = false;
    const bool bootLoaderPort = port == "Brenna BL" || port == "Lunde BL";
    const bool adapterPort = port == "Pellow" || port == "Pellow Duo";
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
    {
        std::cerr << "dorva-link: unknown keyboard: " << (bootLoaderPort || adapterPort ? modelName : port) << "\n";
        usage();
        return 2;
    }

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
    rig.controller = std::make_unique<MidiController> (tracedPorts, shown);
    rig.controller->setProgrammingRuns (updateProgrammingRuns());
    MessageTraceLog log (trace);
    if (logFile != juce::File())
    {
        const auto problem = log.open (logFile, "dorva-link MIDI log, started "
                                                    + trace.startTime().formatted ("%Y-%m-%d %H:%M:%S")
                                                    + " (times in ms since then)");
        if (problem.isNotEmpty())
            std::cerr << "dorva-link: the MIDI log cannot be written to " << logFile.getFullPathName() << " ("
                      << problem << "); going on without it\n";
    }

    PrintingHost printingHost;
    rig.controller->setHost (&printingHost);
    printingHost.boxes = &rig.notifier;
    rig.ports.setTrafficLog ([&log] (bool toDevice, const juce::MidiMessage& m)
                             {
                                 std::cout << (toDevice ? "> " : "< ") << hexLine (m) << "\n";
                                 log.writePending();
                             });
    if (resetPending)
        printingHost.settings.setValue ("devToResetFromFwUpgrade", juce::String::formatted ("%08X%08X%08X",
                                    config.serial[0], config.serial[1], config.serial[2]));

    auto& keyboard = rig.addKeyboard (config, ! bootLoaderPort);
    for (const auto& f : faults)
        keyboard.addFault (f);
    for (const auto& [reg, word] : presetWords)
    {
        if (reg >= keyboard.registerMap().registerCount())
        {
            std::cerr << "dorva-link: no register " << reg << " on this keyboard\n";
            return 2;
        }
        keyboard.setWord (reg, 0, word);
    }
    if (bootLoaderPort)
        keyboard.enterBootLoader();

    bool idle = rig.runUntilIdle (maxTicks);
    bool updated = true;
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
    BackupStore backups (restoreAfterUpdate ? backupFolder.folder : juce::File());
    bool restored = false;
    if (restoreAfterUpdate)
    {
        printingHost.link = rig.controller.get();
        printingHost.notifier = &rig.notifier;
        printingHost.loadBackup = [&rig, &restored] (const juce::File& file)
        {
            std::cout << "restoring: " << file.getFileName() << "\n";
            const auto check = preset::readFile (file, rig.controller->registerMap(), rig.controller->productByte());
            if (check.code != 0)
                return rig.notifier.show ("Preset error", preset::loadingMessage (check), Notifier::Icon::Warning);
            preset::loadContents (*rig.controller, check.contents,
                                  [&rig, &restored] (int code, int written, int total)
                                  {
                                      restored = code == 0;
                                      if (code != 0)
                                          rig.notifier.show ("Preset error", preset::partlyWrittenText (written, total, true),
                                                             Notifier::Icon::Warning);
                                  });
        };
    }
    if (idle && firmwareUpdate)
        updated = runFirmwareUpdate (rig, idle, restoreAfterUpdate ? &backups : nullptr, &printingHost.settings,
                                     modelName);
    if (idle && bluetoothUpdate)
        updated = runBluetoothUpdate (rig, keyboard, idle);
    if (idle && firmwareImageArg.isNotEmpty())
    {
        // A programming run without the update server: the image from a file, or built here.
        std::vector<uint8_t> image;
        float version = 0.0f;
        if (parseVersion (firmwareImageArg, version))
        {
            image = firmware::buildImage (config.model, version, config.bootLoaderVersion);
        }
        else
        {
            juce::MemoryBlock data;
            if (! juce::File::getCurrentWorkingDirectory().getChildFile (firmwareImageArg).loadFileAsData (data))
            {
                std::cerr << "dorva-link: cannot read " << firmwareImageArg << "\n";
                return 2;
            }
            image.assign ((const uint8_t*) data.getData(), (const uint8_t*) data.getData() + data.getSize());
        }
        rig.controller->startFirmwareProgramming (std::move (image), rig.controller->identity().serialNumber);
        for (int i = 0; i < maxTicks && rig.controller->isFirmwareUpdateRunning(); ++i)
            rig.tick();
        idle = ! rig.controller->isFirmwareUpdateRunning() && rig.runUntilIdle (maxTicks);
    }
    int presetCode = 0;
    juce::String presetResult;
    bool playFailed = false;
    bool undoDemoFailed = false;
    if (idle && ! undoDemo.empty())
        undoDemoFailed = ! runUndoDemo (rig, keyboard, undoDemo.front().first, undoDemo.front().second, idle);
    if (play && ! rig.controller->isKeyboardConnected())
    {
        std::cout << "play: no Dorva is connected (it was unplugged or never answered): nothing was played\n";
        playFailed = true;
    }
    else if (idle && play)
    {
        std::cout << "play:\n";
        printingHost.monitorShown = true;
        KeyboardPlayer (keyboard).playDemo();
        rig.pump();
        const auto& map = rig.controller->registerMap();
        for (const auto& [control, percent] : printingHost.levels)
            std::cout << "live: " << controlName (map, control) << " " << percent << "%\n";
    }
    else if (idle && saveTo != juce::File())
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
        SystemInfo system;
        auto facts = DiagnosticReport::programFacts (system, "dorva-link", "3.53");
        facts.keyboard = DiagnosticReport::describeKeyboard (rig.controller.get());
        const auto problem = DiagnosticReport::write (
            reportFile, DiagnosticReport::build (facts, trace, shown.notices(), juce::Time::getCurrentTime()));
        if (problem.isNotEmpty())
            std::cerr << "dorva-link: the report cannot be written: " << problem << "\n";
        else
            std::cout << "report: " << reportFile.getFullPathName() << "\n";
    }

    for (const auto& q : rig.notifier.questions)
        std::cout << "question: " << q.title << " | " << q.text.replace ("\n", "\\n") << "\n";
    for (const auto& [reg, word] : presetWords)
        if (keyboard.registerMap().registerCount() > reg)
            std::cout << "register " << reg << ": " << (int) keyboard.word (reg, 0) << "\n";
    for (const auto& box : rig.notifier.boxes)
        std::cout << "box: " << box.title << " | " << box.text.replace ("\n", "\\n") << "\n";
    if (presetResult.isNotEmpty())
        std::cout << presetResult << "\n";
    std::cout.flush();

    if (! idle)
    {
        std::cerr << "dorva-link: the link did not settle within " << maxTicks << " ticks\n";
        return 1;
    }
    if (! updated)
    {
        std::cerr << (bluetoothUpdate ? "dorva-link: the Bluetooth update did not succeed\n"
                                       : "dorva-link: the firmware update did not succeed\n");
        return 1;
    }
    if (restoreAfterUpdate && firmwareUpdate && ! restored)
    {
        std::cerr << "dorva-link: the settings were not restored after the update\n";
        return 1;
    }
    // Scripts rely on the exit code: every error box the window would have shown fails the run.
    const bool errorBox = std::any_of (rig.notifier.boxes.begin(), rig.notifier.boxes.end(),
                                       [] (const auto& b) { return b.icon == Notifier::Icon::Warning; });
    if (presetCode != 0 || playFailed || errorBox || undoDemoFailed)
        return 1;
    return 0;
}
