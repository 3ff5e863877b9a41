/*
 * Runs the keyboard link. A timer alternates a normal-mode port search with a boot-loader one,
 * opens the matched pair of ports and sends an identity request. Input from the MIDI thread is
 * copied into a locked deque and handled later on the message thread. receive checks each SysEx
 * reply against the awaited reply codes and the expected product, then dispatchReply hands it to a
 * decoder. Register lists run one at a time through `queue`, and later lists, calls and factory
 * resets wait in pendingTransfers until transferEnded starts the next. The shared flags reading,
 * writing, resetting and answerPending decide whether the link is busy and how a timeout or a lost
 * keyboard ends the work in progress.
 */
#include "link/MidiController.h"

namespace dorva
{

namespace
{
// Guards the lazy singleton state below. instanceConstructing makes a getInstance call re-entered
// during construction return null instead of building a second controller. instanceCreated makes
// getInstance return null after deleteInstance instead of building a new one.
juce::CriticalSection instanceLock;
MidiController* instance = nullptr;
bool instanceCreated = false;
bool instanceConstructing = false;
// Set by setEnvironment. getInstance builds nothing until both are set.
MidiPortLayer* environmentPorts = nullptr;
Notifier* environmentNotifier = nullptr;

const juce::String bootLoaderPortBrenna { "Brenna BL" };
const juce::String bootLoaderPortLunde { "Lunde BL" };
const juce::String resetSettingKey { "devToResetFromFwUpgrade" };

// Only an exact name counts here, whereas the normal-mode search matches a substring.
bool isBootLoaderPortName (const juce::String& name)
{
    return name == bootLoaderPortBrenna || name == bootLoaderPortLunde;
}

bool isAdapterPortName (const juce::String& name) { return name == "Pellow" || name == "Pellow Duo"; }

// Reads exactly three ASCII characters as a number. For example, the characters '1', '.', '5' give
// 1.5.
float versionFromAscii (const uint8_t* chars)
{
    return juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (chars)), 3).getFloatValue();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

MidiController::MidiController (MidiPortLayer& ports, Notifier& notifier) : portLayer (ports), boxes (notifier)
{
    setName ("midiController");
    // The map is built from the default identity, so register lookups work before any keyboard has
    // answered.
    map.build ({ ident.firmwareVersion, ident.bootLoaderVersion, ident.keyCount, ident.connectionKind });
}

MidiController::~MidiController()
{
    // The timer and both async updaters are stopped before the ports close, so neither a tick nor
    // a pending update is left queued for this object.
    stopTimer();
    cancelPendingUpdate();
    inputPump.cancelPendingUpdate();
    closePorts();
}

void MidiController::setEnvironment (MidiPortLayer& ports, Notifier& notifier)
{
    const juce::ScopedLock sl (instanceLock);
    environmentPorts = &ports;
    environmentNotifier = &notifier;
}

MidiController* MidiController::getInstance()
{
    const juce::ScopedLock sl (instanceLock);
    if (instance != nullptr || instanceCreated || instanceConstructing)
        return instance;
    if (environmentPorts == nullptr || environmentNotifier == nullptr)
        return nullptr;
    instanceConstructing = true;
    instance = new MidiController (*environmentPorts, *environmentNotifier);
    instanceConstructing = false;
    instanceCreated = true;
    return instance;
}

void MidiController::deleteInstance()
{
    MidiController* old = nullptr;
    {
        const juce::ScopedLock sl (instanceLock);
        // The pointer is taken under the lock but deleted outside it, so the destructor's work
        // does not run while instanceLock is held.
        std::swap (old, instance);
    }
    delete old;
}

void MidiController::startPolling()
{
    // Clears any running reply countdown. searchToggle is reset only when the timer was stopped,
    // so the first tick of a new polling run does the normal-mode search.
    countdown = 0;
    if (! isTimerRunning())
    {
        searchToggle = 1;
        startTimer (pollPeriodMs);
    }
}

void MidiController::closePorts()
{
    // The input is stopped before it is released. Anything it already queued is then discarded
    // under incomingLock.
    if (input != nullptr)
        input->stop();
    input.reset();
    output.reset();
    const std::lock_guard<std::mutex> lock (incomingLock);
    incoming.clear();
}

// ---------------------------------------------------------------------------------------------
// Polling tick

void MidiController::timerCallback()
{
    // The firmware programmer, when there is one, is ticked first on every tick.
    if (programmer != nullptr)
        programmer->tick();
    // countdown drops by one per tick. Reaching 0 while an answer is pending is a timeout. For
    // example, a countdown of 3 set by sendRequest expires on the third tick after it.
    if (countdown > 0 && --countdown == 0 && answerPending != 0)
    {
        // A keyboard that was unplugged is reported as gone by the search below, not as silent.
        if (! ((reading || writing) && ! keyboardPortsPresent()))
            replyTimeout();
    }

    // In manual mode with empty lists, the tick only fills the host's lists with every port name
    // and searches nothing.
    if (manualPortMode && host->manualListsEmpty())
    {
        host->setManualPortLists (portLayer.inputNames(), portLayer.outputNames());
        return;
    }

    // searchToggle flips on every tick. A tick that finds it at 1 searches normal-mode ports and
    // the next one searches boot-loader ports, so each search runs every second tick. In manual
    // mode with the link up, the flip still happens but nothing is searched.
    const int old = searchToggle;
    searchToggle = old == 1 ? 0 : 1;
    if (manualPortMode && linkUp)
        return;

    const bool normalSearch = old == 1;
    juce::String key = normalSearch ? juce::String() : bootLoaderPortBrenna;
    // linkUp is reloaded from the flag of the mode being searched. Each search therefore opens
    // ports only when its own mode is not already connected.
    linkUp = normalSearch ? keyboardConnected : bootLoaderConnected;

    int inputIndex = -1, outputIndex = -1;
    bool found = false;

    if (! manualPortMode)
    {
        int inputCount = scanInputs (key);
        // The boot-loader search tries the first boot-loader port name. It falls back to the
        // second only when no input carries the first.
        if (! normalSearch && inputCount < 1)
        {
            key = bootLoaderPortLunde;
            linkUp = bootLoaderConnected;
            inputCount = scanInputs (key);
        }
        if (inputCount >= 1)
        {
            const int outputCount = scanOutputs (key);
            if (outputCount >= 1)
            {
                // The counts differ while the system is still adding or removing ports. The tick
                // returns without opening ports or reporting a loss.
                if (inputCount != outputCount)
                    return; // unequal lists: wait for the system to settle

                // With one keyboard, the selection is always entry 0. The keyboard list and the
                // identity are refreshed, and linkUp is cleared to force a reopen, only when the
                // count changed.
                if (inputCount < 2)
                {
                    selected = 0;
                    if (inputCount != keyboardCount)
                    {
                        host->fillKeyboardList (inputCount, matchedNames);
                        keyboardCount = inputCount;
                        ident = snapshots.front();
                        linkUp = false;
                    }
                }
                else if (inputCount == keyboardCount)
                {
                    // With an unchanged count of several keyboards, the host's choice is clamped
                    // into range: a choice of 5 among 3 keyboards selects 2. A different choice
                    // reopens ports only after reselectKeyboard clears linkUp.
                    selected = juce::jlimit (0, inputCount - 1, host->selectedKeyboard());
                    ident = snapshots[(size_t) selected];
                }
                else
                {
                    // A new count of several keyboards resets the selection to the first one and
                    // forces the ports to be opened again.
                    host->fillKeyboardList (inputCount, matchedNames);
                    keyboardCount = inputCount;
                    selected = 0;
                    ident = snapshots.front();
                    linkUp = false;
                }
                // Inputs and outputs are paired by position, so the nth matching input goes with
                // the nth matching output.
                inputIndex = matchedInputs[(size_t) selected];
                outputIndex = matchedOutputs[(size_t) selected];
                found = true;
            }
        }
    }
    else
    {
        // In manual mode, the scans return the host's chosen port indices rather than counts. A
        // value of -1 means nothing was chosen.
        inputIndex = scanInputs (key);
        if (! normalSearch && inputIndex == -1)
        {
            key = bootLoaderPortLunde;
            linkUp = bootLoaderConnected;
            inputIndex = scanInputs (key);
        }
        outputIndex = scanOutputs (key);
        found = inputIndex != -1 && outputIndex != -1;
    }

    if (found)
    {
        // Ports are opened only when this mode's link is down. The identity request is sent only
        // if both ports opened and the request built. A failure is tried again on this mode's next
        // tick, because linkUp stays false.
        if (! linkUp && inputIndex >= 0 && outputIndex >= 0)
        {
            if (openInput (inputIndex) == 1 && openOutput (outputIndex) == 1
                && buildRequest (sysex::request::identity, 0) == 0)
                sendRequest (replyTicks);
        }
        return;
    }

    // Nothing matched in this mode while it was up, so the keyboard is treated as gone.
    if (linkUp)
    {
        // The keyboard is gone. The request waiting for it is not treated as a silent time-out:
        // the disconnect ends it with "Keyboard not found !" so the user learns why it stopped.
        answerPending = 0;
        countdown = 0;
        linkUp = false;
        disconnectKeyboard (true);
    }
}

// Rebuilds the matched input indices, their names and one identity snapshot per match from the
// current port names. An empty key searches normal-mode ports; a non-empty key accepts only that
// exact name.
int MidiController::scanInputs (const juce::String& bootLoaderKey)
{
    if (manualPortMode)
        return host->manualInputIndex();

    matchedInputs.clear();
    matchedNames.clear();
    snapshots.clear();
    const auto names = portLayer.inputNames();
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        if (bootLoaderKey.isNotEmpty())
        {
            if (name != bootLoaderKey)
                continue;
        }
        else if (isBootLoaderPortName (name))
        {
            // A keyboard in its boot loader hides the normal ports.
            matchedInputs.clear();
            matchedNames.clear();
            snapshots.clear();
            host->fillKeyboardList (0, {});
            return 0;
        }
        else if (name.contains ("Dorva"))
        {
            // The model comes from the port name. A name containing 37 means 37 keys, and any
            // other name containing "Dorva" means 25. A name containing "Sky" counts as BLE unless
            // it also contains "USB", and bootLoaderModeFlag picks connection kind 2 over 1.
            ident.keyCount = name.contains ("37") ? 37 : 25;
            if (name.contains ("Sky"))
            {
                ident.connectionKind = bootLoaderModeFlag ? 2 : 1;
                ident.bluetoothLe = name.contains ("USB") ? false : name.contains ("BLE");
            }
            else
            {
                ident.connectionKind = 0;
                ident.bluetoothLe = false;
            }
        }
        else if (isAdapterPortName (name))
        {
            ident.connectionKind = bootLoaderModeFlag ? 2 : 1;
            ident.bluetoothLe = true;
            ident.viaAdapter = true;
        }
        else
        {
            continue;
        }
        // Each accepted port is added to all three lists together, so index i of matchedInputs,
        // matchedNames and snapshots describes the same port.
        matchedInputs.push_back (i);
        matchedNames.add (name);
        snapshots.push_back (ident);
    }
    return (int) matchedInputs.size();
}

