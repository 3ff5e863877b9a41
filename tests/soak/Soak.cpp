// dorva_soak: the keyboard link run for many cycles in one process, as a long session would run it.
// Each cycle plugs a keyboard (a random kind), lets it be identified and read, makes a random edit,
// spoils one random reply of a full read that follows, and unplugs the keyboard; every 50th cycle
// also updates its firmware. After every cycle nothing may be left over: no overlay, no transfer,
// no awaited reply, no programming run. Resident memory is measured from cycle 100 to the end.
//
// usage: dorva_soak CYCLES immediate|own-thread [SEED]
// Exit status 0 when every cycle ended clean and memory stayed flat (growth under 5 %).

#include "sim/FirmwareImages.h"
#include "sim/SimulatedRig.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <unistd.h>

using namespace dorva;
using namespace dorva::sim;

namespace
{
using M = KeyboardSimulator::Model;
using L = KeyboardSimulator::Link;
using Kind = KeyboardSimulator::FaultKind;

const KeyboardSimulator::Config kinds[] = {
    KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f),
    KeyboardSimulator::Config::of (M::Dorva25Usb),
    KeyboardSimulator::Config::of (M::Dorva37Usb),
    KeyboardSimulator::Config::of (M::DorvaSky25),
    KeyboardSimulator::Config::of (M::DorvaSky37),
    KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f, L::BluetoothLe),
    KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f, L::BluetoothLe),
    KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f, L::Adapter),
};

const KeyboardSimulator::Fault faultKinds[] = {
    { Kind::Drop, 0, 0 },
    { Kind::Checksum, 0, 0 },
    { Kind::NoF7, 0, 0 },
    { Kind::NoF7, 0, 1 },
    { Kind::Status, 0, 2 },
    { Kind::Status, 0, 13 },
    { Kind::StrayWriteResult, 0, 0 },
    { Kind::Delay, 0, 12 },
    { Kind::Product, 0, 9 },
    { Kind::UnplugAfter, 0, 0 },
};

long residentKiB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

// The window's overlay as the link drives it.
class SoakHost : public RecordingHost
{
public:
    void transferProgress (double fraction) override
    {
        RecordingHost::transferProgress (fraction);
        overlayUp = true;
    }
    void transferFinished() override
    {
        RecordingHost::transferFinished();
        overlayUp = false;
    }
    bool overlayUp = false;
};

bool settled (SimulatedRig& rig)
{
    const auto& c = *rig.controller;
    return ! c.isAnswerPending() && ! c.isTransferBusy() && c.pendingTransferCount() == 0 && ! c.isFullRead()
           && ! c.isResetting() && ! c.isFirmwareUpdateRunning();
}

