#pragma once

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace dorva
{

// The user settings: a PropertySet kept in an XML file (the format JUCE's PropertiesFile writes, so
// either can read the other's). The file is read as bytes, at most `sizeLimit` of them, and only
// when it is a regular file, then parsed by a parser that is linear in its input, so no file at
// that path can delay or block the start. A file that cannot be used (damaged, too large, a folder
// or a device in its place) is renamed aside ("<name>.bad-<date>") and the defaults are used; the
// caller shows the message `load` returns.
//
// Some keys are kept in a small file of their own beside the settings (`sideKeys`, the pending
// restore after a firmware update), so that they outlive a damaged settings file.
//
// Every change is written soon after it is made (once per burst of changes, on the message thread),
// so a settings file that cannot be written is known while the window is still there: the first
// failure calls `onSaveFailed`, and the next one only after a save succeeded again.
class SettingsFile : public juce::PropertySet, private juce::AsyncUpdater
{
public:
    static constexpr size_t sizeLimit = 1 << 20;

    SettingsFile (juce::File file, juce::File sideFile, juce::StringArray sideKeys);
    // Writes what is not written yet; a failure no one was told about goes to the standard error.
    ~SettingsFile() override;

    // The program's settings file for `applicationName` (~/.DorvaStudio/DorvaStudio.settings on Linux).
    static juce::File defaultLocation (const juce::String& applicationName);
    // The small file beside `settings` holding the side keys.
    static juce::File sideFileOf (const juce::File& settings);

    enum class Problem
    {
        none,
        damaged,    // not the settings format (cut off, empty, not UTF-8, not XML)
        tooLarge,   // more than sizeLimit
        notRegular, // a folder, FIFO or device at the path
        unreadable  // there, but it cannot be read
    };
    struct FileState
    {
        Problem problem = Problem::none;
        juce::File keptAs;      // where an unusable file was moved (empty when it could not be moved)
        size_t bytesRead = 0;   // bytes read from the path
        size_t bytesParsed = 0; // bytes handed to the XML parser
    };

    // Reads both files. Returns the message for the user (empty when both were fine or absent).
    juce::String load (juce::Time now = juce::Time::getCurrentTime());
    const FileState& settingsState() const { return mainState; }
    const FileState& sideState() const { return sideState_; }

    // Writes the files whose content changed since they were last written; returns an empty string
    // or the reason it failed. A damaged file that could not be moved aside is never written over.
    juce::String save();
    std::function<void (const juce::String& message)> onSaveFailed;

    const juce::File& file() const { return mainFile; }
    const juce::File& sideFile() const { return asideFile; }

    // The settings as the file holds them ("<PROPERTIES>…"), and the parser: the values, or false
    // when the text is not a settings file.
    static juce::String toXml (const juce::StringPairArray& values);
    static bool parse (const void* data, size_t size, juce::StringPairArray& values);

private:
    void propertyChanged() override;
    void handleAsyncUpdate() override;
    FileState readInto (const juce::File& file, juce::StringPairArray& values, juce::Time now);
    juce::String problemText (const juce::File& file, const FileState& state, bool side) const;

    juce::File mainFile, asideFile;
    juce::StringArray side;
    FileState mainState, sideState_;
    bool mainWritable = true, sideWritable = true; // false while a damaged file could not be moved aside
    juce::String mainWritten, sideWritten;         // what the files hold, as far as this run knows
    bool loading = false, failureTold = false;
};

} // namespace dorva
