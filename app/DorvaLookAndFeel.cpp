/*
 * Gives the application's windows their own drawing. It covers a tab bar whose captions and widths
 * follow the connected keyboard, text buttons, tick boxes, scroll bars, alert boxes with drawn
 * icons, pop-up menus, combo boxes and picture-based sliders. A built-in face is used for "Arial"
 * and the default sans-serif font. The tab code reads the keyboard through owner->getLink().
 * tabWidth decides whether the misc and Bluetooth tabs show and records that in miscTabShown and
 * bluetoothTabShown, which tabLayout reads. tabLayout fits the visible captions to the bar and
 * caches the result, while tab faces and slider tracks keep rendered pictures redrawn only when
 * their key changes.
 */
#include "app/DorvaLookAndFeel.h"

#include "model/RegisterMap.h"
#include "panels/PanelBackground.h"
#include "platform/Typefaces.h"

#include <DorvaImages.h>

#include <algorithm>
#include <cmath>

namespace dorva
{
namespace
{
// Below this boot-loader version tab 0 shows only the family name, not the model.
constexpr float modelNameBootLoader = 1.55f;

// A reference is returned, so the fallback is a function-local static that lasts the whole program
// rather than a temporary.
const KeyboardLink::Identity& identityOf (const KeyboardLink* link)
{
    // No link reads as no keyboard identified: firmware 0.0, boot loader 100.0, Sky, 37 keys.
    static const KeyboardLink::Identity none;
    return link != nullptr ? link->identity() : none;
}

bool keyboardConnected (const KeyboardLink* link)
{
    return link != nullptr && link->isKeyboardConnected();
}

bool bootLoaderConnected (const KeyboardLink* link)
{
    return link != nullptr && link->isBootLoaderConnected();
}

juce::Image tabIcon (int tabIndex)
{
    using namespace DorvaImages;
    // Indexed by tab index. An index outside 0..tabCount-1 gives a null image, which drawTabButton
    // checks with isValid before drawing.
    const std::pair<const char*, int> icons[DorvaLookAndFeel::tabCount] = {
        { tab_icon_0_png, tab_icon_0_pngSize }, { tab_icon_1_png, tab_icon_1_pngSize },
        { tab_icon_2_png, tab_icon_2_pngSize }, { tab_icon_3_png, tab_icon_3_pngSize },
        { tab_icon_4_png, tab_icon_4_pngSize }, { tab_icon_5_png, tab_icon_5_pngSize },
        { tab_icon_6_png, tab_icon_6_pngSize }, { tab_icon_7_png, tab_icon_7_pngSize },
        { tab_icon_8_png, tab_icon_8_pngSize },
    };

    if (! juce::isPositiveAndBelow (tabIndex, DorvaLookAndFeel::tabCount))
        return {};

    return juce::ImageCache::getFromMemory (icons[tabIndex].first, icons[tabIndex].second);
}

// Negative positions or sizes become 0. A thumb at the far left makes pos - halfThumb negative, so
// the filled width is 0 and nothing is filled.
juce::Rectangle<int> clampedToPositive (int x, int y, int w, int h)
{
    return { juce::jmax (0, x), juce::jmax (0, y), juce::jmax (0, w), juce::jmax (0, h) };
}
} // namespace

DorvaLookAndFeel::DorvaLookAndFeel()
{
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xFEFEFEFE));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (orange));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xFF303030));

    using namespace DorvaImages;
    // Loaded once here. The slider code reads these pictures' sizes to lay out tracks and thumbs,
    // so they must exist before any slider paints.
    trackPicture = juce::ImageCache::getFromMemory (slider_track_png, slider_track_pngSize);
    thumbPicture = juce::ImageCache::getFromMemory (slider_thumb_png, slider_thumb_pngSize);
    minThumbPicture = juce::ImageCache::getFromMemory (slider_thumb_min_png, slider_thumb_min_pngSize);
    maxThumbPicture = juce::ImageCache::getFromMemory (slider_thumb_max_png, slider_thumb_max_pngSize);

    // Faces looked up for "Arial" before this look and feel existed may be the system's.
    juce::Typeface::clearTypefaceCache();
}

