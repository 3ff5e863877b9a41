// The Assignments tab driven as a user would, inside the real window, against simulated keyboards.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "link/SysEx.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace AssignmentsPanelTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{

// Searches depth-first below parent, in child order, and returns the first component whose name
// matches and which casts to T. It returns nullptr when nothing matches.
template <typename T>
T* find (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        // A child with the right name but the wrong type is not returned. Its own children are
        // still searched on the next line, so one name can appear on several component types.
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<T*> (child))
                return typed;
        if (auto* found = find<T> (*child, name))
            return found;
    }
    return nullptr;
}

// Packs one assignment record into the 32-bit word the simulator stores. Bits 0-6 hold number, bit
// 7 mode, bits 8-15 minimum, bits 16-19 type, bits 20-23 channel, bits 24-30 maximum and bit 31
// initial. For example, packRecord (53, 0, 100, 1, 0, 20, 0) gives bytes 0x35, 0x64, 0x01, 0x14,
// which is the word 0x14016435.
uint32_t packRecord (int number, int mode, int minimum, int type, int channel, int maximum, int initial)
{
    // Only number is masked. Mode and initial must be 0 or 1, type and channel 0-15, and minimum
    // and maximum must fit their bits, or a value spills into the neighbouring field.
    return (uint32_t) ((number & 0x7F) | (mode << 7)) | ((uint32_t) minimum << 8)
           | ((uint32_t) (type | (channel << 4)) << 16) | ((uint32_t) (maximum | (initial << 7)) << 24);
}

// The real main window on a simulated rig, with the Assignments tab at hand.
struct Window : test::WindowRig
{
    // Hands config and prepare to plug. The tests use prepare to set registers that the app then
    // reads on connection. A missing connection is recorded as a non-fatal failure, and the
    // keyboard is still returned so the test can go on.
    KeyboardSimulator& connect (const KeyboardSimulator::Config& config,
                                const std::function<void (KeyboardSimulator&)>& prepare = {})
    {
        auto& kb = plug (config, prepare);
        EXPECT_TRUE (connected);
        return kb;
    }

    // These accessors go through content and the rig's controller on every call rather than
    // caching. After a reconnect to another model, later calls therefore reach the new model's
    // panel, model and map.
    AssignmentsPanel& panel() { return *content->assignmentsPanel(); }
    AssignmentModel& model() { return rig.controller->assignmentModel(); }
    const RegisterMap& map() { return rig.controller->registerMap(); }
    // Control indices come from the register map of the connected model, so the same named control
    // can have a different index on each model.
    int indexOf (NamedControl c) { return map().controlIndex (c); }

    template <typename T>
    T& get (const juce::String& name)
    {
        // Searches only below the Assignments panel, not the whole window. A missing name is
        // reported as a non-fatal failure that names the component.
        auto* c = find<T> (panel(), name);
        if (c == nullptr)
            ADD_FAILURE() << "no component " << name;
        return *c;
    }
    juce::ComboBox& combo (const juce::String& name) { return get<juce::ComboBox> (name); }

    // A click as the user makes it: through the button, on the message thread.
    void click (juce::Button& button)
    {
        // In JUCE, triggerClick posts the click as a message. The dispatch on the next line is
        // what runs the button's handler before the test checks anything.
        button.triggerClick();
        dispatchPendingMessages();
        settle(); // a write covers the tabs for a moment
    }
    void clickControl (int controlIndex) { click (*panel().keyboardView().controlButton (controlIndex)); }
    void choose (const juce::String& comboName, int itemId)
    {
        // Combo item ids are one above the stored value: item 71 gives number 70, and
        // messageType::note + 1 gives a Note. sendNotificationSync runs the panel's listener
        // before setSelectedId returns, and settle then lets any write it started finish.
        combo (comboName).setSelectedId (itemId, juce::sendNotificationSync);
        settle();
    }

};

// Register indices of the write requests the keyboard received, in order.
std::vector<int> writtenRegisters (const KeyboardSimulator& kb, size_t from = 0)
{
    std::vector<int> written;
    const auto& requests = kb.requests();
    for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].size() > (size_t) sysex::payloadOffset
            && requests[i][(size_t) sysex::codeOffset] == sysex::request::writeRegister)
            written.push_back (requests[i][(size_t) sysex::payloadOffset]);
    return written;
}

// Pairs a display name, used by SCOPED_TRACE in the per-model loops, with the simulator config of
// one model.
struct Keyboard
{
    const char* name;
    KeyboardSimulator::Config config;
};

// Every model whose firmware keeps per-control assignments.
const Keyboard everyModel[] = {
    { "Dorva", KeyboardSimulator::Config::of (Model::Dorva, 1.6f, 1.4f) },
    { "Dorva25 USB", KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 2.0f) },
    { "Dorva37 USB", KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.0f) },
    { "Dorva Sky 25", KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 1.6f) },
    { "Dorva Sky 37", KeyboardSimulator::Config::of (Model::DorvaSky37, 2.0f, 1.6f) },
};

// These configs are built without version numbers and serve tests that need no particular
// firmware.
const auto usb37 = KeyboardSimulator::Config::of (Model::Dorva37Usb);
const auto usb25 = KeyboardSimulator::Config::of (Model::Dorva25Usb);
} // namespace

