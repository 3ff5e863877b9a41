/*
 * Drives the keyboard simulator the way the program does, over virtual MIDI ports that deliver at
 * once, and checks what comes back byte by byte. Bench plugs the simulated keyboard, opens its
 * single port pair, sends frames built by the helpers below and collects replies through Recorder.
 * The tests cover identity replies, register reads and writes with their status codes, resets,
 * requests left unanswered, the move to the boot loader port, port names and plugging, and faults
 * injected into chosen replies. The port pair must be opened again after a restart or a replug,
 * because old handles stay dead, and a delayed reply only goes out on tick().
 */
#include "sim/KeyboardSimulator.h"

#include "link/SysEx.h"
#include "model/DefaultCurves.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace SimulatorTestsFile
{
namespace
{
using dorva::Role;
using dorva::sim::KeyboardSimulator;
using dorva::sim::VirtualMidiPorts;
using Model = KeyboardSimulator::Model;
using FaultKind = KeyboardSimulator::FaultKind;
using Bytes = std::vector<uint8_t>;
namespace sysex = dorva::sysex;

// Read requests carry byte addresses counted from this base, four per word, as the end computed in
// RefusedReadsReplyWithStatus shows.
constexpr uint32_t base = sysex::registerBase;

// The program's open input: keeps every message that arrives.
class Recorder : public juce::MidiInputCallback
{
public:
    // The lock lets the port's callback and take() run on different threads without racing on the
    // list.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Each message is kept as its complete raw byte sequence, so tests can compare whole
        // replies, header and final F7 included.
        messages.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    std::vector<Bytes> take()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Hands over everything recorded so far and leaves the list empty, so each call returns
        // only what arrived since the previous one.
        return std::exchange (messages, {});
    }

private:
    std::mutex mutex;
    std::vector<Bytes> messages;
};

// Requests always carry product byte 0x00 at index 5 and the request code at index 6, followed by
// the payload and a closing F7; frame (3), for example, is eight bytes long.
Bytes frame (uint8_t code, const Bytes& payload = {})
{
    Bytes bytes { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x00, code };
    for (auto b : payload)
        bytes.push_back (b);
    bytes.push_back (0xF7);
    return bytes;
}

// Each 32-bit word takes five bytes in a message, which is why wordsOf steps through replies five
// bytes at a time.
void appendPacked (Bytes& bytes, uint32_t value)
{
    uint8_t packed[5];
    sysex::pack32 (value, packed);
    bytes.insert (bytes.end(), packed, packed + 5);
}

// Keeps only the low seven bits of the total so it fits in a SysEx data byte: 0x7F plus 0x02 gives
// 0x81, stored as 0x01.
uint8_t sumOf (const uint8_t* data, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[i];
    return (uint8_t) (sum & 0x7F);
}

Bytes identityRequest() { return frame (sysex::request::identity); }

Bytes readRequest (uint32_t address, int count)
{
    // The count is cast straight to a byte, so the out-of-range counts 0 and 33 used in
    // RefusedReadsReplyWithStatus reach the simulator unchanged.
    Bytes payload { (uint8_t) count };
    appendPacked (payload, address);
    return frame (sysex::request::readRegister, payload);
}

// A write of `words` to register `index`; `countByte` overrides the word count the message states.
Bytes writeRequest (int index, const std::vector<uint32_t>& words, int countByte = -1)
{
    // The payload is the register index, the word count and the packed words; a countByte of 2
    // with one word gives a message that claims more than it carries.
    Bytes payload { (uint8_t) index, (uint8_t) (countByte < 0 ? (int) words.size() : countByte) };
    for (auto w : words)
        appendPacked (payload, w);
    // The checksum skips the index and count bytes and covers only the packed words, five bytes
    // for each word written.
    payload.push_back (sumOf (payload.data() + 2, payload.size() - 2));
    return frame (sysex::request::writeRegister, payload);
}

Bytes restartRequest()
{
    // The restart is only taken with these guard bytes after the code;
    // IgnoredRequestsAreRecordedButNotAnswered flips one of them to show that a wrong guard gets
    // no answer.
    const auto guard = sysex::guardBytes (sysex::request::restartToBootLoader);
    return frame (sysex::request::restartToBootLoader, Bytes (guard.begin(), guard.end()));
}

// Replies carry the product byte the keyboard answers with, such as 2 for the default 37-key USB
// model, so expected replies are built with it.
Bytes replyHeader (uint8_t product, uint8_t code) { return { 0xF0, 0x00, 0x20, 0x63, 0x0F, product, code }; }

// Reads five-byte words from index 7 while a whole word still leaves room for the last two bytes,
// so the checksum and F7 are never taken as data. A 32-word reply of 169 bytes stops after the
// word at 162; a 10-byte status reply yields no words.
std::vector<uint32_t> wordsOf (const Bytes& reply)
{
    std::vector<uint32_t> words;
    for (size_t i = 7; i + 5 < reply.size(); i += 5)
        words.push_back (sysex::unpack32 (reply.data() + i));
    return words;
}

// One plugged-in keyboard on immediate virtual ports, with the program's ends opened.
struct Bench
{
    // Plugs first, because open() finds no port until the keyboard is plugged.
    explicit Bench (KeyboardSimulator::Config config = {}) : sim (ports, config)
    {
        sim.plug();
        open();
    }

    // Opens the first (only) port pair, as the program does after a rescan.
    void open()
    {
        // Old handles are dropped first, so after an unplug or a move to the boot loader port
        // nothing keeps talking to the port that went away; with no port present both handles stay
        // empty.
        input.reset();
        output.reset();
        if (ports.inputNames().isEmpty())
            return;
        input = ports.openInput (0, recorder);
        output = ports.openOutput (0);
        // Messages reach the recorder only once the input has been started.
        input->start();
    }

    std::vector<Bytes> exchange (const Bytes& message)
    {
        // Clears earlier traffic so the result holds only what answers this message. With
        // immediate delivery the replies are already recorded when send returns, except those a
        // Delay fault holds back until tick().
        recorder.take();
        output->send (juce::MidiMessage (message.data(), (int) message.size()));
        return recorder.take();
    }

    // The one reply to a request; empty when none or several came back.
    Bytes ask (const Bytes& message)
    {
        auto replies = exchange (message);
        // Treating several replies as none makes a doubled reply fail the caller's comparison
        // instead of passing unnoticed.
        return replies.size() == 1 ? replies.front() : Bytes {};
    }

    std::vector<uint32_t> readRegister (int index)
    {
        const auto& map = sim.registerMap();
        // Asks for the whole register at once, using the map's address and word count for that
        // index, and unpacks the reply into its words.
        return wordsOf (ask (readRequest (map.registerAddress (index), map.registerLength (index))));
    }

    // Declared before the simulator, which is built on these ports; members are destroyed in
    // reverse order, so the port handles go before the recorder they deliver to and before the
    // simulator and ports.
    VirtualMidiPorts ports { VirtualMidiPorts::Delivery::Immediate };
    KeyboardSimulator sim;
    Recorder recorder;
    std::unique_ptr<dorva::MidiInputPort> input;
    std::unique_ptr<dorva::MidiOutputPort> output;
};

// --- Identity -------------------------------------------------------------------------------------

TEST (SimulatorIdentity, ReplyBytesOfUsbModel)
{
    Bench bench; // 37-key USB, firmware 2.1, boot loader 2.0
    const Bytes expected { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x02, 0x40, 0x03, 0x23, 0x24, 0x04, 0x00,
                           0x07, 0x67, 0x2C, 0x15, 0x22, 0x0B, 0x2B, 0x35, 0x26, 0x44, '2',  '.',
                           '0',  '2',  '.',  '1',  0x00, 0xF7 };
    // The whole reply is compared against fixed bytes, and the simulator must have logged exactly
    // the request sent and counted exactly one reply.
    EXPECT_EQ (bench.ask (identityRequest()), expected);
    ASSERT_EQ (bench.sim.requests().size(), 1u);
    EXPECT_EQ (bench.sim.requests()[0], identityRequest());
    EXPECT_EQ (bench.sim.replyCount(), 1);
}

TEST (SimulatorIdentity, ProductAndCodeBytesByModelAndMode)
{
    struct Case
    {
        const char* label;
        Model model;
        float firmware, bootLoader;
        bool inBootLoader;
        uint8_t product, code;
        const char* versions; // boot loader then firmware
    };
    // The six version characters read as boot loader then firmware: boot loader 2.0 and firmware
    // 2.1 give "2.02.1".
    const Case cases[] = {
        { "first generation", Model::Dorva, 1.2f, 1.2f, false, 1, 0x40, "1.21.2" },
        { "first generation boot loader", Model::Dorva, 1.2f, 1.2f, true, 8, 0x60, "1.21.2" },
        { "25 USB", Model::Dorva25Usb, 2.1f, 2.0f, false, 1, 0x40, "2.02.1" },
        { "25 USB boot loader above 1.5", Model::Dorva25Usb, 2.1f, 2.0f, true, 14, 0x60, "2.02.1" },
        { "37 USB boot loader", Model::Dorva37Usb, 2.1f, 2.0f, true, 9, 0x60, "2.02.1" },
        { "Sky 25", Model::DorvaSky25, 2.1f, 2.1f, false, 3, 0x40, "2.12.1" },
        { "Sky 25 boot loader", Model::DorvaSky25, 2.1f, 2.1f, true, '-', 0x60, "2.12.1" },
        { "Sky 37", Model::DorvaSky37, 1.9f, 2.1f, false, 4, 0x40, "2.11.9" },
        { "Sky 37 boot loader", Model::DorvaSky37, 1.9f, 2.1f, true, '.', 0x60, "2.11.9" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Bench bench (KeyboardSimulator::Config::of (c.model, c.firmware, c.bootLoader));
        if (c.inBootLoader)
        {
            // Entering the boot loader moves the keyboard to another port, so the bench has to
            // open the new pair before asking.
            bench.sim.enterBootLoader();
            bench.open();
        }
        const auto reply = bench.ask (identityRequest());
        ASSERT_EQ (reply.size(), 30u);
        EXPECT_EQ (reply[5], c.product);
        EXPECT_EQ (reply[6], c.code);
        // These two words are the same in every case, so they depend on neither the model nor the
        // mode.
        EXPECT_EQ (sysex::unpack32 (&reply[7]), 0x00112233u);
        EXPECT_EQ (sysex::unpack32 (&reply[17]), 0x8899AABBu);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) &reply[22], 6), c.versions);
        EXPECT_EQ (reply[28], 0x00);
        EXPECT_EQ (reply[29], 0xF7);
    }
}

