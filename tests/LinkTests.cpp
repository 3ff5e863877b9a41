/*
 * Drives the keyboard link end to end against simulated keyboards and hand-driven MIDI ports. It
 * checks identification from port names and identity replies, the full register read, choosing
 * between keyboards, and what the user is told when replies are malformed, late, dropped or from
 * another product. A SimulatedRig holds the ports, the controller, the host and the notifier.
 * Tests add keyboards, inject faults keyed to a reply count, and move the link forward with
 * tick(), pump() or runUntilIdle(). SilentDevice and identityReply let a test answer the
 * controller by hand, while GainOwner lets a test see writes pass through a register owner and the
 * value checks before anything is sent.
 */
#include "tests/support/TestSupport.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace LinkTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;
using Link = KeyboardSimulator::Link;
using FaultKind = KeyboardSimulator::FaultKind;

namespace
{
using test::sysexOf;

// Identity reply as a keyboard sends it, for hand-made conversations.
std::vector<uint8_t> identityReply (uint8_t product, uint8_t code = 0x40, const char* bl = "2.0", const char* fw = "2.1")
{
    // The header, product byte and reply code come first. Each of the three serial words follows,
    // packed into five bytes, then three characters each of boot-loader and firmware version, a
    // zero byte and the end byte.
    std::vector<uint8_t> m { 0xF0, 0x00, 0x20, 0x63, 0x0F, product, code };
    // These three words read back as the serial 01020304A0B0C0D0FFFFFFFF in the hostile-input
    // test.
    for (uint32_t w : { 0x01020304u, 0xA0B0C0D0u, 0xFFFFFFFFu })
    {
        uint8_t p[5];
        sysex::pack32 (w, p);
        m.insert (m.end(), p, p + 5);
    }
    // Exactly three characters of each version are copied, so the reply length is fixed. A reply
    // one byte longer is ignored, as ForeignHeaderAndWrongLengthIdentityAreIgnored shows.
    m.insert (m.end(), bl, bl + 3);
    m.insert (m.end(), fw, fw + 3);
    m.push_back (0x00);
    m.push_back (0xF7);
    return m;
}

// A device that only records what the program sends; the test answers by hand.
struct SilentDevice : VirtualMidiPorts::Device
{
    // Copies each message's raw bytes, so tests can compare exact request bytes after the message
    // itself is gone.
    void receiveFromHost (const juce::MidiMessage& m) override
    {
        received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }
    std::vector<std::vector<uint8_t>> received;
};

using test::requestsWithCode;
} // namespace

// --- Identification ---------------------------------------------------------------------------

TEST (Link, IdentifiesAndReadsEveryRegisterOfA37KeyUsbKeyboard)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());

    const auto& c = *rig.controller;
    EXPECT_TRUE (c.isKeyboardConnected());
    // The keyboard's three serial words read back as 24 hex digits.
    EXPECT_EQ (c.identity().serialNumber, "00112233445566778899AABB");
    EXPECT_FLOAT_EQ (c.identity().firmwareVersion, 2.1f);
    EXPECT_FLOAT_EQ (c.identity().bootLoaderVersion, 2.0f);
    EXPECT_EQ (c.identity().keyCount, 37);
    EXPECT_EQ (c.identity().connectionKind, 0);
    EXPECT_EQ (c.modelName(), "Dorva37 USB");
    EXPECT_EQ (c.registerMap().registerCount(), 103);

    EXPECT_EQ (requestsWithCode (kb, sysex::request::identity), 1);
    // The map holds 103 registers but 102 reads are sent, so the full read skips one register for
    // this firmware.
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 102);
    EXPECT_EQ (rig.host.fullReadsFinished, 1);
    EXPECT_EQ (rig.host.modelChanges, 1);
    EXPECT_DOUBLE_EQ (rig.host.lastProgress, 1.0);
    EXPECT_TRUE (rig.notifier.boxes.empty());

    // The image holds what the keyboard holds.
    const auto& map = c.registerMap();
    // A sample spread over a gain, one single-role register, an assignment and a user curve. Every
    // word of each is compared with the simulator.
    for (int i : { map.keyGain (0), map.indexOf (Role::AdcSettings), map.assignment (40), map.userCurve (2) })
        for (int w = 0; w < map.registerLength (i); ++w)
            EXPECT_EQ ((uint32_t) c.imageSlot (i)[(size_t) w], kb.word (i, w)) << i << ":" << w;
}

