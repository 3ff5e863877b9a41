/*
 * Simulates the keyboard's end of the SysEx protocol. A host message enters through
 * receiveFromHost and is recorded. If it is a complete request frame, it is dispatched by its code
 * to a handler that reads or changes the word array of parameter memory laid out by the
 * RegisterMap. Each handler that answers builds its reply with startReply or statusReply and
 * passes it to emit. emit numbers the reply and lets the configured faults rewrite it, drop it,
 * hold it back or unplug after it, then sends it through the virtual ports only while plugged.
 * Held replies wait in a list that tick counts down. One recursive mutex guards all state: public
 * entry points take it, and the ...Locked helpers and handlers expect it to be held already.
 */
#include "sim/KeyboardSimulator.h"

#include "link/SysEx.h"
#include "model/DefaultCurves.h"
#include "sim/ModuleImages.h"

#include <algorithm>
#include <cstdio>

namespace dorva::sim
{

namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;

// handleIdentity resizes its reply to exactly this length and writes fixed offsets up to index 29,
// which holds the F7.
constexpr int identityReplySize = 30;
// A read request must be exactly this long; handleRead answers any other size with
// unexpectedDataNumber.
constexpr int readRequestSize = 14;
// Upper bound on the words in one read request; at five packed bytes per word, 32 words make a
// 160-byte payload.
constexpr int maxReadWords = 32;

// One row of the port-name table: the name a model shows on one link.
struct PortName
{
    KeyboardSimulator::Model model;
    KeyboardSimulator::Link link;
    const char* name;
};

// Dorva has only a Usb row and only Sky models have BluetoothLe rows; adapter links have no rows
// because portNameFor answers them before searching. modelForPortName searches by name alone, so
// each name must appear once.
constexpr PortName portNames[] = {
    { KeyboardSimulator::Model::Dorva, KeyboardSimulator::Link::Usb, "Dorva" },
    { KeyboardSimulator::Model::Dorva25Usb, KeyboardSimulator::Link::Usb, "Dorva25 USB" },
    { KeyboardSimulator::Model::Dorva37Usb, KeyboardSimulator::Link::Usb, "Dorva37 USB" },
    { KeyboardSimulator::Model::DorvaSky25, KeyboardSimulator::Link::Usb, "Dorva Sky 25" },
    { KeyboardSimulator::Model::DorvaSky37, KeyboardSimulator::Link::Usb, "Dorva Sky 37" },
    { KeyboardSimulator::Model::DorvaSky25, KeyboardSimulator::Link::BluetoothLe, "Dorva Sky 25 BLE" },
    { KeyboardSimulator::Model::DorvaSky37, KeyboardSimulator::Link::BluetoothLe, "Dorva Sky 37 BLE" },
};

bool isSky (KeyboardSimulator::Model model)
{
    return model == KeyboardSimulator::Model::DorvaSky25 || model == KeyboardSimulator::Model::DorvaSky37;
}

// Every model except the two 37-key ones counts 25 keys, the first-generation Dorva included.
int keyCountOf (KeyboardSimulator::Model model)
{
    using M = KeyboardSimulator::Model;
    return (model == M::Dorva37Usb || model == M::DorvaSky37) ? 37 : 25;
}

// Factory assignment record of a control: five bytes, the first four in word 0 (low byte first)
// and the fifth in word 1.
std::array<uint8_t, 5> defaultAssignment (int id)
{
    // Ids below pitchMinus are keys, and key id n gets first byte 48 + n, so id 0 gives 48 and id
    // 24 gives 72.
    if (juce::isPositiveAndBelow (id, controlId::pitchMinus))
        return { (uint8_t) (48 + id), 0x01, 0x01, 0x7F, 0x04 };
    switch (id)
    {
        case controlId::pitchMinus: return { 0x80, 0x00, 0x05, 0x7F, 0x04 };
        case controlId::pitchPlus: return { 0x80, 0x00, 0x04, 0x7F, 0x04 };
        case controlId::mod: return { 0x81, 0x00, 0x02, 0x7F, 0x04 };
        case controlId::anaPedal: return { 0x8B, 0x00, 0x02, 0x7F, 0x04 };
        case controlId::octUp:
        case controlId::octDown: return { 0x80, 0x00, 0x00, 0x7F, 0x04 };
        case controlId::sustain: return { 0xC0, 0x00, 0x02, 0x7F, 0x04 };
        case controlId::digPedal: return { 0xC0, 0x00, 0x02, 0xFF, 0x04 };
        // Ids with no factory record get an all-zero record.
        default: return { 0, 0, 0, 0, 0 };
    }
}

// Word w of a 128-entry curve table: four values, the first in the top byte.
uint32_t curveWord (const std::array<uint8_t, 128>& table, int w)
{
    // Word w packs table entries 4w to 4w+3, so 128 entries give words 0 to 31; word 3 holds entry
    // 12 in bits 24 to 31 and entry 15 in bits 0 to 7.
    const auto i = (size_t) w * 4;
    return (uint32_t (table[i]) << 24) | (uint32_t (table[i + 1]) << 16) | (uint32_t (table[i + 2]) << 8)
           | uint32_t (table[i + 3]);
}

// A version as the keyboard reports it: three ASCII characters, e.g. "2.1".
void putVersion (float version, uint8_t* out)
{
    // The zeroed buffer keeps all three copied bytes defined. "%.1f" turns 2.1 into "2.1"; a
    // version of 10 or more would give "10.0", of which only "10." is copied.
    char text[32] {};
    std::snprintf (text, sizeof (text), "%.1f", (double) version);
    for (int i = 0; i < 3; ++i)
        out[i] = (uint8_t) text[i];
}

// Frames shorter than 8 bytes are rejected before the header bytes after the start byte are
// compared.
bool hasHeader (const uint8_t* data, int size)
{
    if (size < 8 || data[0] != sysex::start)
        return false;
    for (size_t i = 0; i < sysex::header.size(); ++i)
        if (data[1 + i] != sysex::header[i])
            return false;
    return true;
}
} // namespace

