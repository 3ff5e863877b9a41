/*
 * Draws the program's controls and its main tab bar, and decides how wide each tab is. The tab bar
 * reaches tabWidth through getTabButtonBestWidth. Asking for tab 5 or 6 sets miscTabShown and
 * bluetoothTabShown from the owner's link, and visibleTabWidth then divides the owner's width
 * among the tabs those flags leave visible. drawTabButton reads the same width but never changes
 * the flags. A vertical slider's background turns the graphics context and leaves it turned, so
 * its thumb, drawn afterwards, lands in that same frame.
 */
#include "app/LookAndFeelCustom.h"

#include "model/RegisterMap.h"
#include "panels/PanelBackground.h"

#include <DorvaImages.h>

namespace dorva
{
namespace
{
// Below this boot-loader version tab 0 shows only the family name, not the model.
constexpr float modelNameBootLoader = 1.55f;

// Every identity lookup goes through here, so a null link reads the same wherever it is asked for.
const MidiController::Identity& identityOf (const MidiController* link)
{
    // No link reads as no keyboard identified: firmware 0.0, boot loader 100.0, Sky, 37 keys.
    static const MidiController::Identity none;
    return link != nullptr ? link->identity() : none;
}

// A null link counts as no keyboard connected.
bool keyboardConnected (const MidiController* link)
{
    return link != nullptr && link->isKeyboardConnected();
}

// A null link counts as no boot loader connected.
bool bootLoaderConnected (const MidiController* link)
{
    return link != nullptr && link->isBootLoaderConnected();
}

// The family name is compared without regard to case.
bool isFontFamilyInstalled (const juce::String& family)
{
    // The installed fonts do not change while the program runs.
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families.contains (family, true);
}

// Returns the embedded icon for tabs 0 to 8, and an invalid image for any other index so that the
// caller can skip drawing it. ImageCache keeps each decoded icon, so repeated paints do not decode
// the PNG again.
juce::Image tabIcon (int tabIndex)
{
    using namespace DorvaImages;
    const std::pair<const char*, int> icons[LookAndFeelCustom::tabCount] = {
        { tab_icon_0_png, tab_icon_0_pngSize }, { tab_icon_1_png, tab_icon_1_pngSize },
        { tab_icon_2_png, tab_icon_2_pngSize }, { tab_icon_3_png, tab_icon_3_pngSize },
        { tab_icon_4_png, tab_icon_4_pngSize }, { tab_icon_5_png, tab_icon_5_pngSize },
        { tab_icon_6_png, tab_icon_6_pngSize }, { tab_icon_7_png, tab_icon_7_pngSize },
        { tab_icon_8_png, tab_icon_8_pngSize },
    };

    if (! juce::isPositiveAndBelow (tabIndex, LookAndFeelCustom::tabCount))
        return {};

    return juce::ImageCache::getFromMemory (icons[tabIndex].first, icons[tabIndex].second);
}

// Any negative coordinate or size becomes 0. For example, a thumb sitting at the track's left end
// gives a negative fill width, which becomes a zero-width rectangle that draws nothing.
juce::Rectangle<int> clampedToPositive (int x, int y, int w, int h)
{
    return { juce::jmax (0, x), juce::jmax (0, y), juce::jmax (0, w), juce::jmax (0, h) };
}
} // namespace

// The tooltip colours are set here, not per tooltip, so every tooltip shown while this look and
// feel is in use gets them.
LookAndFeelCustom::LookAndFeelCustom()
{
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFEFEFEFE));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (orange));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF303030));

    using namespace DorvaImages;
    trackPicture = juce::ImageCache::getFromMemory (slider_track_png, slider_track_pngSize);
    thumbPicture = juce::ImageCache::getFromMemory (slider_thumb_png, slider_thumb_pngSize);
    minThumbPicture = juce::ImageCache::getFromMemory (slider_thumb_min_png, slider_thumb_min_pngSize);
    maxThumbPicture = juce::ImageCache::getFromMemory (slider_thumb_max_png, slider_thumb_max_pngSize);

    // Faces looked up for "Arial" before this look and feel existed may be cached empty.
    juce::Typeface::clearTypefaceCache();
}

// ---------------------------------------------------------------------------------------------
// Tabs

