#pragma once

#include "model/RegisterMap.h"
#include "sim/BootLoaderSimulator.h"
#include "sim/VirtualMidiPorts.h"

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace dorva::sim
{

// The keyboard's side of the SysEx protocol, for tests, tools and the demo. It answers identity,
// register read/write and reset requests from parameter memory laid out like the real keyboard's,
// plugs itself into virtual ports under its model's port names, and can be told to misbehave.
class KeyboardSimulator : public VirtualMidiPorts::Device
{
public:
    enum class Model
    {
        Dorva,      // first generation, 25 keys, USB
        Dorva25Usb,
        Dorva37Usb,
        DorvaSky25,
        DorvaSky37,
    };

    enum class Link
    {
        Usb,        // the model's own USB port name
        BluetoothLe, // Sky models over Bluetooth LE MIDI ("BLE" in the name)
        Adapter,    // through the wireless adapter "Pellow"
        AdapterDuo, // through "Pellow Duo"
    };

    struct Config
    {
        Model model = Model::Dorva37Usb;
        Link link = Link::Usb;
        float firmwareVersion = 2.1f;
        float bootLoaderVersion = 2.0f;
        std::array<uint32_t, 3> serial { 0x00112233, 0x44556677, 0x8899AABB };
        juce::String bootLoaderPortName { "Brenna BL" };

        static Config of (Model model, float firmware = 2.1f, float bootLoader = 2.0f, Link link = Link::Usb)
        {
            Config c;
            c.model = model;
            c.firmwareVersion = firmware;
            c.bootLoaderVersion = bootLoader;
            c.link = link;
            return c;
        }
    };

    enum class FaultKind
    {
        Drop,        // the reply is never sent
        Delay,       // the reply is held back for `value` ticks
        Checksum,    // the reply's checksum byte is wrong (replies without one: last data byte changed)
        NoF7,        // value 0: the reply's final F7 is removed; value 1: one extra data byte goes
                     // before the F7, so the place where F7 belongs holds another byte
        Status,      // a reply that carries a status reports `value` (and the keyboard does not act
                     // on a request it refuses); replies without a status byte are left alone
        StrayWriteResult, // the reply is replaced by a write result with status `value`
        Product,     // the reply carries product byte `value`
        UnplugAfter, // the keyboard is unplugged right after this reply
    };

    struct Fault
    {
        FaultKind kind;
        int replyNumber; // 1-based count of replies since construction
        int value = 0;
    };

    KeyboardSimulator (VirtualMidiPorts& ports, Config config);
    ~KeyboardSimulator() override;

    static juce::String portNameFor (Model model, Link link);
    static Model modelForPortName (const juce::String& name, bool& ok);

    // Plugging: in normal mode the model's port names, in boot-loader mode the boot-loader port.
    void plug();
    void unplug();
    bool isPlugged() const;
    void enterBootLoader(); // unplugs the normal ports and plugs the boot-loader port
    void leaveBootLoader();
    bool inBootLoader() const;
    // The boot loader's side of a firmware update (its faults, its flash, its port delay).
    BootLoaderSimulator& bootLoaderSide() { return bootSide; }

    // The keyboard plays: an ordinary MIDI message (note, controller, pitch bend) goes out.
    void play (const juce::MidiMessage& message);

    void addFault (Fault fault);
    // One polling tick of time has passed: held-back replies whose delay ran out are sent.
    void tick();

    // Parameter memory, by register index of the model's map.
    const RegisterMap& registerMap() const { return map; }
    uint32_t word (int registerIndex, int wordIndex) const;
    void setWord (int registerIndex, int wordIndex, uint32_t value);
    void restoreDefaults();            // factory reset
    void restoreAssignmentDefaults(); // assignment reset

    // The Bluetooth module of a Sky model: what it reports about itself and its connection.
    struct BluetoothModule
    {
        juce::String serial { "BT00A1B2C3" }; // ten characters
        int firmwareMajor = 1, firmwareMinor = 5;
        int stackMajor = 3, stackMinor = 2;
        uint16_t minInterval = 6, maxInterval = 12, currentInterval = 9;
        uint8_t flags = 0x01; // bit 0 connected, bit 1 advertising
    };
    void setBluetoothModule (const BluetoothModule& module);
    BluetoothModule bluetoothModule() const;
    // The module image received by the last programming run (whole, padding removed).
    std::vector<uint8_t> programmedModuleImage() const;

    // Every request received, as raw bytes with F0 and F7.
    const std::vector<std::vector<uint8_t>>& requests() const { return received; }
    int replyCount() const { return repliesSent; }
    const Config& config() const { return cfg; }

    void receiveFromHost (const juce::MidiMessage& message) override;

private:
    // A reply as built, before faults are applied. statusIndex is the offset of its status byte
    // (-1 for identity and read replies); registerIndex goes into a status-only stand-in reply.
    struct Reply
    {
        std::vector<uint8_t> bytes;
        int statusIndex = -1;
        int registerIndex = 0;
    };

    struct HeldReply
    {
        juce::MidiMessage message;
        int ticksLeft = 0;
        bool unplugAfter = false;
    };

    void handleRequest (const uint8_t* data, int size);
    void handleIdentity();
    void handleRead (const uint8_t* data, int size);
    void handleWrite (const uint8_t* data, int size);
    void handleReset (const uint8_t* data, int size);
    void handleRestart (const uint8_t* data, int size);
    void handleBluetoothQuery (uint8_t code);
    void handleModuleProgramming (const uint8_t* data, int size);
    // Requests other than identity while in the boot loader (the firmware update's commands);
    // defined in BootLoaderSimulator.cpp.
    void handleBootLoaderRequest (const uint8_t* data, int size);

    Reply startReply (uint8_t replyCode) const;
    Reply statusReply (uint8_t replyCode, int registerIndex, int status) const;
    uint8_t productByte() const;
    int registerIndexAt (uint32_t address) const;
    void emit (Reply reply);
    void applyFaults (Reply& reply, int number) const;
    // The status a Status fault puts into the next reply, 0 when there is none: a request the
    // keyboard will refuse must leave its memory unchanged.
    int refusalForNextReply() const;
    void send (const juce::MidiMessage& message, bool unplugAfter);

    void plugLocked();
    void unplugLocked();
    void restoreDefaultsLocked (bool assignmentsOnly);
    uint32_t defaultWord (int registerIndex, int wordIndex) const;
    int wordOffset (int registerIndex, int wordIndex) const; // -1 outside memory

    VirtualMidiPorts& ports;
    Config cfg; // a firmware update changes its firmware version
    RegisterMap map;
    int keys = 25;
    bool skyModel = false;

    // Recursive: with immediate delivery a reply can reach a program that sends its next request
    // from the input callback, which comes straight back into receiveFromHost on this thread.
    mutable std::recursive_mutex lock;
    std::vector<uint32_t> memory;
    int plugId = 0; // 0 when unplugged
    bool bootLoader = false;
    std::vector<Fault> faults;
    BluetoothModule module;
    bool moduleReceiving = false;
    std::vector<uint8_t> moduleBuffer, moduleProgrammed;
    std::vector<HeldReply> held;
    std::vector<std::vector<uint8_t>> received;
    int repliesSent = 0;
    BootLoaderSimulator bootSide { cfg.bootLoaderVersion };
    int bootPortTicks = 0; // ticks until the boot-loader ports appear after a restart
};

} // namespace dorva::sim
