#pragma once

#include "panels/ConfigPanel.h"

namespace dorva
{

// Placeholder until the panel gains its controls: it already takes its place, size and enabled state.
class BluetoothClass : public ConfigPanel
{
public:
    explicit BluetoothClass (PanelHost* host) : ConfigPanel ("bluetoothClass", host) {}
    // Enabled only for a Sky model identified in normal mode.
    void updateEnabledState (bool keyboardConnected, int connectionKind)
    {
        setPanelEnabled (keyboardConnected && connectionKind != 0);
    }
};

} // namespace dorva
