// The link end to end against the simulated keyboard: every keyboard it can be is identified,
// read and written; transfers run one at a time; replies that answer nothing are ignored; a reply
// that never comes is told to the user.

#include "tests/support/TestSupport.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <map>

namespace TransferTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;
using Link = KeyboardSimulator::Link;
using FaultKind = KeyboardSimulator::FaultKind;
using Config = KeyboardSimulator::Config;

namespace
{
// Register indices of the read requests the keyboard received, in order.
std::vector<int> readRegisters (const KeyboardSimulator& kb)
{
    // Keeps only 14-byte requests whose code, in the low five bits of byte 6, is the read code.
    // Each address from byte 8 is mapped back to an index by linear search; an address no register
    // has gives -1, and with two matches the last wins.
    const auto& map = kb.registerMap();
    std::vector<int> out;
    for (const auto& r : kb.requests())
    {
        if (r.size() != 14 || (r[6] & 0x1F) != sysex::request::readRegister)
            continue;
        const uint32_t address = sysex::unpack32 (&r[8]);
        int index = -1;
        for (int i = 0; i < map.registerCount(); ++i)
            if (map.registerAddress (i) == address)
                index = i;
        out.push_back (index);
    }
    return out;
}

using test::requestsWithCode;

// The register's words as the simulated keyboard holds them, as many as the map's length for that
// index.
std::vector<uint32_t> memoryOf (const KeyboardSimulator& kb, int index)
{
    std::vector<uint32_t> words;
    for (int w = 0; w < kb.registerMap().registerLength (index); ++w)
        words.push_back (kb.word (index, w));
    return words;
}

// The same words taken from the controller's image and cast to 32 bits, for comparison with
// memoryOf.
std::vector<uint32_t> imageOf (const KeyboardLink& c, int index)
{
    std::vector<uint32_t> words;
    for (int w = 0; w < c.registerMap().registerLength (index); ++w)
        words.push_back ((uint32_t) c.imageSlot (index)[(size_t) w]);
    return words;
}

// A value of the register other than the keyboard's, and one the keyboard accepts.
std::vector<uint32_t> changedValue (const RegisterMap& map, int index, std::vector<uint32_t> w)
{
    switch (map.roleOf (index))
    {
        case Role::KeyGain:
        // Toggles between 700 and 701, so the new gain always differs from the old one.
        case Role::ExpressionPedalGain: w[0] = w[0] == 700 ? 701 : 700; break;
        case Role::UserCurve:
        case Role::AftertouchCurve: w[0] ^= 0x01; break; // lowest value of the fourth entry
        // Adds one to the low seven bits only, wrapping 127 to 0, and keeps every bit above them.
        case Role::Assignment: w[0] = (w[0] & ~0x7Fu) | ((w[0] + 1) & 0x7F); break;
        case Role::GlobalAssignOptions:
        {
            // Only the options this firmware has travel; the channel bits follow the control's
            // selector from 1.2 on, so another option is changed there.
            const float fw = map.identity().firmwareVersion;
            // Up to version::fw115 the low four bits are kept and bit 0 flipped. Up to fw125, nine
            // bits are kept and bit 4 flipped. Beyond that, eleven bits are kept, or twelve beyond
            // fw195, and bit 10 is flipped.
            if (! (fw > version::fw115))
                w[0] = (w[0] & 0x0F) ^ 0x01;
            else if (! (fw > version::fw125))
                w[0] = (w[0] & 0x1FF) ^ 0x10;
            else
                w[0] = (w[0] & (fw > version::fw195 ? 0xFFFu : 0x7FFu)) ^ 0x400;
            break;
        }
        // Toggles between 1 and 2 so the value always changes.
        case Role::VelocityCurveIndex: w[0] = w[0] == 2 ? 1 : 2; break;
        case Role::NoiseFloorAndPedalOffset: w[0] ^= 0x01; break;
        case Role::AdcSettings: w[0] ^= 0x01; break;
        // Toggles between 64 and 65.
        case Role::OnOffCurveValue: w[0] = w[0] == 64 ? 65 : 64; break;
        // Flips the value-4 bit, which the misc panel tests show as keyboard forwarding.
        case Role::MiscOptions: w[0] ^= 0x04; break;
        case Role::NoteToNoteLockTime:
        case Role::NoteToAftertouchLockTime:
        case Role::AftertouchPeriodTime:
        case Role::ModPitchPeriodTime:
        case Role::SmoothNoteTriggerTime:
        // Adding one timeStep keeps the value on the keyboard's grid, so the panel has nothing to
        // round.
        case Role::NoteOnToNoteOffTime: w[0] += (uint32_t) map.constants().timeStep; break;
        // Registers without a role come back unchanged, so their write sends the keyboard's own
        // value.
        case Role::None: break;
    }
    return w;
}

using test::sysexOf;

// Builds a reply: seven header bytes with the product in byte 5 and 0x40 | code in byte 6, then
// the payload and 0xF7. Code 10, for instance, becomes 0x4A.
std::vector<uint8_t> replyFrame (uint8_t product, uint8_t code, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> m;
    m.reserve (payload.size() + 8);
    for (uint8_t b : { (uint8_t) 0xF0, (uint8_t) 0x00, (uint8_t) 0x20, (uint8_t) 0x63, (uint8_t) 0x0F, product,
                       (uint8_t) (0x40 | code) })
        m.push_back (b);
    for (auto b : payload)
        m.push_back (b);
    m.push_back (0xF7);
    return m;
}

std::vector<uint8_t> identityFrame (uint8_t product)
{
    std::vector<uint8_t> payload;
    // Three fixed words, each packed into five bytes by sysex::pack32, followed by a zero-ended
    // text; code 0 marks it as an identity.
    for (uint32_t w : { 0x0A0B0C0Du, 0x01020304u, 0x05060708u })
    {
        uint8_t p[5];
        sysex::pack32 (w, p);
        payload.insert (payload.end(), p, p + 5);
    }
    for (char c : std::string ("2.02.1"))
        payload.push_back ((uint8_t) c);
    payload.push_back (0);
    return replyFrame (product, 0, payload);
}

std::vector<uint8_t> oneWordValuesFrame (uint8_t product, uint32_t value)
{
    std::vector<uint8_t> payload (5);
    sysex::pack32 (value, payload.data());
    // A single packed word followed by a checksum over its five bytes, sent with code 7.
    payload.push_back (sysex::checksum (payload.data(), 5));
    return replyFrame (product, 7, payload);
}
} // namespace

