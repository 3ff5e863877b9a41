#pragma once

#include "model/CurveTable.h"
#include "model/RegisterOwner.h"
#include "panels/ConfigPanel.h"
#include "panels/PanelBackground.h"

#include <vector>

namespace dorva
{

class KeyboardLink;

// The Velocity curves tab: one curve of the link's curve table at a time on a square drawing
// surface. User curves (and the aftertouch user curve) are redrawn with the mouse, the On/Off curve
// is set with a slider; each edit is written to the keyboard once the control rests. The panel owns
// the curve registers (the user curves, VelocityCurveIndex, OnOffCurveValue, AftertouchCurve).
class VelocityCurvesPanel : public ConfigPanel,
                            public juce::Button::Listener,
                            public juce::ComboBox::Listener,
                            public RegisterOwner
{
public:
    enum class Mode
    {
        Keys = 0,
        Aftertouch = 1,
    };

    // The drawing surface: shows the selected curve and records a freehand stroke over a 128 x 128
    // grid of 4 x 4 pixel cells. A finished stroke is written 1250 ms (five 250 ms ticks) after the
    // mouse is released; a new stroke on the same curve within that time replaces it and the delay
    // starts again. While the mouse is over the grid, the point under it is shown in a corner.
    class CurveDrawComponent : public juce::Component, public juce::Timer
    {
    public:
        static constexpr int width = 800, height = 532;
        static constexpr int tickMs = 250, sendDelayTicks = 5;
        static constexpr int left = 143, top = 9, right = 655, bottom = 521; // the drawing area
        static constexpr int cell = 4;
        static constexpr const char* inputTitle = "Input velocity";
        static constexpr const char* outputTitle = "Output velocity";

        explicit CurveDrawComponent (VelocityCurvesPanel& owner);

        // Shows a curve: its rows become the stroke, drawn as a line.
        void showStroke (const Stroke& rows);
        // The corner text for a point of the grid: "In 64 → Out 80".
        static juce::String valueText (int input, int output);

        void paint (juce::Graphics& g) override;
        // The area the grid covers with opaque pixels at a display scale (its picture made now, if
        // it was not), so that the panel need not paint its background there.
        juce::Rectangle<int> opaqueArea (float scale);
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void timerCallback() override; // one tick of the send delay
        // A stroke waiting for its delay is written at once (before a read, or a stroke elsewhere).
        void sendNow();

        const Stroke& stroke() const { return rows; }
        bool isDrawing() const { return drawing; }
        bool isComplete() const { return complete; }
        bool isSendPending() const { return registerToSend != 255; }
        int pendingRegister() const { return registerToSend; }
        int ticksWaited() const { return ticks; }
        juce::Label& pointLabel() { return valueLabel; }

    private:
        void drawAxes (juce::Graphics& g) const;
        void prepareAxes (float scale);
        void showValueAt (juce::Point<int> p);
        // A waiting stroke whose delay a press interrupted counts its delay again.
        void resumePendingSend();

        VelocityCurvesPanel& panel;
        Stroke rows {};
        bool drawing = false, complete = false, modified = false;
        juce::Point<int> downPosition;
        juce::Point<int> lastCell { -1, -1 };
        int registerToSend = 255; // remembered at mouse-up; 255 = nothing to send
        int ticks = 0;
        juce::Label valueLabel;
        juce::Image axes; // grid and axis titles at the display's pixel size
        float axesScale = 0.0f;
        CachedPicture axesLayer;
    };

    // The On/Off slider: a bar across the surface at the On/Off value, dragged by its knob at the
    // right end, with the value in a tag at the left. Bar, tag and knob are centred on the line the
    // surface draws for the value, and the bar is as thick as that line. The value is written
    // 500 ms after the knob is released.
    class OnOffCurveDragComponent : public juce::Component, public juce::Timer
    {
    public:
        static constexpr int width = 622, height = 52;
        static constexpr int sendDelayMs = 500;
        static constexpr int panelX = 174;
        // Where the surface sits in a 980 x 680 panel; the slider keeps its place relative to it.
        static constexpr int surfaceX = 90, surfaceY = 65;
        // The y of the bar's middle in this component, and the surface's line for a row.
        static constexpr int lineY = 26;
        static constexpr int surfaceLineY (int row) { return CurveDrawComponent::cell * row + 12; }
        // Top for a value in a 980 x 680 panel: the bar's middle on the surface's line for the
        // value (row 127 - value): 51 for 127, 555 for 1.
        static constexpr int topForValue (int v) { return surfaceY + surfaceLineY (127 - v) - lineY; }

        explicit OnOffCurveDragComponent (VelocityCurvesPanel& owner);

        int getValue() const { return value; }
        // Sets the value (1 ... 127) and its label without sending anything.
        void setValue (int newValue);
        // Moves the component so that its bar sits at the value (or at 127).
        void placeAt (int shownValue);
        // The drawing surface's offset from its place in a 980 x 680 panel (the tab bar gives the
        // panel a little less room).
        void setSurfaceOffset (juce::Point<int> offset) { surfaceOffset = offset; }

        bool hitTest (int x, int y) override; // only the knob takes the mouse
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void timerCallback() override;

        bool isSendPending() const { return isTimerRunning(); }
        int pendingRegister() const { return registerToSend; }
        juce::Label& valueLabel() { return label; }

        // The parts of the slider picture (the tag with the value, the knob) and where they are drawn
        // in this component: both centred on the bar.
        static juce::Rectangle<int> tagSource() { return { 0, 8, 53, 33 }; }
        static juce::Rectangle<int> knobSource() { return { 575, 4, 47, 49 }; }
        static constexpr int tagSourceMiddle = 25, knobSourceMiddle = 29;
        static juce::Rectangle<int> tagArea()
        {
            return tagSource().withY (lineY - (tagSourceMiddle - tagSource().getY()));
        }
        static juce::Rectangle<int> knobArea()
        {
            return knobSource().withY (lineY - (knobSourceMiddle - knobSource().getY()));
        }

    private:
        static bool inKnob (juce::Point<int> p) { return knobArea().contains (p); }

        VelocityCurvesPanel& panel;
        int value = CurveTable::defaultOnOffValue;
        bool dragging = false, dragged = false;
        int topAtMouseDown = 0;
        juce::Point<int> surfaceOffset;
        juce::Label label;
        juce::Image picture;
        CachedPicture pictureLayer;
        int registerToSend = 255;
    };

    explicit VelocityCurvesPanel (PanelHost* host);
    ~VelocityCurvesPanel() override;

    // Takes the curve registers over from the link's built-in owner; called once the window has
    // its link.
    void connectToLink();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // After a keyboard was identified: On/Off slider and aftertouch mode by firmware.
    void adaptToKeyboard();
    // Back to the defaults (the constructor and "Reset all to default").
    void setPanelDefaults();
    // Selects a curve selector item (an index of the current mode's list) without notification,
    // and shows it.
    void selectCurve (int index);
    // The selection the Assignments side implies: in aftertouch mode the "AT follows user curve"
    // option; in keys mode the one curve all keys use with global velocity curves, else Linear.
    void syncSelectionFromAssignments();
    // After a full read: the curve the assignments chose (or the model's default) is shown.
    void fullReadFinished();

    // RegisterOwner
    void fillRegister (int index, uint32_t* words, int count) override;
    void takeRegister (int index, const uint32_t* words, int count) override;
    void registerWritten (int index, int status) override;

    Mode mode() const { return modeSelector.getSelectedItemIndex() == 1 ? Mode::Aftertouch : Mode::Keys; }
    int selectedIndex() const { return curveSelector.getSelectedItemIndex(); }
    // The curve table slot shown now.
    int shownSlot() const;
    // The shown curve can be redrawn with the mouse.
    bool shownCurveEditable() const;

    // For tests and the snapshot tool.
    CurveDrawComponent& drawingSurface() { return surface; }
    OnOffCurveDragComponent& onOffSlider() { return onOff; }
    juce::ComboBox& curveSelectorComponent() { return curveSelector; }
    juce::ComboBox& modeSelectorComponent() { return modeSelector; }
    juce::Label& hintLabel() { return hint; }
    juce::TextButton& resetAllButton() { return resetAll; }
    juce::TextButton& readAllButton() { return readAll; }
    juce::TextButton& resetCurveButtonComponent() { return resetCurveButton; }

private:
    KeyboardLink* link() const;
    CurveTable& table();
    float firmware() const;
    bool keyboardLinked() const;

    void fillCurveList();
    void showCurve();
    void updateHint();
    void placeOnOffSlider();
    void setResetCurveEnabled (bool enabled);
    // The reset-curve button follows the shown curve: enabled when it can be reset and differs from
    // its default.
    void refreshResetCurveButton();
    void refreshCurveView();
    void curveSelectedByUser();
    void modeChanged();
    void resetAllToDefault();
    void readAllFromKeyboard();
    void resetShownCurve();
    void applyUpdate (const CurveRegisterUpdate& update);
    // The register that stores the shown curve; 255 for curves that are not stored.
    int registerOfShownCurve() const;
    void write (const std::vector<uint8_t>& registers, const juce::String& action = {});
    void setImageWord (int index, uint32_t word);

    // Called by the editors.
    void strokeFinished (const Stroke& completed);
    void onOffReleased (int value);

    juce::TextButton resetAll, readAll;
    juce::ComboBox curveSelector;
    juce::Label hint;
    CurveDrawComponent surface { *this };
    juce::TextButton resetCurveButton;
    juce::Label axisZero, axisMax;
    OnOffCurveDragComponent onOff { *this };
    juce::ComboBox modeSelector;

    CurveTable ownTable; // shown while there is no link
    KeyboardLink* registeredWith = nullptr; // the link whose curve registers this panel owns

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityCurvesPanel)
};

} // namespace dorva