int LookAndFeelCustom::tabWidth (int tabIndex)
{
    // Only tabs 5 and 6 depend on the keyboard; every other tab just takes the shared width.
    if (tabIndex == miscTabIndex || tabIndex == bluetoothTabIndex)
    {
        const auto* link = owner != nullptr ? owner->getLink() : nullptr;
        const auto& id = identityOf (link);

        // With no keyboard, or a boot loader older than bl15, both optional tabs are hidden at
        // once. Asking for either tab is therefore enough to hide both.
        if (! keyboardConnected (link) || id.bootLoaderVersion < version::bl15)
        {
            miscTabShown = false;
            bluetoothTabShown = false;
            return 0;
        }

        // From here tab 5 is shown. Asking for tab 5 leaves bluetoothTabShown as it was, so the
        // Bluetooth tab's flag is only settled when tab 6 is asked for.
        miscTabShown = true;

        if (tabIndex == bluetoothTabIndex)
        {
            // A nonzero connection kind is the only condition that shows the Bluetooth tab.
            bluetoothTabShown = id.connectionKind != 0;

            if (! bluetoothTabShown)
                return 0;
        }
    }

    // Tabs asked for before 5 and 6 use the flags from the previous pass. This is why all nine
    // tabs must be asked for in order after a change of connection.
    return visibleTabWidth();
}

int LookAndFeelCustom::visibleTabWidth() const
{
    // At least 7 tabs always stay visible, so the division below never divides by zero.
    const int visibleTabs = tabCount - (miscTabShown ? 0 : 1) - (bluetoothTabShown ? 0 : 1);
    // With no owner the width is 0, and the result below clamps to 0.
    const int ownerWidth = owner != nullptr ? owner->getOwnerWidth() : 0;
    // 20 pixels are kept back from the owner's width. With an owner 920 wide: all 9 tabs visible
    // gives 900 / 9 = 100, 8 visible gives 112, and 7 visible gives 128. An owner narrower than 20
    // gives 0.
    return juce::jmax (0, (ownerWidth - 20) / visibleTabs);
}

std::pair<juce::String, juce::String> LookAndFeelCustom::tabCaption (int tabIndex, const MidiController* link)
{
    switch (tabIndex)
    {
        // Tab 0 names the connected device. The boot-loader check comes first, so a boot loader
        // always reads "Bootloader" whatever identity is reported.
        case 0:
        {
            const auto& id = identityOf (link);

            if (bootLoaderConnected (link))
                return { "Dorva", "Bootloader" };
            // Boot loaders older than 1.55 show only the family name, and so does the case with no
            // keyboard.
            if (! keyboardConnected (link) || id.bootLoaderVersion < modelNameBootLoader)
                return { "Dorva", {} };
            // A nonzero connection kind gives the Sky name, with the key count on the second line.
            // Any key count other than 37 reads as 25.
            if (id.connectionKind != 0)
                return { "Dorva Sky", id.keyCount == 37 ? "37" : "25" };
            return { id.keyCount == 37 ? "Dorva37 USB" : "Dorva25 USB", {} };
        }
        case 1: return { "Velocity", "curves" };
        case 2: return { "Keys", "assign." };
        case 3: return { "Keys", "sensitivity" };
        case 4: return { "Timings", {} };
        case 5: return { "Misc.", {} };
        case 6: return { "Bluetooth", {} };
        case 7: return { "Help", {} };
        case 8: return { "Brenna", "website" };
        default: return {};
    }
}

// The depth argument is ignored. Because this goes through tabWidth, each layout pass of the tab
// bar also refreshes the two visibility flags.
int LookAndFeelCustom::getTabButtonBestWidth (juce::TabBarButton& button, int /*tabDepth*/)
{
    return tabWidth (button.getIndex());
}