// --- Every keyboard, end to end ---------------------------------------------------------------

TEST (EveryKeyboard, IsIdentifiedReadAndWrittenEndToEnd)
{
    struct Row
    {
        Model model;
        Link link;
        float firmware, bootLoader;
    };
    // The rows span models, links, firmware and boot-loader versions on both sides of the
    // thresholds named in the group comments.
    const Row rows[] = {
        // The five models.
        { Model::Dorva, Link::Usb, 1.1f, 1.4f },
        { Model::Dorva25Usb, Link::Usb, 2.1f, 2.0f },
        { Model::Dorva37Usb, Link::Usb, 2.1f, 2.0f },
        { Model::DorvaSky25, Link::Usb, 2.1f, 2.0f },
        { Model::DorvaSky37, Link::Usb, 2.1f, 2.0f },
        // Sky models over Bluetooth LE and both adapters.
        { Model::DorvaSky25, Link::BluetoothLe, 2.1f, 2.0f },
        { Model::DorvaSky37, Link::BluetoothLe, 2.1f, 2.0f },
        { Model::DorvaSky37, Link::Adapter, 2.1f, 2.0f },
        { Model::DorvaSky25, Link::AdapterDuo, 2.1f, 2.0f },
        // Firmware on each side of 1.15 and 2.05.
        { Model::Dorva37Usb, Link::Usb, 1.1f, 2.0f },
        { Model::Dorva37Usb, Link::Usb, 1.2f, 2.0f },
        { Model::Dorva25Usb, Link::Usb, 2.0f, 2.0f },
        { Model::DorvaSky37, Link::Usb, 1.1f, 2.0f },
        // Boot loader below 1.5, exactly 1.5, between 1.5 and 2.05, from 2.05 on.
        { Model::Dorva, Link::Usb, 1.6f, 1.4f },
        { Model::Dorva25Usb, Link::Usb, 2.1f, 1.4f },
        { Model::Dorva37Usb, Link::Usb, 2.1f, 1.4f },
        { Model::Dorva25Usb, Link::Usb, 2.1f, 1.5f },
        { Model::Dorva37Usb, Link::Usb, 2.1f, 1.5f },
        { Model::Dorva37Usb, Link::Usb, 2.1f, 1.7f },
        { Model::DorvaSky25, Link::Usb, 2.1f, 1.7f },
        { Model::Dorva37Usb, Link::Usb, 2.1f, 2.1f },
        { Model::DorvaSky37, Link::BluetoothLe, 2.1f, 2.1f },
    };

    for (const auto& row : rows)
    {
        const auto config = Config::of (row.model, row.firmware, row.bootLoader, row.link);
        // The trace names the port, firmware and boot loader, so a failure shows which row broke.
        SCOPED_TRACE (KeyboardSimulator::portNameFor (row.model, row.link) + " fw " + juce::String (row.firmware)
                      + " bl " + juce::String (row.bootLoader));
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (config);
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_TRUE (rig.controller->isKeyboardConnected());
        EXPECT_EQ (rig.host.fullReadsFinished, 1);
        // Any message box raised during identification and the full read counts as a failure and
        // reports its title and text.
        for (const auto& box : rig.notifier.boxes)
            ADD_FAILURE() << box.title << " | " << box.text;

        // The program asked for exactly the full-read list, in order, and holds what the
        // keyboard holds.
        const auto& map = rig.controller->registerMap();
        const auto list = map.fullReadList();
        EXPECT_EQ (readRegisters (kb), std::vector<int> (list.begin(), list.end()));
        // Each register read must match the keyboard word for word afterwards.
        for (auto index : list)
            EXPECT_EQ (imageOf (*rig.controller, index), memoryOf (kb, index)) << "register " << (int) index;

        // One register of each role read is written through its owner and lands in the keyboard.
        std::map<Role, int> firstOfRole;
        // emplace keeps the first index seen for each role, so exactly one register per role read
        // is changed.
        for (auto index : list)
            firstOfRole.emplace (map.roleOf (index), index);
        std::vector<uint8_t> writes;
        std::map<int, std::vector<uint32_t>> wanted;
        for (const auto& [role, index] : firstOfRole)
        {
            // The value comes from the keyboard's memory, changed so the write can be observed,
            // and is placed in the image before the write list sends it.
            auto value = changedValue (map, index, memoryOf (kb, index));
            rig.controller->applyRegister (index, value.data(), (int) value.size());
            wanted[index] = value;
            // Indices go out as bytes, collected into a single list for all roles.
            writes.push_back ((uint8_t) index);
        }
        // One list carries every role; afterwards the keyboard must hold each changed value.
        rig.controller->startWrite (writes);
        ASSERT_TRUE (rig.runUntilIdle());
        for (const auto& box : rig.notifier.boxes)
            ADD_FAILURE() << box.title << " | " << box.text;
        for (const auto& [index, value] : wanted)
            EXPECT_EQ (memoryOf (kb, index), value) << "register " << index << " role " << (int) map.roleOf (index);
    }
}

