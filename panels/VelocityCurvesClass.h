#pragma once

#include "panels/ConfigPanel.h"

namespace dorva
{

// Placeholder until the panel gains its controls: it already takes its place, size and enabled state.
class VelocityCurvesClass : public ConfigPanel
{
public:
    explicit VelocityCurvesClass (PanelHost* host) : ConfigPanel ("velocityCurvesClass", host) {}
};

} // namespace dorva
