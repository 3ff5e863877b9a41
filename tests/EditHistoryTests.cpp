// Undo and redo of the user's changes, the window's shortcuts and the status line, against
// simulated keyboards: what counts is what ends up in the keyboard's memory and on the panels.
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "model/RegisterDescription.h"
#include "presets/PresetIo.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace EditHistoryTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
using M = KeyboardSimulator::Model;
using Config = KeyboardSimulator::Config;
using Fault = KeyboardSimulator::FaultKind;

// The separator between the old and the new value in a change's description, spaces included.
const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

// Every word of the keyboard's parameter memory.
std::vector<uint32_t> memoryOf (const KeyboardSimulator& kb)
{
    // Words in register order, then word order within each register, so two snapshots are equal
    // only when every word of every register is.
    std::vector<uint32_t> words;
    const auto& map = kb.registerMap();
    for (int index = 0; index < map.registerCount(); ++index)
        for (int w = 0; w < map.registerLength (index); ++w)
            words.push_back (kb.word (index, w));
    return words;
}

// The real window on a simulated keyboard, after its full read.
struct Window : test::WindowRig
{
    // Defaults to a Dorva37 USB with firmware 2.1 and boot loader 2.0; prepare, when given, goes
    // to plug with the config, and the cases below use it to set words on the keyboard.
    explicit Window (const Config& config = Config::of (M::Dorva37Usb, 2.1f, 2.0f),
                     std::function<void (KeyboardSimulator&)> prepare = {})
    {
        plug (config, prepare);
    }

    // Through the keys; true when an undo (redo) started.
    bool undo()
    {
        // canUndo is read before the key, since the press changes the history; the result is true
        // only when the window took the key and there was a step to undo.
        const bool could = content->editHistory().canUndo();
        return press ('z', juce::ModifierKeys::ctrlModifier) && could;
    }
    bool redo()
    {
        // The same for redo: checked before Ctrl+Y, whose press may use up the step.
        const bool could = content->editHistory().canRedo();
        return press ('y', juce::ModifierKeys::ctrlModifier) && could;
    }
    // The index of the role in this keyboard's register map.
    int index (Role role) const { return kb->registerMap().indexOf (role); }
    juce::String undoLabel() { return content->devicePanel()->undoLabelComponent().getText(); }
    juce::String statusText() { return content->statusLine().text(); }
};

// A stroke across the whole drawing surface at one output value, then the send delay runs out.
void drawFlatCurve (Window& w, int output)
{
    using Surface = VelocityCurvesPanel::CurveDrawComponent;
    // The drawing surface of the velocity curves panel; mouse events are built by hand and given
    // straight to it.
    auto& s = w.content->velocityCurvesPanel()->drawingSurface();
    auto event = [&] (juce::Point<int> at, juce::Point<int> down)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, juce::Time(),
                                 down.toFloat(), juce::Time(), 1, at != down);
    };
    // Output values run upward from the top at 127, four pixels each: output 90 gives top + 4 * 37
    // + 1 = top + 149, the +1 putting the point inside its cell.
    const int y = Surface::top + 4 * (127 - output) + 1;
    const juce::Point<int> down (Surface::left + 1, y);
    s.mouseDown (event (down, down));
    // The drag crosses every third input from 0 to 126, at x = left + 4 * input + 1 and at one
    // height, then the button is released at input 126.
    for (int input = 0; input < 128; input += 3)
        s.mouseDrag (event ({ Surface::left + 4 * input + 1, y }, down));
    s.mouseUp (event ({ Surface::left + 4 * 126 + 1, y }, down));
    // The stroke is sent once the send delay's ticks have passed.
    for (int i = 0; i < Surface::sendDelayTicks; ++i)
        s.timerCallback();
    // idle lets the keyboard answer the write of the stroke.
    w.idle();
}

