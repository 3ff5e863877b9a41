/*
 * Checks that RegisterMap, once built from a KeyboardIdentity, gives each model family and
 * firmware its register layout, model name and constants. It also checks that checkRegisterValue
 * accepts or refuses written words with the expected code and text. Each test builds a fresh map
 * from an identity literal: firmware version, boot loader version, a key figure and a connection
 * kind. It then reads indices back through indexOf, keyGain, assignment and the control lookups,
 * so a change in build order shows up as shifted numbers here.
 */
#include "model/RegisterMap.h"

#include <gtest/gtest.h>

namespace RegisterMapTestsFile
{
using namespace dorva;

namespace
{
// One expected layout per model family, in build order; X marks a register the family does not
// have. The count and words fields are registerCount and totalWords.
struct MapCase
{
    const char* name;
    KeyboardIdentity identity;
    const char* modelName;
    int keyGainFirst, keyGainLast, pedalGain, globalOptions, curveIndex, timingFirst, noiseFloor, adc, onOff;
    int keyAssignFirst, keyAssignLast, touchFirst, anaPedal, buttonsFirst, digPedal, misc, atCurve, count, words;
};

// Sentinel returned for every register, gain control or control index the built map lacks.
constexpr int X = RegisterMap::absent;

// The word totals follow from 32 words per curve register (the four user curves and the aftertouch
// curve), 2 per assignment and 1 for the rest. For "37 pedal AT" that is 5*32 + 45*2 + 53*1 = 303
// over 103 registers. "first generation" has no aftertouch curve: 4*32 + 31*2 + 39 = 229. An empty
// identity builds the Sky 37 layout.
const MapCase mapCases[] = {
    { "37 pedal AT", { 2.1f, 2.0f, 37, 0 }, "Dorva37 USB", 4, 43, 44, 45, 46, 47, 53, 54, 55, 56, 92, 93, 96, 97, 100,
      101, 102, 103, 303 },
    { "25 pedal AT", { 2.1f, 2.0f, 25, 0 }, "Dorva25 USB", 4, 31, 32, 33, 34, 35, 41, 42, 43, 44, 68, 69, 72, 73, 76,
      77, 78, 79, 267 },
    { "25 Sky AT", { 2.1f, 2.0f, 25, 1 }, "Dorva Sky 25", 4, 31, X, 32, 33, 34, 40, 41, 42, 43, 67, 68, X, 71, X, 74,
      75, 76, 262 },
    { "initial 37 Sky", {}, "Dorva Sky 37", 4, 43, X, 44, 45, 46, 52, 53, 54, 55, 91, 92, X, 95, X, 98, X, 99, 266 },
    { "first generation", { 1.6f, 1.4f, 37, 1 }, "Dorva", 4, 31, X, 32, 33, 34, 40, 41, 42, 43, 67, 68, X, 71, X, X,
      X, 74, 229 },
};
} // namespace

TEST (RegisterMap, FiveModelFamilies)
{
    for (const auto& c : mapCases)
    {
        SCOPED_TRACE (c.name);
        RegisterMap m;
        m.build (c.identity);
        EXPECT_EQ (m.modelName(), c.modelName);
        EXPECT_EQ (m.registerCount(), c.count);
        EXPECT_EQ (m.totalWords(), c.words);
        for (int n = 0; n < 4; ++n)
        {
            // Registers 0 to 3 are always the user curves, 32 words each, so key gains start at 4.
            EXPECT_EQ (m.userCurve (n), n);
            EXPECT_EQ (m.registerLength (n), 32);
        }
        EXPECT_EQ (m.keyGain (0), c.keyGainFirst);
        EXPECT_EQ (m.keyGain (m.gainControlCount() - 1), c.keyGainLast);
        // One past the last gain control must already be absent, not the next register.
        EXPECT_EQ (m.keyGain (m.gainControlCount()), X);
        EXPECT_EQ (m.indexOf (Role::ExpressionPedalGain), c.pedalGain);
        EXPECT_EQ (m.indexOf (Role::GlobalAssignOptions), c.globalOptions);
        EXPECT_EQ (m.indexOf (Role::VelocityCurveIndex), c.curveIndex);
        EXPECT_EQ (m.indexOf (Role::NoteToNoteLockTime), c.timingFirst);
        // The timing block is six consecutive registers, from the note to note lock time up to the
        // note on to note off time.
        EXPECT_EQ (m.indexOf (Role::NoteOnToNoteOffTime), c.timingFirst + 5);
        EXPECT_EQ (m.indexOf (Role::NoiseFloorAndPedalOffset), c.noiseFloor);
        EXPECT_EQ (m.indexOf (Role::AdcSettings), c.adc);
        EXPECT_EQ (m.indexOf (Role::OnOffCurveValue), c.onOff);
        EXPECT_EQ (m.assignment (0), c.keyAssignFirst);
        EXPECT_EQ (m.assignment (m.keyCount() - 1), c.keyAssignLast);
        EXPECT_EQ (m.assignment (NamedControl::PitchMinus), c.touchFirst);
        // The touch controls and the buttons each occupy three consecutive assignments, whatever
        // precedes them.
        EXPECT_EQ (m.assignment (NamedControl::Mod), c.touchFirst + 2);
        EXPECT_EQ (m.assignment (NamedControl::AnaPedal), c.anaPedal);
        EXPECT_EQ (m.assignment (NamedControl::OctUp), c.buttonsFirst);
        EXPECT_EQ (m.assignment (NamedControl::Sustain), c.buttonsFirst + 2);
        EXPECT_EQ (m.assignment (NamedControl::DigPedal), c.digPedal);
        EXPECT_EQ (m.indexOf (Role::MiscOptions), c.misc);
        EXPECT_EQ (m.indexOf (Role::AftertouchCurve), c.atCurve);
        // Registers are packed as 4-byte words from 0x08080000, so the address one past the last
        // register equals the base plus 4 times totalWords.
        EXPECT_EQ (m.registerAddress (m.registerCount()), 0x08080000u + 4u * (uint32_t) c.words);
    }
}

TEST (RegisterMap, FirstGenerationClearsSkyAndUsesTwentyFiveKeys)
{
    RegisterMap m;
    // Boot loader 1.4 clears the connection kind, limits the keys to 25 and drops the pedal port,
    // even though 37 was passed.
    m.build ({ 1.2f, 1.4f, 37, 1 });
    EXPECT_EQ (m.identity().connectionKind, 0);
    EXPECT_EQ (m.keyCount(), 25);
    EXPECT_FALSE (m.pedalPort());
    EXPECT_EQ (m.constants().timeStep, 1);
    EXPECT_EQ (m.constants().defaultKeyGain, 1023);
    EXPECT_EQ (m.constants().defaultAdcFilter, 2);
    // Keys 25 ... 36 of the bigger models have no registers here.
    EXPECT_EQ (m.keyGain (27), 31); // the three touch buttons follow the 25 keys
    // 25 keys plus three touch buttons give gain controls 0 to 27.
    EXPECT_EQ (m.keyGain (28), X);
    // Control indices run keys first, then named controls; with no analog pedal, OctUp follows Mod
    // at 28.
    EXPECT_EQ (m.controlIndex (NamedControl::PitchMinus), 25);
    EXPECT_EQ (m.controlIndex (NamedControl::OctUp), 28);
    EXPECT_EQ (m.controlIndex (NamedControl::DigPedal), X);
}

TEST (RegisterMap, ModelNamesAndConstants)
{
    struct Case
    {
        KeyboardIdentity id;
        const char* name;
        int timeStep, keyGain, offset, curve;
    };
    // Only firmware 2.1 with boot loader 2.0, 37 keys and connection kind 0 gets gain 818, display
    // offset 25 and curve 1. Firmware 1.6 drops the time step to 1, where 1.7 keeps 2.
    const Case cases[] = {
        { { 2.1f, 2.0f, 37, 0 }, "Dorva37 USB", 2, 818, 25, 1 },
        { { 2.1f, 2.05f, 37, 0 }, "Dorva37 USB", 2, 930, 0, 4 },
        { { 2.1f, 2.0f, 37, 1 }, "Dorva Sky 37", 2, 930, 0, 4 },
        { { 2.1f, 2.0f, 25, 0 }, "Dorva25 USB", 2, 930, 0, 4 },
        { { 2.1f, 2.0f, 25, 1 }, "Dorva Sky 25", 2, 930, 0, 4 },
        { { 1.7f, 1.4f, 25, 0 }, "Dorva", 2, 1023, 0, 4 },
        { { 1.6f, 1.4f, 25, 0 }, "Dorva", 1, 1023, 0, 4 },
        { { 2.0f, 1.5f, 25, 0 }, "Dorva", 2, 930, 0, 4 },
    };
    for (const auto& c : cases)
    {
        RegisterMap m;
        m.build (c.id);
        SCOPED_TRACE (juce::String (c.id.firmwareVersion) + "/" + juce::String (c.id.bootLoaderVersion));
        EXPECT_EQ (m.modelName(), c.name);
        EXPECT_EQ (m.constants().timeStep, c.timeStep);
        EXPECT_EQ (m.constants().defaultKeyGain, c.keyGain);
        EXPECT_EQ (m.constants().gainDisplayOffset, c.offset);
        EXPECT_EQ (m.constants().defaultVelocityCurve, c.curve);
    }
}

TEST (RegisterMap, ControlIndicesAndIds)
{
    RegisterMap pedal;
    pedal.build ({ 2.1f, 2.0f, 37, 0 });
    // On the 37 pedal model the eight named controls sit at 37 to 44 in NamedControl order.
    // controlIdOf maps them back to consecutive ids from controlId::pitchMinus.
    const int expectedPedal[] = { 37, 38, 39, 40, 41, 42, 43, 44 };
    for (int n = 0; n < 8; ++n)
    {
        EXPECT_EQ (pedal.controlIndex ((NamedControl) n), expectedPedal[n]);
        EXPECT_EQ (pedal.controlIdOf (expectedPedal[n]), controlId::pitchMinus + n);
    }

    RegisterMap sky;
    sky.build ({ 2.1f, 2.0f, 25, 1 });
    // Sky 25 lacks the analog pedal, so OctUp moves down to 28 and the sustain id resolves to 30.
    EXPECT_EQ (sky.controlIndex (NamedControl::Mod), 27);
    EXPECT_EQ (sky.controlIndex (NamedControl::AnaPedal), X);
    EXPECT_EQ (sky.controlIndex (NamedControl::OctUp), 28);
    EXPECT_EQ (sky.controlIdOf (28), controlId::octUp);
    EXPECT_EQ (sky.controlIndexOfId (controlId::sustain), 30);
    EXPECT_EQ (sky.controlIndexOfId (30), X); // key 30 does not exist on 25 keys
    // Index 31 is past the last assignable control: 25 keys, three touch controls and three
    // buttons.
    EXPECT_EQ (sky.controlIdOf (31), -1);
    EXPECT_EQ (sky.assignableCount(), 31);
}

TEST (RegisterMap, FullReadLists)
{
    RegisterMap big;
    big.build ({ 2.1f, 2.0f, 37, 0 });
    auto list = big.fullReadList();
    // 102 is the 103 registers minus the velocity curve index, which this firmware's full read
    // leaves out.
    EXPECT_EQ (list.size(), 102u);
    EXPECT_EQ (std::count (list.begin(), list.end(), big.indexOf (Role::VelocityCurveIndex)), 0);
    // The read order is not index order: noise floor first, aftertouch curve last.
    EXPECT_EQ (list.front(), big.indexOf (Role::NoiseFloorAndPedalOffset));
    EXPECT_EQ (list.back(), big.indexOf (Role::AftertouchCurve));
    // The pedal assignments come last among the assignments, footswitch first.
    auto dig = std::find (list.begin(), list.end(), big.assignment (NamedControl::DigPedal));
    ASSERT_NE (dig, list.end());
    EXPECT_EQ (*(dig + 1), big.assignment (NamedControl::AnaPedal));
    EXPECT_EQ (*(dig + 2), big.userCurve (0));

    RegisterMap old;
    // Firmware 1.1 reads no assignment registers, includes the curve index and has neither the
    // on/off curve value nor an aftertouch curve.
    old.build ({ 1.1f, 2.0f, 37, 0 });
    list = old.fullReadList();
    for (auto i : list)
        EXPECT_NE (old.roleOf (i), Role::Assignment);
    EXPECT_EQ (std::count (list.begin(), list.end(), old.indexOf (Role::VelocityCurveIndex)), 1);
    EXPECT_EQ (std::count (list.begin(), list.end(), old.indexOf (Role::OnOffCurveValue)), 0);
    EXPECT_EQ (old.indexOf (Role::AftertouchCurve), X);

    RegisterMap sky;
    sky.build ({ 2.1f, 2.0f, 25, 1 });
    list = sky.fullReadList();
    EXPECT_EQ (std::count (list.begin(), list.end(), sky.indexOf (Role::MiscOptions)), 1);
    EXPECT_EQ (list.size(), 75u); // everything but the curve index
}

TEST (RegisterMap, ValueChecks)
{
    RegisterMap m;
    m.build ({ 2.1f, 2.0f, 37, 0 });
    const int gain = m.keyGain (5);
    const int n2n = m.indexOf (Role::NoteToNoteLockTime);
    const int on2off = m.indexOf (Role::NoteOnToNoteOffTime);
    const int adc = m.indexOf (Role::AdcSettings);
    const int noise = m.indexOf (Role::NoiseFloorAndPedalOffset);

    struct Case
    {
        int index;
        uint32_t word;
        int code;
        const char* text;
    };
    // Worked limits: key gain 341 to 1023. Lock times are even values from 10 to 200, and the
    // range is checked before the even rule, since 9 gets the range text. Minus four wraps to a
    // huge unsigned value and is refused. The on/off curve value is 0 to 127. The global options
    // refuse 0x40 yet accept 0xFFFFF030.
    const Case cases[] = {
        { gain, 340, 13, "Key gain is out of range" },
        { gain, 341, 0, "" },
        { gain, 1023, 0, "" },
        { gain, 1024, 13, "Key gain is out of range" },
        { m.indexOf (Role::ExpressionPedalGain), 200, 13, "Key gain is out of range" },
        { n2n, 11, 13, "Note to Note lock time must be multiple of 2 ms" },
        { n2n, 9, 13, "Note to Note lock time is out of range" },
        { n2n, 201, 13, "Note to Note lock time is out of range" },
        { n2n, (uint32_t) -4, 13, "Note to Note lock time is out of range" },
        { n2n, 200, 0, "" },
        { on2off, 300, 0, "" },
        { on2off, 301, 13, "Note On to Note Off time is out of range" },
        { m.indexOf (Role::NoteToAftertouchLockTime), 400, 0, "" },
        { m.indexOf (Role::NoteToAftertouchLockTime), 33, 13, "Note to After touch lock time must be multiple of 2 ms" },
        { m.indexOf (Role::AftertouchPeriodTime), 202, 13, "After touch period time is out of range" },
        { m.indexOf (Role::ModPitchPeriodTime), 8, 13, "Modulation/Pitch period time is out of range" },
        { m.indexOf (Role::SmoothNoteTriggerTime), 15, 13, "Smooth note trigger time must be multiple of 2 ms" },
        { m.indexOf (Role::GlobalAssignOptions), 0x40, 13, "Selected After touch message is out of range" },
        { m.indexOf (Role::GlobalAssignOptions), 0xFFFFF030, 0, "" },
        { adc, 21, 0, "" },
        { adc, 1, 13, "AD speed is out of range" },
        { adc, 0x3D, 13, "AD speed is out of range" },
        { m.indexOf (Role::VelocityCurveIndex), 5, 0, "" },
        { m.indexOf (Role::VelocityCurveIndex), 255, 13, "Velocity curve index is out of range" },
        { noise, 4, 13, "Expression pedal offset value is out of range" },
        { noise, 644, 0, "" },
        { m.indexOf (Role::OnOffCurveValue), 127, 0, "" },
        { m.indexOf (Role::OnOffCurveValue), 128, 13, "On/Off curve value is out of range" },
        { m.indexOf (Role::MiscOptions), 0xFFFF, 0, "" },
    };
    for (const auto& c : cases)
    {
        // Every case passes a single word, the length these registers expect.
        const auto r = m.checkRegisterValue (c.index, &c.word, 1);
        EXPECT_EQ (r.code, c.code) << c.index << " " << c.word;
        EXPECT_EQ (r.text, c.text) << c.index << " " << c.word;
    }

    // A two-word value on a one-word register gives 14. An index equal to registerCount gives 15
    // (out of range), and a null value with length 0 also gives 15 (missing value). Assignment
    // registers take exactly two words.
    const uint32_t two[2] = { 0, 0 };
    auto r = m.checkRegisterValue (gain, two, 2);
    EXPECT_EQ (r.code, 14);
    EXPECT_EQ (r.text, "Wrong parameter length (should be 1)");
    r = m.checkRegisterValue (m.registerCount(), two, 1);
    EXPECT_EQ (r.code, 15);
    EXPECT_EQ (r.text, "Wrong parameter address (out of range)");
    r = m.checkRegisterValue (gain, nullptr, 0);
    EXPECT_EQ (r.code, 15);
    EXPECT_EQ (r.text, "Missing parameter value !");
    EXPECT_EQ (m.checkRegisterValue (m.assignment (3), two, 2).code, 0);
}

TEST (RegisterMap, CurveWordsAreCheckedByteByByte)
{
    RegisterMap m;
    m.build ({ 2.1f, 2.0f, 37, 0 });
    // Each byte of each curve word must be 0 to 127. 0x80 in the lowest or the highest byte is
    // refused, on user curves and the aftertouch curve alike.
    std::array<uint32_t, 32> curve {};
    curve.fill (0x7F7F7F7F);
    EXPECT_EQ (m.checkRegisterValue (0, curve.data(), 32).code, 0);
    curve.fill (0);
    EXPECT_EQ (m.checkRegisterValue (3, curve.data(), 32).code, 0);
    curve[31] = 0x00000080;
    const auto r = m.checkRegisterValue (m.indexOf (Role::AftertouchCurve), curve.data(), 32);
    EXPECT_EQ (r.code, 13);
    EXPECT_EQ (r.text, "User curve value is out of range (must be 0-127)");
    curve[31] = 0x80000000;
    EXPECT_EQ (m.checkRegisterValue (1, curve.data(), 32).code, 13);
}

TEST (RegisterMap, VersionDependentChecks)
{
    RegisterMap old;
    // Firmware 1.1 accepts any global options and any ADC speed, while 1.2 already refuses
    // aftertouch selection 0x40.
    old.build ({ 1.1f, 2.0f, 37, 0 });
    const uint32_t anyOptions = 0xFFFFFFFF;
    EXPECT_EQ (old.checkRegisterValue (old.indexOf (Role::GlobalAssignOptions), &anyOptions, 1).code, 0);
    const uint32_t noSpeed = 1;
    EXPECT_EQ (old.checkRegisterValue (old.indexOf (Role::AdcSettings), &noSpeed, 1).code, 0);

    RegisterMap newer;
    newer.build ({ 1.2f, 2.0f, 37, 0 });
    const uint32_t at4 = 0x40;
    EXPECT_EQ (newer.checkRegisterValue (newer.indexOf (Role::GlobalAssignOptions), &at4, 1).code, 13);

    RegisterMap firstGen;
    // With boot loader 1.4 an odd lock time passes, so the multiple of 2 ms rule is skipped.
    firstGen.build ({ 1.2f, 1.4f, 25, 0 });
    const uint32_t odd = 11;
    EXPECT_EQ (firstGen.checkRegisterValue (firstGen.indexOf (Role::NoteToNoteLockTime), &odd, 1).code, 0);

    // At exactly boot loader 1.5 the pedal registers exist but are never written.
    RegisterMap edge;
    edge.build ({ 2.0f, 1.5f, 25, 0 });
    const uint32_t gain = 500;
    const auto r = edge.checkRegisterValue (edge.indexOf (Role::ExpressionPedalGain), &gain, 1);
    // The refusal carries code 13 but no message text.
    EXPECT_EQ (r.code, 13);
    EXPECT_TRUE (r.text.isEmpty());
}

} // namespace RegisterMapTestsFile