// Key 5 arrives invalid, with minimum 100 above maximum 20. Key 2 is edited too and would be
// written first, so the test shows the check covers every unsaved record before any write goes
// out.
TEST (AssignmentsPanel, MinAboveMaxBlocksTheWholeSave)
{
    Window w;
    // Key 5 arrives from the keyboard with minimum 100 and maximum 20.
    auto& kb = w.connect (usb37, [] (KeyboardSimulator& k)
                          { k.setWord (k.registerMap().assignment (5), 0, packRecord (53, 0, 100, 1, 0, 20, 0)); });
    // Requests made while connecting are left out of the write check by starting from this count.
    const auto before = kb.requests().size();
    // Key 2's word as connected; it is compared after the refused save to show nothing changed it.
    const auto key2Word = kb.word (w.map().assignment (2), 0);

    // Key 2 (saved before key 5) and key 5 get new numbers.
    for (int key : { 2, 5 })
    {
        w.clickControl (key);
        // The ASSERT stops the test if the click did not select the key, since choose would then
        // edit another control.
        ASSERT_EQ (w.panel().selectedControl(), key);
        w.choose ("fullAssign224", 71);
    }
    // Save is enabled while edits exist, so the refusal below comes from the check, not from a
    // disabled button.
    EXPECT_TRUE (w.get<juce::TextButton> ("fullAssign53").isEnabled());
    w.click (w.get<juce::TextButton> ("fullAssign53"));

    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Dorva37 USB Assign Error");
    EXPECT_EQ (w.rig.notifier.boxes[0].text, "Min value is higher than Max value");
    EXPECT_TRUE (writtenRegisters (kb, before).empty());
    EXPECT_EQ (kb.word (w.map().assignment (2), 0), key2Word);
    // Key 2 still counts as unsaved, so the refused save left the model as it was.
    EXPECT_TRUE (w.model().isUnsaved (2));
}

TEST (AssignmentsPanel, PitchPlusOnAKeyForcesItsFieldsOnEveryModel)
{
    // Runs the same steps on each model, with a fresh window per model so no state crosses from
    // one model to the next.
    for (const auto& keyboard : everyModel)
    {
        SCOPED_TRACE (keyboard.name);
        Window w;
        auto& kb = w.connect (keyboard.config);
        w.clickControl (0);
        w.choose ("fullAssign223", messageType::pitchPlus + 1);

        const auto& record = w.model().current (0);
        // After pitchPlus is chosen, key 0's record is forced to these five bytes. The number,
        // curve and range controls are disabled, since those fields can no longer be set.
        const std::array<uint8_t, 5> expected { 0x80, 0x00, 0x04, 0x7F, 0x04 };
        EXPECT_EQ (record.bytes, expected);
        EXPECT_FALSE (w.combo ("fullAssign224").isEnabled());
        EXPECT_FALSE (w.combo ("fullAssign230").isEnabled());
        EXPECT_FALSE (w.get<juce::Slider> ("fullAssign231").isEnabled());
        EXPECT_EQ (w.combo ("fullAssign221").getText(), "Continuous");
        EXPECT_EQ (w.get<juce::Label> ("fullAssign108").getText(), "E0 lv hv (lv/hv= low/high value)");
        EXPECT_EQ (w.panel().keyboardView().markerLabel (0)->getText(), juce::String::fromUTF8 ("\xe2\x80\xa2"));

        // Saved, it reaches the keyboard as the same five bytes.
        w.click (w.get<juce::TextButton> ("fullAssign53"));
        // Word 0 holds the first four record bytes little-endian: 0x80, 0x00, 0x04, 0x7F read as
        // 0x7F040080. Word 1 holds the fifth byte, 0x04.
        EXPECT_EQ (kb.word (w.map().assignment (0), 0), 0x7F040080u);
        EXPECT_EQ (kb.word (w.map().assignment (0), 1), 0x04u);
        EXPECT_FALSE (w.model().isUnsaved (0));
        // Once the save is confirmed, the marker turns to "o" and Save disables again, since
        // nothing is left unsaved.
        EXPECT_EQ (w.panel().keyboardView().markerLabel (0)->getText(), "o");
        EXPECT_FALSE (w.get<juce::TextButton> ("fullAssign53").isEnabled());
    }
}

TEST (AssignmentsPanel, OctaveButtonsOfferNoPitchAndShowTheOctaveMarker)
{
    Window w;
    w.connect (usb37);
    // Both indices are looked up through the map because where OctUp and OctDown sit depends on
    // the model.
    const int octUp = w.indexOf (NamedControl::OctUp), octDown = w.indexOf (NamedControl::OctDown);

    w.clickControl (octUp);
    auto& message = w.combo ("fullAssign223");
    EXPECT_FALSE (message.isItemEnabled (messageType::pitchPlus + 1));
    EXPECT_FALSE (message.isItemEnabled (messageType::pitchMinus + 1));
    EXPECT_TRUE (message.isItemEnabled (messageType::note + 1));
    // For an octave button, the first two items of the fullAssign221 combo are Switch and Push.
    EXPECT_EQ (w.combo ("fullAssign221").getItemText (0), "Switch");
    EXPECT_EQ (w.combo ("fullAssign221").getItemText (1), "Push");
    // Copy and Paste belong to keys and touch buttons.
    EXPECT_FALSE (w.get<juce::TextButton> ("fullAssign55").isEnabled());
    EXPECT_FALSE (w.get<juce::TextButton> ("fullAssign56").isEnabled());

    auto& octaveMarker = w.panel().keyboardView().octaveMarker();
    // The octave marker is empty on a fresh connection. Assigning a Note to OctDown sets it to
    // "x".
    EXPECT_EQ (octaveMarker.getText(), "");
    w.clickControl (octDown);
    w.choose ("fullAssign223", messageType::note + 1);
    EXPECT_EQ (octaveMarker.getText(), "x");
    // A Note on a button: no curve choice, the velocity title.
    EXPECT_FALSE (w.combo ("fullAssign230").isEnabled());
    EXPECT_EQ (w.get<juce::Label> ("fullAssign228").getText(), "Note velocity");

    // fullAssign51 returns OctDown to its default record, which clears the marker again.
    w.click (w.get<juce::TextButton> ("fullAssign51"));
    EXPECT_EQ (octaveMarker.getText(), "");
    EXPECT_EQ (w.model().current (octDown), defaultRecord (controlId::octDown));
}