void setTiming (Window& w, int slider, double value)
{
    // setValue with a synchronous notification moves the slider as the user would; the panel's
    // timer tick lets it rest, which sends the value, and idle lets the keyboard's reply arrive.
    w.content->timingsPanel()->slider (slider).setValue (value, juce::sendNotificationSync);
    w.content->timingsPanel()->timerCallback(); // the slider rests
    w.idle();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Names and values

TEST (RegisterDescription, NamesValuesAndChanges)
{
    // A register map built outside any window, from the same version numbers as the test
    // keyboards.
    RegisterMap map;
    map.build ({ 2.1f, 2.0f, 37, 0 });
    struct Case
    {
        int index;
        uint32_t word;
        const char* withValue;
    };
    // withValue gives "name = value unit" for registers whose word has a meaning and the name
    // alone for the others; keys and user curves count from 0 in the map and from 1 in their
    // names, so keyGain (11) is key 12 and userCurve (1) is curve 2.
    const Case cases[] = {
        { map.indexOf (Role::NoteToNoteLockTime), 110, "Note interval time = 110 ms" },
        { map.indexOf (Role::ModPitchPeriodTime), 16, "Modulation/Pitch period = 16 ms" },
        { map.indexOf (Role::OnOffCurveValue), 64, "On/Off value = 64" },
        { map.keyGain (11), 930, "Gain of key 12" },
        { map.assignment (NamedControl::Sustain), 0, "Assignment of Sustain" },
        { map.userCurve (1), 0, "User curve 2" },
        { map.indexOf (Role::MiscOptions), 4, "Misc options" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.withValue);
        EXPECT_EQ (describe (map, c.index, &c.word, 1).withValue(), c.withValue);
    }

    const int timing = map.indexOf (Role::NoteToNoteLockTime);
    const uint32_t from = 110, to = 60;
    // A change of a valued register reads the name, the old value, the arrow and the new value
    // with its unit: 110 then 60 gives "Note interval time 110", the arrow, "60 ms".
    EXPECT_EQ (describeChange (describe (map, timing, &from, 1), describe (map, timing, &to, 1)),
               "Note interval time 110" + arrow + "60 ms");
    // No value (or the same one): the name alone.
    const int curve = map.userCurve (0);
    // A user curve has no single value, so only its name is given; the same value on both sides
    // also gives the name alone.
    EXPECT_EQ (describeChange (describe (map, curve, &from, 1), describe (map, curve, &to, 1)), "User curve 1");
    EXPECT_EQ (describeChange (describe (map, timing, &from, 1), describe (map, timing, &from, 1)),
               "Note interval time");

    // Registers of one kind are named together with their count; a mix of kinds is only the number
    // of settings.
    EXPECT_EQ (describeRegisters (map, { (uint8_t) map.assignment (1), (uint8_t) map.assignment (2) }),
               "Assignments (2 controls)");
    EXPECT_EQ (describeRegisters (map, { (uint8_t) map.keyGain (0), (uint8_t) timing }), "2 settings");
}

// ---------------------------------------------------------------------------------------------
// Undo and redo of one change on every panel, and of a preset load

TEST (EditHistory, UndoAndRedoOfOneChangePerPanelRestoreTheKeyboardAndThePanel)
{
    // Each case: an edit made through the window, what the panel shows of it, and an optional
    // setup made before the snapshot, so the setup itself is never undone.
    struct Case
    {
        const char* name;
        std::function<void (Window&)> edit;
        std::function<juce::String (Window&)> shown; // what the panel shows of the change
        std::function<void (Window&)> setup = {};    // before the change
    };
    // The noise slider's value, shared by the noise change and the sensitivity reset, which
    // changes it as well.
    auto noise = [] (Window& w) { return juce::String (w.content->sensitivityPanel()->noiseSliderComponent().getValue()); };
    const Case cases[] = {
        { "timing", [] (Window& w) { setTiming (w, 0, 110.0); },
          [] (Window& w) { return juce::String (w.content->timingsPanel()->slider (0).getValue()); } },
        { "timings reset",
          [] (Window& w)
          {
              // A reset asks first: the pending message is dispatched so the question is put, then
              // answered yes.
              w.content->timingsPanel()->resetButton().triggerClick();
              dispatchPendingMessages();
              w.rig.notifier.answer (true);
              w.idle();
          },
          [] (Window& w) { return juce::String (w.content->timingsPanel()->slider (1).getValue()); } },
        { "misc option",
          [] (Window& w)
          {
              w.content->miscPanel()->computerForwarding().triggerClick();
              w.idle();
          },
          [] (Window& w) { return juce::String ((int) w.content->miscPanel()->computerForwarding().getToggleState()); } },
        { "noise",
          [] (Window& w)
          {
              auto& p = *w.content->sensitivityPanel();
              p.noiseSliderComponent().setValue (p.noiseSliderComponent().getValue() + 5, juce::sendNotificationSync);
              p.timerCallback();
              w.idle();
          },
          noise },
        { "ADC filter",
          [] (Window& w)
          {
              auto& box = w.content->sensitivityPanel()->filterComboComponent();
              // The next item, wrapping to the first, so the choice always differs from the
              // current one.
              box.setSelectedItemIndex ((box.getSelectedItemIndex() + 1) % box.getNumItems(), juce::sendNotificationSync);
              w.idle();
          },
          [] (Window& w) { return w.content->sensitivityPanel()->filterComboComponent().getText(); } },
        { "On/Off value reset",
          [] (Window& w)
          {
              // Choosing the On/Off curve is a change of its own (the keys' curve), made before.
              auto& p = *w.content->velocityCurvesPanel();
              // Resets the curve chosen in setup, the On/Off curve, whose value prepare set to 90,
              // so the reset changes it.
              p.buttonClicked (&p.resetCurveButtonComponent());
              w.idle();
          },
          [] (Window& w) { return juce::String (w.rig.controller->curveTable().onOffValue()); },
          [] (Window& w)
          {
              auto& p = *w.content->velocityCurvesPanel();
              p.curveSelectorComponent().setSelectedItemIndex (CurveTable::onOffSlot, juce::sendNotificationSync);
              w.idle();
          } },
        { "drawn curve", [] (Window& w) { drawFlatCurve (w, 90); },
          [] (Window& w) { return juce::String (w.rig.controller->curveTable().curve (0)[10]); },
          [] (Window& w)
          {
              w.content->velocityCurvesPanel()->curveSelectorComponent().setSelectedItemIndex (0, juce::sendNotificationSync);
              w.idle();
          } },
        { "global velocity curve (records and options)",
          [] (Window& w)
          {
              auto& box = w.content->velocityCurvesPanel()->curveSelectorComponent();
              // Switches between items 2 and 1, so the selection changes whatever it was.
              box.setSelectedItemIndex (box.getSelectedItemIndex() == 2 ? 1 : 2, juce::sendNotificationSync);
              w.idle();
          },
          [] (Window& w) { return juce::String (w.rig.controller->assignmentModel().current (0).curve()); } },
        { "gains of two keys",
          [] (Window& w)
          {
              auto& p = *w.content->sensitivityPanel();
              auto& slider = p.gainSliderComponent();
              // To the maximum, or to the minimum when already there, so the gain always changes.
              slider.setValue (slider.getValue() == slider.getMaximum() ? slider.getMinimum() : slider.getMaximum(),
                               juce::sendNotificationSync);
              p.timerCallback();
              w.idle();
          },
          [] (Window& w) { return juce::String (w.content->sensitivityPanel()->gainSliderComponent().getValue()); },
          [] (Window& w)
          {
              // Selects keys 3 and 7 before the snapshot; the gain change then writes both, and
              // one undo must bring both back.
              for (int key : { 3, 7 })
              {
                  w.content->sensitivityPanel()->graphics().buttonFor (key)->triggerClick();
                  w.idle();
              }
          } },
        { "sensitivity reset",
          [] (Window& w)
          {
              w.content->sensitivityPanel()->resetButtonComponent().triggerClick();
              dispatchPendingMessages();
              w.rig.notifier.answer (true);
              w.idle();
          },
          noise },
        { "saved assignment",
          [] (Window& w)
          {
              // Changes the record's number in the model and saves the modified record to the
              // keyboard.
              auto& m = w.rig.controller->assignmentModel();
              auto record = m.current (2);
              record.setNumber (70);
              m.setCurrent (2, record);
              w.content->assignmentsPanel()->saveModified();
              w.idle();
          },
          [] (Window& w) { return juce::String (w.rig.controller->assignmentModel().current (2).number()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Window w (Config::of (M::Dorva37Usb, 2.1f, 2.0f),
                  [] (KeyboardSimulator& kb)
                  {
                      // Values away from the defaults, so that every reset changes something.
                      const auto& map = kb.registerMap();
                      // The resets' registers and key 7's gain start away from their defaults; the
                      // third word packs two values, 9 in its low six bits and 20 above them.
                      kb.setWord (map.indexOf (Role::NoteToAftertouchLockTime), 0, 200);
                      kb.setWord (map.indexOf (Role::OnOffCurveValue), 0, 90);
                      kb.setWord (map.indexOf (Role::NoiseFloorAndPedalOffset), 0, 9u + (20u << 6));
                      kb.setWord (map.keyGain (7), 0, 500);
                  });
        ASSERT_TRUE (w.connected);
        if (c.setup)
            c.setup (w);
        // The snapshot follows the setup, so undo must bring back exactly this state.
        const auto before = memoryOf (*w.kb);
        const auto shownBefore = c.shown (w);

        c.edit (w);
        const auto after = memoryOf (*w.kb);
        const auto shownAfter = c.shown (w);
        // Both must change, or the undo and redo checks below would pass without doing anything.
        ASSERT_NE (after, before);
        ASSERT_NE (shownAfter, shownBefore);
        EXPECT_TRUE (w.undoLabel().startsWith ("Undo: ")) << w.undoLabel();
        EXPECT_TRUE (w.statusText().startsWith ("Saved to Dorva37 USB: ")) << w.statusText();

        // Ctrl+Z restores every word and the panel, and the label then offers the redo.
        ASSERT_TRUE (w.undo());
        EXPECT_EQ (memoryOf (*w.kb), before);
        EXPECT_EQ (c.shown (w), shownBefore);
        EXPECT_TRUE (w.statusText().startsWith ("Undone: ")) << w.statusText();
        EXPECT_TRUE (w.undoLabel().contains ("Redo: "));

        // Ctrl+Y brings back exactly the state after the edit.
        ASSERT_TRUE (w.redo());
        EXPECT_EQ (memoryOf (*w.kb), after);
        EXPECT_EQ (c.shown (w), shownAfter);
        EXPECT_TRUE (w.statusText().startsWith ("Redone: ")) << w.statusText();
        // No box was shown at any point of the case.
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
}

TEST (EditHistory, ATimingChangeIsNamedWithItsValues)
{
    // The note interval time starts at 60, as the undos below show.
    Window w;
    setTiming (w, 0, 110.0);
    // The confirmation names the new value; the undo label names the change it would take back,
    // from the value now held to the one before.
    EXPECT_EQ (w.statusText(), "Saved to Dorva37 USB: Note interval time = 110 ms");
    EXPECT_EQ (w.undoLabel(), "Undo: Note interval time 110" + arrow + "60 ms");
    setTiming (w, 0, 150.0);
    EXPECT_EQ (w.undoLabel(), "Undo: Note interval time 150" + arrow + "110 ms");

    // Two undos walk back through both values.
    ASSERT_TRUE (w.undo());
    // The first undo takes 150 back to 110.
    EXPECT_EQ (w.kb->word (w.index (Role::NoteToNoteLockTime), 0), 110u);
    EXPECT_EQ (w.statusText(), "Undone: Note interval time 150" + arrow + "110 ms");
    ASSERT_TRUE (w.undo());
    EXPECT_EQ (w.kb->word (w.index (Role::NoteToNoteLockTime), 0), 60u);
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 60.0);
    // At 60 no step is left, and the label offers the redo of the last undone step.
    EXPECT_FALSE (w.content->undo()); // nothing left
    EXPECT_EQ (w.undoLabel(), "Redo: Note interval time 60" + arrow + "110 ms");

    // A new change after an undo drops what could be redone.
    setTiming (w, 0, 80.0);
    // The redo is gone, and the new step goes from 80 back to 60.
    EXPECT_FALSE (w.content->redo());
    EXPECT_EQ (w.undoLabel(), "Undo: Note interval time 80" + arrow + "60 ms");
}

TEST (EditHistory, AMultiRegisterChangeIsOneStepNamedAfterTheAction)
{
    // Three timings start at 100, so the reset changes all three.
    Window w (Config::of (M::Dorva37Usb, 2.1f, 2.0f),
              [] (KeyboardSimulator& kb)
              {
                  for (auto role : { Role::NoteToNoteLockTime, Role::NoteOnToNoteOffTime, Role::SmoothNoteTriggerTime })
                      kb.setWord (kb.registerMap().indexOf (role), 0, 100);
              });
    const auto before = memoryOf (*w.kb);
    w.content->timingsPanel()->resetButton().triggerClick();
    dispatchPendingMessages();
    w.rig.notifier.answer (true);
    w.idle();
    // A change made by one action is named after the action, not after its registers.
    EXPECT_EQ (w.statusText(), "Saved to Dorva37 USB: Reset timings to default");
    EXPECT_EQ (w.undoLabel(), "Undo: Reset timings to default");
    ASSERT_TRUE (w.undo());
    EXPECT_EQ (memoryOf (*w.kb), before); // all three back in one step
    // One undo empties the history.
    EXPECT_FALSE (w.content->editHistory().canUndo());
}

TEST (EditHistory, APresetLoadIsOneStep)
{
    // createTempFile gives a name not yet in use, which is made a folder here.
    const auto folder = juce::File::createTempFile ("undo-presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Live.dvs");

    // The preset: another keyboard's settings, made of changes on every panel.
    {
        // The source window lives only in this block, so its window and keyboard are gone before
        // the load.
        Window source;
        setTiming (source, 0, 140.0);
        source.content->miscPanel()->computerForwarding().triggerClick();
        source.idle();
        ASSERT_EQ (preset::writePresetFile (*source.rig.controller, file), preset::code::done);
    }

    Window w;
    const auto before = memoryOf (*w.kb);
    int result = -1;
    // loadFrom reports its result code through the callback once the load has run.
    w.content->presetActions().loadFrom (file, [&] (int code) { result = code; });
    w.idle();
    ASSERT_EQ (result, preset::code::done);
    const auto after = memoryOf (*w.kb);
    ASSERT_NE (after, before);
    EXPECT_EQ (w.undoLabel(), "Undo: Load preset Live.dvs");
    EXPECT_EQ (w.statusText(), "Saved to Dorva37 USB: Load preset Live.dvs");

    ASSERT_TRUE (w.undo());
    EXPECT_EQ (memoryOf (*w.kb), before);
    // Undoing the load brings back both the timing and the misc option the preset changed.
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 60.0);
    EXPECT_FALSE (w.content->miscPanel()->computerForwarding().getToggleState());
    EXPECT_FALSE (w.content->editHistory().canUndo()); // one step

    ASSERT_TRUE (w.redo());
    EXPECT_EQ (memoryOf (*w.kb), after);
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 140.0);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
    folder.deleteRecursively();
}

// ---------------------------------------------------------------------------------------------
// Refusals, waiting replies, the length of the history and its owner

TEST (EditHistory, AnUndoTheKeyboardRefusesIsToldAndStaysUndoable)
{
    Window w;
    const int timing = w.index (Role::NoteToNoteLockTime);
    setTiming (w, 0, 110.0);

    // The next reply carries a fault status, so the undo's write is refused.
    w.kb->addFault ({ Fault::Status, w.kb->replyCount() + 1, 14 });
    // The undo still counts as started, since its write went out.
    EXPECT_TRUE (w.undo());
    // Told like any refused write, and nothing claimed.
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_TRUE (w.rig.notifier.boxes[0].title.endsWith ("update error"));
    // The failure takes the status line, naming the step and the keyboard's reason.
    EXPECT_TRUE (w.content->statusLine().showsFailure());
    EXPECT_EQ (w.statusText(), "Undo not saved to Dorva37 USB: Note interval time 110" + arrow
                                   + "60 ms (Wrong parameter length)");
    // The keyboard and the panel keep the change; the step can be undone again.
    EXPECT_EQ (w.kb->word (timing, 0), 110u);
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 110.0);
    EXPECT_EQ (w.undoLabel(), "Undo: Note interval time 110" + arrow + "60 ms");

    // A second try, with no fault, goes through.
    ASSERT_TRUE (w.undo());
    EXPECT_EQ (w.kb->word (timing, 0), 60u);
    EXPECT_EQ (w.statusText(), "Undone: Note interval time 110" + arrow + "60 ms");
}

TEST (EditHistory, ARefusedChangeIsNoStepAndItsFailureReplacesTheConfirmation)
{
    Window w;
    setTiming (w, 0, 110.0);
    ASSERT_FALSE (w.content->statusLine().showsFailure());
    // The next write is refused.
    w.kb->addFault ({ Fault::Status, w.kb->replyCount() + 1, 13 });
    setTiming (w, 1, 300.0);
    EXPECT_TRUE (w.content->statusLine().showsFailure());
    EXPECT_EQ (w.statusText(), "Not saved to Dorva37 USB: After touch delay time (Wrong parameter index)");
    EXPECT_EQ (w.rig.notifier.boxes.size(), 1u); // the box stays as it is
    // The last step is still the earlier change: the refused one was not added.
    EXPECT_EQ (w.undoLabel(), "Undo: Note interval time 110" + arrow + "60 ms");

    // A keyboard that does not answer at all.
    w.kb->addFault ({ Fault::Drop, w.kb->replyCount() + 1 });
    // With the reply dropped, four ticks let the write give up, and the status line says why.
    setTiming (w, 2, 200.0);
    w.rig.tick (4);
    w.idle();
    EXPECT_EQ (w.statusText(), "Not saved to Dorva37 USB: Note On to Off min delay (No answer from keyboard)");
}

TEST (EditHistory, AnEditLandingWhileAnUndoWaitsForItsReplyGoesAfterIt)
{
    Window w;
    const int timing = w.index (Role::NoteToNoteLockTime);
    setTiming (w, 0, 110.0);
    setTiming (w, 0, 150.0);

    // The keyboard holds back the undo's reply.
    w.kb->addFault ({ Fault::Delay, w.kb->replyCount() + 1, 2 });
    // The next reply is held back, so the undo's write stays unconfirmed.
    ASSERT_TRUE (w.content->undo());
    w.rig.pump();
    EXPECT_TRUE (w.content->editHistory().isWaiting());
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 110.0); // shown at once
    // The panel moves at once, but the status line does not claim the undo before the keyboard
    // confirms it.
    EXPECT_TRUE (w.statusText().isEmpty() || ! w.statusText().startsWith ("Undone")); // not claimed yet

    // A second undo waits for the first one's answer instead of overtaking it.
    EXPECT_FALSE (w.content->undo());
    EXPECT_EQ (w.statusText(), "Waiting for the keyboard to confirm the last change");

    // A user edit meanwhile: written after the undo, and a step of its own on top.
    w.content->timingsPanel()->slider (0).setValue (90.0, juce::sendNotificationSync);
    // The edit rests while the undo still waits; three ticks release the held reply and then the
    // edit's.
    w.content->timingsPanel()->timerCallback();
    w.rig.tick (3);
    w.idle();
    EXPECT_FALSE (w.content->editHistory().isWaiting());
    EXPECT_EQ (w.kb->word (timing, 0), 90u);
    EXPECT_EQ (w.undoLabel(), "Undo: Note interval time 90" + arrow + "110 ms");
    EXPECT_FALSE (w.content->editHistory().canRedo()); // the new edit dropped the redo

    // The step undone while waiting is gone from the history; the two left go back to 110 and then
    // to 60.
    ASSERT_TRUE (w.undo());
    EXPECT_EQ (w.kb->word (timing, 0), 110u);
    ASSERT_TRUE (w.undo());
    EXPECT_EQ (w.kb->word (timing, 0), 60u);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (EditHistory, UndoWaitsWhileAReadOrAnotherWriteRuns)
{
    Window w;
    const int timing = w.index (Role::NoteToNoteLockTime);
    setTiming (w, 0, 110.0);
    ASSERT_EQ (w.kb->word (timing, 0), 110u);

    // Ctrl+Z while a full read runs: the read would put the keyboard's word back on the panel
    // before the undo's write collects it, so the undo waits instead.
    w.rig.controller->startFullRead();
    // A full read is running when Ctrl+Z comes.
    EXPECT_FALSE (w.content->undo());
    EXPECT_EQ (w.statusText(), "Waiting for the keyboard to finish reading or writing");
    // idle lets the read finish; the keyboard and the panel still hold the change.
    w.idle();
    EXPECT_EQ (w.kb->word (timing, 0), 110u);
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 110.0);

    // With no read or write running, the undo goes through.
    ASSERT_TRUE (w.undo());
    EXPECT_EQ (w.kb->word (timing, 0), 60u);
    EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 60.0);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (EditHistory, KeepsTheLastHundredSteps)
{
    Window w;
    const int timing = w.index (Role::NoteToNoteLockTime);
    // Values within the slider's range, each one different from the one before.
    auto value = [] (int i) { return 60 + 2 * (i % 60); };
    // maxSteps + 5 changes, so the five oldest fall off.
    for (int i = 1; i <= EditHistory::maxSteps + 5; ++i)
        setTiming (w, 0, value (i));
    int undone = 0;
    // The bound of 200 stops the loop if the history never empties.
    while (w.content->editHistory().canUndo() && undone < 200)
    {
        w.content->undo();
        w.idle();
        ++undone;
    }
    EXPECT_EQ (undone, EditHistory::maxSteps);
    // Undoing every kept step stops before the sixth change's own undo would pass the fifth, so
    // the keyboard holds value (5) = 70.
    EXPECT_EQ (w.kb->word (timing, 0), (uint32_t) value (5)); // back to the value after the fifth change
}

