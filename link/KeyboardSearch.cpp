/*
 * Finds the keyboard's MIDI ports by name and keeps its connection and identity state. Each tick
 * alternates between a normal search for "Dorva" or adapter ports and a boot-loader search for one
 * of the two boot-loader port names. The input scan fills matchedInputs, matchedNames and
 * snapshots in step, one entry per matching port, and the output scan fills matchedOutputs. tick
 * returns an Open step with the selected pair of indices, a Lost step once, or nothing. Replies go
 * through identityFrom, then takeIdentity, then identified, in that order.
 */
#include "link/KeyboardSearch.h"

#include "link/SysEx.h"
#include "model/RegisterMap.h"

namespace dorva
{

namespace
{
const juce::String bootLoaderPortBrenna { "Brenna BL" };
const juce::String bootLoaderPortLunde { "Lunde BL" };

bool isBootLoaderPortName (const juce::String& name)
{
    return name == bootLoaderPortBrenna || name == bootLoaderPortLunde;
}

bool isAdapterPortName (const juce::String& name) { return name == "Pellow" || name == "Pellow Duo"; }

// Reads three ASCII characters as a number, so "1.5" gives 1.5.
float versionFromAscii (const uint8_t* chars)
{
    return juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (chars)), 3).getFloatValue();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Port search

KeyboardSearch::Step KeyboardSearch::tick (MidiPortLayer& ports, LinkHost& host)
{
    // In manual mode the host's lists are filled first, and that tick does nothing else: it does
    // not flip the toggle.
    if (manualPortMode && host.manualListsEmpty())
    {
        host.setManualPortLists (ports.inputNames(), ports.outputNames());
        return {};
    }

    const int old = searchToggle;
    // A tick whose old toggle was 1 runs the normal search, and the next tick runs the boot-loader
    // search. linkUp is then set to the connection flag of the kind being searched.
    searchToggle = old == 1 ? 0 : 1;
    // In manual mode, ports that are already linked are not scanned again.
    if (manualPortMode && linkUp)
        return {};

    const bool normalSearch = old == 1;
    juce::String key = normalSearch ? juce::String() : bootLoaderPortBrenna;
    linkUp = normalSearch ? keyboardConnected : bootLoaderConnected;

    int inputIndex = -1, outputIndex = -1;
    bool found = false;

    if (! manualPortMode)
    {
        int inputCount = scanInputs (ports, host, key);
        // If the first boot-loader name matches no input, the second one is tried.
        if (! normalSearch && inputCount < 1)
        {
            key = bootLoaderPortLunde;
            linkUp = bootLoaderConnected;
            inputCount = scanInputs (ports, host, key);
        }
        if (inputCount >= 1)
        {
            const int outputCount = scanOutputs (ports, host, key);
            if (outputCount >= 1)
            {
                if (inputCount != outputCount)
                    return {}; // unequal lists: wait for the system to settle

                // With one keyboard, a change in the count refills the list and clears linkUp so
                // that an Open follows. For example, keyboardCount 0 and inputCount 1 give Open
                // with matchedInputs[0] and matchedOutputs[0].
                if (inputCount < 2)
                {
                    selected = 0;
                    if (inputCount != keyboardCount)
                    {
                        host.fillKeyboardList (inputCount, matchedNames);
                        keyboardCount = inputCount;
                        ident = snapshots.front();
                        linkUp = false;
                    }
                }
                else if (inputCount == keyboardCount)
                {
                    // The host's choice is clamped to the list, so choice 5 with 2 keyboards
                    // becomes 1.
                    selected = juce::jlimit (0, inputCount - 1, host.selectedKeyboard());
                    ident = snapshots[(size_t) selected];
                }
                else
                {
                    host.fillKeyboardList (inputCount, matchedNames);
                    keyboardCount = inputCount;
                    selected = 0;
                    ident = snapshots.front();
                    linkUp = false;
                }
                // Input and output are paired by position, so the i-th matching input goes with
                // the i-th matching output.
                inputIndex = matchedInputs[(size_t) selected];
                outputIndex = matchedOutputs[(size_t) selected];
                found = true;
            }
        }
    }
    else
    {
        // In manual mode the scans return the host's chosen index, or -1 when none is chosen.
        inputIndex = scanInputs (ports, host, key);
        if (! normalSearch && inputIndex == -1)
        {
            key = bootLoaderPortLunde;
            linkUp = bootLoaderConnected;
            inputIndex = scanInputs (ports, host, key);
        }
        outputIndex = scanOutputs (ports, host, key);
        found = inputIndex != -1 && outputIndex != -1;
    }

    if (found)
    {
        // Ports that are found while the link is already up give no step.
        if (! linkUp && inputIndex >= 0 && outputIndex >= 0)
            return { Step::Action::Open, inputIndex, outputIndex };
        return {};
    }

    // Lost is reported only once, because linkUp is cleared here.
    if (linkUp)
    {
        // The keyboard is gone.
        linkUp = false;
        return { Step::Action::Lost, -1, -1 };
    }
    return {};
}

int KeyboardSearch::scanInputs (MidiPortLayer& ports, LinkHost& host, const juce::String& bootLoaderKey)
{
    if (manualPortMode)
        return host.manualInputIndex();

    matchedInputs.clear();
    matchedNames.clear();
    snapshots.clear();
    const auto names = ports.inputNames();
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        // In the boot-loader search only the exact name matches, and ident is copied as it stands,
        // without hints from the name.
        if (bootLoaderKey.isNotEmpty())
        {
            if (name != bootLoaderKey)
                continue;
        }
        else if (isBootLoaderPortName (name))
        {
            // A keyboard in its boot loader hides the normal ports.
            matchedInputs.clear();
            matchedNames.clear();
            snapshots.clear();
            host.fillKeyboardList (0, {});
            return 0;
        }
        else if (name.contains ("Dorva"))
        {
            // Any name without "37" counts as 25 keys. Fields that a name does not set keep their
            // earlier values in ident and in its snapshot.
            ident.keyCount = name.contains ("37") ? 37 : 25;
            if (name.contains ("Sky"))
            {
                ident.connectionKind = bootLoaderMode ? 2 : 1;
                // "USB" in the name wins over "BLE".
                ident.bluetoothLe = name.contains ("USB") ? false : name.contains ("BLE");
            }
            else
            {
                ident.connectionKind = 0;
                ident.bluetoothLe = false;
            }
        }
        else if (isAdapterPortName (name))
        {
            ident.connectionKind = bootLoaderMode ? 2 : 1;
            ident.bluetoothLe = true;
            ident.viaAdapter = true;
        }
        else
        {
            continue;
        }
        matchedInputs.push_back (i);
        matchedNames.add (name);
        snapshots.push_back (ident);
    }
    return (int) matchedInputs.size();
}