// Output ports are matched the same way, but no identity is recorded. A boot-loader output seen
// during the normal search empties the list and returns 0, as it does for inputs.
int MidiController::scanOutputs (const juce::String& bootLoaderKey)
{
    if (manualPortMode)
        return host->manualOutputIndex();

    matchedOutputs.clear();
    const auto names = portLayer.outputNames();
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        if (bootLoaderKey.isNotEmpty())
        {
            if (name == bootLoaderKey)
                matchedOutputs.push_back (i);
        }
        else if (isBootLoaderPortName (name))
        {
            matchedOutputs.clear();
            return 0;
        }
        else if (name.contains ("Dorva") || isAdapterPortName (name))
        {
            matchedOutputs.push_back (i);
        }
    }
    return (int) matchedOutputs.size();
}

// Returns 1 on success and -1 if the layer opened nothing. The old port is stopped and dropped
// first, and the new port's name is kept for keyboardPortsPresent.
int MidiController::openInput (int index)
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
    openInputName = portLayer.inputNames()[index];
    input->start();
    return 1;
}

int MidiController::openOutput (int index)
{
    output.reset();
    output = portLayer.openOutput (index);
    return output != nullptr ? 1 : -1;
}

// The keyboard counts as present while an input is open and its name is still among the system's
// inputs. The timeout path uses this to leave an unplugged keyboard to the search.
bool MidiController::keyboardPortsPresent() const
{
    return input != nullptr && portLayer.inputNames().contains (openInputName);
}

void MidiController::reselectKeyboard()
{
    // Clearing linkUp lets a later tick open the selected keyboard's ports again. The running
    // operation is not ended through its done handler, but any running completion still receives
    // keyboardNotFound.
    linkUp = false;
    disconnectKeyboard (false);
}

// Tears down the per-keyboard state in this order. The programming runs learn of the loss, then
// the running operation ends and completions get keyboardNotFound. After that the identity, the
// known registers and the waiting transfers are cleared, and the host refreshes last.
void MidiController::disconnectKeyboard (bool withReason)
{
    firmwareRun().keyboardLost (withReason);
    if (withReason)
        bluetoothRun().keyboardLost();
    keyboardConnected = false;
    bootLoaderConnected = false;

    // writing is checked first, then reading, then resetting. The matching handler reports the
    // loss and ends the transfer.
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
    // The handlers above may already have consumed runningDone. std::exchange ensures a completion
    // runs at most once.
    if (auto done = std::exchange (runningDone, nullptr))
        done (sysex::status::keyboardNotFound, confirmedInRun);
    knownRegisters.fill (false);

    ident = Identity {};
    programming = 0;
    dropPendingTransfers();
    awaitedReplies = 0;
    host->updateForConnection();
    // The flags are cleared only after every completion above has run.
    writing = reading = fullRead = resetting = false;
}

