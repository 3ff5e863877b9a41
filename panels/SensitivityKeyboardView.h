#pragma once

#include "model/SensitivityModel.h"
#include "panels/PanelBackground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace dorva
{

class SensitivityPanel;

// The keyboard picture of the sensitivity tab: keys, touch buttons and (on pedal-port keyboards)
// the expression pedal, each with its gain label. Clicking a control selects it for the panel's
// gain slider; while the tab shows, played controls light their labels with the level just played.
// The pedal area also holds the pedal-offset slider and the pedal calibration.
class SensitivityKeyboardView : public juce::Component,
                            public juce::Timer,
                            public juce::Button::Listener,
                            public juce::Slider::Listener
{
public:
    static constexpr int liveLevelMs = 1500;
    static constexpr int noLiveControl = 255;

    // A control's image button. A press and release without moving is a click; dragging pans the
    // picture inside its viewport.
    class ImageButtonDraggable : public juce::ImageButton
    {
    public:
        explicit ImageButtonDraggable (SensitivityKeyboardView& owner);
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        // As an image button draws itself, from a copy of the highlight at the display's pixel size.
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void setHighlighted (bool shown) { highlighted = shown; }

    private:
        SensitivityKeyboardView& picture;
        bool dragged = false;
        bool highlighted = false; // the selected-state picture shows fully
        CachedPicture highlightLayer;
    };

    explicit SensitivityKeyboardView (SensitivityPanel& panel);
    ~SensitivityKeyboardView() override;

    // The panel's operations on the picture.
    void configureForModel();
    void resetGains();
    void selectAll();
    void deselectAll();
    void updateGainLabel (int control);
    void refreshGainLabels();
    int pedalOffset() const { return (int) offsetSlider.getValue(); }
    void setPedalOffset (int offset);
    void setControlsEnabled (bool enabled); // key, touch and pedal buttons and the offset slider

    // A level played on the keyboard (the link calls this while the tab shows).
    void showLiveLevel (int control, int percent);
    int liveControl() const { return live; }
    void timerCallback() override; // the live level's time is up

    // Clicks.
    void toggleControl (int control);
    void calibrateClicked();
    const PedalCalibration& calibration() const { return calibrationState; }
    // The keyboard went away: a running calibration ends without writing anything.
    void abandonCalibration();

    void paint (juce::Graphics& g) override;
    // The area the keyboard picture covers with opaque pixels at a display scale (its copy made
    // now, if it was not), so that the panel need not paint its background there.
    juce::Rectangle<int> opaqueArea (float scale);
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    // Parts, for the panel and for tests.
    juce::Label* labelFor (int control) const;
    ImageButtonDraggable* buttonFor (int control) const;
    juce::Slider& offsetSliderComponent() { return offsetSlider; }
    juce::TextButton& calibrateButtonComponent() { return calibrateButton; }
    juce::GroupComponent& pedalGroupComponent() { return pedalGroup; }
    bool pedalAreaShown() const { return pedalArea; }

private:
    void beginDrag();
    void dragBy (int distance);
    int controlOfButtonName (const juce::String& name) const;
    juce::Image selectedImageFor (int control) const;
    void showSelected (int control, bool selected);
    static void showSelectedImage (ImageButtonDraggable& button, const juce::Image& image, bool selected);
    bool offsetUsed() const; // the keyboard keeps a pedal offset (firmware above 1.65)
    void setLabel (int control, const juce::String& text, juce::Colour colour);
    void layOutControls();
    juce::Rectangle<int> photoArea() const;
    void writePedal (int offset, int gain);
    void finishCalibration (bool withRestore);
    void calibrationBoxClosed();

    SensitivityPanel& owner;

    // Keys 0 ... 36, then PitchMinus, PitchPlus, Mod, AnaPedal (the picture's own order).
    static constexpr int pictureControls = 41;
    std::vector<std::unique_ptr<ImageButtonDraggable>> buttons;
    std::vector<std::unique_ptr<juce::Label>> labels;

    juce::GroupComponent pedalGroup;
    juce::Label offsetTitle;
    juce::Slider offsetSlider;
    juce::TextButton calibrateButton;

    juce::Image photo, pedalImage;
    CachedPicture photoLayer, pedalLayer; // both kept at the display's pixel size
    int keys = 37;
    bool pedalArea = true;
    int live = noLiveControl;
    int dragStartX = 0;

    PedalCalibration calibrationState;
    bool calibrationStarting = false;
    int previousOffset = 10, previousGain = GainModel::pedalDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SensitivityKeyboardView)
};

} // namespace dorva