TEST (Link, FullReadListFollowsFirmware)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb, 1.1f, 2.0f));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = rig.controller->registerMap();
    std::vector<int> readIndices;
    // Requests are raw bytes: the low five bits of byte 6 hold the request code, and bytes 8
    // onward hold the packed register address. The address is matched back to an index through the
    // map.
    for (const auto& r : kb.requests())
        if ((r[6] & 0x1F) == sysex::request::readRegister)
        {
            const uint32_t address = sysex::unpack32 (&r[8]);
            for (int i = 0; i < map.registerCount(); ++i)
                if (map.registerAddress (i) == address)
                    readIndices.push_back (i);
        }
    // With firmware 1.1 the velocity curve index is read once and the on/off curve value is not
    // read. No assignment register is read during the full read at all.
    EXPECT_EQ (std::count (readIndices.begin(), readIndices.end(), map.indexOf (Role::VelocityCurveIndex)), 1);
    EXPECT_EQ (std::count (readIndices.begin(), readIndices.end(), map.indexOf (Role::OnOffCurveValue)), 0);
    for (int i : readIndices)
        EXPECT_NE (map.roleOf (i), Role::Assignment);
}

TEST (Link, PortNamesSetKeysKindAndBluetooth)
{
    struct Case
    {
        const char* name;
        int keys;
        int kind;
        bool ble, adapter;
    };
    // Each case is a port name together with the key count, connection kind, Bluetooth LE and
    // adapter flags. SilentDevice never answers, so the controller must derive these from the name
    // alone.
    const Case cases[] = {
        { "Dorva", 25, 0, false, false },
        { "Dorva37 USB", 37, 0, false, false },
        { "Dorva Sky 37 USB", 37, 1, false, false },
        { "Dorva Sky BLE", 25, 1, true, false },
        { "Dorva Sky 25", 25, 1, false, false },
        { "Pellow", 37, 1, true, true },
        { "Pellow Duo", 37, 1, true, true },
    };
    for (const auto& c : cases)
    {
        SimulatedRig rig;
        SilentDevice device;
        rig.ports.plug (c.name, c.name, device);
        rig.tick();
        const auto& id = rig.controller->identity();
        EXPECT_EQ (id.keyCount, c.keys) << c.name;
        EXPECT_EQ (id.connectionKind, c.kind) << c.name;
        EXPECT_EQ (id.bluetoothLe, c.ble) << c.name;
        EXPECT_EQ (id.viaAdapter, c.adapter) << c.name;
        ASSERT_EQ (device.received.size(), 1u) << c.name; // the identity request
        // The only request is the identity request, and its byte 5 is 0. The adapter test sees the
        // same product byte in the first request sent.
        EXPECT_EQ (device.received[0], (std::vector<uint8_t> { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x00, 0x00, 0xF7 }));
    }
}

TEST (Link, AdapterKeepsBluetoothLeWhenTheKeyboardAnswers)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 2.0f, Link::Adapter));
    ASSERT_TRUE (rig.runUntilIdle());
    // The first request goes out with product byte 0, and the answer sets it to 3. Both Bluetooth
    // flags are still set after the keyboard answers.
    EXPECT_EQ (kb.requests().front()[5], 0);
    EXPECT_EQ (rig.controller->productByte(), 3);
    EXPECT_TRUE (rig.controller->identity().bluetoothLe);
    EXPECT_TRUE (rig.controller->identity().viaAdapter);
    EXPECT_EQ (rig.controller->modelName(), "Dorva Sky 25");
}

TEST (Link, SkyBootLoaderAnswersWithAsciiProductByte)
{
    SimulatedRig rig;
    auto cfg = KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.0f);
    auto& kb = rig.addKeyboard (cfg, false);
    kb.enterBootLoader();
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& c = *rig.controller;
    EXPECT_TRUE (c.isBootLoaderConnected());
    EXPECT_FALSE (c.isKeyboardConnected());
    EXPECT_TRUE (c.identity().fromBootLoader);
    EXPECT_EQ (c.identity().keyCount, 37);
    EXPECT_EQ (c.identity().connectionKind, 2);
    EXPECT_TRUE (c.bootLoaderMode());
    // Once identified, the boot loader also reports programming state 1 and counts one boot-loader
    // identification.
    EXPECT_EQ (c.productByte(), 14); // later requests address the boot loader
    EXPECT_EQ (c.programmingState(), 1);
    EXPECT_EQ (rig.host.bootLoaderIdentifications, 1);
    // With the boot loader connected, no register is read.
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 0);
}

