/*
 * Saves the connected keyboard's settings as time-stamped preset files in one folder, lists and
 * prunes them per keyboard, and decides whether the user must be asked before an overwrite. save
 * builds the name from stem, the time and the reason, writes it with preset::writePresetFile, then
 * prunes that keyboard's files. backUpWhenRead first has the link read any unread registers and
 * then calls save. backUpOrAsk wraps backUpWhenRead and asks the question on notRead or
 * writeFailed. The folder `where` is the only state, and an empty folder turns every operation
 * off.
 */
#include "presets/BackupStore.h"

#include "link/KeyboardLink.h"
#include "link/Notifier.h"
#include "presets/PresetIo.h"

namespace dorva
{

BackupStore::BackupStore (juce::File folder) : where (std::move (folder)) {}

juce::File BackupStore::defaultFolder()
{
    // The variable counts only when it holds an absolute path; when it is unset or relative,
    // ~/.local/share is used.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("DorvaStudio").getChildFile ("backups");
}

juce::String BackupStore::stem (const juce::String& modelName, const juce::String& serial)
{
    // Spaces, slashes, backslashes and colons become '-', then everything but ASCII letters,
    // digits and '-' is dropped. Model "DX 7/II" with serial "A:12" gives "DX-7-II_A-12_". Because
    // '_' is stripped from both parts, the two underscores delimit them, so one keyboard's stem is
    // never a prefix of another's.
    const auto safe = [] (const juce::String& s)
    { return s.replaceCharacters (" /\\:", "----").retainCharacters ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-"); };
    return safe (modelName) + "_" + safe (serial) + "_";
}

juce::Array<juce::File> BackupStore::backupsOf (const juce::String& modelName, const juce::String& serial) const
{
    juce::Array<juce::File> files;
    // Backups off or no folder yet yields an empty list, not an error, so prune then deletes
    // nothing.
    if (! enabled() || ! where.isDirectory())
        return files;
    files = where.findChildFiles (juce::File::findFiles, false, stem (modelName, serial) + "*" + preset::extension);
    // Names carry the time as yyyy-mm-dd_hh-mm-ss-mmm, so name order is age order.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return files;
}

void BackupStore::prune (const juce::String& modelName, const juce::String& serial, const juce::File& keep) const
{
    // The file being restored is taken out of the list, so it is neither counted nor deleted. The
    // folder may therefore hold keepPerKeyboard + 1 files for this keyboard.
    auto files = backupsOf (modelName, serial);
    files.removeFirstMatchingValue (keep); // never the backup being restored
    // Deletes from the oldest end. With 23 other files, i runs 0 to 2 and removes three, leaving
    // 20. With 20 or fewer the bound is zero or negative and nothing goes.
    for (int i = 0; i < files.size() - keepPerKeyboard; ++i)
        files[i].deleteFile();
}

juce::String BackupStore::notSavedQuestion (const juce::String& what, const juce::String& consequence)
{
    return "Your settings could not be saved. " + what + " anyway? " + consequence;
}

juce::String BackupStore::notSavedQuestion (Outcome outcome, const juce::String& what,
                                            const juce::String& consequence) const
{
    auto text = notSavedQuestion (what, consequence);
    // Only a write failure names the folder, because only then can the user act on it. notRead
    // gets the plain question.
    if (outcome == Outcome::writeFailed)
        text << "\n\nThe backup could not be written in\n" << where.getFullPathName();
    return text;
}

BackupStore::Result BackupStore::save (KeyboardLink& link, const juce::String& reason, Notifier*,
                                       juce::Time now, const juce::File& keep)
{
    // The default Result: an empty file with Outcome::off.
    if (! enabled() || ! link.isKeyboardConnected())
        return {};
    // Any register still unread means a partial picture, so nothing is written at all.
    if (! link.unreadRegisters().empty())
        return { {}, Outcome::notRead };

    const auto& model = link.modelName();
    const auto& serial = link.identity().serialNumber;
    // Milliseconds are padded to three digits, so 45 ms gives "045" and name order stays time
    // order within one second. The reason comes last, after the sortable part.
    const auto name = stem (model, serial) + now.formatted ("%Y-%m-%d_%H-%M-%S-")
                      + juce::String (now.getMilliseconds()).paddedLeft ('0', 3) + "_" + reason;
    // Starts as a failure, so a folder that cannot be created reports writeFailed without any
    // write being tried.
    int code = preset::code::writeFailed;
    juce::File file;
    if (where.createDirectory().wasOk())
    {
        // Gives a fresh name when this one is taken, so two backups in the same millisecond never
        // overwrite each other.
        file = where.getNonexistentChildFile (name, preset::extension, false);
        code = preset::writePresetFile (link, file, now);
    }
    if (code == preset::code::done)
    {
        // Pruning runs only after a successful write, so a failed backup never costs an older one.
        prune (model, serial, keep);
        return { file, Outcome::written };
    }
    return { {}, Outcome::writeFailed };
}

void BackupStore::backUpWhenRead (KeyboardLink& link, const juce::String& reason, Notifier* notifier,
                                  std::function<void (Result)> done, const juce::File& keep)
{
    if (! enabled() || ! link.isKeyboardConnected())
    {
        if (done)
            done ({});
        return;
    }
    // The read's success flag is ignored: save checks unreadRegisters itself and returns notRead.
    // The time is taken when the read ends. `link` and `this` are captured by reference, so both
    // must outlive the read.
    link.readUnreadRegisters ([this, &link, reason, notifier, done, keep] (bool)
                              {
                                  const auto result = save (link, reason, notifier, juce::Time::getCurrentTime(), keep);
                                  if (done)
                                      done (result);
                              });
}

void BackupStore::backUpOrAsk (KeyboardLink& link, const juce::String& reason, Notifier& notifier,
                               const juce::String& title, const juce::String& what, const juce::String& consequence,
                               std::function<void (Result, bool)> done, const juce::File& keep)
{
    backUpWhenRead (
        link, reason, &notifier,
        [this, &notifier, title, what, consequence, done] (Result backup)
        {
            // Written or off proceeds without a question. Only notRead and writeFailed reach the
            // ask below.
            if (backup.outcome == Outcome::written || backup.outcome == Outcome::off)
                return done (backup, true);
            // Asked each time: an answer covers this overwrite only.
            notifier.ask (title, notSavedQuestion (backup.outcome, what, consequence),
                          [done, backup] (bool ok) { done (backup, ok); });
        },
        keep);
}

} // namespace dorva
