// The Velocity curves panel in the real main window, driven with synthesised mouse events against
// simulated keyboards; what matters is what reaches the keyboard's memory.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "model/AssignmentModel.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace VelocityCurvesPanelTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
using M = KeyboardSimulator::Model;
using Config = KeyboardSimulator::Config;
using Surface = VelocityCurvesPanel::CurveDrawComponent;

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> at, juce::Point<int> down, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(),
                             down.toFloat(), juce::Time(), clicks, at != down);
}

// Where a point of the drawing surface lands: the row for an output value and the x of an input.
int yForOutput (int output) { return Surface::top + 4 * (127 - output) + 1; }
int xForInput (int input) { return Surface::left + 4 * input + 1; }

PackedCurve packedOf (const Curve& c)
{
    CurveTable t;
    t.setCurve (0, c);
    return t.packCurve (0);
}

// How far the middle of the slider's bar lies from the line the surface draws for the On/Off value.
int lineOffset (VelocityCurvesPanel& panel, int value)
{
    return panel.onOffSlider().getY() + VelocityCurvesPanel::OnOffCurveDragComponent::lineY
           - panel.drawingSurface().getY() - (4 * (127 - value) + 12);
}

// The rows of one column of the panel that are drawn in the curves' orange.
std::vector<int> orangeRows (VelocityCurvesPanel& panel, int x)
{
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (x, y);
        if (c.getRed() > 235 && std::abs ((int) c.getGreen() - 0x73) < 24 && c.getBlue() < 40)
            rows.push_back (y);
    }
    return rows;
}

Curve constantCurve (int value)
{
    Curve c {};
    c.fill ((uint8_t) value);
    return c;
}

struct Window : test::WindowRig
{
    explicit Window (const Config& config, std::function<void (KeyboardSimulator&)> prepare = {})
    {
        plug (config, prepare);
    }

    VelocityCurvesPanel& panel() { return *content->velocityCurvesPanel(); }
    Surface& surface() { return panel().drawingSurface(); }
    const RegisterMap& map() { return rig.controller->registerMap(); }
    CurveTable& curves() { return rig.controller->curveTable(); }
    AssignmentModel& assignments() { return rig.controller->assignmentModel(); }

    // A user choice in a selector.
    void choose (juce::ComboBox& box, int itemIndex)
    {
        box.setSelectedItemIndex (itemIndex, juce::sendNotificationSync);
        settle();
    }
    void chooseCurve (int index) { choose (panel().curveSelectorComponent(), index); }
    void click (juce::Button& b)
    {
        panel().buttonClicked (&b);
        settle();
    }

    // Press at the first point, drag through the others, release at the last.
    void stroke (const std::vector<juce::Point<int>>& points)
    {
        auto& s = surface();
        const auto down = points.front();
        s.mouseDown (mouseEvent (s, down, down));
        for (const auto& p : points)
            s.mouseDrag (mouseEvent (s, p, down));
        s.mouseUp (mouseEvent (s, points.back(), down));
    }
    // A stroke across the whole width at one output value.
    void flatStroke (int output)
    {
        std::vector<juce::Point<int>> points;
        for (int input = 0; input < 128; input += 3)
            points.push_back ({ xForInput (input), yForOutput (output) });
        stroke (points);
    }
    // The send delay's ticks, as the message loop would deliver them.
    void tickSurface (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            surface().timerCallback();
        settle();
    }
    void fireSendTimer() { tickSurface (Surface::sendDelayTicks); }

    // Registers written to the keyboard so far, in order.
    std::vector<int> writes() const
    {
        std::vector<int> indices;
        for (const auto& r : kb->requests())
            if (r.size() > (size_t) sysex::payloadOffset && r[(size_t) sysex::codeOffset] == sysex::request::writeRegister)
                indices.push_back (r[(size_t) sysex::payloadOffset]);
        return indices;
    }
    std::vector<int> writesSince (size_t before) const
    {
        const auto all = writes();
        return { all.begin() + (std::ptrdiff_t) juce::jmin (before, all.size()), all.end() };
    }

    PackedCurve keyboardCurve (int index) const
    {
        PackedCurve words {};
        for (int w = 0; w < 32; ++w)
            words[(size_t) w] = kb->word (index, w);
        return words;
    }

};
} // namespace

// Outside the anonymous namespace: gtest derives each parameterised test from this fixture, and
// GCC refuses a derived class with external linkage over an internal base once the file is batched.
struct ModelCase
{
    const char* name;
    Config config;
};

