#include "link/KeyboardLink.h"

// The receive path: what the MIDI thread hands over, checked and decoded on the message thread,
// and each reply handed to what waits for it.

namespace dorva
{

namespace
{
const juce::String resetSettingKey { "devToResetFromFwUpgrade" };
} // namespace

void KeyboardLink::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // MIDI thread: copy and hand over. A SysEx longer than the receive area is dropped here, and so
    // is anything beyond a generous backlog, so that a flooding device cannot exhaust memory.
    if (message.isSysEx() && message.getRawDataSize() > sysex::bufferSize)
        return;
    {
        const std::lock_guard<std::mutex> lock (incomingLock);
        if (incoming.size() >= maxIncomingBacklog)
            return;
        incoming.push_back (message);
    }
    inputPump.triggerAsyncUpdate();
}

int KeyboardLink::processIncoming()
{
    // Only what has arrived so far: a device that never stops talking must not keep the message
    // thread here forever. Later messages have triggered the pump again.
    std::deque<juce::MidiMessage> batch;
    {
        const std::lock_guard<std::mutex> lock (incomingLock);
        batch.swap (incoming);
    }
    for (const auto& message : batch)
    {
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();
        if (size > 0 && data[0] == sysex::start)
            receive (data, size);
        else
            handleLiveMessage (message);
    }
    return (int) batch.size();
}

void KeyboardLink::receive (const uint8_t* data, int size)
{
    if (size - 2 <= 0 || size > sysex::bufferSize)
        return;
    std::copy (data, data + size, rx.begin());
    rxSize = size;
    rx[(size_t) size - 1] = sysex::end; // the area always ends in F7, whatever the last byte was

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

    if (p <= 4)
        search.bootLoaderMode = false;
    else if (p == 8 || p == 9 || p == 12 || p == 13 || p == 14)
        search.bootLoaderMode = true;

    // A reply that answers nothing sent (a write result while a read waits, an identity reply
    // during a queue, anything while nothing waits) is dropped like one from another product: it
    // must never complete, advance or start an operation.
    if (! engine.replyWait().accepts (code))
        return;

    if (expectedProduct == 0xFF)
    {
        search.product = p;
        const auto info = sysex::productInfo (p);
        search.ident.keyCount = info.keyCount;
        search.ident.connectionKind = (p == 3 || p == 4) ? 1 : ((p == 12 || p == 13) ? 2 : 0);
        if (! search.ident.viaAdapter)
            search.ident.bluetoothLe = false;
    }
    else if (p != expectedProduct && p != sysex::product::bluetoothModule)
    {
        return;
    }

    // This reply answers the request that waited, whatever its status: the wait ends before the
    // completion runs, so that the completion can start what comes next. A completion that sent
    // a new request has set up that request's own wait.
    auto& wait = engine.replyWait();
    const auto requestsBefore = wait.sentCount();
    wait.answered();
    dispatchReply();
    wait.consumed (code, requestsBefore); // answered: a repeat of it is stray
}

int KeyboardLink::replyCodeOf (uint8_t codeByte) const
{
    if (codeByte == 0x41 && search.ident.connectionKind == 2)
        return sysex::reply::bluetoothBootLoader;
    return codeByte & sysex::codeMask;
}

uint8_t KeyboardLink::rxByte (int offset) const
{
    return juce::isPositiveAndBelow (offset, rxSize) ? rx[(size_t) offset] : 0;
}

