#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The command lines of DorvaStudio, DorvaStudioDemo and dorva-link: one small parser and the
// checks of every value, as plain functions. A command line that is not understood whole is
// refused (the programs exit 2 with their usage) instead of being partly acted on.
namespace dorva::cmdline
{

// The arguments after the program's name, as text. Each must be valid UTF-8: a path in any other
// encoding could not be named back to the system exactly. Nothing, with `error` set, otherwise.
std::optional<juce::StringArray> fromArgv (int argc, const char* const* argv, juce::String& error);

struct OptionRule
{
    const char* name;
    bool takesValue = false;
    bool repeatable = false;
};

struct Option
{
    juce::String name, value;
};

// The options in `args`, in order, each with the word after it when it takes one. `error` names
// the first problem: an unknown option, a word that is no option, a missing value (also a value
// that looks like an option, "--log --help"), or an option given twice that may be given once.
std::vector<Option> parse (const juce::StringArray& args, const std::vector<OptionRule>& rules, juce::String& error);

// --- Values --------------------------------------------------------------------------------------

// A decimal integer within [minimum, maximum]; no sign unless minimum < 0, no blanks, no other
// characters.
std::optional<int64_t> integerIn (const juce::String& text, int64_t minimum, int64_t maximum);
// A 32-bit unsigned word in decimal: 0 to 4294967295.
std::optional<uint32_t> word32 (const juce::String& text);
// A firmware or boot-loader version as the keyboards report it: one digit, a point, one digit.
std::optional<float> version (const juce::String& text);
// A serial number: exactly 24 hexadecimal digits, as three words.
std::optional<std::array<uint32_t, 3>> serial (const juce::String& text);
// A file named on the command line: relative to the working folder; empty names are refused.
std::optional<juce::File> file (const juce::String& path);

// --- DorvaStudio -----------------------------------------------------------------------------------

struct StudioOptions
{
    enum class Action
    {
        window,
        help,
        version,
        savePreset,
        loadPreset
    };
    Action action = Action::window;
    juce::File preset, log;
    std::optional<juce::String> updateServer;
    bool reportStalls = false, reportStartup = false;
};

StudioOptions parseStudio (const juce::StringArray& args, juce::String& error);
extern const char* const studioHelp;
extern const char* const studioUsage;

// --- DorvaStudioDemo -------------------------------------------------------------------------------

struct DemoOptions
{
    bool help = false, version = false;
    std::optional<juce::String> model, updateServer;
    std::optional<float> firmware, bootLoader;
    std::optional<std::array<uint32_t, 3>> serial;
    juce::File log;
    bool reportStalls = false, reportStartup = false;
};

DemoOptions parseDemo (const juce::StringArray& args, juce::String& error);
extern const char* const demoHelp;

// --- dorva-link ------------------------------------------------------------------------------------

struct RegisterWord
{
    int reg = 0;
    uint32_t word = 0;
};

// A reply fault of the simulated keyboard: KIND[=VALUE]@N.
struct Fault
{
    enum class Kind
    {
        drop,
        checksum,
        noF7,
        noF7Extra,
        status,
        strayWriteResult,
        delay,
        product,
        unplug
    };
    Kind kind = Kind::drop;
    int reply = 0; // the keyboard's N-th reply, from 1
    int value = 0; // the status, product byte or delay in ticks
};

// Bounds of the fault values: far beyond any conversation the tool runs (a firmware update is a
// few hundred replies; the tool gives up after a few hundred ticks), small enough for an int.
constexpr int maxReplyNumber = 1000000;
constexpr int maxDelayTicks = 1000;
// Register indices travel as one byte.
constexpr int maxRegister = 255;

std::optional<Fault> fault (const juce::String& text);
// REG=VALUE: a register index and a 32-bit word.
std::optional<RegisterWord> registerWord (const juce::String& text);

struct LinkOptions
{
    bool help = false;
    juce::String port, model = "Dorva Sky 37";
    bool modelGiven = false;
    float firmware = 0.0f, bootLoader = 0.0f;
    std::optional<std::array<uint32_t, 3>> serial;
    bool resetPending = false, play = false, firmwareUpdate = false, restoreAfterUpdate = false,
         bluetoothUpdate = false;
    juce::String updateServer; // normalised; empty for the local server
    juce::String serverFault;  // a name the local server knows, checked by the tool
    std::vector<RegisterWord> sets;
    std::optional<RegisterWord> undoDemo;
    std::vector<Fault> faults;
    juce::File savePreset, loadPreset, log, report;
    juce::String firmwareImage; // X.Y for a built image, else a file name
    std::optional<juce::File> firmwareImageFile;
};

LinkOptions parseLink (const juce::StringArray& args, juce::String& error);
extern const char* const linkUsage;

} // namespace dorva::cmdline
