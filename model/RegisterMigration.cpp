/*
 * Turns register indexes and word values into text for people, and patches a register saved under
 * older firmware so that the newer map's checks accept it. roleName builds the text inside
 * registerName from the map's role and element, and names keys and the eight named controls.
 * refusalText first checks the index and the length, then asks the map's checkRegisterValue; only
 * when that check fails does it name the field and its allowed range for the role.
 * migrateFromOlder looks only at the first word: it fills an ADC speed or pedal offset field left
 * at zero, or rounds a timing value onto the newer time step.
 */
#include "model/RegisterMigration.h"

namespace dorva::registerfields
{

namespace
{
// Bits 2 to 5 of the ADC settings word hold the speed and bits 6 to 11 of the noise-floor word
// hold the pedal offset. A field that reads zero is how migrateFromOlder recognises a word from
// firmware without that field.
constexpr uint32_t adcSpeedMask = 0x3Cu, pedalOffsetMask = 0xFC0u;
// Speed index 1 stored with the +4 bias the field uses (sensitivityWords::adcSettings adds 4 too):
// (1 + 4) << 2 = 0x14, which lies inside adcSpeedMask.
constexpr uint32_t defaultAdcSpeedBits = (1u + 4u) << 2; // "Normal"
// Offset 10 shifted into bits 6 to 11: 10 << 6 = 0x280, inside pedalOffsetMask.
constexpr uint32_t defaultPedalOffsetBits = 10u << 6;

// The six roles whose word is a time in ms; migration and refusalText both treat them alike.
bool isTiming (Role role)
{
    switch (role)
    {
        case Role::NoteToNoteLockTime:
        case Role::NoteToAftertouchLockTime:
        case Role::AftertouchPeriodTime:
        case Role::ModPitchPeriodTime:
        case Role::SmoothNoteTriggerTime:
        case Role::NoteOnToNoteOffTime: return true;
        default: return false;
    }
}

// Largest accepted time for a timing role; both callers use 10 as the smallest.
int timingMaximum (Role role)
{
    switch (role)
    {
        case Role::NoteToAftertouchLockTime: return 400;
        case Role::NoteOnToNoteOffTime: return 300;
        default: return 200;
    }
}

juce::String roleName (const RegisterMap& map, Role role, int element)
{
    // Keys are numbered from 1 for people, so control 0 is "key 1". Other indices are matched
    // against the eight named controls, and anything else falls back to its raw number.
    auto controlName = [&map] (int control)
    {
        if (control >= 0 && control < map.keyCount())
            return "key " + juce::String (control + 1);
        const char* const names[] = { "PITCH-", "PITCH+", "MOD", "expression pedal", "OCT+", "OCT-", "SUSTAIN", "footswitch" };
        // names[n] is paired with NamedControl value n, so this array must keep that enum's order.
        for (int n = 0; n < 8; ++n)
            if (map.controlIndex ((NamedControl) n) == control)
                return juce::String (names[n]);
        return "control " + juce::String (control);
    };
    switch (role)
    {
        case Role::UserCurve: return "user curve " + juce::String (element + 1);
        case Role::KeyGain: return "gain of " + controlName (element);
        case Role::ExpressionPedalGain: return "expression pedal gain";
        case Role::GlobalAssignOptions: return "global assignment options";
        case Role::VelocityCurveIndex: return "velocity curve index";
        case Role::NoteToNoteLockTime: return "Note to Note lock time";
        case Role::NoteToAftertouchLockTime: return "Note to After touch lock time";
        case Role::AftertouchPeriodTime: return "After touch period time";
        case Role::ModPitchPeriodTime: return "Modulation/Pitch period time";
        case Role::SmoothNoteTriggerTime: return "Smooth note trigger time";
        case Role::NoteOnToNoteOffTime: return "Note On to Note Off time";
        case Role::NoiseFloorAndPedalOffset: return "noise floor and expression pedal offset";
        case Role::AdcSettings: return "ADC settings";
        case Role::OnOffCurveValue: return "On/Off curve value";
        case Role::Assignment: return "assignment of " + controlName (element);
        case Role::MiscOptions: return "misc options";
        case Role::AftertouchCurve: return "aftertouch curve";
        case Role::None: break;
    }
    // Role::None ends here; registerName passes None for an index outside the map.
    return "not on this keyboard";
}
} // namespace

bool migrateFromOlder (const RegisterMap& newer, const KeyboardIdentity& older, int index, uint32_t* words, int count)
{
    const float newFw = newer.identity().firmwareVersion;
    const float oldFw = older.firmwareVersion;
    // Refuses without touching the words when the length is wrong, when the older firmware is
    // unknown (0, negative or NaN all fail the > test) or when it is not strictly older; equal
    // versions return false.
    if (words == nullptr || count != newer.registerLength (index) || ! (oldFw > 0.0f) || ! (oldFw < newFw))
        return false;

    const Role role = newer.roleOf (index);
    // Only the first word is ever migrated; before lets the result report whether anything
    // changed.
    uint32_t& w = words[0];
    const uint32_t before = w;
    // A field is filled only when the newer firmware has it, the older did not, and it reads 0;
    // the pedal offset also needs the map to use the pedal registers. A non-zero value is left for
    // the checks to judge.
    if (role == Role::AdcSettings && newFw > version::fw155 && ! (oldFw > version::fw155) && (w & adcSpeedMask) == 0)
        w |= defaultAdcSpeedBits;
    else if (role == Role::NoiseFloorAndPedalOffset && newFw > version::fw165 && newer.pedalRegistersUsed()
             && ! (oldFw > version::fw165) && (w & pedalOffsetMask) == 0)
        w |= defaultPedalOffsetBits;
    else if (isTiming (role))
    {
        // Only a first-generation keyboard's step changes with its firmware (1 ms below 1.65).
        const int oldStep = newer.firstGeneration() && oldFw < version::fw165 ? 1 : 2;
        // The target step comes from the newer model's constants.
        const int step = newer.constants().timeStep;
        const auto value = (int32_t) w;
        // Rounds only when the step grew, the value lies in 10 ... maximum and is off the step;
        // negative values (read as int32) or values out of range are left for the checks to
        // refuse.
        if (step > oldStep && value >= 10 && value <= timingMaximum (role) && value % step != 0)
        {
            // Moves to the next multiple up, or to the one below if that would pass the maximum.
            // Step 2 and 15: 15 % 2 = 1, so up = 16. A step of 3 and 199 under a maximum of 200:
            // up = 201 is too large, so 198.
            const int up = value + (step - value % step);
            w = (uint32_t) (up <= timingMaximum (role) ? up : value - value % step);
        }
    }
    return w != before;
}

juce::String registerName (const RegisterMap& map, int index)
{
    // The role text is looked up only for indices inside the map; an index past registerCount
    // gives "register 99 (not on this keyboard)".
    const bool inMap = juce::isPositiveAndBelow (index, map.registerCount());
    return "register " + juce::String (index) + " ("
           + roleName (map, inMap ? map.roleOf (index) : Role::None, inMap ? map.elementOf (index) : 0) + ")";
}

juce::String refusalText (const RegisterMap& map, int index, const uint32_t* words, int count)
{
    // An index outside the map gives just its name, never an empty string.
    if (! juce::isPositiveAndBelow (index, map.registerCount()))
        return registerName (map, index);
    // Each 32-bit word is 8 hex digits, so a 3-word register expects 24.
    if (count != map.registerLength (index))
        return registerName (map, index) + ": " + juce::String (count * 8) + " hexadecimal digits, "
               + juce::String (map.registerLength (index) * 8) + " expected";
    // The map's check decides; the code below only phrases why, so an empty result means the words
    // pass.
    if (map.checkRegisterValue (index, words, count).code == 0)
        return {};

    const auto name = registerName (map, index);
    const Role role = map.roleOf (index);
    const uint32_t w = words[0];
    switch (role)
    {
        case Role::KeyGain:
        case Role::ExpressionPedalGain: return name + ": value " + juce::String (w) + ", allowed 341 to 1023";
        case Role::UserCurve:
        case Role::AftertouchCurve:
            // Curve words pack four 8-bit points, most significant byte first: word 1, byte 2 is
            // point 6. If every point is within 0 to 127, the refusal has another cause and falls
            // through to the hex text.
            for (int i = 0; i < count; ++i)
                for (int b = 0; b < 4; ++b)
                    if (const auto v = (words[i] >> (24 - 8 * b)) & 0xFF; v > 127)
                        return name + ": value " + juce::String (v) + " at point " + juce::String (4 * i + b)
                               + ", allowed 0 to 127";
            break;
        case Role::GlobalAssignOptions:
            // The aftertouch type sits in bits 4 to 7 of the options word.
            return name + ": aftertouch type " + juce::String ((w >> 4) & 0xF) + ", allowed 0 to 3";
        case Role::AdcSettings: return name + ": ADC speed field " + juce::String ((w >> 2) & 0xF) + ", allowed 4 to 7";
        case Role::NoiseFloorAndPedalOffset:
            return name + ": expression pedal offset " + juce::String ((w >> 6) & 0x3F) + ", allowed 1 to 63";
        case Role::VelocityCurveIndex: return name + ": value " + juce::String (w) + ", allowed 0 to 5";
        case Role::OnOffCurveValue: return name + ": value " + juce::String (w) + ", allowed 0 to 127";
        default: break;
    }
    // Timing roles reach this point through the switch's default.
    if (isTiming (role))
        return name + ": value " + juce::String ((int32_t) w) + ", allowed 10 to " + juce::String (timingMaximum (role))
               + " ms in steps of " + juce::String (map.constants().timeStep) + " ms";
    // The last resort for any refused role without a specific message; 0x1F prints as "1F".
    return name + ": value " + juce::String::toHexString ((juce::int64) w).toUpperCase() + " (hexadecimal) is refused";
}

} // namespace dorva::registerfields
