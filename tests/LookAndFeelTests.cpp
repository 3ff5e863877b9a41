/*
 * Tests DorvaLookAndFeel in three areas: how it shares the tab bar and captions the tabs for
 * whatever keyboard is connected, which typeface it hands out, and what colours its drawing
 * routines paint. FakeOwner stands in for the window and supplies the width, current tab and link
 * that the look and feel reads, and it records the min-max slider's thumb positions. connect
 * builds a SimulatedRig in the wanted connection state. layOut and settledLayout ask for the tab
 * widths in the order a real layout does, and sharesTheBar checks the resulting widths against
 * each caption's natural width. Drawing tests paint into images made by render and compare pixels
 * to expected colours with colourNear.
 */
#include "app/DorvaLookAndFeel.h"
#include "platform/Typefaces.h"
#include "sim/SimulatedRig.h"

#include <DorvaImages.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <climits>
#include <cmath>
#include <optional>

namespace LookAndFeelTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{
// Every value the look and feel asks its owner for comes from a public field, so each test sets
// the width, tab and link it needs.
struct FakeOwner : DorvaLookAndFeel::Owner
{
    int getOwnerWidth() const override { return width; }
    int getCurrentTabIndex() const override { return currentTab; }
    const KeyboardLink* getLink() const override { return link; }

    // Only the slider stored in minMaxSlider counts as the min-max slider; any other two-value
    // slider must not be reported.
    bool isMinMaxSlider (const juce::Slider& s) const override { return &s == minMaxSlider; }
    void minMaxThumbsPainted (juce::Slider& s, int minPosition, int maxPosition) override
    {
        // Fails the test if thumb positions are reported for any slider other than the registered
        // one.
        EXPECT_EQ (&s, minMaxSlider);
        // Each paint of the min-max slider appends one pair, so the vector's size counts the
        // paints.
        painted.push_back ({ minPosition, maxPosition });
    }