// --- One transfer at a time -------------------------------------------------------------------

TEST (OneTransferAtATime, ListsStartedWhileAnotherRunsGoAfterItInOrder)
{
    enum class First
    {
        FullRead,
        SingleWrite,
        WriteList
    };
    struct Case
    {
        const char* label;
        First first;
    };
    const Case cases[] = {
        { "a write started during a full read", First::FullRead },
        { "a reset list started during a pending single write", First::SingleWrite },
        { "a read started while a write list runs", First::WriteList },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SimulatedRig rig;
        // false leaves the keyboard unplugged, so faults can be set before it is first seen.
        auto& kb = rig.addKeyboard (Config::of (Model::Dorva37Usb), false);
        const auto& map = kb.registerMap();
        const int gain0 = map.keyGain (0), gain1 = map.keyGain (1), gain2 = map.keyGain (2);
        const int timing = map.indexOf (Role::NoteToNoteLockTime);

        if (c.first == First::FullRead)
        {
            // The fifth reply is held back a tick: the full read is still running.
            kb.addFault ({ FaultKind::Delay, 5, 1 });
            kb.plug();
            rig.tick();
            // One tick after plugging, the full read is still under way, so the write that follows
            // has to queue.
            ASSERT_TRUE (rig.controller->isFullRead());

            const uint32_t gain = 600;
            rig.controller->applyRegister (gain0, &gain, 1);
            rig.controller->startWrite ({ (uint8_t) gain0 });
            // The write waits as one queued list instead of cutting into the read.
            EXPECT_EQ (rig.controller->pendingTransferCount(), 1);
            ASSERT_TRUE (rig.runUntilIdle());

            EXPECT_EQ (rig.host.fullReadsFinished, 1);
            // The read sent exactly its list, so the queued write did not interrupt it, and the
            // write then landed.
            EXPECT_EQ (readRegisters (kb).size(), map.fullReadList().size());
            EXPECT_EQ (kb.word (gain0, 0), 600u);
        }
        else
        {
            kb.plug();
            ASSERT_TRUE (rig.runUntilIdle());
            // Counted from here, so only the overlay hides of the two lists are seen.
            const int hidesBefore = rig.host.hideRequests;

            if (c.first == First::SingleWrite)
            {
                // A slider's write is on its way when "reset all" writes the defaults.
                const uint32_t value = 90;
                rig.controller->applyRegister (timing, &value, 1);
                rig.controller->startWrite ({ (uint8_t) timing }); // request out, reply not taken yet
                // Reset values are 60 for the timing and 818 for two gains. The keyboard's gains
                // are set to 400 so their writes can be seen landing.
                const uint32_t defaults[] = { 60, 818, 818 };
                rig.controller->applyRegister (timing, &defaults[0], 1);
                rig.controller->applyRegister (gain1, &defaults[1], 1);
                rig.controller->applyRegister (gain2, &defaults[2], 1);
                kb.setWord (gain1, 0, 400);
                kb.setWord (gain2, 0, 400);
                // The second list writes timing again. Because it runs after the first, the
                // keyboard ends on 60 rather than on the 90 already on its way.
                rig.controller->startWrite ({ (uint8_t) timing, (uint8_t) gain1, (uint8_t) gain2 });
                ASSERT_TRUE (rig.runUntilIdle());
                EXPECT_EQ (kb.word (timing, 0), 60u);
                EXPECT_EQ (kb.word (gain1, 0), 818u);
                EXPECT_EQ (kb.word (gain2, 0), 818u);
            }
            else
            {
                const uint32_t values[] = { 500, 510 };
                rig.controller->applyRegister (gain0, &values[0], 1);
                rig.controller->applyRegister (gain1, &values[1], 1);
                // A write list runs, and a read list queues behind it.
                rig.controller->startWrite ({ (uint8_t) gain0, (uint8_t) gain1 });
                kb.setWord (gain2, 0, 777); // changed on the keyboard: the read must fetch it
                rig.controller->startRead ({ (uint8_t) gain2 });
                ASSERT_TRUE (rig.runUntilIdle());
                EXPECT_EQ (kb.word (gain0, 0), 500u);
                EXPECT_EQ (kb.word (gain1, 0), 510u);
                EXPECT_EQ (imageOf (*rig.controller, gain2), std::vector<uint32_t> { 777 });
            }
            // The overlay stayed up across both lists and went once, at the end.
            EXPECT_EQ (rig.host.hideRequests - hidesBefore, 1);
        }
        // In every case, the image and the keyboard agree on all four registers at the end.
        for (auto index : { gain0, gain1, gain2, timing })
            EXPECT_EQ (imageOf (*rig.controller, index), memoryOf (kb, index)) << "register " << index;
        EXPECT_TRUE (rig.notifier.boxes.empty());
        EXPECT_FALSE (rig.controller->isTransferBusy());
    }
}