// Covers a channel change made while no control is selected and the fullAssign204 toggle is on.
// The change is written at once, with no Save click, to each control that follows the global
// channel.
TEST (AssignmentsPanel, GlobalChannelWithoutSelectionWritesAtOnceOnEveryModel)
{
    for (const auto& keyboard : everyModel)
    {
        SCOPED_TRACE (keyboard.name);
        Window w;
        // OctDown sends a note; OctUp sends nothing.
        auto& kb = w.connect (keyboard.config,
                              [] (KeyboardSimulator& k)
                              {
                                  const auto& m = k.registerMap();
                                  k.setWord (m.assignment (NamedControl::OctDown), 0, packRecord (60, 1, 0, 1, 0, 127, 0));
                              });
        ASSERT_EQ (w.panel().selectedControl(), AssignmentsPanel::noSelection);
        ASSERT_TRUE (w.get<juce::ToggleButton> ("fullAssign204").getToggleState());
        ASSERT_TRUE (w.combo ("fullAssign222").isEnabled());
        const auto before = kb.requests().size();

        // Item id 3 stores channel value 2. No Save click follows, yet the words checked below
        // must already hold it.
        w.choose ("fullAssign222", 3);

        const auto& map = w.map();
        const auto written = writtenRegisters (kb, before);
        for (int c = 0; c < map.gainControlCount(); ++c)
            EXPECT_EQ ((kb.word (map.assignment (c), 0) >> 20) & 0x0F, 2u) << "control " << c;
        EXPECT_EQ ((kb.word (map.assignment (NamedControl::OctDown), 0) >> 20) & 0x0F, 2u);
        EXPECT_EQ ((kb.word (map.assignment (NamedControl::Sustain), 0) >> 20) & 0x0F, 2u);
        // OctUp was left sending nothing, so it keeps channel 0 and gets no write at all. OctDown,
        // which sends a note, follows the new channel.
        EXPECT_EQ ((kb.word (map.assignment (NamedControl::OctUp), 0) >> 20) & 0x0F, 0u);
        EXPECT_EQ (std::count (written.begin(), written.end(), map.assignment (NamedControl::OctUp)), 0);
        const size_t pedals = map.pedalRegistersUsed() ? 2 : 0;
        // One write per gain control, two more matching the OctDown and Sustain registers checked
        // above, plus two pedal registers on models that use them, and nothing else.
        EXPECT_EQ (written.size(), (size_t) map.gainControlCount() + 2 + pedals);
        EXPECT_FALSE (w.model().anyUnsaved());
    }
}

TEST (AssignmentsPanel, TransposeRefusedWhileOctUpSendsANote)
{
    Window w;
    auto& kb = w.connect (usb37);
    const int options = w.map().indexOf (Role::GlobalAssignOptions);
    auto& transpose = w.get<juce::ToggleButton> ("fullAssign206");

    w.clickControl (w.indexOf (NamedControl::OctUp));
    // With OctUp sending a Note, the transpose toggle must refuse; this unsaved edit is the
    // condition under test.
    w.choose ("fullAssign223", messageType::note + 1);
    const auto before = kb.requests().size();
    w.click (transpose);
    EXPECT_FALSE (transpose.getToggleState());
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Dorva Info");
    EXPECT_TRUE (w.rig.notifier.boxes[0].text.startsWith ("Transpose feature cannot be enabled !"));
    // The refusal writes nothing, not even the options register.
    EXPECT_TRUE (writtenRegisters (kb, before).empty());
    EXPECT_EQ (w.panel().keyboardView().transposeLabel().getText(), "");

    // Restoring OctUp's default record through fullAssign51 removes the conflict, and the same
    // click on transpose then turns it on.
    w.click (w.get<juce::TextButton> ("fullAssign51"));
    w.click (transpose);
    EXPECT_TRUE (transpose.getToggleState());
    // Turning transpose on writes the options register alone, at once.
    EXPECT_EQ (writtenRegisters (kb, before), std::vector<int> { options });
    // Transpose is kept in bit 8 (0x100) of the options word.
    EXPECT_NE (kb.word (options, 0) & 0x100u, 0u);
    EXPECT_EQ (w.panel().keyboardView().transposeLabel().getText(), "Transpose");
}

TEST (AssignmentsPanel, OldFirmwareShowsOnlyTheOldChannelSelector)
{
    Window w;
    // The first version number is the firmware, as the next test's comment shows for 1.9. Version
    // 1.1 leaves only the single channel selector on show.
    auto& kb = w.connect (KeyboardSimulator::Config::of (Model::Dorva37Usb, 1.1f, 2.0f));
    EXPECT_TRUE (w.combo ("midiChannelSegmentComboBox").isVisible());
    EXPECT_TRUE (w.get<juce::Label> ("midiChannelLabel").isVisible());
    auto& hint = w.get<juce::Label> ("moreAssignLaterLabel");
    EXPECT_TRUE (hint.isVisible());
    EXPECT_EQ (hint.getText(), "Please update your Dorva firmware to get all assignments features");
    for (auto* name : { "fullAssign210", "fullAssign223", "fullAssign53", "fullAssign204", "fullAssign209" })
        EXPECT_FALSE (find<juce::Component> (w.panel(), name)->isVisible()) << name;
    EXPECT_FALSE (w.panel().keyboardView().controlButton (0)->isVisible());

    // The old selector writes the channel in the options register; the bits firmware 1.1 does not
    // read stay as the keyboard holds them (0x210, its factory word).
    w.choose ("midiChannelSegmentComboBox", 5);
    const int options = w.map().indexOf (Role::GlobalAssignOptions);
    EXPECT_EQ (kb.word (options, 0), 0x214u);
}

TEST (AssignmentsPanel, FirmwareBelowTwoHasNoPitchFunctionsAndWritesNothingBeforeTheRead)
{
    Window w;
    auto& kb = w.connect (KeyboardSimulator::Config::of (Model::Dorva25Usb, 1.9f, 2.0f));
    auto& pitch = w.get<juce::ToggleButton> ("fullAssign2060");
    EXPECT_FALSE (pitch.isEnabled());
    EXPECT_FALSE (pitch.getToggleState());
    EXPECT_FALSE (w.panel().keyboardView().pitchFunctionsShown());
    // Connecting a keyboard with firmware below 2.0 writes no register at all.
    EXPECT_TRUE (writtenRegisters (kb).empty());
    // Firmware 1.9 still has the first aftertouch value and the velocity-curve wording.
    EXPECT_TRUE (w.combo ("fullAssign208").isVisible());
    EXPECT_EQ (w.get<juce::ToggleButton> ("fullAssign207").getButtonText(), "AT follows Vel. curve");

    // A second window on firmware 2.0 marks the boundary: the same toggle is enabled, and clicking
    // it shows the pitch functions.
    Window w2;
    w2.connect (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.0f, 2.0f));
    auto& pitch2 = w2.get<juce::ToggleButton> ("fullAssign2060");
    EXPECT_TRUE (pitch2.isEnabled());
    w2.click (pitch2);
    EXPECT_TRUE (w2.panel().keyboardView().pitchFunctionsShown());
}

