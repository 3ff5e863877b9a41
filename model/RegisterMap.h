#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace dorva
{

// Version thresholds. Versions are floats with one decimal, compared against float constants so
// that 1.15f < 1.15f is false as intended.
namespace version
{
constexpr float fw115 = 1.15f, fw125 = 1.25f, fw135 = 1.35f, fw155 = 1.55f, fw165 = 1.65f, fw195 = 1.95f,
                fw205 = 2.05f;
constexpr float bl15 = 1.5f, bl201 = 2.01f, bl205 = 2.05f;
} // namespace version

// Who the keyboard is, as far as the register map cares.
struct KeyboardIdentity
{
    float firmwareVersion = 0.0f;
    float bootLoaderVersion = 100.0f;
    int keyCount = 37;
    uint8_t connectionKind = 1; // 0 USB model, 1 Sky model, 2 Sky model in boot loader
};

enum class Role : uint8_t
{
    None,
    UserCurve,
    KeyGain,
    ExpressionPedalGain,
    GlobalAssignOptions,
    VelocityCurveIndex,
    NoteToNoteLockTime,
    NoteToAftertouchLockTime,
    AftertouchPeriodTime,
    ModPitchPeriodTime,
    SmoothNoteTriggerTime,
    NoteOnToNoteOffTime,
    NoiseFloorAndPedalOffset,
    AdcSettings,
    OnOffCurveValue,
    Assignment,
    MiscOptions,
    AftertouchCurve,
};

// The named (non-key) controls, in control-list order.
enum class NamedControl : uint8_t
{
    PitchMinus,
    PitchPlus,
    Mod,
    AnaPedal,
    OctUp,
    OctDown,
    Sustain,
    DigPedal,
};

namespace controlId
{
constexpr int pitchMinus = 37, pitchPlus = 38, mod = 39, anaPedal = 40, octUp = 41, octDown = 42, sustain = 43,
              digPedal = 44, count = 45;
}

struct ModelConstants
{
    int timeStep = 2;
    int defaultKeyGain = 930;
    int gainDisplayOffset = 0;
    int defaultVelocityCurve = 4;
    int defaultAtFollowsUserCurve = 0;
    int defaultAdcFilter = 1;
};

struct RegisterCheck
{
    int code = 0;      // 0 = may be written; else 13, 14 or 15
    juce::String text; // what the user is told; empty for a silent refusal
};

// The ordered parameter registers of one keyboard model, their roles, lengths and addresses, the
// model constants, and the checks every value passes before it is written.
class RegisterMap
{
public:
    static constexpr int capacity = 128;     // room in the length table
    static constexpr int largestCount = 103; // registers of the largest map
    static constexpr int maxWords = 32;
    static constexpr uint8_t absent = 255;

    RegisterMap() { build (KeyboardIdentity {}); }

    void build (const KeyboardIdentity& identity);

    // Display name of a model, also the title prefix of the link's error boxes.
    static juce::String modelNameFor (const KeyboardIdentity& identity);

    // The identity the map was built for, with a first-generation keyboard's Sky flag cleared.
    const KeyboardIdentity& identity() const { return id; }
    const juce::String& modelName() const { return name; }
    const ModelConstants& constants() const { return model; }

    bool firstGeneration() const { return id.bootLoaderVersion < version::bl15; }
    bool sky() const { return id.connectionKind == 1; }
    bool pedalPort() const { return ! firstGeneration() && id.connectionKind != 1; }
    bool hasAftertouchCurve() const { return id.firmwareVersion > version::fw205; }
    // The pedal and Misc registers are used only above boot loader 1.5 (a keyboard reporting exactly
    // 1.5 has them in its map but never reads or writes them).
    bool pedalRegistersUsed() const { return id.bootLoaderVersion > version::bl15 && id.connectionKind != 1; }
    bool miscRegisterUsed() const { return id.bootLoaderVersion > version::bl15; }

    int keyCount() const { return keys; } // 25 for a first-generation keyboard
    int gainControlCount() const { return keys + 3; }
    int assignableCount() const { return keys + (pedalPort() ? 8 : 6); }

    int registerCount() const { return count; }
    int totalWords() const;
    int registerLength (int index) const; // 0 outside the map
    uint32_t registerAddress (int index) const;

    // Index of a single-register role, or of the first register of a group role; 255 when absent.
    int indexOf (Role role) const;
    int userCurve (int n) const;                // n = 0 ... 3
    int keyGain (int controlIndex) const;       // 255 outside the gain controls
    int assignment (int controlIndex) const;    // 255 outside the assignable controls
    int assignment (NamedControl control) const { return assignment (controlIndex (control)); }
    Role roleOf (int index) const;
    int elementOf (int index) const; // control index of a gain/assignment register, curve number

    int controlIndex (NamedControl control) const; // 255 when the model lacks it
    int controlIdOf (int controlIndex) const;      // -1 outside the list
    int controlIndexOfId (int id) const;           // 255 when the model lacks it

    // Registers read after identification, in the keyboard's expected order.
    std::vector<uint8_t> fullReadList() const;

    RegisterCheck checkRegisterValue (int index, const uint32_t* words, int wordCount) const;

    // Default of a one-word register: what the keyboard holds after a reset to factory settings (0 for
    // registers whose default lives elsewhere).
    uint32_t defaultWord (Role role) const;

private:
    void append (Role role, int element, int length);

    KeyboardIdentity id;
    juce::String name;
    ModelConstants model;
    int keys = 37;
    int count = 0;
    std::array<uint8_t, capacity> lengths {};
    std::array<Role, capacity> roles {};
    std::array<uint8_t, capacity> elements {};
    std::array<uint32_t, capacity + 1> offsets {}; // word offset of each register
};

} // namespace dorva