// keys and skyModel are computed from cfg.model, which works because cfg is declared, and so
// initialised, before them. Memory gets one word for every word of the built map and is then
// filled with factory defaults.
KeyboardSimulator::KeyboardSimulator (VirtualMidiPorts& p, Config config)
    : ports (p), cfg (std::move (config)), keys (keyCountOf (cfg.model)), skyModel (isSky (cfg.model))
{
    map.build ({ cfg.firmwareVersion, cfg.bootLoaderVersion, keys, (uint8_t) (skyModel ? 1 : 0) });
    memory.assign ((size_t) map.totalWords(), 0);
    restoreDefaultsLocked (false);
}

// Removes the port registration that was made with *this before the object is destroyed.
KeyboardSimulator::~KeyboardSimulator() { unplug(); }

juce::String KeyboardSimulator::portNameFor (Model model, Link link)
{
    // Adapter links report the adapter's name whatever the model is.
    if (link == Link::Adapter)
        return "Pellow";
    if (link == Link::AdapterDuo)
        return "Pellow Duo";
    // Only Sky models have Bluetooth; asking for another model's BLE port gives its USB port.
    for (const auto& entry : portNames)
        if (entry.model == model && entry.link == link)
            return entry.name;
    // Second pass: a link with no row for this model falls back to the model's Usb row; a model
    // with no row at all gives an empty string.
    for (const auto& entry : portNames)
        if (entry.model == model && entry.link == Link::Usb)
            return entry.name;
    return {};
}

// Exact-name reverse lookup; adapter names and the boot-loader port name are not in the table, so
// they give ok = false.
KeyboardSimulator::Model KeyboardSimulator::modelForPortName (const juce::String& name, bool& ok)
{
    for (const auto& entry : portNames)
    {
        if (name == entry.name)
        {
            ok = true;
            return entry.model;
        }
    }
    // The returned model carries no meaning when ok is false, so callers must test ok.
    ok = false;
    return Model::Dorva37Usb;
}

// --- Plugging -----------------------------------------------------------------------------------

void KeyboardSimulator::plug()
{
    const Guard guard (lock);
    plugLocked();
}

void KeyboardSimulator::unplug()
{
    const Guard guard (lock);
    unplugLocked();
}

bool KeyboardSimulator::isPlugged() const
{
    const Guard guard (lock);
    return plugId != 0;
}

// Unplug first: plugLocked returns early while plugged, so only after unplugging does it register
// again, under the boot-loader port name.
void KeyboardSimulator::enterBootLoader()
{
    const Guard guard (lock);
    unplugLocked();
    bootLoader = true;
    plugLocked();
}

void KeyboardSimulator::leaveBootLoader()
{
    const Guard guard (lock);
    unplugLocked();
    bootLoader = false;
    plugLocked();
}

bool KeyboardSimulator::inBootLoader() const
{
    const Guard guard (lock);
    return bootLoader;
}