// ---------------------------------------------------------------------------------------------
// Tabs

int DorvaLookAndFeel::tabWidth (int tabIndex)
{
    // The misc and Bluetooth tabs get width 0 (hidden) without a connected keyboard or with a boot
    // loader below version::bl15. The Bluetooth tab also needs a nonzero connectionKind.
    if (tabIndex == miscTabIndex || tabIndex == bluetoothTabIndex)
    {
        const auto* link = owner != nullptr ? owner->getLink() : nullptr;
        const auto& id = identityOf (link);

        if (! keyboardConnected (link) || id.bootLoaderVersion < version::bl15)
        {
            // Both flags are cleared together so the next layout drops both tabs. The flags are
            // part of tabLayout's cache key, so the change forces a new layout.
            miscTabShown = false;
            bluetoothTabShown = false;
            return 0;
        }

        miscTabShown = true;

        if (tabIndex == bluetoothTabIndex)
        {
            bluetoothTabShown = id.connectionKind != 0;

            if (! bluetoothTabShown)
                return 0;
        }
    }

    // Every other index reads the shared layout; an index out of range is 0 wide.
    return juce::isPositiveAndBelow (tabIndex, tabCount) ? tabLayout().widths[(size_t) tabIndex] : 0;
}

DorvaLookAndFeel::TabLayout DorvaLookAndFeel::tabLayout() const
{
    const auto* link = owner != nullptr ? owner->getLink() : nullptr;
    // 20 pixels of the owner's width are kept free. Without an owner nothing is available and
    // every tab is squeezed by proportion.
    const int available = juce::jmax (0, (owner != nullptr ? owner->getOwnerWidth() : 0) - 20);
    const auto firstCaption = tabCaption (0, link);

    // Only tab 0's caption depends on the keyboard; the others are fixed.
    const auto key = juce::String (available) + (miscTabShown ? "m" : "-") + (bluetoothTabShown ? "b" : "-")
                     + firstCaption.first + "|" + firstCaption.second;
    // The key holds everything that changes the result, so an equal key returns the kept layout
    // without measuring any font.
    if (key == cachedLayoutKey)
        return cachedLayout;

    // Mirrors the two flags; a hidden tab gets natural width 0 and takes no share below.
    std::array<bool, tabCount> shown {};
    for (int i = 0; i < tabCount; ++i)
        shown[(size_t) i] = ! ((i == miscTabIndex && ! miscTabShown) || (i == bluetoothTabIndex && ! bluetoothTabShown));

    TabLayout layout;
    std::array<int, tabCount> natural {};
    int total = 0, visible = 0;
    // Font sizes are tried from captionHeight down in 0.5 steps to minimumCaptionHeight, and the
    // first that fits stops the loop. If captionHeight were 16 and the minimum 14, the sizes tried
    // would be 16, 15.5, 15, 14.5 and 14. If none fits, the last one tried is kept and total stays
    // above available.
    for (float height = captionHeight; height >= minimumCaptionHeight; height -= 0.5f)
    {
        const auto font = arial (height);
        total = visible = 0;
        for (int i = 0; i < tabCount; ++i)
        {
            natural[(size_t) i] = 0;
            if (! shown[(size_t) i])
                continue;
            const auto caption = i == 0 ? firstCaption : tabCaption (i, link);
            const float text = juce::jmax (font.getStringWidthFloat (caption.first),
                                           font.getStringWidthFloat (caption.second));
            // The wider of the two caption lines, rounded up, plus padding on both sides plus
            // tabDepth, the square at the right edge where drawTabButton puts the icon.
            natural[(size_t) i] = (int) std::ceil (text) + 2 * captionPadding + tabDepth;
            total += natural[(size_t) i];
            ++visible;
        }
        // Recorded on every pass, so it ends as the size that fit or else the smallest tried.
        layout.captionHeight = height;
        if (total <= available)
            break;
    }

    // What is left is shared evenly; a bar too narrow even for the smallest captions shares its
    // width in proportion (the captions are then narrowed as they are drawn).
    const int spare = available - total;
    int given = 0, seen = 0;
    for (int i = 0; i < tabCount; ++i)
    {
        if (natural[(size_t) i] == 0)
            continue;
        ++seen;
        // Spare pixels are shared out, with the remainder going one each to the first visible
        // tabs. With 50 spare over 7 tabs, each gets 7 and the first gets 8. When short, each tab
        // gets its proportion, computed in 64 bits so available * natural cannot overflow.
        int width = spare >= 0 ? natural[(size_t) i] + spare / visible + (seen <= spare % visible ? 1 : 0)
                               : (int) ((juce::int64) available * natural[(size_t) i] / juce::jmax (1, total));
        if (spare < 0 && seen == visible)
            width = available - given; // the last takes what rounding left
        layout.widths[(size_t) i] = width;
        given += width;
    }

    // Written from a const method, so cachedLayout and cachedLayoutKey must be mutable.
    cachedLayout = layout;
    cachedLayoutKey = key;
    return layout;
}

