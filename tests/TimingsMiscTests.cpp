/*
 * Drives the real timings and misc panels on simulated keyboards and checks what reaches the
 * keyboard's registers. Window plugs a keyboard, optionally presetting its memory through a hook
 * before the full read, then exposes the panels and the register writes received after a given
 * request count. The timing tests cover layout, reset in list order, the delayed single write of a
 * dragged slider, reading, the time step and a refused write. The misc tests cover which options
 * each model shows and the word each change or reset writes.
 */
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace TimingsMiscTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;

namespace
{

// The real window on a simulated keyboard, after its full read.
struct Window : test::WindowRig
{
    // The hook runs on the simulated keyboard before the window's full read, so preset register
    // values show up in the panels.
    explicit Window (const KeyboardSimulator::Config& config, std::function<void (KeyboardSimulator&)> before = {})
    {
        plug (config, before);
        // Kept so each test can assert that plugging and the full read ended connected.
        identified = connected;
    }

    // Register writes the keyboard received since `from`: index and first word.
    std::vector<std::pair<int, uint32_t>> writes (size_t from = 0) const
    {
        std::vector<std::pair<int, uint32_t>> list;
        const auto& requests = kb->requests();
        // Only requests longer than 14 bytes with the write code count; the index sits at byte 7
        // and the first word is unpacked from byte 9 on.
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].size() > 14 && requests[i][6] == sysex::request::writeRegister)
                list.emplace_back (requests[i][7], sysex::unpack32 (&requests[i][9]));
        return list;
    }
    int index (Role role) const { return kb->registerMap().indexOf (role); }
    TimingsPanel& timings() { return *content->timingsPanel(); }
    MiscPanel& misc() { return *content->miscPanel(); }

    bool identified = false;
};

struct Keyboards
{
    const char* name;
    KeyboardSimulator::Config config;
};

const Keyboards everyKeyboard[] = {
    { "first generation", KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f) },
    { "25 USB", KeyboardSimulator::Config::of (M::Dorva25Usb, 2.1f, 2.0f) },
    { "37 USB", KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f) },
    { "Sky 25", KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f) },
    { "Sky 37", KeyboardSimulator::Config::of (M::DorvaSky37, 1.5f, 1.6f) },
};

// The order in which reset writes and the read button reads the six timing registers. It differs
// from slider order: slider 1 is NoteToAftertouchLockTime and slider 2 is NoteOnToNoteOffTime.
constexpr Role listOrder[] = { Role::NoteToNoteLockTime, Role::NoteOnToNoteOffTime, Role::NoteToAftertouchLockTime,
                               Role::AftertouchPeriodTime, Role::ModPitchPeriodTime, Role::SmoothNoteTriggerTime };
} // namespace

// ---------------------------------------------------------------------------------------------
// Timings

TEST (Timings, LayoutTextsAndDefaults)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    auto& t = w.timings();
    EXPECT_EQ (t.getName(), "timingClass");
    EXPECT_EQ (t.slider (0).getBounds(), juce::Rectangle<int> (211, 65, 709, 41));
    // Rows are 51 pixels apart, so the sixth slider sits at y = 65 + 5 × 51 = 320.
    EXPECT_EQ (t.slider (5).getBounds(), juce::Rectangle<int> (211, 65 + 5 * 51, 709, 41));
    EXPECT_EQ (t.resetButton().getButtonText(), "Reset all to default");
    EXPECT_EQ (t.resetButton().getBounds(), juce::Rectangle<int> (240, 392, 136, 24));
    EXPECT_EQ (t.readButton().getButtonText(), "Read all from Dorva");
    const int maxima[] = { 200, 400, 300, 200, 200, 200 };
    for (int k = 0; k < TimingsPanel::sliderCount; ++k)
    {
        EXPECT_EQ (t.slider (k).getMinimum(), 10.0);
        EXPECT_EQ (t.slider (k).getMaximum(), maxima[k]);
        // This keyboard counts in steps of 2; the time-step test shows a first-generation keyboard
        // stepping by 1.
        EXPECT_EQ (t.slider (k).getInterval(), 2.0);
        EXPECT_EQ (t.slider (k).getValue(), TimingsPanel::sliderSetups[(size_t) k].defaultValue);
    }
    EXPECT_TRUE (t.isEnabled());
}

