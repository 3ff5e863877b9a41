#pragma once

#include "link/ProgrammingRun.h"

namespace dorva
{

// This program's programming runs for a keyboard link: the main firmware through the boot loader
// (BootLoaderProgrammer) and the Bluetooth module (BluetoothProgrammer). Every program that builds
// a KeyboardLink able to update a keyboard passes this to it, in one place.
ProgrammingRuns updateProgrammingRuns();

} // namespace dorva