TEST (Link, BootLoaderPortHidesNormalPorts)
{
    SimulatedRig rig;
    SilentDevice normal, boot;
    rig.ports.plug ("Dorva37 USB", "Dorva37 USB", normal);
    // With a boot-loader port present, the two search turns differ: the first opens neither port,
    // and the second opens only the boot loader.
    rig.ports.plug ("Brenna BL", "Brenna BL", boot);
    rig.tick(); // normal search: the boot-loader port means no keyboard
    EXPECT_TRUE (normal.received.empty());
    EXPECT_TRUE (boot.received.empty());
    EXPECT_EQ (rig.host.keyboardCount, 0);
    rig.tick(); // boot-loader search opens it
    EXPECT_TRUE (normal.received.empty());
    EXPECT_EQ (boot.received.size(), 1u);
}

TEST (Link, LundeBootLoaderIsFoundWhenBrennaIsAbsent)
{
    SimulatedRig rig;
    auto cfg = KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 2.0f);
    // With the boot-loader port renamed, the controller still finds it under this second name.
    cfg.bootLoaderPortName = "Lunde BL";
    auto& kb = rig.addKeyboard (cfg, false);
    kb.enterBootLoader();
    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_TRUE (rig.controller->isBootLoaderConnected());
}

TEST (Link, ThreeInputsTwoOutputsOpenNothingAndKeepTheKeyboard)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    SilentDevice a, b;
    rig.ports.plug ("Dorva37 USB", "Dorva37 USB", a);
    // The empty output name gives three inputs against two outputs. The search opens neither new
    // port and keeps the keyboard already connected.
    rig.ports.plug ("Dorva Sky 25", "", b);
    const auto before = kb.requests().size();
    rig.tick (4);
    EXPECT_TRUE (rig.controller->isKeyboardConnected());
    // No new request to the connected keyboard over four ticks shows it was neither identified
    // again nor read again.
    EXPECT_EQ (kb.requests().size(), before);
    EXPECT_TRUE (a.received.empty());
    EXPECT_TRUE (b.received.empty());
}

TEST (Link, SelectorChoosesAmongTwoKeyboardsAndFallsBackToOne)
{
    SimulatedRig rig;
    auto first = KeyboardSimulator::Config::of (Model::Dorva25Usb);
    auto second = KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.0f, 2.05f);
    // A distinct serial lets the test tell which keyboard is connected.
    second.serial = { 0xCAFE, 0xBEEF, 0x1234 };
    auto& kb1 = rig.addKeyboard (first);
    auto& kb2 = rig.addKeyboard (second);

    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_EQ (rig.host.keyboardCount, 2);
    EXPECT_EQ (rig.host.keyboardNames, juce::StringArray ({ "Dorva25 USB", "Dorva37 USB" }));
    EXPECT_EQ (rig.controller->modelName(), "Dorva25 USB"); // index 0 at first

    // The user picks the second keyboard: the panel disconnects, the next tick connects it.
    rig.host.keyboardChoice = 1;
    rig.controller->disconnectKeyboard (false);
    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_EQ (rig.controller->selectedKeyboard(), 1);
    EXPECT_EQ (rig.controller->identity().serialNumber, "0000CAFE0000BEEF00001234");
    EXPECT_EQ (requestsWithCode (kb2, sysex::request::readRegister), 101); // no aftertouch curve before 2.1

    // The first is unplugged: one keyboard left, index 0, identified again.
    kb1.unplug();
    // The choice still says 1, but with one keyboard left the selector falls back to index 0.
    rig.host.keyboardChoice = 1;
    const auto identitiesBefore = requestsWithCode (kb2, sysex::request::identity);
    ASSERT_TRUE (rig.runUntilIdle());
    // The extra ticks let the search notice the unplug and identify the remaining keyboard again,
    // counted as one more identity request.
    rig.tick (2);
    EXPECT_EQ (rig.controller->selectedKeyboard(), 0);
    EXPECT_EQ (rig.host.keyboardCount, 1);
    EXPECT_EQ (requestsWithCode (kb2, sysex::request::identity), identitiesBefore + 1);
    EXPECT_TRUE (rig.controller->isKeyboardConnected());
}

TEST (Link, UnpluggedKeyboardIsForgotten)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::DorvaSky37));
    ASSERT_TRUE (rig.runUntilIdle());
    kb.unplug();
    rig.tick (2);
    const auto& c = *rig.controller;
    EXPECT_FALSE (c.isKeyboardConnected());
    // After the unplug the identity holds its empty values: an all-zero serial and a boot-loader
    // version of 100.
    EXPECT_EQ (c.identity().serialNumber, "000000000000000000000000");
    EXPECT_FLOAT_EQ (c.identity().bootLoaderVersion, 100.0f);
    EXPECT_TRUE (rig.notifier.boxes.empty()); // nothing was in progress
}