// Idempotent; the name follows the current mode, and the same string is passed for both names of
// the plug.
void KeyboardSimulator::plugLocked()
{
    if (plugId != 0)
        return;
    const auto name = bootLoader ? cfg.bootLoaderPortName : portNameFor (cfg.model, cfg.link);
    plugId = ports.plug (name, name, *this);
}

void KeyboardSimulator::unplugLocked()
{
    if (plugId == 0)
        return;
    ports.unplug (plugId);
    plugId = 0;
}

// --- Faults and timing --------------------------------------------------------------------------

void KeyboardSimulator::addFault (Fault fault)
{
    const Guard guard (lock);
    faults.push_back (fault);
}

// bootPortTicks is set by handleRestart. The && stops the count at zero, so zero means nothing is
// pending; a delay of 2 plugs on the second tick.
void KeyboardSimulator::tick()
{
    const Guard guard (lock);
    if (bootPortTicks > 0 && --bootPortTicks == 0)
        plugLocked();
    // The list is rebuilt, not erased from: erasing move-assigns the later elements, and JUCE
    // 7.0.5's MidiMessage move assignment leaks the SysEx buffer it replaces.
    std::vector<HeldReply> due, waiting;
    // Each held reply loses one tick per call, so a reply held for 1 tick goes out on the next
    // tick.
    for (auto& reply : held)
        (--reply.ticksLeft <= 0 ? due : waiting).push_back (reply);
    held.swap (waiting);
    // Sent after the list is settled: a delivered reply may bring a new request (and new held
    // replies) straight back in on this thread.
    for (const auto& reply : due)
        send (reply.message, reply.unplugAfter);
}

// --- Parameter memory ---------------------------------------------------------------------------

int KeyboardSimulator::wordOffset (int registerIndex, int wordIndex) const
{
    // Registers lie back to back in memory from registerBase. Register r's word w sits at (address
    // - registerBase) / 4 + w; a register at registerBase + 40 gives word 2 at offset 12. A word
    // index outside the register's length gives -1.
    if (! juce::isPositiveAndBelow (wordIndex, map.registerLength (registerIndex)))
        return -1;
    return (int) ((map.registerAddress (registerIndex) - sysex::registerBase) / 4) + wordIndex;
}

uint32_t KeyboardSimulator::word (int registerIndex, int wordIndex) const
{
    const Guard guard (lock);
    const int offset = wordOffset (registerIndex, wordIndex);
    // Reads outside a register give 0 instead of touching memory.
    return offset < 0 ? 0 : memory[(size_t) offset];
}

void KeyboardSimulator::setWord (int registerIndex, int wordIndex, uint32_t value)
{
    const Guard guard (lock);
    const int offset = wordOffset (registerIndex, wordIndex);
    // Writes outside a register are ignored.
    if (offset >= 0)
        memory[(size_t) offset] = value;
}

void KeyboardSimulator::restoreDefaults()
{
    const Guard guard (lock);
    restoreDefaultsLocked (false);
}

void KeyboardSimulator::restoreAssignmentDefaults()
{
    const Guard guard (lock);
    restoreDefaultsLocked (true);
}

// assignmentsOnly limits the reset to Assignment registers, which is the assignment reset. w
// always stays below the register's length, so wordOffset never gives -1 here.
void KeyboardSimulator::restoreDefaultsLocked (bool assignmentsOnly)
{
    for (int r = 0; r < map.registerCount(); ++r)
    {
        if (assignmentsOnly && map.roleOf (r) != Role::Assignment)
            continue;
        for (int w = 0; w < map.registerLength (r); ++w)
            memory[(size_t) wordOffset (r, w)] = defaultWord (r, w);
    }
}

uint32_t KeyboardSimulator::defaultWord (int registerIndex, int wordIndex) const
{
    const Role role = map.roleOf (registerIndex);
    switch (role)
    {
        case Role::UserCurve:
            // Each user-curve register takes the factory curve at its own element index.
            return curveWord (defaultUserCurves[(size_t) map.elementOf (registerIndex)], wordIndex);
        // Every aftertouch-curve register gets the same factory curve.
        case Role::AftertouchCurve: return curveWord (defaultUserCurves[defaultAftertouchCurve], wordIndex);
        case Role::Assignment:
        {
            // Bytes 0 to 3 go into word 0 low byte first and byte 4 into word 1: key id 0 gives
            // word 0 = 0x7F010130 and word 1 = 0x04.
            const auto b = defaultAssignment (map.controlIdOf (map.elementOf (registerIndex)));
            if (wordIndex == 1)
                return b[4];
            return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16)
                   | (uint32_t (b[3]) << 24);
        }
        case Role::GlobalAssignOptions: return 0x210; // aftertouch type 1, first aftertouch value 1
        // Other roles take the map's default for the role.
        default: return map.defaultWord (role);
    }
}

