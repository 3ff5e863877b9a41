// Parts of the link on their own. The transfer engine with a link that only records: which owner a
// register's words come from and go to, and what a reply that never comes does to the running list
// and the one waiting behind it. The programming router of a link given no programming runs.

#include "tests/support/TestSupport.h"
#include "link/SysEx.h"
#include "link/TransferEngine.h"
#include "sim/FirmwareImages.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace LinkPartsTestsFile
{
using namespace dorva;

namespace
{
// One request as the link built it: the code and argument bytes plus the words that go with it. It
// is kept so tests can compare what went out.
struct Sent
{
    uint8_t code, argument;
    std::vector<uint32_t> values;
};

struct Box
{
    juce::String titleSuffix, text;
};

// A link that reports a keyboard connected and no boot loader, records each built request and
// error box, and starts the engine's reply wait on every send. This gives the fixture's reply and
// time-out helpers a pending wait to act on.
class RecordingLink : public TransferEngine::Link
{
public:
    bool keyboardConnected() const override { return true; }
    bool bootLoaderConnected() const override { return false; }
    int buildRequest (uint8_t code, uint8_t argument, const uint32_t* values, int valueCount) override
    {
        // A null values pointer records an empty word list, whatever valueCount says.
        built = { code, argument, std::vector<uint32_t> (values, values + (values != nullptr ? valueCount : 0)) };
        return sysex::status::ok;
    }
    void sendRequest (int countdownTicks) override
    {
        sent.push_back (built);
        // Arms the engine's reply wait for the replies that answer this request code. Without it,
        // replyWait().isPending() would stay false and answered() or stopWaiting() would find no
        // wait.
        engine->replyWait().sent (sysex::repliesAnswering (built.code), countdownTicks);
    }
    void showError (const juce::String& titleSuffix, const juce::String& text) override
    {
        boxes.push_back ({ titleSuffix, text });
    }
    void fullReadEnded() override {}
    LinkHost& window() override { return host; }

    // Must be set before the first send, because sendRequest dereferences it. The fixture sets it
    // in its constructor.
    TransferEngine* engine = nullptr;
    Sent built {};
    std::vector<Sent> sent;
    std::vector<Box> boxes;
    sim::RecordingHost host;
};

// A register owner that fills only the first word with fillWord and records every register it is
// handed and every write status it hears.
class SpyOwner : public RegisterOwner
{
public:
    // Only words[0] is set. The gain register written in the tests is one word long, as the
    // expected value list { 0x123 } shows.
    void fillRegister (int, uint32_t* words, int) override { words[0] = fillWord; }
    void takeRegister (int index, const uint32_t* words, int count) override
    {
        taken.push_back ({ index, std::vector<uint32_t> (words, words + count) });
    }
    void registerWritten (int index, int status) override { written.push_back ({ index, status }); }

    uint32_t fillWord = 0;
    std::vector<std::pair<int, std::vector<uint32_t>>> taken;
    std::vector<std::pair<int, int>> written;
};

struct EngineFixture
{
    // The map must be built before any index lookup such as keyGain or assignment. The link needs
    // the engine pointer before anything is sent.
    EngineFixture()
    {
        map.build ({ 2.1f, 2.0f, 37, 0 });
        link.engine = &engine;
    }

    // Replies and time-outs reach the engine as the link hands them over: the wait ends first.
    void readReply (int status, const uint32_t* words, int count)
    {
        engine.replyWait().answered();
        engine.registerValuesArrived (status, words, count);
    }
    void writeReply (int status)
    {
        engine.replyWait().answered();
        engine.writeDone (status);
    }
    void timeOut()
    {
        // Both the wait and the awaited reply are cleared before replyTimedOut. A request the
        // engine sends from inside replyTimedOut therefore arms a fresh wait; the time-out test
        // relies on this when it checks isPending afterwards.
        engine.replyWait().stopWaiting();
        engine.replyWait().forgetAwaited();
        engine.replyTimedOut();
    }

    RegisterMap map;
    RegisterImage image {};
    // assignmentsBuiltIn receives assignment registers until a panel is set for
    // SettingsGroup::Assignments, as the first test checks.
    SpyOwner assignmentsBuiltIn, curvesBuiltIn;
    RecordingLink link;
    // Declared last because members initialise top to bottom. The engine binds to the link, map,
    // image and both built-in owners, so all of them must exist first.
    TransferEngine engine { link, map, image, assignmentsBuiltIn, curvesBuiltIn };
};
} // namespace

TEST (TransferEngine, WordsComeFromAndGoToTheRegistersOwner)
{
    EngineFixture f;
    SpyOwner sensitivity, assignmentsPanel;
    // Only the sensitivity group gets a panel here. Assignments stay with the built-in owner
    // during the loop's first pass.
    f.engine.setRegisterOwner (SettingsGroup::Sensitivity, &sensitivity);

    // A write takes its words from the panel that owns the register, and the panel hears the status.
    const int gain = f.map.keyGain (0);
    sensitivity.fillWord = 0x123;
    f.engine.startWrite ({ (uint8_t) gain });
    ASSERT_EQ (f.link.sent.size(), 1u);
    EXPECT_EQ (f.link.sent[0].code, sysex::request::writeRegister);
    EXPECT_EQ (f.link.sent[0].argument, gain);
    EXPECT_EQ (f.link.sent[0].values, std::vector<uint32_t> { 0x123 });
    // The filled word is already in the engine's image before any reply, so the image shows what
    // was sent while the write is still unconfirmed.
    EXPECT_EQ (f.image[(size_t) gain][0], 0x123);
    f.writeReply (sysex::status::ok);
    // Status ok reaches the owner as 0, paired with the register index.
    EXPECT_EQ (sensitivity.written, (std::vector<std::pair<int, int>> { { gain, 0 } }));
    EXPECT_TRUE (f.engine.isRegisterKnown (gain));

    // An assignment register goes to the built-in owner until the panel takes the role over.
    const int assignment = f.map.assignment (0);
    const uint32_t words[] = { 0x0A0B0C0D, 0x01 };
    const int length = f.map.registerLength (assignment);
    // The reply hands over length words, so the two-word array must cover the whole register.
    ASSERT_LE (length, 2);
    // The first pass has a null panel, so the read goes to the built-in owner. The second pass
    // sets the panel first, so the same register's second read must reach the panel.
    for (auto* panel : { (SpyOwner*) nullptr, &assignmentsPanel })
    {
        if (panel != nullptr)
            f.engine.setRegisterOwner (SettingsGroup::Assignments, panel);
        f.engine.startRead ({ (uint8_t) assignment });
        EXPECT_EQ (f.link.sent.back().code, sysex::request::readRegister);
        f.readReply (sysex::status::ok, words, length);
    }
    // One take on each side proves the switch: the built-in owner got only the first read.
    ASSERT_EQ (f.assignmentsBuiltIn.taken.size(), 1u);
    ASSERT_EQ (assignmentsPanel.taken.size(), 1u);
    EXPECT_EQ (assignmentsPanel.taken[0].first, assignment);
    EXPECT_EQ (assignmentsPanel.taken[0].second, std::vector<uint32_t> (words, words + length));
    EXPECT_TRUE (f.engine.isRegisterKnown (assignment));
    EXPECT_FALSE (f.engine.isTransferBusy());
}

TEST (TransferEngine, ATimeOutEndsTheRunningTransferAndTheWaitingListGoesNext)
{
    enum class Running
    {
        Read,
        Write,
        Reset
    };
    // Each pass builds a fresh fixture, runs one kind of transfer with a read queued behind it,
    // and then times the transfer out.
    for (const auto running : { Running::Read, Running::Write, Running::Reset })
    {
        SCOPED_TRACE ((int) running);
        EngineFixture f;
        const int gain = f.map.keyGain (2);
        const int other = f.map.keyGain (5);

        // The register was known before: a write nobody confirmed makes it unknown again.
        const uint32_t word = 900;
        // The first read is answered at once, so the register starts out known before the transfer
        // under test.
        f.engine.startRead ({ (uint8_t) gain });
        f.readReply (sysex::status::ok, &word, 1);
        ASSERT_TRUE (f.engine.isRegisterKnown (gain));

        std::vector<int> firstDone, secondDone;
        // record returns a completion callback that keeps only the status. It captures the vector
        // by reference, so both vectors must outlive every call the engine makes.
        auto record = [] (std::vector<int>& into) { return [&into] (int status, int) { into.push_back (status); }; };
        if (running == Running::Read)
            f.engine.startRead ({ (uint8_t) gain }, record (firstDone));
        else if (running == Running::Write)
            f.engine.startWrite ({ (uint8_t) gain }, record (firstDone));
        else
            ASSERT_EQ (f.engine.resetToFactory(), sysex::status::ok);
        // Started while the first transfer is running, this read waits in the engine's list, as
        // the pending count of 1 confirms.
        f.engine.startRead ({ (uint8_t) other }, record (secondDone));
        EXPECT_EQ (f.engine.pendingTransferCount(), 1);
        // Counted now so the later check can prove that exactly one new request went out after the
        // time-out.
        const auto sentBefore = f.link.sent.size();

        f.timeOut();

        ASSERT_EQ (f.link.boxes.size(), 1u);
        // Reads and writes name the register in the title, with "read" or "update". A reset gets
        // only " Error".
        const juce::String suffix = running == Running::Read    ? " Param " + juce::String (gain) + " read error"
                                    : running == Running::Write ? " Param " + juce::String (gain) + " update error"
                                                                : juce::String (" Error");
        EXPECT_EQ (f.link.boxes[0].titleSuffix, suffix);
        EXPECT_TRUE (f.link.boxes[0].text.contains (sysex::noAnswerText()));
        // The reset was started without a callback, so only reads and writes report
        // noAnswerStatus.
        if (running != Running::Reset)
        {
            EXPECT_EQ (firstDone, std::vector<int> { TransferEngine::noAnswerStatus });
        }
        // A timed-out read leaves the value from the earlier read known. A timed-out write or
        // reset leaves it unknown.
        EXPECT_EQ (f.engine.isRegisterKnown (gain), running == Running::Read);
        EXPECT_TRUE (f.link.host.deviceControlsEnabled); // a reset gives the controls back
        EXPECT_FALSE (f.engine.isResetting());

        // The list that waited is the next request on the wire, and it finishes normally.
        ASSERT_EQ (f.link.sent.size(), sentBefore + 1);
        EXPECT_EQ (f.link.sent.back().code, sysex::request::readRegister);
        EXPECT_EQ (f.link.sent.back().argument, other);
        // The queued read armed a fresh wait, which readReply then answers.
        EXPECT_TRUE (f.engine.replyWait().isPending());
        f.readReply (sysex::status::ok, &word, 1);
        EXPECT_EQ (secondDone, std::vector<int> { sysex::status::ok });
        EXPECT_FALSE (f.engine.isTransferBusy());
    }
}

TEST (ProgrammingRouter, ALinkGivenNoRunsNeverProgramsTheKeyboard)
{
    using Model = sim::KeyboardSimulator::Model;
    sim::SimulatedRig rig;
    // The empty run list is set before the keyboard is added, so it is in place at identification.
    rig.controller->setProgrammingRuns ({}); // before any run is made
    auto& kb = rig.addKeyboard (sim::KeyboardSimulator::Config::of (Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());

    const auto& c = kb.config();
    auto image = sim::firmware::buildImage (c.model, 2.4f, c.bootLoaderVersion, sim::firmware::minimumLength);
    // A nonzero result is a refusal. The checks that follow show that no restart to the boot
    // loader was sent and that the run never became ready.
    EXPECT_NE (rig.controller->startFirmwareProgramming (image, rig.controller->identity().serialNumber), 0);
    // A few ticks give any deferred request time to go out before the requests are counted.
    rig.tick (3);
    EXPECT_EQ (test::requestsWithCode (kb, sysex::request::restartToBootLoader), 0);
    EXPECT_FALSE (rig.controller->firmwareRun().firmwareReady());
    EXPECT_FALSE (rig.controller->isFirmwareUpdateRunning());
    // The Bluetooth run is given the image directly, so its refusal cannot come from lacking one.
    rig.controller->bluetoothRun().setImage (image);
    EXPECT_NE (rig.controller->bluetoothRun().startBluetoothUpdate(), 0);
    EXPECT_EQ (test::requestsWithCode (kb, sysex::request::bluetoothStart), 0);
    EXPECT_TRUE (rig.isIdle());
}

} // namespace LinkPartsTestsFile