TEST (OneTransferAtATime, FailedListStillLetsTheNextOneRun)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (Config::of (Model::Dorva25Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = kb.registerMap();
    const int gain0 = map.keyGain (0), gain1 = map.keyGain (1);

    // Status 5 on the next reply refuses the first write, while the second list waits behind it.
    kb.addFault ({ FaultKind::Status, kb.replyCount() + 1, 5 }); // the first write is refused
    const uint32_t before = kb.word (gain0, 0);
    const uint32_t values[] = { 600, 610 };
    rig.controller->applyRegister (gain0, &values[0], 1);
    rig.controller->applyRegister (gain1, &values[1], 1);
    rig.controller->startWrite ({ (uint8_t) gain0 });
    rig.controller->startWrite ({ (uint8_t) gain1 });
    ASSERT_TRUE (rig.runUntilIdle());

    EXPECT_EQ (kb.word (gain0, 0), before); // refused: the keyboard kept its value
    EXPECT_EQ (kb.word (gain1, 0), 610u);
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva25 USB Param " + juce::String (gain0) + " update error");
}

TEST (OneTransferAtATime, UnpluggingDropsWaitingListsWithOneBox)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const int gain0 = kb.registerMap().keyGain (0);

    // The next reply is dropped, so the write hangs and both reads queue behind it when the
    // keyboard is unplugged.
    kb.addFault ({ FaultKind::Drop, kb.replyCount() + 1 });
    rig.controller->startWrite ({ (uint8_t) gain0 });
    rig.controller->startRead ({ (uint8_t) gain0 });
    rig.controller->startRead ({ (uint8_t) gain0 });
    kb.unplug();
    // After four ticks, the controller has given up on the port, dropped all three transfers and
    // told the user once.
    rig.tick (4);

    EXPECT_FALSE (rig.controller->isKeyboardConnected());
    EXPECT_EQ (rig.controller->pendingTransferCount(), 0);
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].text, sysex::errorText (sysex::status::keyboardNotFound));
}

