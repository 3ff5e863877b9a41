/*
 * Builds the ProgrammingRuns that keyboard links use: one factory makes a BootLoaderProgrammer on
 * a boot-loader link, the other a BluetoothProgrammer on a Bluetooth link.
 */
#include "update/ProgrammingRuns.h"

#include "update/BluetoothProgrammer.h"
#include "update/BootLoaderProgrammer.h"

namespace dorva
{

ProgrammingRuns updateProgrammingRuns()
{
    ProgrammingRuns runs;
    runs.firmware = [] (BootLoaderLink& link) -> std::unique_ptr<FirmwareRun>
    { return std::make_unique<BootLoaderProgrammer> (link); };
    runs.module = [] (BluetoothProgrammerLink& link) -> std::unique_ptr<ModuleRun>
    { return std::make_unique<BluetoothProgrammer> (link); };
    return runs;
}

} // namespace dorva
