// The user settings file never loses anything silently: a file that cannot be used (cut off, empty,
// not UTF-8, far too large, a folder or FIFO in its place) is kept aside and told in one box, the
// pending restore after an update survives it, and a save that fails is told while the window is
// still there.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "app/SettingsFile.h"
#include "platform/RegularFile.h"
#include "presets/RestoreAfterUpdate.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFileTestsFile
{
using namespace dorva;
using namespace dorva::sim;

namespace
{
const juce::String boxTitle ("Dorva Studio settings");
const juce::String serial ("00112233445566778899AABB");

juce::File scratchFolder() { return test::scratchFolder ("dorva-settings-tests"); }

test::WindowRig::Options over (const juce::File& path)
{
    test::WindowRig::Options o;
    o.settings = test::WindowRig::Settings::file;
    o.settingsFile = path;
    return o;
}

// The window over the settings file at `path`, without a keyboard.
struct Window : test::WindowRig
{
    explicit Window (const juce::File& path) : WindowRig (over (path)) {}

    int settingsBoxes() const { return boxesTitled (boxTitle); }
    juce::PropertySet& userSettings() { return *content->userSettings(); }
};

bool isFifo (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode);
}

juce::StringPairArray valuesIn (const juce::File& f)
{
    juce::StringPairArray values;
    const auto read = platform::readRegularFile (f, SettingsFile::sizeLimit);
    EXPECT_EQ (read.outcome, platform::ReadOutcome::ok) << f.getFullPathName();
    EXPECT_TRUE (SettingsFile::parse (read.data.getData(), read.data.getSize(), values)) << f.getFullPathName();
    return values;
}
} // namespace