// ---------------------------------------------------------------------------------------------
// Requests

int MidiController::buildRequest (uint8_t code, uint8_t argument, const uint32_t* values, int valueCount)
{
    // Builds into a fixed buffer. put drops any byte past its end, and the size check near the end
    // then reports that as corruptedSysEx.
    std::array<uint8_t, sysex::bufferSize> tx {};
    int size = 0;
    auto put = [&tx, &size] (uint8_t b)
    {
        if (size < (int) tx.size())
            tx[(size_t) size++] = b;
    };
    for (auto b : sysex::header)
        put (b);
    // The product byte follows the header, and the code byte follows the product. expectedProduct
    // records which product the reply must carry.
    put (product);
    put (code & sysex::codeMask);
    expectedProduct = product;
    builtRequestCode = code;

    const float fw = ident.firmwareVersion;
    const float bl = ident.bootLoaderVersion;
    // n counts the code byte plus the payload, and it must match what was put. For a register
    // read, that is code 1 + count 1 + address 5 = 7.
    int n = 1;

    auto putGuard = [&] (uint8_t forCode)
    {
        for (auto b : sysex::guardBytes (forCode))
            put (b);
    };

    switch (code)
    {
        case sysex::request::identity:
            // Indices into tx are one below the matching sysex offsets, because the leading start
            // byte is added later by createSysExMessage. The identity request carries product 0.
            // expectedProduct 0xFF lets receive accept a known product and adopt it.
            tx[sysex::productOffset - 1] = 0;
            expectedProduct = 0xFF;
            break;

        case sysex::request::bootStart:
        case sysex::request::bootErase:
        case sysex::request::bootFinish:
        case sysex::request::restartToBootLoader:
        case sysex::request::bluetoothFinish:
            // The Bluetooth finish request needs a boot loader newer than version::bl15. Otherwise
            // it is refused before anything more is put.
            if (code == sysex::request::bluetoothFinish && ! (bl > version::bl15))
                return sysex::status::unknownCommand;
            putGuard (code);
            n = 4;
            break;

        case sysex::request::readRegister:
        {
            // The index must exist, the read must end inside the register area, and the count must
            // equal the register's length. Each failure returns its own status, and nothing is
            // sent.
            if (argument >= map.registerCount())
                return sysex::status::wrongParameterAddress;
            const uint32_t address = map.registerAddress (argument);
            if (address + 4u * (uint32_t) juce::jmax (0, valueCount) > sysex::registerEnd)
                return sysex::status::wrongParameterAddress;
            if (valueCount != map.registerLength (argument))
                return sysex::status::wrongParameterLength;
            // The word count goes first, then the address as five packed bytes.
            put ((uint8_t) valueCount);
            uint8_t packed[5];
            sysex::pack32 (address, packed);
            for (auto b : packed)
                put (b);
            n = 7;
            break;
        }

        case sysex::request::writeRegister:
        {
            // The map validates the values. Its message, if any, is shown later through
            // postMessage.
            const auto check = map.checkRegisterValue (argument, values, valueCount);
            if (check.code != 0)
            {
                if (check.text.isNotEmpty())
                    postMessage (check.text, true);
                return check.code;
            }
            put (argument);
            put ((uint8_t) valueCount);
            // The checksum covers only the packed values, not the index or the count.
            const int first = size;
            for (int i = 0; i < valueCount; ++i)
            {
                uint8_t packed[5];
                sysex::pack32 (values[i], packed);
                for (auto b : packed)
                    put (b);
            }
            put (sysex::checksum (tx.data() + first, (size_t) (size - first)));
            n = 5 * valueCount + 4;
            break;
        }

        case sysex::request::reset:
            // Firmware up to fw125 takes the reset without an argument, so n stays 1. Later
            // firmware adds one byte, which makes n 2.
            if (fw > version::fw125)
            {
                put (argument);
                n = 2;
            }
            break;

        case sysex::request::unusedDebug:
            put (argument & 0x7F);
            n = 2;
            break;

        case sysex::request::calibration:
            // Accepted only on boot loaders newer than bl15, and only for the two argument values
            // listed.
            if (! (bl > version::bl15 && (argument == 0x33 || argument == 0x44)))
                return sysex::status::unknownCommand;
            put (argument);
            n = 2;
            break;

        case sysex::request::bluetoothStart:
            if (! (bl > version::bl15))
                return sysex::status::unknownCommand;
            put (argument & 0x7F);
            putGuard (code);
            n = 5;
            break;

        case sysex::request::bluetoothStatus:
        case sysex::request::bluetoothConnection:
        {
            // For connection kind 2, size is cut back to the code byte's position. The fixed bytes
            // below then overwrite the code byte, the product byte is replaced, and n counts only
            // those fixed bytes.
            if (ident.connectionKind == 2)
            {
                // The module behind a Sky boot loader is asked in the boot loader's own form.
                tx[sysex::productOffset - 1] = sysex::productByteFor (ident.keyCount, true, true);
                size = sysex::codeOffset - 1;
                if (code == sysex::request::bluetoothStatus)
                {
                    for (auto b : { 0x01, 0x00, 0x01 })
                        put ((uint8_t) b);
                    n = 3;
                }
                else
                {
                    for (auto b : { 0x01, 0x02, 0x00, 0x03 })
                        put ((uint8_t) b);
                    n = 4;
                }
            }
            else
            {
                // Otherwise the request keeps its normal form, and the reply is expected from the
                // Bluetooth module's product. The request itself carries that product only when
                // the argument names it.
                if (argument == sysex::product::bluetoothModule)
                    tx[sysex::productOffset - 1] = sysex::product::bluetoothModule;
                expectedProduct = sysex::product::bluetoothModule;
            }
            break;
        }

        default:
            // Firmware and Bluetooth data blocks are assembled by the programming sequences.
            return sysex::status::unknownCommand;
    }

    // A mismatch means put dropped bytes or a case's n disagrees with what it put.
    if (size != (int) sysex::header.size() + 1 + n)
        return sysex::status::corruptedSysEx;
    // Copy-assigned, never move-assigned: JUCE 7.0.5's MidiMessage move assignment keeps the
    // SysEx buffer of the message it replaces.
    const auto built = juce::MidiMessage::createSysExMessage (tx.data(), size);
    request = built;
    const auto* raw = request.getRawData();
    // The built message is checked again. It must start with the SysEx start byte, and its length
    // without the start and end bytes must be the same.
    if (raw[0] != sysex::start || request.getRawDataSize() - 2 != (int) sysex::header.size() + 1 + n)
        return sysex::status::corruptedSysEx;
    return sysex::status::ok;
}

