#pragma once

#include "model/AssignmentModel.h"

#include <optional>

namespace dorva
{

// Turns an ordinary MIDI message from the keyboard into the control that sent it and a level in
// percent, for the live view of the sensitivity picture.
class LiveLevel
{
public:
    enum Type
    {
        none = 0,
        note = 1,
        controller = 2,
        program = 3,
        pitchUp = 4,
        pitchDown = 5
    };

    struct Result
    {
        int controlIndex;
        int percent;
    };

    // `sky` is true for a Sky model answering normally (no pedal port).
    std::optional<Result> handle (const uint8_t* data, int size, const AssignmentModel& model, bool sky);
    void reset() { lastType = none; }
    int lastMessageType() const { return lastType; }

private:
    int lastType = none;
};

} // namespace dorva
