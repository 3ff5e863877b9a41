// The main window's size limits and how its content is laid out at the smallest size and bigger;
// the Bluetooth panel while the module update's result box shows.

#include "tests/support/WindowRig.h"
#include "app/DorvaStudioApplication.h"
#include "app/MainContent.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstdlib>
#include <map>
#include <utility>

namespace WindowLayoutTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
using M = KeyboardSimulator::Model;

// Keeps a box's "when closed" step until the test closes it, as a real box waits for the user.
struct HoldingNotifier : RecordingNotifier
{
    // Records the box through show, lets onShow look at the panels while the box is up, then keeps
    // the close step instead of running it; a second box replaces a step still held.
    void showThen (const juce::String& title, const juce::String& text, Icon icon,
                   std::function<void()> whenClosed) override
    {
        show (title, text, icon);
        // onShow is optional and runs before the close step is stored, so it sees the state at the
        // moment the box appears.
        if (onShow)
            onShow();
        closeBox = std::move (whenClosed);
    }
    // closeBox stays empty until a box comes through showThen, which is why the test checks it
    // before calling it.
    std::function<void()> onShow, closeBox;
};

// The content on a rig with a Sky 37 identified, so that all nine tabs are shown.
struct Window : test::WindowRig
{
    // The rig is built with openNow false so that options.notifier can point at this notifier
    // before openWindow runs; members are built before this body, so &notifier is already valid.
    Window() : WindowRig (later())
    {
        options.notifier = &notifier;
        openWindow();
        // Plugging happens after the window is open, so the content sees a keyboard arrive rather
        // than start with one.
        plug (KeyboardSimulator::Config::of (M::DorvaSky37));
    }
    // Only openNow differs from the default options.
    static Options later()
    {
        Options o;
        o.openNow = false;
        return o;
    }

    HoldingNotifier notifier;
};
} // namespace

TEST (WindowSize, OpensAtItsContentSizeWhichIsTheSmallestAndMayGrow)
{
    // The final false keeps the window off the desktop, so no native peer is needed for these
    // checks.
    juce::DocumentWindow window ("Dorva Studio", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setUsingNativeTitleBar (true);
    auto* content = new juce::Component();
    content->setSize (MainContent::contentWidth, MainContent::contentHeight);
    // resizeToFit makes the window take the content's size, so it starts at contentWidth x
    // contentHeight.
    window.setContentOwned (content, true);
    // The checks below expect this call to make the window resizable with its current size as the
    // minimum.
    DorvaStudioApplication::MainWindow::allowResizingFromCurrentSize (window);

    // A window that is not resizable tells the window manager min = max = its size.
    EXPECT_TRUE (window.isResizable());
    EXPECT_NE (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowIsResizable, 0);
    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), MainContent::contentWidth);
    EXPECT_EQ (limits->getMinimumHeight(), MainContent::contentHeight);
    // The upper limits must reach at least a 3840 x 2160 screen.
    EXPECT_GE (limits->getMaximumWidth(), 3840);
    EXPECT_GE (limits->getMaximumHeight(), 2160);

    // Requested size and the size the constrainer should give: 600 x 400 is raised to the minimum
    // on both axes, 2000 x 500 keeps its width and only its height is raised.
    const struct
    {
        int w, h, expectedW, expectedH;
    } sizes[] = { { 600, 400, MainContent::contentWidth, MainContent::contentHeight },
                  { 1440, 900, 1440, 900 },
                  { 2000, 500, 2000, MainContent::contentHeight } };
    for (const auto& s : sizes)
    {
        window.setBoundsConstrained ({ 0, 0, s.w, s.h });
        EXPECT_EQ (window.getWidth(), s.expectedW) << s.w << " x " << s.h;
        EXPECT_EQ (window.getHeight(), s.expectedH) << s.w << " x " << s.h;
        EXPECT_EQ (content->getWidth(), s.expectedW) << "the content follows the window";
    }
}