TEST (AssignmentsPanel, DraggingAcrossKeysScrollsAndSelectsNone)
{
    Window w;
    w.connect (usb37);
    auto& view = w.panel().keyboardViewport();
    auto& key = *w.panel().keyboardView().controlButton (20);
    // The keyboard picture must be wider than the viewport, or no scrolling could happen and the
    // position checks below would prove nothing.
    ASSERT_GT (w.panel().keyboardView().getWidth(), view.getViewWidth());
    // Starting at x 400 leaves room to scroll back left when the mouse moves right.
    view.setViewPosition (400, 0);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds an event on key 20 from the desktop's main mouse source. The press position is fixed
    // at (10, 100), the current position is given, and dragged tells whether the mouse moved since
    // the press.
    auto event = [&] (juce::Point<float> at, bool dragged)
    {
        return juce::MouseEvent (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &key, &key, juce::Time::getCurrentTime(),
                                 { 10.0f, 100.0f }, juce::Time::getCurrentTime(), 1, dragged);
    };
    // Down on key 20, then across keys 21 ... 25 to the right: the picture follows the mouse.
    key.mouseDown (event ({ 10.0f, 100.0f }, false));
    key.mouseDrag (event ({ 260.0f, 100.0f }, true));
    // The drag moved the mouse 250 pixels right (from 10 to 260), and the view moves the opposite
    // way: 400 minus 250 gives 150.
    EXPECT_EQ (view.getViewPositionX(), 150);
    w.click (key); // the release that would have been a click
    EXPECT_EQ (w.panel().selectedControl(), AssignmentsPanel::noSelection);

    // A click without a drag selects; the same again deselects and restores the empty image.
    key.mouseDown (event ({ 10.0f, 100.0f }, false));
    w.click (key);
    EXPECT_EQ (w.panel().selectedControl(), 20);
    // The selected key shows an image; deselecting it restores a null image.
    EXPECT_FALSE (key.getNormalImage().isNull());
    key.mouseDown (event ({ 10.0f, 100.0f }, false));
    w.click (key);
    EXPECT_EQ (w.panel().selectedControl(), AssignmentsPanel::noSelection);
    EXPECT_TRUE (key.getNormalImage().isNull());
}

TEST (AssignmentsPanel, AnotherModelDropsSelectionAndCopySource)
{
    Window w;
    auto& first = w.connect (usb37);
    w.clickControl (30);
    // Copy makes key 30 the copy source, which the model must forget once another model connects.
    w.click (w.get<juce::TextButton> ("fullAssign55")); // copy key 30
    const int octUp37 = w.indexOf (NamedControl::OctUp);
    w.clickControl (octUp37);
    ASSERT_EQ (w.panel().selectedControl(), octUp37);
    first.unplug();
    // Two ticks let the rig register the unplug before the next keyboard arrives.
    w.rig.tick (2);

    auto& second = w.connect (usb25);
    EXPECT_EQ (w.panel().selectedControl(), AssignmentsPanel::noSelection);
    EXPECT_EQ (w.model().copySource(), -1);
    // Every control id, including ones the 25-key model does not show, must be back to a null
    // image.
    for (int id = 0; id < controlId::count; ++id)
        EXPECT_TRUE (w.panel().keyboardView().buttonForId (id)->getNormalImage().isNull()) << id;
    // Paste stays disabled because the copy source was dropped.
    EXPECT_FALSE (w.get<juce::TextButton> ("fullAssign56").isEnabled());
    // Connecting the second model writes nothing to it.
    EXPECT_TRUE (writtenRegisters (second).empty());
    EXPECT_FALSE (w.model().anyUnsaved());

    // The 25-key pedal-port picture: keys 25 ... 36 hidden, pedals shown.
    auto& view = w.panel().keyboardView();
    EXPECT_EQ (view.getWidth(), 1230);
    EXPECT_FALSE (view.buttonForId (30)->isVisible());
    EXPECT_TRUE (view.buttonForId (controlId::anaPedal)->isVisible());

    // Selecting key 24 (its top C) works on the new model.
    w.clickControl (24);
    EXPECT_EQ (w.panel().selectedControl(), 24);
}

TEST (AssignmentsPanel, SkyPictureHasNoPedalsOrUpperKeys)
{
    Window w;
    w.connect (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 1.6f));
    auto& view = w.panel().keyboardView();
    EXPECT_EQ (view.getWidth(), 888);
    for (int id : { 25, 36, controlId::anaPedal, controlId::digPedal })
        EXPECT_FALSE (view.buttonForId (id)->isVisible()) << id;
    // markerLabel returns nullptr at the first index past the assignable controls, so the Sky
    // picture has no marker beyond them.
    EXPECT_EQ (view.markerLabel (w.map().assignableCount()), nullptr);
}

TEST (AssignmentsPanel, SaveOrderOnATwentyFiveKeyPedalKeyboard)
{
    Window w;
    auto& kb = w.connect (usb25);
    auto& model = w.model();
    // This model has 33 controls, each saved to its own assignment register in the order checked
    // below.
    ASSERT_EQ (model.controlCount(), 33);
    for (int c = 0; c < model.controlCount(); ++c)
    {
        auto record = model.current (c);
        // Adding one to each number, with 127 wrapping to 0, makes every record differ from its
        // saved copy, so all 33 count as unsaved.
        record.setNumber ((record.number() + 1) & 0x7F);
        model.setCurrent (c, record);
    }
    // setCurrent goes around the panel, so its markers are refreshed by hand before saving.
    w.panel().refreshMarkers();
    const auto before = kb.requests().size();
    w.click (w.get<juce::TextButton> ("fullAssign53"));

    std::vector<int> expected;
    // Controls 0-27 and 29-32 go out in index order, and control 28, AnaPedal, goes last.
    for (int c : { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 28 })
        expected.push_back (w.map().assignment (c));
    EXPECT_EQ (writtenRegisters (kb, before), expected);
    EXPECT_FALSE (model.anyUnsaved());
    EXPECT_EQ (kb.word (w.map().assignment (28), 0) & 0x7F, 12u); // AnaPedal: CC 11 + 1
}