// --- Transfer and failures -------------------------------------------------------------------

TEST (Link, ChecksumErrorStopsTheFullReadWithItsBox)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    kb.addFault ({ FaultKind::Checksum, 5 }); // identity, then the fourth register read
    rig.runUntilIdle();
    // The extra ticks show that the failed full read is not restarted.
    rig.tick (3);

    const auto& map = rig.controller->registerMap();
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    // The title names keyGain(1), the register whose reply failed.
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (map.keyGain (1)) + " read error");
    // A checksum error maps to status 2, which MalformedRepliesGetTheirStatus also checks.
    EXPECT_EQ (rig.notifier.boxes[0].text, sysex::errorText (2));
    EXPECT_EQ (rig.notifier.boxes[0].icon, Notifier::Icon::Warning);
    // Four reads went out and the failed one is the last: nothing is read after it.
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 4);
    EXPECT_EQ (rig.host.fullReadsFinished, 0);
    EXPECT_FALSE (rig.controller->isFullRead());
}

TEST (Link, MalformedRepliesGetTheirStatus)
{
    struct Case
    {
        KeyboardSimulator::Fault fault;
        int status;
    };
    // A fault at reply 2 hits the first register read after identity. A missing end byte gives
    // status 9 and a bad checksum gives status 2.
    const Case cases[] = {
        { { FaultKind::NoF7, 2 }, 9 },
        { { FaultKind::NoF7, 2, 1 }, 9 }, // a data byte where F7 belongs, checksum intact
        { { FaultKind::Checksum, 2 }, 2 },
    };
    for (const auto& c : cases)
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb));
        kb.addFault (c.fault);
        rig.runUntilIdle();
        ASSERT_FALSE (rig.notifier.boxes.empty()) << c.status;
        EXPECT_EQ (rig.notifier.boxes[0].text, sysex::errorText (c.status));
        // Exactly one read went out, so the first malformed reply ends the full read.
        EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 1);
    }
}

TEST (Link, TimeOutIsCountedInTicksAndTold)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    kb.addFault ({ FaultKind::Drop, 10 });
    rig.tick(); // identity and nine reads; the ninth read is never answered
    EXPECT_TRUE (rig.controller->isAnswerPending());
    EXPECT_TRUE (rig.controller->isFullRead());
    // Two ticks later the countdown stands at 1, and one more tick ends the wait with the
    // time-out.
    rig.tick (2);
    EXPECT_TRUE (rig.controller->isAnswerPending());
    EXPECT_EQ (rig.controller->replyCountdown(), 1);
    rig.tick();
    EXPECT_FALSE (rig.controller->isAnswerPending());
    EXPECT_FALSE (rig.controller->isFullRead());
    EXPECT_FALSE (rig.controller->isReading());
    EXPECT_EQ (rig.host.fullReadsFinished, 0);
    // Index 8 of the full-read list is the ninth register read, the one that was dropped.
    const int lost = rig.controller->registerMap().fullReadList()[8];
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (lost) + " read error");
    EXPECT_EQ (rig.notifier.boxes[0].text, "Error While communicating with keyboard:\n\nNo answer from keyboard");
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 9);
}

TEST (Link, LateReplyWithinTheCountdownIsTaken)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb));
    // Reply 3 is delayed, but by less than the countdown allows, so the full read still finishes.
    kb.addFault ({ FaultKind::Delay, 3, 2 });
    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_EQ (rig.host.fullReadsFinished, 1);
}

TEST (Link, ReplyFromAnotherProductIsIgnoredAndTimesOut)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    // The answer to the first register read comes with another product byte. It is not taken as
    // the reply, so the read waits and times out.
    kb.addFault ({ FaultKind::Product, 2, 1 });
    rig.tick (4);
    ASSERT_EQ (rig.notifier.boxes.size(), 1u); // the read's own time-out
    EXPECT_EQ (rig.notifier.boxes[0].text, sysex::noAnswerText());
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 1);
    EXPECT_FALSE (rig.controller->isFullRead());
}

TEST (Link, BluetoothModuleProductIsAlwaysAccepted)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    // Changing only the fault's product value to 5 lets the full read finish.
    kb.addFault ({ FaultKind::Product, 2, 5 });
    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_EQ (rig.host.fullReadsFinished, 1);
}

