#include "link/MidiController.h"

namespace dorva
{

int MidiController::startFirmwareProgramming (std::vector<uint8_t> checkedImage, const juce::String& serialNumber)
{
    juce::ignoreUnused (checkedImage, serialNumber);
    return sysex::status::unknownCommand; // programming is not wired yet
}

} // namespace dorva