const ModelCase everyModel[] = {
    { "Dorva", Config::of (M::Dorva, 1.6f, 1.4f) },
    { "Dorva25Usb", Config::of (M::Dorva25Usb, 2.1f, 2.0f) },
    { "Dorva37Usb", Config::of (M::Dorva37Usb, 2.1f, 2.0f) },
    { "DorvaSky25", Config::of (M::DorvaSky25, 2.1f, 2.0f) },
    { "DorvaSky37", Config::of (M::DorvaSky37, 2.1f, 1.6f) },
    { "Dorva37UsbFirmware11", Config::of (M::Dorva37Usb, 1.1f, 2.0f) },
};

void PrintTo (const ModelCase& c, std::ostream* os) { *os << c.name; }

class CurvesOnEveryModel : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P (CurvesOnEveryModel, AStrokeIsWrittenOnceAfterTheDelayAndASecondOneReplacesIt)
{
    Window w (GetParam().config);
    ASSERT_TRUE (w.connected);
    w.chooseCurve (2);
    ASSERT_EQ (w.panel().hintLabel().getText(), "Drag to draw the velocity curve");
    const int reg = w.map().userCurve (2);
    const auto before = w.writes().size();

    w.flatStroke (100);
    EXPECT_TRUE (w.surface().isSendPending());
    w.tickSurface (Surface::sendDelayTicks - 1);
    EXPECT_TRUE (w.writesSince (before).empty()); // nothing before the delay runs out
    EXPECT_EQ (w.curves().curve (2), constantCurve (100));

    // A second stroke while the first one waits replaces it, and the delay starts again.
    w.flatStroke (20);
    EXPECT_EQ (w.curves().curve (2), constantCurve (20));
    EXPECT_EQ (w.surface().ticksWaited(), 0);
    w.tickSurface (Surface::sendDelayTicks - 1);
    EXPECT_TRUE (w.writesSince (before).empty());
    w.tickSurface (1);
    EXPECT_EQ (w.writesSince (before), std::vector<int> { reg }); // once, and only the second
    EXPECT_EQ (w.keyboardCurve (reg), packedOf (constantCurve (20)));
    EXPECT_EQ (w.keyboardCurve (reg)[0], 0x14141414u);
    EXPECT_FALSE (w.surface().isSendPending());
    w.tickSurface (Surface::sendDelayTicks);
    EXPECT_EQ (w.writesSince (before).size(), 1u);
    w.flatStroke (100);
    w.fireSendTimer();
    EXPECT_EQ (w.keyboardCurve (reg), packedOf (constantCurve (100)));

