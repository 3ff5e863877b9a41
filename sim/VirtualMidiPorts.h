#pragma once

#include "link/MidiPorts.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dorva::sim
{

// In-process MIDI ports for tests, tools and the demo. A simulated device plugs in as an input
// and/or an output name appended to the system lists; the program opens them by index like real
// devices. Messages from a device reach the program's input callback either at once on the sending
// thread (Immediate) or on a delivery thread of their own (OwnThread), like real MIDI input.
class VirtualMidiPorts : public MidiPortLayer
{
public:
    enum class Delivery
    {
        Immediate,
        OwnThread
    };

    // The device side of a port pair: hears what the program sends.
    class Device
    {
    public:
        virtual ~Device() = default;
        virtual void receiveFromHost (const juce::MidiMessage& message) = 0;
    };

    // Every message crossing the ports, in order: toDevice = sent by the program.
    using TrafficLog = std::function<void (bool toDevice, const juce::MidiMessage& message)>;

    explicit VirtualMidiPorts (Delivery delivery = Delivery::Immediate);
    ~VirtualMidiPorts() override;

    // Adds an input and/or an output (an empty name adds none). Returns the plug's id.
    int plug (const juce::String& inputName, const juce::String& outputName, Device& device);
    void unplug (int plugId);
    bool isPlugged (int plugId) const;

    // Sends from the device to the program's open input of this plug (dropped when not open).
    void sendToHost (int plugId, const juce::MidiMessage& message);

    void setTrafficLog (TrafficLog log);

    // OwnThread delivery only: each message from a device reaches the program this long after it
    // was sent (a device that answers at once then answers after the link's latency). Default 0.
    void setLatency (std::chrono::microseconds latency);

    // Waits until the delivery thread has handed over everything sent so far.
    void flush();

    juce::StringArray inputNames() override;
    juce::StringArray outputNames() override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;

private:
    struct Plug;
    struct OpenInput;
    class Input;
    class Output;

    void deliver (const std::shared_ptr<OpenInput>& target, const juce::MidiMessage& message);
    void deliveryLoop();
    void logTraffic (bool toDevice, const juce::MidiMessage& message);

    const Delivery mode;
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Plug>> plugs;
    int nextId = 1;
    TrafficLog traffic;
    std::mutex trafficLock;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    struct Queued
    {
        std::shared_ptr<OpenInput> target;
        juce::MidiMessage message;
        std::chrono::steady_clock::time_point due;
    };
    std::deque<Queued> queue;
    std::chrono::microseconds deliveryLatency { 0 };
    bool busy = false;
    bool quitting = false;
    std::thread worker;
};

} // namespace dorva::sim