// Every request sent is counted, so receive can tell whether a reply's handler sent another. A
// positive countdown starts a timed wait and replaces the awaited codes. Zero adds its codes to
// those already awaited, without a wait. The wait is set even when no output is open.
void MidiController::sendRequest (int countdownTicks)
{
    ++requestsSent;
    const uint32_t answers = sysex::repliesAnswering (builtRequestCode);
    if (countdownTicks > 0)
    {
        countdown = countdownTicks;
        answerPending = 1;
        awaitedReplies = answers;
    }
    else
    {
        awaitedReplies |= answers; // a query sent without waiting may still be answered
    }
    if (output != nullptr)
        output->send (request);
}

// For messages assembled elsewhere. The reply must carry the current product.
void MidiController::sendAssembledRequest (const juce::MidiMessage& message, uint8_t requestCode,
                                           int countdownTicks)
{
    request = message;
    builtRequestCode = requestCode;
    expectedProduct = product;
    sendRequest (countdownTicks);
}

// ---------------------------------------------------------------------------------------------
// Receive path

void MidiController::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // MIDI thread: copy and hand over. A SysEx longer than the receive area is dropped here, and so
    // is anything beyond a generous backlog, so that a flooding device cannot exhaust memory.
    if (message.isSysEx() && message.getRawDataSize() > sysex::bufferSize)
        return;
    {
        const std::lock_guard<std::mutex> lock (incomingLock);
        // At most maxIncomingBacklog messages wait. Further ones are dropped until the message
        // thread takes the backlog.
        if (incoming.size() >= maxIncomingBacklog)
            return;
        incoming.push_back (message);
    }
    inputPump.triggerAsyncUpdate();
}

int MidiController::processIncoming()
{
    // Only what has arrived so far: a device that never stops talking must not keep the message
    // thread here forever. Later messages have triggered the pump again.
    std::deque<juce::MidiMessage> batch;
    {
        const std::lock_guard<std::mutex> lock (incomingLock);
        // Swapping takes the whole backlog in one step. The lock is held only briefly, and new
        // arrivals go into the emptied deque.
        batch.swap (incoming);
    }
    for (const auto& message : batch)
    {
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();
        // Messages that begin with the SysEx start byte take the reply path. Everything else goes
        // to the live monitor.
        if (size > 0 && data[0] == sysex::start)
            receive (data, size);
        else
            handleLiveMessage (message);
    }
    return (int) batch.size();
}

void MidiController::receive (const uint8_t* data, int size)
{
    // A reply needs at least three bytes and must fit in rx. A two-byte message gives size - 2 = 0
    // and is ignored.
    if (size - 2 <= 0 || size > sysex::bufferSize)
        return;
    std::copy (data, data + size, rx.begin());
    rxSize = size;
    rx[(size_t) size - 1] = sysex::end; // the area always ends in F7, whatever the last byte was

    // The product byte is normalised before any check, so every later comparison sees the
    // normalised value.
    if (rxSize > sysex::productOffset)
        rx[sysex::productOffset] = sysex::normaliseProductByte (rx[sysex::productOffset]);
    if (! sysex::isReply (rx.data(), rxSize))
        return;

    const uint8_t p = rx[sysex::productOffset];
    const int code = replyCodeOf (rx[sysex::codeOffset]);

    // The identity reply names the product every later request carries and every later reply must
    // match. One whose product byte is unknown, or contradicts the reply's own mode (a boot-loader
    // product from normal firmware, or the reverse), is not the keyboard's: it is dropped before
    // anything is learnt from it, and the search asks again.
    if (expectedProduct == 0xFF && code == sysex::reply::identity)
    {
        const auto info = sysex::productInfo (p);
        const bool fromBootLoader = (rx[sysex::codeOffset] & sysex::bootLoaderBit) != 0;
        if (! info.known || info.bootLoader != fromBootLoader)
            return;
    }

    // The listed product bytes set or clear bootLoaderModeFlag, which the port scan and
    // completeIdentification read. Any other value leaves the flag as it was.
    if (p <= 4)
        bootLoaderModeFlag = false;
    else if (p == 8 || p == 9 || p == 12 || p == 13 || p == 14)
        bootLoaderModeFlag = true;

    // A reply that answers nothing sent (a write result while a read waits, an identity reply
    // during a queue, anything while nothing waits) is dropped like one from another product: it
    // must never complete, advance or start an operation.
    if ((awaitedReplies & (uint32_t (1) << code)) == 0)
        return;

    // When an identity was awaited with any product, the reply's product becomes the one later
    // requests carry. The key count and connection kind follow from that product. A link not
    // through the adapter is no longer counted as BLE.
    if (expectedProduct == 0xFF)
    {
        product = p;
        const auto info = sysex::productInfo (p);
        ident.keyCount = info.keyCount;
        ident.connectionKind = (p == 3 || p == 4) ? 1 : ((p == 12 || p == 13) ? 2 : 0);
        if (! ident.viaAdapter)
            ident.bluetoothLe = false;
    }
    else if (p != expectedProduct && p != sysex::product::bluetoothModule)
    {
        // Any other reply must carry either the expected product or the Bluetooth module's
        // product.
        return;
    }

    // This reply answers the request that waited, whatever its status: the wait ends before the
    // completion runs, so that the completion can start what comes next. A completion that sent
    // a new request has set up that request's own wait.
    const auto requestsBefore = requestsSent;
    answerPending = 0;
    countdown = 0;
    dispatchReply();
    if (requestsSent == requestsBefore)
        awaitedReplies &= ~(uint32_t (1) << code); // answered: a repeat of it is stray
}

// On a kind-2 connection, code byte 0x41 is the Bluetooth boot-loader reply. Otherwise the masked
// code byte is the reply code.
int MidiController::replyCodeOf (uint8_t codeByte) const
{
    if (codeByte == 0x41 && ident.connectionKind == 2)
        return sysex::reply::bluetoothBootLoader;
    return codeByte & sysex::codeMask;
}

// Reads past the received size return 0 instead of stale bytes left from an earlier reply.
uint8_t MidiController::rxByte (int offset) const
{
    return juce::isPositiveAndBelow (offset, rxSize) ? rx[(size_t) offset] : 0;
}