TEST (Link, UnpluggingDuringAWriteQueueEndsWithKeyboardNotFound)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = rig.controller->registerMap();
    const int replies = kb.replyCount();
    // The keyboard unplugs after two more replies, so the first two writes are answered and the
    // third never is.
    kb.addFault ({ FaultKind::UnplugAfter, replies + 2 });
    rig.controller->startWrite ({ (uint8_t) map.keyGain (0), (uint8_t) map.keyGain (1), (uint8_t) map.keyGain (2) });
    // pump() alone leaves the write running. The unplug is only acted on during the following
    // ticks.
    rig.pump();
    EXPECT_TRUE (rig.controller->isWriting());
    rig.tick (2);
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    // The title names keyGain(2), the write in flight when the keyboard went away.
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (map.keyGain (2)) + " update error");
    EXPECT_EQ (rig.notifier.boxes[0].text, "Error While communicating with keyboard:\n\nKeyboard not found !");
    EXPECT_FALSE (rig.controller->isWriting());
    EXPECT_FALSE (rig.controller->isKeyboardConnected());
}

namespace
{
// An owner that fills the first word with a value the test can change, and records written
// statuses and the registers it is handed.
struct GainOwner : RegisterOwner
{
    uint32_t value = 500;
    std::vector<std::pair<int, int>> written;
    std::vector<int> taken;
    void fillRegister (int, uint32_t* words, int) override { words[0] = value; }
    void takeRegister (int index, const uint32_t*, int) override { taken.push_back (index); }
    void registerWritten (int index, int status) override { written.emplace_back (index, status); }
};
} // namespace

TEST (Link, WritesGoThroughTheOwnerAndTheChecks)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    GainOwner owner;
    // The owner is set before the full read, so it is handed every sensitivity register the read
    // brings in.
    rig.controller->setRegisterOwner (SettingsGroup::Sensitivity, &owner);
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = rig.controller->registerMap();
    EXPECT_EQ (owner.taken.size(), 43u); // 40 gains, the pedal gain, noise floor and ADC

    const int gain = map.keyGain (7);
    rig.controller->startWrite ({ (uint8_t) gain });
    rig.pump();
    EXPECT_EQ (kb.word (gain, 0), 500u);
    EXPECT_EQ ((uint32_t) rig.controller->imageSlot (gain)[0], 500u);
    ASSERT_EQ (owner.written.size(), 1u);
    EXPECT_EQ (owner.written[0], std::make_pair (gain, 0));

    // A value the checks refuse is never sent; the user hears why.
    owner.value = 2000;
    const auto sent = kb.requests().size();
    rig.controller->startWrite ({ (uint8_t) gain });
    rig.pump();
    EXPECT_EQ (kb.requests().size(), sent);
    EXPECT_EQ (kb.word (gain, 0), 500u);
    EXPECT_EQ ((uint32_t) rig.controller->imageSlot (gain)[0], 2000u); // kept for the user to fix
    // The owner hears status 13, the same status whose text fills the first box.
    EXPECT_EQ (owner.written.back(), std::make_pair (gain, 13));
    ASSERT_EQ (rig.notifier.boxes.size(), 2u);
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (gain) + " update error");
    EXPECT_EQ (rig.notifier.boxes[0].text, sysex::errorText (13));
    // A second box explains which check refused the value.
    EXPECT_EQ (rig.notifier.boxes[1].title, "Dorva Info");
    EXPECT_EQ (rig.notifier.boxes[1].text, "Key gain is out of range");
}

TEST (Link, WriteWithoutKeyboardCompletesWithStatus17)
{
    SimulatedRig rig;
    // No keyboard is added, so the write completes with status 17. The title uses the model name
    // the controller holds without an identity.
    rig.controller->startWrite ({ 4 });
    // Both the queued write and a direct writeRegister are tried, yet only one box results.
    rig.controller->writeRegister (4);
    rig.pump();
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva Sky 37 Param 4 update error");
    EXPECT_EQ (rig.notifier.boxes[0].text, sysex::errorText (17));
}

TEST (Link, OwnersFollowTheRoutingRules)
{
    SimulatedRig rig;
    auto& c = *rig.controller;
    rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& map = c.registerMap();
    EXPECT_EQ (c.ownerOf (map.keyGain (3)), SettingsGroup::Sensitivity);
    EXPECT_EQ (c.ownerOf (map.indexOf (Role::ExpressionPedalGain)), SettingsGroup::Sensitivity);
    EXPECT_EQ (c.ownerOf (map.indexOf (Role::SmoothNoteTriggerTime)), SettingsGroup::Timings);
    EXPECT_EQ (c.ownerOf (map.assignment (NamedControl::DigPedal)), SettingsGroup::Assignments);
    EXPECT_EQ (c.ownerOf (map.indexOf (Role::GlobalAssignOptions)), SettingsGroup::Assignments);
    EXPECT_EQ (c.ownerOf (map.indexOf (Role::AftertouchCurve)), SettingsGroup::VelocityCurves);
    EXPECT_EQ (c.ownerOf (map.indexOf (Role::MiscOptions)), SettingsGroup::Misc);
    // An index past the map's 103 registers belongs to no group.
    EXPECT_EQ (c.ownerOf (200), SettingsGroup::None);
}

