// dorva-snapshots: the device panel during a firmware update, and the device-selection dialog.

#include "sim/FirmwareImages.h"
#include "sim/MessageLoop.h"
#include "update/FirmwareImageCheck.h"
#include "model/Palette.h"
#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

namespace
{
// Ticks until the run has ended or stopped waiting for an acknowledgement that will not come.
void runWhile (Shooter& shooter, int ticks)
{
    for (int i = 0; i < ticks && shooter.rig.controller->isFirmwareUpdateRunning(); ++i)
        shooter.rig.tick();
}
} // namespace

bool shootFirmwareStates (Shooter& shooter)
{
    using Model = sim::KeyboardSimulator::Model;
    using Step = sim::BootLoaderSimulator::Step;
    using Trouble = sim::BootLoaderSimulator::Trouble;
    auto& rig = shooter.rig;
    auto& link = *rig.controller;

    // Half way: the acknowledgement of block 190 never comes, so the run waits there.
    if (! shooter.connect (sim::KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f), "update"))
        return false;
    auto& kb = *rig.keyboards.back();

    // The image download with its Cancel button, then a download that failed: the presets and
    // buttons are back and the four lines of the error stay readable above them.
    if (auto* device = shooter.content.devicePanel())
    {
        device->disableControls();
        device->setStatusText ("Downloading latest firmware file ...", juce::Colour (palette::orange));
        device->showUpdateProgress();
        device->showDownloadCancel (true);
        device->updateProgress = 0.3;
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds (1);
        sim::runMessageLoopUntil ([&] { return std::chrono::steady_clock::now() >= settle; });
        shooter.shoot ("update-downloading", { 0 });
        device->showDownloadCancel (false);
        device->showUpdateOutcome (firmwareimage::errorText (firmwareimage::unexpectedSize, 48895, 1234),
                                   juce::Colour (palette::red));
        device->updateControlsEnabled();
        shooter.shoot ("update-download-failed", { 0 });
        device->hideUpdateProgress();
    }

    kb.bootLoaderSide().addFault ({ Step::Block, 190, Trouble::Drop, 0 });
    const auto image = sim::firmware::buildImage (Model::Dorva37Usb, 2.4f, 2.1f);
    link.startFirmwareProgramming (image, link.identity().serialNumber);
    shooter.shoot ("update-restarting", { 0 });
    runWhile (shooter, 3);
    // Let the progress bar's animation catch up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (1);
    sim::runMessageLoopUntil ([&] { return std::chrono::steady_clock::now() >= until; });
    shooter.shoot ("update-programming", { 0 });
    runWhile (shooter, 10);
    shooter.shoot ("update-failed", { 0 });

    // Tried again from the boot loader, to the end (shot before the keyboard restarts).
    link.startFirmwareProgramming (image, link.identity().serialNumber);
    rig.pump();
    shooter.shoot ("update-done", { 0 });
    runWhile (shooter, 10);

    // The device-selection dialog's content, preselected, on the dialog's white background.
    UserSelectDorvaClass selection (link, {});
    selection.preselect ("Dorva Sky 37");
    juce::Image picture (juce::Image::ARGB, selection.getWidth(), selection.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::white);
        selection.paintEntireComponent (g, true);
    }
    if (writePng (picture, shooter.folder.getChildFile ("dialog-device-selection.png")))
        ++shooter.written;
    else
        shooter.ok = false;

    rig.notifier.boxes.clear(); // the update's own boxes are expected here
    return true;
}

} // namespace dorva::snapshots