TEST (AssignmentsPanel, RangeTextsFollowTheCurve)
{
    Window w;
    w.connect (usb37);
    w.clickControl (3);
    auto& minLabel = w.get<juce::Label> ("fullAssign250");
    auto& maxLabel = w.get<juce::Label> ("fullAssignMaxValLabel");
    // Values are shown as three digits with leading zeros.
    EXPECT_EQ (minLabel.getText(), "Min: 001");
    EXPECT_EQ (maxLabel.getText(), "Max: 127");
    EXPECT_EQ (w.get<juce::Label> ("fullAssign228").getText(), "Velocity range");

    // With "Global velocity curves" off the curve is the key's own.
    w.click (w.get<juce::ToggleButton> ("fullAssign205"));
    // Curve item id 2 stores curve value 1 on key 3 only. Key 4 keeps curve 4, so the choice
    // applies per control.
    w.choose ("fullAssign230", 2);
    EXPECT_EQ (minLabel.getText(), "Use Velocity curves to setup range");
    EXPECT_EQ (maxLabel.getText(), "");
    EXPECT_FALSE (w.get<juce::Slider> ("fullAssign231").isEnabled());
    EXPECT_EQ (w.model().current (3).curve(), 1);
    EXPECT_EQ (w.model().current (4).curve(), 4);
    EXPECT_EQ (w.get<juce::Label> ("fullAssign227").getText(), "o");

    // Item id 6 switches the range text to the On/Off curve wording and disables the fullAssign225
    // combo.
    w.choose ("fullAssign230", 6);
    EXPECT_EQ (minLabel.getText(), "Use On/Off Velocity curve to setup range");
    EXPECT_FALSE (w.combo ("fullAssign225").isEnabled());

    // Cancel brings back the saved record.
    w.click (w.get<juce::TextButton> ("fullAssign54"));
    EXPECT_EQ (w.model().current (3), w.model().saved (3));
    EXPECT_EQ (minLabel.getText(), "Min: 001");
}

TEST (AssignmentsPanel, CopyAndPasteBetweenKeys)
{
    Window w;
    // Key 7 starts with a distinct value in each field, so a field the paste left out would show
    // as a difference in the saved word.
    auto& kb = w.connect (usb37, [] (KeyboardSimulator& k)
                          { k.setWord (k.registerMap().assignment (7), 0, packRecord (20, 1, 5, 2, 3, 100, 1)); });
    w.clickControl (7);
    w.click (w.get<juce::TextButton> ("fullAssign55"));
    auto& paste = w.get<juce::TextButton> ("fullAssign56");
    EXPECT_FALSE (paste.isEnabled()); // judged when the control was selected
    w.clickControl (9);
    EXPECT_TRUE (paste.isEnabled());
    w.click (paste);
    EXPECT_EQ (w.model().current (9), w.model().current (7));
    EXPECT_EQ (w.combo ("fullAssign223").getSelectedId(), messageType::controlChange + 1);
    w.click (w.get<juce::TextButton> ("fullAssign53"));
    // Key 9's saved word equals key 7's packed record bit for bit, so the paste carried every
    // field.
    EXPECT_EQ (kb.word (w.map().assignment (9), 0), packRecord (20, 1, 5, 2, 3, 100, 1));
}

TEST (AssignmentsPanel, ResetAllWritesOptionsThenEveryAssignment)
{
    Window w;
    auto& kb = w.connect (KeyboardSimulator::Config::of (Model::DorvaSky25, 2.1f, 1.6f),
                          [] (KeyboardSimulator& k)
                          { k.setWord (k.registerMap().assignment (4), 0, packRecord (90, 0, 1, 1, 5, 127, 0)); });
    EXPECT_FALSE (w.get<juce::ToggleButton> ("fullAssign204").getToggleState()); // inferred: not one channel
    const auto before = kb.requests().size();
    w.click (w.get<juce::TextButton> ("resetDefaultButton"));
    // The reset asks first; answering yes and settling lets its writes run.
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    w.settle();
    const auto written = writtenRegisters (kb, before);
    // One write to the options register first, then one for each of this model's 31 assignment
    // registers.
    ASSERT_EQ (written.size(), 1u + 31u);
    EXPECT_EQ (written.front(), w.map().indexOf (Role::GlobalAssignOptions));
    // Key 4 returns to number 52 on channel 0, with the other fields as packed here.
    EXPECT_EQ (kb.word (w.map().assignment (4), 0), packRecord (52, 0, 1, 1, 0, 127, 0));
    EXPECT_TRUE (w.get<juce::ToggleButton> ("fullAssign204").getToggleState());
    // The options register is back at 0x210, the word the old-firmware test calls the factory
    // word.
    EXPECT_EQ (kb.word (w.map().indexOf (Role::GlobalAssignOptions), 0), 0x210u);
}

