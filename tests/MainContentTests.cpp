/*
 * Tests for the main window content, run against a simulated rig on an operating system name each
 * test picks. Each test builds a window, adds simulated keyboards, and lets the rig run until
 * idle. It then advances the content's timer with ticks so that the new state reaches the tabs and
 * panels. The checks cover which tab buttons have width, which panels are enabled, the device
 * panel's labels, the overlay and progress bar, and the notifier's message boxes. Other tests
 * cover keyboard shortcuts, panels that are built only after the first paint, and the title shown
 * when the MIDI system is missing.
 */
#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "sim/SimulatedRig.h"
#include "sim/MessageLoop.h"

#include <gtest/gtest.h>

namespace MainContentTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{

// The real main window content on a simulated rig, on an operating system of the test's choice.
struct Window : test::WindowRig
{
    // The OS name goes to the rig through Options. Only the default "Linux" and "Windows XP" are
    // used here, and the latter turns on manual port selection.
    explicit Window (const juce::String& osName = "Linux") : WindowRig (on (osName)) {}

    // Builds Options with only osName set, so every other option keeps its default.
    static Options on (const juce::String& osName)
    {
        Options o;
        o.osName = osName;
        return o;
    }

    // A tab the connected keyboard does not have stays in the bar with zero width. getNumTabs
    // therefore stays 9, while this count of buttons with nonzero width gives 7, 8 or 9.
    int visibleTabs()
    {
        int n = 0;
        auto& bar = content->tabBar().getTabbedButtonBar();
        for (int i = 0; i < bar.getNumTabs(); ++i)
            n += bar.getTabButton (i)->getWidth() > 0 ? 1 : 0;
        return n;
    }
};
// The overlay lies over every tab button, above the tab bar, and the progress bar sits inside it,
// so that nothing of the tabs can be clicked while it shows.
void expectOverlayCoversTheTabs (MainContent& c)
{
    auto& overlay = c.overlayLabel();
    auto& bar = c.tabBar().getTabbedButtonBar();
    ASSERT_EQ (overlay.getParentComponent(), &c);
    for (int i = 0; i < bar.getNumTabs(); ++i)
    {
        // The button lives inside the tab bar's button bar, so its bounds are mapped into the
        // content's coordinates before being compared with the overlay.
        const auto button = c.getLocalArea (bar.getTabButton (i), bar.getTabButton (i)->getLocalBounds());
        if (button.isEmpty())
            continue; // a tab this keyboard does not have
        // The overlay must reach from the left edge of every shown button to its right edge, not
        // just cover part of the row.
        EXPECT_TRUE (overlay.getX() <= button.getX() && overlay.getRight() >= button.getRight()) << "tab " << i;
        EXPECT_TRUE (overlay.getBounds().contains (button.getCentre())) << "tab " << i;
    }
    const auto tabs = c.getIndexOfChildComponent (&c.tabBar());
    // In JUCE a child with a higher index paints over those before it, so this index order is what
    // puts the overlay on top.
    EXPECT_GT (c.getIndexOfChildComponent (&overlay), tabs); // painted on top of the tab bar
    EXPECT_TRUE (overlay.getBounds().contains (c.progressBarComponent().getBounds()));
    // The progress bar comes after the overlay in child order for the same reason; otherwise the
    // overlay would paint over it.
    EXPECT_GT (c.getIndexOfChildComponent (&c.progressBarComponent()), c.getIndexOfChildComponent (&overlay));
    // Only the tab buttons: the panels below stay in view.
    EXPECT_LE (overlay.getBottom(), c.panelBounds (MainContent::deviceTab).getY());
}
} // namespace

