#pragma once

#include "model/RegisterMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dorva
{

// Gains of the keys, touch buttons and expression pedal, as the sensitivity tab shows and edits them.
// A gain runs 341 ... 1023 (larger = more sensitive) and is shown as a percentage: 102300 / gain,
// minus the model's display offset for keys.
class GainModel
{
public:
    static constexpr int maxControls = 41; // 37 keys, three touch buttons, the expression pedal
    static constexpr int minimumGain = 341, maximumGain = 1023;
    static constexpr int touchDefault = 889, pedalDefault = 974;
    static constexpr int none = -1;

    // Takes the keyboard's model; every selection flag is cleared (a control index of one model
    // names another control on the next) and the gains go back to their defaults.
    void configure (const RegisterMap& map);

    int keyCount() const { return keys; }
    int gainControlCount() const { return keys + 3; }
    int pedalIndex() const { return pedal; } // none when the pedal's gain is not used
    bool isKey (int control) const { return control >= 0 && control < keys; }
    bool isGainControl (int control) const;  // a key, a touch button or the used pedal
    int offset() const { return displayOffset; }

    // What "Reset all to default" sets (touch buttons 889, the pedal 974, keys the model's gain).
    int defaultGain (int control) const;
    // What the keyboard holds after a reset to factory settings: the model's gain for every control.
    // It differs from defaultGain for the touch buttons and the pedal.
    int factoryGain (int) const { return keyDefault; }
    // The label's percentage of a gain (integer division), with the key offset.
    int percentOf (int control, int gain) const;
    // The gain that a percentage of the gain slider stands for (integer division).
    int gainFor (int control, int percent) const;
    // Shown as unchanged: the panel's default or the keyboard's factory value.
    bool isDefaultGain (int control, int gain) const;

    int confirmed (int control) const;
    int pending (int control) const;
    void setConfirmed (int control, int gain);
    void setPending (int control, int gain);
    void resetToDefaults(); // confirmed and pending gains

    bool isSelected (int control) const;
    void setSelected (int control, bool selected);
    void clearSelection();
    bool anySelected() const;

    // What the gain slider shows for the selection: nothing when nothing is selected, 100 for a
    // selection of differing gains, else 1023 / gain x 100 (minus the offset when only keys are in it).
    std::optional<float> selectionPercent() const;

    // The gain slider moved to `percent`: every selected control's pending gain follows; controls not
    // selected and not in `keep` drop back to their confirmed gain. Returns the selected controls.
    std::vector<int> applyPercent (int percent, const std::vector<int>& keep);

private:
    int keys = 37;
    int pedal = none;
    int displayOffset = 0;
    int keyDefault = 930;
    std::array<int, maxControls> confirmedGains {};
    std::array<int, maxControls> pendingGains {};
    std::array<uint8_t, maxControls> selected {};
};

// The expression-pedal calibration: the pedal is moved while its live levels are collected; after
// 120 levels the offset and gain are computed from the lowest and highest level seen.
class PedalCalibration
{
public:
    enum State
    {
        idle = 0,
        waiting = 1,    // for the first pedal level
        collecting = 2,
    };

    static constexpr int samplesNeeded = 120;

    struct Result
    {
        int offset;
        int gain;
    };

    enum class Feed
    {
        ignored,  // not calibrating
        progress, // counted; the count is below 120
        done,     // the 120th level: result() holds the values
    };

    void start();
    void stop();
    Feed feed (int percent);

    State state() const { return current; }
    bool running() const { return current != idle; }
    int samples() const { return count; }
    int minimum() const { return low; }
    int maximum() const { return high; }
    bool changed() const { return changedFlag; }

    // Offset = minimum x 127 / 100 clamped to 1 ... 63; gain = (top - offset) / 127 x 1023 clamped
    // to 341 ... 1023, where top = maximum x 127 / 100.
    static Result compute (int minimumPercent, int maximumPercent);
    Result result() const { return compute (low, high); }

private:
    State current = idle;
    int low = 49, high = 51;
    int count = 0;
    bool changedFlag = false;
};

// Encodings of the two packed registers of the sensitivity tab.
namespace sensitivityWords
{
uint32_t adcSettings (int filterIndex, int speedIndex, bool withSpeed);
int filterOf (uint32_t word);
int speedOf (uint32_t word); // -1 ... 11: only 0 ... 3 name a speed
uint32_t noiseAndOffset (int noise, int pedalOffset, bool withOffset);
int noiseOf (uint32_t word);
int pedalOffsetOf (uint32_t word);
} // namespace sensitivityWords

} // namespace dorva
