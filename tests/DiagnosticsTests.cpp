// The message trace, the diagnostic report and the --log file.

#include "app/DiagnosticReport.h"
#include "app/Diagnostics.h"
#include "link/MessageTraceLog.h"
#include "link/TracingMidiPorts.h"
#include "link/TracingNotifier.h"
#include "sim/SimulatedRig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace DiagnosticsTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using M = KeyboardSimulator::Model;

namespace
{
// Builds a SysEx message of exactly `length` bytes: 0xF0, filler bytes of 0x11, then 0xF7; the
// length must be at least 2 for the two frame bytes to be separate.
juce::MidiMessage sysexOfLength (int length)
{
    std::vector<uint8_t> bytes ((size_t) length, 0x11);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return juce::MidiMessage (bytes.data(), length);
}

// A file in a folder of the running test's own (CTest runs tests side by side).
juce::File scratch (const juce::String& name)
{
    // Each test gets its own folder, named suite.test under the temp directory and created on
    // every call; only the folder is made, and the returned file is left for the caller to create
    // or remove.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("dorva-diagnostics-tests")
                   .getChildFile (juce::String (test->test_suite_name()) + "." + test->name());
    dir.createDirectory();
    return dir.getChildFile (name);
}

// A link whose ports and boxes go through the trace, like the program's, on a clock the test moves.
struct TracedRig
{
    // The controller is built on the tracing wrappers, not on the rig's own ports and notifier, so
    // every message it sends or receives and every box it shows passes through `trace`; all the
    // members it uses are built before the constructor body runs because they are declared above
    // it.
    TracedRig()
    {
        rig.controller = std::make_unique<KeyboardLink> (ports, shown);
        rig.controller->setHost (&rig.host);
    }
    // Members are destroyed in reverse order, so `shown` and `ports` go before `rig`; the
    // controller inside `rig` refers to them, so it is released first, while they still exist.
    ~TracedRig() { rig.controller.reset(); }

