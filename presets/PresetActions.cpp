/*
 * Runs the preset buttons' flows and keeps their memory in the user settings. NativePresetChooser
 * opens JUCE's asynchronous choosers and hands back the chosen file. A save or load goes chooser →
 * rememberFolder → saveTo or loadFrom. loadFrom reads and checks the whole file, takes a backup or
 * asks through BackupStore::backUpOrAsk, and then writeLoaded sends the registers and records one
 * undo step. Each flow reports failures through the host's notifier and ends by calling `finished`
 * with a preset::code. The last folder and the recent list are plain strings under lastFolderKey
 * and recentKey.
 */
#include "presets/PresetActions.h"

#include "link/KeyboardLink.h"
#include "link/Notifier.h"
#include "presets/PresetHost.h"
#include "presets/PresetIo.h"

namespace dorva
{

void NativePresetChooser::chooseFileToSave (const juce::String& title, const juce::File& start, FileDone done)
{
    // launchAsync returns at once, so the chooser lives in a member until it answers. A new
    // request replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> (title, start, preset::wildcard);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void NativePresetChooser::chooseFileToOpen (const juce::String& title, const juce::File& start, FileDone done)
{
    chooser = std::make_unique<juce::FileChooser> (title, start, preset::wildcard);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

void NativePresetChooser::confirmReplace (const juce::File& file, std::function<void (bool)> done)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                        "There's already a file called: " + file.getFullPathName()
                                            + "\n\nAre you sure you want to overwrite it?",
                                        "Overwrite", "Cancel", nullptr,
                                        juce::ModalCallbackFunction::create ([done] (int r) { done (r != 0); }));
}

// ---------------------------------------------------------------------------------------------

PresetActions::PresetActions (PresetHost& h, PresetChooser& c, BackupStore& b,
                              std::function<void (const juce::String&)> showPresetName)
    : host (h), chooser (&c), backups (b), showName (std::move (showPresetName))
{
}

juce::File PresetActions::startFolder (const juce::File& lastUsed, const juce::File& documents,
                                      const juce::File& home)
{
    // A remembered folder that has since been deleted falls through to documents, then to home.
    if (lastUsed != juce::File() && lastUsed.isDirectory())
        return lastUsed;
    if (documents != juce::File() && documents != home && documents.isDirectory())
        return documents;
    return home;
}

juce::File PresetActions::startFolder() const
{
    const auto* settings = host.userSettings();
    // A value that is not an absolute path, including an unset one, counts as no last folder. A
    // relative path is therefore never resolved against the working directory.
    const auto last = settings != nullptr ? settings->getValue (lastFolderKey) : juce::String();
    return startFolder (juce::File::isAbsolutePath (last) ? juce::File (last) : juce::File(),
                        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                        juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

void PresetActions::rememberFolder (const juce::File& chosen)
{
    // Stores the chosen file's parent folder, not the file; a cancelled choice stores nothing.
    if (auto* settings = host.userSettings(); settings != nullptr && chosen != juce::File())
        settings->setValue (lastFolderKey, chosen.getParentDirectory().getFullPathName());
}

juce::Array<juce::File> PresetActions::recentPresets() const
{
    juce::Array<juce::File> files;
    const auto* settings = host.userSettings();
    if (settings == nullptr)
        return files;
    juce::StringArray paths;
    paths.addLines (settings->getValue (recentKey));
    // One path per line. Relative paths and repeats are dropped, and at most recentLimit are kept,
    // so an edited setting still yields a short list of distinct files.
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path) && ! files.contains (juce::File (path)) && files.size() < recentLimit)
            files.add (juce::File (path));
    return files;
}

void PresetActions::storeRecent (const juce::Array<juce::File>& files)
{
    auto* settings = host.userSettings();
    if (settings == nullptr)
        return;
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());
    // Newline-joined, matching addLines in recentPresets.
    settings->setValue (recentKey, paths.joinIntoString ("\n"));
    if (onRecentChanged)
        onRecentChanged();
}

void PresetActions::remember (const juce::File& file)
{
    // Backups are reached through "Restore backup"; the list is for the user's own files.
    if (backups.enabled() && file.isAChildOf (backups.folder()))
        return;
    // Moves the file to the front. With [A,B,C,D,E], remembering C gives [C,A,B,D,E]. Remembering
    // a new F gives six entries, and the resize drops E.
    auto files = recentPresets();
    files.removeAllInstancesOf (file);
    files.insert (0, file);
    files.resize (juce::jmin (files.size(), recentLimit));
    storeRecent (files);
}

void PresetActions::forget (const juce::File& file)
{
    auto files = recentPresets();
    files.removeAllInstancesOf (file);
    storeRecent (files);
}

void PresetActions::loadRecent (const juce::File& file, Finished finished)
{
    // A file that is gone is removed from the list, and `finished` hears cannotOpen without any
    // chooser or load.
    if (! file.existsAsFile())
    {
        forget (file);
        host.notifier().show ("Recent presets",
                              "\"" + file.getFileName() + "\" is no longer there (moved or deleted), so it was taken "
                              "off the list.",
                              Notifier::Icon::Info);
        if (finished)
            finished (preset::code::cannotOpen);
        return;
    }
    // The folder is remembered before the load, so it counts even if the load then fails.
    rememberFolder (file);
    loadFrom (file, std::move (finished));
}

int PresetActions::report (int code, bool saving)
{
    // An empty text shows nothing for that code. The code comes back unchanged, so a caller can
    // report and pass it on in one expression.
    const auto text = saving ? preset::savingText (code) : preset::loadingText (code);
    if (text.isNotEmpty())
        host.notifier().show (preset::errorTitle, text, Notifier::Icon::Warning);
    return code;
}