    // A click without a drag changes nothing and sends nothing; the curve stays on screen.
    const auto clickAt = juce::Point<int> (xForInput (60), yForOutput (5));
    w.surface().mouseDown (mouseEvent (w.surface(), clickAt, clickAt));
    w.surface().mouseUp (mouseEvent (w.surface(), clickAt, clickAt));
    EXPECT_FALSE (w.surface().isSendPending());
    EXPECT_EQ (w.curves().curve (2), constantCurve (100));
    EXPECT_TRUE (w.surface().isComplete());
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (constantCurve (100)));
    w.fireSendTimer();
    EXPECT_EQ (w.writesSince (before).size(), 2u);

    // A double click wipes the line off the surface but not the curve.
    w.surface().mouseDoubleClick (mouseEvent (w.surface(), clickAt, clickAt, 2));
    EXPECT_FALSE (w.surface().isDrawing());
    EXPECT_FALSE (w.surface().isSendPending());
    EXPECT_EQ (w.curves().curve (2), constantCurve (100));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST_P (CurvesOnEveryModel, AnAftertouchStrokeGoesToTheAftertouchCurveWhereTheKeyboardHasOne)
{
    Window w (GetParam().config);
    ASSERT_TRUE (w.connected);
    auto& modeBox = w.panel().modeSelectorComponent();
    if (! w.map().hasAftertouchCurve())
    {
        EXPECT_FALSE (modeBox.isEnabled());
        EXPECT_EQ (modeBox.getText(), "Edit keys curve");
        return;
    }
    ASSERT_TRUE (modeBox.isEnabled());
    w.choose (modeBox, 1);
    EXPECT_EQ (w.panel().curveSelectorComponent().getText(), "After touch linear curve");
    const auto before = w.writes().size();

    // The aftertouch user curve: "AT follows user curve" is written to the keyboard.
    w.chooseCurve (1);
    const int options = w.map().indexOf (Role::GlobalAssignOptions);
    EXPECT_EQ (w.writesSince (before), std::vector<int> { options });
    EXPECT_NE (w.kb->word (options, 0) & (1u << 10), 0u);

    const int reg = w.map().indexOf (Role::AftertouchCurve);
    std::vector<juce::Point<int>> diagonal;
    for (int input = 0; input < 128; input += 5)
        diagonal.push_back ({ xForInput (input), yForOutput (input) });
    w.stroke (diagonal);
    w.fireSendTimer();
    EXPECT_EQ (w.writesSince (before), (std::vector<int> { options, reg }));
    const auto& drawn = w.curves().curve (CurveTable::aftertouchUserSlot);
    EXPECT_EQ (w.keyboardCurve (reg), packedOf (drawn));
    EXPECT_LE (std::abs (drawn[0] - 0), 2);
    EXPECT_LE (std::abs (drawn[64] - 64), 2);
    EXPECT_LE (std::abs (drawn[127] - 127), 3);
    // The key curves are untouched.
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (0)), packedOf (CurveTable().curve (0)));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P (VelocityCurvesPanel, CurvesOnEveryModel, ::testing::ValuesIn (everyModel),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (VelocityCurvesPanel, ADrawingGoesToTheCurveItWasDrawnOnEvenAfterTheSelectionMoves)
{
    Window w (Config::of (M::Dorva37Usb));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (0);
    w.flatStroke (90);
    w.chooseCurve (1); // within the 1.25 s
    EXPECT_EQ (w.panel().hintLabel().getText(), "Drag to draw the velocity curve");
    w.fireSendTimer();

    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (0)), packedOf (constantCurve (90)));
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (1)), packedOf (CurveTable().curve (1)));
    // The second curve is shown, the first keeps the drawing.
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (CurveTable().curve (1)));
    EXPECT_EQ (w.curves().curve (0), constantCurve (90));

    // Also across a change of mode.
    w.choose (w.panel().modeSelectorComponent(), 1);
    w.chooseCurve (1);
    w.flatStroke (30);
    w.choose (w.panel().modeSelectorComponent(), 0);
    w.fireSendTimer();
    EXPECT_EQ (w.keyboardCurve (w.map().indexOf (Role::AftertouchCurve)), packedOf (constantCurve (30)));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, APressInsideTheDelayKeepsTheWaitingStrokeUnlessItReplacesIt)
{
    Window w (Config::of (M::Dorva37Usb));
    ASSERT_TRUE (w.connected);
    w.assignments().options().globalVelocityCurves = false; // choosing a curve writes nothing else
    w.chooseCurve (0);
    const auto before = w.writes().size();

    // A click (no points) inside the delay: the waiting stroke is still sent, once.
    w.flatStroke (90);
    w.tickSurface (3);
    const auto clickAt = juce::Point<int> (xForInput (10), yForOutput (10));
    w.surface().mouseDown (mouseEvent (w.surface(), clickAt, clickAt));
    w.tickSurface (Surface::sendDelayTicks); // the press holds the delay
    EXPECT_TRUE (w.writesSince (before).empty());
    w.surface().mouseUp (mouseEvent (w.surface(), clickAt, clickAt));
    EXPECT_EQ (w.curves().curve (0), constantCurve (90));
    w.fireSendTimer();
    EXPECT_EQ (w.writesSince (before), std::vector<int> { w.map().userCurve (0) });
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (0)), packedOf (constantCurve (90)));

    // A stroke on another curve inside the delay: the first goes at once, the second after its own.
    w.flatStroke (40);
    w.chooseCurve (1);
    w.flatStroke (60);
    w.settle();
    EXPECT_EQ (w.writesSince (before), (std::vector<int> { w.map().userCurve (0), w.map().userCurve (0) }));
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (0)), packedOf (constantCurve (40)));
    w.fireSendTimer();
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (1)), packedOf (constantCurve (60)));
    EXPECT_EQ (w.writesSince (before).size(), 3u);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, HoveringTheGridShowsThePointUnderTheMouse)
{
    Window w (Config::of (M::Dorva25Usb));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (0);
    auto& s = w.surface();
    auto& label = s.pointLabel();
    EXPECT_FALSE (label.isVisible());

    struct Case
    {
        int input, output;
    };
    for (const auto c : { Case { 64, 80 }, Case { 0, 0 }, Case { 127, 127 }, Case { 1, 126 } })
    {
        const juce::Point<int> at (xForInput (c.input), yForOutput (c.output));
        s.mouseMove (mouseEvent (s, at, at));
        EXPECT_TRUE (label.isVisible());
        EXPECT_EQ (label.getText(), Surface::valueText (c.input, c.output)) << c.input << " " << c.output;
    }
    EXPECT_EQ (Surface::valueText (64, 80), juce::String (juce::CharPointer_UTF8 ("In 64 \xe2\x86\x92 Out 80")));

    // Outside the grid, or leaving the surface, hides it; while drawing it follows the stroke.
    s.mouseMove (mouseEvent (s, { 20, 20 }, { 20, 20 }));
    EXPECT_FALSE (label.isVisible());
    const juce::Point<int> down (xForInput (10), yForOutput (30));
    const juce::Point<int> to (xForInput (50), yForOutput (70));
    s.mouseDown (mouseEvent (s, down, down));
    s.mouseDrag (mouseEvent (s, to, down));
    EXPECT_EQ (label.getText(), Surface::valueText (50, 70));
    s.mouseUp (mouseEvent (s, to, down));
    s.mouseExit (mouseEvent (s, { -5, 0 }, { -5, 0 }));
    EXPECT_FALSE (label.isVisible());
}