    // The window's smallest width, used whenever a test does not set one.
    int width = 980;
    int currentTab = 0;
    // Null by default, which the look and feel sees as no keyboard link at all.
    const KeyboardLink* link = nullptr;
    const juce::Slider* minMaxSlider = nullptr;
    std::vector<std::pair<int, int>> painted;
};

// The mouse cannot be moved over a component in a test, so the hover is decided here.
struct HoveredLookAndFeel : DorvaLookAndFeel
{
    bool isMouseOverComboBox (const juce::ComboBox&) const override { return hovered; }
    // True by default, so every combo box drawn counts as hovered unless a case clears it.
    bool hovered = true;
};

// A keyboard as the link sees it: nothing plugged when model is empty.
struct Connection
{
    const char* name;
    std::optional<Model> model;
    // Used only when a model is given; it is copied into the simulator's config.
    float bootLoaderVersion = 2.0f;
    bool inBootLoader = false;
};

// Returns a rig that has settled into the described state, with the rig's controller acting as the
// link for the look and feel.
std::unique_ptr<SimulatedRig> connect (const Connection& c)
{
    auto rig = std::make_unique<SimulatedRig>();

    // With no model, no keyboard is added; two ticks let the controller run while nothing is
    // plugged.
    if (! c.model)
    {
        rig->tick (2);
        return rig;
    }

    KeyboardSimulator::Config cfg;
    cfg.model = *c.model;
    cfg.bootLoaderVersion = c.bootLoaderVersion;
    // The second argument is false exactly when the keyboard is to be put into its boot loader
    // just after.
    auto& kb = rig->addKeyboard (cfg, ! c.inBootLoader);

    if (c.inBootLoader)
        kb.enterBootLoader();

    // A rig that never becomes idle fails the test under the connection's name, but the rig is
    // still returned.
    EXPECT_TRUE (rig->runUntilIdle()) << c.name;
    return rig;
}

// Widths of tabs 0 … 8 asked in index order, as one layout does.
std::vector<int> layOut (DorvaLookAndFeel& lf)
{
    std::vector<int> widths;
    // Each call may update the flags that decide whether Misc and Bluetooth are shown, so the
    // order of asking matters.
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
        widths.push_back (lf.tabWidth (i));
    return widths;
}

// Tabs 0 … 4 use the flags left by the previous layout, so after a change of connection the
// widths settle on the second one (the main content asks once before laying the bar out).
std::vector<int> settledLayout (DorvaLookAndFeel& lf)
{
    // The first pass only refreshes the flags, and its widths are thrown away.
    layOut (lf);
    return layOut (lf);
}

// The tabs shown: every tab but Misc and Bluetooth, which follow the flags.
std::vector<bool> shownTabs (bool misc, bool bluetooth)
{
    std::vector<bool> shown (DorvaLookAndFeel::tabCount, true);
    // Tab 5 is Misc and tab 6 is Bluetooth, as the captions in FixedCaptions show.
    shown[5] = misc;
    shown[6] = bluetooth;
    return shown;
}

// A tab's caption, padding and icon at the layout's caption height.
int naturalWidth (const DorvaLookAndFeel::TabLayout& layout, int tab, const KeyboardLink* link)
{
    // The font comes from the layout's caption height, which may be below the full size when the
    // owner is narrow.
    const auto font = DorvaLookAndFeel::arial (layout.captionHeight);
    const auto caption = DorvaLookAndFeel::tabCaption (tab, link);
    // The wider of the two caption lines sets the text width, so a two-line caption needs room
    // only for its longer line.
    const float text = juce::jmax (font.getStringWidthFloat (caption.first), font.getStringWidthFloat (caption.second));
    // Rounds the text width up, then adds padding on both sides and one tabDepth; text 61.2 wide
    // gives 62 + 2 * captionPadding + tabDepth.
    return (int) std::ceil (text) + 2 * DorvaLookAndFeel::captionPadding + DorvaLookAndFeel::tabDepth;
}

// Hidden tabs get no width; the shown ones share the owner's width less 20 exactly, each with room
// for its caption, padding and icon, and the spare shared evenly.
::testing::AssertionResult sharesTheBar (const std::vector<int>& widths, const DorvaLookAndFeel::TabLayout& layout,
                                         int ownerWidth, bool misc, bool bluetooth, const KeyboardLink* link)
{
    const auto shown = shownTabs (misc, bluetooth);
    // The INT_MAX and INT_MIN starting values mean the first shown tab sets both the least and the
    // most spare.
    int total = 0, leastSpare = INT_MAX, mostSpare = INT_MIN;
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
    {
        if (! shown[(size_t) i])
        {
            // A hidden tab must have a width of exactly zero; any other value fails at once.
            if (widths[(size_t) i] != 0)
                return ::testing::AssertionFailure() << "hidden tab " << i << " is " << widths[(size_t) i] << " wide";
            continue;
        }
        const int spare = widths[(size_t) i] - naturalWidth (layout, i, link);
        // A negative spare means the tab is narrower than its caption needs.
        if (spare < 0)
            return ::testing::AssertionFailure() << "tab " << i << " is " << -spare << " pixels short of its caption";
        leastSpare = juce::jmin (leastSpare, spare);
        mostSpare = juce::jmax (mostSpare, spare);
        total += widths[(size_t) i];
    }
    // The shown widths must add up to the owner's width less 20, with no pixel lost to rounding.
    if (total != ownerWidth - 20)
        return ::testing::AssertionFailure() << "the tabs take " << total << " of " << ownerWidth - 20;
    // Spare that is shared evenly can differ by one pixel at most; 7 spare pixels over 3 tabs
    // gives 3, 2 and 2.
    if (mostSpare - leastSpare > 1)
        return ::testing::AssertionFailure() << "spare pixels from " << leastSpare << " to " << mostSpare;
    return ::testing::AssertionSuccess();
}

template <typename Draw> juce::Image render (int w, int h, juce::Colour background, Draw&& draw)
{
    // A cleared ARGB image is filled with the background first, so anything drawn translucently
    // shows the background through.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

juce::Colour over (juce::Colour background, juce::uint32 argb)
{
    // The colour an opaque background takes when the ARGB colour is painted over it, which is what
    // a translucent fill should leave.
    return background.overlaidWith (juce::Colour (argb));
}

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Each channel, alpha included, is compared on its own; the default tolerance of 3 allows for
    // rounding in blending and antialiasing.
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (diff (actual.getAlpha(), expected.getAlpha()) <= tolerance &&
        diff (actual.getRed(), expected.getRed()) <= tolerance &&
        diff (actual.getGreen(), expected.getGreen()) <= tolerance &&
        diff (actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "colour " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

const juce::Colour backdrop (0xFF203040); // a dark blue that shows any translucency
} // namespace

// --- Tab widths and captions --------------------------------------------------------------------

TEST (LookAndFeelTabs, ConnectionDecidesVisibleTabsAndFirstCaption)
{
    struct Case
    {
        // Misc and bluetooth are the expected tab flags, and line1 and line2 the expected caption
        // of tab 0.
        Connection connection;
        bool misc, bluetooth;
        const char* line1;
        const char* line2;
    };

    // The wire carries versions with one decimal, so boot loader 1.52 arrives as 1.5: at least 1.5
    // (Misc shown) and below 1.55 (no model name).
    const Case cases[] = {
        { { "nothing plugged", std::nullopt }, false, false, "Dorva", "" },
        { { "first generation, boot loader 1.4", Model::Dorva, 1.4f }, false, false, "Dorva", "" },
        { { "25 USB, boot loader 2.0", Model::Dorva25Usb, 2.0f }, true, false, "Dorva25 USB", "" },
        { { "37 USB, boot loader 2.0", Model::Dorva37Usb, 2.0f }, true, false, "Dorva37 USB", "" },
        { { "37 USB, boot loader 1.52", Model::Dorva37Usb, 1.52f }, true, false, "Dorva", "" },
        { { "Sky 37, boot loader 1.6", Model::DorvaSky37, 1.6f }, true, true, "Dorva Sky", "37" },
        { { "Sky 25, boot loader 2.0", Model::DorvaSky25, 2.0f }, true, true, "Dorva Sky", "25" },
        { { "Sky 37 in boot loader", Model::DorvaSky37, 2.0f, true }, false, false, "Dorva", "Bootloader" },
        { { "25 USB in boot loader", Model::Dorva25Usb, 2.0f, true }, false, false, "Dorva", "Bootloader" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.connection.name);
        // Each case gets a fresh rig, owner and look and feel, so no flag carries over from one
        // case to the next.
        auto rig = connect (c.connection);

        FakeOwner owner;
        // The rig's controller is the link the look and feel reads the keyboard's identity from.
        owner.link = rig->controller.get();
        DorvaLookAndFeel lf;
        lf.setOwner (&owner);

        // The window's smallest width and a bigger one: captions never squeezed, the bar filled.
        for (int width : { 980, 1003, 1440 })
        {
            SCOPED_TRACE (width);
            owner.width = width;
            // Two passes, because a change of connection takes one layout to settle.
            const auto widths = settledLayout (lf);
            const auto layout = lf.tabLayout();
            EXPECT_TRUE (sharesTheBar (widths, layout, width, c.misc, c.bluetooth, rig->controller.get()));
            // The caption height may shrink to fit a narrow window, but never below
            // minimumCaptionHeight.
            EXPECT_GE (layout.captionHeight, DorvaLookAndFeel::minimumCaptionHeight);
            if (width >= 1440)
            {
                EXPECT_EQ (layout.captionHeight, DorvaLookAndFeel::captionHeight) << "room for the full size";
            }
        }
        // The flags are read after the layouts, which are what set them.
        EXPECT_EQ (lf.isMiscTabShown(), c.misc);
        EXPECT_EQ (lf.isBluetoothTabShown(), c.bluetooth);

        // Tab 0's caption is the only one that depends on the link; the boot loader cases show
        // "Bootloader" on its second line.
        const auto caption = DorvaLookAndFeel::tabCaption (0, rig->controller.get());
        EXPECT_EQ (caption.first, c.line1);
        EXPECT_EQ (caption.second, c.line2);
    }
}

TEST (LookAndFeelTabs, WithoutLinkNoKeyboardIsIdentified)
{
    FakeOwner owner;
    DorvaLookAndFeel lf;
    lf.setOwner (&owner);

    // With a null link the bar holds seven tabs at the default width of 980, and one layout is
    // enough because the flags already start with Misc and Bluetooth hidden.
    EXPECT_TRUE (sharesTheBar (layOut (lf), lf.tabLayout(), 980, false, false, nullptr));
    EXPECT_EQ (DorvaLookAndFeel::tabCaption (0, nullptr),
               std::make_pair (juce::String ("Dorva"), juce::String()));
}

// After an unplug the bar goes back to seven tabs whatever order the tabs' widths are asked in:
// Misc and Bluetooth get no width at once, and once every tab has been asked, the next round shares
// the bar among the seven shown tabs.
TEST (LookAndFeelTabs, UnpluggingReturnsToSevenTabsInAnyOrderOfAsking)
{
    // The orders are forward, backward, Misc asked first, and Bluetooth and Misc asked last.
    std::vector<std::vector<int>> orders = { { 0, 1, 2, 3, 4, 5, 6, 7, 8 },
                                             { 8, 7, 6, 5, 4, 3, 2, 1, 0 },
                                             { 5, 0, 1, 2, 3, 4, 6, 7, 8 },
                                             { 0, 1, 2, 3, 4, 7, 8, 6, 5 } };
    // The fixed seed makes the four shuffled orders the same on every run, giving eight orders in
    // all.
    std::mt19937 shuffler (5);
    for (int i = 0; i < 4; ++i)
    {
        auto order = orders[0];
        std::shuffle (order.begin(), order.end(), shuffler);
        orders.push_back (order);
    }
    for (const auto& order : orders)
    {
        SCOPED_TRACE (::testing::PrintToString (order));
        SimulatedRig rig;
        KeyboardSimulator::Config cfg;
        cfg.model = Model::Dorva25Usb;
        cfg.bootLoaderVersion = 2.0f;
        auto& kb = rig.addKeyboard (cfg);
        ASSERT_TRUE (rig.runUntilIdle());

        FakeOwner owner;
        owner.link = rig.controller.get();
        DorvaLookAndFeel lf;
        lf.setOwner (&owner);
        // A 25 USB keyboard with boot loader 2.0 shows Misc but not Bluetooth before it is
        // unplugged.
        EXPECT_TRUE (sharesTheBar (settledLayout (lf), lf.tabLayout(), 980, true, false, rig.controller.get()));

        kb.unplug();
        // Two ticks let the controller notice the unplug, as the assertion below checks.
        rig.tick (2);
        ASSERT_FALSE (rig.controller->isKeyboardConnected());

        const auto askInOrder = [&]
        {
            // Widths are stored by tab index, so the result is in index order whatever order the
            // tabs were asked in.
            std::vector<int> widths (DorvaLookAndFeel::tabCount);
            for (int tab : order)
                widths[(size_t) tab] = lf.tabWidth (tab);
            return widths;
        };
        // In the first round only the hidden tabs are checked, since tabs asked before the flags
        // changed may still use the old sharing.
        const auto first = askInOrder();
        EXPECT_EQ (first[5], 0);
        EXPECT_EQ (first[6], 0);
        EXPECT_FALSE (lf.isMiscTabShown());
        // The second round must share the bar among the seven tabs, whatever the order of asking.
        EXPECT_TRUE (sharesTheBar (askInOrder(), lf.tabLayout(), 980, false, false, rig.controller.get()));
    }
}

TEST (LookAndFeelTabs, TabBarLaysOutItsButtonsWithTheWidths)
{
    SimulatedRig rig;
    KeyboardSimulator::Config cfg;
    cfg.model = Model::DorvaSky37;
    // Uses the config's default boot loader version; a Sky model shows both Misc and Bluetooth.
    rig.addKeyboard (cfg);
    ASSERT_TRUE (rig.runUntilIdle());

    FakeOwner owner;
    owner.link = rig.controller.get();
    DorvaLookAndFeel lf;
    lf.setOwner (&owner);

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lf);
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
        bar.addTab ("tab " + juce::String (i), juce::Colour (0xFFE5E5E5), -1);

    // As the main content does: all widths first, then the layout, so every tab uses the new flags.
    layOut (lf);
    // Setting the bounds makes the bar lay out its buttons, which must take the widths the look
    // and feel just computed.
    bar.setBounds (0, 0, owner.width - 10, DorvaLookAndFeel::tabDepth);
    auto expected = lf.tabLayout().widths;
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
        EXPECT_EQ (bar.getTabButton (i)->getWidth(), expected[(size_t) i]) << "tab " << i;
    // The last button's right edge must stay inside the bar.
    EXPECT_LE (bar.getTabButton (8)->getRight(), bar.getWidth()) << "every tab inside the bar";

    // Dropping the link hides Misc and Bluetooth; the flags are updated by layOut, and resized
    // then lays the buttons out again.
    owner.link = nullptr;
    layOut (lf);
    bar.resized();
    expected = lf.tabLayout().widths;
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
        EXPECT_EQ (bar.getTabButton (i)->getWidth(), (i == 5 || i == 6) ? 0 : expected[(size_t) i]) << "tab " << i;

    // Detaches the look and feel so the bar no longer refers to it when the test ends.
    bar.setLookAndFeel (nullptr);
}

TEST (LookAndFeelTabs, FixedCaptions)
{
    const std::pair<const char*, const char*> captions[] = {
        { "Velocity", "curves" }, { "Keys", "assign." }, { "Keys", "sensitivity" }, { "Timings", "" },
        { "Misc.", "" },          { "Bluetooth", "" },   { "Help", "" },           { "Brenna", "website" },
    };

    // Tab 0 is left out because its caption depends on the connection; tab i's expected caption is
    // entry i - 1.
    for (int i = 1; i < DorvaLookAndFeel::tabCount; ++i)
    {
        const auto caption = DorvaLookAndFeel::tabCaption (i, nullptr);
        EXPECT_EQ (caption.first, captions[i - 1].first) << "tab " << i;
        EXPECT_EQ (caption.second, captions[i - 1].second) << "tab " << i;
    }

    // An index outside 0 to 8 gives an empty pair instead of any tab's caption.
    EXPECT_EQ (DorvaLookAndFeel::tabCaption (9, nullptr), std::make_pair (juce::String(), juce::String()));
    EXPECT_EQ (DorvaLookAndFeel::tabCaption (-1, nullptr), std::make_pair (juce::String(), juce::String()));
}

TEST (LookAndFeelTabs, DrawsStripIconAndCaption)
{
    FakeOwner owner;
    // Tab 2 is the current tab, so drawing it uses the current strip and drawing tab 3 uses the
    // other strip.
    owner.currentTab = 2;
    DorvaLookAndFeel lf;
    lf.setOwner (&owner);
    // Laying out first fills in the widths each tab is drawn at below.
    layOut (lf);

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    for (int i = 0; i < DorvaLookAndFeel::tabCount; ++i)
        bar.addTab ("tab", juce::Colours::grey, -1);

    const auto current =
        juce::ImageCache::getFromMemory (DorvaImages::tab_current_png, DorvaImages::tab_current_pngSize);
    const auto other =
        juce::ImageCache::getFromMemory (DorvaImages::tab_other_png, DorvaImages::tab_other_pngSize);
    const auto icon3 =
        juce::ImageCache::getFromMemory (DorvaImages::tab_icon_3_png, DorvaImages::tab_icon_3_pngSize);

    const juce::Colour magenta (0xFFFF00FF);

    for (int index : { 2, 3 })
    {
        SCOPED_TRACE (index);
        const int w = lf.tabLayout().widths[(size_t) index];
        // Each tab is drawn at its layout width and 44 pixels high over magenta, which no part of
        // the tab should leave untouched except where it paints nothing.
        const auto image = render (w, 44, magenta,
                                   [&] (juce::Graphics& g)
                                   { lf.drawTabButton (*bar.getTabButton (index), g, false, false); });
        const auto& strip = index == owner.currentTab ? current : other;
        // The expected strip colour at row y comes from the strip image's first column, composited
        // over the magenta.
        const auto stripAt = [&] (int y) { return magenta.overlaidWith (strip.getPixelAt (0, y)); };

        // Column 0 must keep the magenta background.
        EXPECT_EQ (image.getPixelAt (0, 22), magenta) << "the leftmost column stays unpainted";
        for (int y : { 1, 22, 42 })
            EXPECT_TRUE (colourNear (image.getPixelAt (4, y), stripAt (y))) << "row " << y;

        // The caption: white glyphs over the strip, left of the icon.
        int textPixels = 0;
        bool white = false;
        // Columns from 2 up to the 44-pixel icon area are scanned; a pixel more than 2 away from
        // the strip counts as text.
        for (int y = 0; y < 44; ++y)
            for (int x = 2; x < w - 44; ++x)
                if (const auto c = image.getPixelAt (x, y); ! colourNear (c, stripAt (y), 2))
                {
                    ++textPixels;
                    white = white || colourNear (c, juce::Colours::white, 8);
                }
        // More than 40 text pixels, with at least one within 8 of white, shows that a caption was
        // drawn.
        EXPECT_GT (textPixels, 40);
        EXPECT_TRUE (white);

        // Only icon 3 is loaded, so only tab 3's icon is compared pixel by pixel against the image
        // in its last 44 columns.
        if (index == 3)
        {
            int differing = 0;
            for (int y = 0; y < 44; ++y)
                for (int x = 0; x < 44; ++x)
                {
                    const auto expected = stripAt (y).overlaidWith (icon3.getPixelAt (x, y));
                    differing += colourNear (image.getPixelAt (w - 44 + x, y), expected, 3) ? 0 : 1;
                }
            EXPECT_EQ (differing, 0) << "icon 3 at the right end of the tab";
        }
    }
}

// --- Fonts --------------------------------------------------------------------------------------

TEST (LookAndFeelFonts, TextIsDrawnInTheBuiltInFaceWhateverTheMachineHas)
{
    // Fonts asked for by name ("Arial", the default sans-serif face) get the built-in face in
    // every style the program uses, never a face the system picks by that name.
    DorvaLookAndFeel lf;
    // Asked for by name, which the look and feel must not pass on to the system.
    const juce::Font arial ("Arial", 15.0f, juce::Font::plain);
    const struct
    {
        juce::Font font;
        const char* style;
    } cases[] = {
        { arial, "Regular" },
        { juce::Font ("Arial", 14.5f, juce::Font::italic), "Italic" },
        { juce::Font ("Arial", 11.5f, juce::Font::bold), "Bold" },
        { juce::Font (15.0f), "Regular" },
        { juce::Font (15.0f, juce::Font::bold), "Bold" },
    };
    for (const auto& c : cases)
    {
        // The face must be the very object that platform::sansTypeface gives for the same bold and
        // italic flags, not merely one of the same name.
        const auto face = lf.getTypefaceForFont (c.font);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face.get(), platform::sansTypeface (c.font.isBold(), c.font.isItalic()).get())
            << c.font.getTypefaceName() << " " << c.style;
        EXPECT_EQ (face->getName(), "Liberation Sans");
        EXPECT_EQ (face->getStyle(), c.style);
    }

    // Installed as the default look and feel, text in "Arial" gets real glyphs.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    // Clearing the cache makes the font look its typeface up again through the new default look
    // and feel.
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (arial.getTypefacePtr().get(), platform::sansTypeface (false, false).get());
    // A width above 20 for five letters shows that the glyphs have real advances.
    EXPECT_GT (arial.getStringWidth ("Dorva"), 20);

    const auto image = render (80, 24, juce::Colours::white,
                               [&] (juce::Graphics& g)
                               {
                                   g.setColour (juce::Colours::black);
                                   g.setFont (arial);
                                   g.drawText ("Dorva", 0, 0, 80, 24, juce::Justification::centred);
                               });
    // Counts pixels darker than half brightness; more than 30 means dark glyphs were drawn on the
    // white image.
    int dark = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (dark, 30);

    // Restores the default and clears the cache again, so no typeface cached through lf outlives
    // this test.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

// --- Buttons ------------------------------------------------------------------------------------

TEST (LookAndFeelDrawing, TextButtonFace)
{
    struct Case
    {
        const char* name;
        // The button's own enabled state and its parent's are set separately; the parent case
        // shows that a disabled parent also gives the disabled face.
        bool enabled, parentEnabled, highlighted, down;
        juce::Colour face;
    };
    const Case cases[] = {
        { "at rest", true, true, false, false, juce::Colour (0xFFFEFEFE) },
        { "under the mouse (opaque, light)", true, true, true, false, juce::Colour (0xFFFEC18E) },
        { "held down", true, true, true, true, juce::Colour (0xFFFF7300) },
        { "disabled", false, true, false, false, juce::Colour (0xFFF2F2F2) },
        { "disabled, under the mouse and down", false, true, true, true, juce::Colour (0xFFF2F2F2) },
        { "in a disabled parent, down", true, false, true, true, juce::Colour (0xFFF2F2F2) },
    };

    DorvaLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        juce::TextButton button ("Reset");
        // The same red is also passed to drawButtonBackground, yet every expected face ignores it.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red); // never used
        parent.addAndMakeVisible (button);
        parent.setBounds (0, 0, 100, 40);
        button.setBounds (0, 0, 100, 40);
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);

        const auto image =
            render (100, 40, backdrop,
                    [&] (juce::Graphics& g)
                    { lf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });

        // The centre pixel shows the face; it is orange only when the button is highlighted and
        // enabled.
        EXPECT_TRUE (colourNear (image.getPixelAt (50, 20), c.face));
        // Row 0 is the outline, compared with a wider tolerance of 8.
        EXPECT_TRUE (colourNear (image.getPixelAt (50, 0), juce::Colour (0xFFF2F2F2), 8)) << "outline";
    }
}

