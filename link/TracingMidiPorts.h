#pragma once

#include "link/MessageTrace.h"
#include "link/MidiPorts.h"

namespace dorva
{

// A MidiPortLayer in front of another that records every message crossing an opened port (with
// the port's name) into a MessageTrace, then passes it on unchanged. Input is recorded on the
// MIDI thread before the link's callback runs; output before it is sent.
class TracingMidiPorts : public MidiPortLayer
{
public:
    TracingMidiPorts (MidiPortLayer& inner, MessageTrace& trace);
    ~TracingMidiPorts() override;

    juce::StringArray inputNames() override;
    juce::StringArray outputNames() override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    juce::String unavailableReason() override { return inner.unavailableReason(); }

private:
    class Input;
    class Output;

    MidiPortLayer& inner;
    MessageTrace& trace;
    // The names last listed, so that opening by index names the port without listing again.
    juce::StringArray inputs, outputs;
};

} // namespace dorva