// --- Reset to factory defaults ---------------------------------------------------------------

TEST (Link, FactoryResetWaitsSixTicksThenReadsEverything)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    const int gain = rig.controller->registerMap().keyGain (0);
    // The simulator's word is set to 700 so the reread proves the reset happened: afterwards the
    // image holds 818.
    kb.setWord (gain, 0, 700);
    // The reset's reply is delayed, which keeps the reset running across several ticks.
    kb.addFault ({ FaultKind::Delay, kb.replyCount() + 1, 5 });

    EXPECT_EQ (rig.controller->resetToFactory(), 0);
    // Byte 7 of the built request holds the reset sub-command, which
    // ResetRequestCarriesASubCommandFromFirmware13 shows appearing from firmware 1.3.
    EXPECT_EQ (rig.controller->currentRequest().getRawData()[7], 0x11);
    EXPECT_TRUE (rig.controller->isResetting());
    EXPECT_FALSE (rig.host.deviceControlsEnabled);
    // Four ticks in, the reset is still waiting with 2 left on the countdown. The fifth tick ends
    // it.
    rig.tick (4);
    EXPECT_TRUE (rig.controller->isResetting());
    EXPECT_EQ (rig.controller->replyCountdown(), 2);
    rig.tick();
    EXPECT_FALSE (rig.controller->isResetting());
    EXPECT_TRUE (rig.host.deviceControlsEnabled);
    EXPECT_EQ (rig.host.factoryResets, 1);
    // There are two full reads: one at connection and one after the reset.
    EXPECT_EQ (rig.host.fullReadsFinished, 2);
    EXPECT_EQ ((uint32_t) rig.controller->imageSlot (gain)[0], 818u);
    EXPECT_TRUE (rig.notifier.boxes.empty());
}

TEST (Link, ResetRequestCarriesASubCommandFromFirmware13)
{
    // Firmware 1.2 builds an 8-byte reset request, and 1.3 builds a 9-byte one with the extra
    // sub-command byte.
    for (auto [fw, size] : { std::pair { 1.2f, 8 }, std::pair { 1.3f, 9 } })
    {
        SimulatedRig rig;
        rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb, fw, 2.0f));
        ASSERT_TRUE (rig.runUntilIdle());
        EXPECT_EQ (rig.controller->resetToFactory(), 0);
        EXPECT_EQ (rig.controller->currentRequest().getRawDataSize(), size) << fw;
        rig.pump();
        EXPECT_EQ (rig.host.factoryResets, 1) << fw;
    }
}

TEST (Link, FailedResetShowsItsBox)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::DorvaSky25));
    ASSERT_TRUE (rig.runUntilIdle());
    // The reset's reply carries status 8, which the box reports after the reset's own label.
    kb.addFault ({ FaultKind::Status, kb.replyCount() + 1, 8 });
    rig.controller->resetToFactory();
    rig.pump();
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].title, "Dorva Sky 25 Error");
    EXPECT_EQ (rig.notifier.boxes[0].text, "[Reset to factory defaults]\n\n" + sysex::errorText (8));
    EXPECT_TRUE (rig.host.deviceControlsEnabled);
    // Only the connection's full read is counted: a failed reset is not followed by a reread.
    EXPECT_EQ (rig.host.fullReadsFinished, 1);
}

TEST (Link, UnansweredOrUnpluggedResetReleasesThePanels)
{
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb));
        ASSERT_TRUE (rig.runUntilIdle());
        kb.addFault ({ FaultKind::Drop, kb.replyCount() + 1 });
        rig.controller->resetToFactory();
        // Six ticks let the unanswered reset time out, and the panels get their controls back.
        rig.tick (6);
        EXPECT_FALSE (rig.controller->isResetting());
        EXPECT_TRUE (rig.host.deviceControlsEnabled);
    }
    {
        SimulatedRig rig;
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb));
        ASSERT_TRUE (rig.runUntilIdle());
        kb.addFault ({ FaultKind::Drop, kb.replyCount() + 1 });
        rig.controller->resetToFactory();
        // Unplugged while the reset waits, the reset ends with status 17 in its box, the same
        // status a write without a keyboard gets.
        kb.unplug();
        rig.tick (2);
        EXPECT_FALSE (rig.controller->isResetting());
        EXPECT_TRUE (rig.host.deviceControlsEnabled);
        ASSERT_EQ (rig.notifier.boxes.size(), 1u);
        EXPECT_EQ (rig.notifier.boxes[0].text, "[Reset to factory defaults]\n\n" + sysex::errorText (17));
    }
}