void LookAndFeelCustom::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool /*isMouseOver*/,
                                       bool /*isMouseDown*/)
{
    // The width comes from visibleTabWidth, not tabWidth, so painting never changes which tabs are
    // shown.
    const int index = button.getIndex();
    const auto caption = tabCaption (index, owner != nullptr ? owner->getLink() : nullptr);
    const int width = visibleTabWidth();

    // Without an owner the bar's own front tab is the current one.
    const bool current = owner != nullptr ? owner->getCurrentTabIndex() == index : button.isFrontTab();
    // The current tab gets the orange strip picture; every other tab gets the plain one.
    const auto strip = current ? juce::ImageCache::getFromMemory (DorvaImages::tab_current_png,
                                                                  DorvaImages::tab_current_pngSize)
                               : juce::ImageCache::getFromMemory (DorvaImages::tab_other_png,
                                                                  DorvaImages::tab_other_pngSize);
    // Strip and icon kept at the display's pixel size (resampling them costs more than the rest).
    static CachedStrip strips[2];
    // These caches are static, so every instance of this class shares them. Index 1 of strips
    // serves the current tab and index 0 serves the rest.
    static CachedPicture icons[tabCount];
    // The strip starts 1 pixel in from the left edge and spans the tab's full depth.
    strips[current ? 1 : 0].fill (g, strip, { 1, 0, width - 1, tabDepth });

    // The icon sits at the tab's right end, tabDepth pixels in from the right, and is centred
    // vertically. With a 44-pixel depth and a 32-pixel icon it starts 6 pixels down.
    if (const auto icon = tabIcon (index); icon.isValid())
        icons[index].draw (g, icon, { width - tabDepth, (tabDepth - icon.getHeight()) / 2, icon.getWidth(),
                                      icon.getHeight() });

    g.setColour (juce::Colour (captionText));
    g.setFont (arial (15.0f));
    // A two-line caption moves its first line up 8 pixels and its second down 8. In the 44-pixel
    // box this puts their centres at 14 and 30.
    const bool twoLines = caption.second.isNotEmpty();
    const auto centred = juce::Justification::centred;
    // A caption wider than its box is narrowed a little rather than cut or ended with dots.
    g.drawFittedText (caption.first, 2, twoLines ? -8 : 0, width - tabDepth, tabDepth, centred, 1, 0.75f);

    // The second line uses the same box width, left of the icon, and the same 0.75 minimum
    // horizontal scale.
    if (twoLines)
        g.drawFittedText (caption.second, 2, 8, width - tabDepth, tabDepth, centred, 1, 0.75f);
}

// ---------------------------------------------------------------------------------------------
// Fonts

juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const juce::Font& font)
{
    // This only swaps in a substitute when Arial itself is not installed; an installed Arial is
    // used as it is.
    if (font.getTypefaceName() == "Arial" && ! isFontFamilyInstalled ("Arial"))
    {
        // Liberation Sans is preferred over the platform's default sans-serif face. The requested
        // size and style are kept because the font is copied.
        juce::Font substitute (font);
        substitute.setTypefaceName (isFontFamilyInstalled ("Liberation Sans")
                                        ? juce::String ("Liberation Sans")
                                        : juce::Font::getDefaultSansSerifFontName());
        return LookAndFeel_V3::getTypefaceForFont (substitute);
    }

    return LookAndFeel_V3::getTypefaceForFont (font);
}

// Pop-up menu items and combo boxes use the same 14.5-pixel Arial that drawPopupMenuItem sets
// explicitly.
juce::Font LookAndFeelCustom::getPopupMenuFont() { return arial (14.5f); }

juce::Font LookAndFeelCustom::getComboBoxFont (juce::ComboBox&) { return arial (14.5f); }

// ---------------------------------------------------------------------------------------------
// Buttons

void LookAndFeelCustom::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The button's own colour is ignored: every text button looks the same.
    juce::uint32 face = buttonFace;

    // The states are checked in order: disabled, then pressed, then hovered. A disabled button
    // therefore never turns orange, even while pressed.
    if (! button.isEnabled())
        face = buttonFaceDisabled;
    else if (shouldDrawButtonAsDown)
        face = orange;
    else if (shouldDrawButtonAsHighlighted)
        face = orangeHover;

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    g.setColour (juce::Colour (face));
    // The face is inset 2 pixels with a 4-pixel corner radius. The 2-pixel outline below follows
    // the full bounds with a 6-pixel radius.
    g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f);
    g.setColour (juce::Colour (buttonOutline));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 6.0f, 2.0f);
}

