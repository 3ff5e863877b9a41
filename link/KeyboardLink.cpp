/*
 * Keeps the connection to one keyboard: each timer tick advances the router, counts down the wait
 * for a reply and lets the port search open ports or report the keyboard lost. When the search
 * opens ports, the identity request is built and sent; when it reports a loss, the router, engine
 * and search are all reset. Requests are built into the stored message, whose reply wait is armed
 * before it is sent. Message boxes are queued under boxLock and shown later from
 * handleAsyncUpdate, and the register map is rebuilt from the search's identity whenever the model
 * changes.
 */
#include "link/KeyboardLink.h"

#include "link/RequestBuilder.h"

namespace dorva
{

// ---------------------------------------------------------------------------------------------
// Life cycle

KeyboardLink::KeyboardLink (MidiPortLayer& ports, Notifier& notifier) : portLayer (ports), boxes (notifier)
{
    const auto& ident = search.ident;
    // The map exists before any keyboard has answered, built from the search's current identity.
    map.build ({ ident.firmwareVersion, ident.bootLoaderVersion, ident.keyCount, ident.connectionKind });
}

KeyboardLink::~KeyboardLink()
{
    // Timer and pending updates are stopped before the ports close, so no tick or update runs
    // during teardown.
    stopTimer();
    cancelPendingUpdate();
    inputPump.cancelPendingUpdate();
    closePorts();
}

void KeyboardLink::startPolling()
{
    // The countdown is always cleared; the search restarts only when the timer was not already
    // running.
    engine.replyWait().clearCountdown();
    if (! isTimerRunning())
    {
        search.restart();
        startTimer (pollPeriodMs);
    }
}

void KeyboardLink::closePorts()
{
    if (input != nullptr)
        input->stop();
    input.reset();
    output.reset();
    // Messages that already arrived are dropped under the lock that guards incoming.
    const std::lock_guard<std::mutex> lock (incomingLock);
    incoming.clear();
}

// ---------------------------------------------------------------------------------------------
// Polling tick

void KeyboardLink::timerCallback()
{
    router.tick();
    // A time-out is not reported while reading or writing if the keyboard's ports have vanished;
    // the search reports the loss instead.
    if (engine.replyWait().tick())
    {
        // A keyboard that was unplugged is reported as gone by the search below, not as silent.
        if (! ((engine.isReading() || engine.isWriting()) && ! keyboardPortsPresent()))
            replyTimeout();
    }

    const auto step = search.tick (portLayer, *host);
    if (step.action == KeyboardSearch::Step::Action::Open)
    {
        // Each step must succeed in turn: both ports opened (1) and the identity request built (0)
        // before it is sent.
        if (openInput (step.input) == 1 && openOutput (step.output) == 1
            && buildRequest (sysex::request::identity, 0) == 0)
            sendRequest (replyTicks);
    }
    else if (step.action == KeyboardSearch::Step::Action::Lost)
    {
        // The keyboard is gone. The request waiting for it is not treated as a silent time-out:
        // the disconnect ends it with "Keyboard not found !" so the user learns why it stopped.
        engine.replyWait().answered();
        disconnectKeyboard (true);
    }
}

void KeyboardLink::replyTimeout()
{
    engine.replyWait().stopWaiting();
    engine.replyWait().forgetAwaited();
    // The wait is stopped and forgotten first; the engine hears of the time-out only when the
    // router does not take it.
    if (! router.replyTimedOut())
        engine.replyTimedOut();
}

// ---------------------------------------------------------------------------------------------
// Ports and the keyboard going away

int KeyboardLink::openInput (int index)
{
    if (input != nullptr)
        input->stop();
    input.reset();
    {
        // Whatever the old port delivered belongs to the old connection.
        const std::lock_guard<std::mutex> lock (incomingLock);
        incoming.clear();
    }
    input = portLayer.openInput (index, *this);
    if (input == nullptr)
        return -1;
    // The name is kept so keyboardPortsPresent can tell whether this port is still listed.
    openInputName = portLayer.inputNames()[index];
    input->start();
    return 1;
}

int KeyboardLink::openOutput (int index)
{
    output.reset();
    output = portLayer.openOutput (index);
    // Same 1 / -1 result as openInput.
    return output != nullptr ? 1 : -1;
}

bool KeyboardLink::keyboardPortsPresent() const
{
    // True only while an input is open and its name is still in the port list.
    return input != nullptr && portLayer.inputNames().contains (openInputName);
}

void KeyboardLink::reselectKeyboard()
{
    // The link is marked down before the disconnect, which shows no reason.
    search.setLinkUp (false);
    disconnectKeyboard (false);
}

void KeyboardLink::disconnectKeyboard (bool withReason)
{
    // Router and engine are told before the search forgets the keyboard; pending transfers and the
    // awaited reply go next, and engine flags are cleared after the host has updated.
    router.keyboardLost (withReason);
    search.keyboardConnected = false;
    search.bootLoaderConnected = false;
    engine.keyboardLost (withReason);
    search.forget();
    engine.dropPendingTransfers();
    engine.replyWait().forgetAwaited();
    host->updateForConnection();
    engine.clearFlags();
}

// ---------------------------------------------------------------------------------------------
// Requests

int KeyboardLink::buildRequest (uint8_t code, uint8_t argument, const uint32_t* values, int valueCount)
{
    sysex::BuiltRequest built;
    const int status = sysex::buildRequest ({ search.product, search.ident, map }, code, argument, values,
                                            valueCount, built);
    // Expected product and request code are recorded even when the build fails, and a refusal is
    // posted whatever the status.
    expectedProduct = built.expectedProduct;
    builtRequestCode = code;
    if (built.refusal.isNotEmpty())
        postMessage (built.refusal, true);
    if (status != sysex::status::ok)
        return status;
    // Copy-assigned, never move-assigned: JUCE 7.0.5's MidiMessage move assignment keeps the
    // SysEx buffer of the message it replaces.
    const auto message = juce::MidiMessage::createSysExMessage (built.bytes.data(), built.size);
    request = message;
    const auto* raw = request.getRawData();
    // The raw message must start with F0 and be built.size plus the two framing bytes: 10 built
    // bytes give 12.
    if (raw[0] != sysex::start || request.getRawDataSize() - 2 != built.size)
        return sysex::status::corruptedSysEx;
    return sysex::status::ok;
}

void KeyboardLink::sendRequest (int countdownTicks)
{
    // The wait is armed even with no output open, so such a request still runs out.
    engine.replyWait().sent (sysex::repliesAnswering (builtRequestCode), countdownTicks);
    if (output != nullptr)
        output->send (request);
}

void KeyboardLink::sendAssembledRequest (const juce::MidiMessage& message, uint8_t requestCode,
                                           int countdownTicks)
{
    request = message;
    builtRequestCode = requestCode;
    // An assembled message expects the product the search found.
    expectedProduct = search.product;
    sendRequest (countdownTicks);
}

// ---------------------------------------------------------------------------------------------
// Firmware update

void KeyboardLink::chooseModel (int keyCount, bool sky)
{
    search.chooseModel (keyCount, sky);
    const auto& ident = search.ident;
    // Rebuilt so the register layout follows the chosen model.
    map.build ({ ident.firmwareVersion, ident.bootLoaderVersion, ident.keyCount, ident.connectionKind });
}

int KeyboardLink::startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber)
{
    return router.startFirmwareProgramming (std::move (checkedImage), serialNumber, connectedOverBluetooth());
}

void KeyboardLink::EngineLink::fullReadEnded()
{
    // Global options are inferred before the host learns the read has finished.
    c.assignments.inferGlobalOptions();
    c.host->fullReadFinished();
}

// ---------------------------------------------------------------------------------------------
// Message boxes

void KeyboardLink::showError (const juce::String& titleSuffix, const juce::String& text)
{
    boxes.show (map.modelName() + titleSuffix, text, Notifier::Icon::Warning);
}

void KeyboardLink::postMessage (const juce::String& text, bool isWarning)
{
    {
        const std::lock_guard<std::mutex> lock (boxLock);
        pendingBoxes.push_back ({ text, isWarning });
    }
    triggerAsyncUpdate();
}

void KeyboardLink::handleAsyncUpdate()
{
    std::vector<PendingBox> toShow;
    {
        const std::lock_guard<std::mutex> lock (boxLock);
        // Swapped out under the lock and shown outside it, so a post made while a box is open is
        // not blocked.
        toShow.swap (pendingBoxes);
    }
    for (const auto& box : toShow)
        boxes.show ("Dorva Info", box.text, box.warning ? Notifier::Icon::Warning : Notifier::Icon::Info);
}

} // namespace dorva