TEST (Timings, ResetWritesTheDefaultsInListOrderOnEveryModel)
{
    for (const auto& k : everyKeyboard)
    {
        SCOPED_TRACE (k.name);
        // Every timing register starts at 100, away from all defaults, so each reset write visibly
        // changes the keyboard's memory.
        Window w (k.config, [] (KeyboardSimulator& kb)
                  {
                      for (auto role : listOrder)
                          kb.setWord (kb.registerMap().indexOf (role), 0, 100);
                  });
        ASSERT_TRUE (w.identified);
        EXPECT_EQ (w.timings().slider (0).getValue(), 100.0); // read from the keyboard

        // Requests from here on belong to the reset alone.
        const auto from = w.kb->requests().size();
        w.timings().resetButton().triggerClick();
        dispatchPendingMessages();
        w.rig.notifier.answer (true); // "Reset all to default" asks first
        ASSERT_TRUE (w.rig.runUntilIdle());
        // The defaults follow listOrder, not slider order.
        const uint32_t expected[] = { 60, 30, 120, 16, 16, 16 };
        const auto writes = w.writes (from);
        ASSERT_EQ (writes.size(), 6u);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (writes[(size_t) i].first, w.index (listOrder[i]));
            EXPECT_EQ (writes[(size_t) i].second, expected[i]);
            EXPECT_EQ (w.kb->word (w.index (listOrder[i]), 0), expected[i]);
        }
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
}

TEST (Timings, ADraggedSliderWritesOnlyTheValueItRestsOn)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb));
    auto& t = w.timings();
    const auto from = w.kb->requests().size();
    // Synchronous notifications mimic a drag through four values; only the last, 84, may reach the
    // keyboard.
    for (double v : { 62.0, 70.0, 90.0, 84.0 })
        t.slider (1).setValue (v, juce::sendNotificationSync);
    EXPECT_TRUE (w.writes (from).empty()); // nothing before the slider rests
    // The register waiting out the delay is the one slider 1 stands for.
    EXPECT_EQ (t.pendingRegister(), w.index (Role::NoteToAftertouchLockTime));

    t.timerCallback(); // half a second later
    ASSERT_TRUE (w.rig.runUntilIdle());
    const auto writes = w.writes (from);
    ASSERT_EQ (writes.size(), 1u);
    EXPECT_EQ (writes[0], std::make_pair (w.index (Role::NoteToAftertouchLockTime), 84u));
    // A second tick with nothing pending sends no further write.
    t.timerCallback();
    EXPECT_EQ (w.writes (from).size(), 1u);
}

TEST (Timings, ResetWithinHalfASecondOfAMoveEndsWithTheDefaults)
{
    Window w (KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f));
    auto& t = w.timings();
    // Two slider moves leave single writes waiting when reset is clicked.
    t.slider (0).setValue (150.0, juce::sendNotificationSync);
    t.slider (5).setValue (40.0, juce::sendNotificationSync);
    t.resetButton().triggerClick();
    dispatchPendingMessages();
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    t.timerCallback(); // the write delay would have run out now
    ASSERT_TRUE (w.rig.runUntilIdle());
    const uint32_t expected[] = { 60, 30, 120, 16, 16, 16 };
    // Whatever became of the waiting writes, the keyboard ends on the defaults and slider 0 shows
    // 60.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (w.kb->word (w.index (listOrder[i]), 0), expected[i]);
    EXPECT_EQ (t.slider (0).getValue(), 60.0);
}

TEST (Timings, ReadButtonReadsTheSixRegistersInListOrder)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    w.kb->setWord (w.index (Role::ModPitchPeriodTime), 0, 44);
    const auto from = w.kb->requests().size();
    w.timings().readButton().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (w.rig.runUntilIdle());
    const auto& map = w.kb->registerMap();
    std::vector<int> read;
    for (size_t i = from; i < w.kb->requests().size(); ++i)
    {
        const auto& r = w.kb->requests()[i];
        // A read request carries the address from byte 8 on, and registers lie 4 address units
        // apart from registerBase, so registerBase + 20 gives index 5.
        if (r[6] == sysex::request::readRegister)
            read.push_back ((int) ((sysex::unpack32 (&r[8]) - sysex::registerBase) / 4));
    }
    std::vector<int> expected;
    // Expected indices go through the same address arithmetic, so both lists compare in the same
    // units.
    for (auto role : listOrder)
        expected.push_back ((int) ((map.registerAddress (map.indexOf (role)) - sysex::registerBase) / 4));
    EXPECT_EQ (read, expected);
    // Slider 5 shows the ModPitchPeriodTime value set on the keyboard just before the read.
    EXPECT_EQ (w.timings().slider (5).getValue(), 44.0);
}