void LookAndFeelCustom::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // Graphics::setOpacity changes the alpha of the current colour, so it has to follow each
    // setColour. The lambda below pairs them, so a disabled toggle is dimmed to 0.7 in all three
    // colours.
    const float opacity = button.isEnabled() ? 1.0f : 0.7f;
    const auto use = [&g, opacity] (juce::uint32 argb)
    {
        g.setColour (juce::Colour (argb));
        g.setOpacity (opacity);
    };

    use (darkGrey);
    g.setFont (arial (14.5f));
    // The 1-pixel frame spans 0 to 17. The 14-pixel fill below spans 2 to 15, leaving a 1-pixel
    // gap between fill and frame.
    g.drawRect (0, 2, 18, 18, 1);
    g.drawText (button.getButtonText(), 24, 0, button.getWidth(), button.getHeight(),
                juce::Justification::left, true);

    use (lightGrey);
    g.fillRect (2, 4, 14, 14);

    // A ticked box is painted orange over the light grey.
    if (button.getToggleState())
    {
        use (orange);
        g.fillRect (2, 4, 14, 14);
    }
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

void LookAndFeelCustom::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (lightGrey));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (darkGrey));
    // The frame is 2 pixels thick and drawn inside the menu's bounds.
    g.drawRect (0, 0, width, height, 2);
}

void LookAndFeelCustom::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                           bool isActive, bool isHighlighted, bool isTicked, bool,
                                           const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour*)
{
    // Separators, sub-menu arrows, shortcuts and icons are not drawn: only the bar and the text.
    const int w = area.getWidth();
    const int h = area.getHeight();

    // A ticked item stays full orange even under the mouse. A highlighted item that is not ticked
    // gets the translucent orange.
    if (isTicked || isHighlighted)
    {
        g.setColour (juce::Colour (isTicked ? orange : orangeHover));
        g.fillRect (area.getX() + 2, area.getY() + 1, w - 4, h - 2);
    }

    // Inactive items keep their text but draw it in dark grey.
    g.setColour (juce::Colour (isActive ? activeText : darkGrey));
    g.setFont (arial (14.5f));
    // The integer halving happens before the 7.25 is subtracted. For a 24-pixel item this gives 11
    // - 7.25 = 3.75, truncated to 3.
    const int textTop = (int) ((float) ((h - 2) / 2) - 7.25f);
    g.drawText (text, area.getX() + 2, area.getY() + textTop, w - 4, h - 2, juce::Justification::centred,
                false);
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

void LookAndFeelCustom::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();

    g.setColour (juce::Colour (enabled ? lightGrey : comboFaceDisabled));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (darkGrey));
    g.drawRect (0, 0, width, height, 2);
    // A 1-pixel line separates the text from the arrow button at buttonX.
    g.drawLine ((float) buttonX, (float) buttonY, (float) buttonX, (float) (buttonY + buttonH));

    juce::Path arrow;
    // The triangle points down and spans the middle three fifths of the button. With buttonX 100,
    // buttonW 20 and buttonH 24, its corners are (104, 6), (110, 18) and (116, 6).
    arrow.addTriangle ((float) (buttonX + buttonW / 5), (float) (buttonH / 4),
                       (float) (buttonX + buttonW / 2), (float) (buttonH - buttonH / 4),
                       (float) (buttonX + buttonW - buttonW / 5), (float) (buttonH / 4));

    juce::uint32 arrowColour = darkGrey;

    // A pressed button or an open pop-up always shows orange. The hover colour is only used when
    // the box is enabled.
    if (isButtonDown || box.isPopupActive())
        arrowColour = orange;
    else if (enabled && isMouseOverComboBox (box))
        arrowColour = orangeHover;

    g.setColour (juce::Colour (arrowColour));
    g.fillPath (arrow);
}

// ---------------------------------------------------------------------------------------------
// Linear sliders

