/*
 * Splits a raw MIDI message into status, channel and two 7-bit data bytes, turns the second byte
 * (or the bend's distance from centre) into a percent, and returns the first control whose current
 * assignment has the same type and channel and, for notes and controllers, the same number. Gain
 * controls are searched first, then the two pedals unless `sky`, then Sustain. lastType survives
 * between calls, so a bend that returns to centre reports 0 to the last pitch direction.
 */
#include "model/LiveLevel.h"

namespace dorva
{

std::optional<LiveLevel::Result> LiveLevel::handle (const uint8_t* data, int size, const AssignmentModel& model,
                                                    bool sky)
{
    if (data == nullptr || size < 2)
        return std::nullopt;
    const int status = data[0] & 0xF0;
    const int channel = data[0] & 0x0F;
    const int first = data[1] & 0x7F;
    // A two-byte message reads its second byte as 0, so a short note or controller gives 0
    // percent.
    const int second = size > 2 ? (data[2] & 0x7F) : 0;

    int type = none, percent = 0;
    switch (status)
    {
        case 0x90:
            type = note;
            // 127 gives 100 and 64 gives 50 (6400 / 127, truncated).
            percent = second * 100 / 127;
            break;
        case 0xB0:
            type = controller;
            percent = second * 100 / 127;
            break;
        // Recorded, so a later centred bend is not taken for a pitch return.
        case 0xC0: lastType = program; return std::nullopt;
        case 0xE0:
        {
            // 14-bit bend value, low 7 bits first; 8192 is the centre.
            const int value = first | (second << 7);
            if (value > 8192)
            {
                type = pitchUp;
                // Subtracting 8191 lets the top value 16383 reach 100; value 0 gives 100
                // downwards.
                percent = (value - 8191) * 100 / 8192;
            }
            else if (value < 8192)
            {
                type = pitchDown;
                percent = (8192 - value) * 100 / 8192;
            }
            else if (lastType == pitchUp || lastType == pitchDown)
            {
                type = lastType; // back at the centre: the last pitch control reads 0
            }
            else
            {
                return std::nullopt;
            }
            break;
        }
        default: return std::nullopt;
    }
    lastType = type;

    auto matches = [&] (int controlIndex)
    {
        if (controlIndex < 0 || controlIndex >= model.controlCount())
            return false;
        const auto& r = model.current (controlIndex);
        if (r.messageType() != type || r.channel() != channel)
            return false;
        return type == pitchUp || type == pitchDown || r.number() == first;
    };

    const auto& map = model.registerMap();
    for (int c = 0; c < map.gainControlCount(); ++c) // keys and the three touch buttons
        if (matches (c))
            return Result { c, percent };
    if (! sky)
        for (auto pedal : { NamedControl::AnaPedal, NamedControl::DigPedal })
            if (const int c = map.controlIndex (pedal); c != RegisterMap::absent && matches (c))
                return Result { c, percent };
    // No absent check here; matches refuses any index outside the model's control count.
    if (const int c = map.controlIndex (NamedControl::Sustain); matches (c))
        return Result { c, percent };
    return std::nullopt;
}

} // namespace dorva
