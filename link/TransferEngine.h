#pragma once

#include "link/LinkHost.h"
#include "link/ReplyWait.h"
#include "model/RegisterImage.h"
#include "model/RegisterMap.h"
#include "model/RegisterOwner.h"

#include <juce_core/juce_core.h>

#include <array>
#include <deque>
#include <functional>
#include <vector>

namespace dorva
{

// The transfer engine: moves lists of registers between the keyboard and their owners, one request
// at a time. It keeps the running list and the lists waiting behind it (reads, writes, the full
// read, the factory reset, readUnread and whenIdle steps, in the order they were started), the
// request that waits for its reply (ReplyWait), which registers hold words the keyboard sent or
// confirmed, and hands each register's words to and from its owner. A list ends once: done,
// failed, timed out or with the keyboard gone; its completion hears how.
//
// It builds and sends nothing itself and shows nothing itself: those go through Link, which the
// KeyboardLink gives it. Everything runs on the message thread.
class TransferEngine
{
public:
    static constexpr uint8_t queueEnd = 0xFF;
    static constexpr int replyTicks = 3;
    static constexpr int resetReplyTicks = 6;
    static constexpr int noAnswerStatus = -1;
    static constexpr int imageSlots = RegisterMap::largestCount;

    using TransferDone = std::function<void (int status, int confirmed)>;

    // What the engine asks of the link around it.
    class Link
    {
    public:
        virtual ~Link() = default;
        virtual bool keyboardConnected() const = 0;
        virtual bool bootLoaderConnected() const = 0;
        // Builds the request (0 or a status), then sends the built one with a reply countdown.
        virtual int buildRequest (uint8_t code, uint8_t argument, const uint32_t* values, int valueCount) = 0;
        virtual void sendRequest (int countdownTicks) = 0;
        // A warning box titled with the model name and the suffix.
        virtual void showError (const juce::String& titleSuffix, const juce::String& text) = 0;
        // A full read went through to its end.
        virtual void fullReadEnded() = 0;
        virtual LinkHost& window() = 0;
    };

    // The assignment and curve owners serve until a panel registers as their owner.
    TransferEngine (Link& link, const RegisterMap& map, RegisterImage& image, RegisterOwner& assignmentOwner,
                    RegisterOwner& curveOwner);

    // --- Lists ------------------------------------------------------------------------------
    void startRead (const std::vector<uint8_t>& indices, TransferDone done = {});
    void startWrite (const std::vector<uint8_t>& indices, TransferDone done = {});
    void startFullRead();
    void whenIdle (std::function<void (bool linkStillThere)> call);
    void readUnreadRegisters (std::function<void (bool complete)> done);
    void forgetCompletions();
    // Reset to factory defaults; 0 when the request went out (or waits its turn), else the reason.
    int resetToFactory();
    bool isTransferBusy() const;
    int pendingTransferCount() const { return (int) pendingTransfers.size(); }

    // --- Replies and their absence ----------------------------------------------------------
    // The words of a register reply (null when it was too damaged to hold any) and its status.
    void registerValuesArrived (int status, const uint32_t* words, int count);
    void readDone (int status);
    void writeDone (int status);
    void onFactoryResetDone (int status);
    // The reply a list waited for never came (a programming run did not take the time-out).
    void replyTimedOut();
    ReplyWait& replyWait() { return wait; }
    const ReplyWait& replyWait() const { return wait; }

    // --- The keyboard comes and goes --------------------------------------------------------
    // Another keyboard (or this one again) was identified: lists of the old map end with 17.
    void keyboardIdentified();
    // The keyboard went away: with a reason, the request in progress ends with 17.
    void keyboardLost (bool withReason);
    // Waiting lists are dropped (keyboard gone or replaced); their completions hear 17.
    void dropPendingTransfers();
    void clearFlags() { writing = reading = fullRead = resetting = false; }
    // A reset reply that named no known reset: the reset is over, with its error shown.
    void clearResetting() { resetting = false; }

    // --- Registers and their owners ---------------------------------------------------------
    // Writes register `index` as its owner holds it now (collected first); returns its length in
    // words. A register is only collected, never written, with collectRegister.
    int writeRegister (int index);
    int collectRegister (int index);
    void applyRegister (int index, const uint32_t* values, int count);
    void setRegisterOwner (SettingsGroup group, RegisterOwner* owner);
    SettingsGroup ownerOf (int index) const;
    bool isRegisterKnown (int index) const;
    std::vector<uint8_t> unreadRegisters() const;
    const RegisterSlot& imageSlot (int index) const;
    void setImageWords (int index, const uint32_t* words, int count);

    // --- State ------------------------------------------------------------------------------
    bool isReading() const { return reading; }
    bool isWriting() const { return writing; }
    bool isFullRead() const { return fullRead; }
    bool isResetting() const { return resetting; }
    uint8_t currentRegister() const { return current; }
    uint8_t registerBeingRead() const { return beingRead; }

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

    void startQueue (const std::vector<uint8_t>& indices);
    void runTransfer (const PendingTransfer& transfer);
    // The running list ended (done, failed or timed out): the next waiting one starts, or the
    // overlay goes when none waits.
    void transferEnded (int status);
    void setKnown (int index, bool known);
    int sendFactoryReset();
    void readNext();
    void writeNext();
    bool advanceQueue();
    void countQueue();
    void queueFinished();
    RegisterOwner* ownerFor (int index);

    Link& link;
    const RegisterMap& map;
    RegisterImage& image;
    RegisterOwner& assignmentOwner;
    RegisterOwner& curveOwner;

    ReplyWait wait;
    TransferQueue queue;
    uint8_t current = 0;
    uint8_t beingRead = 0;
    std::array<uint32_t, RegisterMap::maxWords> readBuffer {};
    bool writing = false;
    bool reading = false;
    bool fullRead = false;
    bool resetting = false;
    std::deque<PendingTransfer> pendingTransfers;
    TransferDone runningDone; // the running list's completion
    int confirmedInRun = 0;
    std::array<bool, imageSlots> knownRegisters {};
    std::array<RegisterOwner*, 6> owners {};

    JUCE_DECLARE_NON_COPYABLE (TransferEngine)
};

} // namespace dorva