int MidiController::dispatchReply()
{
    const uint8_t codeByte = rx[sysex::codeOffset];
    const int code = replyCodeOf (codeByte);

    // receive ignores the status returned here. The decoders report outcomes through their done
    // handlers or the host.
    switch (code)
    {
        case sysex::reply::identity: return decodeIdentity (codeByte);
        case sysex::reply::registerValues: return decodeRegisterValues();

        case sysex::reply::writeResult:
        {
            // The status is byte 8, read only when rxEndsAt accepts 9. Otherwise the write fails
            // as corrupted.
            const int status = rxEndsAt (9) ? rxByte (8) : sysex::status::corruptedSysEx;
            writeDone (status);
            return status;
        }

        case sysex::reply::resetResult: return decodeResetResult();

        case sysex::reply::bootStep: return firmwareRun().acknowledge (rx.data(), rxSize);

        case sysex::reply::bluetoothStep: return bluetoothRun().acknowledge (rx.data(), rxSize);

        case sysex::reply::emcTestResult:
        case sysex::reply::intervalResult:
        {
            if (! rxEndsAt (8))
                return sysex::status::corruptedSysEx;
            // A non-zero byte 7 is an error number shown to the user. The reply still returns ok.
            if (rxByte (7) != 0)
            {
                const juce::String what = code == sysex::reply::emcTestResult
                                              ? "[Error while setting EMC frequency test]"
                                              : "[Error while updating connection interval]";
                showError (" Error", what + "\n\nError " + juce::String (rxByte (7)));
            }
            return sysex::status::ok;
        }

        case sysex::reply::bluetoothInfo:
        {
            // A reply the Bluetooth decoder rejects counts as corrupted and never reaches the
            // host.
            const auto info = bluetooth::decodeModuleInfo (rx.data(), rxSize);
            if (! info)
                return sysex::status::corruptedSysEx;
            host->bluetoothModuleInfo (*info);
            return sysex::status::ok;
        }
        case sysex::reply::bluetoothConnection:
        {
            const auto state = bluetooth::decodeConnectionState (rx.data(), rxSize);
            if (! state)
                return sysex::status::corruptedSysEx;
            host->bluetoothConnectionState (*state);
            return sysex::status::ok;
        }
        case sysex::reply::bluetoothBootLoader:
        {
            const auto reply = bluetooth::decodeBootLoaderModuleReply (rx.data(), rxSize);
            if (reply.malformed)
                return sysex::status::corruptedSysEx;
            if (reply.info)
                host->bluetoothModuleInfo (*reply.info);
            if (reply.statusByte)
                host->bluetoothStatusByte (*reply.statusByte);
            return sysex::status::ok;
        }

        default: return sysex::status::unknownCommand;
    }
}

int MidiController::decodeIdentity (uint8_t codeByte)
{
    // A damaged identity changes nothing: the search asks again.
    if (! rxEndsAt (29))
        return sysex::status::corruptedSysEx;

    // The programming state moves with each identity. Normal firmware resets it to 0, and a first
    // boot-loader identity sets 1. A boot-loader identity while the state is already non-zero is
    // refused with wrongSequence before any identity field changes.
    const bool fromBoot = (codeByte & sysex::bootLoaderBit) != 0;
    if (! fromBoot)
        programming = 0;
    else if (programming == 0)
        programming = 1;
    else
    {
        firmwareRun().secondBootLoaderIdentity(); // a second boot-loader identity during programming
        return sysex::status::wrongSequence;
    }

    juce::String serial;
    // Three 32-bit words, each unpacked from five bytes at offsets 7, 12 and 17, are printed as
    // eight hex digits each: a 24-digit serial.
    for (int w = 0; w < 3; ++w)
        serial << juce::String::formatted ("%08X", (unsigned int) sysex::unpack32 (&rx[(size_t) (7 + 5 * w)]));
    ident.serialNumber = serial;
    // Each version is three ASCII characters, at offsets 22 and 25.
    ident.bootLoaderVersion = versionFromAscii (&rx[22]);
    ident.firmwareVersion = versionFromAscii (&rx[25]);
    ident.fromBootLoader = fromBoot;
    completeIdentification();
    return sysex::status::ok;
}

void MidiController::completeIdentification()
{
    // Read before the flags change. It is true when the identity comes from a boot loader and
    // programming is 1.
    const bool movedToProgramming = ident.fromBootLoader && programming == 1;
    bootLoaderConnected = ident.fromBootLoader;
    keyboardConnected = ! ident.fromBootLoader;
    linkUp = true;
    liveLevel.reset();

    const KeyboardIdentity kid { ident.firmwareVersion, ident.bootLoaderVersion, ident.keyCount,
                                 ident.connectionKind };
    // Lists waiting for an earlier keyboard name registers of its map, not of this one.
    queue.clear();
    // Any running list is abandoned. Its completion and the waiting transfers receive
    // keyboardNotFound.
    reading = writing = fullRead = false;
    if (auto done = std::exchange (runningDone, nullptr))
        done (sysex::status::keyboardNotFound, confirmedInRun);
    dropPendingTransfers();
    knownRegisters.fill (false);
    // The model name and constants follow this identity in either mode (a boot loader's model
    // name is what the firmware update asks the server for).
    map.build (kid);
    host->keyboardIdentified();
    host->updateForConnection();

    if (ident.fromBootLoader)
    {
        // Requests to the boot loader carry product 14 only for a boot loader newer than bl15
        // while bootLoaderModeFlag is set; otherwise they carry 0.
        product = (ident.bootLoaderVersion > version::bl15 && bootLoaderModeFlag) ? 14 : 0;
        // The first boot-loader identity goes to the firmware run when it has firmware ready, and
        // to the host otherwise.
        if (movedToProgramming && firmwareRun().firmwareReady())
            firmwareRun().bootLoaderIdentified();
        else if (movedToProgramming)
            host->bootLoaderIdentified();
        return;
    }

    // Boot loaders older than bl15 get product 0 even in normal mode. Newer ones keep the product
    // that receive adopted.
    if (ident.bootLoaderVersion < version::bl15)
        product = 0;
    programming = 0;
    firmwareRun().normalModeIdentified();
    // After the map is rebuilt, its identity's connection kind replaces the one receive derived
    // from the product byte.
    ident.connectionKind = map.identity().connectionKind;
    assignments.resetRecords();
    curves.resetAllCurves (map, image);
    host->modelChanged();

    // A keyboard whose serial is stored under resetSettingKey gets a factory reset instead of a
    // full read. The key is removed first, so this happens once. The default NoSerial never
    // matches.
    if (auto* settings = host->userSettings(); settings != nullptr && settings->containsKey (resetSettingKey))
    {
        const auto stored = settings->getValue (resetSettingKey, "NoSerial");
        if (stored != "NoSerial" && stored == ident.serialNumber)
        {
            settings->removeValue (resetSettingKey);
            resetToFactory();
            return;
        }
    }
    startFullRead();
}

