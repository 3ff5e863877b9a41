/*
 * Wraps an inner port layer so that every message through a port it opens is written to a
 * MessageTrace under that port's name, then passed on unchanged. Opening an input first builds the
 * recording Input, then asks the inner layer to open the real port with that Input as its
 * callback, so each incoming message reaches the trace before the caller's callback. An Output
 * records each message and then sends it through the port it wraps. Names from the last listing
 * label ports by index, and availability changes from the inner layer are relayed to this layer's
 * own handler.
 */
#include "link/TracingMidiPorts.h"

namespace dorva
{

// Owns the recording callback and the inner port; the inner port goes first, so no callback can
// reach a recorder that is gone.
class TracingMidiPorts::Input : public MidiInputPort, public juce::MidiInputCallback
{
public:
    Input (MessageTrace& t, juce::String portName, juce::MidiInputCallback& target)
        : trace (t), name (std::move (portName)), forward (target)
    {
    }
    // Members are destroyed in reverse order, so the inner port would otherwise close after name;
    // resetting it first stops callbacks before any member goes.
    ~Input() override { port.reset(); }

    void start() override { port->start(); }
    void stop() override { port->stop(); }

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        trace.record (MessageTrace::Direction::in, name, message);
        forward.handleIncomingMidiMessage (source, message);
    }
    // Partial SysEx chunks are forwarded but not recorded; only complete messages reach the trace.
    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int size,
                                    double timestamp) override
    {
        forward.handlePartialSysexMessage (source, data, size, timestamp);
    }

    // Public so that openInput can set it after construction, because the inner layer needs this
    // Input as its callback before the port exists.
    std::unique_ptr<MidiInputPort> port;

private:
    MessageTrace& trace;
    const juce::String name;
    juce::MidiInputCallback& forward;
};

class TracingMidiPorts::Output : public MidiOutputPort
{
public:
    Output (MessageTrace& t, juce::String portName, std::unique_ptr<MidiOutputPort> p)
        : trace (t), name (std::move (portName)), port (std::move (p))
    {
    }

    void send (const juce::MidiMessage& message) override
    {
        trace.record (MessageTrace::Direction::out, name, message);
        port->send (message);
    }

private:
    MessageTrace& trace;
    const juce::String name;
    std::unique_ptr<MidiOutputPort> port;
};

TracingMidiPorts::TracingMidiPorts (MidiPortLayer& innerLayer, MessageTrace& t) : inner (innerLayer), trace (t)
{
    // The lambda captures this, which is why the destructor clears the inner handler.
    inner.onAvailabilityChanged = [this]
    {
        if (onAvailabilityChanged)
            onAvailabilityChanged();
    };
}

TracingMidiPorts::~TracingMidiPorts() { inner.onAvailabilityChanged = nullptr; }

juce::StringArray TracingMidiPorts::inputNames()
{
    inputs = inner.inputNames();
    return inputs;
}

juce::StringArray TracingMidiPorts::outputNames()
{
    outputs = inner.outputNames();
    return outputs;
}

std::unique_ptr<MidiInputPort> TracingMidiPorts::openInput (int index, juce::MidiInputCallback& callback)
{
    // Lists again when the index falls outside the cached names, for example before any listing; a
    // juce::StringArray index still out of range gives an empty name.
    if (! juce::isPositiveAndBelow (index, inputs.size()))
        inputs = inner.inputNames();
    auto input = std::make_unique<Input> (trace, inputs[index], callback);
    // When the inner open fails, returning empty destroys the Input with no port inside it.
    input->port = inner.openInput (index, *input);
    if (input->port == nullptr)
        return {};
    return input;
}

std::unique_ptr<MidiOutputPort> TracingMidiPorts::openOutput (int index)
{
    if (! juce::isPositiveAndBelow (index, outputs.size()))
        outputs = inner.outputNames();
    // The Output wrapper is built only once the inner port exists.
    auto port = inner.openOutput (index);
    if (port == nullptr)
        return {};
    return std::make_unique<Output> (trace, outputs[index], std::move (port));
}

} // namespace dorva