int KeyboardSearch::scanOutputs (MidiPortLayer& ports, LinkHost& host, const juce::String& bootLoaderKey)
{
    if (manualPortMode)
        return host.manualOutputIndex();

    matchedOutputs.clear();
    const auto names = ports.outputNames();
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        if (bootLoaderKey.isNotEmpty())
        {
            if (name == bootLoaderKey)
                matchedOutputs.push_back (i);
        }
        else if (isBootLoaderPortName (name))
        {
            // As in the input scan, a boot-loader port during the normal search yields no outputs.
            matchedOutputs.clear();
            return 0;
        }
        else if (name.contains ("Dorva") || isAdapterPortName (name))
        {
            matchedOutputs.push_back (i);
        }
    }
    return (int) matchedOutputs.size();
}

// ---------------------------------------------------------------------------------------------
// Identification

bool KeyboardSearch::identityFrom (bool fromBootLoader)
{
    // A normal identity resets programming, and the first boot-loader identity moves it from 0 to
    // 1. Any further boot-loader identity while programming is nonzero returns false.
    if (! fromBootLoader)
        programming = 0;
    else if (programming == 0)
        programming = 1;
    else
        return false;
    return true;
}

void KeyboardSearch::takeIdentity (const uint8_t* reply, bool fromBootLoader)
{
    juce::String serial;
    // The serial is three 32-bit words at offsets 7, 12 and 17, each written as 8 hex digits,
    // giving 24 characters. The versions are the ASCII bytes 22–24 and 25–27.
    for (int w = 0; w < 3; ++w)
        serial << juce::String::formatted ("%08X", (unsigned int) sysex::unpack32 (&reply[(size_t) (7 + 5 * w)]));
    ident.serialNumber = serial;
    ident.bootLoaderVersion = versionFromAscii (&reply[22]);
    ident.firmwareVersion = versionFromAscii (&reply[25]);
    ident.fromBootLoader = fromBootLoader;
}

void KeyboardSearch::identified (bool fromBootLoader)
{
    // Exactly one of the two connection flags is set.
    bootLoaderConnected = fromBootLoader;
    keyboardConnected = ! fromBootLoader;
    linkUp = true;
}

void KeyboardSearch::forget()
{
    // Only the identity and the programming state are cleared; the connection flags and port lists
    // stay.
    ident = IdentityRecord {};
    programming = 0;
}

void KeyboardSearch::chooseModel (int keyCount, bool sky)
{
    // A boot loader below bl15 forces 25 keys and no Sky.
    if (ident.bootLoaderVersion < version::bl15)
    {
        keyCount = 25; // only the first-generation model has such a boot loader
        sky = false;
    }
    ident.keyCount = keyCount == 37 ? 37 : 25;
    // Sky gives 2 in boot-loader mode and 1 otherwise; not Sky gives 0.
    ident.connectionKind = sky ? (bootLoaderMode ? 2 : 1) : 0;
}

bool KeyboardSearch::overBluetooth (const juce::String& openInputName) const
{
    // Either flag alone is enough to count as Bluetooth.
    if (ident.bluetoothLe || ident.viaAdapter)
        return true;
    // The identity reply clears the Bluetooth LE flag the port name gave; the open port's name
    // still tells (the normal search's rule: a Sky port that is not "USB" but "BLE").
    const auto& name = openInputName;
    return (keyboardConnected || bootLoaderConnected) && name.contains ("Dorva") && name.contains ("Sky")
           && ! name.contains ("USB") && name.contains ("BLE");
}

} // namespace dorva
