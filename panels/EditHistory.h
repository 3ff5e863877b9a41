#pragma once

#include "link/KeyboardLink.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace dorva
{

// Undo and redo of the changes the user makes to one keyboard, and the confirmations of the
// status line. Every change goes to the keyboard through the link's ordinary transfer queue; a
// change becomes one step once the keyboard confirmed it, holding each register's words before
// and after it. The words before are the keyboard's own: the history keeps its own copy of what
// the keyboard last sent or confirmed, since panels put defaults into the register image before a
// reset is written. Undo and redo hand the words to the registers' owners (the panels show them,
// as after a read) and write them; a step whose undo the keyboard refuses stays undoable, and the
// panels go back to what the keyboard holds.
class EditHistory
{
public:
    static constexpr int maxSteps = 100;

    explicit EditHistory (KeyboardLink* link);
    ~EditHistory();

    // A change the user made: writes `indices` and, once the keyboard confirmed them, keeps the
    // change as one step named `action` (empty: named after its registers). `done` hears the end
    // of the write as the link tells it.
    void write (const std::vector<uint8_t>& indices, const juce::String& action = {},
                KeyboardLink::TransferDone done = {});
    // A change written by the caller itself ended (the preset load): the first `confirmed` of
    // `indices`, in write order, become one step.
    void writeEnded (const juce::String& action, const std::vector<uint8_t>& indices, int status, int confirmed);

    // False when there is nothing to undo or redo, the keyboard is gone, a change still waits for
    // the keyboard (one at a time, so that steps never overtake each other) or the link is busy.
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    // A change, an undo or a redo the keyboard has not confirmed yet.
    bool isWaiting() const { return writesWaiting > 0 || replaying; }
    // A read, reset or preset load is running: a replay now would have its words replaced by the
    // read's before its write collects them, so undo and redo wait for it.
    bool linkBusy() const;

    // What Undo and Redo would do ("Note interval time 110 → 60 ms", "Load preset Live.dvs");
    // empty when nothing.
    juce::String undoText() const;
    juce::String redoText() const;

    // Another keyboard, a factory reset, a firmware update or a disconnect: the steps (and the
    // copy of the keyboard's words) belong to the keyboard that was there.
    void clear();
    // A full read ended: the words the keyboard sent are its words now.
    void keyboardRead();

    // The labels changed (a step was added, undone, redone, refused or the history cleared).
    std::function<void()> onChange;
    // A confirmation ("Saved to Dorva37 USB: Note interval time = 110 ms", "Undone: …") or, with
    // failed true, the failure that replaces it.
    std::function<void (const juce::String& text, bool failed)> onStatus;

    juce::UndoManager& undoManager() { return manager; }

private:
    struct Entry
    {
        uint8_t index = 0;
        int count = 0;
        std::array<uint32_t, RegisterMap::maxWords> before {}, after {};
    };
    struct Step
    {
        juce::String undoText, redoText, doneText;
        std::vector<Entry> entries;
    };
    class StepAction;
    // An undo (forward false) or redo the manager asked for, started once it has moved.
    struct Request
    {
        std::shared_ptr<Step> step;
        bool forward = false;
    };

    bool replay();
    void replayEnded (const Request& request, int status, int confirmed);
    std::shared_ptr<Step> stepNamed (const juce::String& transactionName) const;
    void remember (int index, const uint32_t* words, int count);
    bool knownWords (int index, std::array<uint32_t, RegisterMap::maxWords>& words) const;
    void tell (const juce::String& text, bool failed);
    void changed();
    juce::String keyboardName() const;

    KeyboardLink* link;
    juce::UndoManager manager { maxSteps, 1 };
    std::map<int, std::weak_ptr<Step>> steps; // by transaction name
    int nextStepId = 1;
    std::array<RegisterSlot, KeyboardLink::imageSlots> keyboardWords {};
    std::array<bool, KeyboardLink::imageSlots> keyboardWordsKnown {};
    int writesWaiting = 0;
    bool replaying = false; // an undo or redo waits for the keyboard
    bool quiet = false; // the manager moves without writing (a step added, a refusal taken back)
    Request requested;
    int generation = 0;     // completions of writes started before a clear are ignored

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};

} // namespace dorva
