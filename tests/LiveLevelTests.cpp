/*
 * Checks that LiveLevel turns raw MIDI bytes into a control index and a percentage. It does this
 * through a RegisterMap built from a keyboard identity and an AssignmentModel constructed over
 * that map. Each Fixture builds the map first and then resets the model's records. Every message
 * then goes through handle together with the map's sky() value. The last test drives the same path
 * end to end through a simulated rig, where levels reach the host only while its monitor is shown.
 */
#include "model/LiveLevel.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace LiveLevelTestsFile
{
using namespace dorva;

namespace
{
struct Fixture
{
    // The default identity is the one most tests use; SkyModelsSkipThePedals passes one whose
    // third and fourth fields differ.
    Fixture (KeyboardIdentity id = { 2.1f, 2.0f, 37, 0 })
    {
        map.build (id);
        model.resetRecords();
    }

    // An empty result means handle found no control for the message; passing the byte count lets a
    // message with too few bytes be refused.
    std::optional<LiveLevel::Result> send (std::vector<uint8_t> bytes)
    {
        return live.handle (bytes.data(), (int) bytes.size(), model, map.sky());
    }

    RegisterMap map;
    AssignmentModel model { map };
    LiveLevel live;
};
} // namespace

TEST (LiveLevel, MessagesFindTheirControlAndLevel)
{
    Fixture f;
    struct Case
    {
        std::vector<uint8_t> message;
        int control, percent;
    };
    // Here key k is note 48 + k, so note 60 lands on control 12; note and controller values scale
    // as value * 100 / 127, truncated.
    const Case cases[] = {
        { { 0x90, 48, 127 }, 0, 100 },        // key 0 plays note 48
        { { 0x90, 60, 64 }, 12, 50 },         // 64 * 100 / 127 truncated
        { { 0xB0, 1, 127 }, 39, 100 },        // Mod sends CC 1
        { { 0xB0, 11, 0 }, 40, 0 },           // the expression pedal sends CC 11
        { { 0xB0, 64, 127 }, 44, 100 },       // CC 64: the footswitch, searched before Sustain
        { { 0xE0, 0x7F, 0x7F }, 38, 100 },    // 16383: (16383 - 8191) * 100 / 8192
        { { 0xE0, 0x01, 0x40 }, 38, 0 },      // 8193: just above the centre
        { { 0xE0, 0x00, 0x00 }, 37, 100 },    // 0: pitch down
    };
    for (const auto& c : cases)
    {
        const auto r = f.send (c.message);
        ASSERT_TRUE (r.has_value()) << int (c.message[0]) << " " << int (c.message[1]);
        EXPECT_EQ (r->controlIndex, c.control) << int (c.message[1]);
        EXPECT_EQ (r->percent, c.percent) << int (c.message[1]);
    }
    // A note-on on the second channel, which the mapping does not follow.
    EXPECT_FALSE (f.send ({ 0x91, 48, 100 }).has_value()); // channel 2: nobody sends there
    EXPECT_FALSE (f.send ({ 0x80, 48, 0 }).has_value());   // note-off is not shown
    EXPECT_FALSE (f.send ({ 0xC0, 5 }).has_value());
    EXPECT_FALSE (f.send ({ 0x90 }).has_value());          // cut short
}

TEST (LiveLevel, PitchCentreReportsZeroOnlyAfterAPitchMessage)
{
    Fixture f;
    // 0x50 in the high byte gives 0x50 << 7 = 10240, above the 8192 centre, so the next message is
    // a centred pitch message that follows a pitch message.
    ASSERT_TRUE (f.send ({ 0xE0, 0x00, 0x50 }).has_value()); // above the centre
    const auto centre = f.send ({ 0xE0, 0x00, 0x40 });        // exactly 8192
    ASSERT_TRUE (centre.has_value());
    EXPECT_EQ (centre->controlIndex, f.map.controlIndex (NamedControl::PitchPlus));
    EXPECT_EQ (centre->percent, 0);

    // With a note in between, the same centred pitch message no longer yields a result.
    ASSERT_TRUE (f.send ({ 0x90, 50, 10 }).has_value());
    EXPECT_FALSE (f.send ({ 0xE0, 0x00, 0x40 }).has_value());
}

TEST (LiveLevel, SkyModelsSkipThePedals)
{
    // Only the third and fourth identity fields differ from the default, and with them CC 64
    // resolves to Sustain instead of the footswitch control.
    Fixture f ({ 2.1f, 2.0f, 25, 1 });
    const auto r = f.send ({ 0xB0, 64, 127 });
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->controlIndex, f.map.controlIndex (NamedControl::Sustain));
}

TEST (LiveLevel, ReachesTheSensitivityViewOnlyWhileItIsShown)
{
    sim::SimulatedRig rig;
    sim::KeyboardSimulator::Config config;
    auto& kb = rig.addKeyboard (config);
    ASSERT_TRUE (rig.runUntilIdle());

    kb.play (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 127));
    rig.pump();
    // Until the monitor is shown, nothing reaches the host's list of levels.
    EXPECT_TRUE (rig.host.levels.empty());

    rig.host.monitorShown = true;
    kb.play (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 127));
    kb.play (juce::MidiMessage::controllerEvent (1, 1, 64));
    rig.pump();
    ASSERT_EQ (rig.host.levels.size(), 2u);
    // Note 50 is key 50 - 48 = 2 at full velocity; CC 1 at 64 is control 39 at 64 * 100 / 127 = 50
    // percent.
    EXPECT_EQ (rig.host.levels[0], std::make_pair (2, 100));
    EXPECT_EQ (rig.host.levels[1], std::make_pair (39, 50));
}

} // namespace LiveLevelTestsFile