std::pair<juce::String, juce::String> DorvaLookAndFeel::tabCaption (int tabIndex, const KeyboardLink* link)
{
    // Tabs with an empty second string are drawn on one line.
    switch (tabIndex)
    {
        case 0:
        {
            // For tab 0 the boot loader wins, then the family name alone when there is no keyboard
            // or the boot loader is below modelNameBootLoader, then a wireless or a USB model
            // caption. Any key count other than 37 reads as 25.
            const auto& id = identityOf (link);

            if (bootLoaderConnected (link))
                return { "Dorva", "Bootloader" };
            if (! keyboardConnected (link) || id.bootLoaderVersion < modelNameBootLoader)
                return { "Dorva", {} };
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

int DorvaLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int /*tabDepth*/)
{
    // The framework asks each button for its width; routing it through tabWidth gives hidden tabs
    // 0 and keeps the flags current.
    return tabWidth (button.getIndex());
}

void DorvaLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool /*isMouseOver*/,
                                       bool /*isMouseDown*/)
{
    const int index = button.getIndex();
    const auto caption = tabCaption (index, owner != nullptr ? owner->getLink() : nullptr);
    const auto layout = tabLayout();
    // The width comes from the shared layout so the cached face matches the widths handed out; an
    // unknown index uses the button's own width.
    const int width = juce::isPositiveAndBelow (index, tabCount) ? layout.widths[(size_t) index] : button.getWidth();

    // Without an owner the bar's own front tab is the current one.
    const bool current = owner != nullptr ? owner->getCurrentTabIndex() == index : button.isFrontTab();
    const auto strip = current ? juce::ImageCache::getFromMemory (DorvaImages::tab_current_png,
                                                                  DorvaImages::tab_current_pngSize)
                               : juce::ImageCache::getFromMemory (DorvaImages::tab_other_png,
                                                                  DorvaImages::tab_other_pngSize);
    // Strip, icon and caption kept as one picture at the display's pixel size, drawn again only
    // when the tab's width, state or caption changes.
    static CachedStrip strips[2];
    static CachedPicture icons[tabCount];
    static CachedDrawing faces[tabCount];
    const bool twoLines = caption.second.isNotEmpty();
    // Any change of width, state, caption size or either caption line makes a new key and redraws
    // that tab's kept face.
    const auto key = juce::String (width) + (current ? "*" : "-") + juce::String (layout.captionHeight) + "|"
                     + caption.first + "|" + caption.second;
    const auto paintFace = [&] (juce::Graphics& fg)
    {
        strips[current ? 1 : 0].fill (fg, strip, { 1, 0, width - 1, tabDepth });

        // The icon sits in the right-hand tabDepth square, centred vertically.
        if (const auto icon = tabIcon (index); icon.isValid())
            icons[index].draw (fg, icon, { width - tabDepth, (tabDepth - icon.getHeight()) / 2, icon.getWidth(),
                                           icon.getHeight() });

        fg.setColour (juce::Colour (captionText));
        fg.setFont (arial (layout.captionHeight));
        const auto centred = juce::Justification::centred;
        // The caption is centred between the tab's left edge and its icon, captionPadding clear of
        // both; only a bar too narrow for the smallest captions narrows them.
        const int textWidth = juce::jmax (0, width - tabDepth - 2 * captionPadding);
        fg.drawFittedText (caption.first, captionPadding, twoLines ? -8 : 0, textWidth, tabDepth, centred, 1, 0.75f);

        if (twoLines)
            fg.drawFittedText (caption.second, captionPadding, 8, textWidth, tabDepth, centred, 1, 0.75f);
    };
    // A face is kept only for indices with a cache slot; any other index is painted straight onto
    // g.
    if (juce::isPositiveAndBelow (index, tabCount))
        faces[index].draw (g, { 0, 0, juce::jmax (1, width), tabDepth }, key, paintFace);
    else
        paintFace (g);
}

// ---------------------------------------------------------------------------------------------
// Fonts

juce::Typeface::Ptr DorvaLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // "Arial" and the default sans-serif face are drawn with the built-in face, whatever this
    // machine has installed under those names.
    const auto name = font.getTypefaceName();
    if (name == "Arial" || name == juce::Font::getDefaultSansSerifFontName())
        return platform::sansTypeface (font.isBold(), font.isItalic());

    // Any other face name is looked up as the base look and feel does.
    return LookAndFeel_V3::getTypefaceForFont (font);
}