// Ticks until the link has settled with the keyboard as plugged (or the budget is spent).
bool runUntilSettled (SimulatedRig& rig, KeyboardSimulator& kb, int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i)
    {
        const bool connected = rig.controller->isKeyboardConnected() || rig.controller->isBootLoaderConnected();
        if (settled (rig) && connected == kb.isPlugged())
            return true;
        rig.tick();
    }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi (argv[1]) : 0;
    const juce::String mode = argc > 2 ? argv[2] : "";
    const unsigned seed = argc > 3 ? (unsigned) std::strtoul (argv[3], nullptr, 10) : 20261213u;
    if (cycles < 1 || (mode != "immediate" && mode != "own-thread"))
    {
        std::cerr << "usage: dorva_soak CYCLES immediate|own-thread [SEED]\n";
        return 2;
    }

    int failures = 0;
    long residentAt100 = 0, residentEnd = 0;
    int faultCycles = 0, boxes = 0, updates = 0, updateAttempts = 0, refusedUpdates = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::mt19937 random (seed);
        auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };

        SimulatedRig rig (mode == "immediate" ? VirtualMidiPorts::Delivery::Immediate
                                              : VirtualMidiPorts::Delivery::OwnThread);
        SoakHost host;
        rig.controller->setHost (&host);

        auto fail = [&failures] (int cycle, const char* what)
        {
            std::cerr << "cycle " << cycle << ": " << what << "\n";
            ++failures;
        };

        for (int cycle = 1; cycle <= cycles && failures < 10; ++cycle)
        {
            const auto& config = kinds[(size_t) pick ((int) std::size (kinds))];
            auto& kb = rig.addKeyboard (config);

            // Plug, identify, full read.
            if (! rig.runUntilIdle (60) || ! rig.controller->isKeyboardConnected())
                fail (cycle, "the keyboard was not identified and read");

            // A random edit: a timing or a key gain, written.
            const auto& map = rig.controller->registerMap();
            const bool timing = pick (2) == 0;
            const int index = timing ? map.indexOf (Role::NoteToNoteLockTime) : map.keyGain (pick (map.keyCount()));
            const uint32_t value = timing ? (uint32_t) (80 + 2 * pick (20)) : (uint32_t) (450 + pick (100));
            rig.controller->setImageWords (index, &value, 1);
            rig.controller->startWrite ({ (uint8_t) index });

            // A random fault in one of the next replies, then a full read for it to strike.
            auto fault = faultKinds[(size_t) pick ((int) std::size (faultKinds))];
            fault.replyNumber = kb.replyCount() + 1 + pick (100);
            kb.addFault (fault);
            rig.controller->startFullRead();
            if (! runUntilSettled (rig, kb, 80))
                fail (cycle, "the link did not settle after the fault");
            ++faultCycles;

            // Every 50th cycle, a firmware update of a keyboard still there; over Bluetooth the
            // link must refuse it (updates run over USB only) and nothing else happens.
            if (cycle % 50 == 0 && rig.controller->isKeyboardConnected() && kb.isPlugged()
                && rig.controller->connectedOverBluetooth())
            {
                const auto& c = kb.config();
                if (rig.controller->startFirmwareProgramming (firmware::buildImage (c.model, 2.4f, c.bootLoaderVersion),
                                                              rig.controller->identity().serialNumber)
                    == 0)
                    fail (cycle, "a firmware update started over Bluetooth");
                ++refusedUpdates;
            }
            else if (cycle % 50 == 0 && rig.controller->isKeyboardConnected() && kb.isPlugged())
            {
                const auto& c = kb.config();
                if (rig.controller->startFirmwareProgramming (firmware::buildImage (c.model, 2.4f, c.bootLoaderVersion),
                                                              rig.controller->identity().serialNumber)
                    != 0)
                    fail (cycle, "the firmware update did not start");
                ++updateAttempts;
                if (! runUntilSettled (rig, kb, 200))
                    fail (cycle, "the firmware update did not settle");
                // The cycle's fault may strike the update: then it must have been reported.
                bool reported = false, succeeded = false;
                for (const auto& b : rig.notifier.boxes)
                {
                    succeeded = succeeded || b.text.startsWith ("DORVA SUCCESSFULLY UPGRADED");
                    reported = reported || b.text.startsWith ("ERROR WHILE UPGRADING");
                }
                if (succeeded != juce::approximatelyEqual (kb.config().firmwareVersion, 2.4f) || succeeded == reported)
                    fail (cycle, "the firmware update neither reached the keyboard nor was reported as failed");
                if (succeeded)
                    ++updates;
            }

            // Unplug; the link must forget the keyboard and keep nothing running.
            kb.unplug();
            for (int i = 0; i < 6 && (rig.controller->isKeyboardConnected() || rig.controller->isBootLoaderConnected()); ++i)
                rig.tick();
            rig.pump();
            if (rig.controller->isKeyboardConnected() || rig.controller->isBootLoaderConnected())
                fail (cycle, "the unplugged keyboard is still connected");
            if (! settled (rig))
                fail (cycle, "a transfer or an awaited reply is left after the unplug");
            if (host.overlayUp)
                fail (cycle, "the progress overlay stays up");

            boxes += (int) rig.notifier.boxes.size();
            rig.notifier.boxes.clear();
            rig.notifier.questions.clear();
            host.statusLines.clear();
            rig.keyboards.clear();

            if (cycle == 100)
                residentAt100 = residentKiB();
            if (cycle % 100 == 0)
                std::cout << "cycle " << cycle << ": resident " << residentKiB() << " KiB" << std::endl;
        }
        residentEnd = residentKiB();
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const double growth = residentAt100 > 0 ? 100.0 * (double) (residentEnd - residentAt100) / (double) residentAt100 : 0.0;
    std::cout << "soak " << mode << ": " << cycles << " cycles, seed " << seed << ", " << faultCycles << " faults, "
              << updates << " of " << updateAttempts << " firmware updates done (" << refusedUpdates
              << " refused over Bluetooth), " << boxes << " message boxes, " << juce::String (seconds, 1) << " s";
    if (residentAt100 > 0)
        std::cout << ", resident " << residentAt100 << " KiB at cycle 100, " << residentEnd << " KiB at the end ("
                  << juce::String (growth, 1) << " %)";
    std::cout << std::endl;
    if (residentAt100 > 0 && growth >= 5.0)
    {
        std::cerr << "resident memory grew by " << growth << " %\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
