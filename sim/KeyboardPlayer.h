#pragma once

#include "model/AssignmentModel.h"
#include "sim/KeyboardSimulator.h"

#include <optional>

namespace dorva::sim
{

// Plays a simulated keyboard the way a musician would: each control sends what the keyboard's own
// assignment records (in its parameter memory) say, so a changed assignment changes the traffic.
class KeyboardPlayer
{
public:
    explicit KeyboardPlayer (KeyboardSimulator& keyboard) : kb (keyboard) {}

    // The assignment record of a control index of the keyboard's model.
    AssignmentRecord recordOf (int controlIndex) const;
    int controlIndex (NamedControl control) const { return kb.registerMap().controlIndex (control); }

    // Moves a control to a level of 0 ... 127: a note with that velocity, a controller value, a program
    // change, or a pitch bend that far from the centre. Nothing when the record sends nothing.
    std::optional<juce::MidiMessage> play (int controlIndex, int level);
    bool releaseKey (int key);               // the note-off of a key that sends notes
    bool centrePitch (int controlIndex);     // a pitch control springs back to 8192
    // The expression pedal moves between two levels in per cent, back and forth, for `messages`
    // controller messages; returns how many went out (0 without a pedal or its assignment).
    int sweepPedal (int lowPercent, int highPercent, int messages);

    // The smallest controller value that the program reads as `percent` (value x 100 / 127).
    static int valueForPercent (int percent);

    // A short tour: the lowest and highest key, both pitch controls and back, modulation, Sustain
    // and a pedal sweep. Returns the number of messages sent.
    int playDemo();

private:
    KeyboardSimulator& kb;
};

} // namespace dorva::sim
