/*
 * Moves register lists between the keyboard and their owners, one request at a time. runTransfer
 * either starts a list or queues it behind the busy one; a started list copies its indices into a
 * fixed queue closed by queueEnd, readNext or writeNext sends one request, and readDone or
 * writeDone, called as replies arrive, apply or report the result, advance and send the next. When
 * the queue runs out or a request fails, transferEnded calls the list's completion and starts the
 * next waiting list; replyTimedOut, keyboardIdentified and keyboardLost end lists early. The image
 * holds each register's latest words, and knownRegisters marks those the keyboard sent or
 * confirmed.
 */
#include "link/TransferEngine.h"

#include "link/SysEx.h"

namespace dorva
{

TransferEngine::TransferEngine (Link& l, const RegisterMap& registerMap, RegisterImage& registerImage,
                                RegisterOwner& assignments, RegisterOwner& curves)
    : link (l), map (registerMap), image (registerImage), assignmentOwner (assignments), curveOwner (curves)
{
}

// ---------------------------------------------------------------------------------------------
// Owners and the register image

void TransferEngine::setRegisterOwner (SettingsGroup group, RegisterOwner* owner)
{
    // Indexed by the group's value, and owners holds six slots. A null owner makes ownerFor fall
    // back to the constructor's owners for assignments and curves.
    owners[(size_t) group] = owner;
}

SettingsGroup TransferEngine::ownerOf (int index) const
{
    // On maps that do not use pedal registers, the pedal gain and pedal assignments belong to no
    // group, so no owner takes or fills them.
    const bool pedalUsed = map.pedalRegistersUsed();
    switch (map.roleOf (index))
    {
        case Role::KeyGain:
        case Role::NoiseFloorAndPedalOffset:
        case Role::AdcSettings: return SettingsGroup::Sensitivity;
        case Role::ExpressionPedalGain: return pedalUsed ? SettingsGroup::Sensitivity : SettingsGroup::None;
        case Role::NoteToNoteLockTime:
        case Role::NoteToAftertouchLockTime:
        case Role::AftertouchPeriodTime:
        case Role::ModPitchPeriodTime:
        case Role::SmoothNoteTriggerTime:
        case Role::NoteOnToNoteOffTime: return SettingsGroup::Timings;
        case Role::GlobalAssignOptions: return SettingsGroup::Assignments;
        case Role::Assignment:
        {
            // An assignment belongs to Assignments unless its element's control is anaPedal or
            // digPedal and the map does not use pedal registers.
            const int id = map.controlIdOf (map.elementOf (index));
            const bool pedal = id == controlId::anaPedal || id == controlId::digPedal;
            return (! pedal || pedalUsed) ? SettingsGroup::Assignments : SettingsGroup::None;
        }
        case Role::UserCurve:
        case Role::VelocityCurveIndex:
        case Role::OnOffCurveValue: return SettingsGroup::VelocityCurves;
        case Role::AftertouchCurve:
            return map.hasAftertouchCurve() ? SettingsGroup::VelocityCurves : SettingsGroup::None;
        case Role::MiscOptions: return map.miscRegisterUsed() ? SettingsGroup::Misc : SettingsGroup::None;
        case Role::None: break;
    }
    return SettingsGroup::None;
}

// A registered panel wins. Without one, only Assignments and VelocityCurves fall back to the
// constructor's owners; registers of other groups then live only in the image.
RegisterOwner* TransferEngine::ownerFor (int index)
{
    const auto group = ownerOf (index);
    if (group == SettingsGroup::None)
        return nullptr;
    if (auto* owner = owners[(size_t) group])
        return owner;
    if (group == SettingsGroup::Assignments)
        return &assignmentOwner;
    if (group == SettingsGroup::VelocityCurves)
        return &curveOwner;
    return nullptr;
}

const RegisterSlot& TransferEngine::imageSlot (int index) const
{
    // Clamped, so an out-of-range index reads an end slot: -1 reads slot 0.
    return image[(size_t) juce::jlimit (0, imageSlots - 1, index)];
}

void TransferEngine::setImageWords (int index, const uint32_t* words, int count)
{
    if (! juce::isPositiveAndBelow (index, imageSlots))
        return;
    auto& slot = image[(size_t) index];
    // An index outside the image is ignored, and words beyond maxWords are dropped.
    for (int i = 0; i < juce::jmin (count, RegisterMap::maxWords); ++i)
        slot[(size_t) i] = (int32_t) words[i];
}

void TransferEngine::applyRegister (int index, const uint32_t* values, int count)
{
    // The count is cut to the map's length; a register of length 0 changes nothing.
    const int length = juce::jmin (count, map.registerLength (index));
    if (length <= 0)
        return;
    setImageWords (index, values, length);
    setKnown (index, false); // a read marks it known once the owner has it
    if (auto* owner = ownerFor (index))
        owner->takeRegister (index, values, length);
}

int TransferEngine::collectRegister (int index)
{
    const int length = map.registerLength (index);
    // Starting from the image words keeps any word the owner leaves alone; the owner's result is
    // then stored back, so the image matches what a write sends.
    std::array<uint32_t, RegisterMap::maxWords> words {};
    const auto& slot = imageSlot (index);
    for (int i = 0; i < length; ++i)
        words[(size_t) i] = (uint32_t) slot[(size_t) i];
    if (auto* owner = ownerFor (index))
        owner->fillRegister (index, words.data(), length);
    setImageWords (index, words.data(), length);
    return length;
}

void TransferEngine::setKnown (int index, bool known)
{
    if (juce::isPositiveAndBelow (index, imageSlots))
        knownRegisters[(size_t) index] = known;
}

bool TransferEngine::isRegisterKnown (int index) const
{
    return juce::isPositiveAndBelow (index, imageSlots) && knownRegisters[(size_t) index];
}

std::vector<uint8_t> TransferEngine::unreadRegisters() const
{
    std::vector<uint8_t> unread;
    for (auto index : map.fullReadList())
        if (! isRegisterKnown (index))
            unread.push_back (index);
    return unread;
}

void TransferEngine::readUnreadRegisters (std::function<void (bool complete)> done)
{
    PendingTransfer t { PendingTransfer::Kind::ReadUnread, {}, {}, {} };
    t.done = [this, done = std::move (done)] (int, int)
    {
        if (done)
            done (link.keyboardConnected() && unreadRegisters().empty());
    };
    runTransfer (t);
}

void TransferEngine::whenIdle (std::function<void (bool)> call)
{
    PendingTransfer t { PendingTransfer::Kind::Call, {}, {}, std::move (call) };
    runTransfer (t);
}

int TransferEngine::writeRegister (int index)
{
    // Set first because writeDone names the register through current.
    current = (uint8_t) index;
    const int length = collectRegister (index);
    std::array<uint32_t, RegisterMap::maxWords> words {};
    const auto& slot = imageSlot (index);
    for (int i = 0; i < length; ++i)
        words[(size_t) i] = (uint32_t) slot[(size_t) i];

    // Without a keyboard, writeDone runs at once, which ends the list before this returns.
    if (! link.keyboardConnected())
    {
        writeDone (sysex::status::keyboardNotFound);
    }
    else
    {
        // Set before the request is built; writeDone clears it again when building fails.
        writing = true;
        const int status = link.buildRequest (sysex::request::writeRegister, (uint8_t) index, words.data(), length);
        if (status == sysex::status::ok)
            link.sendRequest (replyTicks);
        else
            writeDone (status);
    }
    return length;
}

void TransferEngine::startQueue (const std::vector<uint8_t>& indices)
{
    queue.clear();
    // Capped at one less than the entries, so the last slot always keeps queueEnd and a longer
    // list is cut short.
    const size_t n = juce::jmin (indices.size(), queue.entries.size() - 1);
    std::copy_n (indices.begin(), n, queue.entries.begin());
    queue.entries[n] = queueEnd;
}

bool TransferEngine::isTransferBusy() const
{
    // Any request awaiting its answer counts: a list must not cut in on a query's reply either.
    return queue.entries[0] != queueEnd || reading || writing || resetting || wait.isPending();
}

void TransferEngine::startRead (const std::vector<uint8_t>& indices, TransferDone done)
{
    runTransfer ({ PendingTransfer::Kind::Read, indices, std::move (done), {} });
}

void TransferEngine::startWrite (const std::vector<uint8_t>& indices, TransferDone done)
{
    runTransfer ({ PendingTransfer::Kind::Write, indices, std::move (done), {} });
}

void TransferEngine::startFullRead() { runTransfer ({ PendingTransfer::Kind::FullRead, {}, {}, {} }); }

void TransferEngine::runTransfer (const PendingTransfer& transfer)
{
    if (isTransferBusy())
    {
        pendingTransfers.push_back (transfer);
        return;
    }
    // confirmedInRun counts the reads and writes that succeed in this list only.
    runningDone = transfer.done;
    confirmedInRun = 0;
    switch (transfer.kind)
    {
        case PendingTransfer::Kind::Read:
            startQueue (transfer.indices);
            readNext();
            break;
        case PendingTransfer::Kind::ReadUnread:
            startQueue (unreadRegisters());
            readNext();
            break;
        case PendingTransfer::Kind::Call:
            // A whenIdle step runs at once with true. If it started no transfer, it ends here and
            // the next waiting list starts; if it did start one, that list's end carries on
            // instead.
            if (transfer.call)
                transfer.call (true);
            if (! isTransferBusy())
                transferEnded (sysex::status::ok);
            break;
        case PendingTransfer::Kind::Write:
            startQueue (transfer.indices);
            writeNext();
            break;
        case PendingTransfer::Kind::FullRead:
            // Fresh words for every register: one the read does not reach counts as unread.
            for (auto index : map.fullReadList())
                setKnown (index, false);
            fullRead = true;
            startQueue (map.fullReadList());
            readNext();
            break;
        case PendingTransfer::Kind::FactoryReset:
            // A reset request that cannot be built ends through onFactoryResetDone, which shows
            // the error and moves on.
            if (const int status = sendFactoryReset(); status != sysex::status::ok)
                onFactoryResetDone (status);
            break;
    }
}

void TransferEngine::forgetCompletions()
{
    // Waiting lists still run; only their completions are dropped.
    runningDone = nullptr;
    for (auto& t : pendingTransfers)
    {
        t.done = nullptr;
        t.call = nullptr;
    }
}

void TransferEngine::dropPendingTransfers()
{
    // Swapped out first, so a completion that queues new work does not alter the deque being
    // walked.
    std::deque<PendingTransfer> dropped;
    dropped.swap (pendingTransfers);
    for (auto& t : dropped)
    {
        // Each dropped list hears keyboardNotFound with 0 confirmed; a whenIdle step hears false.
        if (t.done)
            t.done (sysex::status::keyboardNotFound, 0);
        if (t.call)
            t.call (false);
    }
}

void TransferEngine::transferEnded (int status)
{
    // Cleared before the call, so a completion that re-enters cannot run twice.
    if (auto done = std::exchange (runningDone, nullptr))
    {
        done (status, confirmedInRun);
        if (isTransferBusy())
            return; // the completion started the next transfer; its end continues from here
    }
    // With no keyboard, waiting lists are dropped rather than run.
    if (! link.keyboardConnected())
        dropPendingTransfers();
    if (pendingTransfers.empty())
    {
        link.window().transferFinished();
        return;
    }
    const auto next = pendingTransfers.front();
    pendingTransfers.pop_front();
    runTransfer (next);
}

void TransferEngine::countQueue()
{
    // Counts up to the first queueEnd, at most registerCount: a list of three indices gives length
    // 3.
    const int limit = juce::jmin (map.registerCount(), (int) queue.entries.size());
    int n = 0;
    while (n < limit && queue.entries[(size_t) n] != queueEnd)
        ++n;
    queue.length = n;
    link.window().transferProgress (0.0);
}

void TransferEngine::queueFinished()
{
    queue.clear();
    // fullReadEnded is reached only when a full read went to its end; failures clear fullRead
    // without calling it.
    if (fullRead)
    {
        fullRead = false;
        link.fullReadEnded();
    }
    transferEnded (sysex::status::ok);
}

bool TransferEngine::advanceQueue()
{
    const auto entry = queue.entries[(size_t) queue.position];
    // With length 3, reads at positions 0, 1 and 2 advance to 1/3, 2/3 and 3/3; readNext then
    // finds position equal to length and finishes.
    if (entry != queueEnd && queue.position != queue.length)
    {
        ++queue.position;
        if (queue.length > 0)
            link.window().transferProgress ((double) queue.position / (double) queue.length);
        return true;
    }
    return false;
}

void TransferEngine::readNext()
{
    // A keyboard gone between reads ends the list with keyboardNotFound and skips the full read's
    // end step.
    if (! link.keyboardConnected())
    {
        queue.clear();
        fullRead = false;
        transferEnded (sysex::status::keyboardNotFound);
        return;
    }
    const auto entry = queue.entries[(size_t) queue.position];
    if (entry == queueEnd || queue.position == queue.length)
    {
        queueFinished();
        return;
    }
    reading = true; // before the progress starts, so the overlay names the operation
    // Counted only on the list's first request, since clear sets length back to -1.
    if (queue.length == -1)
        countQueue();

    current = entry;
    beingRead = entry;
    // No values go out; the count passes the register's length to the link.
    const int status = link.buildRequest (sysex::request::readRegister, entry, nullptr, map.registerLength (entry));
    if (status == sysex::status::ok)
        link.sendRequest (replyTicks);
    else
        readDone (status);
}

void TransferEngine::readDone (int status)
{
    // Cleared before the next read starts, so that `reading` is true exactly while a read waits.
    reading = false;
    const int finished = current;
    if (status != sysex::status::ok)
    {
        // The rest of this list is abandoned (a failed full read does not run its end step);
        // lists that were waiting behind it still run.
        link.showError (" Param " + juce::String (finished) + " read error", sysex::errorText (status));
        queue.clear();
        fullRead = false;
        wait.answered(); // answered, if with an error: the next list may go
        transferEnded (status);
        return;
    }
    // The words were copied into readBuffer by registerValuesArrived before this call.
    applyRegister (current, readBuffer.data(), map.registerLength (current));
    setKnown (current, true);
    ++confirmedInRun;
    if (advanceQueue())
        readNext();
    else
        queueFinished();
}

void TransferEngine::writeNext()
{
    const auto entry = queue.entries[(size_t) queue.position];
    // A write stops as soon as the keyboard is gone, even with entries left.
    if (link.keyboardConnected() && entry != queueEnd && queue.position != queue.length)
    {
        writing = true; // before the progress starts, so the overlay names the operation
        if (queue.length == -1)
            countQueue();
        writeRegister (entry);
        return;
    }
    // With entries left and no keyboard, the list ends with keyboardNotFound; with the queue
    // exhausted it ends ok.
    const bool complete = entry == queueEnd || queue.position == queue.length;
    queue.clear();
    transferEnded (link.keyboardConnected() || complete ? sysex::status::ok : sysex::status::keyboardNotFound);
}

void TransferEngine::writeDone (int status)
{
    const int finished = current;
    writing = false; // before the next write starts, as for reads
    // A failed write leaves the register unknown, since the keyboard may hold other words.
    setKnown (finished, status == sysex::status::ok);
    if (status == sysex::status::ok)
        ++confirmedInRun;
    // The owner hears each result, whether success or failure.
    if (auto* owner = ownerFor (finished))
        owner->registerWritten (finished, status);

    if (status != sysex::status::ok)
    {
        link.showError (" Param " + juce::String (finished) + " update error", sysex::errorText (status));
        queue.clear();
        wait.answered(); // answered, if with an error: the next list may go
        transferEnded (status);
    }
    else if (advanceQueue())
    {
        writeNext();
    }
    else
    {
        queue.clear();
        transferEnded (sysex::status::ok);
    }
}

void TransferEngine::replyTimedOut()
{
    // The identity request (repeated by the search) and the restart into the boot loader (which
    // expects no reply) end silently; a register transfer or a reset tells the user it failed.
    const bool registerWait = reading || writing;
    const bool wasWrite = writing;
    const int waitedFor = current;
    const bool wasResetting = resetting;
    // The state is captured above before being cleared, because the messages and recovery below
    // depend on what was waiting.
    queue.clear();
    writing = reading = fullRead = resetting = false;
    if (wasWrite)
        setKnown (waitedFor, false); // the keyboard may or may not hold the words sent
    if (wasResetting)
    {
        knownRegisters.fill (false); // the keyboard may or may not have been reset
        link.window().keyboardReleased(); // the keyboard must not stay claimed
    }

    if (registerWait)
        link.showError (" Param " + juce::String (waitedFor) + (wasWrite ? " update error" : " read error"),
                   sysex::noAnswerText());
    else if (wasResetting)
        link.showError (" Error", "[Reset to factory defaults]\n\n" + sysex::noAnswerText());

    // Every timed-out list ends with noAnswerStatus, including the silent cases.
    transferEnded (noAnswerStatus);
}

// ---------------------------------------------------------------------------------------------
// Factory reset

int TransferEngine::resetToFactory()
{
    // The boot loader also accepts the reset.
    if (! link.keyboardConnected() && ! link.bootLoaderConnected())
        return sysex::status::keyboardNotFound;
    if (isTransferBusy())
    {
        // Waits for the running transfer instead of cutting in on its reply.
        pendingTransfers.push_back ({ PendingTransfer::Kind::FactoryReset, {}, {}, {} });
        return sysex::status::ok;
    }
    return sendFactoryReset();
}

int TransferEngine::sendFactoryReset()
{
    // The window hears that the reset started even when the request then fails to build.
    link.window().factoryResetStarted();
    const int status = link.buildRequest (sysex::request::reset, sysex::reset::factory, nullptr, 0);
    if (status != sysex::status::ok)
        return status;
    // Claimed only once the request is built; onFactoryResetDone or replyTimedOut releases it.
    link.window().keyboardClaimed();
    resetting = true;
    link.sendRequest (resetReplyTicks);
    return sysex::status::ok;
}

void TransferEngine::onFactoryResetDone (int status)
{
    resetting = false;
    link.window().keyboardReleased();
    if (status != sysex::status::ok)
    {
        link.showError (" Error", "[Reset to factory defaults]\n\n" + sysex::errorText (status));
        // Lets the next list go even though the reset failed.
        wait.answered();
        transferEnded (status);
        return;
    }
    knownRegisters.fill (false); // every register holds its factory value now
    link.window().factoryResetSucceeded();
    // The full read goes first: lists that waited for the reset run on the fresh settings.
    pendingTransfers.push_front ({ PendingTransfer::Kind::FullRead, {}, {}, {} });
    transferEnded (sysex::status::ok);
}

// ---------------------------------------------------------------------------------------------
// The keyboard comes and goes

void TransferEngine::registerValuesArrived (int status, const uint32_t* words, int count)
{
    if (words != nullptr)
        std::copy_n (words, juce::jlimit (0, (int) readBuffer.size(), count), readBuffer.begin());
    readDone (status);
}

void TransferEngine::keyboardIdentified()
{
    // Lists waiting for an earlier keyboard name registers of its map, not of this one.
    queue.clear();
    reading = writing = fullRead = false;
    // The running completion hears keyboardNotFound with the count confirmed so far, and every
    // register becomes unknown because the new map's registers have not been read.
    if (auto done = std::exchange (runningDone, nullptr))
        done (sysex::status::keyboardNotFound, confirmedInRun);
    dropPendingTransfers();
    knownRegisters.fill (false);
}

void TransferEngine::keyboardLost (bool withReason)
{
    // Without a reason, the request in progress is left to its reply or time-out.
    if (withReason)
    {
        // The operation in progress ends as if the keyboard had said it is gone.
        if (writing)
            writeDone (sysex::status::keyboardNotFound);
        else if (reading)
            readDone (sysex::status::keyboardNotFound);
        else if (resetting)
            onFactoryResetDone (sysex::status::keyboardNotFound);
    }
    // Empty when the call above already ended the list, so no completion runs twice.
    if (auto done = std::exchange (runningDone, nullptr))
        done (sysex::status::keyboardNotFound, confirmedInRun);
    knownRegisters.fill (false);
}

} // namespace dorva
