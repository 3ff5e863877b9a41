#pragma once

#include "panels/ConfigPanel.h"

namespace dorva
{

// Placeholder until the panel gains its controls: it already takes its place, size and enabled state.
class MiscClass : public ConfigPanel
{
public:
    explicit MiscClass (PanelHost* host) : ConfigPanel ("miscClass", host) {}
};

} // namespace dorva