// --- Requests -----------------------------------------------------------------------------------

void KeyboardSimulator::receiveFromHost (const juce::MidiMessage& message)
{
    const Guard guard (lock);
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    // Every message is recorded, including those that are then ignored.
    received.emplace_back (data, data + size);

    // The keyboard acts on a complete frame with its own header only; replies are never requests.
    if (! hasHeader (data, size) || data[size - 1] != sysex::end)
        return;
    // A code byte with any bit outside codeMask set is not treated as a request and gets no
    // answer.
    if ((data[sysex::codeOffset] & ~sysex::codeMask) != 0)
        return;
    handleRequest (data, size);
}

void KeyboardSimulator::handleRequest (const uint8_t* data, int size)
{
    // Identity is answered in both modes; in the boot loader, every other code goes to
    // handleBootLoaderRequest.
    const uint8_t code = data[sysex::codeOffset];
    if (code == sysex::request::identity)
    {
        handleIdentity();
        return;
    }
    if (bootLoader)
    {
        handleBootLoaderRequest (data, size);
        return;
    }
    switch (code)
    {
        case sysex::request::readRegister: handleRead (data, size); break;
        case sysex::request::writeRegister: handleWrite (data, size); break;
        case sysex::request::reset: handleReset (data, size); break;
        case sysex::request::restartToBootLoader: handleRestart (data, size); break;
        case sysex::request::bluetoothStatus:
        case sysex::request::bluetoothConnection: handleBluetoothQuery (code); break;
        case sysex::request::bluetoothStart:
        case sysex::request::bluetoothData:
        case sysex::request::bluetoothFinish: handleModuleProgramming (data, size); break;
        // Unknown codes get no reply, so they use no reply number.
        default: break; // not answered
    }
}

void KeyboardSimulator::handleIdentity()
{
    // startReply has already written the header, product and code. Three serial words, five packed
    // bytes each, fill offsets 7 to 21, which is why the versions begin at 22.
    auto reply = startReply (sysex::reply::identity);
    reply.bytes.resize (identityReplySize);
    auto* out = reply.bytes.data();
    for (size_t i = 0; i < cfg.serial.size(); ++i)
        sysex::pack32 (cfg.serial[i], out + sysex::payloadOffset + 5 * i);
    putVersion (cfg.bootLoaderVersion, out + 22);
    putVersion (cfg.firmwareVersion, out + 25);
    out[28] = 0x00;
    out[29] = sysex::end;
    emit (std::move (reply));
}

void KeyboardSimulator::handleRead (const uint8_t* data, int size)
{
    // A wrong size gets a writeResult status reply naming register 0.
    if (size != readRequestSize)
    {
        emit (statusReply (sysex::reply::writeResult, 0, sysex::status::unexpectedDataNumber));
        return;
    }
    // Layout: word count at payloadOffset, then the packed start address.
    const int count = data[sysex::payloadOffset];
    const uint32_t address = sysex::unpack32 (data + sysex::payloadOffset + 1);
    // end is the first address past the last memory word.
    const uint32_t end = sysex::registerBase + 4u * (uint32_t) map.totalWords();

    int status = sysex::status::ok;
    // The order of the checks decides the status. With 100 words, reading 4 words at the last
    // word's address passes the start check but overruns, so it gets addressOutOfRange; a count of
    // 33 gets unexpectedDataNumber.
    if (address % 4 != 0)
        status = sysex::status::unalignedAddress;
    else if (address < sysex::registerBase || address >= end)
        status = sysex::status::addressOutOfRange;
    else if (count < 1 || count > maxReadWords)
        status = sysex::status::unexpectedDataNumber;
    else if (address + 4u * (uint32_t) count > end)
        status = sysex::status::addressOutOfRange;

    if (status != sysex::status::ok)
    {
        // registerIndexAt gives 0 for addresses outside every register, so such errors name
        // register 0.
        emit (statusReply (sysex::reply::writeResult, registerIndexAt (address), status));
        return;
    }

    auto reply = startReply (sysex::reply::registerValues);
    reply.registerIndex = registerIndexAt (address);
    // The reply holds count words of five bytes each, a checksum over exactly those 5 x count
    // bytes, then F7; 2 words make 10 payload bytes.
    const auto first = (size_t) ((address - sysex::registerBase) / 4);
    reply.bytes.resize ((size_t) (sysex::payloadOffset + 5 * count));
    for (int i = 0; i < count; ++i)
        sysex::pack32 (memory[first + (size_t) i], reply.bytes.data() + sysex::payloadOffset + 5 * i);
    reply.bytes.push_back (sysex::checksum (reply.bytes.data() + sysex::payloadOffset, (size_t) (5 * count)));
    reply.bytes.push_back (sysex::end);
    emit (std::move (reply));
}

