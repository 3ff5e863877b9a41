#pragma once

#include "link/KeyboardLink.h"
#include "panels/PanelBackground.h"
#include "model/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace dorva
{

// The program's appearance: light-grey controls with dark-grey outlines, orange for whatever is
// pressed, selected or filled, and a dark tab bar with an icon and a two-line caption per tab.
// Besides drawing, it decides the width of every tab of the main tab bar, and with it whether the
// Misc and Bluetooth tabs are shown at all.
class DorvaLookAndFeel : public juce::LookAndFeel_V3
{
public:
    // What the look and feel needs from the component that owns it (the main content).
    class Owner
    {
    public:
        virtual ~Owner() = default;

        // The owner's width; the tab widths are shared out of it.
        virtual int getOwnerWidth() const = 0;
        // The current tab of the owner's tab bar; that tab gets the orange strip.
        virtual int getCurrentTabIndex() const = 0;
        // The keyboard link, or null (then no keyboard counts as identified).
        virtual const KeyboardLink* getLink() const = 0;

        // True for the Assignments panel's Min & Max slider.
        virtual bool isMinMaxSlider (const juce::Slider&) const { return false; }
        // Called each time that slider's thumbs have been painted, so that the owner can move the
        // Min and Max labels after them. minPosition and maxPosition are the slider's minimum and
        // maximum thumb positions as the slider passes them for drawing (pixels from the slider's
        // left edge), truncated to integers. The labels go to slider x + minPosition + 10 and
        // slider x + maxPosition - Max label width - 10.
        virtual void minMaxThumbsPainted (juce::Slider&, int /*minPosition*/, int /*maxPosition*/) {}
    };

    static constexpr int tabCount = 9;
    static constexpr int miscTabIndex = 5;
    static constexpr int bluetoothTabIndex = 6;
    static constexpr int tabDepth = 44;

    static constexpr juce::uint32 orange = palette::orange;
    static constexpr juce::uint32 orangeHover = palette::withAlpha (palette::orange, 0x70);
    // A button under the mouse: the translucent orange over the white face, opaque, so that the
    // dark panel behind never shows through under the button's black text.
    static constexpr juce::uint32 buttonFaceHover = 0xFFFEC18E;
    static constexpr juce::uint32 orangeFill = palette::withAlpha (palette::orange, 0x80);
    static constexpr juce::uint32 buttonFace = 0xFFFEFEFE;
    static constexpr juce::uint32 buttonFaceDisabled = palette::paleGrey;
    static constexpr juce::uint32 buttonOutline = palette::paleGrey;
    static constexpr juce::uint32 lightGrey = palette::lightGrey;
    static constexpr juce::uint32 comboFaceDisabled = 0x70A0A0A0;
    static constexpr juce::uint32 darkGrey = palette::darkGrey;
    static constexpr juce::uint32 scrollTrack = 0xFF2A2C30;
    static constexpr juce::uint32 activeText = palette::black;
    static constexpr juce::uint32 captionText = palette::white;

    DorvaLookAndFeel();

    void setOwner (Owner* newOwner) { owner = newOwner; }
    Owner* getOwner() const { return owner; }

    // The width of tab tabIndex of the main tab bar; 0 for a hidden tab. Asking for tab 5 or 6
    // updates the two flags below from the link's state; the other tabs only read them, so after a
    // change of connection ask for all nine (in index order) before the tab bar lays itself out.
    int tabWidth (int tabIndex);

    // How the owner's width (less 20 pixels) is shared among the visible tabs with the flags as
    // they are now: each tab gets its caption's wider line, captionPadding on both sides and the
    // icon; the caption font is made smaller (down to minimumCaptionHeight) until all fit, and
    // what is left over is shared evenly.
    struct TabLayout
    {
        std::array<int, tabCount> widths {};
        float captionHeight = 15.0f;
    };
    TabLayout tabLayout() const;

    static constexpr int captionPadding = 6;
    static constexpr float captionHeight = 15.0f, minimumCaptionHeight = 12.0f;

    // The two caption lines of a tab (the second may be empty); empty for an unknown index.
    static std::pair<juce::String, juce::String> tabCaption (int tabIndex, const KeyboardLink* link);

    bool isMiscTabShown() const { return miscTabShown; }
    bool isBluetoothTabShown() const { return bluetoothTabShown; }

    // "Arial" and the default sans-serif face are the built-in face (platform/Typefaces.h), so text
    // looks the same on every machine; everything else goes to the base.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    // The font of every text this look and feel draws, at the given height.
    static juce::Font arial (float height) { return juce::Font ("Arial", height, juce::Font::plain); }

    // Buttons
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // Pop-up menus
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    // Combo boxes
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    // Linear sliders
    void drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                     juce::Slider& slider) override;
    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                juce::Slider& slider) override;

    // Scroll bars: a dark track with a light thumb, so that a picture wider than its view shows
    // that there is more of it.
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    // Alert boxes: the icon inside the box, at the left of the text (the base draws it half
    // outside the box's top-left corner).
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    // Where drawAlertBox puts the icon, in the alert window's coordinates: left of the text
    // (which starts 80 pixels right of textArea's left edge) and above the buttons.
    static juce::Rectangle<float> alertIconArea (const juce::AlertWindow& alert,
                                                 const juce::Rectangle<int>& textArea);

    // Tab bar
    int getTabButtonBestWidth (juce::TabBarButton& button, int depth) override;
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                        bool isMouseDown) override;

protected:
    // Whether the mouse is over the combo box or one of its children (its text label).
    virtual bool isMouseOverComboBox (const juce::ComboBox& box) const { return box.isMouseOver (true); }

private:
    juce::Image trackPicture, thumbPicture, minThumbPicture, maxThumbPicture;
    // The horizontal slider tracks drawn so far, one per size and opacity (the last few).
    struct TrackLayer
    {
        juce::String key;
        CachedDrawing drawing;
    };
    static constexpr size_t maxTrackLayers = 16;
    std::vector<std::unique_ptr<TrackLayer>> trackLayers;
    Owner* owner = nullptr;
    // The last tab layout and what it was made from (the captions are measured only when one of
    // these changes).
    mutable TabLayout cachedLayout;
    mutable juce::String cachedLayoutKey;
    bool miscTabShown = false;
    bool bluetoothTabShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DorvaLookAndFeel)
};

} // namespace dorva
