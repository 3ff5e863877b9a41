/*
 * Implements the port layer over JUCE's MIDI devices. Device lists are fetched fresh on each call,
 * and a port is opened by its index in that fresh list and wrapped in a small class that owns the
 * JUCE device. Listing inputs also tracks whether the MIDI system is usable: it probes only when
 * no input is listed and fires onAvailabilityChanged only when the reason text changes.
 */
#include "link/MidiPorts.h"

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
#endif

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
    // Stops the device before it is destroyed, so input callbacks end together with the wrapper.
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
    // Sends at once rather than scheduling by timestamp.
    void send (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace

juce::StringArray SystemMidiPorts::inputNames()
{
    auto names = namesOf (juce::MidiInput::getAvailableDevices());
    // An empty input list triggers the probe; a non-empty one sets the reason to empty.
    noteAvailability (! names.isEmpty());
    return names;
}

void SystemMidiPorts::noteAvailability (bool portsListed)
{
    const auto now = portsListed ? juce::String() : probeMidiSystem();
    // Notifies only on change. For example, two empty listings that fail with the same ALSA error
    // notify once, and a later listing that finds ports notifies again.
    if (now == reason)
        return;
    reason = now;
    if (onAvailabilityChanged)
        onAvailabilityChanged();
}

#if JUCE_LINUX
namespace
{
void quietAlsaError (const char*, int, const char*, int, const char*, ...) {}
} // namespace
#endif

juce::String SystemMidiPorts::probeMidiSystem()
{
#if JUCE_LINUX
    // The probe's own failure is reported to the user; ALSA need not print it as well.
    snd_lib_error_set_handler (quietAlsaError);
    snd_seq_t* sequencer = nullptr;
    // Opening and closing the default sequencer tests the service; the error handler goes back to
    // ALSA's default right after the open.
    const int result = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0);
    snd_lib_error_set_handler (nullptr);
    if (result < 0)
        return juce::String ("ALSA sequencer: ") + snd_strerror (result);
    snd_seq_close (sequencer);
#endif
    // On other platforms the probe always reports the system as usable.
    return {};
}
juce::StringArray SystemMidiPorts::outputNames() { return namesOf (juce::MidiOutput::getAvailableDevices()); }

std::unique_ptr<MidiInputPort> SystemMidiPorts::openInput (int index, juce::MidiInputCallback& callback)
{
    auto devices = juce::MidiInput::getAvailableDevices();
    // The list can change between calls, so the index is checked against this fresh list; an index
    // out of range gives null, as does a failed open.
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
