/*
 * Tests the sensitivity page: the gain and pedal-calibration models on their own, then the real
 * window on a simulated rig for every keyboard model. Each Window plugs in one simulated keyboard
 * and waits for its full read before a test starts. Tests drive buttons, sliders and combo boxes,
 * or play controls through KeyboardPlayer. They then check labels, colours and visibility, and
 * read back the words the simulated keyboard holds. Delayed writes are forced by calling the
 * panel's timer directly, and dialogs are answered through the rig's notifier, so no test waits on
 * real time.
 */
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "model/SensitivityModel.h"
#include "sim/KeyboardPlayer.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace SensitivityPanelTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
using M = KeyboardSimulator::Model;
using Config = KeyboardSimulator::Config;

// Colour a label takes when its gain differs from the model default, or while a live level is
// shown.
const juce::Colour orange (0xFFFF7300);

// One row of the end-to-end model table, with what the window is expected to show for it.
struct ModelCase
{
    const char* name;
    // Passed to KeyboardSimulator::Config::of with the model and two versions; the table's names
    // read the second one as a boot loader version.
    Config config;
    int keys;
    bool pedal;     // the pedal's gain, offset and calibration are used
    // Gain word at which a key reads 100%, after the display offset is taken away.
    int keyDefault; // default key gain
    // Subtracted from every key percent, and also from what a gain percent is turned back into
    // (gain = 102300 / (percent + offset)).
    int offset;     // gain display offset
};

// Covers both key counts, with and without a pedal, and the 37-key USB model under both boot
// loaders, the only row with a nonzero offset.
const ModelCase everyModel[] = {
    { "Dorva first generation", Config::of (M::Dorva, 1.6f, 1.4f), 25, false, 1023, 0 },
    { "Dorva25 USB", Config::of (M::Dorva25Usb, 2.1f, 2.0f), 25, true, 930, 0 },
    { "Dorva37 USB boot loader 2.0", Config::of (M::Dorva37Usb, 2.1f, 2.0f), 37, true, 818, 25 },
    { "Dorva37 USB boot loader 2.1", Config::of (M::Dorva37Usb, 2.1f, 2.1f), 37, true, 930, 0 },
    { "Dorva Sky 25", Config::of (M::DorvaSky25, 2.1f, 2.0f), 25, false, 930, 0 },
    { "Dorva Sky 37", Config::of (M::DorvaSky37, 2.1f, 2.0f), 37, false, 930, 0 },
};


// The real window on a simulated rig, with one keyboard connected and its full read done.
struct Window : test::WindowRig
{
    // Tests use prepare to preset register words on the simulator; the labels checked right after
    // connecting show those words, so they are in place before the window's read.
    explicit Window (const Config& config, std::function<void (KeyboardSimulator&)> prepare = {})
    {
        keyboard = &plug (config, prepare);
    }

    SensitivityPanel& panel() { return *content->sensitivityPanel(); }
    SensitivityKeyboardView& picture() { return panel().graphics(); }
    const RegisterMap& map() { return rig.controller->registerMap(); }
    // Value the simulated keyboard currently holds in a register, which is how tests see what was
    // really written.
    uint32_t word (int index) { return keyboard->word (index, 0); }
    int noiseRegister() { return map().indexOf (Role::NoiseFloorAndPedalOffset); }
    int adcRegister() { return map().indexOf (Role::AdcSettings); }
    int pedalRegister() { return map().indexOf (Role::ExpressionPedalGain); }
    int pedal() { return map().controlIndex (NamedControl::AnaPedal); }
    int named (NamedControl c) { return map().controlIndex (c); }

    // The 500 ms write delay runs out.
    void fireWriteTimer()
    {
        // Calling timerCallback only when a write is waiting keeps this helper harmless when
        // nothing is queued; the pump and settle then carry the writes to the keyboard and back.
        if (panel().writePending())
            panel().timerCallback();
        rig.pump();
        settle();
    }

    void click (juce::Button& button)
    {
        // triggerClick only posts the click, so pending messages are dispatched before the rig is
        // pumped.
        button.triggerClick();
        dispatchPendingMessages();
        rig.pump();
    }

    void toggle (int control)
    {
        auto* button = picture().buttonFor (control);
        // Fails the current test if the control has no button, e.g. the pedal on a model without
        // one.
        ASSERT_NE (button, nullptr) << control;
        click (*button);
    }

    void setGainPercent (double percent)
    {
        // A synchronous notification makes the panel react before setValue returns, so one call
        // stands for one slider move.
        panel().gainSliderComponent().setValue (percent, juce::sendNotificationSync);
    }

    juce::String label (int control)
    {
        auto* l = picture().labelFor (control);
        // Turns a missing label into text a failing expectation can print.
        return l != nullptr ? l->getText() : juce::String ("(none)");
    }

    juce::Colour labelColour (int control)
    {
        return picture().labelFor (control)->findColour (juce::Label::textColourId);
    }

