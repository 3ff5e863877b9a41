#include "panels/PanelBackground.h"

#include "DorvaImages.h"
#include "link/KeyboardLink.h"

#include <cmath>

namespace dorva
{

namespace
{
enum class Coverage
{
    transparent,
    opaque,
    mixed,
};

Coverage coverageOf (const juce::Image& image, juce::Rectangle<int> area)
{
    if (! image.hasAlphaChannel())
        return Coverage::opaque;
    if (image.getFormat() != juce::Image::ARGB)
        return Coverage::mixed;
    auto shared = image; // the same pixels; BitmapData wants a non-const image
    const juce::Image::BitmapData data (shared, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    bool anyOpaque = false, anyClear = false;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* pixel = data.getLinePointer (y);
        for (int x = 0; x < data.width; ++x, pixel += data.pixelStride)
        {
            const auto alpha = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha();
            anyOpaque = anyOpaque || alpha == 0xFF;
            anyClear = anyClear || alpha == 0;
            if (alpha != 0 && alpha != 0xFF)
                return Coverage::mixed;
        }
    }
    return anyOpaque && anyClear ? Coverage::mixed : anyOpaque ? Coverage::opaque : Coverage::transparent;
}

bool fullyOpaque (const juce::Image& image) { return coverageOf (image, image.getBounds()) == Coverage::opaque; }

// Tiles of the copy, in its pixels.
constexpr int tileSize = 64;
} // namespace

void CachedPicture::prepare (const juce::Image& source, juce::Rectangle<int> area, float scale)
{
    // Kept by size, drawn wherever asked: a panel and the tab around it draw the same background at
    // different origins, and must not take turns rescaling it.
    if (! readyImage.isNull() && source == sourceImage && area.getWidth() == readyArea.getWidth()
        && area.getHeight() == readyArea.getHeight() && scale == readyScale)
        return;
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
    const auto pixels = largestOpaqueRectangle (readyImage);
    makeTiles (pixels);

    // The opaque pixels in whole component pixels; at a fractional scale the copy is resampled as
    // it is drawn, so its edge pixels may blend with their neighbours.
    const bool wholeScale = scale == std::floor (scale);
    const int margin = wholeScale ? 0 : 1;
    const int left = (int) std::ceil ((float) pixels.getX() / scale) + margin;
    const int top = (int) std::ceil ((float) pixels.getY() / scale) + margin;
    const int right = (int) std::floor ((float) pixels.getRight() / scale) - margin;
    const int bottom = (int) std::floor ((float) pixels.getBottom() / scale) - margin;
    core = pixels.isEmpty() || right <= left || bottom <= top
               ? juce::Rectangle<int>()
               : juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

void CachedPicture::draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> area)
{
    if (source.isNull() || area.isEmpty())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    prepare (source, area, scale);
    if (tiles.empty())
    {
        // At the display's scale this is a plain copy of pixels.
        g.drawImageTransformed (readyImage,
                                juce::AffineTransform::scale ((float) area.getWidth() / (float) readyImage.getWidth(),
                                                              (float) area.getHeight() / (float) readyImage.getHeight())
                                    .translated ((float) area.getX(), (float) area.getY()));
        return;
    }
    for (const auto& tile : tiles)
        g.drawImageTransformed (tile.image, juce::AffineTransform::scale (1.0f / scale)
                                                .translated ((float) area.getX() + (float) tile.offset.x / scale,
                                                             (float) area.getY() + (float) tile.offset.y / scale));
}

void CachedPicture::makeTiles (juce::Rectangle<int> opaquePixels)
{
    tiles.clear();
    // Blending a pixel with alpha costs about three times copying an opaque one, and most of a
    // picture is opaque: its largest opaque rectangle is kept whole without alpha, and the rest
    // around it in tiles, opaque ones without alpha, clear ones skipped. Only at whole-number
    // scales, where every tile lands on whole pixels.
    if (! readyImage.hasAlphaChannel() || readyScale != std::floor (readyScale))
        return;
    if (! opaquePixels.isEmpty())
        tiles.push_back ({ readyImage.getClippedImage (opaquePixels).convertedToFormat (juce::Image::RGB),
                           opaquePixels.getPosition() });
    juce::RectangleList<int> rest (readyImage.getBounds());
    rest.subtract (opaquePixels);
    for (const auto& band : rest)
    {
        for (int y = band.getY(); y < band.getBottom(); y += tileSize)
        {
            for (int x = band.getX(); x < band.getRight(); x += tileSize)
            {
                const auto area = juce::Rectangle<int> (x, y, tileSize, tileSize).getIntersection (band);
                const auto coverage = coverageOf (readyImage, area);
                if (coverage == Coverage::transparent)
                    continue;
                auto tile = readyImage.getClippedImage (area);
                if (coverage == Coverage::opaque)
                    tile = tile.convertedToFormat (juce::Image::RGB);
                tiles.push_back ({ tile, area.getPosition() });
            }
        }
    }
}

void CachedPicture::clear()
{
    sourceImage = {};
    readyImage = {};
    readyArea = {};
    core = {};
    readyScale = 0.0f;
    sourceOpaque = false;
    tiles.clear();
}

void CachedStrip::fill (juce::Graphics& g, const juce::Image& column, juce::Rectangle<int> area)
{
    if (column.isNull() || area.isEmpty())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (readyColumn.isNull() || column != sourceColumn || scale != readyScale)
    {
        readyColumn = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (scale)),
                                   juce::jmax (1, juce::roundToInt ((float) column.getHeight() * scale)), true);
        juce::Graphics cg (readyColumn);
        cg.addTransform (juce::AffineTransform::scale (scale));
        cg.setTiledImageFill (column, 0, 0, 1.0f);
        cg.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) readyColumn.getWidth() / scale,
                                             (float) column.getHeight()));
        sourceColumn = column;
        readyScale = scale;
    }
    // Anchored at the component's origin, as a tiled fill at (0, 0) is.
    g.setFillType (juce::FillType (readyColumn, juce::AffineTransform::scale (1.0f / scale)));
    g.fillRect (area);
}