TEST (SettingsFile, AFileThatCannotBeUsedIsKeptAsideToldOnceAndTheRestoreOfferSurvives)
{
    constexpr juce::int64 huge = 50 << 20;
    const struct
    {
        const char* name;
        SettingsFile::Problem problem;
        std::function<void (const juce::File&)> damage;
    } cases[] = {
        { "cut off", SettingsFile::Problem::damaged,
          [] (const juce::File& f)
          {
              const auto text = f.loadFileAsString();
              ASSERT_TRUE (f.replaceWithText (text.substring (0, text.length() / 2)));
          } },
        { "empty", SettingsFile::Problem::damaged, [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ({})); } },
        { "not UTF-8", SettingsFile::Problem::damaged,
          [] (const juce::File& f)
          {
              const char bytes[] = "<PROPERTIES><VALUE name=\"a\" val=\"\xC3\x28\"/></PROPERTIES>";
              ASSERT_TRUE (f.replaceWithData (bytes, sizeof (bytes) - 1));
          } },
        { "50 MB", SettingsFile::Problem::tooLarge,
          [] (const juce::File& f)
          {
              // Sparse: its size without writing 50 MB.
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), huge), 0);
          } },
        { "folder", SettingsFile::Problem::notRegular,
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.deleteFile());
              ASSERT_TRUE (f.getChildFile ("inside.txt").create().wasOk());
          } },
        { "FIFO", SettingsFile::Problem::notRegular,
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.deleteFile());
              ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratchFolder();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto path = folder.getChildFile ("DorvaStudio.settings");
        const auto backup = folder.getChildFile ("backup.dvs");
        ASSERT_TRUE (backup.replaceWithText ("x"));

        // A run that leaves recent presets, a folder and a pending restore after an update.
        {
            Window w (path);
            w.userSettings().setValue (PresetActions::recentKey, "/home/me/a.dvs\n/home/me/b.dvs");
            w.userSettings().setValue (PresetActions::lastFolderKey, "/home/me");
            RestoreAfterUpdate::remember (&w.userSettings(), serial, backup);
            w.userSettings().setValue (RestoreAfterUpdate::resetKey, serial);
            EXPECT_EQ (w.settingsBoxes(), 0);
        }
        ASSERT_TRUE (path.existsAsFile());
        c.damage (path);
        const auto before = c.problem != SettingsFile::Problem::damaged ? juce::MemoryBlock() : [&]
        {
            juce::MemoryBlock m;
            path.loadFileAsData (m);
            return m;
        }();

        {
            Window w (path);
            ASSERT_EQ (w.settingsBoxes(), 1);
            EXPECT_EQ (w.rig.notifier.boxes.size(), 1u);
            const auto& state = w.content->settingsStore().settingsState();
            EXPECT_EQ (state.problem, c.problem);
            const auto aside = state.keptAs;
            EXPECT_TRUE (aside.getFileName().startsWith ("DorvaStudio.settings.bad-")) << aside.getFullPathName();
            EXPECT_EQ (aside.getParentDirectory(), folder);
            const auto& text = w.rig.notifier.boxes[0].text;
            EXPECT_TRUE (text.contains (path.getFullPathName()));
            EXPECT_TRUE (text.contains ("kept as\n" + aside.getFullPathName()));
            EXPECT_TRUE (text.contains ("default settings"));
            if (c.problem == SettingsFile::Problem::tooLarge)
            {
                // Set aside unparsed: at most the limit and one byte were read, none parsed.
                EXPECT_EQ (state.bytesParsed, 0u);
                EXPECT_LE (state.bytesRead, SettingsFile::sizeLimit + 1);
                EXPECT_EQ (aside.getSize(), huge);
            }
            else if (c.problem == SettingsFile::Problem::damaged)
            {
                juce::MemoryBlock kept;
                ASSERT_TRUE (aside.loadFileAsData (kept));
                EXPECT_EQ (kept, before);
            }
            else if (std::string (c.name) == "folder")
            {
                EXPECT_TRUE (aside.getChildFile ("inside.txt").existsAsFile());
            }
            else
            {
                EXPECT_TRUE (isFifo (aside));
            }
            EXPECT_FALSE (w.userSettings().containsKey (PresetActions::recentKey)); // defaults
            EXPECT_TRUE (RestoreAfterUpdate::pending (&w.userSettings(), serial));
            EXPECT_EQ (w.userSettings().getValue (RestoreAfterUpdate::resetKey), serial);
            w.userSettings().setValue (PresetActions::lastFolderKey, "/home/me/new");
        }
        // The next run finds a settings file again, with what the last run set, and says nothing.
        EXPECT_EQ (valuesIn (path)[PresetActions::lastFolderKey], "/home/me/new");
        Window w (path);
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
        EXPECT_TRUE (RestoreAfterUpdate::pending (&w.userSettings(), serial));
        folder.deleteRecursively();
    }
}

// Changes are written soon after they are made, so a settings file that cannot be written is told
// while the window is there: once, and again only after a save succeeded in between.
TEST (SettingsFile, ASaveThatFailsIsToldOnceUntilOneSucceeds)
{
    const auto folder = scratchFolder();
    folder.deleteRecursively();
    const auto path = folder.getChildFile ("DorvaStudio.settings");
    Window w (path);
    auto set = [&] (const juce::String& value)
    {
        w.userSettings().setValue (PresetActions::lastFolderKey, value);
        dispatchPendingMessages();
    };

    set ("/a");
    EXPECT_EQ (valuesIn (path)[PresetActions::lastFolderKey], "/a");
    const struct
    {
        const char* value;
        bool blocked;
        int boxes;
    } steps[] = {
        { "/b", true, 1 },  // a folder in the way: told
        { "/c", true, 1 },  // still failing: not told again
        { "/d", false, 1 }, // saved
        { "/e", true, 2 },  // failing again after a success: told again
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.value);
        if (step.blocked)
        {
            path.deleteFile();
            ASSERT_TRUE (path.createDirectory());
        }
        else
        {
            ASSERT_TRUE (path.deleteRecursively());
        }
        set (step.value);
        EXPECT_EQ (w.settingsBoxes(), step.boxes);
        if (! step.blocked)
        {
            EXPECT_EQ (valuesIn (path)[PresetActions::lastFolderKey], step.value);
        }
    }
    ASSERT_FALSE (w.rig.notifier.boxes.empty());
    EXPECT_TRUE (w.rig.notifier.boxes.back().text.contains (path.getFullPathName()));
    EXPECT_TRUE (w.rig.notifier.boxes.back().text.contains ("will be lost when it closes"));
    ASSERT_TRUE (path.deleteRecursively());
    w.closeWindow();
    EXPECT_EQ (valuesIn (path)[PresetActions::lastFolderKey], "/e"); // written at the end
    folder.deleteRecursively();
}

