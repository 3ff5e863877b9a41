#pragma once

#include "model/RegisterMap.h"
#include "panels/PanelBackground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace dorva
{

class AssignmentsPanel;

// The picture of the connected keyboard on the Assignments tab: a drawing of the keyboard with a
// transparent button over every assignable control, a marker per control, the transpose strip, the
// octave-function marker and a legend. Clicking a control selects it on the panel; dragging
// anywhere scrolls the picture inside the panel's viewport.
class AssignmentsKeyboardView : public juce::Component, public juce::Button::Listener
{
public:
    // Where everything lies, in component coordinates of the 37-key layout. The artwork generator
    // draws the keyboard pictures from the same numbers, so the keys sit under their buttons.
    struct Layout
    {
        static constexpr int height = 336;
        static constexpr int whiteKeyCount = 22, blackKeyCount = 15;
        static constexpr int whiteKeys[whiteKeyCount] = { 0,  2,  4,  5,  7,  9,  11, 12, 14, 16, 17,
                                                          19, 21, 23, 24, 26, 28, 29, 31, 33, 35, 36 };
        static constexpr int whiteX[whiteKeyCount] = { 110, 161, 212, 265, 314, 365, 417, 469,
                                                       520, 571, 623, 673, 725, 776, 826, 881,
                                                       932, 984, 1034, 1085, 1137, 1188 };
        static constexpr int blackKeys[blackKeyCount] = { 1, 3, 6, 8, 10, 13, 15, 18, 20, 22, 25, 27, 30, 32, 34 };
        static constexpr int blackX[blackKeyCount] = { 140, 201, 291, 349, 408, 498, 559, 651,
                                                       709, 767, 859, 920, 1011, 1069, 1128 };
        static constexpr int whiteY = 33, whiteW = 47, whiteH = 260, whiteMarkerY = 271;
        static constexpr int blackY = 21, blackW = 28, blackH = 180, blackMarkerY = 165;
        static constexpr int markerW = 24, markerH = 16;
        static constexpr int sideX = 55, sideW = 43, sideH = 23, sideMarkerX = 51;
        static constexpr int pedalY = 95, pedalSize = 100, pedalTitleY = 65, pedalMarkerY = 76;

        static bool isBlackKey (int key) { return ((1 << (key % 12)) & 0x54A) != 0; }
        static juce::Rectangle<int> keyBounds (int key);
        static juce::Rectangle<int> keyMarkerBounds (int key);
        // Side buttons by control ID (PitchMinus ... Sustain, not the pedals).
        static int sideButtonY (int id)
        {
            return id == controlId::octUp ? 34 : id == controlId::octDown ? 69 : id == controlId::mod ? 124
                 : id == controlId::pitchPlus ? 179 : id == controlId::pitchMinus ? 213 : id == controlId::sustain ? 268 : 0;
        }
        static int sideMarkerY (int id)
        {
            return id == controlId::octUp ? 37 : id == controlId::octDown ? 71 : id == controlId::mod ? 126
                 : id == controlId::pitchPlus ? 181 : id == controlId::pitchMinus ? 216 : id == controlId::sustain ? 271 : 0;
        }
        static juce::Rectangle<int> pedalBounds (int controlId, int keys);
        static juce::Rectangle<int> pedalTitleBounds (int controlId, int keys);
        static juce::Rectangle<int> pedalMarkerBounds (int controlId, int keys);
        // The box the keyboard drawing is fitted into, and the Pitch-functions overlay's box.
        static juce::Rectangle<int> pictureBox (int keys) { return keys == 37 ? juce::Rectangle<int> (39, 22, 1214, 296) : juce::Rectangle<int> (34, 22, 862, 296); }
        static juce::Rectangle<int> overlayBox (int keys) { return { keys == 37 ? 35 : 34, 22, 862, 296 }; }
        static int width (int keys, bool pedalPort) { return keys == 37 ? (pedalPort ? 1610 : 1250) : (pedalPort ? 1230 : 888); }
    };

    // A control's button: transparent until selected. It remembers the viewport position at mouse
    // down and whether the mouse was dragged since, so that a drag scrolls instead of selecting.
    class ImageButtonDraggable : public juce::ImageButton
    {
    public:
        ImageButtonDraggable (AssignmentsKeyboardView& owner, int controlId);
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        bool wasDragged() const { return dragged; }
        void setPicture (const juce::Image& picture);
        // As an image button draws itself, from a copy of the picture at the display's pixel size.
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        const int controlId;

    private:
        AssignmentsKeyboardView& graphics;
        bool dragged = false;
        CachedPicture pictureLayer;
    };

    // A control's marker ("•" unsaved, "o" not the default). A click on it counts as a click on its
    // button; a drag scrolls.
    class LabelDraggable : public juce::Label
    {
    public:
        LabelDraggable (AssignmentsKeyboardView& owner, ImageButtonDraggable* button);
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        ImageButtonDraggable* button() const { return linkedButton; }

    private:
        AssignmentsKeyboardView& graphics;
        ImageButtonDraggable* const linkedButton;
        bool dragged = false;
    };

    static constexpr int motionSensorCount = 3;

    explicit AssignmentsKeyboardView (AssignmentsPanel& panel);
    ~AssignmentsKeyboardView() override;

    // Size, picture and visible controls for the identified keyboard. showControls is false for
    // firmware that keeps no per-control assignments. Clears every selection picture.
    void updateForModel (const RegisterMap& map, bool showControls);

    // By control index of the current model; null outside it.
    juce::Label* markerLabel (int controlIndex) const;
    ImageButtonDraggable* controlButton (int controlIndex) const;
    ImageButtonDraggable* buttonForId (int controlId) const;
    LabelDraggable* markerForId (int controlId) const;
    // Selected-state picture of a control.
    juce::Image selectedPicture (int controlIndex) const;
    void showSelected (int controlIndex, bool selected);
    void clearSelectionPictures();

    void showTranspose (bool on);
    // "x" when OctUp or OctDown does not hold its default record.
    void setOctaveMarker (bool octaveFunctionReplaced);
    void setPitchFunctionsShown (bool shown);

    juce::Label& octaveMarker() { return octaveLabel; }
    juce::Label& transposeLabel() { return transposeText; }
    juce::ImageButton& transposeButton() { return transposeStrip; }
    bool pitchFunctionsShown() const { return pitchOverlay; }
    int keyCount() const { return layoutMap.keyCount(); }

    void paint (juce::Graphics& g) override;
    // The area the keyboard picture covers with opaque pixels at a display scale (its composite
    // made now, if it was not), so that the panel need not paint its background there.
    juce::Rectangle<int> opaqueArea (float scale);
    void buttonClicked (juce::Button* button) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    // Scrolling by dragging, shared by the picture, its buttons and its markers.
    void beginDrag (const juce::MouseEvent& e);
    // True once the mouse has moved since beginDrag; the view follows it.
    bool dragTo (const juce::MouseEvent& e);
    void markerClicked (ImageButtonDraggable* button);

private:
    juce::Viewport* viewport() const;
    void placePedals (int keys);
    void drawPictures (juce::Graphics& g) const;

    AssignmentsPanel& panel;
    RegisterMap layoutMap; // a copy: the graphics never reach back into the link
    std::array<std::unique_ptr<ImageButtonDraggable>, controlId::count> buttons;
    std::array<std::unique_ptr<LabelDraggable>, controlId::count> markers;
    std::array<std::unique_ptr<ImageButtonDraggable>, motionSensorCount> motionButtons;
    std::array<std::unique_ptr<juce::Label>, motionSensorCount> motionLabels;
    juce::Label anaPedalTitle, digPedalTitle;
    juce::ImageButton transposeStrip;
    juce::Label transposeText, octaveLabel;
    juce::Label legendOctave, legendUnsaved, legendNotDefault;
    bool pitchOverlay = false;

    // The pictures drawn at the component's size, kept until the model, the overlay, the size or
    // the display scale changes: scaling the keyboard drawing is most of this view's paint time.
    struct Composite
    {
        juce::Image image;
        int keys = 0, width = 0;
        bool overlay = false;
        float scale = 0.0f;
    };
    Composite composite;
    void prepareComposite (float scale);
    CachedPicture compositeLayer; // the composite in tiles, opaque ones without alpha

    int dragStartViewX = 0;
    int dragStartScreenX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssignmentsKeyboardView)
};

} // namespace dorva