void CachedDrawing::draw (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& key,
                          const std::function<void (juce::Graphics&)>& paintContent)
{
    if (area.isEmpty())
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (image.isNull() || key != readyKey || area.getWidth() != readyWidth || area.getHeight() != readyHeight
        || scale != readyScale)
    {
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale)),
                             juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (scale));
        paintContent (ig);
        readyKey = key;
        readyWidth = area.getWidth();
        readyHeight = area.getHeight();
        readyScale = scale;
        ++made;
    }
    picture.draw (g, image, area);
}

void CachedDrawing::clear()
{
    image = {};
    readyKey = {};
    readyWidth = readyHeight = 0;
    readyScale = 0.0f;
    picture.clear();
}

juce::Rectangle<int> largestOpaqueRectangle (const juce::Image& image)
{
    if (image.isNull())
        return {};
    if (! image.hasAlphaChannel())
        return image.getBounds();
    if (image.getFormat() != juce::Image::ARGB)
        return {};
    // Row by row, the height of the opaque column above each pixel; the largest rectangle under
    // that skyline (a stack of rising heights) is the largest ending on this row.
    auto shared = image;
    const juce::Image::BitmapData data (shared, juce::Image::BitmapData::readOnly);
    std::vector<int> heights ((size_t) data.width + 1, 0), stack;
    stack.reserve ((size_t) data.width + 1);
    juce::Rectangle<int> best;
    juce::int64 bestArea = 0;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* pixel = data.getLinePointer (y);
        for (int x = 0; x < data.width; ++x, pixel += data.pixelStride)
            heights[(size_t) x] = reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() == 0xFF
                                      ? heights[(size_t) x] + 1
                                      : 0;
        stack.clear();
        for (int x = 0; x <= data.width; ++x) // heights[width] stays 0 and empties the stack
        {
            while (! stack.empty() && heights[(size_t) stack.back()] >= heights[(size_t) x])
            {
                const int h = heights[(size_t) stack.back()];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const auto area = (juce::int64) h * (x - left);
                if (area > bestArea)
                {
                    bestArea = area;
                    best = { left, y - h + 1, x - left, h };
                }
            }
            stack.push_back (x);
        }
    }
    return best;
}

void excludeOpaqueChildArea (juce::Graphics& g, const juce::Component& panel, const juce::Component& child,
                             juce::Rectangle<int> areaInChild)
{
    // What the child shows of the area, cut by every ancestor up to the panel (a view scrolled
    // inside a viewport shows only its visible part); nothing when any of them is hidden or
    // translucent.
    auto area = areaInChild;
    for (const auto* c = &child; c != &panel; c = c->getParentComponent())
    {
        if (c == nullptr || ! c->isVisible() || c->getAlpha() < 1.0f || c->getTransform() != juce::AffineTransform())
            return;
        area = area.getIntersection (c->getLocalBounds());
        if (area.isEmpty())
            return;
        area += c->getPosition();
    }
    // At a fractional display scale an edge falls inside a pixel, which the child covers only in
    // part: the background stays under the outermost pixels.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale != std::floor (scale))
        area = area.reduced (1);
    if (! area.isEmpty())
        g.excludeClipRegion (area);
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

juce::Rectangle<int> panelBackgroundArea (const juce::Component& panel)
{
    if (const auto* parent = panel.getParentComponent())
        return parent->getLocalBounds() - panel.getPosition();
    return panel.getLocalBounds();
}

juce::Image emblemPicture (int keyCount, bool sky)
{
    using namespace DorvaImages;
    auto picture = [] (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); };
    if (keyCount == 37)
        return sky ? picture (emblem_sky37_png, emblem_sky37_pngSize) : picture (emblem_37_png, emblem_37_pngSize);
    return sky ? picture (emblem_sky25_png, emblem_sky25_pngSize) : picture (emblem_png, emblem_pngSize);
}

EmblemModel emblemModelOf (const KeyboardLink* link)
{
    if (link == nullptr || ! (link->isKeyboardConnected() || link->isBootLoaderConnected()))
        return {};
    const auto& id = link->identity();
    // A first-generation keyboard is a 25-key USB model whatever it reports.
    const bool firstGeneration = id.bootLoaderVersion < 1.55f && ! link->isBootLoaderConnected();
    return { firstGeneration || id.keyCount != 37 ? 25 : 37, ! firstGeneration && id.connectionKind != 0 };
}

void drawEmblem (juce::Graphics& g, juce::Rectangle<int> area, EmblemModel model)
{
    static CachedPicture emblem;
    const int w = area.getWidth(), h = area.getHeight();
    emblem.draw (g, emblemPicture (model.keys, model.sky),
                 { area.getX() + juce::roundToInt (0.505f * (float) w - 80.0f),
                   area.getY() + juce::roundToInt (0.9675f * (float) h - 196.0f), 160, 196 });
}

void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area, const KeyboardLink* link)
{
    drawEmblem (g, area, emblemModelOf (link));
}

} // namespace dorva