void PresetActions::savePreset (Finished finished)
{
    chooser->chooseFileToSave ("Please select the preset file you want to save...", startFolder(),
                              [this, finished] (const juce::File& chosen)
                              {
                                  auto finish = [finished] (int code)
                                  {
                                      if (finished)
                                          finished (code);
                                  };
                                  // An empty file means the user cancelled.
                                  if (chosen == juce::File())
                                      return finish (preset::code::cancelled);
                                  rememberFolder (chosen);
                                  // The file may differ from what was typed, so existence is
                                  // checked on the adjusted name.
                                  const auto file = preset::withPresetExtension (chosen);
                                  // The chooser asked about the name as typed; the extension made it another file.
                                  if (file != chosen && file.exists())
                                      return chooser->confirmReplace (file,
                                                                     [this, file, finish] (bool replace)
                                                                     {
                                                                         if (replace)
                                                                             saveTo (file, finish);
                                                                         else
                                                                             finish (preset::code::cancelled);
                                                                     });
                                  // Reached when the name was unchanged or the adjusted file does
                                  // not exist yet.
                                  saveTo (file, finish);
                              });
}

void PresetActions::loadPreset (Finished finished)
{
    chooser->chooseFileToOpen ("Please select the preset file (.dvs) you want to load...", startFolder(),
                              [this, finished] (const juce::File& chosen)
                              {
                                  if (chosen != juce::File())
                                  {
                                      rememberFolder (chosen);
                                      loadFrom (chosen, finished);
                                  }
                                  else if (finished)
                                      finished (preset::code::cancelled);
                              });
}

void PresetActions::restoreBackup (Finished finished)
{
    // Starts in the backup folder even when backups are off, so older backups can still be found.
    // Restores skip rememberFolder, so the backup folder never becomes the preset folder.
    const auto folder = backups.enabled() ? backups.folder() : BackupStore::defaultFolder();
    chooser->chooseFileToOpen ("Please select the backup you want to restore...",
                              folder.isDirectory() ? folder : startFolder(),
                              [this, finished] (const juce::File& chosen)
                              {
                                  if (chosen != juce::File())
                                      loadFrom (chosen, finished);
                                  else if (finished)
                                      finished (preset::code::cancelled);
                              });
}

void PresetActions::saveTo (const juce::File& file, Finished finished)
{
    auto done = [this, file, finished] (int code)
    {
        // Only success shows the name and adds the file to the recent list. report runs for every
        // code.
        if (code == preset::code::done)
        {
            if (showName)
                showName (preset::displayName (file));
            remember (file);
        }
        report (code, true);
        if (finished)
            finished (code);
    };
    // With no link, the same completion path reports noKeyboard and still calls `finished`.
    if (auto* link = host.link())
        preset::savePresetFile (*link, file, done);
    else
        done (preset::code::noKeyboard);
}

void PresetActions::loadFrom (const juce::File& file, Finished finished)
{
    auto finish = [finished] (int code)
    {
        if (finished)
            finished (code);
    };
    auto* link = host.link();
    if (link == nullptr || ! link->isKeyboardConnected())
        return finish (report (preset::code::noKeyboard, false));

    // The whole file is read and checked before a backup is taken: a file that will not load leaves
    // no backup behind, and pruning old backups cannot take the file being restored.
    const auto check = preset::readFile (file, link->registerMap(), link->productByte());
    if (check.code != preset::code::done)
    {
        // The message comes from the whole check result, not only its code, so report is not used
        // here.
        host.notifier().show (preset::errorTitle, preset::loadingMessage (check), Notifier::Icon::Warning);
        return finish (check.code);
    }
    // Copied so the asynchronous completion owns the contents after this call returns.
    const auto contents = check.contents;
    // With backups off, nothing is asked and the write starts at once, with backupKept false.
    if (! backups.enabled())
        return writeLoaded (contents, file, false, finished);

    backups.backUpOrAsk (*link, "preset-load", host.notifier(), preset::errorTitle, "Load the preset",
                         "Nothing can bring them back afterwards.",
                         [this, contents, file, finished] (BackupStore::Result backup, bool proceed)
                         {
                             // Off also proceeds, but only a written backup counts as kept. This
                             // changes what partlyWrittenText tells the user.
                             const bool kept = backup.outcome == BackupStore::Outcome::written;
                             if (proceed)
                                 writeLoaded (contents, file, kept, finished);
                             else if (finished)
                                 finished (preset::code::cancelled);
                         },
                         file);
}

void PresetActions::writeLoaded (const preset::Contents& contents, const juce::File& file, bool backupKept,
                                 Finished finished)
{
    // Fetched again, because the backup and the question may have run asynchronously since
    // loadFrom checked the link.
    auto* link = host.link();
    if (link == nullptr)
    {
        if (finished)
            finished (report (preset::code::noKeyboard, false));
        return;
    }
    // The indices are narrowed to uint8_t, in contents order, which is also the order in which
    // they are written.
    std::vector<uint8_t> order; // the write order: the first `written` of them were confirmed
    for (const auto& reg : contents.registers)
        order.push_back ((uint8_t) reg.index);
    preset::loadContents (*link, contents,
                          [this, file, backupKept, finished, order] (int code, int written, int total)
                          {
                              // The whole load is one undo step.
                              host.userWriteEnded ("Load preset " + file.getFileName(), order, 0, written);
                              if (code == preset::code::done)
                              {
                                  if (showName)
                                      showName (preset::displayName (file));
                                  remember (file);
                              }
                              else if (code != preset::code::done)
                                  host.notifier().show (preset::errorTitle,
                                                        preset::partlyWrittenText (written, total, backupKept),
                                                        Notifier::Icon::Warning);
                              if (finished)
                                  finished (code);
                          });
}

} // namespace dorva