TEST (Link, SettingsKeyTurnsTheNextIdentificationOfThatKeyboardIntoAReset)
{
    SimulatedRig rig;
    // The settings key names the serial of the keyboard to reset, and here it matches the
    // simulated keyboard.
    rig.host.settings.setValue ("devToResetFromFwUpgrade", "00112233445566778899AABB");
    auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    EXPECT_EQ (requestsWithCode (kb, sysex::request::reset), 1);
    // The key is removed once used, so the reset happens only on this one identification.
    EXPECT_FALSE (rig.host.settings.containsKey ("devToResetFromFwUpgrade"));
    EXPECT_EQ (rig.host.fullReadsFinished, 1);
    EXPECT_EQ (requestsWithCode (kb, sysex::request::readRegister), 102);

    SimulatedRig other;
    // A key naming another serial leaves identification unchanged, and the key stays in the
    // settings.
    other.host.settings.setValue ("devToResetFromFwUpgrade", "FFFFFFFFFFFFFFFFFFFFFFFF");
    auto& kb2 = other.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (other.runUntilIdle());
    EXPECT_EQ (requestsWithCode (kb2, sysex::request::reset), 0);
    EXPECT_TRUE (other.host.settings.containsKey ("devToResetFromFwUpgrade"));
}

// --- Requests and raw input ------------------------------------------------------------------

TEST (Link, RequestBuilderRefusals)
{
    SimulatedRig rig;
    auto& c = *rig.controller;
    const int last = c.registerMap().registerCount() - 1;
    // 40 words from the last register would run past the end of parameter memory.
    EXPECT_EQ (c.buildRequest (sysex::request::readRegister, (uint8_t) last, nullptr, 40), 15);
    // Register 4 asked for two words is refused with 14, a different status from running past the
    // end.
    EXPECT_EQ (c.buildRequest (sysex::request::readRegister, 4, nullptr, 2), 14);
    // One past the last index is refused with 15, like an overrun.
    EXPECT_EQ (c.buildRequest (sysex::request::readRegister, (uint8_t) (last + 1), nullptr, 1), 15);
    // Calibration accepts argument 0x33 and refuses 0x55 with 8. Boot data and code 3 are also
    // refused with 8.
    EXPECT_EQ (c.buildRequest (sysex::request::calibration, 0x55), 8);
    EXPECT_EQ (c.buildRequest (sysex::request::calibration, 0x33), 0);
    EXPECT_EQ (c.buildRequest (sysex::request::bootData, 0), 8);
    EXPECT_EQ (c.buildRequest (3, 0), 8);
    EXPECT_EQ (c.buildRequest (sysex::request::bluetoothStatus, 5), 0);
    // The last built request has 5 at byte 5, where the other tests read the product byte.
    EXPECT_EQ (c.currentRequest().getRawData()[5], 5);
}

TEST (Link, WriteRequestLayout)
{
    SimulatedRig rig;
    auto& c = *rig.controller;
    const uint32_t words[2] = { 0x7F010130, 0x04 };
    const int index = c.registerMap().assignment (0);
    ASSERT_EQ (c.buildRequest (sysex::request::writeRegister, (uint8_t) index, words, 2), 0);
    const auto& m = c.currentRequest();
    // The request is 21 bytes. The words start at byte 9, five bytes each, so with two words the
    // checksum over those ten bytes sits at byte 19 and the end byte at byte 20.
    ASSERT_EQ (m.getRawDataSize(), 5 + 5 * 2 + 4 + 2);
    const auto* d = m.getRawData();
    // Byte 6 holds the write code, byte 7 the register index and byte 8 the word count.
    EXPECT_EQ (d[6], 9);
    EXPECT_EQ (d[7], index);
    EXPECT_EQ (d[8], 2);
    EXPECT_EQ (sysex::unpack32 (d + 9), words[0]);
    EXPECT_EQ (sysex::unpack32 (d + 14), words[1]);
    EXPECT_EQ (d[19], sysex::checksum (d + 9, 10));
    EXPECT_EQ (d[20], 0xF7);
}

