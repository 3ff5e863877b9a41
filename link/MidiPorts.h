#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace dorva
{

// The seam between the keyboard link and the operating system's MIDI devices. The program uses
// SystemMidiPorts (JUCE devices); tests, tools and the demo use in-process virtual ports. Device
// lists are names in system order, and devices are opened by their index in that list.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    // After stop() returns no callback is running and none will start.
    virtual void stop() = 0;
};

class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void send (const juce::MidiMessage& message) = 0;
};

class MidiPortLayer
{
public:
    virtual ~MidiPortLayer() = default;
    virtual juce::StringArray inputNames() = 0;
    virtual juce::StringArray outputNames() = 0;
    // Returns null when the device cannot be opened. The callback's source argument may be null.
    virtual std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (int index) = 0;

    // Empty while the MIDI system can be used; otherwise why it cannot, for the user
    // ("ALSA sequencer: No such file or directory"). Learnt when the ports are listed.
    virtual juce::String unavailableReason() { return {}; }
    // Called on the thread that lists the ports (the message thread) when that reason changes.
    std::function<void()> onAvailabilityChanged;
};

// The operating system's MIDI devices through JUCE.
class SystemMidiPorts : public MidiPortLayer
{
public:
    juce::StringArray inputNames() override;
    juce::StringArray outputNames() override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    juce::String unavailableReason() override { return reason; }

    // Why the system's MIDI service cannot be opened, or empty when it can (ALSA's sequencer on Linux).
    static juce::String probeMidiSystem();

private:
    // With no port listed, the MIDI system itself may be missing; each listing checks again, so
    // a system that appears later is noticed.
    void noteAvailability (bool portsListed);

    juce::String reason;
};

} // namespace dorva