int MidiController::decodeRegisterValues()
{
    // Decoded against the register last requested: n words of five packed bytes from offset 7,
    // then a checksum byte. With n = 2, the checksum is at offset 17, and rxEndsAt must accept 18.
    const int n = map.registerLength (registerBeingRead);
    const int checksumOffset = 7 + 5 * n;
    int status = sysex::status::ok;
    if (n <= 0 || ! rxEndsAt (checksumOffset + 1))
    {
        status = sysex::status::corruptedSysEx;
    }
    else
    {
        // The words are stored before the checksum is compared. readDone applies them only when
        // the status is ok.
        for (int i = 0; i < n; ++i)
            readBuffer[(size_t) i] = sysex::unpack32 (&rx[(size_t) (7 + 5 * i)]);
        if (sysex::checksum (&rx[7], (size_t) (5 * n)) != rx[(size_t) checksumOffset])
            status = sysex::status::checksumMismatch;
    }
    readDone (status);
    return status;
}

int MidiController::decodeResetResult()
{
    // Firmware up to fw125 puts the status at byte 7 with no reset kind. Later firmware puts the
    // kind at byte 7 and the status at byte 8.
    if (! (ident.firmwareVersion > version::fw125))
    {
        const int status = rxEndsAt (8) ? rxByte (7) : sysex::status::corruptedSysEx;
        onFactoryResetDone (status);
        return status;
    }

    const int status = rxEndsAt (9) ? rxByte (8) : sysex::status::corruptedSysEx;
    switch (rxByte (7))
    {
        case sysex::reset::factory: onFactoryResetDone (status); return status;
        case sysex::reset::assignments: host->assignmentsResetFinished (status); return status;
        default: break;
    }
    showError (" Error", "[Reset all]\n\n" + sysex::errorText (sysex::status::corruptedSysEx));
    host->enablePanelsAfterTransfer();
    host->setPanelsEnabled (true);
    resetting = false;
    return sysex::status::corruptedSysEx;
}

void MidiController::handleLiveMessage (const juce::MidiMessage& message)
{
    if (! host->liveMonitorShown())
        return;
    // Only while the monitor is shown. The level handler is told whether the connection kind is 1.
    if (const auto level = liveLevel.handle (message.getRawData(), message.getRawDataSize(), assignments,
                                             ident.connectionKind == 1))
        host->showLiveLevel (level->controlIndex, level->percent);
}

// ---------------------------------------------------------------------------------------------
// Transfer queue

void MidiController::setRegisterOwner (OwnerPanel panel, RegisterOwner* owner)
{
    // owners is indexed by the panel enum, so each panel has at most one registered owner.
    owners[(size_t) panel] = owner;
}

// Maps a register's role to the panel that shows it. Pedal, aftertouch-curve and misc registers
// map to None when the model's map does not use them.
OwnerPanel MidiController::ownerOf (int index) const
{
    const bool pedalUsed = map.pedalRegistersUsed();
    switch (map.roleOf (index))
    {
        case Role::KeyGain:
        case Role::NoiseFloorAndPedalOffset:
        case Role::AdcSettings: return OwnerPanel::Sensitivity;
        case Role::ExpressionPedalGain: return pedalUsed ? OwnerPanel::Sensitivity : OwnerPanel::None;
        case Role::NoteToNoteLockTime:
        case Role::NoteToAftertouchLockTime:
        case Role::AftertouchPeriodTime:
        case Role::ModPitchPeriodTime:
        case Role::SmoothNoteTriggerTime:
        case Role::NoteOnToNoteOffTime: return OwnerPanel::Timings;
        case Role::GlobalAssignOptions: return OwnerPanel::Assignments;
        case Role::Assignment:
        {
            const int id = map.controlIdOf (map.elementOf (index));
            const bool pedal = id == controlId::anaPedal || id == controlId::digPedal;
            return (! pedal || pedalUsed) ? OwnerPanel::Assignments : OwnerPanel::None;
        }
        case Role::UserCurve:
        case Role::VelocityCurveIndex:
        case Role::OnOffCurveValue: return OwnerPanel::VelocityCurves;
        case Role::AftertouchCurve:
            return map.hasAftertouchCurve() ? OwnerPanel::VelocityCurves : OwnerPanel::None;
        case Role::MiscOptions: return map.miscRegisterUsed() ? OwnerPanel::Misc : OwnerPanel::None;
        case Role::None: break;
    }
    return OwnerPanel::None;
}

// A registered owner wins. Assignments and curves fall back to the controller's own owners; other
// panels yield null, and their registers live only in the image.
RegisterOwner* MidiController::ownerFor (int index)
{
    const auto panel = ownerOf (index);
    if (panel == OwnerPanel::None)
        return nullptr;
    if (auto* owner = owners[(size_t) panel])
        return owner;
    if (panel == OwnerPanel::Assignments)
        return &assignmentOwner;
    if (panel == OwnerPanel::VelocityCurves)
        return &curveOwner;
    return nullptr;
}

const RegisterSlot& MidiController::imageSlot (int index) const
{
    // Out-of-range indices are clamped to the nearest slot. For example, -1 reads slot 0.
    return image[(size_t) juce::jlimit (0, imageSlots - 1, index)];
}

// Indices outside the image are ignored, and at most maxWords words are stored.
void MidiController::setImageWords (int index, const uint32_t* words, int count)
{
    if (! juce::isPositiveAndBelow (index, imageSlots))
        return;
    auto& slot = image[(size_t) index];
    for (int i = 0; i < juce::jmin (count, RegisterMap::maxWords); ++i)
        slot[(size_t) i] = (int32_t) words[i];
}

// Read words go to the image and to the owner. The register is marked unknown here, and readDone
// marks it known afterwards.
void MidiController::applyRegister (int index, const uint32_t* values, int count)
{
    const int length = juce::jmin (count, map.registerLength (index));
    if (length <= 0)
        return;
    setImageWords (index, values, length);
    setKnown (index, false); // a read marks it known once the owner has it
    if (auto* owner = ownerFor (index))
        owner->takeRegister (index, values, length);
}

// Starts from the image's words, so an owner that fills only some of them leaves the rest as
// stored. The result is then written back to the image.
int MidiController::collectRegister (int index)
{
    const int length = map.registerLength (index);
    std::array<uint32_t, RegisterMap::maxWords> words {};
    const auto& slot = imageSlot (index);
    for (int i = 0; i < length; ++i)
        words[(size_t) i] = (uint32_t) slot[(size_t) i];
    if (auto* owner = ownerFor (index))
        owner->fillRegister (index, words.data(), length);
    setImageWords (index, words.data(), length);
    return length;
}

void MidiController::setKnown (int index, bool known)
{
    if (juce::isPositiveAndBelow (index, imageSlots))
        knownRegisters[(size_t) index] = known;
}

bool MidiController::isRegisterKnown (int index) const
{
    return juce::isPositiveAndBelow (index, imageSlots) && knownRegisters[(size_t) index];
}

// Lists, in full-read order, the registers not yet marked known by a successful read or write.
std::vector<uint8_t> MidiController::unreadRegisters() const
{
    std::vector<uint8_t> unread;
    for (auto index : map.fullReadList())
        if (! isRegisterKnown (index))
            unread.push_back (index);
    return unread;
}