TEST (WindowLayout, PanelsKeepTheirLayoutCentredAndNothingIsCutAtAnySize)
{
    Window w;
    ASSERT_TRUE (w.connected);
    auto& content = *w.content;
    auto& bar = content.tabBar().getTabbedButtonBar();

    // Every panel's controls as laid out in the smallest window, relative to the panel.
    std::map<int, std::vector<juce::Rectangle<int>>> smallest;
    // Selects the tab without a change message and returns the bounds of the panel's controls
    // relative to the panel; it returns an empty list if the tab has no content or no panel.
    auto childrenOf = [&] (int tab)
    {
        std::vector<juce::Rectangle<int>> bounds;
        content.tabBar().setCurrentTabIndex (tab, false);
        auto* slot = content.tabBar().getTabContentComponent (tab);
        auto* panel = slot != nullptr && slot->getNumChildComponents() > 0 ? slot->getChildComponent (0) : nullptr;
        if (panel != nullptr)
            for (auto* child : panel->getChildren())
                bounds.push_back (child->getBounds());
        return bounds;
    };

    const struct
    {
        int w, h;
    } sizes[] = { { MainContent::contentWidth, MainContent::contentHeight }, { 1440, 900 }, { 1200, MainContent::contentHeight } };
    // Set from the first non-web panel at the smallest size; every other panel at every size must
    // match it.
    juce::Rectangle<int> designPanel;
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (juce::String (s.w) + " x " + juce::String (s.h));
        content.setSize (s.w, s.h);

        // Every tab inside the bar, side by side; the overlay and progress bar inside the window.
        int right = 0;
        // Tabs must have a width, must not overlap (each starts at or after the previous right
        // edge) and must end inside the bar.
        for (int i = 0; i < bar.getNumTabs(); ++i)
        {
            const auto b = bar.getTabButton (i)->getBounds();
            EXPECT_GT (b.getWidth(), 0) << "tab " << i;
            EXPECT_GE (b.getX(), right) << "tab " << i;
            right = b.getRight();
        }
        EXPECT_LE (right, bar.getWidth());
        EXPECT_TRUE (content.getLocalBounds().contains (content.overlayLabel().getBounds()));
        EXPECT_TRUE (content.getLocalBounds().contains (content.progressBarComponent().getBounds()));

        for (int tab = 0; tab < bar.getNumTabs(); ++tab)
        {
            SCOPED_TRACE (tab);
            const auto children = childrenOf (tab);
            const auto panel = content.panelBounds (tab);
            auto* slot = content.tabBar().getTabContentComponent (tab);
            // The slot's bounds are moved into the content's coordinates so they can be compared
            // with panelBounds.
            const auto slotArea = content.getLocalArea (slot, slot->getLocalBounds());
            ASSERT_FALSE (panel.isEmpty());
            EXPECT_TRUE (slotArea.contains (panel)) << "the panel lies inside its tab";

            // The web pages fill their tab, so they are exempt from the fixed size and centring
            // checks.
            if (tab == MainContent::helpTab || tab == MainContent::websiteTab)
            {
                EXPECT_EQ (panel, slotArea) << "the web pages take the whole tab";
                continue;
            }
            if (designPanel.isEmpty())
                designPanel = panel;
            EXPECT_EQ (panel.getWidth(), designPanel.getWidth()) << "a panel keeps the size it is laid out for";
            EXPECT_EQ (panel.getHeight(), designPanel.getHeight());
            // One pixel of slack allows for integer rounding when the space left around the panel
            // is odd.
            EXPECT_LE (std::abs (panel.getCentreX() - slotArea.getCentreX()), 1) << "centred";
            EXPECT_LE (std::abs (panel.getCentreY() - slotArea.getCentreY()), 1);

            // Controls are compared relative to their panel, so a panel that only moves to stay
            // centred still matches.
            if (s.w == MainContent::contentWidth && s.h == MainContent::contentHeight)
                smallest[tab] = children;
            else
                EXPECT_EQ (children, smallest[tab]) << "controls stay where the smallest window has them";
        }
    }
    // Leaves the content at its smallest size.
    content.setSize (MainContent::contentWidth, MainContent::contentHeight);
}

TEST (WindowLayout, TheModuleUpdatesProgressBarGoesWhenItsResultShows)
{
    Window w;
    ASSERT_TRUE (w.connected);
    auto& content = *w.content;
    auto* bt = content.bluetoothPanel();
    ASSERT_NE (bt, nullptr);

    // Both outcomes run on the same window; the second pass starts from whatever state the first
    // one closed with.
    for (bool success : { true, false })
    {
        SCOPED_TRACE (success);
        // The run's last moments: status, warning and a full progress bar.
        bt->showBluetoothUpdateView();
        content.setBluetoothStatus ("Programming ... 24000/24000", StatusTone::working);
        content.setBluetoothProgress (1.0);
        content.showBluetoothWarning (true);
        ASSERT_TRUE (bt->isProgressBarShown());

        bool barShown = true, warningShown = true, statusShown = false;
        // The hook records visibility at the moment the result box is shown, before the test
        // closes it.
        w.notifier.onShow = [&]
        {
            barShown = bt->isProgressBarShown();
            warningShown = bt->warningLabel.isVisible();
            statusShown = bt->statusLabel.isVisible();
        };
        content.bluetoothUpdateFinished (success, success ? "BLUETOOTH IC SUCCESSFULLY UPGRADED" : "Update failed");
        // A held close step shows that the result went through showThen rather than a plain box.
        ASSERT_TRUE (w.notifier.closeBox != nullptr);
        EXPECT_FALSE (barShown) << "no stale progress bar behind the box";
        EXPECT_FALSE (warningShown);
        EXPECT_TRUE (statusShown) << "the status line stays while the box shows";

        // exchange empties closeBox before calling it, so a step left over from the first pass
        // cannot satisfy the check in the second.
        std::exchange (w.notifier.closeBox, nullptr)();
        // Once the box is closed, the status line goes as well and the bar stays hidden.
        EXPECT_FALSE (bt->statusLabel.isVisible());
        EXPECT_FALSE (bt->isProgressBarShown());
    }
}

} // namespace WindowLayoutTestsFile
