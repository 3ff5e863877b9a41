#pragma once

#include "panels/ConfigPanel.h"

namespace dorva
{

// Placeholder until the panel gains its controls: it already takes its place, size and enabled state.
class TimingClass : public ConfigPanel
{
public:
    explicit TimingClass (PanelHost* host) : ConfigPanel ("timingClass", host) {}
};

} // namespace dorva