void KeyboardSimulator::handleWrite (const uint8_t* data, int size)
{
    // [7] index, [8] count, count packed words, checksum, F7.
    const int index = size > sysex::payloadOffset + 1 ? data[sysex::payloadOffset] : 0;
    const int count = size > sysex::payloadOffset + 2 ? data[sysex::payloadOffset + 1] : -1;
    const uint8_t* words = data + sysex::payloadOffset + 2;

    int status = sysex::status::ok;
    // Expected size is payloadOffset, then the index and count bytes, 5 bytes per word, the
    // checksum and F7; with payloadOffset 7 and count 2 that is 7 + 2 + 10 + 2 = 21.
    if (count < 0 || size != sysex::payloadOffset + 2 + 5 * count + 2)
        status = sysex::status::unexpectedDataNumber;
    else if (index >= map.registerCount())
        status = sysex::status::wrongParameterIndex;
    else if (count != map.registerLength (index))
        status = sysex::status::wrongParameterLength;
    else if (sysex::checksum (words, (size_t) (5 * count)) != words[5 * count])
        status = sysex::status::checksumMismatch;

    // Under a Status fault for this reply memory stays unchanged; the reply is still built with
    // the real status, and applyFaults replaces that status later.
    if (status == sysex::status::ok && refusalForNextReply() == 0)
        for (int i = 0; i < count; ++i)
            memory[(size_t) wordOffset (index, i)] = sysex::unpack32 (words + 5 * i);

    emit (statusReply (sysex::reply::writeResult, index, status));
}

void KeyboardSimulator::handleReset (const uint8_t* data, int size)
{
    auto reply = startReply (sysex::reply::resetResult);

    // Firmware up to and including fw125 takes this path, and its reply has the status at
    // payloadOffset followed by F7.
    if (! (cfg.firmwareVersion > version::fw125))
    {
        // Older firmware knows only the factory reset and has no sub-command.
        if (refusalForNextReply() == 0)
            restoreDefaultsLocked (false);
        reply.statusIndex = sysex::payloadOffset;
        reply.bytes.push_back ((uint8_t) sysex::status::ok);
        reply.bytes.push_back (sysex::end);
        emit (std::move (reply));
        return;
    }

    // A frame too short to carry a sub-command reads as sub 0. The reply echoes sub at
    // payloadOffset, then the status, then F7, and an unknown sub changes nothing.
    const uint8_t sub = size > sysex::payloadOffset + 1 ? data[sysex::payloadOffset] : 0;
    int status = sysex::status::ok;
    const bool refused = refusalForNextReply() != 0;
    if (sub == sysex::reset::factory)
    {
        if (! refused)
            restoreDefaultsLocked (false);
    }
    else if (sub == sysex::reset::assignments)
    {
        if (! refused)
            restoreDefaultsLocked (true);
    }
    else
    {
        status = sysex::status::unknownCommand;
    }

    reply.statusIndex = sysex::payloadOffset + 1;
    reply.bytes.push_back (sub);
    reply.bytes.push_back ((uint8_t) status);
    reply.bytes.push_back (sysex::end);
    emit (std::move (reply));
}

void KeyboardSimulator::handleRestart (const uint8_t* data, int size)
{
    const auto guardBytes = sysex::guardBytes (sysex::request::restartToBootLoader);
    // Without the guard bytes right after payloadOffset the request is ignored and gets no reply.
    if (size < sysex::payloadOffset + 4
        || ! std::equal (guardBytes.begin(), guardBytes.end(), data + sysex::payloadOffset))
        return;
    if (cfg.link != Link::Usb)
    {
        // Over Bluetooth the keyboard refuses to be programmed and stays in normal mode.
        emit (statusReply (sysex::reply::bootStep, -1, sysex::status::bluetoothConnected));
        return;
    }
    // The keyboard restarts without a word; the boot loader comes up on its own port, perhaps late.
    unplugLocked();
    bootLoader = true;
    bootPortTicks = bootSide.portDelayTicks();
    if (bootPortTicks == 0)
        plugLocked();
}