// Queued like any transfer. Its completion reports true only if the keyboard is still connected
// and every full-read register is known.
void MidiController::readUnreadRegisters (std::function<void (bool complete)> done)
{
    PendingTransfer t { PendingTransfer::Kind::ReadUnread, {}, {}, {} };
    t.done = [this, done = std::move (done)] (int, int)
    {
        if (done)
            done (keyboardConnected && unreadRegisters().empty());
    };
    runTransfer (t);
}

// Runs call(true) once every earlier transfer has ended, or call(false) if the pending transfers
// are dropped.
void MidiController::whenIdle (std::function<void (bool)> call)
{
    PendingTransfer t { PendingTransfer::Kind::Call, {}, {}, std::move (call) };
    runTransfer (t);
}

// Collects the owner's words into the image. With send, the write is built and awaited. A failure,
// including no keyboard, goes straight to writeDone. Without send, the image is only refreshed.
int MidiController::writeRegister (int index, bool send)
{
    currentRegister = (uint8_t) index;
    const int length = collectRegister (index);
    std::array<uint32_t, RegisterMap::maxWords> words {};
    const auto& slot = imageSlot (index);
    for (int i = 0; i < length; ++i)
        words[(size_t) i] = (uint32_t) slot[(size_t) i];

    if (send)
    {
        if (! keyboardConnected)
        {
            writeDone (sysex::status::keyboardNotFound);
        }
        else
        {
            writing = true;
            const int status = buildRequest (sysex::request::writeRegister, (uint8_t) index, words.data(), length);
            if (status == sysex::status::ok)
                sendRequest (replyTicks);
            else
                writeDone (status);
        }
    }
    return length;
}

// Copies at most one index fewer than the queue holds and ends with queueEnd; further indices are
// dropped. For example, four slots keep three indices and the terminator.
void MidiController::startQueue (const std::vector<uint8_t>& indices)
{
    queue.clear();
    const size_t n = juce::jmin (indices.size(), queue.entries.size() - 1);
    std::copy_n (indices.begin(), n, queue.entries.begin());
    queue.entries[n] = queueEnd;
}

bool MidiController::isTransferBusy() const
{
    // Any request awaiting its answer counts: a list must not cut in on a query's reply either.
    return queue.entries[0] != queueEnd || reading || writing || resetting || answerPending != 0;
}

void MidiController::startRead (const std::vector<uint8_t>& indices, TransferDone done)
{
    runTransfer ({ PendingTransfer::Kind::Read, indices, std::move (done), {} });
}

void MidiController::startWrite (const std::vector<uint8_t>& indices, TransferDone done)
{
    runTransfer ({ PendingTransfer::Kind::Write, indices, std::move (done), {} });
}

void MidiController::startFullRead() { runTransfer ({ PendingTransfer::Kind::FullRead, {}, {}, {} }); }

// When the link is busy, the transfer waits unchanged. Otherwise it runs, and transferEnded later
// passes its completion the status and confirmedInRun, the number of registers read or written
// successfully.
void MidiController::runTransfer (const PendingTransfer& transfer)
{
    if (isTransferBusy())
    {
        pendingTransfers.push_back (transfer);
        return;
    }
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
        // A call runs at once. If it started nothing that keeps the link busy, the transfer ends
        // here; otherwise the started work ends it.
        case PendingTransfer::Kind::Call:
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
        // A reset that cannot be built ends at once through the reset's own failure path.
        case PendingTransfer::Kind::FactoryReset:
            if (const int status = sendFactoryReset(); status != sysex::status::ok)
                onFactoryResetDone (status);
            break;
    }
}

void MidiController::forgetCompletions()
{
    runningDone = nullptr;
    for (auto& t : pendingTransfers)
    {
        t.done = nullptr;
        t.call = nullptr;
    }
}

// The list is swapped out first, so a completion that queues a new transfer adds it to the emptied
// list rather than the one being walked. Each dropped transfer gets keyboardNotFound or false.
void MidiController::dropPendingTransfers()
{
    std::deque<PendingTransfer> dropped;
    dropped.swap (pendingTransfers);
    for (auto& t : dropped)
    {
        if (t.done)
            t.done (sysex::status::keyboardNotFound, 0);
        if (t.call)
            t.call (false);
    }
}

// Reports the running transfer, then starts the next pending one in queued order. With no
// keyboard, every pending transfer is dropped first.
void MidiController::transferEnded (int status)
{
    if (auto done = std::exchange (runningDone, nullptr))
    {
        done (status, confirmedInRun);
        if (isTransferBusy())
            return; // the completion started the next transfer; its end continues from here
    }
    if (! keyboardConnected)
        dropPendingTransfers();
    if (pendingTransfers.empty())
    {
        host->hideProgressSoon();
        return;
    }
    const auto next = pendingTransfers.front();
    pendingTransfers.pop_front();
    runTransfer (next);
}

// The length is counted up to queueEnd and capped at the register count. For example, entries 3,
// 7, end give length 2. Progress restarts at 0.
void MidiController::countQueue()
{
    const int limit = juce::jmin (map.registerCount(), (int) queue.entries.size());
    int n = 0;
    while (n < limit && queue.entries[(size_t) n] != queueEnd)
        ++n;
    queue.length = n;
    host->showProgress (0.0);
}

void MidiController::queueFinished()
{
    queue.clear();
    if (fullRead)
    {
        fullRead = false;
        endOfFullRead();
    }
    transferEnded (sysex::status::ok);
}

// Steps past the entry just done and says whether there was one. Progress is position over length,
// so 3 of 4 done shows 0.75.
bool MidiController::advanceQueue()
{
    const auto entry = queue.entries[(size_t) queue.position];
    if (entry != queueEnd && queue.position != queue.length)
    {
        ++queue.position;
        if (queue.length > 0)
            host->showProgress ((double) queue.position / (double) queue.length);
        return true;
    }
    return false;
}

void MidiController::readNext()
{
    if (! keyboardConnected)
    {
        queue.clear();
        fullRead = false;
        transferEnded (sysex::status::keyboardNotFound);
        return;
    }
    const auto entry = queue.entries[(size_t) queue.position];
    // The list ends at its terminator or at the counted length, whichever comes first.
    if (entry == queueEnd || queue.position == queue.length)
    {
        queueFinished();
        return;
    }
    reading = true; // before the progress starts, so the overlay names the operation
    // The length is counted on the first read of a list, after reading is set.
    if (queue.length == -1)
        countQueue();

    currentRegister = entry;
    registerBeingRead = entry;
    const int status = buildRequest (sysex::request::readRegister, entry, nullptr, map.registerLength (entry));
    if (status == sysex::status::ok)
        sendRequest (replyTicks);
    else
        readDone (status);
}