// --- Replies that never come ------------------------------------------------------------------

TEST (NoAnswer, ReadWriteAndResetTimeOutsAreToldIdentityStaysSilent)
{
    {
        SCOPED_TRACE ("identity");
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (Config::of (Model::Dorva37Usb));
        // The first reply is dropped; the identity is asked again without any box.
        kb.addFault ({ FaultKind::Drop, 1 });
        ASSERT_TRUE (rig.runUntilIdle());
        EXPECT_TRUE (rig.notifier.boxes.empty());
        // Two identity requests: the unanswered one and one repeat.
        EXPECT_EQ (requestsWithCode (kb, sysex::request::identity), 2);
    }
    {
        SCOPED_TRACE ("write");
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (Config::of (Model::Dorva37Usb));
        ASSERT_TRUE (rig.runUntilIdle());
        const int timing = kb.registerMap().indexOf (Role::SmoothNoteTriggerTime);
        // The reply to the coming write is dropped.
        kb.addFault ({ FaultKind::Drop, kb.replyCount() + 1 });
        rig.controller->startWrite ({ (uint8_t) timing });
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_EQ (rig.notifier.boxes.size(), 1u);
        EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (timing) + " update error");
        EXPECT_EQ (rig.notifier.boxes[0].text, sysex::noAnswerText());
    }
    {
        SCOPED_TRACE ("factory reset");
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (Config::of (Model::Dorva25Usb));
        ASSERT_TRUE (rig.runUntilIdle());
        kb.addFault ({ FaultKind::Drop, kb.replyCount() + 1 });
        // resetToFactory must return 0 here; its reply is the one dropped.
        ASSERT_EQ (rig.controller->resetToFactory(), 0);
        ASSERT_TRUE (rig.runUntilIdle());
        ASSERT_EQ (rig.notifier.boxes.size(), 1u);
        EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva25 USB Error");
        EXPECT_TRUE (rig.notifier.boxes[0].text.endsWith ("No answer from keyboard"));
        // Once the time-out has been told, the host's device controls are enabled again.
        EXPECT_TRUE (rig.host.deviceControlsEnabled);
    }
}

// --- Stray replies ----------------------------------------------------------------------------

