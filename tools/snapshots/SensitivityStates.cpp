// dorva-snapshots: the sensitivity tab with keys selected and edited, while a key's live level
// shows, during an expression-pedal calibration, and on a 25-key Sky keyboard (no pedal area).

#include "sim/KeyboardPlayer.h"
#include "sim/MessageLoop.h"
#include "tools/snapshots/Shooter.h"

#include <iostream>

namespace dorva::snapshots
{

bool shootSensitivityStates (Shooter& shooter)
{
    using M = sim::KeyboardSimulator::Model;
    constexpr int tab = MainContent::sensitivityTab;
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), "Dorva37 USB"))
        return false;
    auto& content = shooter.content;
    auto& rig = shooter.rig;
    auto& panel = *content.sensitivityPanel();
    auto& picture = panel.graphics();
    auto& keyboard = *rig.keyboards.back();

    // Keys 0, 4, 7 and Mod selected; 4 and 7 edited and written.
    auto toggle = [&] (int control)
    {
        if (auto* button = picture.buttonFor (control))
            button->triggerClick();
        sim::dispatchPendingMessages();
    };
    for (int control : { 4, 7 })
        toggle (control);
    panel.gainSliderComponent().setValue (140.0, juce::sendNotificationSync);
    panel.timerCallback();
    rig.pump();
    shooter.settleOverlay();
    toggle (0);
    toggle (rig.controller->registerMap().controlIndex (NamedControl::Mod));
    shooter.shoot ("sensitivity-keys-selected", { tab });

    // The modulation, then a key played while the tab shows: the key's label holds the live level.
    content.tabBar().setCurrentTabIndex (tab, false);
    sim::KeyboardPlayer player (keyboard);
    player.play (rig.controller->registerMap().controlIndex (NamedControl::Mod), 80);
    player.play (9, 96);
    rig.pump();
    shooter.shoot ("sensitivity-live-level", { tab });
    picture.timerCallback();

    // The calibration, halfway. Earlier states may have left notices (assignment edits of an
    // earlier keyboard dropped); only the calibration's own boxes are checked below.
    rig.notifier.boxes.clear();
    panel.buttonClicked (&panel.selectAllButtonComponent());
    panel.buttonClicked (&panel.selectAllButtonComponent());
    content.tabBar().setCurrentTabIndex (tab, false);
    picture.calibrateClicked();
    rig.pump();
    shooter.settleOverlay();
    player.sweepPedal (15, 85, 60);
    rig.pump();
    auto& viewport = panel.viewportComponent();
    viewport.setViewPosition (picture.getWidth() - viewport.getViewWidth(), 0);
    // Let the progress bar's animation catch up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (600);
    sim::runMessageLoopUntil ([&] { return std::chrono::steady_clock::now() >= until; });
    shooter.shoot ("sensitivity-calibrating", { tab });
    content.tabBar().setCurrentTabIndex (tab, false);
    picture.calibrateClicked(); // abort
    rig.pump();
    viewport.setViewPosition (0, 0);
    shooter.settleOverlay();

    const bool boxesExpected = rig.notifier.boxes.size() == 2
                               && rig.notifier.boxes[0].title == "Expression pedal calibration"
                               && rig.notifier.boxes[1].text == "Not enough data received from pedal";
    if (! boxesExpected)
    {
        std::cerr << "dorva-snapshots: unexpected boxes during the pedal calibration\n";
        for (const auto& b : rig.notifier.boxes)
            std::cerr << "  box: " << b.title << " | " << b.text << "\n";
    }
    rig.notifier.boxes.clear();

    // A Sky keyboard: no pedal area; one key selected at its default.
    shooter.disconnectAll();
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f), "Dorva Sky 25"))
        return false;
    if (auto* button = content.sensitivityPanel()->graphics().buttonFor (10))
        button->triggerClick();
    sim::dispatchPendingMessages();
    shooter.shoot ("sensitivity-sky25", { tab });
    return boxesExpected;
}

} // namespace dorva::snapshots