TEST (VelocityCurvesPanel, ThePointReadoutStaysClearOfTheOnOffBar)
{
    Window w (Config::of (M::Dorva37Usb));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (CurveTable::onOffSlot);
    auto& s = w.surface();
    auto& slider = w.panel().onOffSlider();
    ASSERT_TRUE (slider.isVisible());
    const auto readoutInPanel = [&] { return s.pointLabel().getBounds() + s.getPosition(); };

    // The bar at 127 lies along the grid's top, where the readout usually is; at 1, along its foot.
    for (const int value : { 127, 1 })
    {
        slider.placeAt (value);
        const juce::Point<int> at (xForInput (64), yForOutput (64));
        s.mouseMove (mouseEvent (s, at, at));
        ASSERT_TRUE (s.pointLabel().isVisible());
        EXPECT_FALSE (readoutInPanel().intersects (slider.getBounds())) << value;
        EXPECT_TRUE (s.getLocalBounds().contains (s.pointLabel().getBounds())) << value;
    }

    // On any other curve the readout is in the top corner.
    w.chooseCurve (0);
    const juce::Point<int> at (xForInput (64), yForOutput (64));
    s.mouseMove (mouseEvent (s, at, at));
    EXPECT_EQ (s.pointLabel().getY(), Surface::top);
}

TEST (VelocityCurvesPanel, ADelayedSendThatFallsDuringAnotherTransferWaitsForIt)
{
    Window w (Config::of (M::DorvaSky25));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (0);
    w.flatStroke (77);

    // Another panel's read is under way, its reply held back by the keyboard for two ticks.
    const int timing = w.map().indexOf (Role::NoteToNoteLockTime);
    w.kb->addFault ({ KeyboardSimulator::FaultKind::Delay, w.kb->replyCount() + 1, 2 });
    w.rig.controller->startRead ({ (uint8_t) timing, (uint8_t) (timing + 1) });
    ASSERT_TRUE (w.rig.controller->isReading());
    const auto requestsBefore = w.kb->requests().size();
    w.surface().sendNow(); // the 1250 ms run out now
    w.rig.pump();
    EXPECT_EQ (w.kb->requests().size(), requestsBefore); // nothing cuts in
    w.rig.tick (3);
    w.settle();

    const auto& requests = w.kb->requests();
    ASSERT_GE (requests.size(), requestsBefore + 2);
    EXPECT_EQ (requests.back()[(size_t) sysex::codeOffset], sysex::request::writeRegister);
    EXPECT_EQ (requests.back()[(size_t) sysex::payloadOffset], w.map().userCurve (0));
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (0)), packedOf (constantCurve (77)));
    EXPECT_FALSE (w.rig.controller->isTransferBusy());
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, ReadAllSendsAWaitingDrawingFirst)
{
    Window w (Config::of (M::Dorva25Usb));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (3);
    w.flatStroke (12);
    ASSERT_TRUE (w.surface().isSendPending());
    w.click (w.panel().readAllButton());
    EXPECT_FALSE (w.surface().isSendPending());
    EXPECT_EQ (w.keyboardCurve (w.map().userCurve (3)), packedOf (constantCurve (12)));
    EXPECT_EQ (w.curves().curve (3), constantCurve (12));
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, TheOnOffKnobDraggedToTheBottomWritesOneNeverZero)
{
    Window w (Config::of (M::DorvaSky37));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (CurveTable::onOffSlot);
    auto& slider = w.panel().onOffSlider();
    ASSERT_TRUE (slider.isVisible());
    EXPECT_EQ (w.panel().hintLabel().getText(), "Drag the cursor to set ON/OFF value");
    EXPECT_EQ (lineOffset (w.panel(), 127), 0);
    // Tops in the coordinates of a full-size panel (the tab bar takes a little of its height).
    auto top = [&] { return slider.getY() - (w.surface().getY() - 65); };
    EXPECT_EQ (top(), 51);
    const int reg = w.map().indexOf (Role::OnOffCurveValue);

    auto drag = [&] (int dy)
    {
        const juce::Point<int> knob (598, 26);
        slider.mouseDown (mouseEvent (slider, knob, knob));
        slider.mouseDrag (mouseEvent (slider, knob.translated (0, dy), knob));
        slider.mouseUp (mouseEvent (slider, knob.translated (0, dy), knob));
    };

    // A press beside the knob does not drag.
    const juce::Point<int> beside (300, 26);
    slider.mouseDown (mouseEvent (slider, beside, beside));
    slider.mouseDrag (mouseEvent (slider, beside.translated (0, 100), beside));
    slider.mouseUp (mouseEvent (slider, beside.translated (0, 100), beside));
    EXPECT_EQ (slider.getValue(), 127);
    EXPECT_FALSE (slider.isSendPending());

    drag (100); // top 124: 25 steps down
    EXPECT_EQ (slider.getValue(), 102);
    EXPECT_EQ (slider.valueLabel().getText(), "102");
    EXPECT_EQ (top(), VelocityCurvesPanel::OnOffCurveDragComponent::topForValue (102));
    EXPECT_EQ (lineOffset (w.panel(), 102), 0);
    EXPECT_EQ (w.curves().curve (CurveTable::onOffSlot), constantCurve (102));

    // Past the very bottom of the track (step 127 would be value 0).
    drag (600);
    EXPECT_EQ (slider.getValue(), 1);
    EXPECT_EQ (slider.valueLabel().getText(), "001");
    EXPECT_TRUE (slider.isSendPending());
    const auto before = w.writes().size();
    slider.timerCallback();
    w.settle();
    EXPECT_EQ (w.writesSince (before), std::vector<int> { reg });
    EXPECT_EQ (w.kb->word (reg, 0), 1u);
    EXPECT_EQ (w.curves().curve (CurveTable::onOffSlot), constantCurve (1));
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (constantCurve (1)));

    // Past the bottom nothing moves.
    drag (200);
    EXPECT_EQ (slider.getValue(), 1);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());

    // A keyboard whose firmware keeps no On/Off value does not inherit this one.
    w.kb->unplug();
    w.rig.tick (2);
    w.rig.addKeyboard (Config::of (M::Dorva25Usb, 1.1f, 2.0f));
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.settle();
    EXPECT_EQ (w.curves().curve (CurveTable::onOffSlot), constantCurve (127));
    EXPECT_EQ (slider.getValue(), 127);
}

