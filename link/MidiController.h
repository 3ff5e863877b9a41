#pragma once

#include "link/LinkHost.h"
#include "link/MidiPorts.h"
#include "link/Notifier.h"
#include "link/SysEx.h"
#include "model/LiveLevel.h"
#include "model/ModelOwners.h"
#include "model/RegisterImage.h"
#include "model/RegisterMap.h"
#include "update/BluetoothProgrammer.h"
#include "update/BootLoaderProgrammer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace dorva
{

// The keyboard link: watches the MIDI ports, identifies the keyboard, builds requests, decodes
// replies and moves parameter registers through the transfer queue.
//
// Threading: MIDI input arrives on the port's own thread. The input callback only copies the
// message into a queue and wakes the message thread; decoding, completions, the next request of a
// queue and every panel update run on the message thread. So no controller field is touched by
// two threads, and nothing here waits for the message thread from the MIDI thread (which could
// deadlock while the ports are being closed).
class MidiController : public juce::Component,
                       public juce::Timer,
                       public juce::MidiInputCallback,
                       public juce::AsyncUpdater
{
public:
    static constexpr int pollPeriodMs = 1000;
    static constexpr int replyTicks = 3;
    static constexpr int resetReplyTicks = 6;
    static constexpr int bootLoaderReplyTicks = 10;
    static constexpr uint8_t queueEnd = 0xFF;
    static constexpr int overlayTicks = 20;
    static constexpr size_t maxIncomingBacklog = 4096;

    struct Identity
    {
        juce::String serialNumber { "000000000000000000000000" };
        float firmwareVersion = 0.0f;
        float bootLoaderVersion = 100.0f;
        bool fromBootLoader = false;
        int keyCount = 37;
        uint8_t connectionKind = 1;
        bool bluetoothLe = false;
        bool viaAdapter = false;
    };

    MidiController (MidiPortLayer& ports, Notifier& notifier);
    ~MidiController() override;

    // The process-wide instance used by the program. The ports and notifier are chosen once,
    // before the first getInstance. Created at most once per run; null after deleteInstance.
    static void setEnvironment (MidiPortLayer& ports, Notifier& notifier);
    static MidiController* getInstance();
    static void deleteInstance();

    // Start-up by the owning window.
    void setHost (LinkHost* newHost) { host = newHost != nullptr ? newHost : &fallbackHost; }
    void setManualPortMode (bool manual) { manualPortMode = manual; }
    void startPolling();
    void timerCallback() override; // one polling tick

    // Decodes the messages received so far (normally woken by the input callback); returns how many.
    int processIncoming();

    // --- Requests ---------------------------------------------------------------------------
    int buildRequest (uint8_t code, uint8_t argument, const uint32_t* values = nullptr, int valueCount = 0);
    // Sends the current request. Only replies that answer it are taken from now on (a reply that
    // answers nothing pending is ignored like one from another product); with a positive
    // countdown the request waits for its reply.
    void sendRequest (int countdownTicks);
    // For requests the programming runs assemble themselves (data blocks): the message, the
    // request code it carries, then as sendRequest.
    void sendAssembledRequest (const juce::MidiMessage& message, uint8_t requestCode, int countdownTicks);
    const juce::MidiMessage& currentRequest() const { return request; }

    // --- Transfer queue ---------------------------------------------------------------------
    // One transfer at a time: a list started while another read, write or reset runs waits
    // and goes after it, in the order started; none is dropped while the keyboard stays.
    // A list's completion hears how it ended: its status (0 when every register was confirmed;
    // noAnswerStatus when the keyboard went silent; 17 when it went away, also for a list that
    // never started) and how many registers the keyboard confirmed.
    static constexpr int noAnswerStatus = -1;
    using TransferDone = std::function<void (int status, int confirmed)>;
    void startRead (const std::vector<uint8_t>& indices, TransferDone done = {});
    void startWrite (const std::vector<uint8_t>& indices, TransferDone done = {});
    void startFullRead();
    // Runs `call` once every transfer started before it has ended (at once when the link is idle),
    // with false instead when the keyboard went away or was replaced first. A transfer `call`
    // starts runs before any started after this.
    void whenIdle (std::function<void (bool linkStillThere)> call);
    // The window that started waiting transfers goes away before the link: their completions,
    // which point into it, are forgotten (the transfers still run).
    void forgetCompletions();
    bool isTransferBusy() const;
    int pendingTransferCount() const { return (int) pendingTransfers.size(); }
    int writeRegister (int index, bool send);
    // The register's words as its owner has them (as before a write), stored in the image and
    // returned as the word count. Touches no transfer state, so it is safe while a list runs.
    int collectRegister (int index);

    // Which image slots hold words this keyboard sent or confirmed since it was identified (a
    // preset's words, or a failed write's, are not the keyboard's until a write succeeds).
    bool isRegisterKnown (int index) const;
    // The registers of the full-read list whose words the keyboard has not sent.
    std::vector<uint8_t> unreadRegisters() const;
    // After the running transfers, reads the registers of the full-read list not yet known;
    // `done` hears whether every one of them is known then.
    void readUnreadRegisters (std::function<void (bool complete)> done);
    void applyRegister (int index, const uint32_t* values, int count);
    void setRegisterOwner (OwnerPanel panel, RegisterOwner* owner);
    OwnerPanel ownerOf (int index) const;

    // Reset to factory defaults; 0 when the request went out, else the reason it did not.
    int resetToFactory();
    void onFactoryResetDone (int status);

    void disconnectKeyboard (bool withReason);
    // The user picked other ports or another keyboard: forget this one; the next tick connects.
    void reselectKeyboard();

    // --- Firmware update ---------------------------------------------------------------------
    // Arms the run for this keyboard with an image that passed its checks and restarts it into its
    // boot loader; 0, or a status code (nothing is armed then).
    int startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber);
    BootLoaderProgrammer& firmwareRun();
    // The user named the model of a keyboard in its boot loader (device-selection dialog).
    void chooseModel (int keyCount, bool sky);
    bool isFirmwareUpdateRunning() const { return programmer != nullptr && programmer->firmwareUpdateRunning(); }
    // The Bluetooth module's programming run (Sky models, keyboard in normal mode); its own ready
    // flag, so that nothing it does can arm a main-firmware run.
    BluetoothProgrammer& bluetoothRun();
    bool isBluetoothUpdateRunning() const { return moduleProgrammer != nullptr && moduleProgrammer->bluetoothUpdateRunning(); }

    // A message box for the message thread ("Dorva Info").
    void postMessage (const juce::String& text, bool isWarning);

    // --- State ------------------------------------------------------------------------------
    const Identity& identity() const { return ident; }
    const RegisterMap& registerMap() const { return map; }
    const juce::String& modelName() const { return map.modelName(); }
    bool isKeyboardConnected() const { return keyboardConnected; }
    bool isBootLoaderConnected() const { return bootLoaderConnected; }
    bool isReading() const { return reading; }
    bool isWriting() const { return writing; }
    bool isFullRead() const { return fullRead; }
    bool isResetting() const { return resetting; }
    bool isAnswerPending() const { return answerPending != 0; }
    uint32_t awaitedReplyCodes() const { return awaitedReplies; }
    int replyCountdown() const { return countdown; }
    void clearReplyCountdown() { countdown = 0; }
    bool bootLoaderMode() const { return bootLoaderModeFlag; }
    uint8_t productByte() const { return product; }
    int selectedKeyboard() const { return selected; }
    int programmingState() const { return programming; }
    const juce::StringArray& matchedPortNames() const { return matchedNames; }
    // Keyboards whose ports the last search found (several: the user picks one).
    int attachedKeyboardCount() const { return keyboardCount; }
    // The keyboard is reached over Bluetooth (LE MIDI or a wireless adapter), where it cannot be
    // programmed.
    bool connectedOverBluetooth() const;

    // The parameter models the register owners store into.
    CurveTable& curveTable() { return curves; }
    AssignmentModel& assignmentModel() { return assignments; }
    AssignmentRegisters& assignmentRegisters() { return assignmentOwner; }
    CurveRegisters& curveRegisters() { return curveOwner; }

    const RegisterSlot& imageSlot (int index) const;
    RegisterImage& registerImage() { return image; }
    void setImageWords (int index, const uint32_t* words, int count);

    static constexpr int imageSlots = RegisterMap::largestCount;

private:
    struct PendingTransfer
    {
        enum class Kind
        {
            Read,
            Write,
            FullRead,
            FactoryReset,
            ReadUnread, // the registers not yet known when it starts
            Call
        };
        Kind kind;
        std::vector<uint8_t> indices;
        TransferDone done;
        std::function<void (bool)> call;
    };

    struct TransferQueue
    {
        std::array<uint8_t, imageSlots + 1> entries {};
        int length = -1;
        int position = 0;

        TransferQueue() { clear(); }
        void clear()
        {
            entries.fill (queueEnd);
            length = -1;
            position = 0;
        }
    };

    class InputPump : public juce::AsyncUpdater
    {
    public:
        explicit InputPump (MidiController& c) : controller (c) {}
        void handleAsyncUpdate() override { controller.processIncoming(); }

    private:
        MidiController& controller;
    };

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handleAsyncUpdate() override;

    // Receive path and replies.
    void receive (const uint8_t* data, int size);
    int dispatchReply();
    int decodeIdentity (uint8_t codeByte);
    int decodeRegisterValues();
    int decodeResetResult();
    void completeIdentification();
    void handleLiveMessage (const juce::MidiMessage& message);
    uint8_t rxByte (int offset) const;
    int replyCodeOf (uint8_t codeByte) const;
    bool rxEndsAt (int offset) const { return offset < rxSize && rx[(size_t) offset] == sysex::end; }

    // Ports.
    int scanInputs (const juce::String& bootLoaderKey);
    int scanOutputs (const juce::String& bootLoaderKey);
    int openInput (int index);
    int openOutput (int index);
    void closePorts();

    // Transfer.
    void startQueue (const std::vector<uint8_t>& indices);
    void runTransfer (const PendingTransfer& transfer);
    // The running list ended (done, failed or timed out): the next waiting one starts, or the
    // overlay goes when none waits.
    void transferEnded (int status);
    // Waiting lists are dropped (keyboard gone or replaced); their completions hear 17.
    void dropPendingTransfers();
    void setKnown (int index, bool known);
    int sendFactoryReset();
    bool keyboardPortsPresent() const;
    void readNext();
    void writeNext();
    void readDone (int status);
    void writeDone (int status);
    bool advanceQueue();
    void countQueue();
    void queueFinished();
    void endOfFullRead();
    void replyTimeout();
    RegisterOwner* ownerFor (int index);

    void showError (const juce::String& titleSuffix, const juce::String& text);

    // The firmware programming run and its view of this link (MidiControllerUpdate.cpp).
    class ProgrammerLink;
    struct ProgrammerLinkDeleter
    {
        void operator() (ProgrammerLink*) const;
    };
    std::unique_ptr<ProgrammerLink, ProgrammerLinkDeleter> programmerLink;
    std::unique_ptr<BootLoaderProgrammer> programmer;
    class ModuleProgrammerLink;
    struct ModuleProgrammerLinkDeleter
    {
        void operator() (ModuleProgrammerLink*) const;
    };
    std::unique_ptr<ModuleProgrammerLink, ModuleProgrammerLinkDeleter> moduleProgrammerLink;
    std::unique_ptr<BluetoothProgrammer> moduleProgrammer;

    MidiPortLayer& portLayer;
    Notifier& boxes;
    LinkHost fallbackHost;
    LinkHost* host = &fallbackHost;

    std::unique_ptr<MidiInputPort> input;
    std::unique_ptr<MidiOutputPort> output;
    juce::String openInputName;

    // Messages handed over by the input thread.
    std::mutex incomingLock;
    std::deque<juce::MidiMessage> incoming;
    InputPump inputPump { *this };

    // Request and reply areas.
    juce::MidiMessage request;
    std::array<uint8_t, sysex::bufferSize> rx {};
    int rxSize = 0;
    uint8_t product = 0;
    uint8_t expectedProduct = 0xFF;
    int answerPending = 0;
    uint32_t requestsSent = 0;
    uint8_t builtRequestCode = 0;
    uint32_t awaitedReplies = 0; // reply codes that answer what was sent (bit n = code n)
    int countdown = 0;
    uint8_t registerBeingRead = 0;
    std::array<uint32_t, RegisterMap::maxWords> readBuffer {};
    bool bootLoaderModeFlag = false;
    int programming = 0;
    LiveLevel liveLevel;

    // Identity and connection.
    Identity ident;
    RegisterMap map;
    bool keyboardConnected = false;
    bool bootLoaderConnected = false;
    bool linkUp = false;
    int searchToggle = 1;
    bool manualPortMode = false;
    std::vector<int> matchedInputs, matchedOutputs;
    juce::StringArray matchedNames;
    std::vector<Identity> snapshots;
    int keyboardCount = 0;
    int selected = -1;

    // Transfer.
    RegisterImage image {};
    TransferQueue queue;
    uint8_t currentRegister = 0;
    bool writing = false;
    bool reading = false;
    bool fullRead = false;
    bool resetting = false;
    std::deque<PendingTransfer> pendingTransfers;
    TransferDone runningDone; // the running list's completion
    int confirmedInRun = 0;
    std::array<bool, imageSlots> knownRegisters {};
    std::array<RegisterOwner*, 6> owners {};

    // Models, and their owners of the assignment and curve registers until panels take over.
    CurveTable curves;
    AssignmentModel assignments { map };
    AssignmentRegisters assignmentOwner { assignments, map, image };
    CurveRegisters curveOwner { curves, assignments, map, image };

    struct PendingBox
    {
        juce::String text;
        bool warning;
    };
    std::mutex boxLock;
    std::vector<PendingBox> pendingBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiController)
};

} // namespace dorva
