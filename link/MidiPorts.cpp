#include "link/MidiPorts.h"

namespace dorva
{
namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        names.add (d.name);
    return names;
}

class SystemInput : public MidiInputPort
{
public:
    explicit SystemInput (std::unique_ptr<juce::MidiInput> in) : device (std::move (in)) {}
    ~SystemInput() override { device->stop(); }
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class SystemOutput : public MidiOutputPort
{
public:
    explicit SystemOutput (std::unique_ptr<juce::MidiOutput> out) : device (std::move (out)) {}
    void send (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace

juce::StringArray SystemMidiPorts::inputNames() { return namesOf (juce::MidiInput::getAvailableDevices()); }
juce::StringArray SystemMidiPorts::outputNames() { return namesOf (juce::MidiOutput::getAvailableDevices()); }

std::unique_ptr<MidiInputPort> SystemMidiPorts::openInput (int index, juce::MidiInputCallback& callback)
{
    auto devices = juce::MidiInput::getAvailableDevices();
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;
    auto device = juce::MidiInput::openDevice (devices[index].identifier, &callback);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<SystemInput> (std::move (device));
}

std::unique_ptr<MidiOutputPort> SystemMidiPorts::openOutput (int index)
{
    auto devices = juce::MidiOutput::getAvailableDevices();
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;
    auto device = juce::MidiOutput::openDevice (devices[index].identifier);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<SystemOutput> (std::move (device));
}

} // namespace dorva
