/*
 * Tests how the controller's assignment model, curve table and saved records follow reads and
 * writes against a simulated keyboard. A test sets raw words in the simulator, adds the keyboard
 * and runs the rig until idle so the full read fills the models. It then edits a model, passes
 * register indices to startWrite and pumps. Finally it checks the simulator's words, which records
 * count as saved, and the notifier's boxes.
 */
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace ModelLinkTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
const auto usb37 = KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb);
}

TEST (ModelLink, FullReadFillsTheAssignmentAndCurveModels)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (usb37);
    // Key 5 on channel 3 with the "User 2" curve; a hand-drawn user curve 3.
    const auto& simMap = kb.registerMap();
    // Set before runUntilIdle, so the first full read picks these words up.
    kb.setWord (simMap.assignment (5), 0, 0x7F310135u);
    kb.setWord (simMap.assignment (5), 1, 0x01u);
    kb.setWord (simMap.userCurve (2), 0, 0x01020304u);
    ASSERT_TRUE (rig.runUntilIdle());

    auto& model = rig.controller->assignmentModel();
    EXPECT_EQ (model.current (5).channel(), 3);
    EXPECT_EQ (model.current (5).curve(), 1);
    // After a read, each saved record equals the current one.
    EXPECT_EQ (model.saved (5), model.current (5));
    EXPECT_FALSE (model.anyUnsaved());
    // A key whose words were left alone reads back as its default record.
    EXPECT_EQ (model.current (6), defaultRecord (6));
    // Inferred from the records: not one channel or curve for all.
    EXPECT_FALSE (model.options().globalMidiChannel);
    EXPECT_FALSE (model.options().globalVelocityCurves);

    const auto& curve = rig.controller->curveTable().curve (2);
    EXPECT_EQ (curve[0], 1);
    // Word 0x01020304 yields entries 1, 2, 3, 4, with the high byte as the first entry.
    EXPECT_EQ (curve[3], 4);
}

TEST (ModelLink, DefaultKeyboardGivesGlobalChannelAndCurve)
{
    SimulatedRig rig;
    rig.addKeyboard (usb37);
    ASSERT_TRUE (rig.runUntilIdle());
    const auto& options = rig.controller->assignmentModel().options();
    EXPECT_TRUE (options.globalMidiChannel);
    EXPECT_TRUE (options.globalVelocityCurves);
    // A default keyboard gives one global curve, number 4.
    EXPECT_EQ (options.curve, 4);
}

TEST (ModelLink, SavedRecordsFollowSuccessfulWritesOnly)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (usb37);
    ASSERT_TRUE (rig.runUntilIdle());
    auto& model = rig.controller->assignmentModel();
    const auto& map = rig.controller->registerMap();

    auto record = model.current (10);
    record.setNumber (99);
    model.setCurrent (10, record);
    EXPECT_TRUE (model.isUnsaved (10));
    const auto save = model.saveModified();
    // Code 0 comes with the list of registers to write, which startWrite then sends.
    ASSERT_EQ (save.code, 0);
    rig.controller->startWrite (save.registers);
    rig.pump();
    EXPECT_FALSE (model.isUnsaved (10));
    // The low seven bits of the assignment's first word hold the number 99.
    EXPECT_EQ (kb.word (map.assignment (10), 0) & 0x7F, 99u);

    // A refused write leaves the record unsaved.
    record.setNumber (100);
    model.setCurrent (10, record);
    // A status fault on the next reply makes the keyboard refuse the write, so the record stays
    // unsaved.
    kb.addFault ({ KeyboardSimulator::FaultKind::Status, kb.replyCount() + 1, 14 });
    rig.controller->startWrite (model.saveModified().registers);
    rig.pump();
    EXPECT_TRUE (model.isUnsaved (10));
    ASSERT_EQ (rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (rig.notifier.boxes[0].title,
               "Dorva37 USB Param " + juce::String (map.assignment (10)) + " update error");
}

TEST (ModelLink, IdentificationResetsRecordsAndCurvesForTheNewModel)
{
    SimulatedRig rig;
    auto& first = rig.addKeyboard (usb37);
    ASSERT_TRUE (rig.runUntilIdle());
    auto& model = rig.controller->assignmentModel();
    auto record = model.current (0);
    record.setNumber (1);
    model.setCurrent (0, record);
    first.unplug();
    rig.tick (2);

    // A 25-key Sky keyboard with firmware 1.1: no assignment registers are read, so the records
    // are the defaults of its own controls.
    KeyboardSimulator::Config sky;
    sky.model = KeyboardSimulator::Model::DorvaSky25;
    sky.firmwareVersion = 1.1f;
    rig.addKeyboard (sky);
    ASSERT_TRUE (rig.runUntilIdle());
    // A Sky 25 keyboard on this firmware has 31 controls; its records are reset to the defaults
    // for that count.
    EXPECT_EQ (model.controlCount(), 31);
    EXPECT_EQ (model.current (0), defaultRecord (0));
    // Index 28 holds the default record for the octave-up control.
    EXPECT_EQ (model.current (28), defaultRecord (controlId::octUp));
    EXPECT_FALSE (model.anyUnsaved());
}

TEST (ModelLink, CurveWritesPackTheTable)
{
    SimulatedRig rig;
    auto& kb = rig.addKeyboard (usb37);
    ASSERT_TRUE (rig.runUntilIdle());
    auto& curves = rig.controller->curveTable();
    Curve flat {};
    flat.fill (64);
    ASSERT_TRUE (curves.setCurve (1, flat));
    curves.setOnOffValue (90);
    const auto& map = rig.controller->registerMap();
    rig.controller->startWrite ({ (uint8_t) map.userCurve (1), (uint8_t) map.indexOf (Role::OnOffCurveValue) });
    rig.pump();
    // Each word packs four entries, so 64 (0x40) in every entry gives 0x40404040 in the curve's
    // word 31.
    EXPECT_EQ (kb.word (map.userCurve (1), 31), 0x40404040u);
    EXPECT_EQ (kb.word (map.indexOf (Role::OnOffCurveValue), 0), 90u);
    EXPECT_TRUE (rig.notifier.boxes.empty());
}

} // namespace ModelLinkTestsFile
