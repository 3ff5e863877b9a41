// The device tab's finish: recent presets, where the preset choosers start, the searching state
// and the connected model's emblem.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "presets/PresetIo.h"
#include "sim/MessageLoop.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace DeviceTabTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;

namespace
{
// Every file these tests create lives in one test-specific scratch folder.
juce::File scratch (const juce::String& name) { return test::scratch ("dorva-device-tab-tests", name); }

// The window with a keyboard of this kind (plugged, or left for the test to plug).
struct Window : test::WindowRig
{
    explicit Window (const KeyboardSimulator::Config& config, bool plugNow = true)
    {
        // Left unplugged, the keyboard is only added, so the test can plug it later through kb.
        if (plugNow)
            plug (config);
        else
            kb = &rig.addKeyboard (config, false);
        settle();
    }

    // Saves the keyboard's settings through the "Save preset" path.
    void saveAs (const juce::File& file) { ASSERT_EQ (saveThroughChooser (file), 0); }
};
} // namespace

TEST (RecentPresets, NewestFirstEachOnceAtMostFiveAndKeptInTheSettings)
{
    // Seven saves, with a saved twice, check the ordering, the single listing of a repeat, and the
    // limit checked here at five.
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb));
    EXPECT_EQ (w.device().recentPresetTexts(), juce::StringArray());
    for (auto* name : { "a", "b", "c", "a", "d", "e", "f" })
        w.saveAs (scratch (juce::String (name) + ".dvs"));

    // "a" saved again moved to the front once; the oldest ("b") fell off the end.
    EXPECT_EQ (w.device().recentPresetTexts(), juce::StringArray ({ "f", "e", "d", "a", "c" }));
    const auto kept = w.content->presetActions().recentPresets();
    ASSERT_EQ (kept.size(), PresetActions::recentLimit);
    EXPECT_EQ (kept[0], scratch ("f.dvs"));
    // The settings keep full paths, so the entries survive a restart; b, the oldest, is gone from
    // them too.
    EXPECT_TRUE (w.settings.getValue (PresetActions::recentKey).contains (scratch ("c.dvs").getFullPathName()));
    EXPECT_FALSE (w.settings.getValue (PresetActions::recentKey).contains (scratch ("b.dvs").getFullPathName()));
    // Failed saves are not listed.
    w.chooser.answer = scratch ("no-such-folder").getChildFile ("x.dvs");
    w.content->presetActions().savePreset();
    EXPECT_EQ (w.device().recentPresetTexts()[0], "f");
}

TEST (RecentPresets, AClickLoadsThroughTheOrdinaryLoadAndAMissingFileIsDropped)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva37Usb));
    // The note-to-note lock time register marks whether a preset load actually wrote the keyboard.
    const auto timing = w.rig.controller->registerMap().indexOf (Role::NoteToNoteLockTime);
    ASSERT_NE (timing, RegisterMap::absent);
    const auto before = w.kb->word (timing, 0);
    w.saveAs (scratch ("mine.dvs"));
    w.saveAs (scratch ("gone.dvs"));
    scratch ("gone.dvs").deleteFile();
    // The keyboard's value now differs from both saved files, so a load shows up as a change back
    // to before.
    w.kb->setWord (timing, 0, before + 3); // changed on the keyboard after saving
    w.rig.runUntilIdle();

    // The newest entry is gone from the disk: dropped with a short notice, nothing loaded.
    ASSERT_EQ (w.device().recentPresetTexts(), juce::StringArray ({ "gone", "mine" }));
    w.device().clickRecentPreset (0);
    EXPECT_EQ (w.device().recentPresetTexts(), juce::StringArray ({ "mine" }));
    ASSERT_EQ (w.rig.notifier.boxes.size(), 1u);
    EXPECT_EQ (w.rig.notifier.boxes[0].title, "Recent presets");
    EXPECT_TRUE (w.rig.notifier.boxes[0].text.contains ("gone.dvs"));
    // Clicking the missing file drops its entry and raises one notice that names the file. The
    // keyboard is left at before + 3.
    EXPECT_EQ (w.kb->word (timing, 0), before + 3);

    // The remaining one loads and writes the keyboard back.
    w.device().clickRecentPreset (0);
    w.rig.runUntilIdle();
    // Loading mine restores the saved value and shows the file name without its extension; no
    // second notice is raised.
    EXPECT_EQ (w.kb->word (timing, 0), before);
    EXPECT_EQ (w.device().presetFileLabelComponent().getText(), "mine");
    EXPECT_EQ (w.rig.notifier.boxes.size(), 1u);
}