TEST (LookAndFeelDrawing, ToggleButtonSquareAndDisabledOpacity)
{
    const auto white = juce::Colours::white;
    // A disabled toggle paints each fill at 0.7 opacity, so the expected colour is the fill at
    // alpha 0.7 over whatever lies below it.
    const auto faded = [] (juce::Colour below, juce::uint32 argb)
    { return below.overlaidWith (juce::Colour (argb).withAlpha (0.7f)); };

    struct Case
    {
        const char* name;
        bool enabled, on;
        juce::Colour square, outline;
    };
    const Case cases[] = {
        { "off", true, false, juce::Colour (0xFFC0C0C0), juce::Colour (0xFF505050) },
        { "on", true, true, juce::Colour (0xFFFF7300), juce::Colour (0xFF505050) },
        { "disabled off", false, false, faded (white, 0xFFC0C0C0), faded (white, 0xFF505050) },
        // Each fill is drawn at 0.7, so the orange lies over the faded grey: still clearly orange.
        { "disabled on", false, true, faded (faded (white, 0xFFC0C0C0), 0xFFFF7300),
          faded (white, 0xFF505050) },
    };

    DorvaLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ToggleButton toggle ("Sustain");
        toggle.setSize (150, 22);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setEnabled (c.enabled);

        const auto image = render (150, 22, white,
                                   [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, true, false); });

        // Pixel (9, 11) lies inside the square, (0, 11) on its outline, and (1, 11) in the white
        // gap between the two.
        EXPECT_TRUE (colourNear (image.getPixelAt (9, 11), c.square)) << "square";
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 11), c.outline)) << "outline";
        EXPECT_TRUE (colourNear (image.getPixelAt (1, 11), white)) << "gap between outline and square";

        // The text is dark grey, lightened by the opacity when disabled.
        float darkest = 1.0f;
        for (int y = 0; y < 22; ++y)
            for (int x = 24; x < 150; ++x)
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());
        // The text's darkest pixel should match the outline's brightness, since the text uses the
        // same dark grey at the same opacity.
        EXPECT_NEAR (darkest, c.outline.getBrightness(), 0.03f) << "text";
    }

    // A disabled "on" square keeps an orange hue: red > green > blue.
    const auto square = cases[3].square;
    EXPECT_GT (square.getRed(), square.getGreen() + 60);
    EXPECT_GT (square.getGreen(), square.getBlue() + 40);
}

