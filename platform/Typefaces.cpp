#include "platform/Typefaces.h"

#include <DorvaFonts.h>

namespace dorva::platform
{

juce::Typeface::Ptr sansTypeface (bool bold, bool italic)
{
    // Made once each and kept for the life of the process: typefaces are reference-counted and
    // JUCE's glyph caches hold on to them.
    static const juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (
        DorvaFonts::LiberationSans_Regular_ttf, (size_t) DorvaFonts::LiberationSans_Regular_ttfSize);
    static const juce::Typeface::Ptr boldFace = juce::Typeface::createSystemTypefaceFor (
        DorvaFonts::LiberationSans_Bold_ttf, (size_t) DorvaFonts::LiberationSans_Bold_ttfSize);
    static const juce::Typeface::Ptr italicFace = juce::Typeface::createSystemTypefaceFor (
        DorvaFonts::LiberationSans_Italic_ttf, (size_t) DorvaFonts::LiberationSans_Italic_ttfSize);
    if (bold)
        return boldFace;
    return italic ? italicFace : regular;
}

juce::Font sansFont (float height, int styleFlags)
{
    const bool bold = (styleFlags & juce::Font::bold) != 0;
    const bool italic = (styleFlags & juce::Font::italic) != 0;
    juce::Font font (sansTypeface (bold, italic));
    font.setHeight (height);
    // Underlining is drawn by JUCE itself on any face.
    font.setUnderline ((styleFlags & juce::Font::underlined) != 0);
    return font;
}

} // namespace dorva::platform
