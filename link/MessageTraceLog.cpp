#include "link/MessageTraceLog.h"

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
    if (file == juce::File() || file.isDirectory())
        return "not a file";
    auto s = std::make_unique<juce::FileOutputStream> (file); // appends to what is there
    if (! s->openedOk())
    {
        const auto reason = s->getStatus().getErrorMessage();
        return reason.isNotEmpty() ? reason : juce::String ("cannot be opened");
    }
    stream = std::move (s);
    // Lines already in the trace (the start before the log opened) are written too.
    written = 0;
    *stream << heading << "\n";
    stream->flush();
    return {};
}

int MessageTraceLog::writePending()
{
    if (stream == nullptr)
        return 0;
    const auto fresh = trace.entries (written);
    if (fresh.empty())
        return 0;
    if (fresh.front().number > written + 1)
        *stream << "... " << (juce::int64) (fresh.front().number - written - 1)
                << " messages not logged (more arrived than the trace keeps)\n";
    juce::String lines;
    for (const auto& e : fresh)
        lines << MessageTrace::formatLine (e) << "\n";
    *stream << lines;
    stream->flush();
    written = fresh.back().number;
    return (int) fresh.size();
}

} // namespace dorva