// --- Combo boxes and pop-up menus ---------------------------------------------------------------

TEST (LookAndFeelDrawing, ComboBoxFaceAndArrow)
{
    struct Case
    {
        const char* name;
        bool enabled, hovered, open;
        juce::Colour face, arrow;
    };
    const auto grey = juce::Colour (0xFFC0C0C0);
    // A disabled face is translucent, so its expected colour depends on the backdrop it is drawn
    // over.
    const auto disabledFace = over (backdrop, 0x70A0A0A0);
    const Case cases[] = {
        { "at rest", true, false, false, grey, juce::Colour (0xFF505050) },
        { "under the mouse", true, true, false, grey, over (grey, 0x70FF7300) },
        { "open under the mouse", true, true, true, grey, juce::Colour (0xFFFF7300) },
        { "disabled", false, false, false, disabledFace, juce::Colour (0xFF505050) },
        { "disabled under the mouse", false, true, false, disabledFace, juce::Colour (0xFF505050) },
    };

    HoveredLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ComboBox box;
        box.addItem ("One", 1);
        box.setSize (120, 24);
        box.setEnabled (c.enabled);
        // The hover comes from the test's look and feel, since the mouse cannot be moved here.
        lf.hovered = c.hovered;

        // Arrow area (96, 0, 24, 24): triangle (100, 6), (108, 18), (116, 6).
        const auto image =
            render (120, 24, backdrop,
                    [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 24, c.open, 96, 0, 24, 24, box); });

        EXPECT_TRUE (colourNear (image.getPixelAt (40, 12), c.face)) << "face";
        // (108, 10) lies inside the arrow triangle; hovering blends orange over it, and an open
        // box gets solid orange.
        EXPECT_TRUE (colourNear (image.getPixelAt (108, 10), c.arrow)) << "arrow";
        // (108, 20) lies below the triangle's lowest point at y 18, so the face shows there.
        EXPECT_TRUE (colourNear (image.getPixelAt (108, 20), c.face)) << "below the arrow";
        // Column 0 is the dark-grey outline in every state, including disabled.
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 12), juce::Colour (0xFF505050))) << "outline";
    }
}