    // The clock the test moves: the trace reads it for every entry, so moving it moves the
    // recorded times.
    double clockMs = 0.0;
    SimulatedRig rig;
    MessageTrace trace { MessageTrace::defaultCapacity, [this] { return clockMs; } };
    TracingMidiPorts ports { rig.ports, trace };
    // Boxes are stamped with the trace's own time, so notices and messages share one time line in
    // the report.
    TracingNotifier shown { rig.notifier, [this] { return trace.now(); } };
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The trace

TEST (MessageTrace, KeepsTheNewestInOrderAndNumbersEveryMessage)
{
    double now = 0.0;
    // Room for 1000 and a clock the loop sets before each record, so each entry's time tells which
    // record it was.
    MessageTrace trace (1000, [&now] { return now; });
    for (int i = 0; i < 1005; ++i)
    {
        // Record i is stamped i * 2.5 ms and goes out when i is even, in when it is odd.
        now = i * 2.5;
        trace.record (i % 2 == 0 ? MessageTrace::Direction::out : MessageTrace::Direction::in, "Dorva25 USB",
                      juce::MidiMessage::controllerEvent (1, 7, i % 128));
    }
    const auto all = trace.entries();
    ASSERT_EQ (all.size(), 1000u);
    EXPECT_EQ (trace.recordedCount(), 1005u);
    // Numbers count from 1, so record i gets number i + 1; with 1005 records and room for 1000,
    // records 0 to 4 went and the first kept is record 5, numbered 6.
    EXPECT_EQ (all.front().number, 6u); // the five oldest went
    EXPECT_EQ (all.back().number, 1005u);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_EQ (all[i].number, all[i - 1].number + 1);
    // Record 5 was stamped 5 * 2.5 = 12.5 ms and, being odd, came in.
    EXPECT_DOUBLE_EQ (all.front().timeMs, 5 * 2.5);
    EXPECT_EQ (all.front().direction, MessageTrace::Direction::in);

    // entries (n) returns only the entries numbered above n: 1003, 1004 and 1005 here; with n at
    // the newest number, nothing is left.
    const auto fresh = trace.entries (1002);
    ASSERT_EQ (fresh.size(), 3u);
    EXPECT_EQ (fresh.front().number, 1003u);
    EXPECT_TRUE (trace.entries (1005).empty());
}

TEST (MessageTrace, ShowsBytesInHexAndShortensLongMessages)
{
    double now = 0.0;
    MessageTrace trace (10, [&now] { return now; });
    now = 1234.5;
    const uint8_t identity[] = { 0xF0, 0x00, 0x21, 0x7F, 0x0A, 0xF7 };
    // A six-byte SysEx, shorter than the shown limit, so its text holds every byte.
    trace.record (MessageTrace::Direction::out, "Dorva37 USB", juce::MidiMessage (identity, 6));
    // Only the first shownBytes bytes of a longer message are kept, and its text ends with an
    // ellipsis and the full length.
    trace.record (MessageTrace::Direction::in, "Dorva37 USB", sysexOfLength (300));
    trace.record (MessageTrace::Direction::in, "Dorva37 USB", sysexOfLength (MessageTrace::shownBytes));
    trace.record (MessageTrace::Direction::in, "Dorva37 USB", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    const auto e = trace.entries();
    ASSERT_EQ (e.size(), 4u);

    // The time is right-aligned in a twelve-character field with three decimals, then the
    // direction, the port, two spaces and the bytes as uppercase hex pairs.
    EXPECT_EQ (MessageTrace::formatLine (e[0]), "    1234.500 out Dorva37 USB  F0 00 21 7F 0A F7");
    const auto longOne = MessageTrace::describe (e[1]);
    EXPECT_TRUE (longOne.startsWith ("F0 11 11")) << longOne;
    EXPECT_TRUE (longOne.endsWith (" 11 ... (300 bytes)")) << longOne;
    EXPECT_EQ (e[1].bytes.size(), (size_t) MessageTrace::shownBytes);
    // Exactly the shown length: whole, no note.
    EXPECT_TRUE (MessageTrace::describe (e[2]).endsWith ("11 F7"));
    // For a channel message the hex is followed, after two spaces, by a readable name: 0x3C is
    // note 60.
    EXPECT_TRUE (MessageTrace::describe (e[3]).startsWith ("90 3C 64  Note on C3")) << MessageTrace::describe (e[3]);
    // The direction column is three wide, so "in" is followed by two spaces where "out" has one.
    EXPECT_TRUE (MessageTrace::formatLine (e[3]).contains (" in  Dorva37 USB  "));
}

TEST (MessageTrace, RecordsFromAMidiThreadWhileTheWindowReads)
{
    // No clock is given; only the numbering and the order are checked here.
    MessageTrace trace (1000);
    std::atomic<bool> done { false };
    // The writer thread stands for the MIDI thread, recording 20000 SysEx messages of 8 to 107
    // bytes while this thread keeps taking snapshots.
    std::thread midi ([&]
    {
        for (int i = 0; i < 20000; ++i)
            trace.record (MessageTrace::Direction::in, "Dorva Sky 37", sysexOfLength (8 + i % 100));
        done = true;
    });
    // Every snapshot taken meanwhile is whole and in order.
    int snapshots = 0;
    // The second condition makes at least one snapshot even when the writer finishes before the
    // loop starts.
    while (! done || snapshots == 0)
    {
        const auto e = trace.entries();
        ++snapshots;
        ASSERT_LE (e.size(), 1000u);
        for (size_t i = 1; i < e.size(); ++i)
            ASSERT_EQ (e[i].number, e[i - 1].number + 1);
        for (const auto& entry : e)
            ASSERT_EQ (entry.port, "Dorva Sky 37");
    }
    midi.join();
    // Every record was counted despite the concurrent reads, and the newest entry carries number
    // 20000.
    EXPECT_EQ (trace.recordedCount(), 20000u);
    EXPECT_EQ (trace.entries().back().number, 20000u);
}

TEST (TracingNotifier, KeepsTheLastTwentyAndStillShowsEveryBox)
{
    RecordingNotifier boxes;
    double now = 0.0;
    // Wraps a recording notifier; its time comes from `now`, set before each box.
    TracingNotifier shown (boxes, [&now] { return now; });
    for (int i = 1; i <= 25; ++i)
    {
        now = 100.0 * i;
        shown.show ("Dorva37 USB Error", "box " + juce::String (i), Notifier::Icon::Warning);
    }
    // A question counts as a notice too and is kept after the boxes.
    shown.ask ("Reset to factory", "Reset?", [] (bool) {});
    // Every box and question still reaches the wrapped notifier, whatever the tracer keeps.
    EXPECT_EQ (boxes.boxes.size(), 25u);
    EXPECT_EQ (boxes.questions.size(), 1u);
    const auto kept = shown.notices();
    ASSERT_EQ (kept.size(), TracingNotifier::kept);
    // 25 boxes and one question make 26 notices; the first kept being box 7 means six went, so
    // twenty are kept, and box 7 was stamped 7 * 100 = 700 ms.
    EXPECT_EQ (kept.front().text, "box 7");
    EXPECT_DOUBLE_EQ (kept.front().timeMs, 700.0);
    EXPECT_EQ (kept.back().title, "Reset to factory");
}

// ---------------------------------------------------------------------------------------------
// The report after an identification and a full read

TEST (DiagnosticReport, HoldsTheKeyboardAndTheWholeConversationForUsbAndBluetooth)
{
    // One keyboard per connection type, with the model name the report gives, its connection text
    // and the port its messages go through.
    struct Case
    {
        KeyboardSimulator::Config config;
        const char* model;
        const char* connection;
        const char* port;
    };
    // The Bluetooth keyboard's port name differs from its model name, which is why the port is
    // given apart.
    const Case cases[] = {
        { KeyboardSimulator::Config::of (M::Dorva37Usb, 2.1f, 2.0f), "Dorva37 USB", "USB Normal", "Dorva37 USB" },
        { KeyboardSimulator::Config::of (M::DorvaSky25, 2.1f, 2.0f, KeyboardSimulator::Link::BluetoothLe),
          "Dorva Sky 25", "Wireless Bluetooth", "Dorva Sky 25 BLE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.model);
        // A fresh traced rig per case, so one case's messages cannot appear in the other's report.
        TracedRig t;
        auto& keyboard = t.rig.addKeyboard (c.config);
        // Runs the identification and the full read to the end; exactly one full read must have
        // finished.
        ASSERT_TRUE (t.rig.runUntilIdle());
        ASSERT_EQ (t.rig.host.fullReadsFinished, 1);
        // A two-line notice; the report puts it on one line with the lines joined by " | ".
        t.shown.show ("Dorva Info", "A notice\nover two lines", Notifier::Icon::Info);

        test::FakeSystem system;
        // The fake system gives the operating system and update server lines checked below, so the
        // report does not depend on the machine running the test.
        auto facts = DiagnosticReport::programFacts (system, "Dorva Studio", "3.53");
        facts.keyboard = DiagnosticReport::describeKeyboard (t.rig.controller.get());
        // The report is built from the program facts, the whole trace and the notices the tracing
        // notifier kept.
        const auto report = DiagnosticReport::build (facts, t.trace, t.shown.notices(), juce::Time::getCurrentTime());
        juce::StringArray lines;
        lines.addLines (report);

        const auto& id = t.rig.controller->identity();
        EXPECT_TRUE (lines.contains ("  Model: " + juce::String (c.model)));
        EXPECT_TRUE (lines.contains ("  Serial number: " + id.serialNumber));
        EXPECT_TRUE (lines.contains ("  Firmware: 2.1"));
        EXPECT_TRUE (lines.contains ("  Boot loader: 2.0"));
        EXPECT_TRUE (lines.contains ("  Connection: " + juce::String (c.connection)));
        EXPECT_TRUE (lines.contains ("Program: Dorva Studio 3.53 (" + juce::SystemStats::getJUCEVersion() + ")"));
        // The program line is the fourth line of the report.
        EXPECT_TRUE (lines[3].startsWith ("Program: "));
        EXPECT_TRUE (report.contains ("Operating system: Linux"));
        EXPECT_TRUE (lines.contains ("Update server: http://127.0.0.1:9/"));
        EXPECT_TRUE (report.contains ("Dorva Info: A notice | over two lines"));

        // Every request the keyboard received is there, as sent, and every reply.
        int out = 0, in = 0;
        // Lines are counted by direction and port; " in  " has two spaces because the direction
        // column is three wide.
        for (const auto& line : lines)
        {
            if (line.contains (" out " + juce::String (c.port)))
                ++out;
            if (line.contains (" in  " + juce::String (c.port)))
                ++in;
        }
        // Each request the simulated keyboard received appears once as an out line, and each one
        // is answered at least once.
        EXPECT_EQ (out, (int) keyboard.requests().size());
        EXPECT_GE (in, out);
        EXPECT_GT (out, 50); // identification and the full read
        const auto& first = keyboard.requests().front();
        juce::String firstHex;
        // Rebuilds the first request as the report prints it: uppercase two-digit hex, separated
        // by single spaces.
        for (auto b : first)
            firstHex << (firstHex.isEmpty() ? "" : " ")
                     << juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase();
        EXPECT_TRUE (report.contains (" out " + juce::String (c.port) + "  " + firstHex)) << firstHex;

        // Nothing that says who or where the user is.
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
        EXPECT_FALSE (report.contains (home)) << home;
        for (const auto& personal : { juce::SystemStats::getLogonName(), juce::SystemStats::getComputerName(),
                                      juce::SystemStats::getFullUserName() })
        {
            // Names shorter than four characters are not searched for, since a name that short
            // could turn up in the report by chance.
            if (personal.length() >= 4)
            {
                EXPECT_FALSE (report.contains (personal)) << personal;
            }
        }
        // The settings file's name must not appear either.
        EXPECT_FALSE (report.contains ("DorvaStudio.settings"));
    }
}

TEST (DiagnosticReport, SaysWhenNoKeyboardIsConnectedAndWritesTheFile)
{
    // An empty trace with room for ten and a fixed clock.
    MessageTrace trace (10, [] { return 0.0; });
    test::FakeSystem system;
    auto facts = DiagnosticReport::programFacts (system, "Dorva Studio", "3.53");
    // No controller: the keyboard section says so instead of listing facts.
    facts.keyboard = DiagnosticReport::describeKeyboard (nullptr);
    const auto text = DiagnosticReport::build (facts, trace, {}, juce::Time::getCurrentTime());
    EXPECT_TRUE (text.contains ("Keyboard\n  none connected\n"));
    // With nothing recorded, the heading counts zero shown out of zero recorded.
    EXPECT_TRUE (text.contains ("MIDI messages (the last 0 of 0;"));

    const auto file = scratch ("report.txt");
    file.getParentDirectory().createDirectory();
    // write returns an empty string on success and a message otherwise; a missing folder and a
    // folder given as the file both fail.
    EXPECT_EQ (DiagnosticReport::write (file, text), "");
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_NE (DiagnosticReport::write (scratch ("no-such-folder").getChildFile ("r.txt"), text), "");
    EXPECT_NE (DiagnosticReport::write (file.getParentDirectory(), text), "");
    // juce::Time counts months from 0, so 11 is December; the name holds the date and time, each
    // part zero-padded.
    const juce::Time december13 (2026, 11, 13, 9, 5, 7); // months count from 0
    EXPECT_EQ (DiagnosticReport::suggestedName (december13), "dorva-report-2026-12-13_09-05-07.txt");
}

// As the cases show, the home folder becomes ~ only where it stands as a whole path: at the start
// of the text or after a space or parenthesis, and followed by a slash, the end or a character
// outside the path; longer names that begin with it and paths that hold it further in stay as they
// are.
TEST (DiagnosticReport, PathsUnderTheHomeFolderAreWrittenFromTilde)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        { "/home/ann/x.dvs", "~/x.dvs" },
        { "saved in /home/ann/.local/share/DorvaStudio/backups/a b.dvs.", "saved in ~/.local/share/DorvaStudio/backups/a b.dvs." },
        { "(/home/ann) and /home/ann/b", "(~) and ~/b" },
        { "/home/ann", "~" },
        { "/home/anna/x and /home/ann-b/y", "/home/anna/x and /home/ann-b/y" },
        { "/srv/home/ann/x", "/srv/home/ann/x" },
        { "x/home/ann/y", "x/home/ann/y" },
        { "no paths", "no paths" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DiagnosticReport::withHomeAsTilde (c.text, "/home/ann"), c.expected) << c.text;
    // A home of "/" or an empty home changes nothing, so such a home cannot turn every path into a
    // tilde.
    EXPECT_EQ (DiagnosticReport::withHomeAsTilde ("/etc/x", "/"), "/etc/x");
    EXPECT_EQ (DiagnosticReport::withHomeAsTilde ("/etc/x", ""), "/etc/x");

    // The whole report, the messages shown included.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The real home must be longer than "/", or the checks below would prove nothing.
    ASSERT_GT (home.length(), 1);
    MessageTrace trace (10, [] { return 0.0; });
    SimulatedRig rig;
    TracingNotifier shown (rig.notifier, [] { return 1.0; });
    // The notice carries the real home path, as a failed backup's would.
    shown.show ("Backup error",
                "Your settings could not be saved as a backup in " + home
                    + "/.local/share/DorvaStudio/backups/Dorva37-USB_x.dvs (No space left on device).",
                Notifier::Icon::Warning);
    test::FakeSystem system;
    auto facts = DiagnosticReport::programFacts (system, "Dorva Studio", "3.53");
    const auto text = DiagnosticReport::build (facts, trace, shown.notices(), juce::Time::getCurrentTime());
    // build applies the same replacement to the notices it includes.
    EXPECT_FALSE (text.contains (home + "/")) << text;
    EXPECT_TRUE (text.contains ("a backup in ~/.local/share/DorvaStudio/backups/Dorva37-USB_x.dvs (No space"));
}

// ---------------------------------------------------------------------------------------------
// --log FILE

TEST (MessageTraceLog, AppendsTheWholeIdentificationAndFullReadLineByLine)
{
    // The file starts with a line from an earlier run, so the log is seen to append rather than
    // replace.
    const auto file = scratch ("midi.log");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("an earlier run\n");

    TracedRig t;
    MessageTraceLog log (t.trace);
    // open returns an empty string on success and writes the heading as the first new line.
    ASSERT_EQ (log.open (file, "heading"), "");
    auto& keyboard = t.rig.addKeyboard (KeyboardSimulator::Config::of (M::Dorva25Usb));
    // Written as the conversation goes (each polling tick here), not only at the end.
    int linesWhileRunning = 0;
    // Each tick moves the test clock by a second and lets the rig run once; writePending returns
    // how many lines it wrote, so lines are seen to appear while the conversation goes on. The
    // bound of 40 stops a rig that never goes idle.
    for (int i = 0; i < 40 && ! t.rig.isIdle(); ++i)
    {
        t.clockMs += 1000.0;
        t.rig.tick();
        linesWhileRunning += log.writePending();
    }
    ASSERT_TRUE (t.rig.isIdle());
    // Once the rig is idle, nothing is left to write.
    EXPECT_EQ (log.writePending(), 0);

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trimEnd());
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "an earlier run");
    EXPECT_EQ (lines[1], "heading");
    // Every line after the first two was written by writePending, and there is one line per
    // recorded message, so the default capacity lost none of them.
    EXPECT_EQ (lines.size() - 2, linesWhileRunning);
    EXPECT_EQ (linesWhileRunning, (int) t.trace.recordedCount());
    int out = 0;
    for (int i = 2; i < lines.size(); ++i)
        out += lines[i].contains (" out Dorva25 USB  F0 ") ? 1 : 0;
    EXPECT_EQ (out, (int) keyboard.requests().size());
    EXPECT_GT (out, 50);
}

TEST (MessageTraceLog, CountsWhatItMissedAndRefusesFilesItCannotOpen)
{
    const auto file = scratch ("gap.log");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    // Room for only four entries, so ten records overflow it before the log writes anything.
    MessageTrace trace (4, [] { return 0.0; });
    MessageTraceLog log (trace);
    ASSERT_EQ (log.open (file, "h"), "");
    for (int i = 0; i < 10; ++i)
        trace.record (MessageTrace::Direction::in, "Dorva", juce::MidiMessage::controllerEvent (1, 1, i));
    // Only the four newest are still in the trace; the six that went before being written are
    // counted in one line instead.
    EXPECT_EQ (log.writePending(), 4);
    EXPECT_TRUE (file.loadFileAsString().contains ("... 6 messages not logged"));

    MessageTraceLog other (trace);
    // A file in a folder that does not exist: open returns a message, the log stays closed and a
    // closed log writes nothing.
    EXPECT_NE (other.open (scratch ("no-such-folder").getChildFile ("x.log"), "h"), "");
    EXPECT_FALSE (other.isOpen());
    EXPECT_EQ (other.writePending(), 0);
    // A folder cannot be opened as the log either.
    EXPECT_NE (other.open (file.getParentDirectory(), "h"), "");
}

// A FIFO, a device, a folder and links to them: never opened for the log (a FIFO would block, a
// device would swallow it) nor replaced by a report; each refused at once.
TEST (MessageTraceLog, LogsAndReportsGoOnlyToRegularFiles)
{
    const auto dir = scratch ("special");
    // Removing the folder first lets mkfifo succeed on a rerun, when the FIFO from an earlier run
    // would still be there.
    dir.deleteRecursively();
    dir.createDirectory();
    const auto fifo = dir.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToFifo = dir.getChildFile ("link");
    // A symbolic link to the FIFO: the check must look at what the link leads to, not only at the
    // link.
    ASSERT_EQ (::symlink (fifo.getFullPathName().toRawUTF8(), linkToFifo.getFullPathName().toRawUTF8()), 0);
    MessageTrace trace (4, [] { return 0.0; });
    // /dev/full and /dev/null are character devices and the folder is a directory; the log and the
    // report refuse each with the same message.
    for (const auto& target : { fifo, linkToFifo, dir, juce::File ("/dev/full"), juce::File ("/dev/null") })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        MessageTraceLog log (trace);
        EXPECT_EQ (log.open (target, "h"), "is not a regular file");
        EXPECT_FALSE (log.isOpen());
        EXPECT_EQ (DiagnosticReport::write (target, "report"), "is not a regular file");
    }
    struct stat st {};
    // lstat on the FIFO itself: it is still a FIFO, so the report did not replace it with a
    // regular file, and the device below is still a device.
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
    ASSERT_EQ (::stat ("/dev/full", &st), 0);
    EXPECT_TRUE (S_ISCHR (st.st_mode)) << "the device is still a device";
}