// 14.5 matches the tick box and menu item text.
juce::Font DorvaLookAndFeel::getPopupMenuFont() { return arial (14.5f); }

juce::Font DorvaLookAndFeel::getComboBoxFont (juce::ComboBox&) { return arial (14.5f); }

// ---------------------------------------------------------------------------------------------
// Buttons

void DorvaLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The button's own colour is ignored: every text button looks the same.
    juce::uint32 face = buttonFace;

    // Precedence: disabled over pressed over hovered.
    if (! button.isEnabled())
        face = buttonFaceDisabled;
    else if (shouldDrawButtonAsDown)
        face = orange;
    else if (shouldDrawButtonAsHighlighted)
        face = buttonFaceHover;

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    g.setColour (juce::Colour (face));
    // The face is inset 2 pixels with a radius of 4. The 2-pixel outline drawn after it on the
    // full bounds covers the face's edge.
    g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, 4.0f);
    g.setColour (juce::Colour (buttonOutline));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 6.0f, 2.0f);
}

void DorvaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const float opacity = button.isEnabled() ? 1.0f : 0.7f;
    // setColour replaces the fill with its own alpha, so the dimming opacity is set again after
    // every colour change.
    const auto use = [&g, opacity] (juce::uint32 argb)
    {
        g.setColour (juce::Colour (argb));
        g.setOpacity (opacity);
    };

    use (darkGrey);
    g.setFont (arial (14.5f));
    // An 18-pixel box 2 pixels down, with the label starting at 24.
    g.drawRect (0, 2, 18, 18, 1);
    g.drawText (button.getButtonText(), 24, 0, button.getWidth(), button.getHeight(),
                juce::Justification::left, true);

    use (lightGrey);
    // The inner square is grey, then painted orange over it when ticked.
    g.fillRect (2, 4, 14, 14);

    if (button.getToggleState())
    {
        use (orange);
        g.fillRect (2, 4, 14, 14);
    }
}

