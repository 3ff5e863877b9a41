#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace dorva::platform
{

// Files named by the user or found in the settings (presets, firmware images, reports, logs) are
// opened only when they are regular files: a FIFO, a device, a folder or a link to one is refused
// at once, without the open itself waiting (a FIFO with no writer would block the caller for
// ever) and without reading more than the caller can use.

enum class ReadOutcome
{
    ok,
    missing,    // no such file
    notRegular, // a folder, FIFO, device or socket (or a link to one)
    tooLarge,   // more than the limit
    unreadable  // exists but cannot be opened or read
};

struct FileRead
{
    ReadOutcome outcome = ReadOutcome::missing;
    juce::MemoryBlock data; // the whole file when outcome is ok
};

// Reads a regular file of at most `limit` bytes: at most limit + 1 bytes are ever read.
FileRead readRegularFile (const juce::File& file, size_t limit);

// True when `file` does not exist or is a regular file (following links): where a new file may be
// written or one replaced. A folder, FIFO or device is not.
bool isRegularOrAbsent (const juce::File& file);

// Writes `size` bytes to a new file beside `file` and renames it over `file`, so a reader never
// sees half a file and a device or FIFO at that path is never written to or replaced. Refuses when
// `file` exists and is not a regular file. Returns an empty string on success, otherwise the reason
// (for a message: "is not a regular file", "No space left on device", …).
juce::String replaceRegularFile (const juce::File& file, const void* data, size_t size);

// Opens a regular file for appending (created when absent). Refuses (nullptr, with `reason` set)
// a folder, FIFO or device. The stream's write() returns false once the system refuses a write
// (a full disk), so a caller can tell the user.
std::unique_ptr<juce::OutputStream> appendToRegularFile (const juce::File& file, juce::String& reason);

} // namespace dorva::platform