    // Register writes the keyboard received for a register index.
    int writesOf (int index)
    {
        // Counts requests longer than 8 bytes whose byte 6 is the register-write command and byte
        // 7 the register index; the gain writes are delayed, so a zero before fireWriteTimer shows
        // nothing was sent early.
        int n = 0;
        for (const auto& r : keyboard->requests())
            if (r.size() > 8 && r[6] == sysex::request::writeRegister && r[7] == index)
                ++n;
        return n;
    }

    // Live levels appear only on this tab, as the played-controls test checks before and after
    // calling this.
    void showSensitivityTab() { content->tabBar().setCurrentTabIndex (MainContent::sensitivityTab, false); }

    KeyboardSimulator* keyboard = nullptr;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The gain model on its own

TEST (SensitivityModel, PercentagesAndGainsFollowTheModelOffset)
{
    RegisterMap map;
    // With offset 25, key 0's default of 818 gives 102300 / 818 = 125, minus 25 = 100%; 275% maps
    // back to 102300 / (275 + 25) = 341.
    map.build ({ 2.1f, 2.0f, 37, 0 }); // 37-key USB below boot loader 2.05: default 818, offset 25
    GainModel gains;
    gains.configure (map);
    const int pitchPlus = map.controlIndex (NamedControl::PitchPlus);
    const int pedal = map.controlIndex (NamedControl::AnaPedal);

    EXPECT_EQ (gains.defaultGain (0), 818);
    EXPECT_EQ (gains.percentOf (0, 818), 100);
    EXPECT_TRUE (gains.isDefaultGain (0, 818));
    EXPECT_EQ (gains.gainFor (0, 275), 341);
    // 102300 / 889 = 115 with nothing taken away; 100% on a touch button is 102300 / 100 = 1023.
    EXPECT_EQ (gains.percentOf (pitchPlus, 889), 115); // touch buttons never use the offset
    EXPECT_EQ (gains.gainFor (pitchPlus, 100), 1023);
    EXPECT_EQ (gains.defaultGain (pedal), 974);
    // 102300 / 974 = 105, so the pedal is not shifted by the offset either.
    EXPECT_EQ (gains.percentOf (pedal, 974), 105);

    // Two keys of different gains: mixed, 100. One key at 1023: 100 minus the offset.
    gains.setConfirmed (3, 930);
    // Keys 3 and 4 hold different gains, so the selection has no common percent and reports 100;
    // key 4 alone gives 102300 / 1023 - 25 = 75.
    gains.setConfirmed (4, 1023);
    gains.setSelected (3, true);
    gains.setSelected (4, true);
    EXPECT_FLOAT_EQ (*gains.selectionPercent(), 100.0f);
    gains.setSelected (3, false);
    EXPECT_NEAR (*gains.selectionPercent(), 75.0f, 0.01f);

    // A key and the pedal at 974 show 105 without the offset; the key alone 80.
    gains.clearSelection();
    gains.setConfirmed (5, 974);
    gains.setConfirmed (pedal, 974);
    gains.setSelected (5, true);
    // 102300 / 974 = 105.03, minus the offset, is 80.03; adding the pedal to the selection drops
    // the offset and gives 105.03.
    EXPECT_NEAR (*gains.selectionPercent(), 80.03f, 0.01f);
    gains.setSelected (pedal, true);
    EXPECT_NEAR (*gains.selectionPercent(), 105.03f, 0.01f);

    gains.clearSelection();
    // An empty selection gives no percent at all, not a zero.
    EXPECT_FALSE (gains.selectionPercent().has_value());
}

TEST (SensitivityModel, ApplyingAPercentKeepsEditsStillWaiting)
{
    RegisterMap map;
    // Offset 0 here, so 200% gives 102300 / 200 = 511 and 150% gives 682.
    map.build ({ 2.1f, 2.1f, 25, 0 });
    GainModel gains;
    gains.configure (map);
    gains.setSelected (1, true);
    // Returns the controls it changed; only key 1 is selected.
    EXPECT_EQ (gains.applyPercent (200, {}), std::vector<int> { 1 });
    EXPECT_EQ (gains.pending (1), 511);

    // Another selection: key 1's edit still waits for its write and keeps its value; key 2 drops back.
    gains.setPending (2, 700);
    gains.setSelected (1, false);
    gains.setSelected (0, true);
    // The second argument lists controls whose writes are still waiting; key 1 keeps its 511,
    // while key 2, not listed and not selected, goes back to its default 930.
    gains.applyPercent (150, { 1 });
    EXPECT_EQ (gains.pending (0), 682);
    EXPECT_EQ (gains.pending (1), 511);
    EXPECT_EQ (gains.pending (2), 930);

    // A new model clears every selection flag.
    gains.setSelected (24, true);
    map.build ({ 2.1f, 2.1f, 37, 0 });
    // Reconfiguring for another key count drops every selection, so a control index that means
    // something else on the new model cannot stay selected.
    gains.configure (map);
    EXPECT_FALSE (gains.anySelected());
}

TEST (SensitivityModel, CalibrationResultsAndWords)
{
    struct Case
    {
        int low, high, offset, gain;
    };
    const Case cases[] = {
        { 10, 90, 12, 821 },  // (114 - 12) / 127 x 1023
        { 49, 51, 62, 341 },  // a stuck pedal: the gain is clamped
        { 0, 100, 1, 1014 },  // the offset is never 0
        { 60, 40, 63, 341 },  // top below the offset: clamped, never negative
    };
    for (const auto& c : cases)
    {
        const auto r = PedalCalibration::compute (c.low, c.high);
        EXPECT_EQ (r.offset, c.offset) << c.low << "-" << c.high;
        EXPECT_EQ (r.gain, c.gain) << c.low << "-" << c.high;
    }

    PedalCalibration cal;
    // Levels fed before start() are ignored.
    EXPECT_EQ (cal.feed (50), PedalCalibration::Feed::ignored);
    cal.start();
    EXPECT_EQ (cal.feed (5), PedalCalibration::Feed::progress); // the first level is not recorded
    // The first level after start() leaves the minimum at its starting value of 49.
    EXPECT_EQ (cal.minimum(), 49);
    for (int i = 1; i < 119; ++i)
        EXPECT_EQ (cal.feed (i % 2 == 0 ? 20 : 70), PedalCalibration::Feed::progress);
    // Counting the first feed, this is the 120th level after start, and it ends the run; the final
    // 50 changes neither the minimum nor the maximum.
    EXPECT_EQ (cal.feed (50), PedalCalibration::Feed::done);
    EXPECT_EQ (cal.minimum(), 20);
    EXPECT_EQ (cal.maximum(), 70);

    using namespace sensitivityWords;
    // The filter is in the low two bits of the ADC word (the panel tests mask it with 3); speed
    // sits from bit 2 up.
    EXPECT_EQ (filterOf (0x15), 1);
    EXPECT_EQ (speedOf (0x15), 1);
    EXPECT_EQ (adcSettings (2, 1, true), 0x16u);
    EXPECT_EQ (adcSettings (2, 1, false), 0x02u);
    // The noise floor is in the low six bits and the pedal offset from bit 6: 4 + (10 << 6) = 644.
    // With false, 70 keeps only its low six bits (6) and the offset is left out.
    EXPECT_EQ (noiseAndOffset (4, 10, true), 644u);
    EXPECT_EQ (noiseAndOffset (70, 10, false), 6u);
    EXPECT_EQ (pedalOffsetOf (644), 10);
}

// ---------------------------------------------------------------------------------------------
// End to end, every model

TEST (SensitivityPanel, EveryModelShowsItsPictureAndWritesASelection)
{
    for (const auto& m : everyModel)
    {
        SCOPED_TRACE (m.name);
        Window w (m.config);
        ASSERT_TRUE (w.connected);
        auto& pic = w.picture();
        // 37-key pictures are 1610 wide with a pedal area and 1250 without; 25-key ones are 1230
        // and 888.
        EXPECT_EQ (pic.getWidth(), m.keys == 37 ? (m.pedal ? 1610 : 1250) : (m.pedal ? 1230 : 888));
        EXPECT_EQ (pic.pedalAreaShown(), m.pedal);
        EXPECT_EQ (w.map().constants().defaultKeyGain, m.keyDefault);
        for (auto* child : pic.getChildren())
        {
            // These two children exist on every model and are only hidden on 25-key keyboards.
            if (child->getName() == "keyButton36" || child->getName() == "label30")
            {
                EXPECT_EQ (child->isVisible(), m.keys == 37) << child->getName();
            }
        }

        // Every key reads its default gain: "100%" minus nothing, in white.
        const int top = m.keys - 1;
        // "%03d" pads to three digits; with offset 25 this is 102300 / 818 - 25 = 100, elsewhere
        // 102300 / keyDefault.
        EXPECT_EQ (w.label (top), juce::String::formatted ("%03d%%", 102300 / m.keyDefault - m.offset));
        EXPECT_EQ (w.labelColour (top), juce::Colours::white);

        // The top key and Mod at 150 %: one write each, 500 ms after the slider rests.
        w.toggle (top);
        w.toggle (w.named (NamedControl::Mod));
        EXPECT_TRUE (w.panel().gainSliderComponent().isVisible());
        w.setGainPercent (150.0);
        EXPECT_EQ (w.label (top), "150%");
        // The label changes at once while the write is still waiting for the delay.
        EXPECT_EQ (w.labelColour (top), orange);
        EXPECT_EQ (w.writesOf (w.map().keyGain (top)), 0);
        w.fireWriteTimer();
        // 102300 / 150 = 682 where the offset is 0; with offset 25, 102300 / 175 = 584. Mod
        // ignores the offset and stays at 682.
        EXPECT_EQ (w.word (w.map().keyGain (top)), (uint32_t) (102300 / (150 + m.offset)));
        EXPECT_EQ (w.word (w.map().keyGain (w.named (NamedControl::Mod))), 682u);
        EXPECT_EQ (w.panel().gains().confirmed (top), 102300 / (150 + m.offset));
        // No dialog was raised, so every write succeeded.
        EXPECT_TRUE (w.rig.notifier.boxes.empty());

        // The pedal can be selected only where its gain is used.
        if (m.pedal)
        {
            w.toggle (w.pedal());
            EXPECT_TRUE (w.panel().gains().isSelected (w.pedal()));
        }
        else
        {
            // Without a pedal, the last gain control slot has no button to click.
            EXPECT_EQ (pic.buttonFor (GainModel::maxControls - 1), nullptr);
        }
    }
}

TEST (SensitivityPanel, Usb37BelowBootLoader205UsesTheDisplayOffset)
{
    Window w (Config::of (M::Dorva37Usb, 2.1f, 2.0f),
              [] (KeyboardSimulator& kb)
              {
                  const auto& map = kb.registerMap();
                  for (auto c : { NamedControl::PitchMinus, NamedControl::PitchPlus, NamedControl::Mod })
                      kb.setWord (map.keyGain (map.controlIndex (c)), 0, 889);
                  kb.setWord (map.keyGain (3), 0, 930);
                  kb.setWord (map.keyGain (4), 0, 1023);
              });
    ASSERT_TRUE (w.connected);
    auto& slider = w.panel().gainSliderComponent();
    EXPECT_EQ (slider.getMinimum(), 100.0);
    // The slider range is 100 to 275; with offset 25 its top end writes the gain 341.
    EXPECT_EQ (slider.getMaximum(), 275.0);
    EXPECT_EQ (w.label (0), "100%");
    EXPECT_EQ (w.labelColour (0), juce::Colours::white);
    EXPECT_EQ (w.label (w.named (NamedControl::PitchPlus)), "115%");
    EXPECT_EQ (w.labelColour (w.named (NamedControl::PitchPlus)), juce::Colours::white);

    // Nothing selected: no slider. A mixed selection shows 100.
    EXPECT_FALSE (slider.isVisible());
    EXPECT_TRUE (w.panel().noSelectionLabelComponent().isVisible());
    w.toggle (3);
    w.toggle (4);
    // Keys 3 (930) and 4 (1023) differ, so the slider shows the mixed value of 100.
    EXPECT_EQ (slider.getValue(), 100.0);
    // Toggling both again clears the selection before key 0 is edited alone.
    w.toggle (3);
    w.toggle (4);

    w.toggle (0);
    w.setGainPercent (275.0);
    w.fireWriteTimer();
    EXPECT_EQ (w.word (w.map().keyGain (0)), 341u);
    EXPECT_EQ (w.label (0), "275%");
    EXPECT_EQ (w.labelColour (0), orange);
}

TEST (SensitivityPanel, SliderMovesAreWrittenOnceAndNeverLost)
{
    Window w (Config::of (M::Dorva25Usb, 2.1f, 2.0f));
    ASSERT_TRUE (w.connected);
    auto& noise = w.panel().noiseSliderComponent();

    // Five noise moves within the delay: one write, of the last value (with the pedal offset kept).
    for (int v : { 5, 6, 7, 8, 9 })
        noise.setValue (v, juce::sendNotificationSync);
    EXPECT_EQ (w.writesOf (w.noiseRegister()), 0);
    w.fireWriteTimer();
    EXPECT_EQ (w.writesOf (w.noiseRegister()), 1);
    // The noise floor becomes 9 while the keyboard's pedal offset of 10 stays in the upper bits.
    EXPECT_EQ (w.word (w.noiseRegister()), 9u + (10u << 6));

    // A gain change followed by a filter change within the delay: both reach the keyboard.
    w.toggle (2);
    w.setGainPercent (120.0);
    w.panel().filterComboComponent().setSelectedItemIndex (2, juce::sendNotificationSync);
    w.rig.pump();
    // The filter change reaches the keyboard on this pump, without waiting for the timer.
    EXPECT_EQ (w.word (w.adcRegister()) & 3u, 2u);
    w.fireWriteTimer();
    // 102300 / 120 = 852; the earlier filter write did not cancel the waiting gain.
    EXPECT_EQ (w.word (w.map().keyGain (2)), 852u);

    // A noise move then a gain change: the gain's list does not replace the noise register.
    noise.setValue (12, juce::sendNotificationSync);
    w.setGainPercent (130.0);
    w.fireWriteTimer();
    // Both delayed edits share one timer; the noise floor 12 still arrives after the gain edit.
    EXPECT_EQ (w.word (w.noiseRegister()) & 0x3Fu, 12u);
    // 102300 / 130 = 786.
    EXPECT_EQ (w.word (w.map().keyGain (2)), 786u);

    // Key 2 edited, then key 5 edited before the write: key 2 keeps its edit.
    w.setGainPercent (140.0);
    w.toggle (2);
    // Key 2's 140% edit is still waiting when the selection moves to key 5.
    w.toggle (5);
    w.setGainPercent (160.0);
    w.fireWriteTimer();
    // 102300 / 140 = 730 and 102300 / 160 = 639; each key gets its own percent.
    EXPECT_EQ (w.word (w.map().keyGain (2)), 730u);
    EXPECT_EQ (w.word (w.map().keyGain (5)), 639u);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (SensitivityPanel, AdcFilterAndSpeedFollowTheFirmware)
{
    {
        Window w (Config::of (M::Dorva25Usb, 1.3f, 2.0f));
        ASSERT_TRUE (w.connected);
        // Firmware 1.3 cannot select the "Hard" filter item, and neither this nor 1.5 offers the
        // speed setting.
        EXPECT_FALSE (w.panel().filterComboComponent().isItemEnabled (4)); // "Hard"
        EXPECT_FALSE (w.panel().speedComboComponent().isEnabled());
    }
    {
        Window w (Config::of (M::Dorva25Usb, 1.5f, 2.0f));
        ASSERT_TRUE (w.connected);
        EXPECT_TRUE (w.panel().filterComboComponent().isItemEnabled (4));
        EXPECT_FALSE (w.panel().speedComboComponent().isEnabled());
        w.panel().filterComboComponent().setSelectedItemIndex (3, juce::sendNotificationSync);
        w.rig.pump();
        // The filter bits change; the speed field this firmware does not read stays as the keyboard
        // holds it (5, its factory value).
        EXPECT_EQ (w.word (w.adcRegister()), 0x17u);
    }
    {
        Window w (Config::of (M::Dorva37Usb, 2.1f, 2.0f),
                  [] (KeyboardSimulator& kb) { kb.setWord (kb.registerMap().indexOf (Role::AdcSettings), 0, 0x15); });
        ASSERT_TRUE (w.connected);
        EXPECT_EQ (w.panel().filterComboComponent().getText(), "Soft");
        EXPECT_EQ (w.panel().speedComboComponent().getText(), "Normal");
        EXPECT_TRUE (w.panel().speedComboComponent().isEnabled());
        w.panel().speedComboComponent().setSelectedItemIndex (3, juce::sendNotificationSync);
        w.rig.pump();
        // Filter 1 is kept in the low bits; the speed field becomes 7.
        EXPECT_EQ (w.word (w.adcRegister()), 1u | (7u << 2));
    }
}

TEST (SensitivityPanel, ResetWritesDefaultsAndReadBringsTheKeyboardsValues)
{
    Window w (Config::of (M::Dorva37Usb, 2.1f, 2.0f),
              [] (KeyboardSimulator& kb)
              {
                  const auto& map = kb.registerMap();
                  kb.setWord (map.keyGain (7), 0, 500);
                  kb.setWord (map.indexOf (Role::NoiseFloorAndPedalOffset), 0, 9u + (20u << 6));
              });
    ASSERT_TRUE (w.connected);
    // Offset 25 applies: 102300 / 500 = 204, minus 25 = 179, orange because it is not the default.
    EXPECT_EQ (w.label (7), "179%");
    EXPECT_EQ (w.labelColour (7), orange);
    EXPECT_EQ (w.panel().noiseSliderComponent().getValue(), 9.0);
    // The pedal offset is read from bit 6 up of the preset noise word.
    EXPECT_EQ (w.picture().pedalOffset(), 20);

    w.toggle (7);
    w.click (w.panel().resetButtonComponent());
    // Nothing is written until this confirmation is answered yes.
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    w.settle();
    EXPECT_EQ (w.word (w.map().keyGain (7)), 818u);
    // Reset restores every control, not just the selected key 7: touch buttons go back to 889 and
    // the pedal to 974.
    EXPECT_EQ (w.word (w.map().keyGain (w.named (NamedControl::Mod))), 889u);
    EXPECT_EQ (w.word (w.pedalRegister()), 974u);
    // 644 is noise floor 4 and pedal offset 10, and 21 is 0x15, the same words used as defaults
    // elsewhere in these tests.
    EXPECT_EQ (w.word (w.noiseRegister()), 644u);
    EXPECT_EQ (w.word (w.adcRegister()), 21u);
    EXPECT_EQ (w.label (7), "100%");
    // Reset also clears the selection.
    EXPECT_FALSE (w.panel().gains().anySelected());

    // The keyboard changes behind the program's back; "Read all" shows it.
    w.keyboard->setWord (w.map().keyGain (7), 0, 1023);
    // Filter 3 and speed 6 in the ADC word, read back below as "Hard" and "Slow".
    w.keyboard->setWord (w.adcRegister(), 0, 3u + (6u << 2));
    w.click (w.panel().readButtonComponent());
    w.settle();
    // 102300 / 1023 = 100, minus offset 25, gives "075%".
    EXPECT_EQ (w.label (7), "075%");
    EXPECT_EQ (w.panel().filterComboComponent().getText(), "Hard");
    EXPECT_EQ (w.panel().speedComboComponent().getText(), "Slow");
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (SensitivityPanel, AFailedGainWriteKeepsTheConfirmedGain)
{
    Window w (Config::of (M::Dorva25Usb, 2.1f, 2.0f));
    ASSERT_TRUE (w.connected);
    // Makes the keyboard's next reply carry a faulty status, so the delayed gain write fails.
    w.keyboard->addFault ({ KeyboardSimulator::FaultKind::Status, w.keyboard->replyCount() + 1, 13 });
    w.toggle (1);
    w.setGainPercent (200.0);
    w.fireWriteTimer();
    // The confirmed gain and the label keep the old 930 (102300 / 930 = 110%) instead of the
    // unwritten 200% edit.
    EXPECT_EQ (w.panel().gains().confirmed (1), 930);
    EXPECT_EQ (w.label (1), "110%");
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    // A failed write raises exactly one dialog.
    EXPECT_TRUE (w.rig.notifier.boxes[0].title.endsWith ("update error"));
}

TEST (SensitivityPanel, SelectAllTakesKeysAndTouchButtonsButNotThePedal)
{
    Window w (Config::of (M::Dorva37Usb, 2.1f, 2.1f));
    ASSERT_TRUE (w.connected);
    auto& button = w.panel().selectAllButtonComponent();
    EXPECT_EQ (button.getButtonText(), "Select all keys & buttons");
    w.click (button);
    const auto& gains = w.panel().gains();
    // Every gain control up to gainControlCount is selected; the pedal is checked on its own
    // below.
    for (int c = 0; c < w.map().gainControlCount(); ++c)
        EXPECT_TRUE (gains.isSelected (c)) << c;
    EXPECT_FALSE (gains.isSelected (w.pedal()));
    EXPECT_EQ (button.getButtonText(), "Deselect all keys & buttons");
    w.click (button);
    // The same button clears the selection and its text flips back.
    EXPECT_FALSE (gains.anySelected());
    EXPECT_EQ (button.getButtonText(), "Select all keys & buttons");
}

TEST (SensitivityPanel, AnotherModelStartsWithNothingSelected)
{
    Window w (Config::of (M::Dorva37Usb, 2.1f, 2.1f));
    ASSERT_TRUE (w.connected);
    w.toggle (30);
    w.toggle (w.pedal());
    w.keyboard->unplug();
    // Lets the rig notice the unplug before the next keyboard arrives.
    w.rig.tick (2);
    w.rig.addKeyboard (Config::of (M::Dorva25Usb, 2.1f, 2.0f));
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.settle();
    // Control 28 was key 28 on the 37-key model and is Mod here, 30 was a key and is now nothing.
    EXPECT_FALSE (w.panel().gains().anySelected());
    for (int c = 0; c < GainModel::maxControls; ++c)
        EXPECT_FALSE (w.panel().gains().isSelected (c)) << c;
    EXPECT_FALSE (w.panel().gainSliderComponent().isVisible());
    // 1230 is the 25-key picture with a pedal area.
    EXPECT_EQ (w.picture().getWidth(), 1230);
}

// ---------------------------------------------------------------------------------------------
// Live levels from the keyboard's side

TEST (SensitivityPanel, PlayedControlsLightTheirLabelsOnEveryModel)
{
    for (const auto& m : everyModel)
    {
        SCOPED_TRACE (m.name);
        Window w (m.config);
        ASSERT_TRUE (w.connected);
        KeyboardPlayer player (*w.keyboard);

        // Not on the sensitivity tab: nothing shows.
        player.play (0, 127);
        w.rig.pump();
        // The played note is ignored while another tab is shown.
        EXPECT_EQ (w.picture().liveControl(), SensitivityKeyboardView::noLiveControl);

        w.showSensitivityTab();
        const int top = m.keys - 1;
        ASSERT_TRUE (player.play (top, 100).has_value());
        w.rig.pump();
        // The live level replaces the gain label and turns it orange.
        EXPECT_EQ (w.label (top), "078%");
        EXPECT_EQ (w.labelColour (top), orange);

        // Modulation takes over: the key's gain comes back at once.
        player.play (w.named (NamedControl::Mod), 64);
        w.rig.pump();
        EXPECT_EQ (w.label (w.named (NamedControl::Mod)), "050%");
        // A new live control ends the previous one's display straight away.
        EXPECT_EQ (w.label (top), juce::String::formatted ("%03d%%", 102300 / m.keyDefault - m.offset));

        // Pitch up, then back to the centre: 0 % on the pitch-up control.
        const int up = w.named (NamedControl::PitchPlus);
        player.play (up, 127);
        player.centrePitch (up);
        w.rig.pump();
        // A centred pitch control shows 000% rather than its gain.
        EXPECT_EQ (w.label (up), "000%");

        // 1.5 s after the last message the gain is back.
        w.picture().timerCallback();
        // Touch buttons never subtract the offset, so this is 102300 / keyDefault on every model.
        EXPECT_EQ (w.label (up), juce::String::formatted ("%03d%%", 102300 / m.keyDefault));
        EXPECT_EQ (w.picture().liveControl(), SensitivityKeyboardView::noLiveControl);

        // The pedal only where the keyboard has one.
        EXPECT_EQ (player.sweepPedal (10, 90, 3), m.pedal ? 3 : 0);
        w.rig.pump();
        if (m.pedal)
        {
            EXPECT_EQ (w.picture().liveControl(), w.pedal());
        }
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
}

TEST (SensitivityPanel, PitchCentreAfterANoteShowsNothing)
{
    Window w (Config::of (M::Dorva25Usb, 2.1f, 2.0f));
    ASSERT_TRUE (w.connected);
    w.showSensitivityTab();
    KeyboardPlayer player (*w.keyboard);
    player.play (3, 127);
    player.centrePitch (w.named (NamedControl::PitchPlus));
    w.rig.pump();
    // A pitch-centre message after a note leaves the note as the live control and the pitch label
    // at its gain, 102300 / 930 = 110%.
    EXPECT_EQ (w.picture().liveControl(), 3);
    EXPECT_EQ (w.label (w.named (NamedControl::PitchPlus)), "110%");
}

// ---------------------------------------------------------------------------------------------
// Expression-pedal calibration

namespace
{
// A pedal-port keyboard whose pedal was set by the user to gain 900 and offset 20.
Window pedalWindow (M model)
{
    // Gain 900 and offset 20 are distinct from the defaults, so the abort test can see them
    // restored.
    return Window (Config::of (model, 2.1f, 2.0f),
                   [] (KeyboardSimulator& kb)
                   {
                       const auto& map = kb.registerMap();
                       kb.setWord (map.indexOf (Role::ExpressionPedalGain), 0, 900);
                       // Noise floor 6 and pedal offset 20.
                       kb.setWord (map.indexOf (Role::NoiseFloorAndPedalOffset), 0, 6u + (20u << 6));
                   });
}
} // namespace

TEST (SensitivityPanel, PedalCalibrationWritesWhatTheSweepShows)
{
    struct Case
    {
        int low, high;
        uint32_t offset, gain;
    };
    for (auto model : { M::Dorva25Usb, M::Dorva37Usb })
        for (const auto& c : { Case { 10, 90, 12, 821 }, Case { 49, 51, 62, 341 } })
        {
            SCOPED_TRACE (c.low);
            Window w (Config::of (model, 2.1f, 2.0f));
            ASSERT_TRUE (w.connected);
            w.showSensitivityTab();
            w.click (w.picture().calibrateButtonComponent());
            // The calibration dialog is the only one raised on start.
            ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
            EXPECT_EQ (w.rig.notifier.boxes[0].title, "Expression pedal calibration");
            // Working values while the pedal is measured.
            EXPECT_EQ (w.word (w.pedalRegister()), 1023u);
            // While measuring, the pedal gain is raised to 1023 and the offset set to 1.
            EXPECT_EQ (w.word (w.noiseRegister()) >> 6, 1u);
            EXPECT_EQ (w.picture().calibrateButtonComponent().getButtonText(), "Abort");
            EXPECT_EQ (w.content->overlayLabel().getText(), "Waiting for pedal data ...");
            EXPECT_FALSE (w.panel().noiseSliderComponent().isEnabled());
            EXPECT_TRUE (w.picture().calibrateButtonComponent().isEnabled());

            KeyboardPlayer player (*w.keyboard);
            // All 60 messages are sent, and the first sweep alone leaves the run unfinished.
            EXPECT_EQ (player.sweepPedal (c.low, c.high, 60), 60);
            w.rig.pump();
            EXPECT_EQ (w.content->overlayLabel().getText(), "Expression pedal calibration ...");
            EXPECT_TRUE (w.content->progressBarComponent().isVisible());
            EXPECT_EQ (w.picture().calibration().samples(), 60);
            // Another 60 messages bring the total to the 120 levels the model test needs before it
            // reports done.
            player.sweepPedal (c.low, c.high, 60);
            w.rig.pump();
            w.settle();

            EXPECT_FALSE (w.picture().calibration().running());
            EXPECT_EQ (w.word (w.pedalRegister()), c.gain);
            // The measured offset lands in the upper bits while the noise floor 4 stays in the low
            // bits.
            EXPECT_EQ (w.word (w.noiseRegister()), 4u + (c.offset << 6)); // the noise floor is kept
            EXPECT_EQ (w.picture().pedalOffset(), (int) c.offset);
            EXPECT_EQ (w.picture().calibrateButtonComponent().getButtonText(), "Calibrate");
            EXPECT_FALSE (w.content->overlayLabel().isVisible());
            EXPECT_TRUE (w.panel().noiseSliderComponent().isEnabled());
            EXPECT_TRUE (w.panel().isEnabled());
            // Success raises no further dialog beyond the start one.
            EXPECT_EQ (w.rig.notifier.boxes.size(), 1u);
        }
}

TEST (SensitivityPanel, AbortedCalibrationGivesBackThePreviousPedalValues)
{
    for (bool withData : { false, true })
    {
        SCOPED_TRACE (withData);
        auto w = pedalWindow (M::Dorva37Usb);
        ASSERT_TRUE (w.connected);
        w.showSensitivityTab();
        w.click (w.picture().calibrateButtonComponent());
        EXPECT_EQ (w.word (w.pedalRegister()), 1023u);
        if (withData)
        {
            // 30 messages are short of the 120 a run needs, which gives the "Not enough data"
            // text.
            KeyboardPlayer (*w.keyboard).sweepPedal (10, 90, 30);
            w.rig.pump();
        }
        // A second click on the same button, now labelled "Abort", stops the run.
        w.click (w.picture().calibrateButtonComponent());
        w.settle();
        ASSERT_EQ (w.rig.notifier.boxes.size(), 2u);
        EXPECT_EQ (w.rig.notifier.boxes[1].title, "Expression pedal calibration aborted");
        EXPECT_EQ (w.rig.notifier.boxes[1].text,
                   withData ? "Not enough data received from pedal" : "No data received from pedal");
        // The user's 900 gain and the offset 20 with noise floor 6 are written back.
        EXPECT_EQ (w.word (w.pedalRegister()), 900u);
        EXPECT_EQ (w.word (w.noiseRegister()), 6u + (20u << 6));
        EXPECT_EQ (w.picture().pedalOffset(), 20);
        EXPECT_FALSE (w.content->overlayLabel().isVisible());
        EXPECT_TRUE (w.panel().gainSliderComponent().isEnabled());
    }
}

TEST (SensitivityPanel, UnplugDuringCalibrationLeavesNoOverlay)
{
    auto w = pedalWindow (M::Dorva25Usb);
    ASSERT_TRUE (w.connected);
    w.showSensitivityTab();
    w.click (w.picture().calibrateButtonComponent());
    KeyboardPlayer (*w.keyboard).sweepPedal (10, 90, 5);
    w.rig.pump();
    w.keyboard->unplug();
    // Lets the rig handle the unplug before checking that the overlay and run are gone.
    w.rig.tick (2);
    w.settle();
    EXPECT_FALSE (w.picture().calibration().running());
    EXPECT_FALSE (w.content->overlayLabel().isVisible());
    EXPECT_EQ (w.picture().calibrateButtonComponent().getButtonText(), "Calibrate");
}

TEST (SensitivityPanel, KeyboardsWithoutThePedalOffsetCannotCalibrate)
{
    // Firmware 1.6 keeps no pedal offset; Sky and first-generation keyboards have no pedal at all.
    Window old (Config::of (M::Dorva25Usb, 1.6f, 2.0f));
    ASSERT_TRUE (old.connected);
    // The pedal area shows on firmware 1.6, but calibration and the offset slider stay disabled.
    EXPECT_TRUE (old.picture().pedalAreaShown());
    EXPECT_FALSE (old.picture().calibrateButtonComponent().isEnabled());
    EXPECT_FALSE (old.picture().offsetSliderComponent().isEnabled());

    Window sky (Config::of (M::DorvaSky37, 2.1f, 2.0f));
    ASSERT_TRUE (sky.connected);
    EXPECT_FALSE (sky.picture().calibrateButtonComponent().isVisible());
    // Calling the handler directly on a pedal-less model still opens no dialog.
    sky.picture().calibrateClicked();
    EXPECT_TRUE (sky.rig.notifier.boxes.empty());
}

TEST (SensitivityPanel, PressingAKeySelectsItAndDraggingPansThePicture)
{
    Window w (Config::of (M::Dorva37Usb, 2.1f, 2.1f));
    ASSERT_TRUE (w.connected);
    auto& viewport = w.panel().viewportComponent();
    auto* button = w.picture().buttonFor (5);
    ASSERT_NE (button, nullptr);
    // Builds a mouse event on the key button at a given position, with the press position and
    // whether it was dragged.
    auto event = [button] (juce::Point<float> at, juce::Point<float> downAt, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, button, button, now, downAt, now, 1, dragged);
    };
    const juce::Point<float> down (10.0f, 100.0f);

    // Press and release in place: a click.
    button->mouseDown (event (down, down, false));
    // A press and release without a drag toggles the key like a click.
    button->mouseUp (event (down, down, false));
    EXPECT_TRUE (w.panel().gains().isSelected (5));

    // Press, move 100 pixels left, release: the picture pans and the key stays selected.
    EXPECT_EQ (viewport.getViewPositionX(), 0);
    button->mouseDown (event (down, down, false));
    button->mouseDrag (event (down.translated (-100.0f, 0.0f), down, true));
    button->mouseUp (event (down.translated (-100.0f, 0.0f), down, true));
    // Dragging 100 pixels left pans the view 100 pixels right, and the drag does not toggle the
    // key off.
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    EXPECT_TRUE (w.panel().gains().isSelected (5));

    // Panning stops at the picture's right end.
    button->mouseDown (event (down, down, false));
    button->mouseDrag (event (down.translated (-5000.0f, 0.0f), down, true));
    button->mouseUp (event (down.translated (-5000.0f, 0.0f), down, true));
    // An oversized drag is held at the last position that still fills the viewport.
    EXPECT_EQ (viewport.getViewPositionX(), w.picture().getWidth() - viewport.getViewWidth());
}

} // namespace SensitivityPanelTestsFile
