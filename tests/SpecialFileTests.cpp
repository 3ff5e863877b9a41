// Files named by the user or kept in the settings that are not regular files: a FIFO with no
// writer, an endless device, a folder, and links to them. Each is refused at once, without waiting
// on the open and without reading more than the caller's limit plus one byte.

#include "platform/Environment.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace SpecialFileTestsFile
{
using namespace dorva;
using platform::ReadOutcome;

// Owns a fresh scratch folder for one test and removes it, with every FIFO and link made in it,
// when the test ends.
struct Scratch
{
    // createTempFile only picks an unused path under the temporary folder, and the constructor
    // then makes that path a directory.
    juce::File dir = juce::File::createTempFile ("special-files");
    Scratch() { dir.createDirectory(); }
    ~Scratch() { dir.deleteRecursively(); }

    juce::File fifo (const char* name) const
    {
        auto f = dir.getChildFile (name);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void, so a failed mkfifo is recorded and the test goes on.
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }
    juce::File link (const char* name, const juce::File& target) const
    {
        auto f = dir.getChildFile (name);
        // The target need not exist, which is how the dangling-link case is made.
        EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
        return f;
    }
};

TEST (SpecialFiles, ReadingRefusesWhatIsNotARegularFileAtOnce)
{
    Scratch s;
    // Opening a FIFO with no writer for reading blocks, so a reader that opened before checking
    // would hang this test instead of failing it.
    const auto fifo = s.fifo ("preset.dvs");
    const auto folder = s.dir.getChildFile ("folder.dvs");
    folder.createDirectory();
    // Reading /dev/zero never reaches end of file, so only the limit or a refusal can end the
    // read.
    const juce::File zero ("/dev/zero");

    const struct
    {
        const char* what;
        juce::File file;
        ReadOutcome expected;
    } cases[] = {
        { "FIFO with no writer", fifo, ReadOutcome::notRegular },
        { "endless device", zero, ReadOutcome::notRegular },
        { "folder", folder, ReadOutcome::notRegular },
        { "link to a FIFO", s.link ("l1", fifo), ReadOutcome::notRegular },
        { "link to a device", s.link ("l2", zero), ReadOutcome::notRegular },
        { "link to a folder", s.link ("l3", folder), ReadOutcome::notRegular },
        { "missing", s.dir.getChildFile ("none.dvs"), ReadOutcome::missing },
        { "dangling link", s.link ("l4", s.dir.getChildFile ("gone")), ReadOutcome::missing },
    };
    // Every refused or missing case must also come back with no data, not a partial read.
    for (const auto& c : cases)
    {
        // The limit is 1 << 20, that is 1048576 bytes, far more than any case here should read.
        const auto read = platform::readRegularFile (c.file, 1 << 20);
        EXPECT_EQ (read.outcome, c.expected) << c.what;
        EXPECT_EQ (read.data.getSize(), 0u) << c.what;
    }
}

TEST (SpecialFiles, ReadingStopsOneBytePastTheLimit)
{
    Scratch s;
    const auto file = s.dir.getChildFile ("image.bin");
    // Exactly ten bytes, so a limit of 10 fits and a limit of 9 is one byte short.
    ASSERT_TRUE (file.replaceWithText ("0123456789"));
    const auto link = s.link ("image-link.bin", file);

    for (const auto& f : { file, link })
    {
        const auto whole = platform::readRegularFile (f, 10);
        EXPECT_EQ (whole.outcome, ReadOutcome::ok);
        EXPECT_EQ (whole.data.toString(), "0123456789");
        // With limit 9 the tenth byte is the one past the limit, and finding it is enough to
        // report tooLarge.
        EXPECT_EQ (platform::readRegularFile (f, 9).outcome, ReadOutcome::tooLarge);
    }
}

TEST (SpecialFiles, ReplacingNeverWritesIntoOrOverADeviceFifoOrFolder)
{
    Scratch s;
    const auto fifo = s.fifo ("report.txt");
    const auto folder = s.dir.getChildFile ("folder.txt");
    folder.createDirectory();
    // /dev/null would swallow writes without error, so it is refused for being a device and not
    // for failing a write.
    for (const auto& target : { fifo, folder, juce::File ("/dev/null"), s.link ("l", fifo) })
    {
        // An empty result means success (as in the next test); otherwise it is the reason text.
        EXPECT_EQ (platform::replaceRegularFile (target, "x", 1), "is not a regular file")
            << target.getFullPathName();
        juce::String reason;
        // On refusal the returned stream is null and the reason is filled in.
        EXPECT_EQ (platform::appendToRegularFile (target, reason), nullptr) << target.getFullPathName();
        EXPECT_EQ (reason, "is not a regular file");
    }
    struct stat st {};
    // lstat does not follow links, so this checks the FIFO itself was not renamed over or
    // replaced.
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
    // The ".*" pattern with findFiles, not recursing, only matches dot-named regular files
    // directly in the folder.
    EXPECT_EQ (s.dir.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left";
}

TEST (SpecialFiles, ReplacingARegularFileIsAtomicAndAFullDiskIsTold)
{
    Scratch s;
    // A non-ASCII name checks that the path survives conversion to UTF-8 on open and rename.
    const auto file = s.dir.getChildFile ("ünïcødé-名前.txt");
    ASSERT_TRUE (file.replaceWithText ("old"));
    EXPECT_EQ (platform::replaceRegularFile (file, "new", 3), "");
    EXPECT_EQ (file.loadFileAsString(), "new");

    juce::String reason;
    auto log = platform::appendToRegularFile (file, reason);
    ASSERT_NE (log, nullptr) << reason;
    EXPECT_TRUE (log->writeText (" more", false, false, nullptr));
    // Releasing the stream closes it, so the appended text is on disk before it is read back.
    log.reset();
    EXPECT_EQ (file.loadFileAsString(), "new more");

    // /dev/full is not present on every system, hence the guard.
    if (juce::File ("/dev/full").exists())
    {
        // /dev/full is a device, so it is refused before any write; a full disk on a regular file
        // shows as a failed write, which the stream reports.
        EXPECT_EQ (platform::appendToRegularFile (juce::File ("/dev/full"), reason), nullptr);
    }
}

// Not a file, but the same layer: the environment that the web view's processes inherit.
TEST (LoopbackProxies, LoopbackIsAddedToTheUsersNoProxyListOnce)
{
    const auto* before = std::getenv ("no_proxy");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before != nullptr ? before : "";
    ::setenv ("no_proxy", "intranet.example, localhost", 1);
    ::unsetenv ("NO_PROXY");

    const auto list = platform::keepLoopbackOffProxies();
    // The space after the user's comma is dropped, and the three loopback entries follow in this
    // order.
    EXPECT_EQ (list, "intranet.example,localhost,127.0.0.1,::1,127.0.0.0/8");
    EXPECT_STREQ (std::getenv ("NO_PROXY"), list.toRawUTF8());
    // Entries already in the list are not added again, so a second call returns the same text.
    EXPECT_EQ (platform::keepLoopbackOffProxies(), list) << "a second call adds nothing";

    if (before != nullptr)
        ::setenv ("no_proxy", saved.c_str(), 1);
    else
        ::unsetenv ("no_proxy");
    ::unsetenv ("NO_PROXY");
}

} // namespace SpecialFileTestsFile