TEST (MainContent, BuildsNineTabsWithTheirPanels)
{
    Window w;
    auto& c = *w.content;
    // The size is fixed: 980 wide, with the status line added under the panels' 680.
    EXPECT_EQ (c.getWidth(), 980);
    EXPECT_EQ (c.getHeight(), 680 + MainContent::statusLineHeight); // the panels keep 680, the status line is below
    // All nine tabs exist from the start, even though not all are shown before a keyboard
    // connects.
    EXPECT_EQ (c.tabBar().getNumTabs(), 9);
    EXPECT_NE (c.devicePanel(), nullptr);
    EXPECT_NE (c.velocityCurvesPanel(), nullptr);
    EXPECT_NE (c.assignmentsPanel(), nullptr);
    EXPECT_NE (c.sensitivityPanel(), nullptr);
    EXPECT_NE (c.timingsPanel(), nullptr);
    EXPECT_NE (c.miscPanel(), nullptr);
    EXPECT_NE (c.bluetoothPanel(), nullptr);
    EXPECT_NE (c.helpPanel(), nullptr);
    EXPECT_NE (c.websitePanel(), nullptr);
    // Index 8 is the last tab; its caption is checked because it is not a configuration panel.
    EXPECT_EQ (c.tabBar().getTabNames()[8], "Brenna Website");
    // The overlay is hidden at start, yet its bounds are already laid out, so the geometry check
    // below still applies.
    EXPECT_FALSE (c.overlayLabel().isVisible());
    expectOverlayCoversTheTabs (c);
}

TEST (MainContent, TabsAndPanelsFollowTheConnection)
{
    Window w;
    auto& c = *w.content;
    // No keyboard: seven tabs, configuration panels disabled at 70 %, device tab usable.
    EXPECT_EQ (w.visibleTabs(), 7);
    EXPECT_FALSE (c.timingsPanel()->isEnabled());
    EXPECT_NEAR (c.timingsPanel()->getAlpha(), 0.7f, 0.01f);
    EXPECT_TRUE (c.devicePanel()->isEnabled());
    EXPECT_EQ (c.devicePanel()->connectionTitle(), juce::String::fromUTF8 ("Searching for a Dorva keyboard\xe2\x80\xa6"));

    // A USB 37 model; after the read completes, eight tabs show and the Bluetooth panel stays
    // disabled.
    auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb));
    ASSERT_TRUE (w.rig.runUntilIdle());
    // The overlay's countdown starts at 20 when the read ends, and panels stay disabled until it
    // runs out, so twenty ticks are needed before checking.
    w.ticks (20);
    EXPECT_EQ (w.visibleTabs(), 8);
    // The shown first tab takes its width from the look and feel's tab layout, not from its
    // caption.
    EXPECT_EQ (c.tabBar().getTabbedButtonBar().getTabButton (0)->getWidth(), c.lookAndFeel().tabLayout().widths[0]);
    EXPECT_TRUE (c.timingsPanel()->isEnabled());
    EXPECT_NEAR (c.timingsPanel()->getAlpha(), 1.0f, 0.01f);
    EXPECT_FALSE (c.bluetoothPanel()->isEnabled());
    EXPECT_EQ (c.devicePanel()->connectionTitle(), "Dorva37 USB connected");
    // The serial is shown as the simulator's default serial words in hex.
    EXPECT_EQ (c.devicePanel()->serialValueLabel().getText(), "00112233445566778899AABB");
    EXPECT_EQ (c.devicePanel()->firmwareValueLabel().getText(), "2.1");
    EXPECT_EQ (c.devicePanel()->bootLoaderValueLabel().getText(), "2.0");
    EXPECT_EQ (c.devicePanel()->connectionValueLabel().getText(), "USB Normal");
    EXPECT_TRUE (c.devicePanel()->resetButtonComponent().isEnabled());

    kb.unplug();
    // Two rig ticks are enough for the unplug to be noticed; labels then fall back to "-".
    w.rig.tick (2);
    EXPECT_EQ (w.visibleTabs(), 7);
    EXPECT_FALSE (c.timingsPanel()->isEnabled());
    EXPECT_FALSE (c.devicePanel()->resetButtonComponent().isEnabled());
    EXPECT_EQ (c.devicePanel()->firmwareValueLabel().getText(), "-");

    // A Sky model shows all nine tabs and enables the Bluetooth panel.
    w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::DorvaSky37, 2.1f, 1.6f));
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.ticks (20);
    EXPECT_EQ (w.visibleTabs(), 9);
    EXPECT_TRUE (c.bluetoothPanel()->isEnabled());
}

