#pragma once

#include "panels/ConfigPanel.h"

namespace dorva
{

// Placeholder until the panel gains its controls: it already takes its place, size and enabled state.
class AssignmentsClass : public ConfigPanel
{
public:
    explicit AssignmentsClass (PanelHost* host) : ConfigPanel ("assignmentsClass", host) {}
};

} // namespace dorva