// ---------------------------------------------------------------------------------------------
// Scroll bars and alert boxes

void DorvaLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool vertical, int thumbStart, int thumbSize, bool isMouseOver,
                                       bool isMouseDown)
{
    const auto track = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (1.0f);
    // A radius of half the short side gives the track round ends.
    const float trackCorner = (vertical ? track.getWidth() : track.getHeight()) * 0.5f;
    g.setColour (juce::Colour (scrollTrack));
    g.fillRoundedRectangle (track, trackCorner);
    g.setColour (juce::Colour (darkGrey).brighter (0.4f));
    g.drawRoundedRectangle (track, trackCorner, 1.0f);

    // A thumb size of 0 or less leaves only the track.
    if (thumbSize <= 0)
        return;

    auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                          : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    // The thumb is inset 3 pixels inside the track, highlighted while hovered or dragged.
    const auto thumbArea = thumb.toFloat().reduced (3.0f);
    g.setColour (juce::Colour (isMouseOver || isMouseDown ? orange : lightGrey));
    g.fillRoundedRectangle (thumbArea, (vertical ? thumbArea.getWidth() : thumbArea.getHeight()) * 0.5f);
}

void DorvaLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    // The alert window keeps 80 pixels at the left of its text for the icon.
    constexpr int iconSpace = 80;
    int iconSpaceUsed = 0;

    // Without an icon, iconSpaceUsed stays 0 and the text uses the whole text area.
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto iconArea = alertIconArea (alert, textArea);
        juce::Path icon;
        juce::uint32 colour = 0;
        char character = '?';

        // A warning gets a rounded triangle with '!'; other types get a circle with 'i' for info
        // and '?' otherwise.
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x55FF5555;
            character = '!';
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                              iconArea.getX(), iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            const bool info = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon;
            colour = info ? 0x605555FF : 0x40B69900;
            character = info ? 'i' : '?';
            icon.addEllipse (iconArea);
        }

        juce::GlyphArrangement glyphs;
        // The letter is 70% of the icon's height, starting 10% down.
        glyphs.addFittedText (juce::Font (iconArea.getHeight() * 0.7f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              iconArea.getX(), iconArea.getY() + iconArea.getHeight() * 0.1f, iconArea.getWidth(),
                              iconArea.getHeight() * 0.9f, juce::Justification::centred, false);
        // The glyph outline is added to the icon path. Even-odd filling then cuts the letter out
        // of the shape as a hole.
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (icon);
        iconSpaceUsed = iconSpace;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text moves right by the reserved column only when an icon was drawn.
    textLayout.draw (g, textArea.withTrimmedLeft (iconSpaceUsed).toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}

juce::Rectangle<float> DorvaLookAndFeel::alertIconArea (const juce::AlertWindow& alert,
                                                        const juce::Rectangle<int>& textArea)
{
    // A 56-pixel icon centred in the 80 pixels the alert window keeps left of its text, level
    // with the first lines. A box with little text (a title alone) has its buttons closer than
    // that below the text: the icon then shrinks to end above them.
    constexpr float column = 80.0f, largest = 56.0f, gap = 6.0f;
    // With textArea.y 20, an alert 200 high and a button at y 60: top is 26, bottom is min(194,
    // 54) = 54 and size is 28. The icon's left is then textArea.x + 26.
    const float top = (float) textArea.getY() + gap;
    float bottom = (float) alert.getHeight() - gap;
    for (auto* child : alert.getChildren())
        if (child->isVisible() && dynamic_cast<const juce::Button*> (child) != nullptr)
            bottom = juce::jmin (bottom, (float) child->getY() - gap);
    // Buttons above the top give a size of 0, so no icon shows.
    const float size = juce::jlimit (0.0f, largest, bottom - top);
    return { (float) textArea.getX() + (column - size) * 0.5f, top, size, size };
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

void DorvaLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (lightGrey));
    // A 2-pixel dark frame drawn over a light grey fill.
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (darkGrey));
    g.drawRect (0, 0, width, height, 2);
}

void DorvaLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                           bool isActive, bool isHighlighted, bool isTicked, bool,
                                           const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour*)
{
    // Separators, sub-menu arrows, shortcuts and icons are not drawn: only the bar and the text.
    const int w = area.getWidth();
    const int h = area.getHeight();

    // A ticked item keeps the ticked colour even when highlighted.
    if (isTicked || isHighlighted)
    {
        g.setColour (juce::Colour (isTicked ? orange : orangeHover));
        g.fillRect (area.getX() + 2, area.getY() + 1, w - 4, h - 2);
    }

    g.setColour (juce::Colour (isActive ? activeText : darkGrey));
    g.setFont (arial (14.5f));
    // Half the height minus 2, in integer division, less half the 14.5 font, truncated. With h of
    // 24, (22 / 2) - 7.25 = 3.75 gives 3.
    const int textTop = (int) ((float) ((h - 2) / 2) - 7.25f);
    g.drawText (text, area.getX() + 2, area.getY() + textTop, w - 4, h - 2, juce::Justification::centred,
                false);
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

void DorvaLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();

    // Disabled boxes get their own face colour; the frame and divider stay dark grey.
    g.setColour (juce::Colour (enabled ? lightGrey : comboFaceDisabled));
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (darkGrey));
    g.drawRect (0, 0, width, height, 2);
    g.drawLine ((float) buttonX, (float) buttonY, (float) buttonX, (float) (buttonY + buttonH));

    juce::Path arrow;
    // A downward triangle spanning the middle three fifths of the button. With buttonW 20 and
    // buttonH 24 its points are (buttonX+4, 6), (buttonX+10, 18) and (buttonX+16, 6).
    arrow.addTriangle ((float) (buttonX + buttonW / 5), (float) (buttonH / 4),
                       (float) (buttonX + buttonW / 2), (float) (buttonH - buttonH / 4),
                       (float) (buttonX + buttonW - buttonW / 5), (float) (buttonH / 4));

    juce::uint32 arrowColour = darkGrey;

    // Pressed or open wins over hover, and hover shows only on an enabled box.
    if (isButtonDown || box.isPopupActive())
        arrowColour = orange;
    else if (enabled && isMouseOverComboBox (box))
        arrowColour = orangeHover;

    g.setColour (juce::Colour (arrowColour));
    g.fillPath (arrow);
}

// ---------------------------------------------------------------------------------------------
// Linear sliders

void DorvaLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int /*y*/, int width,
                                                    int height, float sliderPos, float minSliderPos,
                                                    float maxSliderPos, juce::Slider::SliderStyle style,
                                                    juce::Slider& slider)
{
    const float opacity = slider.isEnabled() ? 1.0f : 0.7f;

    // Vertical sliders are drawn as horizontal ones in a frame turned a quarter turn; the thumb
    // is drawn in the same frame, so the transform is deliberately left in place.
    if (style == juce::Slider::LinearVertical)
    {
        // A quarter turn, then a shift back into view; swapping width and height lets the rest of
        // the method draw as for a horizontal slider.
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                            .translated ((float) width, (float) (x + 11)));
        std::swap (width, height);
    }

    const int trackHeight = trackPicture.getHeight();
    // Centres the track picture vertically in the slider's height.
    const int trackTop = (height - trackHeight) / 2;

    const auto paintTrack = [this, opacity, width, trackHeight] (juce::Graphics& tg)
    {
        tg.setTiledImageFill (trackPicture, 0, 0, opacity);
        tg.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) trackHeight, 6.0f);
    };
    if (style == juce::Slider::LinearVertical)
    {
        // Turned a quarter: a kept picture would be resampled anyway.
        g.setTiledImageFill (trackPicture, x, trackTop, opacity);
        g.fillRoundedRectangle ((float) x, (float) trackTop, (float) width, (float) trackHeight, 6.0f);
    }
    else
    {
        // Resampling the tiled track on a Hi-DPI display costs more than the rest of a slider; it is
        // kept per size and opacity, as a picture at the display's pixel size.
        const auto key = juce::String (width) + "x" + juce::String (trackHeight) + "@" + juce::String (opacity);
        // Layers are found by key; a missing one is added, and at maxTrackLayers the oldest added
        // is dropped first. A lookup does not move a layer, so eviction follows insertion order
        // rather than use.
        auto found = std::find_if (trackLayers.begin(), trackLayers.end(),
                                   [&key] (const auto& layer) { return layer->key == key; });
        if (found == trackLayers.end())
        {
            if (trackLayers.size() >= maxTrackLayers)
                trackLayers.erase (trackLayers.begin());
            trackLayers.push_back (std::make_unique<TrackLayer> (TrackLayer { key, {} }));
            // The new layer is the last one, just pushed.
            found = std::prev (trackLayers.end());
        }
        (*found)->drawing.draw (g, { x, trackTop, width, trackHeight }, key, paintTrack);
    }

    const int halfThumb = thumbPicture.getWidth() / 2;
    const int pos = (int) sliderPos;
    juce::Rectangle<int> filled;

    switch (style)
    {
        case juce::Slider::LinearHorizontal:
            // Fills from 2 pixels in to the thumb's left edge. With x 0, pos 100 and halfThumb 10
            // the fill starts at 2 and is 90 wide.
            filled = clampedToPositive (x + 2, trackTop + 2, pos - halfThumb, trackHeight - 4);
            break;

        case juce::Slider::LinearVertical:
        {
            // In the turned frame the fill runs from just past the thumb to 2 pixels short of the
            // far end.
            const int left = pos - halfThumb + 4;
            filled = clampedToPositive (left, trackTop + 2, width - left - 2, trackHeight - 4);
            break;
        }

        case juce::Slider::TwoValueHorizontal:
        {
            int left = (int) minSliderPos;
            // The fill starts 2 pixels in when the lower thumb is at the track's start, and is
            // shortened by 2 when the range spans the whole width.
            if (minSliderPos == (float) x)
                left += 2;

            int w = (int) maxSliderPos - left;
            if (maxSliderPos - minSliderPos >= (float) width)
                w -= 2;

            filled = clampedToPositive (left, trackTop + 2, w, trackHeight - 4);
            break;
        }

        // Other styles get the track but no fill.
        default:
            return;
    }

    g.setColour (juce::Colour (orangeFill));
    g.fillRect (filled);
}

void DorvaLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int /*x*/, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Set once, this opacity applies to every thumb drawn below.
    g.setOpacity (slider.isEnabled() ? 1.0f : 0.7f);

    const auto draw = [&g] (const juce::Image& picture, float left, float top, float w, float h)
    { g.drawImage (picture, { left, top, w, h }, juce::RectanglePlacement::stretchToFit); };

    const int thumbW = thumbPicture.getWidth();
    const int thumbH = thumbPicture.getHeight();
    const int pos = (int) sliderPos;

    switch (style)
    {
        case juce::Slider::LinearHorizontal:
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

            // The lower thumb hangs from 2 pixels below the top; the upper one sits on the bottom
            // edge.
            draw (minThumbPicture, (float) (minPos - minW / 2), 2.0f, (float) minW, (float) minH);
            draw (maxThumbPicture, (float) (maxPos - maxW / 2), (float) (height - maxH), (float) maxW,
                  (float) maxH);

            // Only sliders the owner marks as min/max are told both thumbs' pixel positions, after
            // they are painted.
            if (owner != nullptr && owner->isMinMaxSlider (slider))
                owner->minMaxThumbsPainted (slider, minPos, maxPos);
            break;
        }

        default:
            break;
    }
}

} // namespace dorva