TEST (AssignmentsPanel, AftertouchNoneDisablesItsOptionsAndWritesAtOnce)
{
    Window w;
    auto& kb = w.connect (usb37);
    const int options = w.map().indexOf (Role::GlobalAssignOptions);
    const auto before = kb.requests().size();
    // Item id 1 stores aftertouch value 0, which disables the aftertouch options. The change is
    // written at once, to the options register alone.
    w.choose ("fullAssign209", 1);
    EXPECT_FALSE (w.combo ("fullAssign208").isEnabled());
    EXPECT_FALSE (w.get<juce::ToggleButton> ("fullAssign207").isEnabled());
    EXPECT_EQ (writtenRegisters (kb, before), std::vector<int> { options });
    // The aftertouch choice lives in bits 4-7 of the options word: item id 1 reads 0 and item id 3
    // reads 2.
    EXPECT_EQ ((kb.word (options, 0) >> 4) & 0x0F, 0u);

    w.choose ("fullAssign209", 3);
    EXPECT_TRUE (w.combo ("fullAssign208").isEnabled());
    EXPECT_EQ ((kb.word (options, 0) >> 4) & 0x0F, 2u);
    w.clickControl (4);
    // With item 3 chosen, the fullAssign107 label of a key selected afterwards reads this text.
    EXPECT_EQ (w.get<juce::Label> ("fullAssign107").getText(), "D0 vv (vv=value)");
}

TEST (AssignmentsPanel, MinAndMaxLabelsFollowTheThumbs)
{
    Window w;
    w.connect (usb37);
    w.clickControl (3);
    auto& slider = w.get<juce::Slider> ("fullAssign231");
    auto& minLabel = w.get<juce::Label> ("fullAssign250");
    auto& maxLabel = w.get<juce::Label> ("fullAssignMaxValLabel");
    // The synchronous notification runs the slider listener at once, so the labels and the record
    // update together.
    slider.setMinAndMaxValues (30.0, 90.0, juce::sendNotificationSync);
    EXPECT_EQ (minLabel.getText(), "Min: 030");
    EXPECT_EQ (maxLabel.getText(), "Max: 090");
    EXPECT_EQ (w.model().current (3).minimum(), 30);
    EXPECT_EQ (w.model().current (3).maximum(), 90);

    // Painting the slider puts the labels beside its thumbs.
    w.content->tabBar().setCurrentTabIndex (MainContent::assignmentsTab, false);
    w.content->createComponentSnapshot (w.content->getLocalBounds());
    const int minPosition = (int) slider.getPositionOfValue (30.0);
    const int maxPosition = (int) slider.getPositionOfValue (90.0);
    // The min label sits 10 pixels right of the min thumb, and the max label ends 10 pixels left
    // of the max thumb.
    EXPECT_EQ (minLabel.getX(), slider.getX() + minPosition + 10);
    EXPECT_EQ (maxLabel.getX(), slider.getX() + maxPosition - maxLabel.getWidth() - 10);
}

TEST (AssignmentsPanel, ControllerOnSustainIsLinearAndReleasingANoteRangeKeepsOnlyTheMaximum)
{
    Window w;
    w.connect (usb37, [] (KeyboardSimulator& k)
               {
                   // Sustain arrives with a user curve, which a button cannot use.
                   const int index = k.registerMap().assignment (NamedControl::Sustain);
                   k.setWord (index, 0, packRecord (64, 1, 0, 3, 0, 127, 0));
                   k.setWord (index, 1, 1);
               });
    const int sustain = w.indexOf (NamedControl::Sustain);
    w.clickControl (sustain);
    w.choose ("fullAssign223", messageType::controlChange + 1);
    // Choosing a controller on Sustain forces curve value 4, shown as "Linear", and disables the
    // curve combo.
    EXPECT_EQ (w.model().current (sustain).curve(), 4);
    EXPECT_FALSE (w.combo ("fullAssign230").isEnabled());
    EXPECT_EQ (w.combo ("fullAssign230").getText(), "Linear");
    EXPECT_TRUE (w.combo ("fullAssign225").isEnabled());

    // A Note on Sustain sends one velocity: after the slider is let go the minimum is 0 again.
    w.choose ("fullAssign223", messageType::note + 1);
    auto& slider = w.get<juce::Slider> ("fullAssign231");
    slider.setMinAndMaxValues (40.0, 100.0, juce::sendNotificationSync);
    EXPECT_EQ (w.model().current (sustain).minimum(), 40);
    // The panel's drag-end handler is called directly, as on release. The minimum returns to 0
    // while the maximum of 100 stays.
    w.panel().sliderDragEnded (&slider);
    EXPECT_EQ (w.model().current (sustain).minimum(), 0);
    EXPECT_EQ (w.model().current (sustain).maximum(), 100);
    EXPECT_EQ (w.get<juce::Label> ("fullAssign250").getText(), "Single velocity: 100");
}

TEST (AssignmentsPanel, RefusedSaveStaysUnsavedAndReadSelectedBringsTheKeyboardsRecord)
{
    Window w;
    auto& kb = w.connect (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 1.6f));
    w.clickControl (12);
    w.choose ("fullAssign224", 80);
    // The fault gives the next reply a wrong-parameter-length status, so the save of key 12 is
    // refused.
    kb.addFault ({ KeyboardSimulator::FaultKind::Status, kb.replyCount() + 1, sysex::status::wrongParameterLength });
    w.click (w.get<juce::TextButton> ("fullAssign53"));
    EXPECT_TRUE (w.model().isUnsaved (12));
    // After the refused save, the edit stays on screen and Save stays enabled, so the save can be
    // tried again.
    EXPECT_EQ (w.combo ("fullAssign224").getSelectedId(), 80);
    EXPECT_TRUE (w.get<juce::TextButton> ("fullAssign53").isEnabled());
    ASSERT_FALSE (w.rig.notifier.boxes.empty());
    EXPECT_TRUE (w.rig.notifier.boxes.back().title.endsWith ("update error"));

    // Reading it back replaces the edit with what the keyboard holds.
    w.rig.tick (4);
    w.settle();
    // fullAssign52 reads the selected control's record from the keyboard, replacing the unsaved
    // edit.
    w.click (w.get<juce::TextButton> ("fullAssign52"));
    EXPECT_FALSE (w.model().isUnsaved (12));
    // Item id 61 is number 60, the keyboard's own record, and the key's marker is empty again.
    EXPECT_EQ (w.combo ("fullAssign224").getSelectedId(), 60 + 1);
    EXPECT_EQ (w.panel().keyboardView().markerLabel (12)->getText(), "");
}

