/*
 * Default write path: hands the registers to the link's transfer queue, or reports
 * keyboardNotFound to `done` when there is no link.
 */
#include "panels/PanelHost.h"

#include "link/KeyboardLink.h"

namespace dorva
{

void PanelHost::writeRegisters (const std::vector<uint8_t>& indices, const juce::String&,
                                std::function<void (int, int)> done)
{
    if (auto* l = link())
        l->startWrite (indices, std::move (done));
    else if (done)
        done (sysex::status::keyboardNotFound, 0);
}

} // namespace dorva
