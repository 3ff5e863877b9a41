#pragma once

#include "link/KeyboardLink.h"
#include "sim/KeyboardSimulator.h"
#include "sim/RecordingNotifier.h"

#include <memory>
#include <vector>

namespace dorva::sim
{

// What the link tells its window, counted and kept, with an in-memory settings file.
class RecordingHost : public LinkHost
{
public:
    void updateForConnection() override { ++connectionUpdates; }
    void modelChanged() override { ++modelChanges; }
    void transferProgress (double fraction) override
    {
        ++progressCalls;
        lastProgress = fraction;
    }
    void transferFinished() override { ++hideRequests; }
    void keyboardUsable (bool usable) override { panelsEnabled = usable; }
    void keyboardClaimed() override { deviceControlsEnabled = false; }
    void keyboardReleased() override { deviceControlsEnabled = true; }
    void fullReadFinished() override { ++fullReadsFinished; }
    void factoryResetSucceeded() override { ++factoryResets; }
    void bootLoaderIdentified() override { ++bootLoaderIdentifications; }
    void fillKeyboardList (int count, const juce::StringArray& names) override
    {
        keyboardCount = count;
        keyboardNames = names;
    }
    int selectedKeyboard() override { return keyboardChoice; }
    void showFirmwareUpdateView() override { updateViewShown = true; }
    void setFirmwareStatus (const juce::String& text, StatusTone tone) override { statusLines.push_back ({ text, tone }); }
    void setFirmwareProgress (double fraction) override { firmwareProgress = fraction; }
    void showFirmwareWarning (bool shown) override { warningShown = shown; }
    void firmwareRunChanged() override { ++runChanges; }
    void clearManualPortLists() override { ++portListClears; }
    void enableRescan() override { ++rescanEnables; }
    juce::PropertySet* userSettings() override { return &settings; }
    bool liveMonitorShown() override { return monitorShown; }
    void showLiveLevel (int controlIndex, int percent) override { levels.emplace_back (controlIndex, percent); }

    int connectionUpdates = 0, modelChanges = 0, progressCalls = 0, hideRequests = 0, fullReadsFinished = 0,
        factoryResets = 0, bootLoaderIdentifications = 0;
    double lastProgress = 0.0;
    bool panelsEnabled = true, deviceControlsEnabled = true;
    int keyboardCount = 0;
    juce::StringArray keyboardNames;
    int keyboardChoice = 0;
    juce::PropertySet settings;
    bool monitorShown = false;
    std::vector<std::pair<int, int>> levels;

    struct StatusLine
    {
        juce::String text;
        StatusTone tone;
    };
    std::vector<StatusLine> statusLines; // the device panel's firmware status, in order
    bool updateViewShown = false, warningShown = false;
    double firmwareProgress = 0.0;
    int runChanges = 0, portListClears = 0, rescanEnables = 0;
};

// A KeyboardLink wired to virtual ports and simulated keyboards, driven tick by tick. Used by the
// tests, the link tool and the benchmarks; time only moves when tick() is called.
class SimulatedRig
{
public:
    explicit SimulatedRig (VirtualMidiPorts::Delivery delivery = VirtualMidiPorts::Delivery::Immediate);
    ~SimulatedRig();

    KeyboardSimulator& addKeyboard (const KeyboardSimulator::Config& config, bool plugNow = true);

    // Decodes what has arrived and shows posted message boxes.
    void pump();
    // One polling tick: keyboards release held-back replies, then the controller's timer fires.
    void tick (int count = 1);
    // Ticks until the link has identified a keyboard and has nothing in flight; false if it never does.
    bool runUntilIdle (int maxTicks = 40);
    bool isIdle() const;

    VirtualMidiPorts ports;
    RecordingNotifier notifier;
    RecordingHost host;
    std::unique_ptr<KeyboardLink> controller;
    std::vector<std::unique_ptr<KeyboardSimulator>> keyboards;
};

} // namespace dorva::sim
