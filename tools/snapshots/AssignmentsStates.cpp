// dorva-snapshots: the states of this panel worth looking at.

#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

bool shootAssignmentsStates (Shooter&) { return true; }

} // namespace dorva::snapshots
