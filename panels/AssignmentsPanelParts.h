/*
 * Constants and one helper used by the Assignments panel's source files. Both sides of a rule read
 * the same values: the colours come from the shared palette, each option caption has its own
 * tooltip text, and the curve numbers are the selector values that the editing rules test and
 * write into records.
 */
#pragma once

#include "model/AssignmentModel.h"
#include "model/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the Assignments panel's source files share: its colours, texts and curve numbers.
namespace dorva::assignPanel
{

inline const juce::Colour assignWhite (palette::white), assignGroupOutline (palette::outline),
    assignMarkerColour (palette::orange), assignButtonColour (palette::button),
    assignButtonOnColour (palette::buttonOn);

inline constexpr const char* atFollowsUserText = "AT follows User curve";
inline constexpr const char* atFollowsUserTip =
    "If this option is checked, Aftertouch message will follow the aftertouch user curve as defined in curves "
    "panel. This parameter is global, it will affect all the keys.";
inline constexpr const char* atFollowsVelocityText = "AT follows Vel. curve";
inline constexpr const char* atFollowsVelocityTip =
    "If this option is checked, Aftertouch message will follow the key velocity curve as defined in curves "
    "panel. This parameter is global, it will affect all the keys.";

// Curve selector values: 0 to 3 take their range from the curve table, linearCurve uses the
// record's own Min and Max, and onOffCurve sends one value. Combo item ids are these numbers plus
// one.
inline constexpr int linearCurve = 4, onOffCurve = 5;

// Note and Control Change are the only types whose range texts and slider thumbs depend on the
// chosen curve.
inline bool isNoteOrControlChange (int type)
{
    return type == messageType::note || type == messageType::controlChange;
}

} // namespace dorva::assignPanel
