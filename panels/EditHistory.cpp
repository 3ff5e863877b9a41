/*
 * Turns confirmed register writes into undo steps and writes those steps back to the keyboard.
 * write() snapshots register words the link already knows and starts a link write; its completion
 * runs writeEnded(), which builds a Step from the confirmed registers whose known words changed,
 * reports the outcome and adds the step to the juce::UndoManager through a StepAction. undo() and
 * redo() move the manager, whose StepAction leaves a Request that replay() applies to the link and
 * writes; replayEnded() confirms it or quietly moves the manager back. A generation counter makes
 * completions of writes started before clear() skip their bookkeeping.
 */
#include "panels/EditHistory.h"

#include "model/RegisterDescription.h"

namespace dorva
{

namespace
{
// A missing answer gets its own text; any other status keeps only the first line of the sysex
// status text.
juce::String failureText (int status)
{
    if (status == KeyboardLink::noAnswerStatus)
        return "No answer from keyboard";
    return sysex::statusText (status).upToFirstOccurrenceOf ("\n", false, false);
}
} // namespace

// One step in the undo manager. Undo and redo only ask the history to write: the manager moves
// its position at once, while the keyboard answers later (a refusal moves it back, quietly).
class EditHistory::StepAction : public juce::UndoableAction
{
public:
    // The action holds the step's only strong reference, while the steps map holds weak ones, so a
    // step lives exactly as long as the manager keeps its action.
    StepAction (EditHistory& h, std::shared_ptr<Step> s) : history (h), step (std::move (s)) {}