TEST (VelocityCurvesPanel, TheOnOffBarCoversTheCurvesLineAndTheKnobStaysBelowTheSelectors)
{
    Window w (Config::of (M::Dorva37Usb));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (CurveTable::onOffSlot);
    auto& p = w.panel();
    auto& slider = p.onOffSlider();
    ASSERT_TRUE (slider.isVisible());
    const int column = w.surface().getX() + Surface::left + 4 * 64; // the middle of the line

    for (int value : { 120, 80, 33, 2 })
    {
        SCOPED_TRACE (value);
        const juce::Point<int> knob (598, 26);
        slider.mouseDown (mouseEvent (slider, knob, knob));
        slider.mouseDrag (mouseEvent (slider, knob.translated (0, 4 * (slider.getValue() - value)), knob));
        slider.mouseUp (mouseEvent (slider, knob.translated (0, 4 * (slider.getValue() - value)), knob));
        ASSERT_EQ (slider.getValue(), value);
        EXPECT_EQ (lineOffset (p, value), 0);

        // The bar takes exactly the rows of the line the surface draws: none above, none below.
        const auto withBar = orangeRows (p, column);
        slider.setVisible (false);
        const auto lineOnly = orangeRows (p, column);
        slider.setVisible (true);
        EXPECT_GE (lineOnly.size(), 8u);
        EXPECT_EQ (withBar, lineOnly);
    }

    // At the top of the track the knob and the value tag stay clear of the selectors' row.
    slider.mouseDown (mouseEvent (slider, { 598, 26 }, { 598, 26 }));
    slider.mouseDrag (mouseEvent (slider, { 598, -600 }, { 598, 26 }));
    slider.mouseUp (mouseEvent (slider, { 598, -600 }, { 598, 26 }));
    ASSERT_EQ (slider.getValue(), 127);
    const int selectorsBottom =
        juce::jmax (p.curveSelectorComponent().getBottom(), p.modeSelectorComponent().getBottom());
    const auto knobInPanel = slider.knobArea() + slider.getPosition();
    const auto tagInPanel = slider.tagArea() + slider.getPosition();
    EXPECT_GE (knobInPanel.getY(), selectorsBottom);
    EXPECT_GE (tagInPanel.getY(), selectorsBottom);
    EXPECT_EQ (lineOffset (p, 127), 0);
}

