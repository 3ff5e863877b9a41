/*
 * Builds and drives the simulated rig. The constructor wires a KeyboardLink to the virtual ports,
 * the recording notifier and the recording host, and addKeyboard puts simulators on the same
 * ports. tick() lets every keyboard tick, then pumps delivered MIDI into the controller both
 * before and after its timer callback. runUntilIdle repeats ticks until isIdle holds.
 */
#include "sim/SimulatedRig.h"

#include "update/ProgrammingRuns.h"

namespace dorva::sim
{

SimulatedRig::SimulatedRig (VirtualMidiPorts::Delivery delivery)
    : ports (delivery), controller (std::make_unique<KeyboardLink> (ports, notifier))
{
    controller->setHost (&host);
    controller->setProgrammingRuns (updateProgrammingRuns());
}

SimulatedRig::~SimulatedRig()
{
    // The controller closes its ports before the keyboards and the port layer go away.
    controller.reset();
}

KeyboardSimulator& SimulatedRig::addKeyboard (const KeyboardSimulator::Config& config, bool plugNow)
{
    keyboards.push_back (std::make_unique<KeyboardSimulator> (ports, config));
    if (plugNow)
        keyboards.back()->plug();
    return *keyboards.back();
}

void SimulatedRig::pump()
{
    // Loops while processIncoming returns a positive count, so messages that arrive while earlier
    // ones are handled are decoded in the same pump.
    do
        ports.flush();
    while (controller->processIncoming() > 0);
    controller->handleUpdateNowIfNeeded();
}

void SimulatedRig::tick (int count)
{
    for (int i = 0; i < count; ++i)
    {
        for (auto& k : keyboards)
            k->tick();
        pump();
        controller->timerCallback();
        pump();
    }
}

bool SimulatedRig::isIdle() const
{
    const auto& c = *controller;
    // Idle needs a keyboard or boot loader connected, so with nothing plugged in runUntilIdle
    // spends all maxTicks and returns false.
    return (c.isKeyboardConnected() || c.isBootLoaderConnected()) && ! c.isAnswerPending() && ! c.isReading()
           && ! c.isWriting() && ! c.isFullRead() && ! c.isResetting() && c.pendingTransferCount() == 0;
}

bool SimulatedRig::runUntilIdle (int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i)
    {
        tick();
        if (isIdle())
            return true;
    }
    return false;
}

} // namespace dorva::sim