// Earlier versions kept the restore offer in the settings file itself: it is taken over, and moved
// to its own file at the next save.
TEST (SettingsFile, AnOfferKeptInAnOlderSettingsFileMovesToItsOwnFile)
{
    const auto folder = scratchFolder();
    folder.deleteRecursively();
    const auto path = folder.getChildFile ("DorvaStudio.settings");
    const auto backup = folder.getChildFile ("backup.dvs");
    ASSERT_TRUE (backup.create().wasOk());
    {
        juce::PropertiesFile old (path, {});
        old.setValue (RestoreAfterUpdate::settingsKey, serial + "|" + backup.getFullPathName());
        old.setValue (RestoreAfterUpdate::resetKey, serial);
        old.setValue (PresetActions::lastFolderKey, "/home/me");
        ASSERT_TRUE (old.save());
    }
    {
        Window w (path);
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
        EXPECT_TRUE (RestoreAfterUpdate::pending (&w.userSettings(), serial));
    }
    const auto main = valuesIn (path);
    EXPECT_EQ (main[PresetActions::lastFolderKey], "/home/me");
    EXPECT_FALSE (main.containsKey (RestoreAfterUpdate::settingsKey));
    EXPECT_FALSE (main.containsKey (RestoreAfterUpdate::resetKey));
    const auto side = valuesIn (SettingsFile::sideFileOf (path));
    EXPECT_EQ (side[RestoreAfterUpdate::resetKey], serial);
    EXPECT_TRUE (side[RestoreAfterUpdate::settingsKey].startsWith (serial + "|"));
    folder.deleteRecursively();
}

TEST (SettingsFile, EveryValueReadsBackAsWrittenAndJuceFilesAreRead)
{
    juce::StringPairArray values;
    values.set ("plain", "https://example.org/");
    values.set ("markup", "<a href=\"x\">&amp; 'quoted' </a>");
    values.set ("lines", "/home/me/a.dvs\n/home/me/b.dvs\r\n\tend");
    values.set ("control", juce::String::charToString (1) + "x" + juce::String::charToString (0x7F));
    values.set ("unicode", juce::String::fromUTF8 ("r\xC3\xA9glages \xE2\x9C\x93"));
    values.set ("empty", "");
    values.set ("long", juce::String::repeatedString ("&<", 100000));
    const auto text = SettingsFile::toXml (values);
    juce::StringPairArray back;
    ASSERT_TRUE (SettingsFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), back));
    EXPECT_EQ (back.size(), values.size());
    for (const auto& key : values.getAllKeys())
        EXPECT_EQ (back[key], values[key]) << key;

    // A file JUCE's own PropertiesFile wrote (what earlier versions of the program left).
    const auto folder = scratchFolder();
    folder.deleteRecursively();
    const auto old = folder.getChildFile ("old.settings");
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (old, options);
        for (const auto& key : values.getAllKeys())
            file.setValue (key, values[key]);
        file.setValue ("xml", "<a b=\"1\"/>"); // kept as an element
        ASSERT_TRUE (file.save());
    }
    const auto read = valuesIn (old);
    for (const auto& key : values.getAllKeys())
    {
        EXPECT_EQ (read[key], values[key]) << key;
    }
    EXPECT_TRUE (read["xml"].startsWith ("<a b=\"1\""));
    folder.deleteRecursively();

    // Not settings.
    for (const char* bad : { "", "<PROPERTIES>", "<OTHER/>", "<PROPERTIES><VALUE name=\"a\" val=\"x\"></PROPERTIES>",
                             "PROP\x01\x02" })
    {
        juce::StringPairArray none;
        EXPECT_FALSE (SettingsFile::parse (bad, std::strlen (bad), none)) << bad;
    }
}

} // namespace SettingsFileTestsFile