TEST (VelocityCurvesPanel, LinearCurvesAreNotEditableAndCannotBeReset)
{
    Window w (Config::of (M::Dorva25Usb));
    ASSERT_TRUE (w.connected);
    auto& p = w.panel();
    w.chooseCurve (0);
    w.flatStroke (50);
    w.fireSendTimer();
    EXPECT_TRUE (p.resetCurveButtonComponent().isEnabled()); // a drawn user curve can be reset

    w.chooseCurve (CurveTable::linearSlot);
    EXPECT_FALSE (p.resetCurveButtonComponent().isEnabled());
    EXPECT_EQ (p.hintLabel().getText(), "This curve is not editable");
    EXPECT_FALSE (p.onOffSlider().isVisible());
    const auto before = w.writes().size();
    w.flatStroke (10);
    EXPECT_FALSE (w.surface().isSendPending());
    w.fireSendTimer();
    EXPECT_TRUE (w.writesSince (before).empty());
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (w.curves().curve (CurveTable::linearSlot)[(size_t) i], i);
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (w.curves().curve (CurveTable::linearSlot)));

    // The aftertouch linear curve likewise.
    w.choose (p.modeSelectorComponent(), 1);
    w.chooseCurve (0);
    EXPECT_FALSE (p.resetCurveButtonComponent().isEnabled());
    EXPECT_EQ (p.hintLabel().getText(), "This curve is not editable");
    w.flatStroke (10);
    EXPECT_FALSE (w.surface().isSendPending());
}

TEST (VelocityCurvesPanel, FirmwareDecidesTheOnOffSliderAndTheAftertouchMode)
{
    struct Case
    {
        float firmware;
        bool sliderShown, modeEnabled;
    };
    for (const auto& c : { Case { 1.1f, false, false }, Case { 1.2f, true, false }, Case { 2.0f, true, false },
                           Case { 2.1f, true, true } })
    {
        SCOPED_TRACE (c.firmware);
        Window w (Config::of (M::Dorva37Usb, c.firmware, 2.0f), [] (KeyboardSimulator& kb)
                  { kb.setWord (kb.registerMap().indexOf (Role::OnOffCurveValue), 0, 90); });
        ASSERT_TRUE (w.connected);
        auto& p = w.panel();
        EXPECT_EQ (p.modeSelectorComponent().isEnabled(), c.modeEnabled);
        EXPECT_EQ (p.modeSelectorComponent().getText(), "Edit keys curve");

        w.chooseCurve (CurveTable::onOffSlot);
        EXPECT_EQ (p.onOffSlider().isVisible(), c.sliderShown);
        if (c.sliderShown)
        {
            EXPECT_EQ (p.hintLabel().getText(), "Drag the cursor to set ON/OFF value");
            EXPECT_EQ (p.onOffSlider().getValue(), 90);
            EXPECT_EQ (p.onOffSlider().valueLabel().getText(), "090");
            EXPECT_EQ (lineOffset (p, 90), 0);
            EXPECT_TRUE (p.resetCurveButtonComponent().isEnabled());
        }
        else
        {
            EXPECT_EQ (p.hintLabel().getText(), "This curve is not editable");
            EXPECT_FALSE (p.resetCurveButtonComponent().isEnabled());
        }
    }
}