TEST (MainContent, FirstGenerationAndBootLoaderShowSevenTabs)
{
    {
        Window w;
        // A first-generation model shows the same seven tabs as no keyboard at all.
        w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva, 1.6f, 1.4f));
        ASSERT_TRUE (w.rig.runUntilIdle());
        EXPECT_EQ (w.visibleTabs(), 7);
        EXPECT_EQ (w.content->devicePanel()->connectionTitle(), "Dorva connected");
    }
    {
        Window w;
        auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::DorvaSky25), false);
        // In the boot loader only the firmware check stays usable; reset and load are disabled.
        kb.enterBootLoader();
        ASSERT_TRUE (w.rig.runUntilIdle());
        auto& device = *w.content->devicePanel();
        EXPECT_EQ (w.visibleTabs(), 7);
        EXPECT_EQ (device.connectionTitle(), "Dorva bootloader connected");
        EXPECT_EQ (device.connectionValueLabel().getText(), "USB Boot Loader");
        EXPECT_TRUE (device.checkFirmwareButtonComponent().isEnabled());
        EXPECT_FALSE (device.resetButtonComponent().isEnabled());
        EXPECT_FALSE (device.loadButtonComponent().isEnabled());
    }
}

TEST (MainContent, OverlayCoversTheTabsDuringAReadAndHidesTwentyTicksLater)
{
    Window w;
    auto& c = *w.content;
    auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva25Usb));
    // A delay fault holds back a reply, so after one tick the full read is still in progress and
    // the overlay can be checked.
    kb.addFault ({ KeyboardSimulator::FaultKind::Delay, 10, 2 });
    w.rig.tick();
    ASSERT_TRUE (w.rig.controller->isFullRead());
    EXPECT_TRUE (c.overlayLabel().isVisible());
    EXPECT_EQ (c.overlayLabel().getText(), "Reading parameters...");
    EXPECT_TRUE (c.progressBarComponent().isVisible());
    expectOverlayCoversTheTabs (c);
    EXPECT_FALSE (c.devicePanel()->resetButtonComponent().isEnabled());
    // While the overlay shows, configuration panels and the reset button are disabled.
    EXPECT_FALSE (c.timingsPanel()->isEnabled());

    ASSERT_TRUE (w.rig.runUntilIdle());
    // The countdown starts only when the read ends. After 19 ticks one remains and the overlay
    // still shows; the 20th hides it.
    EXPECT_EQ (c.overlayTicksLeft(), 20);
    w.ticks (19);
    EXPECT_TRUE (c.overlayLabel().isVisible());
    w.ticks (1);
    EXPECT_FALSE (c.overlayLabel().isVisible());
    EXPECT_FALSE (c.progressBarComponent().isVisible());
    EXPECT_TRUE (c.timingsPanel()->isEnabled());
    EXPECT_TRUE (c.devicePanel()->resetButtonComponent().isEnabled());
}

TEST (MainContent, RapidPlugAndUnplugNeverLeavesTheOverlayOrPanelsStuck)
{
    Window w;
    auto& c = *w.content;
    // The second argument is false here; the loop plugs the keyboard itself each round.
    auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb), false);
    for (int round = 0; round < 6; ++round)
    {
        // Each round cuts the link at a later reply: the offset grows 3, 10, 17, 24, 31, 38 past
        // the replies so far. The unplug therefore lands at a different step of the read each
        // time.
        kb.addFault ({ KeyboardSimulator::FaultKind::UnplugAfter, kb.replyCount() + 3 + round * 7 });
        kb.plug();
        w.rig.tick (2);
        w.ticks (5);
        // If the fault has already unplugged the keyboard, two more rig ticks let the rig notice
        // before the explicit unplug.
        if (! kb.isPlugged())
            w.rig.tick (2);
        kb.unplug();
        w.rig.tick (2);
    }
    kb.plug();
    ASSERT_TRUE (w.rig.runUntilIdle());
    // 25 ticks are more than the 20-tick overlay countdown, so a countdown that ended normally
    // must have hidden the overlay.
    w.ticks (25);
    EXPECT_FALSE (c.overlayLabel().isVisible());
    EXPECT_TRUE (c.timingsPanel()->isEnabled());
    EXPECT_TRUE (c.devicePanel()->resetButtonComponent().isEnabled());

    kb.unplug();
    w.rig.tick (2);
    w.ticks (25);
    EXPECT_FALSE (c.overlayLabel().isVisible());
    EXPECT_FALSE (c.timingsPanel()->isEnabled()); // no keyboard: disabled, not stuck half-way
}

