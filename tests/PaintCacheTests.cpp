// The pictures kept at the display's pixel size: made again when what they show changes, and a
// window painted from them looks as a fresh one does, at 1x and 2x.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "panels/PanelBackground.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace PaintCacheTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
// A whole paint of a component into an image `scale` times its size, as a Hi-DPI display paints
// it, over pixels of the given colour (a pixel no component painted keeps it).
juce::Image paintOf (juce::Component& c, float scale, juce::Colour under = juce::Colours::magenta)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), false);
    image.clear (image.getBounds(), under);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    c.paintEntireComponent (g, true);
    return image;
}

// How many pixels of two images of the same size differ by more than `tolerance` in a channel.
// Rows whose bytes are the same are passed over whole; the rest are compared colour by colour.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return -1;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const auto far = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > tolerance; };
    int n = 0;
    for (int y = 0; y < da.height; ++y)
    {
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) == 0)
            continue;
        for (int x = 0; x < da.width; ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            if (far (p.getRed(), q.getRed()) || far (p.getGreen(), q.getGreen()) || far (p.getBlue(), q.getBlue())
                || far (p.getAlpha(), q.getAlpha()))
                ++n;
        }
    }
    return n;
}

// The main window on a simulated keyboard, read whole.
struct PaintedWindow : test::WindowRig
{
    explicit PaintedWindow (const KeyboardSimulator::Config& config = KeyboardSimulator::Config::of (Model::Dorva37Usb))
    {
        plug (config);
    }

    juce::Image paintTab (int tab, float scale, juce::Colour under = juce::Colours::magenta)
    {
        content->tabBar().setCurrentTabIndex (tab, false);
        return paintOf (*content, scale, under);
    }

};

constexpr int everyTab[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
} // namespace

TEST (PaintCache, KeptDrawingIsMadeAgainWhenItsKeySizeOrScaleChanges)
{
    CachedDrawing drawing;
    juce::Colour drawn;
    const auto paintIn = [&drawing, &drawn] (const juce::String& key, juce::Rectangle<int> area, int scale,
                                             juce::Colour colour)
    {
        juce::Image target (juce::Image::ARGB, 40 * scale, 40 * scale, true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        drawing.draw (g, area, key,
                      [&] (juce::Graphics& dg)
                      {
                          dg.fillAll (colour);
                          dg.setColour (juce::Colours::black);
                          dg.fillRect (0, 0, 1, 1); // the top left pixel marks the origin
                      });
        drawn = target.getPixelAt ((area.getX() + 2) * scale, (area.getY() + 2) * scale);
        return target;
    };

    struct Step
    {
        const char* what;
        const char* key;
        juce::Rectangle<int> area;
        int scale;
        juce::Colour colour; // what the painter would paint now
        int timesMade;
        juce::Colour shown;
    };
    const auto red = juce::Colours::red, blue = juce::Colours::blue;
    const Step steps[] = {
        { "first paint", "a", { 0, 0, 10, 8 }, 1, red, 1, red },
        { "same key, moved", "a", { 5, 5, 10, 8 }, 1, blue, 1, red },
        { "another key", "b", { 5, 5, 10, 8 }, 1, blue, 2, blue },
        { "2x display", "b", { 5, 5, 10, 8 }, 2, red, 3, red },
        { "2x again", "b", { 5, 5, 10, 8 }, 2, blue, 3, red },
        { "back at 1x", "b", { 5, 5, 10, 8 }, 1, blue, 4, blue },
        { "another size", "b", { 5, 5, 12, 8 }, 1, red, 5, red },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto target = paintIn (step.key, step.area, step.scale, step.colour);
        EXPECT_EQ (drawing.timesMade(), step.timesMade);
        EXPECT_EQ (drawn, step.shown);
        EXPECT_EQ (drawing.ready().getWidth(), step.area.getWidth() * step.scale);
        // Drawn where asked, unstretched: the marker pixel at the area's top left and not at its right.
        const auto topLeft = step.area.getTopLeft() * step.scale;
        EXPECT_EQ (target.getPixelAt (topLeft.x, topLeft.y).getARGB(), 0xFF000000u);
        EXPECT_NE (target.getPixelAt (step.area.getRight() * step.scale - 1, step.area.getY() * step.scale).getARGB(),
                   0xFF000000u);
    }
}

TEST (PaintCache, LargestOpaqueRectangleOfAPicture)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::Graphics&)> paint; // over a clear 20 x 10 picture
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "clear", [] (juce::Graphics&) {}, {} },
        { "opaque", [] (juce::Graphics& g) { g.fillAll (juce::Colours::white); }, { 0, 0, 20, 10 } },
        { "opaque but one pixel of 254 alpha",
          [] (juce::Graphics& g)
          {
              g.fillAll (juce::Colours::white);
              g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 254));
              g.getInternalContext().fillRect ({ 6, 4, 1, 1 }, true);
          },
          { 7, 0, 13, 10 } },
        { "an opaque block in the clear",
          [] (juce::Graphics& g) { g.fillRect (3, 2, 5, 6); }, { 3, 2, 5, 6 } },
        { "an L: the wider part wins",
          [] (juce::Graphics& g)
          {
              g.fillRect (0, 0, 4, 10);
              g.fillRect (0, 6, 20, 4);
          },
          { 0, 6, 20, 4 } },
        { "translucent only", [] (juce::Graphics& g) { g.fillAll (juce::Colours::white.withAlpha (0.5f)); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 20, 10, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            c.paint (g);
        }
        EXPECT_EQ (largestOpaqueRectangle (image), c.expected);
    }
    EXPECT_EQ (largestOpaqueRectangle (juce::Image (juce::Image::RGB, 7, 3, true)), juce::Rectangle<int> (0, 0, 7, 3));
}