TEST (VelocityCurvesPanel, OldFirmwareKeepsOneCurveForAllKeysInVelocityCurveIndex)
{
    Window w (Config::of (M::DorvaSky25, 1.1f, 2.0f), [] (KeyboardSimulator& kb)
              { kb.setWord (kb.registerMap().indexOf (Role::VelocityCurveIndex), 0, 1); });
    ASSERT_TRUE (w.connected);
    EXPECT_EQ (w.panel().selectedIndex(), 1); // what the keyboard holds, after the full read
    const int reg = w.map().indexOf (Role::VelocityCurveIndex);
    const auto before = w.writes().size();
    w.chooseCurve (2);
    EXPECT_EQ (w.writesSince (before), std::vector<int> { reg });
    EXPECT_EQ (w.kb->word (reg, 0), 2u);

    // Read back from the keyboard: the selection follows the register.
    w.kb->setWord (reg, 0, 3);
    w.click (w.panel().readAllButton());
    EXPECT_EQ (w.panel().selectedIndex(), 3);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, GlobalVelocityCurvesRewriteOnlyTheKeyRecordsThatChangedAndAreValid)
{
    // Key 3 sends program changes and already uses curve 1; key 7 has its maximum below its minimum.
    // Neither keeps "Global velocity curves" from being found on.
    auto prepare = [] (KeyboardSimulator& kb)
    {
        auto key3 = defaultRecord (3);
        key3.setMessageType (messageType::programChange);
        key3.setCurve (1);
        auto key7 = defaultRecord (7);
        key7.setMinimum (100);
        key7.setMaximum (20);
        for (auto [key, record] : { std::pair { 3, key3 }, std::pair { 7, key7 } })
        {
            const auto words = registerFromRecord (record);
            kb.setWord (kb.registerMap().assignment (key), 0, words[0]);
            kb.setWord (kb.registerMap().assignment (key), 1, words[1]);
        }
    };
    Window w (Config::of (M::Dorva37Usb), prepare);
    ASSERT_TRUE (w.connected);
    ASSERT_TRUE (w.assignments().options().globalVelocityCurves);
    EXPECT_EQ (w.panel().selectedIndex(), CurveTable::linearSlot);

    const auto before = w.writes().size();
    w.chooseCurve (1); // "User curve 2"
    std::vector<int> expected;
    for (int key = 0; key < 37; ++key)
        if (key != 3 && key != 7)
            expected.push_back (w.map().assignment (key));
    EXPECT_EQ (w.writesSince (before), expected);
    for (int key : { 0, 10, 36 })
        EXPECT_EQ (w.kb->word (w.map().assignment (key), 1) & 0x0F, 1u);
    EXPECT_EQ (w.assignments().current (7).curve(), 1); // changed, but not written
    EXPECT_EQ (w.kb->word (w.map().assignment (7), 1) & 0x0F, 4u);
    EXPECT_EQ (w.assignments().options().curve, 1);
    // The buttons and pedals keep their records.
    EXPECT_EQ (w.kb->word (w.map().assignment (NamedControl::Sustain), 0),
               registerFromRecord (defaultRecord (controlId::sustain))[0]);

    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, WithoutGlobalVelocityCurvesChoosingACurveWritesNothing)
{
    auto prepare = [] (KeyboardSimulator& kb)
    {
        kb.setWord (kb.registerMap().assignment (5), 1, 2); // key 5 on "User 3"
    };
    Window w (Config::of (M::DorvaSky25), prepare);
    ASSERT_TRUE (w.connected);
    ASSERT_FALSE (w.assignments().options().globalVelocityCurves);
    const auto before = w.writes().size();
    w.chooseCurve (0);
    EXPECT_TRUE (w.writesSince (before).empty());
    EXPECT_EQ (w.assignments().current (5).curve(), 2);
}

TEST (VelocityCurvesPanel, AFullReadShowsTheCurveTheKeysShare)
{
    auto allOnUser3 = [] (KeyboardSimulator& kb)
    {
        for (int key = 0; key < 25; ++key)
            kb.setWord (kb.registerMap().assignment (key), 1, 2);
        kb.setWord (kb.registerMap().userCurve (2), 0, 0x01020304u);
    };
    Window w (Config::of (M::Dorva25Usb), allOnUser3);
    ASSERT_TRUE (w.connected);
    EXPECT_EQ (w.panel().selectedIndex(), 2);
    EXPECT_EQ (w.panel().curveSelectorComponent().getText(), "User curve 3");
    EXPECT_EQ (w.surface().stroke()[3], 127 - 4);
    EXPECT_EQ (w.panel().hintLabel().getText(), "Drag to draw the velocity curve");
}

TEST (VelocityCurvesPanel, AWriteRefusedByTheKeyboardLeavesTheCurveAsTheImageHoldsIt)
{
    Window w (Config::of (M::Dorva37Usb));
    ASSERT_TRUE (w.connected);
    w.chooseCurve (3);
    w.flatStroke (70);
    w.kb->addFault ({ KeyboardSimulator::FaultKind::Status, w.kb->replyCount() + 1, 5 });
    w.fireSendTimer();

    const int reg = w.map().userCurve (3);
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Dorva37 USB Param " + juce::String (reg) + " update error");
    EXPECT_EQ (w.rig.notifier.boxes[0].text, sysex::errorText (5));
    PackedCurve image {};
    for (int i = 0; i < 32; ++i)
        image[(size_t) i] = (uint32_t) w.rig.controller->imageSlot (reg)[(size_t) i];
    EXPECT_EQ (w.curves().packCurve (3), image);
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (w.curves().curve (3)));
    EXPECT_FALSE (w.surface().isSendPending());
}