TEST (MainContent, ResetToFactoryFromTheButton)
{
    Window w;
    auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb));
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.ticks (20);
    const int gain = w.rig.controller->registerMap().keyGain (3);
    // The gain register's first word is changed away from its default so that the reset has
    // something to undo.
    kb.setWord (gain, 0, 400);

    w.content->devicePanel()->resetButtonComponent().triggerClick();
    // The click posts a message; dispatching it brings up the confirmation box, which is answered
    // before the rig is pumped.
    sim::dispatchPendingMessages();
    ASSERT_TRUE (w.rig.notifier.answer (true)); // "Reset to factory" asks first
    w.rig.pump();
    ASSERT_TRUE (w.rig.runUntilIdle());
    // The keyboard's word and the controller's image must end with the same value, so a reset that
    // updated only one side would fail.
    EXPECT_EQ (kb.word (gain, 0), 818u);
    EXPECT_EQ ((uint32_t) w.rig.controller->imageSlot (gain)[0], 818u);
    // No box is left over, so the reset reported no error.
    EXPECT_TRUE (w.rig.notifier.boxes.empty());
}

TEST (MainContent, UnplugDuringResetEndsWithKeyboardNotFound)
{
    Window w;
    auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva25Usb));
    ASSERT_TRUE (w.rig.runUntilIdle());
    // Dropping the next reply leaves the reset waiting, which lets the unplug arrive in the middle
    // of it.
    kb.addFault ({ KeyboardSimulator::FaultKind::Drop, kb.replyCount() + 1 });
    // resetToFactory returns 0 here and disables the reset button while the reset waits.
    EXPECT_EQ (w.content->devicePanel()->resetToFactory(), 0);
    EXPECT_FALSE (w.content->devicePanel()->resetButtonComponent().isEnabled());
    kb.unplug();
    w.rig.tick (2);
    // Exactly one error box appears, with the model's name in the title and the operation's name
    // in the text.
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Dorva25 USB Error");
    EXPECT_EQ (w.rig.notifier.boxes[0].text, "[Reset to factory defaults]\n\nError While communicating with keyboard:\n\n"
                                             "Keyboard not found !");
    // The controller leaves its resetting state after the failure.
    EXPECT_FALSE (w.rig.controller->isResetting());
}

TEST (MainContent, KeyboardSelectorNamesEveryKeyboardApart)
{
    // Texts depend on the whole list. A name that appears more than once gets "#n" in its order of
    // appearance, counted only among equal names, while names that appear once are left as they
    // are.
    const auto names = DevicePanel::keyboardEntryTexts (
        { "Dorva37 USB", "Dorva37 USB", "Dorva", "Dorva37 USB", "Dorva Sky 25", "Pellow" });
    EXPECT_EQ (names, juce::StringArray ({ "Dorva37 USB #1", "Dorva37 USB #2", "Dorva First generation",
                                            "Dorva37 USB #3", "Dorva Sky 25", "Pellow" }));
    // These two names both map to the same entry text, so that text is numbered as a duplicate.
    EXPECT_EQ (DevicePanel::keyboardEntryTexts ({ "Dorva25 USB", "Dorva25" }),
               juce::StringArray ({ "Dorva25 USB Second generation #1", "Dorva25 USB Second generation #2" }));

    Window w;
    w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb, 2.1f, 2.1f));
    auto second = KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb, 2.1f, 2.1f);
    // Only the serial differs, so the two keyboards are still listed apart.
    second.serial = { 1, 2, 3 };
    w.rig.addKeyboard (second);
    ASSERT_TRUE (w.rig.runUntilIdle());
    auto& list = w.content->devicePanel()->keyboardListComponent();
    EXPECT_TRUE (list.isVisible());
    EXPECT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItemText (1), "Dorva37 USB #2");

    // sendNotificationSync runs the selection handler before this call returns, so the switch
    // starts at once.
    list.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_TRUE (w.rig.runUntilIdle());
    // Serial {1, 2, 3} appears as each word in eight hex digits: 00000001, 00000002, 00000003.
    EXPECT_EQ (w.rig.controller->identity().serialNumber, "000000010000000200000003");

    // Two keyboards and the firmware check: the user is asked to keep one.
    w.content->devicePanel()->checkFirmwareButtonComponent().triggerClick();
    sim::dispatchPendingMessages();
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Firmware update");
    EXPECT_TRUE (w.rig.notifier.boxes[0].text.startsWith ("Multiple Dorva's are attached"));
}