TEST (LookAndFeelDrawing, PopupMenuBarsAndText)
{
    struct Case
    {
        const char* name;
        bool ticked, highlighted, active;
        juce::Colour bar;
        float textBrightness;
    };
    const auto grey = juce::Colour (0xFFC0C0C0);
    const Case cases[] = {
        { "plain", false, false, true, grey, 0.0f },
        { "under the mouse", false, true, true, over (grey, 0x70FF7300), 0.0f },
        { "current choice", true, false, true, juce::Colour (0xFFFF7300), 0.0f },
        { "current choice under the mouse", true, true, true, juce::Colour (0xFFFF7300), 0.0f },
        { "inactive", false, false, false, grey, juce::Colour (0xFF505050).getBrightness() },
    };

    DorvaLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image =
            render (200, 24, grey,
                    [&] (juce::Graphics& g)
                    {
                        // The item fills the whole 200 by 24 rectangle.
                        lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, c.active, c.highlighted, c.ticked,
                                              false, "Channel 16", {}, nullptr, nullptr);
                    });

        // A ticked item's bar is solid orange whether or not it is highlighted; highlighting alone
        // blends orange over the grey.
        EXPECT_TRUE (colourNear (image.getPixelAt (5, 12), c.bar)) << "bar";
        // Pixels at x 1 and at y 0 keep the background grey, so the bar is inset from the item's
        // edges.
        EXPECT_TRUE (colourNear (image.getPixelAt (1, 12), grey)) << "left margin";
        EXPECT_TRUE (colourNear (image.getPixelAt (100, 0), grey)) << "top margin";

        float darkest = 1.0f;
        for (int y = 0; y < 24; ++y)
            for (int x = 40; x < 160; ++x)
                darkest = juce::jmin (darkest, image.getPixelAt (x, y).getBrightness());
        // The text is black while active and takes the dark grey's brightness while inactive.
        EXPECT_NEAR (darkest, c.textBrightness, 0.03f) << "text";
    }

    // A separator draws nothing but its empty text; the background is grey in a dark-grey frame.
    const auto separator = render (200, 10, grey,
                                   [&] (juce::Graphics& g)
                                   {
                                       lf.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, false, false, false,
                                                             false, {}, {}, nullptr, nullptr);
                                   });
    // Every sample along row 5 must stay grey, since a separator draws no line.
    for (int x : { 0, 50, 100, 199 })
        EXPECT_TRUE (colourNear (separator.getPixelAt (x, 5), grey)) << x;

    const auto background =
        render (200, 100, backdrop, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 200, 100); });
    EXPECT_TRUE (colourNear (background.getPixelAt (100, 50), grey));
    // Columns 0 and 1 form a dark-grey frame two pixels wide, and the grey starts at column 2.
    EXPECT_TRUE (colourNear (background.getPixelAt (0, 50), juce::Colour (0xFF505050)));
    EXPECT_TRUE (colourNear (background.getPixelAt (1, 50), juce::Colour (0xFF505050)));
    EXPECT_TRUE (colourNear (background.getPixelAt (2, 50), grey));
}