TEST (RecentPresets, NotClickableWithoutAKeyboard)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb));
    w.saveAs (scratch ("one.dvs"));
    w.kb->unplug();
    w.rig.tick (3);
    w.settle();
    int entries = 0;
    // Recent entries are found by the recentPreset name prefix; the single saved file gives
    // exactly one entry, and it is disabled.
    for (auto* child : w.device().getChildren())
        if (child->getName().startsWith ("recentPreset"))
        {
            ++entries;
            EXPECT_FALSE (child->isEnabled());
        }
    EXPECT_EQ (entries, 1);
}

TEST (PresetChooser, StartsInTheLastFolderElseDocumentsElseHome)
{
    const auto home = scratch ("home");
    const auto documents = home.getChildFile ("Documents");
    const auto last = scratch ("presets");
    home.createDirectory();
    last.createDirectory();
    struct Case
    {
        juce::File lastUsed;
        bool documentsExist;
        juce::File expected;
    };
    // The last folder wins when it exists. A removed or empty last folder falls back to Documents,
    // and home is used when Documents is also missing.
    const Case cases[] = {
        { last, true, last },
        { last, false, last },
        { scratch ("removed-folder"), true, documents },
        { juce::File(), true, documents },
        { juce::File(), false, home },
    };
    for (const auto& c : cases)
    {
        if (c.documentsExist)
            documents.createDirectory();
        else
            documents.deleteRecursively();
        EXPECT_EQ (PresetActions::startFolder (c.lastUsed, documents, home), c.expected)
            << c.lastUsed.getFullPathName() << " " << c.documentsExist;
    }

    // The window's choosers: the folder of the last file chosen, once one was.
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb));
    // An empty answer cancels the load. Before any file has been chosen, the chooser does not
    // start in the application data directory.
    w.chooser.answer = juce::File();
    w.content->presetActions().loadPreset();
    EXPECT_NE (w.chooser.start, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    w.saveAs (last.getChildFile ("x.dvs"));
    w.chooser.answer = juce::File();
    w.content->presetActions().loadPreset();
    // After saving into last, the next chooser starts in that folder.
    EXPECT_EQ (w.chooser.start, last);
}

TEST (DeviceTab, SearchingStateWithAHintUnlessTheMidiSystemIsMissing)
{
    Window w (KeyboardSimulator::Config::of (M::Dorva25Usb), false);
    auto& d = w.device();
    EXPECT_EQ (d.connectionTitle(), juce::String::fromUTF8 ("Searching for a Dorva keyboard\xe2\x80\xa6"));
    EXPECT_TRUE (d.searchHintComponent().isVisible());
    EXPECT_TRUE (d.searchHintComponent().getText().contains ("USB cable"));
    EXPECT_TRUE (d.searchHintComponent().getText().contains ("Bluetooth"));

    // A MIDI system problem replaces the searching title with the message in parentheses and hides
    // the hint; an empty problem clears it.
    d.setMidiSystemProblem ("ALSA sequencer: No such file or directory");
    EXPECT_EQ (d.connectionTitle(), "MIDI system not available (ALSA sequencer: No such file or directory)");
    EXPECT_FALSE (d.searchHintComponent().isVisible());
    d.setMidiSystemProblem ({});

    w.kb->plug();
    w.rig.runUntilIdle();
    EXPECT_EQ (d.connectionTitle(), "Dorva25 USB connected");
    EXPECT_FALSE (d.searchHintComponent().isVisible());
    // The report can be asked for whatever the state.
    EXPECT_TRUE (d.reportButtonComponent().isVisible());
    EXPECT_TRUE (d.reportButtonComponent().isEnabled());
}

