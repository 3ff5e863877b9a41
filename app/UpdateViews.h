/*
 * Adapts the two update workflows' view interfaces to the window: each adapter keeps a reference
 * to its MainContent and forwards status text, progress and controls to the device panel for the
 * firmware or the Bluetooth panel for the module, turning a StatusTone into a colour on the way.
 * Every panel call first asks the owner for the panel and does nothing when it is absent. Neither
 * adapter enables or disables controls itself: both hand that to owner.updateGateChanged(), so one
 * place decides what may run while an update is under way. Questions and messages go through the
 * owner's notifier.
 */
#pragma once

#include "app/MainContent.h"
#include "app/StatusToneColours.h"

namespace dorva
{

// The firmware update's view: the device panel's status line and progress, and the message boxes.
class DeviceUpdateView : public UpdateView
{
public:
    explicit DeviceUpdateView (MainContent& o) : owner (o) {}

    void setStatusText (const juce::String& text, StatusTone tone) override
    {
        if (auto* d = owner.devicePanel())
            d->setStatusText (text, statusToneColour (tone));
    }
    void showUpdateProgress() override
    {
        if (auto* d = owner.devicePanel())
            d->showUpdateProgress();
    }
    void hideUpdateProgress() override
    {
        if (auto* d = owner.devicePanel())
            d->hideUpdateProgress();
    }
    void hideProgressBar() override
    {
        // Only the bar component is hidden; the rest of the progress view stays as it is, unlike
        // hideUpdateProgress.
        if (auto* d = owner.devicePanel())
            d->progressBarComponent().setVisible (false);
    }
    void setUpdateProgress (double fraction) override
    {
        // The fraction is stored on the panel as given.
        if (auto* d = owner.devicePanel())
            d->updateProgress = fraction;
    }
    void updateControlsEnabled() override { owner.updateGateChanged(); }
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        // The answer callback is moved into the notifier, so this view keeps no copy of it.
        owner.notifier().ask (title, message, std::move (answer));
    }
    void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) override
    {
        owner.notifier().show (title, text, icon);
    }
    void showCancel (bool shown) override
    {
        if (auto* d = owner.devicePanel())
            d->showDownloadCancel (shown);
    }
    void showOutcome (const juce::String& text, StatusTone tone) override
    {
        if (auto* d = owner.devicePanel())
            d->showUpdateOutcome (text, statusToneColour (tone));
    }

private:
    MainContent& owner;
};

// The module update's view: the Bluetooth panel's status line, progress bar and update controls.
class ModuleUpdateView : public BluetoothUpdateView
{
public:
    explicit ModuleUpdateView (MainContent& o) : owner (o) {}

    void setStatusText (const juce::String& text, StatusTone tone) override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->setBluetoothStatusText (text, statusToneColour (tone));
    }
    void showUpdateView() override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->showBluetoothUpdateView();
    }
    void hideUpdateView() override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->hideBluetoothUpdateView();
    }
    void hideProgressBar() override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->hideProgressBar();
    }
    void setProgress (double fraction) override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->setBluetoothProgress (fraction);
    }
    // As in the firmware view, the controls follow the window's gate rather than being set here.
    void refreshUpdateControls() override { owner.updateGateChanged(); }
    float moduleFirmwareVersion() override
    {
        auto* bt = owner.bluetoothPanel();
        // With no Bluetooth panel, the module's version reads as 0.0f.
        return bt != nullptr ? bt->moduleFirmware() : 0.0f;
    }
    void askToUpdate (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        owner.notifier().ask (title, message, std::move (answer));
    }
    void showCancel (bool shown) override
    {
        if (auto* bt = owner.bluetoothPanel())
            bt->showCancelButton (shown);
    }

private:
    MainContent& owner;
};

} // namespace dorva