// A stream that takes `room` bytes, then refuses every write, as a file on a full disk does.
struct FillingStream : juce::OutputStream
{
    // room is the number of bytes the stream accepts in all.
    explicit FillingStream (size_t r) : room (r) {}
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) kept.size(); }
    // A write is all or nothing: one that would go past room fails and keeps none of its bytes.
    bool write (const void* data, size_t size) override
    {
        ++writes;
        if (kept.size() + size > room)
            return false;
        kept.append ((const char*) data, size);
        return true;
    }
    size_t room;
    std::string kept;
    // Counts write calls, refused ones included.
    int writes = 0;
};

TEST (MessageTraceLog, AWriteFailingPartWayIsToldOnceAndTheLogStops)
{
    MessageTrace trace (100, [] { return 0.0; });
    MessageTraceLog log (trace);
    // 200 bytes take the heading and the first line, but not the twenty lines that follow.
    auto stream = std::make_unique<FillingStream> (200);
    juce::StringArray told;
    // onFailure is called with the reason when a write fails.
    log.onFailure = [&told] (const juce::String& why) { told.add (why); };
    ASSERT_EQ (log.open (std::move (stream), "heading"), "");
    trace.record (MessageTrace::Direction::in, "Dorva", juce::MidiMessage::controllerEvent (1, 1, 1));
    // The first line fits, so no failure is told yet.
    EXPECT_EQ (log.writePending(), 1);
    EXPECT_TRUE (told.isEmpty());
    EXPECT_EQ (log.failure(), "");
    for (int i = 0; i < 20; ++i)
    {
        trace.record (MessageTrace::Direction::out, "Dorva", juce::MidiMessage::controllerEvent (1, 1, i));
        // The loop keeps writing after the failure; each call after it must stay silent.
        log.writePending();
    }
    ASSERT_EQ (told.size(), 1) << "told once, not once a line";
    EXPECT_EQ (told[0], "a write failed (the disk may be full)");
    EXPECT_EQ (log.failure(), told[0]);
    // After a failure the log closes itself, and failure () keeps the reason.
    EXPECT_FALSE (log.isOpen());

    // A heading that cannot be written is an open that failed, told by its result.
    MessageTraceLog full (trace);
    // Three bytes cannot hold the seven-character heading, so open itself fails with the write's
    // message.
    EXPECT_EQ (full.open (std::make_unique<FillingStream> (3), "heading"), "a write failed (the disk may be full)");
    EXPECT_FALSE (full.isOpen());
}