TEST (Timings, SlidersTakeTheKeyboardsTimeStepSoValuesAreNeverRounded)
{
    // A first-generation keyboard with firmware below 1.65 counts in 1 ms steps.
    Window w (KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f),
              [] (KeyboardSimulator& kb) { kb.setWord (kb.registerMap().indexOf (Role::NoteToNoteLockTime), 0, 61); });
    auto& t = w.timings();
    // Firmware 1.6 on a first-generation keyboard gives a step of 1, so 61 stays 61 on screen and
    // in the word filled from the slider.
    EXPECT_EQ (t.slider (0).getInterval(), 1.0);
    EXPECT_EQ (t.slider (0).getValue(), 61.0);
    uint32_t word = 0;
    t.fillRegister (w.index (Role::NoteToNoteLockTime), &word, 1);
    EXPECT_EQ (word, 61u);

    // The next keyboard counts in 2 ms steps again.
    w.kb->unplug();
    w.rig.tick (2);
    w.rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva25Usb));
    ASSERT_TRUE (w.rig.runUntilIdle());
    // The step follows the newly read keyboard back to 2.
    EXPECT_EQ (t.slider (0).getInterval(), 2.0);
    EXPECT_EQ (t.slider (0).getValue(), 60.0);
}

TEST (Timings, AFailedWriteShowsWhatTheImageHolds)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    auto& t = w.timings();
    // The reply after those seen so far, the answer to the coming write, carries status 13.
    w.kb->addFault ({ KeyboardSimulator::FaultKind::Status, w.kb->replyCount() + 1, 13 });
    t.slider (2).setValue (50.0, juce::sendNotificationSync);
    t.timerCallback();
    w.rig.pump();
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    const int index = w.index (Role::NoteOnToNoteOffTime);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (index) + " update error");
    // After the refusal, slider 2 drops the dragged 50 and shows the word the controller's image
    // holds for that register.
    EXPECT_EQ (t.slider (2).getValue(), (double) w.rig.controller->imageSlot (index)[0]);
}

// ---------------------------------------------------------------------------------------------
// Misc

TEST (Misc, ResetWritesFourOnUsbAndFiftySixOnSky)
{
    struct Case
    {
        KeyboardSimulator::Config config;
        // The single MiscOptions word reset sends: 4 is the keyboard-forwarding bit alone, and 56
        // is 7 << 3 in the field that auto-shutdown choices use.
        uint32_t written;
        bool routingShown, powerShown;
    } cases[] = {
        { KeyboardSimulator::Config::of (M::Dorva25Usb), 4, true, false },
        { KeyboardSimulator::Config::of (M::Dorva37Usb, 1.7f, 1.6f), 4, true, false },
        { KeyboardSimulator::Config::of (M::DorvaSky25), 56, false, true },
        { KeyboardSimulator::Config::of (M::DorvaSky37, 2.0f, 1.6f), 56, false, true },
    };
    for (const auto& c : cases)
    {
        // 2 | (2 << 3) is 18: computer forwarding on and 2 in the field from bit 3, so both reset
        // words, 4 and 56, differ from it.
        Window w (c.config, [] (KeyboardSimulator& kb)
                  { kb.setWord (kb.registerMap().indexOf (Role::MiscOptions), 0, 2 | (2 << 3)); });
        ASSERT_TRUE (w.identified);
        auto& m = w.misc();
        EXPECT_EQ (m.routingGroup().isVisible(), c.routingShown);
        EXPECT_EQ (m.keyboardForwarding().isVisible(), c.routingShown);
        EXPECT_EQ (m.powerGroup().isVisible(), c.powerShown);
        EXPECT_EQ (m.autoShutdown().isVisible(), c.powerShown);
        EXPECT_FALSE (m.noteLabel().isVisible());

        const auto from = w.kb->requests().size();
        m.resetButton().triggerClick();
        dispatchPendingMessages();
        w.rig.notifier.answer (true); // "Reset all to default" asks first
        ASSERT_TRUE (w.rig.runUntilIdle());
        const int misc = w.index (Role::MiscOptions);
        EXPECT_EQ (w.writes (from), (std::vector<std::pair<int, uint32_t>> { { misc, c.written } }));
        EXPECT_EQ (w.kb->word (misc, 0), c.written);
    }
}