TEST (EditHistory, IsClearedWhenAnotherKeyboardOrAFactoryResetComes)
{
    Window w;
    setTiming (w, 0, 110.0);
    ASSERT_TRUE (w.content->editHistory().canUndo());

    // Another keyboard.
    w.kb->unplug();
    // Two ticks let the rig see the keyboard go; the undo label is then empty.
    w.rig.tick (2);
    w.idle();
    EXPECT_TRUE (w.undoLabel().isEmpty());
    // A different model; its history begins empty.
    auto& other = w.rig.addKeyboard (Config::of (M::DorvaSky25, 2.1f, 2.0f));
    w.idle();
    ASSERT_TRUE (w.rig.controller->isKeyboardConnected());
    EXPECT_FALSE (w.content->editHistory().canUndo());
    EXPECT_FALSE (w.content->undo());
    // The earlier keyboard's change was not carried over: the new one still holds its own 60.
    EXPECT_EQ (other.word (other.registerMap().indexOf (Role::NoteToNoteLockTime), 0), 60u);

    // A factory reset on the same keyboard.
    w.kb = &other;
    // The helpers now act on the new keyboard, which is given a change for the reset to clear.
    setTiming (w, 0, 120.0);
    ASSERT_TRUE (w.content->editHistory().canUndo());
    // resetToFactory returns 0 here, and the reset clears the history.
    ASSERT_EQ (w.rig.controller->resetToFactory(), 0);
    w.idle();
    EXPECT_FALSE (w.content->editHistory().canUndo());
    EXPECT_TRUE (w.undoLabel().isEmpty());

    // A firmware update: the keyboard restarts in its boot loader.
    setTiming (w, 0, 130.0);
    ASSERT_TRUE (w.content->editHistory().canUndo());
    // The keyboard restarts in its boot loader; once the rig sees it, the history and its text are
    // empty.
    other.enterBootLoader();
    w.rig.tick (3);
    w.idle();
    ASSERT_TRUE (w.rig.controller->isBootLoaderConnected());
    EXPECT_FALSE (w.content->editHistory().canUndo());
    EXPECT_TRUE (w.content->editHistory().undoText().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Shortcuts and the status line

// Every shortcut of the window, on a Dorva37 USB after its full read: the key, whether the window
// takes it, and what the user sees afterwards (the tab shown, the chooser asked, what the keyboard
// holds). Each case starts on the Velocity Curves tab in a window of its own.
TEST (Shortcuts, EachKeyAndWhatTheUserSeesAfterwards)
{
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    using Check = std::function<void (Window&)>;
    // shows (tab) builds a check that the given tab is current.
    const auto shows = [] (int tab) -> Check
    { return [tab] (Window& w) { EXPECT_EQ (w.content->getCurrentTabIndex(), tab); }; };
    // asks (title) checks that the file chooser was opened exactly once, with that title.
    const auto asks = [] (const char* title) -> Check
    {
        return [title] (Window& w)
        {
            ASSERT_EQ (w.chooser.titles.size(), 1);
            EXPECT_EQ (w.chooser.titles[0], title);
        };
    };
    // The note interval time the keyboard holds.
    const auto timing = [] (Window& w) { return w.kb->word (w.index (Role::NoteToNoteLockTime), 0); };
    const auto edited = [&] (Window& w) { setTiming (w, 0, 110.0); };
    // Makes a change and undoes it with Ctrl+Z, so that there is something to redo.
    const auto undone = [&] (Window& w)
    {
        setTiming (w, 0, 110.0);
        w.press ('z', ctrl);
        ASSERT_NE (timing (w), 110u);
    };
    // The check captures timing by reference and value by copy.
    const auto holds = [&] (uint32_t value) -> Check { return [&timing, value] (Window& w) { EXPECT_EQ (timing (w), value); }; };
    // Set by the Ctrl+Z case's before step and read by its after step.
    uint32_t readBack = 0; // what the keyboard held before the case changed it

    // Each case gives a description, the key, whether the window takes it, and checks run before
    // and after the press.
    const struct
    {
        const char* what;
        K key;
        bool taken;
        Check before, after;
    } cases[] = {
        { "Ctrl+1: the device tab", K ('1', ctrl, 0), true, {}, shows (MainContent::deviceTab) },
        { "Ctrl+5: the timings", K ('5', ctrl, 0), true, {}, shows (MainContent::timingsTab) },
        { "F1: help", K (K::F1Key), true, {}, shows (MainContent::helpTab) },
        { "Ctrl+8 as X delivers it (DEL): help", K (0x7F, ctrl, 0), true, {}, shows (MainContent::helpTab) },
        { "Ctrl+7 without a Bluetooth tab: taken, nothing moves", K ('7', ctrl, 0), true, {},
          shows (MainContent::velocityCurvesTab) },
        { "a plain digit is left to the control", K ('5', 0, 0), false, {}, shows (MainContent::velocityCurvesTab) },
        { "Ctrl+Shift+5 is another key", K ('5', ctrlShift, 0), false, {}, shows (MainContent::velocityCurvesTab) },
        { "Ctrl+S: the save chooser", K ('s', ctrl, 0), true, {}, asks ("Please select the preset file you want to save...") },
        { "Ctrl+O: the load chooser", K ('o', ctrl, 0), true, {},
          asks ("Please select the preset file (.dvs) you want to load...") },
        { "Ctrl+R: the keyboard's changed memory reaches the panel", K ('r', ctrl, 0), true,
          [] (Window& w) { w.kb->setWord (w.index (Role::NoteToNoteLockTime), 0, 130); },
          [] (Window& w)
          {
              EXPECT_EQ (w.content->timingsPanel()->slider (0).getValue(), 130.0);
              EXPECT_TRUE (w.rig.notifier.boxes.empty());
          } },
        { "Ctrl+Z: undo", K ('z', ctrl, 0), true, [&] (Window& w) { readBack = timing (w); edited (w); },
          [&] (Window& w) { EXPECT_EQ (timing (w), readBack); } },
        { "Ctrl+Y: redo", K ('y', ctrl, 0), true, undone, holds (110) },
        { "Ctrl+Shift+Z: redo", K ('z', ctrlShift, 0), true, undone, holds (110) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        // Each case starts on the Velocity Curves tab, so any tab change shows.
        w.content->tabBar().setCurrentTabIndex (MainContent::velocityCurvesTab);
        if (c.before)
            c.before (w);
        // press returns whether the window took the key.
        EXPECT_EQ (w.press (c.key), c.taken);
        c.after (w);
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
}

TEST (Shortcuts, ThePresetButtonsNameTheirKeys)
{
    Window w;
    // Both preset buttons' tooltips name their shortcut.
    EXPECT_TRUE (w.device().saveButtonComponent().getTooltip().contains ("(Ctrl+S)"));
    EXPECT_TRUE (w.device().loadButtonComponent().getTooltip().contains ("(Ctrl+O)"));
}

TEST (Shortcuts, AKeyTheFocusedControlLeavesReachesTheWindow)
{
    Window w;
    w.content->tabBar().setCurrentTabIndex (MainContent::timingsTab);
    // A key goes to the focused control first, then up its parents until one takes it.
    auto& slider = w.content->timingsPanel()->slider (0);
    const juce::KeyPress ctrl3 ('3', juce::ModifierKeys::ctrlModifier, 0);
    juce::Component* taker = nullptr;
    // Offers the key to the slider and then to each parent in turn, stopping at the first that
    // takes it.
    for (juce::Component* c = &slider; c != nullptr && taker == nullptr; c = c->getParentComponent())
        if (c->keyPressed (ctrl3))
            taker = c;
    // The slider and the panels between leave Ctrl+3 alone; the main content takes it and shows
    // the assignments tab.
    EXPECT_EQ (taker, w.content.get());
    EXPECT_EQ (w.content->getCurrentTabIndex(), MainContent::assignmentsTab);
}

TEST (StatusLine, ConfirmsForAboutThreeSecondsAndAFailureReplacesIt)
{
    StatusLine line;
    line.show ("Saved to Dorva37 USB: Note interval time = 110 ms", false);
    // One tick short of confirmationTicks the confirmation is still there; the next tick clears
    // it.
    for (int i = 0; i < StatusLine::confirmationTicks - 1; ++i)
        line.tick();
    EXPECT_EQ (line.text(), "Saved to Dorva37 USB: Note interval time = 110 ms");
    line.tick();
    EXPECT_TRUE (line.text().isEmpty());
    // Those ticks last three seconds in all.
    EXPECT_EQ (StatusLine::confirmationTicks * StatusLine::tickMs, 3000);

    line.show ("Saved to Dorva37 USB: Misc options", false);
    // A failure replaces the confirmation at once, and only its first line is shown.
    line.show ("Not saved to Dorva37 USB: Misc options (Keyboard not found !)\nmore", true);
    EXPECT_TRUE (line.showsFailure());
    EXPECT_EQ (line.text(), "Not saved to Dorva37 USB: Misc options (Keyboard not found !)"); // one line
    // After as many ticks as end a confirmation, the failure is still shown.
    for (int i = 0; i < StatusLine::confirmationTicks; ++i)
        line.tick();
    EXPECT_TRUE (line.text().isNotEmpty()); // a failure stays longer
}

} // namespace EditHistoryTestsFile