TEST (Diagnostics, ALogThatStopsIsToldWithItsFile)
{
    SimulatedRig rig;
    // Diagnostics holds the trace, the tracing wrappers and the log, over the rig's ports and
    // notifier.
    Diagnostics diagnostics (rig.ports, rig.notifier, "Dorva Studio", "3.53");
    const auto file = scratch ("stops.log");
    file.getParentDirectory().createDirectory();
    juce::StringArray told;
    // The callback is told when the log stops; startLog returns an empty string when the file
    // opens.
    ASSERT_EQ (diagnostics.startLog (file, [&told] (const juce::String& s) { told.add (s); }), "");
    // Reopens the same log on a stream with room for 60 bytes; the message told below still names
    // the file given to startLog.
    diagnostics.log().open (std::make_unique<FillingStream> (60), "h");
    for (int i = 0; i < 10; ++i)
        diagnostics.trace().record (MessageTrace::Direction::in, "Dorva", juce::MidiMessage::controllerEvent (1, 1, i));
    diagnostics.log().writePending();
    // A second writePending after the failure tells nothing more.
    diagnostics.log().writePending();
    ASSERT_EQ (told.size(), 1);
    EXPECT_EQ (told[0], "The MIDI log " + file.getFullPathName()
                            + " stopped: a write failed (the disk may be full). Later messages are not in it.");
    // Without a callback, a file in a missing folder is refused at once through startLog's result.
    EXPECT_TRUE (diagnostics.startLog (scratch ("no-such-folder").getChildFile ("x.log"))
                     .startsWith ("The MIDI log cannot be written to "));
}

