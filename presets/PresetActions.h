#pragma once

#include "presets/BackupStore.h"
#include "presets/PresetFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dorva
{

class PresetHost;

// The file choosers of the preset buttons. The program uses the system's choosers; tests answer
// with files of their own.
class PresetChooser
{
public:
    using FileDone = std::function<void (const juce::File&)>; // an empty file: the user cancelled

    virtual ~PresetChooser() = default;
    virtual void chooseFileToSave (const juce::String& title, const juce::File& start, FileDone done) = 0;
    virtual void chooseFileToOpen (const juce::String& title, const juce::File& start, FileDone done) = 0;
    // The file exists already and the chooser did not ask about it: replace it?
    virtual void confirmReplace (const juce::File& file, std::function<void (bool)> done) = 0;
};

class NativePresetChooser : public PresetChooser
{
public:
    void chooseFileToSave (const juce::String& title, const juce::File& start, FileDone done) override;
    void chooseFileToOpen (const juce::String& title, const juce::File& start, FileDone done) override;
    void confirmReplace (const juce::File& file, std::function<void (bool)> done) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};

// What the device tab's preset buttons do: choose a file, save or load it through the link, show
// its name, report failures in one "Preset error" box; and back the keyboard's settings up before a
// load overwrites them.
class PresetActions
{
public:
    using Finished = std::function<void (int)>; // the result code

    PresetActions (PresetHost& host, PresetChooser& chooser, BackupStore& backups,
                   std::function<void (const juce::String&)> showPresetName);

    void setChooser (PresetChooser& newChooser) { chooser = &newChooser; }

    void savePreset (Finished finished = {});
    void loadPreset (Finished finished = {});
    void restoreBackup (Finished finished = {});

    // The steps after the chooser. Both wait for the running transfer. A save reads first any
    // register the keyboard has not sent (or saves nothing); a load reads the whole file, backs the
    // keyboard up, and counts as done only once the keyboard confirmed every register.
    void saveTo (const juce::File& file, Finished finished = {});
    void loadFrom (const juce::File& file, Finished finished = {});

    // Where the preset choosers start: the folder last used for a preset if it is still there,
    // else `documents` if it exists, else `home`.
    static juce::File startFolder (const juce::File& lastUsed, const juce::File& documents, const juce::File& home);
    // The same for this user (the last folder is kept in the user settings).
    juce::File startFolder() const;

    // The last presets saved or loaded, newest first, kept in the user settings (at most
    // recentLimit, each file once; backups are not listed).
    static constexpr const char* recentKey = "recentPresets";
    static constexpr const char* lastFolderKey = "lastPresetFolder";
    static constexpr int recentLimit = 5;
    juce::Array<juce::File> recentPresets() const;
    // Loads a listed preset through the ordinary load; a file no longer there is taken off the list
    // and the user told so.
    void loadRecent (const juce::File& file, Finished finished = {});
    // Runs when the list changed (the device tab shows it again).
    std::function<void()> onRecentChanged;

private:
    int report (int code, bool saving);
    void remember (const juce::File& file);
    void forget (const juce::File& file);
    void storeRecent (const juce::Array<juce::File>& files);
    void rememberFolder (const juce::File& chosen);
    void writeLoaded (const preset::Contents& contents, const juce::File& file, bool backupKept, Finished finished);

    PresetHost& host;
    PresetChooser* chooser;
    BackupStore& backups;
    std::function<void (const juce::String&)> showName;
};

} // namespace dorva