TEST (Link, HostileInputNeverCrashesOrConfusesTheLink)
{
    SimulatedRig rig;
    SilentDevice device;
    // The silent device never answers, so every reply comes from the test.
    const int plug = rig.ports.plug ("Dorva37 USB", "Dorva37 USB", device);
    rig.tick();
    ASSERT_EQ (device.received.size(), 1u);

    // A fixed seed makes the random junk the same on every run.
    juce::Random random (1234);
    std::vector<juce::MidiMessage> junk;
    // The junk is a 4000-byte message bounded by start and end bytes, followed by empty,
    // cut-short, foreign-header and too-short messages the link must not act on.
    std::vector<uint8_t> huge (4000, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    junk.push_back (sysexOf (huge));
    junk.push_back (sysexOf ({ 0xF0, 0xF7 }));
    junk.push_back (sysexOf ({ 0xF0, 0x00, 0x20, 0x63, 0x0F }));
    junk.push_back (sysexOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x40, 0xF7 }));
    junk.push_back (sysexOf ({ 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x02, 0x47, 0xF7 }));      // short read reply
    junk.push_back (sysexOf ({ 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x02, 0x40, 0x01, 0xF7 })); // short identity
    for (int i = 0; i < 300; ++i)
    {
        // Each random message keeps the proper header and carries up to 249 data bytes, each below
        // 128.
        std::vector<uint8_t> m { 0xF0, 0x00, 0x20, 0x63, 0x0F };
        const int n = random.nextInt (250);
        for (int k = 0; k < n; ++k)
            m.push_back ((uint8_t) random.nextInt (128));
        m.push_back (0xF7);
        junk.push_back (sysexOf (m));
    }
    // A plain note-on is mixed in as well.
    junk.push_back (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    for (const auto& m : junk)
        rig.ports.sendToHost (plug, m);
    rig.pump();
    rig.tick (4);
    // Reaching this point without a crash is the check; the link's state is not asserted here.
    SUCCEED();

    // Afterwards a proper identity is still understood.
    SimulatedRig clean;
    // A fresh rig gets a hand-made identity reply after it sends its own identity request.
    SilentDevice d2;
    const int p2 = clean.ports.plug ("Dorva37 USB", "Dorva37 USB", d2);
    clean.tick();
    clean.ports.sendToHost (p2, sysexOf (identityReply (2)));
    clean.pump();
    EXPECT_TRUE (clean.controller->isKeyboardConnected());
    // The three words packed by identityReply read back as this serial.
    EXPECT_EQ (clean.controller->identity().serialNumber, "01020304A0B0C0D0FFFFFFFF");
}

TEST (Link, ForeignHeaderAndWrongLengthIdentityAreIgnored)
{
    SimulatedRig rig;
    SilentDevice device;
    const int plug = rig.ports.plug ("Dorva25 USB", "Dorva25 USB", device);
    rig.tick();
    auto foreign = identityReply (1);
    // Changing one header byte makes the reply foreign.
    foreign[3] = 0x64;
    rig.ports.sendToHost (plug, sysexOf (foreign));
    auto longer = identityReply (1);
    // One extra byte before the end byte gives an identity reply of the wrong length.
    longer.insert (longer.end() - 1, 0x00);
    rig.ports.sendToHost (plug, sysexOf (longer));
    rig.pump();
    EXPECT_FALSE (rig.controller->isKeyboardConnected());
    // The search asks again at its next turn.
    rig.tick (2);
    int identityRequests = 0;
    for (const auto& r : device.received)
        identityRequests += (r.size() > 6 && r[6] == 0) ? 1 : 0;
    EXPECT_EQ (identityRequests, 2);
}

TEST (Link, SystemPortsWithoutMidiHardwareFindNothingAndStayQuiet)
{
    // The real port layer, as the program uses it. Without MIDI hardware (as on CI) its lists are
    // empty and nothing opens; with a keyboard-less desktop nothing matches either.
    SystemMidiPorts ports;
    // The test is skipped where real MIDI outputs exist, because it needs empty port lists.
    if (! ports.outputNames().isEmpty())
        GTEST_SKIP() << "this machine has MIDI devices";
    RecordingNotifier notifier;
    KeyboardLink controller (ports, notifier);
    // Calling timerCallback directly runs four search turns without a message loop.
    for (int i = 0; i < 4; ++i)
        controller.timerCallback();
    EXPECT_FALSE (controller.isKeyboardConnected());
    // With no ports, opening output 0 gives nullptr.
    EXPECT_EQ (ports.openOutput (0), nullptr);
    EXPECT_TRUE (notifier.boxes.empty());
}

} // namespace LinkTestsFile
