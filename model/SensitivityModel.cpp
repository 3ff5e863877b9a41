/*
 * Holds the sensitivity tab's state: a gain per control with its selection, the pedal calibration,
 * and the bit packing of two sensitivity registers. GainModel keeps a confirmed and a pending gain
 * per control index (keys first, then three touch buttons, with the pedal at the map's own index)
 * and converts between gain and the shown percentage by 102300 / gain. configure must run whenever
 * the keyboard model changes, because it sets the key count and pedal index that every membership
 * test uses. PedalCalibration is a small state machine driven by feed, and its low and high give
 * the compute result. The sensitivityWords functions pack and unpack the fields of the ADC and
 * noise/offset words.
 */
#include "model/SensitivityModel.h"

#include <algorithm>

namespace dorva
{

// ---------------------------------------------------------------------------------------------
// Gains

void GainModel::configure (const RegisterMap& map)
{
    // keys and pedal are set before resetToDefaults, because its isGainControl and defaultGain
    // calls depend on them.
    keys = map.keyCount();
    // pedal stays none when the map does not use the pedal registers, which removes the pedal from
    // every gain loop.
    pedal = map.pedalRegistersUsed() ? map.controlIndex (NamedControl::AnaPedal) : none;
    displayOffset = map.constants().gainDisplayOffset;
    keyDefault = map.constants().defaultKeyGain;
    clearSelection();
    resetToDefaults();
}

bool GainModel::isGainControl (int control) const
{
    // Indices 0 ... keys + 2 are the keys and the three touch buttons; the pedal counts only
    // through its own index.
    return (control >= 0 && control < gainControlCount()) || (control != none && control == pedal);
}

int GainModel::defaultGain (int control) const
{
    if (isKey (control))
        return keyDefault;
    if (control != none && control == pedal)
        return pedalDefault;
    return touchDefault;
}

int GainModel::percentOf (int control, int gain) const
{
    if (gain <= 0)
        return 0;
    // Gain 1023 gives 100 and gain 341 gives 300, and a key then subtracts displayOffset. A zero
    // or negative gain shows 0 rather than dividing by zero.
    return 102300 / gain - (isKey (control) ? displayOffset : 0);
}

int GainModel::gainFor (int control, int percent) const
{
    // The inverse of percentOf, with the offset added back: with offset 10, 90 % gives 102300 /
    // 100 = 1023. A divisor of 0 or less gives maximumGain.
    const int divisor = percent + (isKey (control) ? displayOffset : 0);
    return divisor > 0 ? 102300 / divisor : maximumGain;
}

bool GainModel::isDefaultGain (int control, int gain) const
{
    // Compares integer percentages, so neighbouring gains that round to the same percent count as
    // default: 929 and 930 both give 110.
    return gain > 0
           && (102300 / gain == 102300 / defaultGain (control) || 102300 / gain == 102300 / factoryGain (control));
}

int GainModel::confirmed (int control) const
{
    // Out-of-range indices read 0, and the setters ignore them.
    return juce::isPositiveAndBelow (control, maxControls) ? confirmedGains[(size_t) control] : 0;
}

int GainModel::pending (int control) const
{
    return juce::isPositiveAndBelow (control, maxControls) ? pendingGains[(size_t) control] : 0;
}

void GainModel::setConfirmed (int control, int gain)
{
    if (juce::isPositiveAndBelow (control, maxControls))
        confirmedGains[(size_t) control] = gain;
}

void GainModel::setPending (int control, int gain)
{
    if (juce::isPositiveAndBelow (control, maxControls))
        pendingGains[(size_t) control] = gain;
}

void GainModel::resetToDefaults()
{
    for (int c = 0; c < maxControls; ++c)
    {
        // Indices that are not gain controls hold 0 in both arrays.
        const int g = isGainControl (c) ? defaultGain (c) : 0;
        confirmedGains[(size_t) c] = g;
        pendingGains[(size_t) c] = g;
    }
}

bool GainModel::isSelected (int control) const
{
    return juce::isPositiveAndBelow (control, maxControls) && selected[(size_t) control] != 0;
}

void GainModel::setSelected (int control, bool isOn)
{
    if (juce::isPositiveAndBelow (control, maxControls))
        selected[(size_t) control] = isOn ? 1 : 0;
}

void GainModel::clearSelection() { selected.fill (0); }

bool GainModel::anySelected() const
{
    // A selected flag alone is not enough: the index must also be a gain control on this model.
    for (int c = 0; c < maxControls; ++c)
        if (isSelected (c) && isGainControl (c))
            return true;
    return false;
}

std::optional<float> GainModel::selectionPercent() const
{
    int common = 0;
    bool found = false, mixed = false, keyMark = false;
    auto examine = [&] (int c)
    {
        if (! isSelected (c))
            return;
        if (! found)
        {
            found = true;
            common = confirmed (c);
            keyMark = isKey (c);
        }
        else if (confirmed (c) != common)
        {
            mixed = true;
        }
    };
    // Keys and touch buttons are scanned first, so common and keyMark come from the first selected
    // of them; the pedal is examined last.
    for (int c = 0; c < gainControlCount(); ++c)
        examine (c);
    if (pedal != none)
    {
        examine (pedal);
        if (isSelected (pedal))
            keyMark = false; // a selection with the pedal is shown without the key offset
    }
    if (! found)
        return std::nullopt;
    // Differing gains, or a stored gain of 0, show 100.
    if (mixed || common <= 0)
        return 100.0f;
    // A key selection with gain 1023 and offset 10 shows 100 - 10 = 90. This is float arithmetic,
    // not the integer percentOf.
    return 1023.0f / (float) common * 100.0f - (keyMark ? (float) displayOffset : 0.0f);
}

std::vector<int> GainModel::applyPercent (int percent, const std::vector<int>& keep)
{
    std::vector<int> changed;
    // A percent of 0 or less changes nothing and returns an empty list.
    if (percent <= 0)
        return changed;
    for (int c = 0; c < maxControls; ++c)
    {
        if (! isGainControl (c))
            continue;
        if (isSelected (c))
        {
            pendingGains[(size_t) c] = gainFor (c, percent);
            changed.push_back (c);
        }
        else if (std::find (keep.begin(), keep.end(), c) == keep.end())
        {
            // Unselected controls listed in keep hold on to their pending edits; all others lose
            // them.
            pendingGains[(size_t) c] = confirmedGains[(size_t) c];
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Pedal calibration

void PedalCalibration::start()
{
    // Starting low at 49 and high at 51 means a pedal that never leaves the middle still yields a
    // range of 49 ... 51.
    current = waiting;
    low = 49;
    high = 51;
    count = 0;
    changedFlag = false;
}

void PedalCalibration::stop()
{
    current = idle;
    count = 0;
    changedFlag = false;
}

PedalCalibration::Feed PedalCalibration::feed (int percent)
{
    if (current == idle)
        return Feed::ignored;
    if (current == waiting)
    {
        // The first level only shows that data arrives; it may be a stale position.
        current = collecting;
        changedFlag = false;
    }
    else if (percent < low)
    {
        low = percent;
        changedFlag = true;
    }
    else if (percent > high)
    {
        high = percent;
        changedFlag = true;
    }
    // The first sample counts toward samplesNeeded although it never moves low or high. Every feed
    // after the 120th returns done again until stop.
    ++count;
    return count < samplesNeeded ? Feed::progress : Feed::done;
}

PedalCalibration::Result PedalCalibration::compute (int minimumPercent, int maximumPercent)
{
    // Minimum 10 and maximum 90 give offset 1270 / 100 = 12, top 114 and gain 102 / 127 × 1023 ≈
    // 821.6, truncated to 821. A minimum of 0 gives offset 1 through the clamp.
    const int offset = juce::jlimit (1, 63, minimumPercent * 127 / 100);
    const int top = maximumPercent * 127 / 100;
    const float gain = (float) (top - offset) / 127.0f * 1023.0f;
    return { offset, (int) juce::jlimit ((float) GainModel::minimumGain, (float) GainModel::maximumGain, gain) };
}

// ---------------------------------------------------------------------------------------------
// Register words

namespace sensitivityWords
{
uint32_t adcSettings (int filterIndex, int speedIndex, bool withSpeed)
{
    // The filter goes in bits 0 ... 1 and the speed index, stored +4, in bits 2 ... 5, so index 0
    // becomes 4. Without withSpeed the field stays 0, which migrateFromOlder treats as absent.
    uint32_t word = (uint32_t) filterIndex & 3u;
    if (withSpeed)
        word |= ((uint32_t) (speedIndex + 4) << 2) & 0x3Cu;
    return word;
}

int filterOf (uint32_t word) { return (int) (word & 3u); }
// Subtracts the +4 bias, so a zero field reads -4.
int speedOf (uint32_t word) { return (int) ((word >> 2) & 0xFu) - 4; }

uint32_t noiseAndOffset (int noise, int pedalOffset, bool withOffset)
{
    // Noise goes in bits 0 ... 5 and the offset in bits 6 ... 11; the 0xFFF mask drops an offset's
    // bits above 63.
    uint32_t word = (uint32_t) noise & 0x3Fu;
    if (withOffset)
        word |= ((uint32_t) pedalOffset << 6) & 0xFFFu;
    return word;
}

int noiseOf (uint32_t word) { return (int) (word & 0x3Fu); }
int pedalOffsetOf (uint32_t word) { return (int) ((word >> 6) & 0x3Fu); }
} // namespace sensitivityWords

} // namespace dorva