TEST (MainContent, ManualPortSelectionOnOlderSystems)
{
    // This OS name turns on manual port selection, shows the MIDI input combo box and moves the
    // firmware button to fixed bounds.
    Window w ("Windows XP");
    auto& device = *w.content->devicePanel();
    EXPECT_TRUE (device.isManualPortSelection());
    EXPECT_TRUE (device.midiInComboComponent().isVisible());
    EXPECT_EQ (device.checkFirmwareButtonComponent().getBounds(), juce::Rectangle<int> (784, 176, 136, 24));

    w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva25Usb));
    w.rig.tick(); // fills the port lists from the system's ports
    // The input list holds the simulated keyboard's port name after the first tick.
    EXPECT_EQ (device.getMidiInputNames(), juce::StringArray ({ "Dorva25 USB" }));
    ASSERT_TRUE (w.rig.runUntilIdle());
    EXPECT_TRUE (w.rig.controller->isKeyboardConnected());

    Window plain;
    // The default Linux window keeps automatic selection and hides the combo box.
    EXPECT_FALSE (plain.content->devicePanel()->isManualPortSelection());
    EXPECT_FALSE (plain.content->devicePanel()->midiInComboComponent().isVisible());
}

TEST (MainContent, ClosingDuringATransferSendsNothingMore)
{
    Window w;
    auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb));
    // A delay fault keeps a reply pending so that the read is still running when the window
    // closes.
    kb.addFault ({ KeyboardSimulator::FaultKind::Delay, 20, 5 });
    w.rig.tick();
    ASSERT_TRUE (w.rig.controller->isReading());
    w.closeWindow();
    w.rig.tick (2); // a link that outlives its window no longer touches it

    const auto sent = kb.requests().size();
    // Destroying the controller closes its ports; the pending reply then arrives with nobody to
    // answer it.
    w.rig.controller.reset();
    for (int i = 0; i < 4; ++i)
        kb.tick(); // the held-back reply arrives at closed ports
    // No request was sent after the window closed.
    EXPECT_EQ (kb.requests().size(), sent);
}

TEST (MainContent, BuildsOnlyTheDeviceTabUntilTheWindowHasPainted)
{
    test::WindowRig::Options later;
    // With panels built later, only the device panel exists at first, although the tab bar already
    // has all nine tabs.
    later.buildPanelsLater = true;
    test::WindowRig w (later);
    auto& rig = w.rig;
    auto& c = *w.content;
    EXPECT_EQ (c.tabBar().getNumTabs(), 9);
    ASSERT_NE (c.devicePanel(), nullptr);
    EXPECT_EQ (c.devicePanel()->connectionTitle(), juce::String::fromUTF8 ("Searching for a Dorva keyboard\xe2\x80\xa6"));
    EXPECT_EQ (c.sensitivityPanel(), nullptr);
    EXPECT_EQ (c.velocityCurvesPanel(), nullptr);
    EXPECT_FALSE (c.panelsReady());

    // A tab opened before its turn gets its panel at once.
    c.tabBar().setCurrentTabIndex (MainContent::timingsTab);
    EXPECT_NE (c.timingsPanel(), nullptr);
    c.tabBar().setCurrentTabIndex (MainContent::deviceTab);

    // The first paint starts the others, one per message; then the panels are wired to the link.
    c.createComponentSnapshot (c.getLocalBounds());
    dispatchPendingMessages();
    ASSERT_TRUE (c.panelsReady());
    for (auto* p : { (juce::Component*) c.velocityCurvesPanel(), (juce::Component*) c.assignmentsPanel(),
                     (juce::Component*) c.sensitivityPanel(), (juce::Component*) c.miscPanel(),
                     (juce::Component*) c.bluetoothPanel(), (juce::Component*) c.helpPanel(),
                     (juce::Component*) c.websitePanel() })
        EXPECT_NE (p, nullptr);
    // Panels built later get the same bounds as the device panel.
    EXPECT_EQ (c.sensitivityPanel()->getBounds(), c.devicePanel()->getBounds());

    rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb));
    ASSERT_TRUE (rig.runUntilIdle());
    // The timer is driven directly here; twenty calls run out the overlay countdown that follows
    // the read.
    for (int i = 0; i < 20; ++i)
        c.timerCallback();
    EXPECT_TRUE (c.timingsPanel()->isEnabled());
    EXPECT_EQ (c.devicePanel()->connectionTitle(), "Dorva37 USB connected");
}