TEST (Misc, ReadingShowsTheOptionsOfTheModel)
{
    {
        Window w (KeyboardSimulator::Config::of (M::Dorva37Usb),
                  [] (KeyboardSimulator& kb) { kb.setWord (kb.registerMap().indexOf (Role::MiscOptions), 0, 6); });
        // Word 6 sets both forwarding bits, 4 for keyboard and 2 for computer.
        EXPECT_TRUE (w.misc().keyboardForwarding().getToggleState());
        EXPECT_TRUE (w.misc().computerForwarding().getToggleState());

        // Changed on the keyboard after the full read, so only the read button can bring it in.
        w.kb->setWord (w.index (Role::MiscOptions), 0, 4);
        w.misc().readButton().triggerClick();
        dispatchPendingMessages();
        ASSERT_TRUE (w.rig.runUntilIdle());
        EXPECT_TRUE (w.misc().keyboardForwarding().getToggleState());
        EXPECT_FALSE (w.misc().computerForwarding().getToggleState());
    }
    // 5 << 3 puts 5 in the field from bit 3, which the auto-shutdown box names 1 Hour.
    Window w (KeyboardSimulator::Config::of (M::DorvaSky25),
              [] (KeyboardSimulator& kb) { kb.setWord (kb.registerMap().indexOf (Role::MiscOptions), 0, 5 << 3); });
    EXPECT_EQ (w.misc().autoShutdown().getText(), "1 Hour");
}

TEST (Misc, EveryChangeIsWrittenAtOnce)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb),
              [] (KeyboardSimulator& kb) { kb.setWord (kb.registerMap().indexOf (Role::MiscOptions), 0, 4); });
    const int misc = w.index (Role::MiscOptions);
    // From 4 (keyboard forwarding only), clicking computer forwarding adds 2 to make 6, then
    // clicking keyboard forwarding removes 4 to leave 2.
    w.misc().computerForwarding().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (w.rig.runUntilIdle());
    EXPECT_EQ (w.kb->word (misc, 0), 6u);
    w.settle(); // the panel is enabled again once the overlay has gone
    w.misc().keyboardForwarding().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (w.rig.runUntilIdle());
    EXPECT_EQ (w.kb->word (misc, 0), 2u);

    Window sky (KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f));
    // Item index 1 of the auto-shutdown box is written as 1 << 3, that is 8.
    sky.misc().autoShutdown().setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_TRUE (sky.rig.runUntilIdle());
    EXPECT_EQ (sky.kb->word (sky.index (Role::MiscOptions), 0), 1u << 3);
}

TEST (Misc, AChoiceTheListLacksIsKeptOnWrite)
{
    // 12 << 3 is a field value that no list item stands for.
    Window w (KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f),
              [] (KeyboardSimulator& kb) { kb.setWord (kb.registerMap().indexOf (Role::MiscOptions), 0, 12 << 3); });
    EXPECT_EQ (w.misc().autoShutdown().getSelectedItemIndex(), -1);
    const int misc = w.index (Role::MiscOptions);
    // Collecting leaves 12 << 3 in the image, so a later write keeps the unlisted choice instead
    // of replacing it.
    EXPECT_EQ (w.rig.controller->collectRegister (misc), 1);
    EXPECT_EQ ((uint32_t) w.rig.controller->imageSlot (misc)[0], 12u << 3);
}

TEST (Misc, FirstGenerationKeyboardOffersNothing)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva, 1.6f, 1.4f));
    auto& m = w.misc();
    EXPECT_TRUE (m.noteLabel().isVisible());
    EXPECT_EQ (m.noteLabel().getText(), "Below options are not available for the connected keyboard version");
    EXPECT_FALSE (m.keyboardForwarding().isEnabled());
    EXPECT_FALSE (m.computerForwarding().isEnabled());
    EXPECT_FALSE (m.resetButton().isEnabled());
    EXPECT_FALSE (m.readButton().isEnabled());
    EXPECT_FALSE (m.autoShutdown().isVisible());
    EXPECT_FALSE (m.powerGroup().isVisible());

    // Even when asked directly, nothing goes to the keyboard.
    const auto from = w.kb->requests().size();
    // Defaults are set and the disabled reset button is forced on, to show that the panel itself
    // sends nothing for this model.
    m.setDefaults();
    m.resetButton().setEnabled (true);
    m.resetButton().triggerClick();
    dispatchPendingMessages();
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    w.rig.pump();
    EXPECT_EQ (w.kb->requests().size(), from);
}

} // namespace TimingsMiscTestsFile