namespace
{
// Key 2 gets note 70 on the Assignments tab, not yet saved.
void editKey2 (Window& w)
{
    w.clickControl (2);
    w.choose ("fullAssign224", 71);
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on even if
    // key 2 is not unsaved.
    ASSERT_TRUE (w.model().isUnsaved (2));
}

int numberOnKeyboard (const KeyboardSimulator& kb, const RegisterMap& map, int control)
{
    // Per packRecord, the number is the low 7 bits of word 0.
    return (int) (kb.word (map.assignment (control), 0) & 0x7F);
}

bool droppedNoticeShown (const RecordingNotifier& notifier)
{
    // True if any message box mentions dropped edits. It is used to check that a chosen discard
    // shows no such notice.
    for (const auto& box : notifier.boxes)
        if (box.text.contains ("were dropped"))
            return true;
    return false;
}

const juce::StringArray saveDiscardCancel { "Save to keyboard", "Discard", "Cancel" };
} // namespace

TEST (AssignmentsPanel, ClosingWithUnsavedEditsAsksSaveDiscardOrCancel)
{
    // Each case names the button picked and whether the window then closes, the edit is written,
    // and edits remain unsaved afterwards.
    struct Case
    {
        const char* button;
        bool closes, written, unsavedAfter;
    };
    const Case cases[] = { { "Save to keyboard", true, true, false },
                           { "Discard", true, false, false },
                           { "Cancel", false, false, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        Window w;
        auto& kb = w.connect (usb37);
        editKey2 (w);
        const auto before = kb.requests().size();

        bool closed = false;
        // The callback runs only once closing may go on; here it must still wait for the answer.
        w.content->closeRequested ([&] { closed = true; });
        ASSERT_EQ (w.rig.notifier.questions.size(), 1u);
        const auto& question = w.rig.notifier.questions[0];
        EXPECT_EQ (question.title, "Unsaved assignments");
        EXPECT_EQ (question.text,
                   "1 assignment was changed but not saved to Dorva37 USB.\n\nSave it to the keyboard before closing?");
        EXPECT_EQ (question.buttons, saveDiscardCancel);
        EXPECT_FALSE (closed);

        // pick answers the open question, and settle lets a chosen save finish before the checks.
        ASSERT_TRUE (w.rig.notifier.pick (c.button));
        w.settle();
        EXPECT_EQ (closed, c.closes);
        EXPECT_EQ (writtenRegisters (kb, before),
                   c.written ? std::vector<int> { w.map().assignment (2) } : std::vector<int> {});
        // Key 2 holds 70 only if it was saved; otherwise the keyboard keeps its 50.
        EXPECT_EQ (numberOnKeyboard (kb, w.map(), 2), c.written ? 70 : 50);
        EXPECT_EQ (w.model().anyUnsaved(), c.unsavedAfter);
        // No case shows a message box.
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
}

TEST (AssignmentsPanel, ClosingAfterSaveWaitsForTheKeyboardToConfirmIt)
{
    Window w;
    auto& kb = w.connect (usb37);
    editKey2 (w);
    w.clickControl (3);
    w.choose ("fullAssign224", 72);
    bool closed = false;

    // The keyboard refuses the second write: the window stays, with the usual error box.
    kb.addFault ({ KeyboardSimulator::FaultKind::Status, kb.replyCount() + 2, sysex::status::wrongParameterLength });
    w.content->closeRequested ([&] { closed = true; });
    ASSERT_EQ (w.rig.notifier.questions.size(), 1u);
    EXPECT_EQ (w.rig.notifier.questions[0].text,
               "2 assignments were changed but not saved to Dorva37 USB.\n\nSave them to the keyboard before closing?");
    ASSERT_TRUE (w.rig.notifier.pick ("Save to keyboard"));
    w.settle();
    // The close callback does not run after a refused write.
    EXPECT_FALSE (closed);
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_TRUE (w.rig.notifier.boxes[0].title.endsWith ("update error"));
    EXPECT_FALSE (w.model().isUnsaved (2));
    EXPECT_TRUE (w.model().isUnsaved (3));
    w.rig.tick (4);
    w.settle();

    // Asked again, with the reply held back a tick as a slow link would: the window goes only
    // once the keyboard confirmed the write.
    kb.addFault ({ KeyboardSimulator::FaultKind::Delay, kb.replyCount() + 1, 1 });
    w.content->closeRequested ([&] { closed = true; });
    ASSERT_EQ (w.rig.notifier.questions.size(), 2u);
    EXPECT_TRUE (w.rig.notifier.questions[1].text.startsWith ("1 assignment was changed"));
    ASSERT_TRUE (w.rig.notifier.pick ("Save to keyboard"));
    w.settle();
    // Without the tick the reply has not arrived, and the window stays open.
    EXPECT_FALSE (closed);
    w.rig.tick();
    w.settle();
    EXPECT_TRUE (closed);
    // Key 3's chosen id 72 arrives as number 71 on the keyboard.
    EXPECT_EQ (numberOnKeyboard (kb, w.map(), 3), 71);
    EXPECT_FALSE (w.model().anyUnsaved());
    // Still one box: the successful save adds no message.
    EXPECT_EQ (w.rig.notifier.boxes.size(), 1u);
}

TEST (AssignmentsPanel, ClosingWithAnEditThatFailsItsCheckStaysOpen)
{
    Window w;
    auto& kb = w.connect (usb37, [] (KeyboardSimulator& k)
                          { k.setWord (k.registerMap().assignment (5), 0, packRecord (53, 0, 100, 1, 0, 20, 0)); });
    w.clickControl (5);
    w.choose ("fullAssign224", 71);
    const auto before = kb.requests().size();
    bool closed = false;
    w.content->closeRequested ([&] { closed = true; });
    ASSERT_TRUE (w.rig.notifier.pick ("Save to keyboard"));
    w.settle();
    // The failed check keeps the window open, shows the error box, writes nothing and leaves key 5
    // unsaved.
    EXPECT_FALSE (closed);
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].text, "Min value is higher than Max value");
    EXPECT_TRUE (writtenRegisters (kb, before).empty());
    EXPECT_TRUE (w.model().isUnsaved (5));
}