// --- Reading parameter memory -------------------------------------------------------------------------

TEST (SimulatorRegisters, ReadsFactoryDefaults)
{
    Bench bench; // 37-key USB below boot loader 2.05: the 818 key gain variant
    const auto& map = bench.sim.registerMap();

    // Reading 32 words from the base returns the first user curve: 7 header bytes, 5 bytes per
    // word, then checksum and F7, 169 bytes in all, with code 0x47.
    const auto curve1 = bench.ask (readRequest (base, 32));
    ASSERT_EQ (curve1.size(), 7u + 5 * 32 + 2);
    EXPECT_EQ (curve1[6], 0x47);
    EXPECT_EQ (curve1[curve1.size() - 2], sumOf (&curve1[7], 5 * 32));
    const auto words = wordsOf (curve1);
    ASSERT_EQ (words.size(), 32u);
    EXPECT_EQ (words[0], 0x00020406u);
    EXPECT_EQ (words[31], 0x7F7F7F7Fu);
    // Each word packs four curve entries with the first in the top byte: word 0 is 0x00020406, so
    // entries 0 to 3 of the table are 0x00, 0x02, 0x04 and 0x06.
    for (size_t w = 0; w < 32; ++w)
    {
        const auto& table = dorva::defaultUserCurves[0];
        EXPECT_EQ (words[w] >> 24, table[4 * w]) << "word " << w;
        EXPECT_EQ (words[w] & 0xFF, table[4 * w + 3]) << "word " << w;
    }

    EXPECT_EQ (bench.readRegister (map.keyGain (0)), std::vector<uint32_t> { 818 });
    EXPECT_EQ (bench.readRegister (map.indexOf (Role::ExpressionPedalGain)), std::vector<uint32_t> { 818 });
    EXPECT_EQ (bench.readRegister (map.indexOf (Role::GlobalAssignOptions)), std::vector<uint32_t> { 0x210 });
    EXPECT_EQ (bench.readRegister (map.indexOf (Role::MiscOptions)), std::vector<uint32_t> { 4 }); // forwarding on
    // For these roles the reply must equal the map's own default word, whatever that value is.
    for (auto role : { Role::VelocityCurveIndex, Role::NoteToNoteLockTime, Role::NoiseFloorAndPedalOffset,
                       Role::AdcSettings, Role::OnOffCurveValue })
        EXPECT_EQ (bench.readRegister (map.indexOf (role)), std::vector<uint32_t> { map.defaultWord (role) });

    using dorva::NamedControl;
    using Pair = std::vector<uint32_t>;
    // Assignments are two-word registers; the first words for key 0 and key 36 differ only in the
    // low byte, 0x30 against 0x54, which are 36 apart.
    EXPECT_EQ (bench.readRegister (map.assignment (0)), (Pair { 0x7F010130, 4 }));
    EXPECT_EQ (bench.readRegister (map.assignment (36)), (Pair { 0x7F010154, 4 }));
    EXPECT_EQ (bench.readRegister (map.assignment (NamedControl::PitchMinus)), (Pair { 0x7F050080, 4 }));
    EXPECT_EQ (bench.readRegister (map.assignment (NamedControl::AnaPedal)), (Pair { 0x7F02008B, 4 }));
    EXPECT_EQ (bench.readRegister (map.assignment (NamedControl::OctDown)), (Pair { 0x7F000080, 4 }));
    EXPECT_EQ (bench.readRegister (map.assignment (NamedControl::DigPedal)), (Pair { 0xFF0200C0, 4 }));

    // Firmware above 2.05 has an aftertouch curve, starting from the fourth table.
    const auto aftertouch = bench.readRegister (map.indexOf (Role::AftertouchCurve));
    ASSERT_EQ (aftertouch.size(), 32u);
    EXPECT_EQ (aftertouch[31], 0x74767A7Fu);
}