// The program's own wiring: its window and link reach the ports only through the trace.
TEST (Diagnostics, TheReportOfTheProgramsWiringHoldsTheConversation)
{
    SimulatedRig rig;
    Diagnostics diagnostics (rig.ports, rig.notifier, "Dorva Studio", "3.53");
    // rig is declared before diagnostics and so outlives it; this guard, declared after both, is
    // destroyed first and releases the controller while the diagnostics ports and notifier it uses
    // still exist.
    struct ControllerFirst
    {
        SimulatedRig& r;
        ~ControllerFirst() { r.controller.reset(); }
    } controllerFirst { rig };
    // The controller talks only through the diagnostics ports and notifier, as the program's does.
    rig.controller = std::make_unique<KeyboardLink> (diagnostics.ports(), diagnostics.notifier());
    rig.controller->setHost (&rig.host);
    rig.addKeyboard (KeyboardSimulator::Config::of (M::DorvaSky37));
    ASSERT_TRUE (rig.runUntilIdle());
    test::FakeSystem system;
    // reportText builds the whole report from the controller, the fake system and the diagnostics'
    // own trace.
    const auto report = diagnostics.reportText (rig.controller.get(), system);
    EXPECT_TRUE (report.contains ("  Model: Dorva Sky 37"));
    EXPECT_TRUE (report.contains (" out Dorva Sky 37  F0 "));
    EXPECT_TRUE (report.contains (" in  Dorva Sky 37  F0 "));
}

} // namespace DiagnosticsTestsFile