void KeyboardSimulator::setBluetoothModule (const BluetoothModule& m)
{
    const Guard guard (lock);
    module = m;
}

KeyboardSimulator::BluetoothModule KeyboardSimulator::bluetoothModule() const
{
    const Guard guard (lock);
    return module;
}

void KeyboardSimulator::handleBluetoothQuery (uint8_t code)
{
    if (! skyModel)
        return; // a USB model has no module to answer
    const bool info = code == sysex::request::bluetoothStatus;
    auto reply = startReply (info ? sysex::reply::bluetoothInfo : sysex::reply::bluetoothConnection);
    // The product byte names the Bluetooth module instead of the keyboard.
    reply.bytes[sysex::productOffset] = sysex::product::bluetoothModule;
    // Splits a byte into two bytes, low nibble first, so every byte stays below 0x80: 0x42 becomes
    // 0x02, 0x04.
    auto nibbles = [&reply] (uint8_t b)
    {
        reply.bytes.push_back ((uint8_t) (b & 0x0F));
        reply.bytes.push_back ((uint8_t) (b >> 4));
    };
    // Sends 14 bits, low seven first: 200 becomes 0x48, 0x01. Bits above 14 are lost.
    auto value14 = [&reply] (uint16_t v)
    {
        reply.bytes.push_back ((uint8_t) (v & 0x7F));
        reply.bytes.push_back ((uint8_t) ((v >> 7) & 0x7F));
    };
    if (info)
    {
        // The serial is padded with spaces or cut to exactly ten characters, giving 20 nibble
        // bytes. Each version field keeps only its low four bits, so 16 is sent as 0.
        const auto serial = module.serial.paddedRight (' ', 10).substring (0, 10);
        for (int i = 0; i < 10; ++i)
            nibbles ((uint8_t) serial[i]);
        for (int v : { module.firmwareMajor, module.firmwareMinor, module.stackMajor, module.stackMinor })
            reply.bytes.push_back ((uint8_t) (v & 0x0F));
    }
    else
    {
        value14 (module.minInterval);
        value14 (module.maxInterval);
        value14 (module.currentInterval);
        reply.bytes.push_back ((uint8_t) (module.flags & 0x7F));
    }
    reply.bytes.push_back (sysex::end);
    emit (std::move (reply));
}

std::vector<uint8_t> KeyboardSimulator::programmedModuleImage() const
{
    const Guard guard (lock);
    return moduleProgrammed;
}

// A programming run is start (with guard bytes, over USB only), any number of data frames, then
// finish. Data or finish without an open start gets wrongSequence, and every step is acknowledged
// with a bluetoothStep status.
void KeyboardSimulator::handleModuleProgramming (const uint8_t* data, int size)
{
    if (! skyModel)
        return;
    const uint8_t code = data[sysex::codeOffset];
    auto ack = [this] (int status) { emit (statusReply (sysex::reply::bluetoothStep, -1, status)); };
    auto guarded = [data, size] (uint8_t forCode, int at)
    {
        const auto g = sysex::guardBytes (forCode);
        return size >= at + 4 && std::equal (g.begin(), g.end(), data + at);
    };

    if (code == sysex::request::bluetoothStart)
    {
        // The start frame's guard bytes sit one byte after payloadOffset; the finish frame's sit
        // at payloadOffset.
        if (! guarded (code, sysex::payloadOffset + 1))
            return ack (sysex::status::corruptedSysEx);
        if (cfg.link != Link::Usb)
            return ack (sysex::status::bluetoothConnected); // no programming over Bluetooth
        // A new start throws away any partly received image.
        moduleReceiving = true;
        moduleBuffer.clear();
        return ack (sysex::status::ok);
    }
    if (! moduleReceiving)
        return ack (sysex::status::wrongSequence);

    if (code == sysex::request::bluetoothData)
    {
        // [7] count, then count nibble pairs, checksum, F7.
        const int count = size > sysex::payloadOffset ? data[sysex::payloadOffset] : -1;
        // Expected size is payloadOffset, the count byte, 2 x count nibble bytes, the checksum and
        // F7; count 3 with payloadOffset 7 gives 16.
        if (count < 1 || size != sysex::payloadOffset + 1 + 2 * count + 2)
            return ack (sysex::status::unexpectedDataNumber);
        const uint8_t* nibbles = data + sysex::payloadOffset + 1;
        // The checksum is the low seven bits of the sum of the nibble bytes.
        int sum = 0;
        for (int i = 0; i < 2 * count; ++i)
            sum += nibbles[i];
        if ((sum & 0x7F) != nibbles[2 * count])
            return ack (sysex::status::checksumMismatch);
        if (refusalForNextReply() == 0)
            for (int i = 0; i < count; ++i)
                moduleBuffer.push_back ((uint8_t) ((nibbles[2 * i] & 0x0F) | ((nibbles[2 * i + 1] & 0x0F) << 4)));
        return ack (sysex::status::ok);
    }

    // Finish: the image must be whole, and only zero padding may follow it.
    if (! guarded (code, sysex::payloadOffset))
        return ack (sysex::status::corruptedSysEx);
    // Reception closes even when verification fails, so a retry needs a new start.
    moduleReceiving = false;
    const size_t length = moduleImageDeclaredLength (moduleBuffer);
    // The declared length must be at least 8 and no longer than what arrived, and byte 3 must
    // match. Every byte after the declared length must be zero before the buffer is trimmed to
    // that length.
    bool good = length >= 8 && length <= moduleBuffer.size() && moduleBuffer[3] == 0x02;
    for (size_t i = length; good && i < moduleBuffer.size(); ++i)
        good = moduleBuffer[i] == 0;
    if (good)
        moduleBuffer.resize (length);
    // moduleImageVersion gives a negative value for an image it rejects.
    const int version = good ? moduleImageVersion (moduleBuffer) : -1;
    if (version < 0)
        return ack (sysex::status::verificationFailed);
    if (refusalForNextReply() == 0)
    {
        moduleProgrammed = moduleBuffer;
        // The version is split into tens and units: 16 gives firmware 1.6.
        module.firmwareMajor = version / 10;
        module.firmwareMinor = version % 10;
    }
    ack (sysex::status::ok);
}