TEST (SimulatorRegisters, DefaultsFollowTheModel)
{
    // A 25-key Sky keyboard has the 930 gain, no pedal registers and no aftertouch curve at 2.0.
    Bench sky (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.0f, 2.1f));
    const auto& skyMap = sky.sim.registerMap();
    EXPECT_EQ (sky.readRegister (skyMap.keyGain (0)), std::vector<uint32_t> { 930 });
    // A role the model lacks has no register at all: indexOf returns the map's absent value
    // instead of an index.
    EXPECT_EQ (skyMap.indexOf (Role::AftertouchCurve), dorva::RegisterMap::absent);
    EXPECT_EQ (sky.readRegister (skyMap.assignment (dorva::NamedControl::Sustain)),
               (std::vector<uint32_t> { 0x7F0200C0, 4 }));

    // A first-generation keyboard: 1023 gain and the map ends with the assignments.
    Bench first (KeyboardSimulator::Config::of (Model::Dorva, 1.2f, 1.2f));
    const auto& firstMap = first.sim.registerMap();
    EXPECT_EQ (first.readRegister (firstMap.keyGain (0)), std::vector<uint32_t> { 1023 });
    // On this model no register follows the assignments, so the last index has the Assignment
    // role.
    EXPECT_EQ (firstMap.roleOf (firstMap.registerCount() - 1), Role::Assignment);
}

