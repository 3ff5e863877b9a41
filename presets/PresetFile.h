#pragma once

#include "platform/Version.h"
#include "model/RegisterMap.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace dorva
{

// Preset files: the complete parameter set of a keyboard as XML, with the identity of the keyboard
// it came from. Plain functions and records; the link-facing side is in PresetIo.
namespace preset
{

constexpr const char* extension = ".dvs";
constexpr const char* wildcard = "*.dvs";
constexpr const char* appVersion = studioVersion;
// A real preset is a few kilobytes; anything far larger is not one, and is not parsed.
constexpr juce::int64 maxFileBytes = 256 * 1024;

// Result codes of writing and reading a preset file.
namespace code
{
constexpr int done = 0;
constexpr int corruptedLegacy = 1;
constexpr int cannotOpen = 2;
constexpr int writeFailed = 3;
constexpr int noKeyboard = 4;
constexpr int notAPreset = 5;
constexpr int badStructure = 6;
constexpr int otherModel = 7;
constexpr int wrongValue = 8;
constexpr int cancelled = 9;
// Codes of this program's own (the keyboard never sees a file).
constexpr int notRead = 10;      // saving: some registers could not be read from the keyboard
constexpr int partlyWritten = 11; // loading: a write failed, the keyboard holds a mix
constexpr int tooLarge = 12;     // loading: the file is over maxFileBytes
} // namespace code

// The message-box texts for a code, on saving and on loading; empty for 0 and 9 (nothing shown).
juce::String savingText (int resultCode);
juce::String loadingText (int resultCode);
constexpr const char* errorTitle = "Preset error";

struct Register
{
    int index = 0;
    std::vector<uint32_t> words;
};

struct Contents
{
    int productCode = 0;
    float firmwareVersion = 0.0f;
    float bootLoaderVersion = 0.0f;
    std::vector<Register> registers; // in file order
};

// "5 Mar 2024 3:07:09pm", in local time.
juce::String formatDate (juce::Time time);

// The document exactly as it is stored: UTF-8, XML declaration, attributes wrapped at 60 columns,
// CR LF line ends.
juce::String toText (const Contents& contents, juce::Time savedAt);

// Writes the text beside the target first and replaces the target only once that succeeded, so a
// failed save never costs the previous file. 0 or 3.
int writeText (const juce::File& file, const juce::String& text);

// The product code a keyboard's preset may also carry (the same model's boot-loader code); 0 when none.
int counterpartProduct (int productCode);

// Reads and checks a whole preset file against the connected keyboard (its map and product code)
// before anything is changed. On success `contents.registers` holds every register of the file, each
// checked: an index of the map given once, a value of the register's length in hexadecimal digits,
// and words the keyboard accepts. Any other outcome is the code of the first fault.
//
// A register saved by an older firmware of the same model is first made fit for the connected
// firmware (fields that firmware lacked take the panels' defaults), then checked.
struct ReadResult
{
    int code = code::done;
    Contents contents;
    int ignored = 0;         // registers of the map this keyboard never transfers
    int migrated = 0;        // registers changed to fit the connected firmware
    juce::String detail;     // for codes 7 and 8: which register, and why
    juce::int64 fileBytes = 0;
};
ReadResult readFile (const juce::File& file, const RegisterMap& map, int productCode);
ReadResult readText (const juce::String& text, const RegisterMap& map, int productCode);
// The file's bytes as read (no byte-order mark): refused as not a preset (5) unless they are UTF-8.
ReadResult readBytes (const void* data, size_t size, const RegisterMap& map, int productCode);

// The whole "Preset error" text for a failed read: the code's text, then the detail on a second line.
juce::String loadingMessage (const ReadResult& result);

// The "Preset error" text of a load whose writes stopped part way.
juce::String partlyWrittenText (int written, int total, bool backupKept);

// The name shown for a preset file: its name without the extension.
juce::String displayName (const juce::File& file);

// The file a save chooser's answer stands for: ".dvs" added unless the name already ends in it
// (a name such as "Piano v1.2" keeps its dot).
juce::File withPresetExtension (const juce::File& chosen);

} // namespace preset
} // namespace dorva
