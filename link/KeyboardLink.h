#pragma once

#include "link/KeyboardSearch.h"
#include "link/LinkHost.h"
#include "link/MidiPorts.h"
#include "link/Notifier.h"
#include "link/ProgrammingRouter.h"
#include "link/ProgrammingRun.h"
#include "link/SysEx.h"
#include "link/TransferEngine.h"
#include "model/LiveLevel.h"
#include "model/ModelOwners.h"
#include "model/RegisterImage.h"
#include "model/RegisterMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace dorva
{

// The keyboard link, and the one class the window, panels, presets, update workflows and tools talk
// to. It owns the ports and the receive path (decoding replies and handing each to what waits for
// it), and delegates: the port search and the identity record to KeyboardSearch, building requests
// to sysex::buildRequest (RequestBuilder.h), register lists and the request that waits for its
// reply to TransferEngine, and the two programming runs to ProgrammingRouter.
//
// Threading: MIDI input arrives on the port's own thread. The input callback only copies the
// message into a queue and wakes the message thread; decoding, completions, the next request of a
// queue and every panel update run on the message thread. So no controller field is touched by
// two threads, and nothing here waits for the message thread from the MIDI thread (which could
// deadlock while the ports are being closed).
class KeyboardLink : public juce::Timer, public juce::MidiInputCallback, public juce::AsyncUpdater
{
public:
    static constexpr int pollPeriodMs = 1000;
    static constexpr int replyTicks = TransferEngine::replyTicks;
    static constexpr int resetReplyTicks = TransferEngine::resetReplyTicks;
    static constexpr int bootLoaderReplyTicks = 10;
    static constexpr uint8_t queueEnd = TransferEngine::queueEnd;
    static constexpr int overlayTicks = 20;
    static constexpr size_t maxIncomingBacklog = 4096;

    using Identity = IdentityRecord;

    KeyboardLink (MidiPortLayer& ports, Notifier& notifier);
    ~KeyboardLink() override;

    // Start-up by the owning window.
    void setHost (LinkHost* newHost) { host = newHost != nullptr ? newHost : &fallbackHost; }
    void setManualPortMode (bool manual) { search.setManualPortMode (manual); }
    // The firmware and module runs this link drives (update/ProgrammingRuns.h); before the first
    // firmwareRun or bluetoothRun. Without them the runs are never armed and refuse to start.
    void setProgrammingRuns (ProgrammingRuns runs) { router.setRuns (std::move (runs)); }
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
    static constexpr int noAnswerStatus = TransferEngine::noAnswerStatus;
    using TransferDone = TransferEngine::TransferDone;
    void startRead (const std::vector<uint8_t>& indices, TransferDone done = {})
    {
        engine.startRead (indices, std::move (done));
    }
    void startWrite (const std::vector<uint8_t>& indices, TransferDone done = {})
    {
        engine.startWrite (indices, std::move (done));
    }
    void startFullRead() { engine.startFullRead(); }
    // Runs `call` once every transfer started before it has ended (at once when the link is idle),
    // with false instead when the keyboard went away or was replaced first. A transfer `call`
    // starts runs before any started after this.
    void whenIdle (std::function<void (bool linkStillThere)> call) { engine.whenIdle (std::move (call)); }
    // The window that started waiting transfers goes away before the link: their completions,
    // which point into it, are forgotten (the transfers still run).
    void forgetCompletions() { engine.forgetCompletions(); }
    bool isTransferBusy() const { return engine.isTransferBusy(); }
    int pendingTransferCount() const { return engine.pendingTransferCount(); }
    int writeRegister (int index) { return engine.writeRegister (index); }
    // The register's words as its owner has them (as before a write), stored in the image and
    // returned as the word count. Touches no transfer state, so it is safe while a list runs.
    int collectRegister (int index) { return engine.collectRegister (index); }

    // Which image slots hold words this keyboard sent or confirmed since it was identified (a
    // preset's words, or a failed write's, are not the keyboard's until a write succeeds).
    bool isRegisterKnown (int index) const { return engine.isRegisterKnown (index); }
    // The registers of the full-read list whose words the keyboard has not sent.
    std::vector<uint8_t> unreadRegisters() const { return engine.unreadRegisters(); }
    // After the running transfers, reads the registers of the full-read list not yet known;
    // `done` hears whether every one of them is known then.
    void readUnreadRegisters (std::function<void (bool complete)> done)
    {
        engine.readUnreadRegisters (std::move (done));
    }
    void applyRegister (int index, const uint32_t* values, int count) { engine.applyRegister (index, values, count); }
    void setRegisterOwner (SettingsGroup group, RegisterOwner* owner) { engine.setRegisterOwner (group, owner); }
    SettingsGroup ownerOf (int index) const { return engine.ownerOf (index); }

    // Reset to factory defaults; 0 when the request went out, else the reason it did not.
    int resetToFactory() { return engine.resetToFactory(); }
    void onFactoryResetDone (int status) { engine.onFactoryResetDone (status); }

    void disconnectKeyboard (bool withReason);
    // The user picked other ports or another keyboard: forget this one; the next tick connects.
    void reselectKeyboard();

    // --- Firmware update ---------------------------------------------------------------------
    // Arms the run for this keyboard with an image that passed its checks and restarts it into its
    // boot loader; 0, or a status code (nothing is armed then).
    int startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber);
    FirmwareRun& firmwareRun() { return router.firmwareRun(); }
    // The user named the model of a keyboard in its boot loader (device-selection dialog).
    void chooseModel (int keyCount, bool sky);
    bool isFirmwareUpdateRunning() const { return router.firmwareUpdateRunning(); }
    // The Bluetooth module's programming run (Sky models, keyboard in normal mode); its own ready
    // flag, so that nothing it does can arm a main-firmware run.
    ModuleRun& bluetoothRun() { return router.moduleRun(); }
    bool isBluetoothUpdateRunning() const { return router.moduleUpdateRunning(); }

    // A message box for the message thread ("Dorva Info").
    void postMessage (const juce::String& text, bool isWarning);

    // --- State ------------------------------------------------------------------------------
    const Identity& identity() const { return search.ident; }
    const RegisterMap& registerMap() const { return map; }
    const juce::String& modelName() const { return map.modelName(); }
    bool isKeyboardConnected() const { return search.keyboardConnected; }
    bool isBootLoaderConnected() const { return search.bootLoaderConnected; }
    bool isReading() const { return engine.isReading(); }
    bool isWriting() const { return engine.isWriting(); }
    bool isFullRead() const { return engine.isFullRead(); }
    bool isResetting() const { return engine.isResetting(); }
    bool isAnswerPending() const { return engine.replyWait().isPending(); }
    uint32_t awaitedReplyCodes() const { return engine.replyWait().awaitedReplies(); }
    int replyCountdown() const { return engine.replyWait().countdown(); }
    void clearReplyCountdown() { engine.replyWait().clearCountdown(); }
    bool bootLoaderMode() const { return search.bootLoaderMode; }
    uint8_t productByte() const { return search.product; }
    int selectedKeyboard() const { return search.selectedKeyboard(); }
    int programmingState() const { return search.programming; }
    const juce::StringArray& matchedPortNames() const { return search.matchedPortNames(); }
    // Keyboards whose ports the last search found (several: the user picks one).
    int attachedKeyboardCount() const { return search.attachedKeyboardCount(); }
    // The keyboard is reached over Bluetooth (LE MIDI or a wireless adapter), where it cannot be
    // programmed.
    bool connectedOverBluetooth() const { return search.overBluetooth (openInputName); }

    // The parameter models the register owners store into.
    CurveTable& curveTable() { return curves; }
    AssignmentModel& assignmentModel() { return assignments; }
    AssignmentRegisters& assignmentRegisters() { return assignmentOwner; }
    CurveRegisters& curveRegisters() { return curveOwner; }

    const RegisterSlot& imageSlot (int index) const { return engine.imageSlot (index); }
    RegisterImage& registerImage() { return image; }
    void setImageWords (int index, const uint32_t* words, int count) { engine.setImageWords (index, words, count); }

    static constexpr int imageSlots = TransferEngine::imageSlots;

private:
    class InputPump : public juce::AsyncUpdater
    {
    public:
        explicit InputPump (KeyboardLink& c) : controller (c) {}
        void handleAsyncUpdate() override { controller.processIncoming(); }

    private:
        KeyboardLink& controller;
    };

    // The transfer engine's view of this link (KeyboardLink.cpp).
    class EngineLink : public TransferEngine::Link
    {
    public:
        explicit EngineLink (KeyboardLink& controller) : c (controller) {}
        bool keyboardConnected() const override { return c.search.keyboardConnected; }
        bool bootLoaderConnected() const override { return c.search.bootLoaderConnected; }
        int buildRequest (uint8_t code, uint8_t argument, const uint32_t* values, int valueCount) override
        {
            return c.buildRequest (code, argument, values, valueCount);
        }
        void sendRequest (int countdownTicks) override { c.sendRequest (countdownTicks); }
        void showError (const juce::String& titleSuffix, const juce::String& text) override
        {
            c.showError (titleSuffix, text);
        }
        void fullReadEnded() override;
        LinkHost& window() override { return *c.host; }

    private:
        KeyboardLink& c;
    };

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handleAsyncUpdate() override;

    // Receive path and replies (KeyboardLinkReplies.cpp).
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
    int openInput (int index);
    int openOutput (int index);
    void closePorts();
    bool keyboardPortsPresent() const;

    void replyTimeout();
    void showError (const juce::String& titleSuffix, const juce::String& text);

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

    // The request last built, and the reply area.
    juce::MidiMessage request;
    uint8_t expectedProduct = 0xFF;
    uint8_t builtRequestCode = 0;
    std::array<uint8_t, sysex::bufferSize> rx {};
    int rxSize = 0;
    LiveLevel liveLevel;

    // The keyboard: its ports and identity, its register map and image.
    KeyboardSearch search;
    RegisterMap map;
    RegisterImage image {};

    // Models, and their owners of the assignment and curve registers until panels take over.
    CurveTable curves;
    AssignmentModel assignments { map };
    AssignmentRegisters assignmentOwner { assignments, map, image };
    CurveRegisters curveOwner { curves, assignments, map, image };

    EngineLink engineLink { *this };
    TransferEngine engine { engineLink, map, image, assignmentOwner, curveOwner };
    ProgrammingRouter router { *this, search, engine, host };

    struct PendingBox
    {
        juce::String text;
        bool warning;
    };
    std::mutex boxLock;
    std::vector<PendingBox> pendingBoxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardLink)
};

} // namespace dorva