TEST (VelocityCurvesPanel, ResetButtonsAndReadAll)
{
    auto prepare = [] (KeyboardSimulator& kb)
    {
        for (int i = 0; i < 32; ++i)
            kb.setWord (kb.registerMap().userCurve (1), i, 0x10101010u);
        kb.setWord (kb.registerMap().indexOf (Role::OnOffCurveValue), 0, 60);
    };
    Window w (Config::of (M::Dorva37Usb), prepare);
    ASSERT_TRUE (w.connected);
    auto& p = w.panel();
    const auto& map = w.map();

    // Reset this: the shown user curve goes back to its factory table, on screen and in the keyboard.
    w.chooseCurve (1);
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (constantCurve (0x10)));
    ASSERT_TRUE (p.resetCurveButtonComponent().isEnabled());
    w.click (p.resetCurveButtonComponent());
    EXPECT_EQ (w.keyboardCurve (map.userCurve (1)), packedOf (CurveTable().curve (1)));
    EXPECT_EQ (w.surface().stroke(), CurveTable::strokeFromCurve (CurveTable().curve (1)));
    EXPECT_FALSE (p.resetCurveButtonComponent().isEnabled());

    // Reset this on the On/Off curve: 127.
    w.chooseCurve (CurveTable::onOffSlot);
    EXPECT_EQ (p.onOffSlider().getValue(), 60);
    w.click (p.resetCurveButtonComponent());
    EXPECT_EQ (w.kb->word (map.indexOf (Role::OnOffCurveValue), 0), 127u);
    EXPECT_EQ (lineOffset (p, 127), 0);

    // Read all: what the keyboard holds now comes back.
    for (int i = 0; i < 32; ++i)
        w.kb->setWord (map.userCurve (2), i, 0x20202020u);
    w.kb->setWord (map.indexOf (Role::OnOffCurveValue), 0, 33);
    auto before = w.writes().size();
    const auto requestsBefore = w.kb->requests().size();
    w.click (p.readAllButton());
    EXPECT_TRUE (w.writesSince (before).empty());
    EXPECT_EQ (w.kb->requests().size() - requestsBefore, 7u); // 4 curves, On/Off, options, aftertouch
    EXPECT_EQ (w.curves().curve (2), constantCurve (0x20));
    EXPECT_EQ (p.onOffSlider().getValue(), 33);

    // Reset all: drawn curves, On/Off value and the aftertouch curve go back to the defaults.
    w.chooseCurve (0);
    w.flatStroke (45);
    w.click (p.resetAllButton()); // ignored while the drawing waits to be sent
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    w.settle();
    EXPECT_EQ (w.curves().curve (0), constantCurve (45));
    w.fireSendTimer();
    before = w.writes().size();
    w.click (p.resetAllButton());
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    w.settle();
    // With "Global velocity curves" on, every key goes back to the default curve too (this model's
    // default is "User curve 2", and the keys were left on "User curve 1" above).
    std::vector<int> expected { map.userCurve (0), map.userCurve (1), map.userCurve (2), map.userCurve (3),
                                map.indexOf (Role::OnOffCurveValue) };
    for (int key = 0; key < 37; ++key)
        expected.push_back (map.assignment (key));
    expected.push_back (map.indexOf (Role::GlobalAssignOptions));
    expected.push_back (map.indexOf (Role::AftertouchCurve));
    EXPECT_EQ (w.writesSince (before), expected);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (w.keyboardCurve (map.userCurve (n)), packedOf (CurveTable().curve (n)));
    EXPECT_EQ (w.kb->word (map.indexOf (Role::OnOffCurveValue), 0), 127u);
    EXPECT_EQ (p.selectedIndex(), 1);
    EXPECT_EQ (w.kb->word (map.assignment (20), 1) & 0x0F, 1u);
    EXPECT_NE (w.kb->word (map.indexOf (Role::GlobalAssignOptions), 0) & (1u << 10), 0u); // this model's default
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, ResetAllOnOldFirmwareWritesTheCurveIndexAndTheUserCurves)
{
    Window w (Config::of (M::Dorva, 1.1f, 1.4f));
    ASSERT_TRUE (w.connected);
    const auto& map = w.map();
    const auto before = w.writes().size();
    w.click (w.panel().resetAllButton());
    w.rig.notifier.answer (true); // "Reset all to default" asks first
    w.settle();
    const std::vector<int> expected { map.indexOf (Role::VelocityCurveIndex), map.userCurve (0), map.userCurve (1),
                                      map.userCurve (2), map.userCurve (3) };
    EXPECT_EQ (w.writesSince (before), expected);
    EXPECT_EQ (w.kb->word (map.indexOf (Role::VelocityCurveIndex), 0), (uint32_t) map.constants().defaultVelocityCurve);
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (VelocityCurvesPanel, ALinkThatOutlivesTheWindowKeepsStoringCurves)
{
    Window w (Config::of (M::Dorva37Usb));
    ASSERT_TRUE (w.connected);
    w.closeWindow();
    for (int i = 0; i < 32; ++i)
        w.kb->setWord (w.map().userCurve (0), i, 0x05050505u);
    w.rig.controller->startRead ({ (uint8_t) w.map().userCurve (0) });
    w.rig.pump();
    EXPECT_EQ (w.curves().curve (0), constantCurve (5));
}

} // namespace VelocityCurvesPanelTestsFile
