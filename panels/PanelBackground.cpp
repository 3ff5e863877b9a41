#include "panels/PanelBackground.h"

#include "DorvaImages.h"

namespace dorva
{

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<int> area)
{
    struct Cache
    {
        juce::Image scaled;
        juce::Rectangle<int> area;
        float scale = 0.0f;
    };
    // Only the message thread paints.
    static Cache cache;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Kept by size: a panel and the tab around it draw the same picture at different origins.
    if (cache.scaled.isNull() || cache.area.getWidth() != area.getWidth() || cache.area.getHeight() != area.getHeight()
        || cache.scale != scale)
    {
        const auto source = juce::ImageCache::getFromMemory (DorvaImages::panel_background_png,
                                                             DorvaImages::panel_background_pngSize);
        const int w = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
        const int h = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));
        cache.scaled = source.rescaled (w, h, juce::Graphics::highResamplingQuality);
        cache.area = area;
        cache.scale = scale;
    }
    g.drawImage (cache.scaled, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

juce::Rectangle<int> panelBackgroundArea (const juce::Component& panel)
{
    if (const auto* parent = panel.getParentComponent())
        return parent->getLocalBounds() - panel.getPosition();
    return panel.getLocalBounds();
}

void drawPanelEmblem (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();
    const auto emblem = juce::ImageCache::getFromMemory (DorvaImages::emblem_png, DorvaImages::emblem_pngSize);
    g.drawImage (emblem, { (float) area.getX() + (float) juce::roundToInt (0.505f * w - 80.0f),
                           (float) area.getY() + (float) juce::roundToInt (0.9675f * h - 196.0f), 160.0f, 196.0f });
}

} // namespace dorva
