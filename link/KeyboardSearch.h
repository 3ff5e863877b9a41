#pragma once

#include "link/LinkHost.h"
#include "link/MidiPorts.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace dorva
{

// What the link knows about the keyboard it talks to: from its port names first, then from its
// identity reply.
struct IdentityRecord
{
    juce::String serialNumber { "000000000000000000000000" };
    float firmwareVersion = 0.0f;
    float bootLoaderVersion = 100.0f;
    bool fromBootLoader = false;
    int keyCount = 37;
    uint8_t connectionKind = 1;
    bool bluetoothLe = false;
    bool viaAdapter = false;
};

// Port search and identification. Every polling tick alternates a search for normal-mode ports
// (names holding "Dorva", or the wireless adapter's) and for boot-loader ports, lets the user pick
// one of several keyboards, and says whether to open a pair of ports or that the keyboard went away.
// It keeps the identity record, the connection flags, the product byte requests carry and the
// programming state the boot-loader identities move. It opens no port and sends nothing itself.
class KeyboardSearch
{
public:
    struct Step
    {
        enum class Action
        {
            None,
            Open, // open these ports and ask for the identity
            Lost, // the keyboard's ports are gone
        };
        Action action = Action::None;
        int input = -1, output = -1;
    };

    // One search, every polling tick.
    Step tick (MidiPortLayer& ports, LinkHost& host);

    // An identity reply arrived, from the boot loader or not. False for a second boot-loader
    // identity during programming (the reply is refused); otherwise the programming state follows.
    bool identityFrom (bool fromBootLoader);
    // Serial number and versions from an identity reply of 30 bytes or more.
    void takeIdentity (const uint8_t* reply, bool fromBootLoader);
    // The identity now names a keyboard in this mode.
    void identified (bool fromBootLoader);
    // The keyboard went away or is being forgotten.
    void forget();
    // The user named the model of a keyboard in its boot loader.
    void chooseModel (int keyCount, bool sky);
    // The keyboard is reached over Bluetooth (LE MIDI or a wireless adapter); `openInputName` is
    // the port the link has open.
    bool overBluetooth (const juce::String& openInputName) const;

    void setManualPortMode (bool manual) { manualPortMode = manual; }
    bool isManualPortMode() const { return manualPortMode; }
    void restart() { searchToggle = 1; }
    void setLinkUp (bool up) { linkUp = up; }

    IdentityRecord ident;
    bool keyboardConnected = false;
    bool bootLoaderConnected = false;
    bool bootLoaderMode = false; // the last reply came from a boot loader
    uint8_t product = 0;         // the product byte requests carry
    int programming = 0;         // 0 normal, 1 boot loader found, more: the run's own steps

    const juce::StringArray& matchedPortNames() const { return matchedNames; }
    int attachedKeyboardCount() const { return keyboardCount; }
    int selectedKeyboard() const { return selected; }

private:
    int scanInputs (MidiPortLayer& ports, LinkHost& host, const juce::String& bootLoaderKey);
    int scanOutputs (MidiPortLayer& ports, LinkHost& host, const juce::String& bootLoaderKey);

    bool linkUp = false;
    int searchToggle = 1;
    bool manualPortMode = false;
    std::vector<int> matchedInputs, matchedOutputs;
    juce::StringArray matchedNames;
    std::vector<IdentityRecord> snapshots;
    int keyboardCount = 0;
    int selected = -1;
};

} // namespace dorva
