/*
 * Reads, replaces and appends to files only when the path names a regular file, using POSIX calls.
 * openRegular is the shared gate: it opens without blocking, checks the opened descriptor with
 * fstat, and hands back a blocking descriptor. readRegularFile reads in chunks up to a size limit.
 * replaceRegularFile writes a hidden sibling, syncs it and renames it over the target.
 * appendToRegularFile gives the descriptor to an AppendStream, which owns and closes it. Failures
 * come back as a ReadOutcome or as a reason text.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorva::platform
{
namespace
{
juce::String systemReason (int error) { return juce::String::fromUTF8 (std::strerror (error)); }

// Opens without waiting (O_NONBLOCK: a FIFO with no writer opens at once) and checks what was
// opened, so no one can swap the path between the check and the open.
int openRegular (const juce::File& file, int flags, mode_t mode, juce::String& reason, bool& notRegular)
{
    // Reset first, so every other failure path leaves it false.
    notRegular = false;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
    {
        const int error = errno;
        notRegular = error == EISDIR || error == ENXIO; // a folder, or a FIFO opened for writing with no reader
        reason = notRegular ? juce::String ("is not a regular file") : systemReason (error);
        return -1;
    }
    struct stat st {};
    // fstat checks the descriptor itself, so the test applies to the very file that was opened,
    // not to whatever the path names now.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        notRegular = true;
        reason = "is not a regular file";
        return -1;
    }
    // Back to blocking reads and writes: a regular file never waits long, and partial writes
    // would only complicate the loops below.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool writeAll (int fd, const void* data, size_t size, int& error)
{
    auto* bytes = static_cast<const char*> (data);
    // write may take fewer bytes than asked for, so the loop advances by what was written. On
    // EINTR it retries without advancing.
    while (size > 0)
    {
        const auto n = ::write (fd, bytes, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        bytes += n;
        size -= (size_t) n;
    }
    return true;
}

// Owns the descriptor and closes it on destruction. The position counts only bytes written through
// this stream, starting at 0 whatever the file already held. setPosition is refused because
// O_APPEND puts every write at the end.
class AppendStream final : public juce::OutputStream
{
public:
    explicit AppendStream (int fdToOwn) : fd (fdToOwn) {}
    ~AppendStream() override { ::close (fd); }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        int error = 0;
        if (! writeAll (fd, data, size, error))
            return false;
        position += (juce::int64) size;
        return true;
    }

private:
    int fd;
    juce::int64 position = 0;
};
} // namespace

FileRead readRegularFile (const juce::File& file, size_t limit)
{
    FileRead result;
    juce::String reason;
    bool notRegular = false;
    const int fd = openRegular (file, O_RDONLY, 0, reason, notRegular);
    if (fd < 0)
    {
        // For example, ENOENT gives missing, while EACCES on a file that exists gives unreadable.
        result.outcome = notRegular ? ReadOutcome::notRegular
                         : errno == ENOENT || ! file.exists() ? ReadOutcome::missing
                                                              : ReadOutcome::unreadable;
        return result;
    }
    juce::MemoryOutputStream out (result.data, false);
    char buffer[16384];
    size_t total = 0;
    result.outcome = ReadOutcome::ok;
    for (;;)
    {
        // At most limit + 1 bytes are read in total, so an oversized file is detected. With limit
        // 10, the first read asks for 11 bytes; an 11-byte file makes total 11, which exceeds 10
        // and gives tooLarge.
        const auto wanted = juce::jmin (sizeof (buffer), limit + 1 - total);
        const auto n = ::read (fd, buffer, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result.outcome = ReadOutcome::unreadable;
            break;
        }
        if (n == 0)
            break;
        out.write (buffer, (size_t) n);
        total += (size_t) n;
        if (total > limit)
        {
            result.outcome = ReadOutcome::tooLarge;
            break;
        }
    }
    ::close (fd);
    out.flush();
    // Callers get data only with ok, never partial or oversized contents.
    if (result.outcome != ReadOutcome::ok)
        result.data.reset();
    return result;
}

bool isRegularOrAbsent (const juce::File& file)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as regular. Any stat failure
    // other than ENOENT gives false.
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG (st.st_mode);
}

juce::String replaceRegularFile (const juce::File& file, const void* data, size_t size)
{
    if (! isRegularOrAbsent (file))
        return "is not a regular file";
    // The new file is made beside the target, so the rename stays on one file system.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + ".tmp-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::String reason;
    bool notRegular = false;
    const int fd = openRegular (temp, O_WRONLY | O_CREAT | O_EXCL, 0644, reason, notRegular);
    if (fd < 0)
        return reason;
    int error = 0;
    bool ok = writeAll (fd, data, size, error);
    // The data reaches the disk before the target's name is moved onto it by the rename.
    if (ok && ::fsync (fd) != 0)
    {
        error = errno;
        ok = false;
    }
    // A close error counts only when nothing failed earlier, so the first error is the one
    // reported.
    if (::close (fd) != 0 && ok)
    {
        error = errno;
        ok = false;
    }
    if (ok && ::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        error = errno;
        ok = false;
    }
    // On any failure the temporary file is removed and the target keeps its old contents.
    if (! ok)
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return systemReason (error);
    }
    return {};
}

std::unique_ptr<juce::OutputStream> appendToRegularFile (const juce::File& file, juce::String& reason)
{
    bool notRegular = false;
    // A missing file is created with mode 0644 (less the umask). On failure, openRegular has
    // already filled `reason`.
    const int fd = openRegular (file, O_WRONLY | O_APPEND | O_CREAT, 0644, reason, notRegular);
    if (fd < 0)
        return nullptr;
    return std::make_unique<AppendStream> (fd);
}

} // namespace dorva::platform