TEST (PaintCache, EveryTabPaintsEveryPixelAtEveryScale)
{
    // A panel leaves its background out under an opaque picture; the picture must then cover it
    // (at a fractional scale too, where the picture's edges are resampled as it is drawn).
    // Painted over two colours, a pixel nobody painted would differ. At a fractional scale JUCE
    // itself leaves the partly covered pixels at an opaque panel's edge unpainted: there every
    // tab may leave what the device tab (which leaves nothing out of its own) leaves, no more.
    PaintedWindow w;
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        int allowed = 0;
        for (int tab : everyTab)
        {
            SCOPED_TRACE ("tab " + std::to_string (tab) + " at " + juce::String (scale).toStdString() + "x");
            const int unpainted = differingPixels (w.paintTab (tab, scale, juce::Colours::magenta),
                                                   w.paintTab (tab, scale, juce::Colours::green));
            if (tab == 0 && scale != std::floor (scale))
                allowed = unpainted;
            EXPECT_LE (unpainted, allowed);
        }
    }
}

TEST (PaintCache, OneTimesThenTwoTimesThenOneTimesGivesTheSamePixelsAsAFreshWindow)
{
    // One window at a time: the window's look and feel is the default one while it lives.
    std::vector<juce::Image> at2x;
    {
        PaintedWindow w;
        std::vector<juce::Image> firstAt1x;
        for (int tab : everyTab)
            firstAt1x.push_back (w.paintTab (tab, 1));
        for (int tab : everyTab)
            at2x.push_back (w.paintTab (tab, 2));
        for (int tab : everyTab)
        {
            SCOPED_TRACE ("tab " + std::to_string (tab) + " at 1x again");
            EXPECT_EQ (differingPixels (w.paintTab (tab, 1), firstAt1x[(size_t) tab]), 0);
        }
    }
    PaintedWindow fresh;
    for (int tab : everyTab)
    {
        SCOPED_TRACE ("tab " + std::to_string (tab) + " at 2x in a fresh window");
        EXPECT_EQ (differingPixels (fresh.paintTab (tab, 2), at2x[(size_t) tab]), 0);
    }
}

TEST (PaintCache, WhatAKeptPictureShowsChangesWithTheStateItShows)
{
    // Each change is made in a window painted at 2x before it, then compared with a fresh window
    // in the same state: a kept picture that was not made again would show the old state.
    struct Change
    {
        const char* what;
        int tab;
        std::function<void (PaintedWindow&)> make;
    };
    const Change changes[] = {
        { "a timing slider's value", 4,
          [] (PaintedWindow& w)
          {
              auto& slider = w.content->timingsPanel()->slider (2);
              slider.setValue (slider.getMaximum(), juce::dontSendNotification);
          } },
        { "the pitch functions over the keyboard picture", 2,
          [] (PaintedWindow& w) { w.content->assignmentsPanel()->keyboardView().setPitchFunctionsShown (true); } },
        { "the keyboard picture scrolled", 2,
          [] (PaintedWindow& w)
          {
              auto* view = w.content->assignmentsPanel()->keyboardView().findParentComponentOfClass<juce::Viewport>();
              ASSERT_NE (view, nullptr);
              view->setViewPosition (120, 0);
          } },
        { "the panel disabled", 3, [] (PaintedWindow& w) { w.content->sensitivityPanel()->setPanelEnabled (false); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        juce::Image afterChange;
        {
            PaintedWindow changed;
            changed.paintTab (change.tab, 2);
            change.make (changed);
            afterChange = changed.paintTab (change.tab, 2);
        }
        PaintedWindow fresh;
        change.make (fresh);
        EXPECT_EQ (differingPixels (afterChange, fresh.paintTab (change.tab, 2)), 0);
    }
}

TEST (PaintCache, AnotherKeyboardModelShowsItsOwnPicturesAndTabCaption)
{
    // 37 keys, then 25: the keyboard pictures, their opaque areas and the device tab's caption
    // all change.
    std::vector<juce::Image> afterChange;
    juce::Image tabBarBefore;
    {
        PaintedWindow changed (KeyboardSimulator::Config::of (Model::Dorva37Usb));
        for (int tab : { 0, 2, 3 })
            changed.paintTab (tab, 2);
        tabBarBefore = changed.paintTab (0, 2).getClippedImage ({ 0, 0, 2 * changed.content->getWidth(), 100 });
        changed.kb->unplug();
        changed.rig.tick (2);
        changed.idle();
        changed.rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb));
        changed.idle();
        for (int tab : { 0, 2, 3 })
            afterChange.push_back (changed.paintTab (tab, 2));
    }
    // The tab faces are shared by every window: the caption must have changed, not only match.
    EXPECT_GT (differingPixels (tabBarBefore, afterChange[0].getClippedImage (tabBarBefore.getBounds())), 0);

    PaintedWindow fresh (KeyboardSimulator::Config::of (Model::Dorva25Usb));
    size_t i = 0;
    for (int tab : { 0, 2, 3 })
    {
        SCOPED_TRACE ("tab " + std::to_string (tab));
        EXPECT_EQ (differingPixels (afterChange[i++], fresh.paintTab (tab, 2)), 0);
    }
}

} // namespace PaintCacheTestsFile
