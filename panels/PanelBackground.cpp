#include "panels/PanelBackground.h"

#include "DorvaImages.h"

namespace dorva
{

namespace
{
bool fullyOpaque (const juce::Image& image)
{
    if (! image.hasAlphaChannel())
        return true;
    if (image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
    {
        const auto* pixel = data.getLinePointer (y);
        for (int x = 0; x < data.width; ++x, pixel += data.pixelStride)
            if (reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() != 0xFF)
                return false;
    }
    return true;
}
} // namespace

void CachedPicture::draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> area)
{
    if (source.isNull() || area.isEmpty())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (readyImage.isNull() || source != sourceImage || area != readyArea || scale != readyScale)
    {
        const int w = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
        const int h = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));
        // A picture that already has the pixel size is drawn as it is.
        readyImage = source.getWidth() == w && source.getHeight() == h
                         ? source
                         : source.rescaled (w, h, juce::Graphics::highResamplingQuality);
        // Rescaling fades the outermost pixels; an opaque picture stays opaque (as if over black).
        if (source != sourceImage)
            sourceOpaque = fullyOpaque (source);
        if (sourceOpaque && readyImage.hasAlphaChannel())
            readyImage = readyImage.convertedToFormat (juce::Image::RGB);
        sourceImage = source;
        readyArea = area;
        readyScale = scale;
    }
    // At the display's scale this is a plain copy of pixels.
    g.drawImageTransformed (readyImage,
                            juce::AffineTransform::scale ((float) area.getWidth() / (float) readyImage.getWidth(),
                                                          (float) area.getHeight() / (float) readyImage.getHeight())
                                .translated ((float) area.getX(), (float) area.getY()));
}

void CachedPicture::clear()
{
    sourceImage = {};
    readyImage = {};
    readyArea = {};
    readyScale = 0.0f;
    sourceOpaque = false;
}

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Every panel has the same size, so one copy serves them all. Only the message thread paints.
    static CachedPicture background;
    background.draw (g,
                     juce::ImageCache::getFromMemory (DorvaImages::panel_background_png,
                                                      DorvaImages::panel_background_pngSize),
                     area);
}

void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area)
{
    static CachedPicture emblem;
    const int w = area.getWidth(), h = area.getHeight();
    emblem.draw (g, juce::ImageCache::getFromMemory (DorvaImages::emblem_png, DorvaImages::emblem_pngSize),
                 { area.getX() + juce::roundToInt (0.505f * (float) w - 80.0f),
                   area.getY() + juce::roundToInt (0.9675f * (float) h - 196.0f), 160, 196 });
}

} // namespace dorva