TEST (AssignmentsPanel, ClosingAsksNothingWithoutUnsavedEditsOrKeyboard)
{
    Window w;
    int closed = 0;
    // Counts calls, so each of the four closes below can be shown to go through with no question
    // asked.
    auto close = [&] { ++closed; };
    w.content->closeRequested (close); // no keyboard ever
    auto& kb = w.connect (usb37);
    w.content->closeRequested (close); // nothing edited
    w.clickControl (2);
    w.choose ("fullAssign224", 51); // chosen, then put back by hand: nothing unsaved
    w.choose ("fullAssign224", 71);
    w.choose ("fullAssign224", 51);
    w.content->closeRequested (close);
    w.choose ("fullAssign224", 71);
    ASSERT_TRUE (w.model().isUnsaved (2));
    kb.unplug();
    w.rig.tick (2);
    w.settle();
    w.content->closeRequested (close); // the edits cannot be saved anywhere
    // Four close requests gave four callback calls, and none of them asked a question.
    EXPECT_EQ (closed, 4);
    EXPECT_TRUE (w.rig.notifier.questions.empty());
}

TEST (AssignmentsPanel, PickingAnotherKeyboardAsksAboutTheEditsOfTheOneInUse)
{
    Window w;
    // Two keyboards of the same model and versions; only the serial tells them apart.
    auto& first = w.rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
    auto config = KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f);
    config.serial = { 1, 2, 3 };
    auto& second = w.rig.addKeyboard (config);
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.settle();
    // The second serial shows each of the three configured numbers as eight hex digits.
    const juce::String firstSerial ("00112233445566778899AABB"), secondSerial ("000000010000000200000003");
    // The first keyboard added is the one in use.
    ASSERT_EQ (w.rig.controller->identity().serialNumber, firstSerial);
    auto& list = w.content->devicePanel()->keyboardListComponent();
    // Selects a list entry and checks that the switch waits for the question. It then answers with
    // button and runs the rig until idle.
    auto pick = [&] (int index, const char* button)
    {
        list.setSelectedItemIndex (index, juce::sendNotificationSync);
        // The list does not move to the new entry until the question is answered.
        EXPECT_NE (list.getSelectedItemIndex(), index); // not before the answer
        EXPECT_TRUE (w.rig.notifier.questions.back().text.endsWith ("before switching to another keyboard?"));
        EXPECT_TRUE (w.rig.notifier.pick (button));
        EXPECT_TRUE (w.rig.runUntilIdle());
        w.settle();
    };

    // Cancel: the keyboard in use stays, with the edit.
    editKey2 (w);
    pick (1, "Cancel");
    EXPECT_EQ (list.getSelectedItemIndex(), 0);
    EXPECT_EQ (w.rig.controller->identity().serialNumber, firstSerial);
    EXPECT_TRUE (w.model().isUnsaved (2));
    EXPECT_TRUE (writtenRegisters (first).empty());

    // Save to keyboard: the edit reaches the keyboard it was made for, then the switch.
    pick (1, "Save to keyboard");
    // The edit is written to the first keyboard before the switch happens.
    EXPECT_EQ (numberOnKeyboard (first, w.map(), 2), 70);
    EXPECT_EQ (w.rig.controller->identity().serialNumber, secondSerial);
    EXPECT_EQ (list.getSelectedItemIndex(), 1);
    EXPECT_FALSE (w.model().anyUnsaved());

    // Discard: switched back without writing the edit made on the second.
    editKey2 (w);
    // Discard switches back to the first keyboard and writes nothing to the second. Since
    // discarding was chosen, no "dropped" notice follows.
    pick (0, "Discard");
    EXPECT_EQ (w.rig.controller->identity().serialNumber, firstSerial);
    EXPECT_TRUE (writtenRegisters (second).empty());
    EXPECT_EQ (numberOnKeyboard (second, w.map(), 2), 50);
    EXPECT_FALSE (w.model().anyUnsaved());
    EXPECT_FALSE (droppedNoticeShown (w.rig.notifier));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());

    // Nothing unsaved: no question.
    const auto asked = w.rig.notifier.questions.size();
    list.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_TRUE (w.rig.runUntilIdle());
    EXPECT_EQ (w.rig.notifier.questions.size(), asked);
    EXPECT_EQ (w.rig.controller->identity().serialNumber, secondSerial);
}

TEST (AssignmentsPanel, EditsOfAKeyboardThatWentAwayAreDroppedWithANotice)
{
    for (const bool sameComesBack : { false, true })
    {
        SCOPED_TRACE (sameComesBack ? "same keyboard" : "another keyboard");
        Window w;
        auto& first = w.connect (usb37);
        editKey2 (w);
        first.unplug();
        w.rig.tick (2);
        w.settle();
        EXPECT_TRUE (w.rig.notifier.boxes.empty()); // it may come back; nothing is decided yet

        // next points at the keyboard in use after the reconnection, whichever case runs.
        KeyboardSimulator* next = &first;
        if (sameComesBack)
        {
            first.plug();
            EXPECT_TRUE (w.rig.runUntilIdle());
            w.settle();
        }
        else
        {
            next = &w.connect (usb25);
        }
        // Once a keyboard connects, the vanished keyboard's edits are dropped with exactly one
        // notice.
        ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
        const auto& box = w.rig.notifier.boxes[0];
        EXPECT_EQ (box.title, "Dorva Info");
        EXPECT_TRUE (box.text.startsWith (
            "The assignment changes not yet saved to Dorva37 USB (00112233445566778899AABB) were dropped"))
            << box.text;
        // The word "reconnected" appears only when the same keyboard came back.
        EXPECT_EQ (box.text.contains ("reconnected"), sameComesBack);
        EXPECT_TRUE (writtenRegisters (*next).empty());
        EXPECT_FALSE (w.model().anyUnsaved());
        // Byte 0 carries the number bits, and key 2 is back at 50, as the keyboard holds it.
        EXPECT_EQ (w.model().current (2).bytes[0], 50); // what the keyboard holds
    }
}

} // namespace AssignmentsPanelTestsFile