// --- Sliders ------------------------------------------------------------------------------------

TEST (LookAndFeelDrawing, HorizontalSliderFillsTrackUpToTheThumb)
{
    const auto track =
        juce::ImageCache::getFromMemory (DorvaImages::slider_track_png, DorvaImages::slider_track_pngSize);
    const auto white = juce::Colours::white;
    DorvaLookAndFeel lf;

    for (bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setSize (300, 41);
        slider.setEnabled (enabled);

        // Position 150 in a track from x 10, 280 wide: filled from x + 2 = 12, 150 - 23 div 2 wide.
        const auto image = render (300, 41, white,
                                   [&] (juce::Graphics& g)
                                   {
                                       // Track from x 10, 280 wide, 41 high, with the slider
                                       // position at 150.
                                       lf.drawLinearSliderBackground (g, 10, 0, 280, 41, 150.0f, 0.0f, 0.0f,
                                                                      juce::Slider::LinearHorizontal, slider);
                                   });

        // The track image is 13 pixels high and centred: (41 - 13) / 2 = 14.
        const int trackTop = (41 - 13) / 2;
        const float opacity = enabled ? 1.0f : 0.7f;
        const auto trackAt = [&] (int x, int y)
        {
            // The track image repeats every 4 pixels from x 10.
            const auto trackPixel = track.getPixelAt ((x - 10) % 4, y - trackTop);
            // A disabled slider draws the track at 0.7 opacity.
            return white.overlaidWith (trackPixel.withMultipliedAlpha (opacity));
        };

        // These points lie inside the fill, which ends at 12 + (150 - 23 / 2) = 151; the fill is
        // expected with the same alpha whether the slider is enabled or not.
        for (int x : { 20, 100, 149 })
            EXPECT_TRUE (colourNear (image.getPixelAt (x, 20),
                                     trackAt (x, 20).overlaidWith (juce::Colour (0x80FF7300))))
                << "filled at " << x;
        // Points from 153 onward show the bare track.
        for (int x : { 153, 200, 270 })
            EXPECT_TRUE (colourNear (image.getPixelAt (x, 20), trackAt (x, 20))) << "track at " << x;
        // Row 12, two pixels above the track, stays white.
        EXPECT_TRUE (colourNear (image.getPixelAt (100, trackTop - 2), white)) << "above the track";
    }
}