    // Runs when the step is first added (quiet, so nothing is requested) and on each redo, where
    // it only records a forward request for replay() to start.
    bool perform() override
    {
        if (! history.quiet)
            history.requested = { step, true };
        return true;
    }
    // Records a backward request; returning true lets the manager move its position even though
    // the keyboard has not answered yet.
    bool undo() override
    {
        if (! history.quiet)
            history.requested = { step, false };
        return true;
    }
    // One unit per action, so the manager's limit of maxSteps units counts steps.
    int getSizeInUnits() override { return 1; }

private:
    EditHistory& history;
    std::shared_ptr<Step> step;
};

EditHistory::EditHistory (KeyboardLink* l) : link (l) {}

EditHistory::~EditHistory() = default;

// Without a link the status texts still name the keyboard generically.
juce::String EditHistory::keyboardName() const { return link != nullptr ? link->modelName() : juce::String ("Dorva"); }

void EditHistory::tell (const juce::String& text, bool failed)
{
    if (onStatus)
        onStatus (text, failed);
}

void EditHistory::changed()
{
    if (onChange)
        onChange();
}

// Out-of-range indices are ignored, and at most maxWords words are copied; words past `count` keep
// whatever the slot held before.
void EditHistory::remember (int index, const uint32_t* words, int count)
{
    if (! juce::isPositiveAndBelow (index, KeyboardLink::imageSlots))
        return;
    auto& slot = keyboardWords[(size_t) index];
    for (int i = 0; i < juce::jmin (count, RegisterMap::maxWords); ++i)
        slot[(size_t) i] = (int32_t) words[i];
    keyboardWordsKnown[(size_t) index] = true;
}

// Reports false for a register not remembered since the last clear, so such a register cannot be
// given back.
bool EditHistory::knownWords (int index, std::array<uint32_t, RegisterMap::maxWords>& words) const
{
    if (! juce::isPositiveAndBelow (index, KeyboardLink::imageSlots) || ! keyboardWordsKnown[(size_t) index])
        return false;
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (uint32_t) keyboardWords[(size_t) index][i];
    return true;
}

// Register lengths come from the link's map, so only each register's own words are replaced.
void EditHistory::keyboardRead()
{
    if (link == nullptr)
        return;
    const auto& map = link->registerMap();
    for (int index = 0; index < map.registerCount(); ++index)
        if (link->isRegisterKnown (index))
        {
            std::array<uint32_t, RegisterMap::maxWords> words {};
            const auto& slot = link->imageSlot (index);
            for (size_t i = 0; i < words.size(); ++i)
                words[i] = (uint32_t) slot[i];
            remember (index, words.data(), map.registerLength (index));
        }
}

// Raising the generation makes pending write and replay completions skip their bookkeeping, and
// resetting the counters lets undo run again at once.
void EditHistory::clear()
{
    ++generation;
    writesWaiting = 0;
    replaying = false;
    keyboardWordsKnown.fill (false);
    const bool hadSteps = manager.canUndo() || manager.canRedo();
    manager.clearUndoHistory();
    steps.clear();
    if (hadSteps)
        changed();
}

// Without a link, `done` still hears the end at once, as keyboard not found with nothing
// confirmed.
void EditHistory::write (const std::vector<uint8_t>& indices, const juce::String& action,
                         KeyboardLink::TransferDone done)
{
    if (link == nullptr)
    {
        if (done)
            done (sysex::status::keyboardNotFound, 0);
        return;
    }
    // A register read since the last full read (a panel's "Read all") is the keyboard's too.
    for (auto index : indices)
        if (index < KeyboardLink::imageSlots && ! keyboardWordsKnown[index] && link->isRegisterKnown (index))
        {
            std::array<uint32_t, RegisterMap::maxWords> words {};
            for (size_t i = 0; i < words.size(); ++i)
                words[i] = (uint32_t) link->imageSlot (index)[i];
            remember (index, words.data(), link->registerMap().registerLength (index));
        }
    // Counts writes in flight; isWaiting() blocks undo and redo until every one has ended.
    ++writesWaiting;
    // A write that ends after clear() still calls `done`, but adds no step and leaves the counter
    // alone.
    const int started = generation;
    link->startWrite (indices, [this, started, indices, action, done] (int status, int confirmed)
                      {
                          if (started == generation)
                          {
                              writesWaiting = juce::jmax (0, writesWaiting - 1);
                              writeEnded (action, indices, status, confirmed);
                          }
                          if (done)
                              done (status, confirmed);
                      });
}

// Only the first `confirmed` indices count, clamped to the list: 5 confirmed of 3 gives 3, a
// negative count gives 0.
void EditHistory::writeEnded (const juce::String& action, const std::vector<uint8_t>& indices, int status,
                              int confirmed)
{
    if (link == nullptr || indices.empty())
        return;
    const auto& map = link->registerMap();
    const int n = juce::jlimit (0, (int) indices.size(), confirmed);
    auto step = std::make_shared<Step>();
    for (int i = 0; i < n; ++i)
    {
        Entry e;
        e.index = indices[(size_t) i];
        e.count = map.registerLength (e.index);
        const auto& slot = link->imageSlot (e.index);
        for (size_t w = 0; w < e.after.size(); ++w)
            e.after[w] = (uint32_t) slot[w];
        // Words the keyboard never sent cannot be given back: such a register is not undoable.
        if (e.count > 0 && knownWords (e.index, e.before)
            && ! std::equal (e.before.begin(), e.before.begin() + e.count, e.after.begin()))
            step->entries.push_back (e);
        // The confirmed words become the keyboard's words even when no entry was made, so the next
        // change has its words before.
        remember (e.index, e.after.data(), e.count);
    }

    const auto name = action.isNotEmpty() ? action : describeRegisters (map, indices);
    // A write counts as complete only when the status is ok and every index was confirmed; ok with
    // 2 of 3 confirmed reports "(2 of 3 written)".
    const bool complete = status == sysex::status::ok && n == (int) indices.size();
    if (complete)
    {
        juce::String text = name;
        // An unnamed single-register change reports its new value, read from the register's first
        // word.
        if (action.isEmpty() && indices.size() == 1)
        {
            const auto word = (uint32_t) link->imageSlot (indices.front())[0];
            text = describe (map, indices.front(), &word, 1).withValue();
        }
        tell ("Saved to " + keyboardName() + ": " + text, false);
    }
    else
    {
        const auto reason = status != sysex::status::ok
                                ? failureText (status)
                                : juce::String (n) + " of " + juce::String ((int) indices.size()) + " written";
        tell ("Not saved to " + keyboardName() + ": " + name + " (" + reason + ")", true);
    }
    // Nothing undoable: the outcome has been told, but no step is added and the labels stay as
    // they were.
    if (step->entries.empty())
        return;

    // For an unnamed single register the texts name both values; undo goes from the words after to
    // the words before, redo the other way.
    if (action.isEmpty() && indices.size() == 1)
    {
        const auto& e = step->entries.front();
        const auto from = describe (map, e.index, e.before.data(), e.count);
        const auto to = describe (map, e.index, e.after.data(), e.count);
        step->undoText = describeChange (to, from);
        step->redoText = describeChange (from, to);
    }
    else
    {
        step->undoText = step->redoText = name;
    }

    // Drops map entries whose steps the manager has already discarded.
    for (auto it = steps.begin(); it != steps.end();)
        it = it->second.expired() ? steps.erase (it) : std::next (it);
    // The transaction is named by the step's number, which stepNamed() parses back to find the
    // step.
    const int id = nextStepId++;
    steps[id] = step;
    // Quiet so that the manager's perform() call does not request a write of what the keyboard
    // already holds; the empty transaction afterwards keeps the next step separate.
    quiet = true;
    manager.beginNewTransaction (juce::String (id));
    manager.perform (new StepAction (*this, step));
    manager.beginNewTransaction();
    quiet = false;
    changed();
}

// An empty description means no step; an id whose step has expired also gives none.
std::shared_ptr<EditHistory::Step> EditHistory::stepNamed (const juce::String& transactionName) const
{
    if (transactionName.isEmpty())
        return {};
    const auto found = steps.find (transactionName.getIntValue());
    return found != steps.end() ? found->second.lock() : nullptr;
}

juce::String EditHistory::undoText() const
{
    const auto step = stepNamed (manager.getUndoDescription());
    return step != nullptr ? step->undoText : juce::String();
}

juce::String EditHistory::redoText() const
{
    const auto step = stepNamed (manager.getRedoDescription());
    return step != nullptr ? step->redoText : juce::String();
}

bool EditHistory::canUndo() const
{
    // Undo needs a connected keyboard, no change or replay awaiting confirmation, an idle link and
    // a step to undo.
    return link != nullptr && link->isKeyboardConnected() && ! isWaiting() && ! linkBusy() && manager.canUndo();
}

bool EditHistory::canRedo() const
{
    return link != nullptr && link->isKeyboardConnected() && ! isWaiting() && ! linkBusy() && manager.canRedo();
}

bool EditHistory::linkBusy() const
{
    return link != nullptr && (link->isTransferBusy() || link->pendingTransferCount() > 0);
}

// The request is cleared first so that only the one set by this manager move is replayed.
bool EditHistory::undo()
{
    if (! canUndo())
        return false;
    requested = {};
    manager.undo();
    return replay();
}

bool EditHistory::redo()
{
    if (! canRedo())
        return false;
    requested = {};
    manager.redo();
    return replay();
}

// Taking the request leaves it empty, so a request is replayed at most once.
bool EditHistory::replay()
{
    const auto request = std::exchange (requested, {});
    if (request.step == nullptr || link == nullptr)
        return false;
    // While replaying, canUndo() and canRedo() are false, so replays never overlap.
    replaying = true;
    const int started = generation;
    std::vector<uint8_t> indices;
    for (const auto& e : request.step->entries)
    {
        // The owners show the words, as after a read; the write collects them from there.
        link->applyRegister (e.index, request.forward ? e.after.data() : e.before.data(), e.count);
        indices.push_back (e.index);
    }
    // Told before the write starts, so the labels and buttons show the waiting state.
    changed();
    link->startWrite (indices, [this, started, request] (int status, int confirmed)
                      {
                          if (started == generation)
                              replayEnded (request, status, confirmed);
                      });
    return true;
}

// Confirmed entries are remembered in order; an undo confirmed for 1 of 3 registers updates only
// the first.
void EditHistory::replayEnded (const Request& request, int status, int confirmed)
{
    replaying = false;
    const auto& step = *request.step;
    const int n = juce::jlimit (0, (int) step.entries.size(), confirmed);
    for (int i = 0; i < n; ++i)
    {
        const auto& e = step.entries[(size_t) i];
        remember (e.index, request.forward ? e.after.data() : e.before.data(), e.count);
    }
    const auto& text = request.forward ? step.redoText : step.undoText;
    if (status == sysex::status::ok && n == (int) step.entries.size())
    {
        tell ((request.forward ? "Redone: " : "Undone: ") + text, false);
        changed();
        return;
    }
    // Refused: the panels show what the keyboard holds again, and the step stays where it was.
    if (link != nullptr)
        for (int i = n; i < (int) step.entries.size(); ++i)
        {
            const auto& e = step.entries[(size_t) i];
            std::array<uint32_t, RegisterMap::maxWords> words {};
            if (knownWords (e.index, words))
                link->applyRegister (e.index, words.data(), e.count);
        }
    tell (juce::String (request.forward ? "Redo" : "Undo") + " not saved to " + keyboardName() + ": " + text + " ("
              + failureText (status) + ")",
          true);
    // The manager undoes a refused redo and redoes a refused undo, quietly so that no write is
    // requested, which leaves the step where it was.
    quiet = true;
    if (request.forward)
        manager.undo();
    else
        manager.redo();
    quiet = false;
    changed();
}

} // namespace dorva