namespace
{
// A MIDI system that cannot be opened, whose reason the test changes.
struct MissingMidiSystem : MidiPortLayer
{
    // Every port query returns nothing and no port opens, so only the reason string tells the
    // window why.
    juce::StringArray inputNames() override { return {}; }
    juce::StringArray outputNames() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput (int, juce::MidiInputCallback&) override { return {}; }
    std::unique_ptr<MidiOutputPort> openOutput (int) override { return {}; }
    juce::String unavailableReason() override { return reason; }
    // It stores the reason, then calls the availability callback if one is set, as a port layer
    // would when its state changes.
    void setReason (const juce::String& r)
    {
        reason = r;
        if (onAvailabilityChanged)
            onAvailabilityChanged();
    }
    // This first reason is the one shown in the title before any change.
    juce::String reason { "ALSA sequencer: No such file or directory" };
};
} // namespace

TEST (MainContent, SaysWhenTheMidiSystemIsMissingInsteadOfNotConnected)
{
    MissingMidiSystem midi;
    {
        test::WindowRig::Options missing;
        missing.ports = &midi;
        test::WindowRig w (missing);
        auto& rig = w.rig;
        auto& device = w.device();
        // With no keyboard, the title names the reason reported by the port layer.
        EXPECT_EQ (device.connectionTitle(), "MIDI system not available (ALSA sequencer: No such file or directory)");
        midi.setReason ({}); // the system came back
        EXPECT_EQ (device.connectionTitle(), juce::String::fromUTF8 ("Searching for a Dorva keyboard\xe2\x80\xa6"));
        midi.setReason ("ALSA sequencer: Permission denied");
        EXPECT_EQ (device.connectionTitle(), "MIDI system not available (ALSA sequencer: Permission denied)");

        // A connected keyboard's title is never replaced.
        rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva25Usb));
        ASSERT_TRUE (rig.runUntilIdle());
        midi.setReason ("ALSA sequencer: No such device");
        // A connected keyboard's title keeps its place even when the reason changes.
        EXPECT_EQ (device.connectionTitle(), "Dorva25 USB connected");
        rig.keyboards.back()->unplug();
        rig.tick (2);
        // After the unplug, the title shows the latest reason, not the one seen before connecting.
        EXPECT_EQ (device.connectionTitle(), "MIDI system not available (ALSA sequencer: No such device)");
    }
    EXPECT_FALSE (midi.onAvailabilityChanged); // the window is gone and no longer listens
}

TEST (MainContent, SystemPortsTellWhetherThereIsAMidiSystem)
{
    // This machine's own answer: with no sequencer device, the reason names it.
    SystemMidiPorts ports;
    // Which branch applies depends on whether this machine has the sequencer device.
    const bool haveSequencer = juce::File ("/dev/snd/seq").exists();
    int changes = 0;
    // Counts availability notifications, so the test can tell a real change from a repeated
    // answer.
    ports.onAvailabilityChanged = [&] { ++changes; };
    const auto names = ports.inputNames();
    if (! haveSequencer)
    {
        EXPECT_TRUE (names.isEmpty());
        EXPECT_TRUE (ports.unavailableReason().startsWith ("ALSA sequencer: ")) << ports.unavailableReason();
        // The first query finds the system missing and notifies once.
        EXPECT_EQ (changes, 1);
        ports.inputNames(); // asked again: the same reason, no news
        EXPECT_EQ (changes, 1);
    }
    else
    {
        EXPECT_TRUE (ports.unavailableReason().isEmpty());
    }
}