TEST (LookAndFeelDrawing, MinMaxSliderReportsItsThumbPositionsToTheOwner)
{
    FakeOwner owner;
    DorvaLookAndFeel lf;
    lf.setOwner (&owner);

    juce::Slider minMax (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    juce::Slider other (juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox);
    // Only minMax is registered, so painting other must report nothing.
    owner.minMaxSlider = &minMax;

    for (auto* s : { &minMax, &other })
    {
        s->setLookAndFeel (&lf);
        s->setRange (0.0, 127.0, 1.0);
        s->setMinAndMaxValues (20.0, 100.0, juce::dontSendNotification);
        s->setBounds (0, 0, 400, 50);
    }

    const auto expectedPositions = [&minMax]
    {
        return std::make_pair ((int) minMax.getPositionOfValue (minMax.getMinValue()),
                               (int) minMax.getPositionOfValue (minMax.getMaxValue()));
    };

    // A snapshot paints the slider straight away, which is what makes the look and feel report.
    other.createComponentSnapshot (other.getLocalBounds());
    EXPECT_TRUE (owner.painted.empty()) << "other two-value sliders leave the labels alone";

    minMax.createComponentSnapshot (minMax.getLocalBounds());
    ASSERT_EQ (owner.painted.size(), 1u);
    // The reported positions equal the slider's own positions for its minimum and maximum values,
    // truncated to int.
    EXPECT_EQ (owner.painted.back(), expectedPositions());

    // Dragging either thumb repaints the slider, which reports the new positions.
    minMax.setMinValue (60.0, juce::dontSendNotification);
    minMax.setMaxValue (127.0, juce::dontSendNotification);
    minMax.createComponentSnapshot (minMax.getLocalBounds());
    ASSERT_EQ (owner.painted.size(), 2u);
    EXPECT_EQ (owner.painted.back(), expectedPositions());
    // Moving the minimum from 20 to 60 moves its reported position right.
    EXPECT_LT (owner.painted[0].first, owner.painted[1].first);

    // Both sliders are detached before lf goes out of scope.
    for (auto* s : { &minMax, &other })
        s->setLookAndFeel (nullptr);
}

} // namespace LookAndFeelTestsFile