// --- Replies ------------------------------------------------------------------------------------

uint8_t KeyboardSimulator::productByte() const
{
    const uint8_t product = sysex::productByteFor (keys, skyModel, bootLoader);
    // A newer 25-key USB boot loader calls itself 14 instead of 8.
    if (product == 8 && cfg.bootLoaderVersion > version::bl15)
        return 14;
    return product;
}

KeyboardSimulator::Reply KeyboardSimulator::startReply (uint8_t replyCode) const
{
    Reply reply;
    reply.bytes.reserve (sysex::bufferSize);
    reply.bytes.push_back (sysex::start);
    reply.bytes.insert (reply.bytes.end(), sysex::header.begin(), sysex::header.end());
    // A first-generation keyboard (boot loader below 1.5) is spoken to with product byte 0 and
    // answers in kind; only its identity reply names its own product.
    const bool firstGeneration = ! bootLoader && cfg.bootLoaderVersion < version::bl15;
    reply.bytes.push_back (firstGeneration && replyCode != sysex::reply::identity ? (uint8_t) 0 : productByte());
    // The code byte joins the reply bit, the boot-loader bit in boot-loader mode, and the reply
    // code.
    reply.bytes.push_back ((uint8_t) (sysex::replyBit | (bootLoader ? sysex::bootLoaderBit : 0) | replyCode));
    return reply;
}

// Layout [7] register index, [8] status, F7; without a register index (-1): [7] status, F7.
KeyboardSimulator::Reply KeyboardSimulator::statusReply (uint8_t replyCode, int registerIndex,
                                                        int status) const
{
    auto reply = startReply (replyCode);
    // Without a register index the status goes straight at payloadOffset.
    if (registerIndex >= 0)
    {
        reply.registerIndex = registerIndex;
        reply.bytes.push_back ((uint8_t) registerIndex);
    }
    // Recorded so a Status fault can overwrite this byte.
    reply.statusIndex = (int) reply.bytes.size();
    reply.bytes.push_back ((uint8_t) status);
    reply.bytes.push_back (sysex::end);
    return reply;
}

int KeyboardSimulator::registerIndexAt (uint32_t address) const
{
    // Linear search; an address outside every register gives 0.
    for (int r = 0; r < map.registerCount(); ++r)
    {
        const uint32_t start = map.registerAddress (r);
        if (address >= start && address < start + 4u * (uint32_t) map.registerLength (r))
            return r;
    }
    return 0;
}

