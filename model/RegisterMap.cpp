/*
 * Builds a keyboard model's register layout from its identity, recording role, element and word
 * length per index and summing the lengths into word offsets that give each register's address.
 * Every lookup derives its index from that layout, and control ids translate between the fixed id
 * space 0 to 44 and the model's control list, which leaves out both pedals without a pedal port.
 * fullReadList picks the registers to read by version, checkRegisterValue vets words before they
 * are written, and defaultWord gives factory values. The constructor builds for a default
 * identity, so lookups always have a layout.
 */
#include "model/RegisterMap.h"

#include "model/WireConstants.h"

namespace dorva
{

namespace
{
// Both controlIndex and controlIdOf index this table, so it must stay in step with NamedControl
// and with the controlId values from pitchMinus.
constexpr NamedControl namedOrder[] = { NamedControl::PitchMinus, NamedControl::PitchPlus, NamedControl::Mod,
                                        NamedControl::AnaPedal,   NamedControl::OctUp,     NamedControl::OctDown,
                                        NamedControl::Sustain,    NamedControl::DigPedal };

bool isPedal (NamedControl c) { return c == NamedControl::AnaPedal || c == NamedControl::DigPedal; }

struct TimingRule
{
    Role role;
    int maximum;
    const char* name;
};

// Upper limits in ms; the names appear in the refusal texts.
constexpr TimingRule timingRules[] = {
    { Role::NoteToNoteLockTime, 200, "Note to Note lock time" },
    { Role::NoteOnToNoteOffTime, 300, "Note On to Note Off time" },
    { Role::NoteToAftertouchLockTime, 400, "Note to After touch lock time" },
    { Role::AftertouchPeriodTime, 200, "After touch period time" },
    { Role::ModPitchPeriodTime, 200, "Modulation/Pitch period time" },
    { Role::SmoothNoteTriggerTime, 200, "Smooth note trigger time" },
};

// Every value refusal carries wrongParameterIndex; an empty text makes the refusal silent.
RegisterCheck refuse (juce::String text) { return { sysex::status::wrongParameterIndex, std::move (text) }; }
} // namespace

void RegisterMap::append (Role role, int element, int length)
{
    // The largest map fills 103 of the 128 entries: 4 curves, 40 gains, 1 pedal gain, 11 single
    // registers, 45 assignments, Misc and the aftertouch curve.
    jassert (count < capacity);
    lengths[(size_t) count] = (uint8_t) length;
    roles[(size_t) count] = role;
    elements[(size_t) count] = (uint8_t) element;
    ++count;
}

juce::String RegisterMap::modelNameFor (const KeyboardIdentity& identity)
{
    // Any key count other than 37 is taken as 25.
    const int keys = identity.keyCount == 37 ? 37 : 25;
    if (identity.bootLoaderVersion < version::bl15 || (keys == 25 && identity.bootLoaderVersion == version::bl15))
        return "Dorva";
    if (keys == 37)
        return identity.connectionKind == 0 ? "Dorva37 USB" : "Dorva Sky 37";
    return identity.connectionKind == 0 ? "Dorva25 USB" : "Dorva Sky 25";
}

void RegisterMap::build (const KeyboardIdentity& identity)
{
    id = identity;
    count = 0;
    roles.fill (Role::None);
    lengths.fill (0);
    elements.fill (0);

    // A first-generation keyboard is treated as a 25-key USB model whatever it reports.
    const bool firstGen = id.bootLoaderVersion < version::bl15;
    if (firstGen)
        id.connectionKind = 0;
    keys = firstGen ? 25 : (id.keyCount == 37 ? 37 : 25);

    name = modelNameFor (id);

    // A 37-key USB model with a boot loader from 1.5 up to below 2.05 gets its own gain and curve
    // defaults.
    const bool bigUsbOldBoot = ! firstGen && id.bootLoaderVersion < version::bl205 && keys == 37
                               && id.connectionKind == 0;
    // Timing values must be multiples of this step, as checkRegisterValue enforces.
    model.timeStep = (firstGen && id.firmwareVersion < version::fw165) ? 1 : 2;
    model.defaultKeyGain = firstGen ? 1023 : (bigUsbOldBoot ? 818 : 930);
    model.gainDisplayOffset = bigUsbOldBoot ? 25 : 0;
    model.defaultVelocityCurve = bigUsbOldBoot ? 1 : 4;
    model.defaultAtFollowsUserCurve = bigUsbOldBoot ? 1 : 0;
    model.defaultAdcFilter = firstGen ? 2 : 1;

    const bool pedal = pedalPort();
    // This order fixes every register index and, through the offsets, every address; reordering
    // shifts everything after the change.
    for (int n = 0; n < 4; ++n)
        append (Role::UserCurve, n, 32);
    // The keys plus three more gain controls.
    for (int c = 0; c < keys + 3; ++c)
        append (Role::KeyGain, c, 1);
    if (pedal)
        append (Role::ExpressionPedalGain, 0, 1);
    for (auto role : { Role::GlobalAssignOptions, Role::VelocityCurveIndex, Role::NoteToNoteLockTime,
                       Role::NoteToAftertouchLockTime, Role::AftertouchPeriodTime, Role::ModPitchPeriodTime,
                       Role::SmoothNoteTriggerTime, Role::NoteOnToNoteOffTime, Role::NoiseFloorAndPedalOffset,
                       Role::AdcSettings, Role::OnOffCurveValue })
        append (role, 0, 1);
    for (int c = 0; c < assignableCount(); ++c)
        append (Role::Assignment, c, 2);
    if (! firstGen)
        append (Role::MiscOptions, 0, 1);
    if (hasAftertouchCurve())
        append (Role::AftertouchCurve, 0, 32);

    // Running sum of lengths: with four 32-word curves first, the first gain sits at word 128,
    // address registerBase + 512.
    offsets[0] = 0;
    for (int i = 0; i < count; ++i)
        offsets[(size_t) i + 1] = offsets[(size_t) i] + lengths[(size_t) i];
}

int RegisterMap::totalWords() const { return (int) offsets[(size_t) count]; }

int RegisterMap::registerLength (int index) const
{
    return juce::isPositiveAndBelow (index, count) ? lengths[(size_t) index] : 0;
}

uint32_t RegisterMap::registerAddress (int index) const
{
    // Out-of-range indices are clamped, so a too-large index gives the address just past the last
    // register.
    const auto i = (size_t) juce::jlimit (0, count, index);
    return sysex::registerBase + 4u * offsets[i];
}

int RegisterMap::indexOf (Role role) const
{
    for (int i = 0; i < count; ++i)
        if (roles[(size_t) i] == role)
            return i;
    return absent;
}

// The curves are the first four registers, so the index equals n.
int RegisterMap::userCurve (int n) const { return juce::isPositiveAndBelow (n, 4) ? n : absent; }

int RegisterMap::keyGain (int controlIndex) const
{
    if (! juce::isPositiveAndBelow (controlIndex, gainControlCount()))
        return absent;
    // Gains and assignments are contiguous groups, so an element's index is the group start plus
    // its control index.
    return indexOf (Role::KeyGain) + controlIndex;
}

int RegisterMap::assignment (int controlIndex) const
{
    if (! juce::isPositiveAndBelow (controlIndex, assignableCount()))
        return absent;
    return indexOf (Role::Assignment) + controlIndex;
}

Role RegisterMap::roleOf (int index) const
{
    return juce::isPositiveAndBelow (index, count) ? roles[(size_t) index] : Role::None;
}

int RegisterMap::elementOf (int index) const
{
    return juce::isPositiveAndBelow (index, count) ? elements[(size_t) index] : 0;
}

int RegisterMap::controlIndex (NamedControl control) const
{
    const bool pedal = pedalPort();
    if (isPedal (control) && ! pedal)
        return absent;
    // Named controls follow the keys; without a pedal port both pedals are skipped. On a 25-key
    // Sky model PitchMinus is 25 and Sustain 30, within its 31 assignable controls.
    int position = keys;
    for (auto c : namedOrder)
    {
        if (c == control)
            return position;
        if (pedal || ! isPedal (c))
            ++position;
    }
    return absent;
}

int RegisterMap::controlIdOf (int index) const
{
    if (! juce::isPositiveAndBelow (index, assignableCount()))
        return -1;
    if (index < keys)
        return index;
    for (int n = 0; n < 8; ++n)
        if (controlIndex (namedOrder[n]) == index)
            return controlId::pitchMinus + n;
    return -1;
}

int RegisterMap::controlIndexOfId (int controlIdValue) const
{
    // Key ids equal key indices; named ids start at 37 whatever the key count, so ids 25 to 36 on
    // a 25-key model give absent.
    if (juce::isPositiveAndBelow (controlIdValue, keys))
        return controlIdValue;
    if (controlIdValue >= controlId::pitchMinus && controlIdValue < controlId::count)
        return controlIndex (namedOrder[controlIdValue - controlId::pitchMinus]);
    return absent;
}

std::vector<uint8_t> RegisterMap::fullReadList() const
{
    std::vector<uint8_t> list;
    auto add = [&list] (int index)
    {
        if (index != absent)
            list.push_back ((uint8_t) index);
    };
    const float fw = id.firmwareVersion;
    const bool blAbove15 = id.bootLoaderVersion > version::bl15;
    // Connection kind 2 counts as not Sky here.
    const bool notSky = id.connectionKind != 1;

    add (indexOf (Role::NoiseFloorAndPedalOffset));
    add (indexOf (Role::AdcSettings));
    for (int c = 0; c < gainControlCount(); ++c)
        add (keyGain (c));
    if (blAbove15)
    {
        if (notSky)
            add (indexOf (Role::ExpressionPedalGain));
        add (indexOf (Role::MiscOptions));
    }
    for (auto role : { Role::NoteToNoteLockTime, Role::NoteOnToNoteOffTime, Role::NoteToAftertouchLockTime,
                       Role::AftertouchPeriodTime, Role::ModPitchPeriodTime, Role::SmoothNoteTriggerTime,
                       Role::GlobalAssignOptions })
        add (indexOf (role));
    if (fw > version::fw115)
    {
        for (int c = 0; c < keys; ++c)
            add (assignment (c));
        // The pedals come last, DigPedal before AnaPedal, unlike their order in the control list.
        for (auto c : { NamedControl::PitchMinus, NamedControl::PitchPlus, NamedControl::Mod, NamedControl::OctUp,
                        NamedControl::OctDown, NamedControl::Sustain })
            add (assignment (c));
        if (blAbove15 && notSky)
        {
            add (assignment (NamedControl::DigPedal));
            add (assignment (NamedControl::AnaPedal));
        }
    }
    if (fw < version::fw115)
        add (indexOf (Role::VelocityCurveIndex));
    for (int n = 0; n < 4; ++n)
        add (userCurve (n));
    if (fw > version::fw115)
        add (indexOf (Role::OnOffCurveValue));
    if (fw > version::fw205)
        add (indexOf (Role::AftertouchCurve));
    return list;
}

RegisterCheck RegisterMap::checkRegisterValue (int index, const uint32_t* words, int wordCount) const
{
    // Missing words and bad indices are address errors; a wrong word count reports the length
    // expected.
    if (words == nullptr || wordCount <= 0)
        return { sysex::status::wrongParameterAddress, "Missing parameter value !" };
    if (! juce::isPositiveAndBelow (index, count))
        return { sysex::status::wrongParameterAddress, "Wrong parameter address (out of range)" };
    if (wordCount != registerLength (index))
        return { sysex::status::wrongParameterLength,
                 "Wrong parameter length (should be " + juce::String (registerLength (index)) + ")" };

    const Role role = roleOf (index);
    const uint32_t w = words[0];
    const float fw = id.firmwareVersion;

    // Gains must lie in 341 to 1023. An unused pedal gain matches no later case and ends in the
    // silent refusal at the end.
    if (role == Role::KeyGain || (role == Role::ExpressionPedalGain && pedalRegistersUsed()))
        return (w >= 341 && w <= 1023) ? RegisterCheck {} : refuse ("Key gain is out of range");

    // Each word packs four 8-bit points, each of which must be 0 to 127.
    if (role == Role::UserCurve || (role == Role::AftertouchCurve && fw > version::fw205))
    {
        for (int i = 0; i < wordCount; ++i)
            for (int shift = 0; shift < 32; shift += 8)
                if (((words[i] >> shift) & 0xFF) > 127)
                    return refuse ("User curve value is out of range (must be 0-127)");
        return {};
    }

    if (role == Role::Assignment)
    {
        const int controlIdValue = controlIdOf (elementOf (index));
        const bool pedal = controlIdValue == controlId::anaPedal || controlIdValue == controlId::digPedal;
        // A pedal assignment on a model whose pedal registers are unused is refused without a
        // message.
        return (! pedal || pedalRegistersUsed()) ? RegisterCheck {} : refuse ({});
    }

    switch (role)
    {
        case Role::GlobalAssignOptions:
            // Bits 4 to 7 select the aftertouch message, 0 to 3.
            if (fw > version::fw115 && ((w >> 4) & 0x0F) > 3)
                return refuse ("Selected After touch message is out of range");
            return {};
        case Role::AdcSettings:
            if (fw > version::fw155)
            {
                // Bits 2 to 5 hold the speed: the default word 21 gives (21 >> 2) & 15 = 5, which
                // passes.
                const uint32_t speed = (w >> 2) & 0x0F;
                if (speed < 4 || speed > 7)
                    return refuse ("AD speed is out of range");
            }
            return {};
        case Role::VelocityCurveIndex:
            return w <= 5 ? RegisterCheck {} : refuse ("Velocity curve index is out of range");
        case Role::NoiseFloorAndPedalOffset:
            // Bits 6 to 11 hold the pedal offset; the default 644 gives 10, so it passes.
            if (fw > version::fw165 && pedalRegistersUsed() && ((w >> 6) & 0x3F) == 0)
                return refuse ("Expression pedal offset value is out of range");
            return {};
        case Role::OnOffCurveValue:
            return w <= 127 ? RegisterCheck {} : refuse ("On/Off curve value is out of range");
        case Role::MiscOptions:
            return miscRegisterUsed() ? RegisterCheck {} : refuse ({});
        default:
            break;
    }

    for (const auto& rule : timingRules)
    {
        if (rule.role != role)
            continue;
        // Read as signed, so a word above 0x7FFFFFFF is negative and refused.
        const auto value = (int32_t) w; // anything below 10, negative values included, is out of range
        if (value < 10 || value > rule.maximum)
            return refuse (juce::String (rule.name) + " is out of range");
        // With a step of 2, a value of 61 is refused and 60 accepted.
        if (value % model.timeStep != 0)
            return refuse (juce::String (rule.name) + " must be multiple of " + juce::String (model.timeStep)
                           + " ms");
        return {};
    }

    // Roles with no rule, such as None, end here silently.
    return refuse ({});
}

uint32_t RegisterMap::defaultWord (Role role) const
{
    const bool pedalOffset = id.firmwareVersion > version::fw165 && pedalPort();
    switch (role)
    {
        case Role::KeyGain:
        case Role::ExpressionPedalGain: return (uint32_t) model.defaultKeyGain;
        case Role::VelocityCurveIndex: return (uint32_t) model.defaultVelocityCurve;
        case Role::NoteToNoteLockTime: return 60;
        case Role::NoteToAftertouchLockTime: return 120;
        case Role::AftertouchPeriodTime:
        case Role::ModPitchPeriodTime:
        case Role::SmoothNoteTriggerTime: return 16;
        case Role::NoteOnToNoteOffTime: return 30;
        case Role::NoiseFloorAndPedalOffset: return pedalOffset ? 644u : 4u;
        // 21 or 22, from the model's default filter.
        case Role::AdcSettings: return 20u + (uint32_t) model.defaultAdcFilter;
        case Role::OnOffCurveValue: return 127;
        // Keyboard messages forwarded to MIDI Out (USB models); auto-shutdown "Never" (Sky models).
        case Role::MiscOptions: return (id.connectionKind != 1 ? 4u : 0u) | (id.connectionKind != 0 ? 7u << 3 : 0u);
        default: return 0;
    }
}

} // namespace dorva