TEST (StrayReplies, NeverCompleteAdvanceOrStartAnOperation)
{
    enum class Waiting
    {
        Read,
        Write,
        Nothing
    };
    struct Case
    {
        const char* label;
        Waiting waiting;
        std::vector<uint8_t> stray; // product byte 2: a 37-key USB keyboard
    };
    // Codes used: 10 write result, 12 reset result, 0 identity, 7 register values, and 27 for the
    // EMC result. The identity sent while nothing waits carries product byte 4, unlike the others,
    // so taking it would show in the model-change count.
    const Case cases[] = {
        { "write result while a read waits", Waiting::Read, replyFrame (2, 10, { 5, 0 }) },
        { "identity while a read waits", Waiting::Read, identityFrame (2) },
        { "reset result while a read waits", Waiting::Read, replyFrame (2, 12, { 0x11, 0 }) },
        { "register values while a write waits", Waiting::Write, oneWordValuesFrame (2, 700) },
        { "identity while a write waits", Waiting::Write, identityFrame (2) },
        { "write result while nothing waits", Waiting::Nothing, replyFrame (2, 10, { 5, 0 }) },
        { "reset result while nothing waits", Waiting::Nothing, replyFrame (2, 12, { 0x11, 0 }) },
        { "identity while nothing waits", Waiting::Nothing, identityFrame (4) },
        { "register values while nothing waits", Waiting::Nothing, oneWordValuesFrame (2, 700) },
        { "EMC result while nothing waits", Waiting::Nothing, replyFrame (2, 27, { 3 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (Config::of (Model::Dorva37Usb));
        ASSERT_TRUE (rig.runUntilIdle());
        const auto& map = kb.registerMap();
        const int timing = map.indexOf (Role::NoteToNoteLockTime);
        // Request count, model changes and serial number are taken before the stray, to check that
        // none of them moves.
        const int requestsBefore = (int) kb.requests().size();
        const int modelChanges = rig.host.modelChanges;
        const auto serial = rig.controller->identity().serialNumber;

        if (c.waiting != Waiting::Nothing)
        {
            // Dropping the next reply keeps the real request waiting, so the stray arrives while
            // it waits.
            kb.addFault ({ FaultKind::Drop, kb.replyCount() + 1 });
            if (c.waiting == Waiting::Read)
                rig.controller->startRead ({ (uint8_t) timing });
            else
                rig.controller->startWrite ({ (uint8_t) timing });
            rig.pump();
        }

        // The keyboard sends the stray frame on its own, answering no request.
        kb.play (sysexOf (c.stray));
        rig.pump();
        ASSERT_TRUE (rig.runUntilIdle());

        // Nothing was sent after the stray reply but the request already on its way.
        const int expectedRequests = requestsBefore + (c.waiting == Waiting::Nothing ? 0 : 1);
        EXPECT_EQ ((int) kb.requests().size(), expectedRequests);
        EXPECT_EQ (rig.host.modelChanges, modelChanges);
        EXPECT_EQ (rig.controller->identity().serialNumber, serial);
        EXPECT_EQ (rig.host.factoryResets, 0);
        // The timing register keeps 60 whichever case ran.
        EXPECT_EQ (kb.word (timing, 0), 60u);

        if (c.waiting == Waiting::Nothing)
        {
            EXPECT_TRUE (rig.notifier.boxes.empty());
        }
        else
        {
            // The real request ends by its own time-out, told to the user.
            ASSERT_EQ (rig.notifier.boxes.size(), 1u);
            EXPECT_EQ (rig.notifier.boxes[0].title,
                       "Dorva37 USB Param " + juce::String (timing)
                           + (c.waiting == Waiting::Read ? " read error" : " update error"));
            EXPECT_EQ (rig.notifier.boxes[0].text, sysex::noAnswerText());
        }
    }
}

TEST (StrayReplies, StrayWriteResultDuringTheFullReadIsNotTakenForAWrite)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (Config::of (Model::Dorva37Usb, 2.1f, 2.0f));
    // The second reply is a stray write result, arriving while the full read waits on its first
    // register.
    kb.addFault ({ FaultKind::StrayWriteResult, 2, 0 });
    ASSERT_TRUE (rig.runUntilIdle());

    // No write went out, and the full read stopped after its single read request without ever
    // finishing.
    EXPECT_EQ (requestsWithCode (kb, sysex::request::writeRegister), 0);
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 1);
    EXPECT_EQ (rig.host.fullReadsFinished, 0);
    const int first = kb.registerMap().fullReadList()[0];
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    // The box names the first register of the read list and carries the no-answer text.
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (first) + " read error");
    EXPECT_EQ (rig.notifier.boxes[0].text, sysex::noAnswerText());
}

// --- Identification in the boot loader --------------------------------------------------------

TEST (BootLoaderIdentity, TakesModelNameAndKeyCountFromTheIdentity)
{
    SimulatedRig rig;
    auto& first = rig.addKeyboard (Config::of (Model::DorvaSky37));
    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_EQ (rig.controller->modelName(), "Dorva Sky 37");
    // The first keyboard sets a model name; after unplugging, that name must not carry over.
    first.unplug();
    rig.tick (2);

    // Left unplugged at first so it can enter its boot loader before it is found.
    auto& second = rig.addKeyboard (Config::of (Model::DorvaSky25, 2.1f, 2.1f), false);
    second.enterBootLoader();
    ASSERT_TRUE (rig.runUntilIdle());
    ASSERT_TRUE (rig.controller->isBootLoaderConnected());
    // The key count and name come from the boot-loader identity: 25 keys for this model.
    EXPECT_EQ (rig.controller->identity().keyCount, 25);
    EXPECT_EQ (rig.controller->modelName(), "Dorva Sky 25");
}

} // namespace TransferTestsFile
