/*
 * Runs the controller against a simulated keyboard whose replies arrive on their own thread, so
 * the message loop and the reply thread overlap. One test waits for a whole full read under that
 * delivery. The other keeps a thread sending replies nonstop while the main thread ticks,
 * disconnects, replugs and finally destroys the controller, and expects at least one connection
 * and a clean shutdown.
 */
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sim/MessageLoop.h"

namespace ThreadingTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
struct QuietDevice : VirtualMidiPorts::Device
{
    void receiveFromHost (const juce::MidiMessage&) override {}
};

// Builds an identity reply in the layout replyFrame and identityFrame use: seven header bytes
// ending in 0x40 (code 0), fifteen bytes where three packed words go, a zero-ended text, then
// 0xF7.
juce::MidiMessage identityReply()
{
    std::vector<uint8_t> m { 0xF0, 0x00, 0x20, 0x63, 0x0F, 0x02, 0x40 };
    for (int i = 0; i < 15; ++i)
        m.push_back (0x01);
    for (char ch : std::string ("2.02.1"))
        m.push_back ((uint8_t) ch);
    m.push_back (0x00);
    m.push_back (0xF7);
    return juce::MidiMessage (m.data(), (int) m.size());
}
} // namespace

TEST (Threading, FullReadWithRepliesOnTheirOwnThreadUnderTheMessageLoop)
{
    SimulatedRig rig (VirtualMidiPorts::Delivery::OwnThread);
    KeyboardSimulator::Config cfg;
    cfg.model = KeyboardSimulator::Model::Dorva37Usb;
    auto& kb = rig.addKeyboard (cfg);

    rig.controller->timerCallback(); // the first tick finds the ports and asks who is there
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.host.fullReadsFinished == 1; }));
    EXPECT_TRUE (rig.controller->isKeyboardConnected());
    // The exact reply count is pinned, so a request lost or sent twice under threaded delivery
    // would change it.
    EXPECT_EQ (kb.replyCount(), 103);
    EXPECT_TRUE (rig.notifier.boxes.empty());
}

TEST (Threading, RepliesRacingPortChangesDisconnectsAndShutdown)
{
    auto rig = std::make_unique<SimulatedRig> (VirtualMidiPorts::Delivery::OwnThread);
    QuietDevice device;
    // Atomic because the chatter thread reads it while the main loop unplugs and replugs under a
    // new id.
    std::atomic<int> plugId { rig->ports.plug ("Dorva37 USB", "Dorva37 USB", device) };
    std::atomic<bool> stop { false };

    // The keyboard talks without pause, whatever the program is doing with its ports.
    std::thread chatter ([&]
    {
        const auto identity = identityReply();
        const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
        // Sized as a 32-word values reply: the identity's seven header bytes with code byte 0x47,
        // 160 zero data bytes, a zero byte where the checksum goes, and 0xF7.
        std::vector<uint8_t> read (7 + 5 * 32 + 2, 0x00);
        std::copy_n (identity.getRawData(), 7, read.begin());
        read[6] = 0x47;
        read.back() = 0xF7;
        const juce::MidiMessage readReply (read.data(), (int) read.size());
        while (! stop)
        {
            const int id = plugId;
            rig->ports.sendToHost (id, identity);
            rig->ports.sendToHost (id, readReply);
            rig->ports.sendToHost (id, note);
            std::this_thread::yield();
        }
    });

    int connections = 0;
    // Runs at least 80 rounds, and keeps going after that until one connection is seen, but never
    // beyond 5000.
    for (int round = 0; (round < 80 || connections == 0) && round < 5000; ++round)
    {
        rig->controller->timerCallback();
        runMessageLoopUntil ([n = 0]() mutable { return ++n > 5; });
        if (rig->controller->isKeyboardConnected())
            ++connections;
        // Every four rounds bring disconnect with false, disconnect with true, a replug under a
        // fresh id, and one round left alone.
        switch (round % 4)
        {
            case 0: rig->controller->disconnectKeyboard (false); break;
            case 1: rig->controller->disconnectKeyboard (true); break;
            case 2:
                rig->ports.unplug (plugId);
                plugId = rig->ports.plug ("Dorva37 USB", "Dorva37 USB", device);
                break;
            default: break;
        }
    }
    EXPECT_GT (connections, 0);

    // Shut down while replies keep arriving.
    rig->controller.reset();
    runMessageLoopUntil ([n = 0]() mutable { return ++n > 50; });
    // The chatter thread uses rig->ports, so it is stopped and joined before the rig itself is
    // destroyed.
    stop = true;
    chatter.join();
    rig.reset();
}

} // namespace ThreadingTestsFile
