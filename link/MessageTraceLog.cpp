#include "link/MessageTraceLog.h"

#include "platform/RegularFile.h"

#include <cstring>

namespace dorva
{

MessageTraceLog::MessageTraceLog (MessageTrace& t) : trace (t) {}

MessageTraceLog::~MessageTraceLog()
{
    stopTimer();
    writePending();
}

juce::String MessageTraceLog::open (const juce::File& file, const juce::String& heading)
{
    stopTimer();
    stream.reset();
    if (file == juce::File())
        return "not a file";
    juce::String reason;
    auto s = platform::appendToRegularFile (file, reason); // appends to what is there
    if (s == nullptr)
        return reason.isNotEmpty() ? reason : juce::String ("cannot be opened");
    return open (std::move (s), heading);
}

juce::String MessageTraceLog::open (std::unique_ptr<juce::OutputStream> appendStream, const juce::String& heading)
{
    stopTimer();
    stream = std::move (appendStream);
    failed = {};
    // Lines already in the trace (the start before the log opened) are written too.
    written = 0;
    if (! write (heading + "\n"))
    {
        const auto reason = failed;
        failed = {};
        return reason;
    }
    return {};
}

bool MessageTraceLog::write (const juce::String& text)
{
    if (stream == nullptr)
        return false;
    const auto* utf8 = text.toRawUTF8();
    if (stream->write (utf8, std::strlen (utf8)))
        return true;
    // The system refused the write: most often a full disk. The log stops here rather than
    // leaving a file with a hole the reader cannot see.
    stream.reset();
    stopTimer();
    failed = "a write failed (the disk may be full)";
    return false;
}

int MessageTraceLog::writePending()
{
    if (stream == nullptr)
        return 0;
    const auto fresh = trace.entries (written);
    if (fresh.empty())
        return 0;
    juce::String lines;
    if (fresh.front().number > written + 1)
        lines << "... " << (juce::int64) (fresh.front().number - written - 1)
              << " messages not logged (more arrived than the trace keeps)\n";
    for (const auto& e : fresh)
        lines << MessageTrace::formatLine (e) << "\n";
    if (! write (lines))
    {
        if (onFailure)
            onFailure (failed);
        return 0;
    }
    written = fresh.back().number;
    return (int) fresh.size();
}

} // namespace dorva