int KeyboardLink::dispatchReply()
{
    const uint8_t codeByte = rx[sysex::codeOffset];
    const int code = replyCodeOf (codeByte);

    switch (code)
    {
        case sysex::reply::identity: return decodeIdentity (codeByte);
        case sysex::reply::registerValues: return decodeRegisterValues();

        case sysex::reply::writeResult:
        {
            const int status = rxEndsAt (9) ? rxByte (8) : sysex::status::corruptedSysEx;
            engine.writeDone (status);
            return status;
        }

        case sysex::reply::resetResult: return decodeResetResult();

        case sysex::reply::bootStep: return router.firmwareRun().acknowledge (rx.data(), rxSize);

        case sysex::reply::bluetoothStep: return router.moduleRun().acknowledge (rx.data(), rxSize);

        case sysex::reply::emcTestResult:
        case sysex::reply::intervalResult:
        {
            if (! rxEndsAt (8))
                return sysex::status::corruptedSysEx;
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

int KeyboardLink::decodeIdentity (uint8_t codeByte)
{
    // A damaged identity changes nothing: the search asks again.
    if (! rxEndsAt (29))
        return sysex::status::corruptedSysEx;

    const bool fromBoot = (codeByte & sysex::bootLoaderBit) != 0;
    if (! search.identityFrom (fromBoot))
    {
        router.firmwareRun().secondBootLoaderIdentity(); // a second boot-loader identity during programming
        return sysex::status::wrongSequence;
    }

    search.takeIdentity (rx.data(), fromBoot);
    completeIdentification();
    return sysex::status::ok;
}

void KeyboardLink::completeIdentification()
{
    const bool movedToProgramming = search.ident.fromBootLoader && search.programming == 1;
    search.identified (search.ident.fromBootLoader);
    liveLevel.reset();

    const KeyboardIdentity kid { search.ident.firmwareVersion, search.ident.bootLoaderVersion, search.ident.keyCount,
                                 search.ident.connectionKind };
    engine.keyboardIdentified();
    // The model name and constants follow this identity in either mode (a boot loader's model
    // name is what the firmware update asks the server for).
    map.build (kid);
    host->keyboardIdentified();
    host->updateForConnection();

    if (search.ident.fromBootLoader)
    {
        search.product = (search.ident.bootLoaderVersion > version::bl15 && search.bootLoaderMode) ? 14 : 0;
        if (movedToProgramming && router.firmwareRun().firmwareReady())
            router.firmwareRun().bootLoaderIdentified();
        else if (movedToProgramming)
            host->bootLoaderIdentified();
        return;
    }

    if (search.ident.bootLoaderVersion < version::bl15)
        search.product = 0;
    search.programming = 0;
    router.firmwareRun().normalModeIdentified();
    search.ident.connectionKind = map.identity().connectionKind;
    assignments.resetRecords();
    curves.resetAllCurves (map, image);
    host->modelChanged();

    if (auto* settings = host->userSettings(); settings != nullptr && settings->containsKey (resetSettingKey))
    {
        const auto stored = settings->getValue (resetSettingKey, "NoSerial");
        if (stored != "NoSerial" && stored == search.ident.serialNumber)
        {
            settings->removeValue (resetSettingKey);
            engine.resetToFactory();
            return;
        }
    }
    engine.startFullRead();
}

int KeyboardLink::decodeRegisterValues()
{
    const int n = map.registerLength (engine.registerBeingRead());
    const int checksumOffset = 7 + 5 * n;
    if (n <= 0 || ! rxEndsAt (checksumOffset + 1))
    {
        engine.registerValuesArrived (sysex::status::corruptedSysEx, nullptr, 0);
        return sysex::status::corruptedSysEx;
    }
    std::array<uint32_t, RegisterMap::maxWords> words {};
    for (int i = 0; i < n; ++i)
        words[(size_t) i] = sysex::unpack32 (&rx[(size_t) (7 + 5 * i)]);
    const int status = sysex::checksum (&rx[7], (size_t) (5 * n)) != rx[(size_t) checksumOffset]
                           ? sysex::status::checksumMismatch
                           : sysex::status::ok;
    engine.registerValuesArrived (status, words.data(), n);
    return status;
}

int KeyboardLink::decodeResetResult()
{
    if (! (search.ident.firmwareVersion > version::fw125))
    {
        const int status = rxEndsAt (8) ? rxByte (7) : sysex::status::corruptedSysEx;
        engine.onFactoryResetDone (status);
        return status;
    }

    const int status = rxEndsAt (9) ? rxByte (8) : sysex::status::corruptedSysEx;
    switch (rxByte (7))
    {
        case sysex::reset::factory: engine.onFactoryResetDone (status); return status;
        case sysex::reset::assignments: host->assignmentsResetFinished (status); return status;
        default: break;
    }
    showError (" Error", "[Reset all]\n\n" + sysex::errorText (sysex::status::corruptedSysEx));
    host->keyboardReleased();
    host->keyboardUsable (true);
    engine.clearResetting();
    return sysex::status::corruptedSysEx;
}

void KeyboardLink::handleLiveMessage (const juce::MidiMessage& message)
{
    if (! host->liveMonitorShown())
        return;
    if (const auto level = liveLevel.handle (message.getRawData(), message.getRawDataSize(), assignments,
                                             search.ident.connectionKind == 1))
        host->showLiveLevel (level->controlIndex, level->percent);
}

} // namespace dorva