TEST (SimulatorRegisters, ReadSpansRegistersByAddress)
{
    Bench bench;
    const auto& map = bench.sim.registerMap();
    // The last word of user curve 4 and the first key gain.
    const auto reply = bench.ask (readRequest (map.registerAddress (map.keyGain (0)) - 4, 2));
    EXPECT_EQ (wordsOf (reply), (std::vector<uint32_t> { 0x74767A7F, 818 }));
    // The checksum covers both packed words, ten bytes in all.
    EXPECT_EQ (reply[reply.size() - 2], sumOf (&reply[7], 10));
}

TEST (SimulatorRegisters, RefusedReadsReplyWithStatus)
{
    Bench bench;
    // One past the last byte of parameter memory: the base plus four bytes for each word in the
    // map.
    const uint32_t end = base + 4u * (uint32_t) bench.sim.registerMap().totalWords();

    // The last word is readable.
    EXPECT_EQ (bench.ask (readRequest (end - 4, 1)).size(), 7u + 5 + 2);

    struct Case
    {
        const char* label;
        uint32_t address;
        int count;
        uint8_t status;
    };
    // The unaligned read with count 0 gets status 4 rather than 3, so alignment is judged before
    // the word count; addresses outside memory, or a span that runs past the end, get 5.
    const Case cases[] = {
        { "unaligned", base + 2, 1, 4 },
        { "below the memory", base - 4, 1, 5 },
        { "at the end", end, 1, 5 },
        { "runs past the end", end - 4, 2, 5 },
        { "unaligned beats the count", base + 1, 0, 4 },
        { "no words", base, 0, 3 },
        { "more than 32 words", base, 33, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto reply = bench.ask (readRequest (c.address, c.count));
        // A refused read is 10 bytes, with code 0x4A and the status at index 8 just before F7.
        ASSERT_EQ (reply.size(), 10u);
        EXPECT_EQ (reply[6], 0x4A);
        EXPECT_EQ (reply[8], c.status);
        EXPECT_EQ (reply[9], 0xF7);
    }
}

// --- Writing ------------------------------------------------------------------------------------------

TEST (SimulatorRegisters, WriteThenReadBack)
{
    Bench bench;
    const auto& map = bench.sim.registerMap();
    const int gain = map.keyGain (5);

    auto expected = replyHeader (2, 0x4A);
    // A write reply echoes the register index, then carries status 0 for success and F7, with no
    // checksum.
    expected.insert (expected.end(), { (uint8_t) gain, 0x00, 0xF7 });
    EXPECT_EQ (bench.ask (writeRequest (gain, { 700 })), expected);
    EXPECT_EQ (bench.readRegister (gain), std::vector<uint32_t> { 700 });
    EXPECT_EQ (bench.sim.word (gain, 0), 700u);
    // Only the addressed register changes; the key gain next to it keeps its default of 818.
    EXPECT_EQ (bench.readRegister (map.keyGain (4)), std::vector<uint32_t> { 818 }); // neighbour untouched

    // A full curve, with values that use every bit of the packed form.
    std::vector<uint32_t> curve;
    for (uint32_t w = 0; w < 32; ++w)
        curve.push_back (0x7F000000u | (w << 16) | (w * 3u));
    const auto reply = bench.ask (writeRequest (map.userCurve (2), curve));
    ASSERT_EQ (reply.size(), 10u);
    EXPECT_EQ (reply[8], 0);
    EXPECT_EQ (bench.readRegister (map.userCurve (2)), curve);

    // setWord changes memory without any message; reading 0xFFFFFFFF back shows that all 32 bits
    // survive the five-byte packing in a reply.
    bench.sim.setWord (gain, 0, 0xFFFFFFFF);
    EXPECT_EQ (bench.readRegister (gain), std::vector<uint32_t> { 0xFFFFFFFF });
}

TEST (SimulatorRegisters, RefusedWritesLeaveMemoryAlone)
{
    struct Case
    {
        const char* label;
        Bytes (*request) (const dorva::RegisterMap&);
        uint8_t status;
    };
    // Each case builds its request from the map because register indexes depend on the model.
    // Status 2 means a bad checksum, 3 a count byte that disagrees with the words sent, 14 a word
    // count wrong for the register, and 13 an index past the map; the last case shows the index is
    // judged before the length.
    const Case cases[] = {
        { "bad checksum",
          [] (const dorva::RegisterMap& map)
          {
              auto r = writeRequest (map.keyGain (0), { 700 });
              // Flipping bit 4 of the checksum keeps it below 0x80, so the frame stays valid SysEx
              // and only the sum is wrong.
              r[r.size() - 2] ^= 0x10;
              return r;
          },
          2 },
        { "count disagrees with the message",
          [] (const dorva::RegisterMap& map) { return writeRequest (map.keyGain (0), { 700 }, 2); }, 3 },
        { "wrong length for the register",
          [] (const dorva::RegisterMap& map) { return writeRequest (map.keyGain (0), { 700, 701 }); }, 14 },
        { "index out of range",
          [] (const dorva::RegisterMap& map) { return writeRequest (map.registerCount(), { 700 }); }, 13 },
        { "index out of range beats length",
          [] (const dorva::RegisterMap& map) { return writeRequest (map.registerCount(), { 7, 7 }); }, 13 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh bench per case, so each refused write is checked against untouched factory
        // memory.
        Bench bench;
        const auto& map = bench.sim.registerMap();
        const auto request = c.request (map);
        const auto reply = bench.ask (request);
        ASSERT_EQ (reply.size(), 10u);
        EXPECT_EQ (reply[6], 0x4A);
        // Index 7 of a write request is the register index, and the refusal echoes it.
        EXPECT_EQ (reply[7], request[7]);
        EXPECT_EQ (reply[8], c.status);
        EXPECT_EQ (bench.sim.word (map.keyGain (0), 0), 818u);
    }
}

// --- Reset --------------------------------------------------------------------------------------------

TEST (SimulatorReset, SubCommandsRestoreTheirRegisters)
{
    struct Case
    {
        const char* label;
        uint8_t sub;
        uint8_t status;
        bool gainRestored, assignmentRestored;
    };
    // Sub-command 0x11 restores every register and 0x22 only the assignments; an unknown
    // sub-command gets status 8 and changes nothing.
    const Case cases[] = {
        { "factory", 0x11, 0, true, true },
        { "assignments", 0x22, 0, false, true },
        { "unknown", 0x33, 8, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Bench bench;
        const auto& map = bench.sim.registerMap();
        const int gain = map.keyGain (0);
        const int assignment = map.assignment (dorva::NamedControl::Sustain);
        // Both words are moved off their defaults directly, so the reset's effect on each shows up
        // separately.
        bench.sim.setWord (gain, 0, 500);
        bench.sim.setWord (assignment, 1, 9);

        auto expected = replyHeader (2, 0x4C);
        // The reply echoes the sub-command before the status.
        expected.insert (expected.end(), { c.sub, c.status, 0xF7 });
        EXPECT_EQ (bench.ask (frame (sysex::request::reset, { c.sub })), expected);
        EXPECT_EQ (bench.sim.word (gain, 0), c.gainRestored ? 818u : 500u);
        EXPECT_EQ (bench.sim.word (assignment, 1), c.assignmentRestored ? 4u : 9u);
    }
}

TEST (SimulatorReset, OldFirmwareResetsWithoutSubCommand)
{
    // A first-generation keyboard takes a reset with no sub-command and answers with the status
    // alone.
    Bench bench (KeyboardSimulator::Config::of (Model::Dorva, 1.2f, 1.2f));
    const auto& map = bench.sim.registerMap();
    bench.sim.setWord (map.keyGain (0), 0, 500);
    bench.sim.setWord (map.userCurve (3), 31, 0);

    // A first-generation keyboard answers with product byte 0, as it is spoken to.
    auto expected = replyHeader (0, 0x4C);
    expected.insert (expected.end(), { 0x00, 0xF7 });
    EXPECT_EQ (bench.ask (frame (sysex::request::reset)), expected);
    EXPECT_EQ (bench.sim.word (map.keyGain (0), 0), 1023u);
    // The reset also restores the fourth user curve, whose last word ends 0x74767A7F here as on
    // the 37-key model.
    EXPECT_EQ (bench.sim.word (map.userCurve (3), 31), 0x74767A7Fu);
}

// --- Requests the keyboard does not answer ------------------------------------------------------------

TEST (SimulatorRequests, IgnoredRequestsAreRecordedButNotAnswered)
{
    Bench bench;
    // Each request is broken in one way: a changed header byte, a missing F7, a reply code used as
    // a request, or a wrong restart guard; frame (3) sends code 3, which gets no answer either.
    Bytes foreignHeader = identityRequest();
    foreignHeader[3] = 0x64;
    Bytes noF7 = identityRequest();
    noF7.pop_back();
    Bytes wrongGuard = restartRequest();
    wrongGuard[9] ^= 0x01;
    auto replyCode = identityRequest();
    replyCode[6] = 0x40;

    const Bytes requests[] = { frame (3), foreignHeader, noF7, replyCode, wrongGuard };
    for (const auto& r : requests)
        EXPECT_TRUE (bench.exchange (r).empty());

    // Every request is logged even though none gets an answer, and the wrong guard leaves the
    // keyboard on its normal port.
    EXPECT_EQ (bench.sim.requests().size(), std::size (requests));
    EXPECT_EQ (bench.sim.replyCount(), 0);
    EXPECT_FALSE (bench.sim.inBootLoader());
    EXPECT_EQ (bench.ports.inputNames(), juce::StringArray ("Dorva37 USB"));
}

// --- Boot loader ------------------------------------------------------------------------------------

TEST (SimulatorBootLoader, RestartMovesToTheBootLoaderPort)
{
    Bench bench;
    // The restart gets no reply; the keyboard leaves its port and shows up under the boot loader
    // port name for both directions.
    EXPECT_TRUE (bench.exchange (restartRequest()).empty());
    EXPECT_TRUE (bench.sim.inBootLoader());
    EXPECT_EQ (bench.ports.inputNames(), juce::StringArray ("Brenna BL"));
    EXPECT_EQ (bench.ports.outputNames(), juce::StringArray ("Brenna BL"));

    // The old handles point at the port that went away, so the bench opens the boot loader pair
    // before asking.
    bench.open();
    const auto identity = bench.ask (identityRequest());
    ASSERT_EQ (identity.size(), 30u);
    EXPECT_EQ (identity[5], 9);
    EXPECT_EQ (identity[6], 0x60);

    // The boot loader answers with the product byte it was addressed with; it erases only after
    // a start and knows none of the normal firmware's requests.
    const auto erase = sysex::guardBytes (sysex::request::bootErase);
    auto outOfOrder = replyHeader (0, 0x62);
    outOfOrder.insert (outOfOrder.end(), { (uint8_t) sysex::status::wrongSequence, 0xF7 });
    EXPECT_EQ (bench.ask (frame (sysex::request::bootErase, { erase[0], erase[1], erase[2] })), outOfOrder);
    auto unknown = replyHeader (0, 0x62);
    unknown.insert (unknown.end(), { (uint8_t) sysex::status::unknownCommand, 0xF7 });
    EXPECT_EQ (bench.ask (readRequest (base, 1)), unknown);

    // Leaving the boot loader puts the normal port name back.
    bench.sim.leaveBootLoader();
    EXPECT_FALSE (bench.sim.inBootLoader());
    EXPECT_EQ (bench.ports.inputNames(), juce::StringArray ("Dorva37 USB"));
}

// --- Ports ------------------------------------------------------------------------------------------

TEST (SimulatorPorts, NamesByModelAndLink)
{
    using Link = KeyboardSimulator::Link;
    struct Case
    {
        Model model;
        Link link;
        const char* name;
        bool reversible;
    };
    const Case cases[] = {
        { Model::Dorva, Link::Usb, "Dorva", true },
        { Model::Dorva25Usb, Link::Usb, "Dorva25 USB", true },
        { Model::Dorva37Usb, Link::Usb, "Dorva37 USB", true },
        { Model::DorvaSky25, Link::Usb, "Dorva Sky 25", true },
        { Model::DorvaSky37, Link::Usb, "Dorva Sky 37", true },
        { Model::DorvaSky25, Link::BluetoothLe, "Dorva Sky 25 BLE", true },
        { Model::DorvaSky37, Link::BluetoothLe, "Dorva Sky 37 BLE", true },
        { Model::DorvaSky37, Link::Adapter, "Pellow", false },
        { Model::Dorva25Usb, Link::AdapterDuo, "Pellow Duo", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (KeyboardSimulator::portNameFor (c.model, c.link), c.name);
        // ok starts out opposite to the expected answer, so the check fails unless
        // modelForPortName sets it in both directions.
        bool ok = ! c.reversible;
        const auto model = KeyboardSimulator::modelForPortName (c.name, ok);
        EXPECT_EQ (ok, c.reversible);
        if (c.reversible)
        {
            EXPECT_EQ (model, c.model);
        }
    }

    // A known port name with text after it is not taken as that model.
    bool ok = true;
    KeyboardSimulator::modelForPortName ("Dorva37 USB MIDI 1", ok);
    EXPECT_FALSE (ok);
}

TEST (SimulatorPorts, PluggingControlsWhatTheProgramSees)
{
    VirtualMidiPorts ports;
    auto config = KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f);
    config.link = KeyboardSimulator::Link::Adapter;
    KeyboardSimulator sim (ports, config);
    // A new simulator starts unplugged and shows no ports; Bench plugs in its constructor.
    EXPECT_FALSE (sim.isPlugged());
    EXPECT_TRUE (ports.inputNames().isEmpty());

    sim.plug();
    // A second plug while plugged adds no second port pair.
    sim.plug(); // already plugged: still one port pair
    EXPECT_EQ (ports.inputNames(), juce::StringArray ("Pellow"));
    EXPECT_EQ (ports.outputNames(), juce::StringArray ("Pellow"));

    sim.unplug();
    EXPECT_FALSE (sim.isPlugged());
    EXPECT_TRUE (ports.inputNames().isEmpty());
    EXPECT_TRUE (ports.outputNames().isEmpty());
}

TEST (SimulatorPorts, UnpluggedKeyboardReceivesNothing)
{
    Bench bench;
    bench.sim.unplug();
    EXPECT_TRUE (bench.exchange (identityRequest()).empty());
    // While unplugged the simulator does not even log the request.
    EXPECT_TRUE (bench.sim.requests().empty());

    // Plugged back in, the old port handles stay dead; a fresh open works again.
    bench.sim.plug();
    // The handles opened before the unplug stay dead after the replug; only a fresh open reaches
    // the keyboard.
    EXPECT_TRUE (bench.exchange (identityRequest()).empty());
    bench.open();
    EXPECT_EQ (bench.ask (identityRequest()).size(), 30u);
}

// --- Faults -------------------------------------------------------------------------------------------

TEST (SimulatorFaults, DropAndDelay)
{
    Bench bench;
    // A fault names the reply it hits by number and, for Delay, how many ticks it holds that reply
    // back: reply 1 is dropped and reply 3 waits two ticks.
    bench.sim.addFault ({ FaultKind::Drop, 1 });
    bench.sim.addFault ({ FaultKind::Delay, 3, 2 });

    EXPECT_TRUE (bench.exchange (identityRequest()).empty()); // 1: dropped
    EXPECT_EQ (bench.exchange (identityRequest()).size(), 1u); // 2
    EXPECT_TRUE (bench.exchange (readRequest (base, 1)).empty()); // 3: held back
    // replyCount counts the replies the simulator produced, including the dropped one and the held
    // one.
    EXPECT_EQ (bench.sim.replyCount(), 3);

    bench.sim.tick();
    EXPECT_TRUE (bench.recorder.take().empty());
    // The held reply comes out on the second tick only once, and it is the read's reply with code
    // 0x47.
    bench.sim.tick();
    const auto late = bench.recorder.take();
    ASSERT_EQ (late.size(), 1u);
    EXPECT_EQ (late[0][6], 0x47);
    bench.sim.tick();
    EXPECT_TRUE (bench.recorder.take().empty());
}

TEST (SimulatorFaults, EachKindChangesTheReplyAsDescribed)
{
    enum class Ask
    {
        Identity,
        Read,
        Write
    };
    struct Case
    {
        const char* label;
        FaultKind kind;
        int value;
        Ask ask;
        void (*change) (Bytes& clean, int gainIndex);
    };
    // A Checksum fault bumps a read's sum by one within seven bits, flips the low bit of the
    // status in a write reply, which has no checksum, and flips the byte before F7 in an identity.
    // NoF7 with value 1 puts a zero byte before F7 instead of dropping it. StrayWriteResult sends
    // a write reply with the value as its status, echoing the register index for a read and 0 for
    // an identity.
    const Case cases[] = {
        { "checksum of a read", FaultKind::Checksum, 0, Ask::Read,
          [] (Bytes& b, int)
          {
              auto& sum = b[b.size() - 2];
              sum = (uint8_t) ((sum + 1) & 0x7F);
          } },
        { "checksum of a write reply", FaultKind::Checksum, 0, Ask::Write,
          [] (Bytes& b, int) { b[8] ^= 0x01; } },
        { "checksum of an identity", FaultKind::Checksum, 0, Ask::Identity,
          [] (Bytes& b, int) { b[28] ^= 0x01; } },
        { "no F7", FaultKind::NoF7, 0, Ask::Identity, [] (Bytes& b, int) { b.pop_back(); } },
        { "no F7 on a read", FaultKind::NoF7, 0, Ask::Read, [] (Bytes& b, int) { b.pop_back(); } },
        { "status of a write reply", FaultKind::Status, 9, Ask::Write, [] (Bytes& b, int) { b[8] = 9; } },
        { "status of a read leaves it alone", FaultKind::Status, 5, Ask::Read, [] (Bytes&, int) {} },
        { "extra byte where F7 belongs", FaultKind::NoF7, 1, Ask::Read,
          [] (Bytes& b, int) { b.insert (b.end() - 1, 0x00); } },
        { "stray write result instead of an identity", FaultKind::StrayWriteResult, 5, Ask::Identity,
          [] (Bytes& b, int) { b = { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x02, 0x4A, 0x00, 0x05, 0xF7 }; } },
        { "stray write result instead of a read", FaultKind::StrayWriteResult, 2, Ask::Read,
          [] (Bytes& b, int gain)
          {
              b = { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x02, 0x4A, (uint8_t) gain, 0x02, 0xF7 };
          } },
        { "product", FaultKind::Product, 0x7E, Ask::Identity, [] (Bytes& b, int) { b[5] = 0x7E; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Bench bench;
        const auto& map = bench.sim.registerMap();
        const int gain = map.keyGain (2);
        const Bytes request = c.ask == Ask::Identity ? identityRequest()
                              : c.ask == Ask::Read   ? readRequest (map.registerAddress (gain), 1)
                                                     : writeRequest (gain, { 818 });

        // Reply 2 carries the fault; replies 1 and 3 show it touches only its own reply.
        bench.sim.addFault ({ c.kind, 2, c.value });
        const auto clean = bench.ask (request);
        ASSERT_FALSE (clean.empty());
        auto expected = clean;
        // The gain index is passed on because a stray write result in place of a read echoes that
        // index.
        c.change (expected, gain);
        EXPECT_EQ (bench.ask (request), expected);
        EXPECT_EQ (bench.ask (request), clean);
    }
}

TEST (SimulatorFaults, SeveralFaultsOnOneReply)
{
    Bench bench;
    // All four faults hit reply 1: it is held one tick, then goes out with product 0x2E and status
    // 3 and without its F7.
    bench.sim.addFault ({ FaultKind::Product, 1, 0x2E });
    bench.sim.addFault ({ FaultKind::Status, 1, 3 });
    bench.sim.addFault ({ FaultKind::NoF7, 1 });
    bench.sim.addFault ({ FaultKind::Delay, 1, 1 });

    auto request = writeRequest (bench.sim.registerMap().keyGain (0), { 700 });
    EXPECT_TRUE (bench.exchange (request).empty());
    bench.sim.tick();
    const auto replies = bench.recorder.take();
    ASSERT_EQ (replies.size(), 1u);
    EXPECT_EQ (replies[0], (Bytes { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x2E, 0x4A, request[7], 0x03 }));
}

TEST (SimulatorFaults, UnplugAfterReply)
{
    Bench bench;
    // UnplugAfter still delivers its reply and unplugs right after, so the next request is never
    // logged.
    bench.sim.addFault ({ FaultKind::UnplugAfter, 1 });
    EXPECT_EQ (bench.exchange (identityRequest()).size(), 1u);
    EXPECT_FALSE (bench.sim.isPlugged());
    EXPECT_TRUE (bench.ports.inputNames().isEmpty());
    EXPECT_TRUE (bench.exchange (identityRequest()).empty());
    EXPECT_EQ (bench.sim.requests().size(), 1u);

    // A delayed reply that unplugs the keyboard does so when it finally goes out.
    Bench delayed;
    delayed.sim.addFault ({ FaultKind::Delay, 1, 1 });
    delayed.sim.addFault ({ FaultKind::UnplugAfter, 1 });
    EXPECT_TRUE (delayed.exchange (identityRequest()).empty());
    // The unplug waits for the delayed reply, so the keyboard stays plugged until the tick sends
    // it.
    EXPECT_TRUE (delayed.sim.isPlugged());
    delayed.sim.tick();
    EXPECT_EQ (delayed.recorder.take().size(), 1u);
    EXPECT_FALSE (delayed.sim.isPlugged());
}

} // namespace

} // namespace SimulatorTestsFile
