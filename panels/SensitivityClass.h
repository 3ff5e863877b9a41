#pragma once

#include "panels/ConfigPanel.h"

namespace dorva
{

// Placeholder until the panel gains its controls: it already takes its place, size and enabled state.
class SensitivityClass : public ConfigPanel
{
public:
    explicit SensitivityClass (PanelHost* host) : ConfigPanel ("sensitivityClass", host) {}
};

} // namespace dorva
