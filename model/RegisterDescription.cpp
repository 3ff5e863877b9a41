/*
 * Turns registers into plain names for the history and status line. describe names a register by
 * its role, and for the timing roles and the two single-number roles takes the first word as the
 * value, with "ms" for timings. controlName turns a control index into "key n" or a named control
 * through the map's control ids. describeRegisters names a batch by its shared role, and
 * describeChange joins an old and a new description.
 */
#include "model/RegisterDescription.h"

namespace dorva
{

namespace
{
juce::String controlName (const RegisterMap& map, int controlIndex)
{
    // Same order as the control ids from controlId::pitchMinus (37) to digPedal (44), so id 40
    // reads "Analog pedal".
    static const char* const named[] = { "Pitch -", "Pitch +", "Mod", "Analog pedal", "Octave +", "Octave -",
                                         "Sustain", "Digital pedal" };
    const int id = map.controlIdOf (controlIndex);
    // A negative id means the index is outside the assignable list; it is shown numbered from 1.
    if (id < 0)
        return "control " + juce::String (controlIndex + 1);
    // Key ids are 0-based, so id 11 reads "key 12".
    if (id < controlId::pitchMinus)
        return "key " + juce::String (id + 1);
    return named[juce::jlimit (0, (int) std::size (named) - 1, id - controlId::pitchMinus)];
}

// nullptr for every non-timing role, which sends describe on to its switch.
const char* timingName (Role role)
{
    switch (role)
    {
        case Role::NoteToNoteLockTime: return "Note interval time";
        case Role::NoteToAftertouchLockTime: return "After touch delay time";
        case Role::NoteOnToNoteOffTime: return "Note On to Off min delay";
        case Role::SmoothNoteTriggerTime: return "Smooth note trig time";
        case Role::AftertouchPeriodTime: return "Aftertouch period";
        case Role::ModPitchPeriodTime: return "Modulation/Pitch period";
        default: return nullptr;
    }
}
} // namespace

juce::String RegisterDescription::withValue() const
{
    if (value.isEmpty())
        return name;
    return name + " = " + value + (unit.isNotEmpty() ? " " + unit : juce::String());
}

RegisterDescription describe (const RegisterMap& map, int index, const uint32_t* words, int count)
{
    RegisterDescription d;
    const auto role = map.roleOf (index);
    // Values are read only when words are given; describeRegisters passes none, so it gets names
    // only.
    const bool oneWord = words != nullptr && count >= 1;
    if (const auto* timing = timingName (role))
    {
        d.name = timing;
        d.unit = "ms";
        if (oneWord)
            d.value = juce::String (words[0]);
        return d;
    }
    switch (role)
    {
        case Role::OnOffCurveValue:
            d.name = "On/Off value";
            if (oneWord)
                d.value = juce::String (words[0]);
            break;
        case Role::VelocityCurveIndex:
            d.name = "Velocity curve";
            if (oneWord)
                d.value = juce::String (words[0]);
            break;
        case Role::UserCurve: d.name = "User curve " + juce::String (map.elementOf (index) + 1); break;
        case Role::AftertouchCurve: d.name = "Aftertouch curve"; break;
        case Role::KeyGain: d.name = "Gain of " + controlName (map, map.elementOf (index)); break;
        case Role::ExpressionPedalGain: d.name = "Expression pedal gain"; break;
        case Role::NoiseFloorAndPedalOffset: d.name = "Noise floor and pedal offset"; break;
        case Role::AdcSettings: d.name = "ADC filter"; break;
        case Role::Assignment: d.name = "Assignment of " + controlName (map, map.elementOf (index)); break;
        case Role::GlobalAssignOptions: d.name = "Global options"; break;
        case Role::MiscOptions: d.name = "Misc options"; break;
        case Role::None:
        // Unlike controls and curves, the register index is shown as it is, from 0.
        default: d.name = "Parameter " + juce::String (index); break;
    }
    return d;
}

juce::String describeRegisters (const RegisterMap& map, const std::vector<uint8_t>& indices)
{
    if (indices.empty())
        return "No settings";
    if (indices.size() == 1)
        return describe (map, indices.front(), nullptr, 0).name;
    const auto role = map.roleOf (indices.front());
    for (auto index : indices)
        if (map.roleOf (index) != role)
            return juce::String ((int) indices.size()) + " settings";
    const auto n = juce::String ((int) indices.size());
    switch (role)
    {
        case Role::Assignment: return "Assignments (" + n + " controls)";
        case Role::KeyGain: return "Gains (" + n + " controls)";
        case Role::UserCurve: return "User curves (" + n + ")";
        default: return n + " settings";
    }
}

juce::String describeChange (const RegisterDescription& from, const RegisterDescription& to)
{
    // A change with no plain value on either side, or no change of value, is named alone.
    if (from.value.isEmpty() || to.value.isEmpty() || from.value == to.value)
        return to.name;
    // The arrow is built through CharPointer_UTF8 so its escaped bytes are read as one UTF-8
    // character; the unit comes from `to`.
    return to.name + " " + from.value + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")) + to.value
           + (to.unit.isNotEmpty() ? " " + to.unit : juce::String());
}

} // namespace dorva
