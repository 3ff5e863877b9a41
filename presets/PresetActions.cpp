#include "presets/PresetActions.h"

#include "link/MidiController.h"
#include "panels/PanelHost.h"
#include "presets/PresetIo.h"

namespace dorva
{

void NativePresetChooser::chooseFileToSave (const juce::String& title, const juce::File& start, FileDone done)
{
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

PresetActions::PresetActions (PanelHost& h, PresetChooser& c, BackupStore& b,
                              std::function<void (const juce::String&)> showPresetName)
    : host (h), chooser (&c), backups (b), showName (std::move (showPresetName))
{
}

juce::File PresetActions::startFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return folder.isDirectory() ? folder : juce::File();
}

int PresetActions::report (int code, bool saving)
{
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
                                  if (chosen == juce::File())
                                      return finish (preset::code::cancelled);
                                  const auto file = preset::withPresetExtension (chosen);
                                  // The chooser asked about the name as typed; the extension made it another file.
                                  if (file != chosen && file.exists())
                                      return chooser->confirmReplace (file,
                                                                     [this, file, finish] (bool replace)
                                                                     { finish (replace ? saveTo (file) : preset::code::cancelled); });
                                  finish (saveTo (file));
                              });
}

void PresetActions::loadPreset (Finished finished)
{
    chooser->chooseFileToOpen ("Please select the preset file (.dvs) you want to load...", startFolder(),
                              [this, finished] (const juce::File& chosen)
                              {
                                  const int code = chosen == juce::File() ? preset::code::cancelled : loadFrom (chosen);
                                  if (finished)
                                      finished (code);
                              });
}

void PresetActions::restoreBackup (Finished finished)
{
    const auto folder = backups.enabled() ? backups.folder() : BackupStore::defaultFolder();
    chooser->chooseFileToOpen ("Please select the backup you want to restore...",
                              folder.isDirectory() ? folder : startFolder(),
                              [this, finished] (const juce::File& chosen)
                              {
                                  const int code = chosen == juce::File() ? preset::code::cancelled : loadFrom (chosen);
                                  if (finished)
                                      finished (code);
                              });
}

int PresetActions::saveTo (const juce::File& file)
{
    auto* link = host.link();
    const int code = link != nullptr ? preset::writePresetFile (*link, file) : preset::code::noKeyboard;
    if (code == preset::code::done && showName)
        showName (preset::displayName (file));
    return report (code, true);
}

int PresetActions::loadFrom (const juce::File& file)
{
    auto* link = host.link();
    if (link == nullptr || ! link->isKeyboardConnected())
        return report (preset::code::noKeyboard, false);

    // Check the file before taking a backup, so a file that will not load leaves no backup behind.
    const auto check = preset::readFile (file, link->registerMap(), link->productByte());
    if (check.code != preset::code::done)
        return report (check.code, false);
    backups.backUp (*link, "preset-load", &host.notifier());

    const int code = preset::readPresetFile (*link, file);
    if (code == preset::code::done && showName)
        showName (preset::displayName (file));
    return report (code, false);
}

} // namespace dorva