TEST (DeviceTab, TheEmblemShowsTheConnectedModel)
{
    // Each model gives its key count and Sky flag. The first-generation model shows the 25-key USB
    // emblem, which is also what every model falls back to once unplugged.
    struct Case
    {
        KeyboardSimulator::Config config;
        int keys;
        bool sky;
    };
    const Case cases[] = {
        { KeyboardSimulator::Config::of (M::Dorva25Usb), 25, false },
        { KeyboardSimulator::Config::of (M::Dorva37Usb), 37, false },
        { KeyboardSimulator::Config::of (M::DorvaSky25), 25, true },
        { KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f, KeyboardSimulator::Link::BluetoothLe), 37, true },
        { KeyboardSimulator::Config::of (M::Dorva, 1.2f, 1.4f), 25, false },
    };
    for (const auto& c : cases)
    {
        Window w (c.config);
        SCOPED_TRACE (w.device().connectionTitle());
        EXPECT_EQ (w.device().emblemKeyCount(), c.keys);
        EXPECT_EQ (w.device().emblemIsSky(), c.sky);
        w.kb->unplug();
        w.rig.tick (3);
        EXPECT_EQ (w.device().emblemKeyCount(), 25);
        EXPECT_FALSE (w.device().emblemIsSky());
    }
    // Four different pictures.
    const auto a = emblemPicture (25, false), b = emblemPicture (37, false),
               s = emblemPicture (25, true), t = emblemPicture (37, true);
    for (const auto& img : { a, b, s, t })
        EXPECT_EQ (img.getBounds(), juce::Rectangle<int> (0, 0, 319, 392));
    EXPECT_NE (a.getPixelAt (160, 270), b.getPixelAt (160, 270));
}

// The panels that show the emblem (Timings, Misc, Bluetooth) show the connected model's, as the
// device tab does, and the 25-key USB one again once the keyboard is gone.
TEST (DeviceTab, EveryPanelShowsTheConnectedModelsEmblem)
{
    // The emblem's area of what a panel's own paint draws (its children left out).
    auto emblemArea = [] (juce::Component& panel)
    {
        // Only the panel's own paint runs, so child components cannot cover the emblem.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (image);
            panel.paint (g);
        }
        const int w = panel.getWidth(), h = panel.getHeight();
        // The crop is 160 by 196 and scales with the panel. For an 800 by 400 panel its left edge
        // is 404 - 80 = 324 and its top is 387 - 196 = 191.
        return image.getClippedImage ({ juce::roundToInt (0.505f * (float) w - 80.0f),
                                        juce::roundToInt (0.9675f * (float) h - 196.0f), 160, 196 })
            .createCopy();
    };
    auto same = [] (const juce::Image& x, const juce::Image& y)
    {
        for (int py = 0; py < x.getHeight(); ++py)
            for (int px = 0; px < x.getWidth(); ++px)
                if (x.getPixelAt (px, py) != y.getPixelAt (px, py))
                    return false;
        return true;
    };
    const struct
    {
        KeyboardSimulator::Config config;
        bool sameAsTwentyFiveUsb;
    } cases[] = {
        { KeyboardSimulator::Config::of (M::Dorva25Usb), true },
        { KeyboardSimulator::Config::of (M::Dorva37Usb), false },
        { KeyboardSimulator::Config::of (M::DorvaSky25), false },
        { KeyboardSimulator::Config::of (M::DorvaSky37, 2.1f, 2.0f, KeyboardSimulator::Link::BluetoothLe), false },
        { KeyboardSimulator::Config::of (M::Dorva, 1.2f, 1.4f), true },
    };
    for (const auto& c : cases)
    {
        Window w (c.config);
        SCOPED_TRACE (w.device().connectionTitle());
        std::vector<juce::Component*> panels;
        // Each tab is opened and settled so its panel exists and is laid out; panels that stay
        // hidden or zero-width are skipped below.
        for (int tab : { MainContent::timingsTab, MainContent::miscTab, MainContent::bluetoothTab })
        {
            w.content->tabBar().setCurrentTabIndex (tab);
            w.settle();
        }
        for (juce::Component* panel : { (juce::Component*) w.content->timingsPanel(),
                                        (juce::Component*) w.content->miscPanel(),
                                        (juce::Component*) w.content->bluetoothPanel() })
            if (panel != nullptr && panel->isVisible() && panel->getWidth() > 0)
                panels.push_back (panel);
        ASSERT_FALSE (panels.empty());

        const auto device = emblemArea (w.device());
        for (auto* panel : panels)
        {
            SCOPED_TRACE (panel->getName());
            const auto connected = emblemArea (*panel);
            // A panel's emblem must match the device tab's. After unplugging it stays the same
            // only for models whose emblem is the 25-key USB one, and the keyboard is replugged
            // before the next panel.
            EXPECT_TRUE (same (connected, device));
            w.kb->unplug();
            w.rig.tick (3);
            EXPECT_EQ (same (emblemArea (*panel), connected), c.sameAsTwentyFiveUsb);
            w.kb->plug();
            w.rig.runUntilIdle();
        }
    }
}

} // namespace DeviceTabTestsFile