void KeyboardSimulator::emit (Reply reply)
{
    // Numbers start at 1 and are assigned before faults are applied, to match Fault::replyNumber;
    // a dropped reply still uses its number.
    const int number = ++repliesSent;
    applyFaults (reply, number);

    bool drop = false, unplugAfter = false;
    int delay = 0;
    for (const auto& f : faults)
    {
        if (f.replyNumber != number)
            continue;
        // Several faults can share a number: Drop wins over Delay, the longest Delay wins, and
        // UnplugAfter combines with either.
        drop = drop || f.kind == FaultKind::Drop;
        unplugAfter = unplugAfter || f.kind == FaultKind::UnplugAfter;
        if (f.kind == FaultKind::Delay)
            delay = std::max (delay, f.value);
    }

    const juce::MidiMessage message (reply.bytes.data(), (int) reply.bytes.size());
    if (drop)
    {
        // A dropped reply can still unplug the keyboard.
        if (unplugAfter)
            unplugLocked();
    }
    else if (delay > 0)
    {
        // The held reply keeps its unplugAfter, so the unplug happens only when it finally goes
        // out.
        held.push_back ({ message, delay, unplugAfter });
    }
    else
    {
        send (message, unplugAfter);
    }
}

void KeyboardSimulator::applyFaults (Reply& reply, int number) const
{
    // Gives the first fault that matches this reply number and kind.
    auto faultOf = [this, number] (FaultKind kind) -> const Fault*
    {
        for (const auto& f : faults)
            if (f.replyNumber == number && f.kind == kind)
                return &f;
        return nullptr;
    };

    // The whole reply is replaced, keeping only the product byte and the boot-loader bit. Because
    // of the else, a Status fault with the same number is skipped here, while Product, Checksum
    // and NoF7 still apply afterwards.
    if (const auto* f = faultOf (FaultKind::StrayWriteResult))
    {
        // A write result nobody asked for, in place of the real reply.
        const uint8_t product = reply.bytes[sysex::productOffset];
        const uint8_t boot = reply.bytes[sysex::codeOffset] & sysex::bootLoaderBit;
        reply.bytes.resize (sysex::payloadOffset);
        reply.bytes[sysex::productOffset] = product;
        reply.bytes[sysex::codeOffset] = (uint8_t) (sysex::replyBit | boot | sysex::reply::writeResult);
        reply.bytes.push_back ((uint8_t) (reply.registerIndex & 0x7F));
        reply.statusIndex = (int) reply.bytes.size();
        reply.bytes.push_back ((uint8_t) f->value);
        reply.bytes.push_back (sysex::end);
    }
    else if (const auto* f = faultOf (FaultKind::Status); f != nullptr && reply.statusIndex >= 0)
    {
        reply.bytes[(size_t) reply.statusIndex] = (uint8_t) f->value;
    }

    if (const auto* f = faultOf (FaultKind::Product))
        reply.bytes[sysex::productOffset] = (uint8_t) f->value;

    if (faultOf (FaultKind::Checksum) != nullptr)
    {
        // The byte before F7. Register-value replies have their checksum raised by one modulo 128,
        // so 0x7F becomes 0x00; other replies have the low bit of their last data byte flipped.
        auto& last = reply.bytes[reply.bytes.size() - 2];
        if ((reply.bytes[sysex::codeOffset] & sysex::codeMask) == sysex::reply::registerValues)
            last = (uint8_t) ((last + 1) & 0x7F);
        else
            last ^= 0x01;
    }

    // juce::MidiMessage keeps raw bytes as given, so a frame without its F7 goes out as it is.
    if (const auto* f = faultOf (FaultKind::NoF7))
    {
        // Applied last, after any checksum change. Value 1 inserts a zero before F7; any other
        // value removes the F7.
        if (f->value == 1)
            reply.bytes.insert (reply.bytes.end() - 1, (uint8_t) 0x00); // checksum intact, F7 one late
        else
            reply.bytes.pop_back();
    }
}

// Looks at repliesSent + 1 because handlers call this before emit raises the counter. A Status
// fault whose value is 0 also gives 0 here, so it does not stop a request from taking effect.
int KeyboardSimulator::refusalForNextReply() const
{
    for (const auto& f : faults)
        if (f.replyNumber == repliesSent + 1 && f.kind == FaultKind::Status)
            return f.value;
    return 0;
}

// Plain MIDI goes straight to send, skipping reply numbering and faults.
void KeyboardSimulator::play (const juce::MidiMessage& message)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    send (message, false);
}

void KeyboardSimulator::send (const juce::MidiMessage& message, bool unplugAfter)
{
    // While unplugged the message is silently lost, but unplugAfter is still honoured.
    if (plugId != 0)
        ports.sendToHost (plugId, message);
    if (unplugAfter)
        unplugLocked();
}

} // namespace dorva::sim
