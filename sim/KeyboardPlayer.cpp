/*
 * Plays MIDI on the simulated keyboard as a key or control would send it, taken from the
 * assignment stored in the keyboard's register words. recordOf finds the control's assignment
 * register and decodes its first two words. play turns that record into a note-on, controller,
 * program-change or pitch-wheel message, sends it with kb.play and returns it. releaseKey and
 * centrePitch send the matching note-off or centred pitch wheel. sweepPedal and playDemo build on
 * these and count how many messages were actually sent.
 */
#include "sim/KeyboardPlayer.h"

namespace dorva::sim
{

AssignmentRecord KeyboardPlayer::recordOf (int controlIndex) const
{
    const int index = kb.registerMap().assignment (controlIndex);
    // A control without an assignment register gets a default-constructed record.
    if (index == RegisterMap::absent)
        return {};
    return recordFromRegister (kb.word (index, 0), kb.word (index, 1));
}

std::optional<juce::MidiMessage> KeyboardPlayer::play (int controlIndex, int level)
{
    const auto record = recordOf (controlIndex);
    // The record's channel starts at 0; juce channels start at 1.
    const int channel = record.channel() + 1;
    const int value = juce::jlimit (0, 127, level);
    juce::MidiMessage message;
    switch (record.messageType())
    {
        case messageType::note: message = juce::MidiMessage::noteOn (channel, record.number(), (juce::uint8) value); break;
        case messageType::controlChange:
            message = juce::MidiMessage::controllerEvent (channel, record.number(), value);
            break;
        // Program change ignores the level.
        case messageType::programChange: message = juce::MidiMessage::programChange (channel, record.number()); break;
        // Pitch plus goes from centre 8192 at level 0 to 16383 at 127. Pitch minus goes down from
        // 8192 to 0.
        case messageType::pitchPlus: message = juce::MidiMessage::pitchWheel (channel, 8192 + value * 8191 / 127); break;
        case messageType::pitchMinus: message = juce::MidiMessage::pitchWheel (channel, 8192 - value * 8192 / 127); break;
        default: return std::nullopt;
    }
    kb.play (message);
    return message;
}

bool KeyboardPlayer::releaseKey (int key)
{
    const auto record = recordOf (key);
    // Only note assignments have a release. For any other type nothing is sent and false is
    // returned.
    if (record.messageType() != messageType::note)
        return false;
    kb.play (juce::MidiMessage::noteOff (record.channel() + 1, record.number()));
    return true;
}

bool KeyboardPlayer::centrePitch (int controlIndex)
{
    const auto record = recordOf (controlIndex);
    if (record.messageType() != messageType::pitchPlus && record.messageType() != messageType::pitchMinus)
        return false;
    kb.play (juce::MidiMessage::pitchWheel (record.channel() + 1, 8192));
    return true;
}

int KeyboardPlayer::valueForPercent (int percent)
{
    const int p = juce::jlimit (0, 100, percent);
    // The result is rounded up. 50% gives (6350 + 99) / 100 = 64, 1% gives 2, and 0 and 100 give 0
    // and 127.
    return (p * 127 + 99) / 100;
}

int KeyboardPlayer::sweepPedal (int lowPercent, int highPercent, int messages)
{
    const int pedal = controlIndex (NamedControl::AnaPedal);
    // An absent or unassigned pedal sends nothing and returns 0.
    if (pedal == RegisterMap::absent || recordOf (pedal).messageType() == messageType::none)
        return 0;
    // A triangle from low to high and back in eight steps each way, hitting both ends exactly.
    constexpr int steps = 8;
    int sent = 0;
    for (int i = 0; i < messages; ++i)
    {
        const int phase = i % (2 * steps);
        // Phases 0 to 8 climb and phases 9 to 15 fall back through 7 to 1. With 10 to 90 percent,
        // message i gives 10 + 10·k percent, so messages 0 and 16 send 10% and message 8 sends
        // 90%.
        const int k = phase <= steps ? phase : 2 * steps - phase;
        const int percent = lowPercent + (highPercent - lowPercent) * k / steps;
        // Only messages that were actually produced are counted.
        if (play (pedal, valueForPercent (percent)).has_value())
            ++sent;
    }
    return sent;
}

int KeyboardPlayer::playDemo()
{
    const int keys = kb.registerMap().keyCount();
    int sent = 0;
    auto count = [&sent] (bool ok) { sent += ok ? 1 : 0; };
    // Key numbers serve as control indices: the first and the last key are pressed and released.
    count (play (0, 100).has_value());
    count (releaseKey (0));
    count (play (keys - 1, 40).has_value());
    count (releaseKey (keys - 1));
    for (auto pitch : { NamedControl::PitchPlus, NamedControl::PitchMinus })
    {
        // Each pitch direction is played at full level and then recentred.
        count (play (controlIndex (pitch), 127).has_value());
        count (centrePitch (controlIndex (pitch)));
    }
    count (play (controlIndex (NamedControl::Mod), 90).has_value());
    count (play (controlIndex (NamedControl::Sustain), 127).has_value());
    // When every control has a playable assignment the demo sends 4 + 4 + 2 + 17 = 27 messages.
    sent += sweepPedal (10, 90, 17);
    return sent;
}

} // namespace dorva::sim