void MidiController::readDone (int status)
{
    // Cleared before the next read starts, so that `reading` is true exactly while a read waits.
    reading = false;
    const int finished = currentRegister;
    if (status != sysex::status::ok)
    {
        // The rest of this list is abandoned (a failed full read does not run its end step);
        // lists that were waiting behind it still run.
        showError (" Param " + juce::String (finished) + " read error", sysex::errorText (status));
        queue.clear();
        fullRead = false;
        answerPending = 0; // answered, if with an error: the next list may go
        countdown = 0;
        transferEnded (status);
        return;
    }
    // Successful words go to the image and the owner. The register is marked known and counted as
    // confirmed before the next read starts.
    applyRegister (currentRegister, readBuffer.data(), map.registerLength (currentRegister));
    setKnown (currentRegister, true);
    ++confirmedInRun;
    if (advanceQueue())
        readNext();
    else
        queueFinished();
}

// Stops on a lost keyboard or at the list's end. A list cut short by a disconnection ends with
// keyboardNotFound, and a finished list ends with ok.
void MidiController::writeNext()
{
    const auto entry = queue.entries[(size_t) queue.position];
    if (keyboardConnected && entry != queueEnd && queue.position != queue.length)
    {
        writing = true; // before the progress starts, so the overlay names the operation
        if (queue.length == -1)
            countQueue();
        writeRegister (entry, true);
        return;
    }
    const bool complete = entry == queueEnd || queue.position == queue.length;
    queue.clear();
    transferEnded (keyboardConnected || complete ? sysex::status::ok : sysex::status::keyboardNotFound);
}

void MidiController::writeDone (int status)
{
    const int finished = currentRegister;
    writing = false; // before the next write starts, as for reads
    // A failed write marks the register unknown, so a later readUnreadRegisters reads it again.
    // The owner hears every outcome.
    setKnown (finished, status == sysex::status::ok);
    if (status == sysex::status::ok)
        ++confirmedInRun;
    if (auto* owner = ownerFor (finished))
        owner->registerWritten (finished, status);

    if (status != sysex::status::ok)
    {
        showError (" Param " + juce::String (finished) + " update error", sysex::errorText (status));
        queue.clear();
        answerPending = 0; // answered, if with an error: the next list may go
        countdown = 0;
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

void MidiController::endOfFullRead()
{
    assignments.inferGlobalOptions();
    host->fullReadFinished();
}

void MidiController::replyTimeout()
{
    // The identity request (repeated by the search) and the restart into the boot loader (which
    // expects no reply) end silently; a register transfer or a reset tells the user it failed.
    answerPending = 0;
    awaitedReplies = 0;
    // A programming run that waited in vain ends with its own report.
    const bool runWaited = isFirmwareUpdateRunning();
    firmwareRun().replyTimedOut();
    if (runWaited)
        return;
    if (isBluetoothUpdateRunning())
    {
        bluetoothRun().replyTimedOut();
        return;
    }
    // These values are captured before the flags are cleared, because the messages below need
    // them.
    const bool registerWait = reading || writing;
    const bool wasWrite = writing;
    const int waitedFor = currentRegister;
    const bool wasResetting = resetting;
    queue.clear();
    writing = reading = fullRead = resetting = false;
    if (wasWrite)
        setKnown (waitedFor, false); // the keyboard may or may not hold the words sent
    if (wasResetting)
    {
        knownRegisters.fill (false); // the keyboard may or may not have been reset
        host->enablePanelsAfterTransfer(); // the panels must not stay disabled
    }

    if (registerWait)
        showError (" Param " + juce::String (waitedFor) + (wasWrite ? " update error" : " read error"),
                   sysex::noAnswerText());
    else if (wasResetting)
        showError (" Error", "[Reset to factory defaults]\n\n" + sysex::noAnswerText());

    // Every timeout outside a programming run ends the running transfer with noAnswerStatus, so
    // the waiting transfers move on.
    transferEnded (noAnswerStatus);
}

// ---------------------------------------------------------------------------------------------
// Factory reset

int MidiController::resetToFactory()
{
    // Works in either mode. Returns ok whether the reset is sent now or queued behind a busy
    // transfer.
    if (! keyboardConnected && ! bootLoaderConnected)
        return sysex::status::keyboardNotFound;
    if (isTransferBusy())
    {
        // Waits for the running transfer instead of cutting in on its reply.
        pendingTransfers.push_back ({ PendingTransfer::Kind::FactoryReset, {}, {}, {} });
        return sysex::status::ok;
    }
    return sendFactoryReset();
}

// Panels are disabled and resetting is set only after the request has built. The wait uses
// resetReplyTicks instead of replyTicks.
int MidiController::sendFactoryReset()
{
    host->factoryResetStarted();
    const int status = buildRequest (sysex::request::reset, sysex::reset::factory);
    if (status != sysex::status::ok)
        return status;
    host->disablePanelsForTransfer();
    resetting = true;
    sendRequest (resetReplyTicks);
    return sysex::status::ok;
}

// Failure and success both re-enable the panels. Success also forgets every known register and
// puts a full read ahead of the waiting transfers.
void MidiController::onFactoryResetDone (int status)
{
    resetting = false;
    host->enablePanelsAfterTransfer();
    if (status != sysex::status::ok)
    {
        showError (" Error", "[Reset to factory defaults]\n\n" + sysex::errorText (status));
        answerPending = 0;
        countdown = 0;
        transferEnded (status);
        return;
    }
    knownRegisters.fill (false); // every register holds its factory value now
    host->factoryResetSucceeded();
    // The full read goes first: lists that waited for the reset run on the fresh settings.
    pendingTransfers.push_front ({ PendingTransfer::Kind::FullRead, {}, {}, {} });
    transferEnded (sysex::status::ok);
}

// ---------------------------------------------------------------------------------------------
// Message boxes

void MidiController::showError (const juce::String& titleSuffix, const juce::String& text)
{
    // The title is the model name plus the suffix. For example, a failed read of register 12 gives
    // the model name followed by " Param 12 read error".
    boxes.show (map.modelName() + titleSuffix, text, Notifier::Icon::Warning);
}

// The box is queued under boxLock and shown from handleAsyncUpdate, which JUCE calls on the
// message thread.
void MidiController::postMessage (const juce::String& text, bool isWarning)
{
    {
        const std::lock_guard<std::mutex> lock (boxLock);
        pendingBoxes.push_back ({ text, isWarning });
    }
    triggerAsyncUpdate();
}

void MidiController::handleAsyncUpdate()
{
    // The list is swapped out so the boxes are shown without holding the lock. A box posted
    // meanwhile waits for the next update.
    std::vector<PendingBox> toShow;
    {
        const std::lock_guard<std::mutex> lock (boxLock);
        toShow.swap (pendingBoxes);
    }
    for (const auto& box : toShow)
        boxes.show ("Dorva Info", box.text, box.warning ? Notifier::Icon::Warning : Notifier::Icon::Info);
}

} // namespace dorva