void LookAndFeelCustom::drawLinearSliderBackground (juce::Graphics& g, int x, int /*y*/, int width,
                                                    int height, float sliderPos, float minSliderPos,
                                                    float maxSliderPos, juce::Slider::SliderStyle style,
                                                    juce::Slider& slider)
{
    const float opacity = slider.isEnabled() ? 1.0f : 0.7f;

    // Vertical sliders are drawn as horizontal ones in a frame turned a quarter turn; the thumb
    // is drawn in the same frame, so the transform is deliberately left in place.
    if (style == juce::Slider::LinearVertical)
    {
        // The frame is turned by a quarter turn and then shifted so that the turned track lands
        // inside the slider's bounds. Width and height are swapped so that the code below can
        // treat the track as horizontal.
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                            .translated ((float) width, (float) (x + 11)));
        std::swap (width, height);
    }

    const int trackHeight = trackPicture.getHeight();
    // The track picture is centred across the slider's thickness, and its height sets the
    // thickness of the track.
    const int trackTop = (height - trackHeight) / 2;

    g.setTiledImageFill (trackPicture, x, trackTop, opacity);
    g.fillRoundedRectangle ((float) x, (float) trackTop, (float) width, (float) trackHeight, 6.0f);

    const int halfThumb = thumbPicture.getWidth() / 2;
    const int pos = (int) sliderPos;
    juce::Rectangle<int> filled;

    switch (style)
    {
        case juce::Slider::LinearHorizontal:
            // The fill starts 2 pixels inside the track and stops half a thumb short of sliderPos.
            // For example, with a 20-pixel-wide thumb and sliderPos 110, the fill is 100 pixels
            // wide.
            filled = clampedToPositive (x + 2, trackTop + 2, pos - halfThumb, trackHeight - 4);
            break;

        case juce::Slider::LinearVertical:
        {
            const int left = pos - halfThumb + 4;
            // In the turned frame, the fill runs from just past the thumb to 2 pixels short of the
            // track's far end.
            filled = clampedToPositive (left, trackTop + 2, width - left - 2, trackHeight - 4);
            break;
        }

        case juce::Slider::TwoValueHorizontal:
        {
            int left = (int) minSliderPos;
            // A minimum thumb at the track's start is moved in 2 pixels, so the fill stays inside
            // the rounded track.
            if (minSliderPos == (float) x)
                left += 2;

            int w = (int) maxSliderPos - left;
            // When the thumbs span the whole width, the fill is made 2 pixels narrower to keep its
            // far end inside the track as well.
            if (maxSliderPos - minSliderPos >= (float) width)
                w -= 2;

            filled = clampedToPositive (left, trackTop + 2, w, trackHeight - 4);
            break;
        }

        default:
            // Any other style gets the track only, with no orange fill.
            return;
    }

    g.setColour (juce::Colour (orangeFill));
    g.fillRect (filled);
}

void LookAndFeelCustom::drawLinearSliderThumb (juce::Graphics& g, int /*x*/, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The opacity is set once, and every drawImage call below uses it.
    g.setOpacity (slider.isEnabled() ? 1.0f : 0.7f);

    const auto draw = [&g] (const juce::Image& picture, float left, float top, float w, float h)
    { g.drawImage (picture, { left, top, w, h }, juce::RectanglePlacement::stretchToFit); };

    const int thumbW = thumbPicture.getWidth();
    const int thumbH = thumbPicture.getHeight();
    const int pos = (int) sliderPos;

    switch (style)
    {
        case juce::Slider::LinearHorizontal:
            // The horizontal thumb is centred on the slider position and drawn at the top.
            draw (thumbPicture, (float) (pos - thumbW / 2), 0.0f, (float) thumbW, (float) thumbH);
            break;

        case juce::Slider::LinearVertical:
            // Still in the turned frame left by the background; width is the unexchanged one.
            draw (thumbPicture, (float) (pos - y) - (float) thumbW / 2.4f, (float) (width - thumbH),
                  (float) (int) ((float) thumbW / 1.2f), (float) thumbH);
            break;

        case juce::Slider::TwoValueHorizontal:
        {
            const int minPos = (int) minSliderPos;
            const int maxPos = (int) maxSliderPos;
            const int minW = minThumbPicture.getWidth(), minH = minThumbPicture.getHeight();
            const int maxW = maxThumbPicture.getWidth(), maxH = maxThumbPicture.getHeight();

            // The minimum thumb hangs 2 pixels below the top, and the maximum thumb sits on the
            // bottom edge. Each is centred on its truncated position.
            draw (minThumbPicture, (float) (minPos - minW / 2), 2.0f, (float) minW, (float) minH);
            draw (maxThumbPicture, (float) (maxPos - maxW / 2), (float) (height - maxH), (float) maxW,
                  (float) maxH);

            // The owner is told after both thumbs are drawn, with the same truncated positions, so
            // it can move the labels during this paint.
            if (owner != nullptr && owner->isMinMaxSlider (slider))
                owner->minMaxThumbsPainted (slider, minPos, maxPos);
            break;
        }

        default:
            break;
    }
}

} // namespace dorva