// Each tab's tooltip names the keys that select it, and those keys select it; the keys of
// a tab this keyboard does not have select nothing.
TEST (MainContent, TabTooltipsNameTheKeysThatSelectTheirTab)
{
    Window w;
    auto& c = *w.content;
    auto& bar = c.tabBar().getTabbedButtonBar();
    // The tooltip names the key that selects the tab, with the Ctrl prefix.
    EXPECT_EQ (bar.getTabButton (MainContent::velocityCurvesTab)->getTooltip(), "Velocity curves (Ctrl+2)");
    EXPECT_EQ (bar.getTabButton (MainContent::helpTab)->getTooltip(), "Help (F1 or Ctrl+8)");

    // A Sky model shows all nine tabs.
    w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::DorvaSky37, 2.1f, 2.0f));
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.ticks (25);
    ASSERT_EQ (w.visibleTabs(), 9);
    // What the user reads over each tab, and the keys it names take them there.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const struct
    {
        const char* tooltip;
        std::vector<juce::KeyPress> keys;
    } tabs[] = {
        { "Keyboard, firmware and presets (Ctrl+1)", { { '1', ctrl, 0 } } },
        { "Velocity curves (Ctrl+2)", { { '2', ctrl, 0 } } },
        { "Key assignments (Ctrl+3)", { { '3', ctrl, 0 } } },
        { "Key sensitivity (Ctrl+4)", { { '4', ctrl, 0 } } },
        { "Timings (Ctrl+5)", { { '5', ctrl, 0 } } },
        { "Miscellaneous options (Ctrl+6)", { { '6', ctrl, 0 } } },
        { "Bluetooth (Ctrl+7)", { { '7', ctrl, 0 } } },
        { "Help (F1 or Ctrl+8)", { juce::KeyPress (juce::KeyPress::F1Key), { '8', ctrl, 0 } } },
        { "Brenna website (Ctrl+9)", { { '9', ctrl, 0 } } },
    };
    // The table must have one row per tab button.
    ASSERT_EQ (bar.getNumTabs(), (int) std::size (tabs));
    for (int tab = 0; tab < bar.getNumTabs(); ++tab)
    {
        SCOPED_TRACE (tabs[tab].tooltip);
        EXPECT_EQ (bar.getTabButton (tab)->getTooltip(), tabs[tab].tooltip);
        for (const auto& key : tabs[tab].keys)
        {
            // Another tab is selected first, so a shortcut that did nothing would fail the index
            // check.
            c.tabBar().setCurrentTabIndex (tab == 0 ? 1 : 0);
            // handleShortcut returns true for a key it took.
            EXPECT_TRUE (c.handleShortcut (key));
            EXPECT_EQ (c.getCurrentTabIndex(), tab);
        }
    }

    // Every panel's "Read all from Dorva" names the key that reads every tab.
    int readButtons = 0;
    // The walk goes down through every child, because the buttons sit inside nested components of
    // each panel.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* b = dynamic_cast<juce::Button*> (child);
                b != nullptr && b->getButtonText() == "Read all from Dorva")
            {
                ++readButtons;
                EXPECT_TRUE (b->getTooltip().contains ("Ctrl+R")) << b->getTooltip();
            }
            visit (*child);
        }
    };
    for (int tab = 0; tab < c.tabBar().getNumTabs(); ++tab) // a tab bar holds only the current tab's panel
        visit (*c.tabBar().getTabContentComponent (tab));
    // Five panels carry a "Read all" button.
    EXPECT_EQ (readButtons, 5);

    // A USB keyboard has no Bluetooth tab: Ctrl+7 is taken and leaves the current tab.
    w.rig.keyboards.back()->unplug();
    w.rig.tick (2);
    w.rig.addKeyboard (KeyboardSimulator::Config::of (KeyboardSimulator::Model::Dorva37Usb, 2.1f, 2.0f));
    ASSERT_TRUE (w.rig.runUntilIdle());
    w.ticks (25);
    c.tabBar().setCurrentTabIndex (MainContent::timingsTab);
    // Ctrl+7 is still consumed even though this keyboard has no Bluetooth tab, and the current tab
    // stays as it was.
    EXPECT_TRUE (c.handleShortcut (juce::KeyPress ('7', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (c.getCurrentTabIndex(), MainContent::timingsTab);
}

} // namespace MainContentTestsFile
