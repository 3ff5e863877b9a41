/*
 * Gathers the facts for a support report and turns them into one plain-text report.
 * describeKeyboard and programFacts fill a Facts value, and build writes it out together with the
 * MessageTrace entries and the shown notices. build then rewrites every path under the user's home
 * folder so it starts with "~". write stores the text as UTF-8 through the platform's regular-file
 * replacement, and suggestedName gives a timestamped name for the save dialog. The functions are
 * static and keep nothing between calls.
 */
#include "app/DiagnosticReport.h"

#include "platform/SystemInfo.h"
#include "link/KeyboardLink.h"
#include "platform/RegularFile.h"
#include "update/UpdateRequests.h"

#include <cstring>

namespace dorva
{

namespace
{
// Always one decimal place, so a version of 2.0 prints as "2.0" rather than "2".
juce::String versionText (float v) { return juce::String::formatted ("%.1f", (double) v); }

juce::String wallClock (juce::Time t)
{
    // The milliseconds are padded to three digits, so 7 ms reads ".007" and the times line up in
    // columns.
    return t.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (t.getMilliseconds()).paddedLeft ('0', 3);
}

// The release line of /etc/os-release ("Debian GNU/Linux 12 (bookworm)"), empty elsewhere.
juce::String systemRelease()
{
    juce::StringArray lines;
    // When the file is missing, loadFileAsString gives an empty string, the loop sees no lines and
    // the result is empty. A found value is unquoted and cut to 80 characters.
    lines.addLines (juce::File ("/etc/os-release").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("PRETTY_NAME="))
            return line.fromFirstOccurrenceOf ("=", false, false).unquoted().substring (0, 80);
    return {};
}
} // namespace

DiagnosticReport::Keyboard DiagnosticReport::describeKeyboard (const KeyboardLink* link)
{
    Keyboard k;
    // A link that sees neither the keyboard nor its boot loader leaves the default Keyboard
    // (connected false). build prints that as "none connected".
    if (link == nullptr || (! link->isKeyboardConnected() && ! link->isBootLoaderConnected()))
        return k;
    const auto& id = link->identity();
    k.connected = true;
    k.bootLoader = link->isBootLoaderConnected();
    k.model = link->modelName();
    k.serialNumber = id.serialNumber;
    k.firmwareVersion = versionText (id.firmwareVersion);
    k.bootLoaderVersion = versionText (id.bootLoaderVersion);
    // Precedence: a boot-loader identity wins, then any sign of Bluetooth (identity flags or the
    // port), then USB. viaAdapter only picks which Bluetooth label is used.
    if (id.fromBootLoader)
        k.connection = "USB Boot Loader";
    // The port's name still tells Bluetooth when the identity reply cleared the flag.
    else if (id.bluetoothLe || id.viaAdapter || link->connectedOverBluetooth())
        k.connection = id.viaAdapter ? "Wireless Bluetooth (Pellow)" : "Wireless Bluetooth";
    else
        k.connection = "USB Normal";
    return k;
}

juce::String DiagnosticReport::describeSystem (SystemInfo& system)
{
    const auto release = systemRelease();
    // A name N with release R gives "N (R), 64-bit". Without a release line it is just "N,
    // 64-bit".
    return system.operatingSystemName() + (release.isNotEmpty() ? " (" + release + ")" : juce::String())
           + (system.is64Bit() ? ", 64-bit" : ", 32-bit");
}

DiagnosticReport::Facts DiagnosticReport::programFacts (SystemInfo& system, const juce::String& program,
                                                        const juce::String& programVersion)
{
    // The keyboard stays at its default (not connected); reportText fills it from the link after
    // this call.
    Facts f;
    f.program = program;
    f.programVersion = programVersion;
    f.frameworkVersion = juce::SystemStats::getJUCEVersion();
    f.operatingSystem = describeSystem (system);
    f.updateServer = UpdateServerAddress::baseUrl();
    return f;
}

juce::String DiagnosticReport::build (const Facts& facts, const MessageTrace& trace,
                                      const std::vector<TracingNotifier::Notice>& notices, juce::Time now)
{
    juce::String r;
    r << facts.program << " diagnostic report\n"
      << "Written: " << wallClock (now) << "\n\n"
      << "Program: " << facts.program << " " << facts.programVersion << " (" << facts.frameworkVersion << ")\n"
      << "Operating system: " << facts.operatingSystem << "\n"
      << "Update server: " << facts.updateServer << "\n\n";

    const auto& k = facts.keyboard;
    r << "Keyboard\n";
    if (! k.connected)
        r << "  none connected\n";
    else
        r << "  Model: " << k.model << (k.bootLoader ? " (in its boot loader)" : "") << "\n"
          << "  Serial number: " << k.serialNumber << "\n"
          << "  Firmware: " << k.firmwareVersion << "\n"
          << "  Boot loader: " << k.bootLoaderVersion << "\n"
          << "  Connection: " << k.connection << "\n";

    // The entries are taken once, so the count in the heading matches the lines printed.
    // recordedCount shows how many were seen in all when older ones are no longer kept.
    const auto entries = trace.entries();
    r << "\nMIDI messages (the last " << (int) entries.size() << " of " << (juce::int64) trace.recordedCount()
      << "; time in ms since the program started at " << wallClock (trace.startTime()) << ")\n";
    if (! entries.empty())
    {
        // The first entry's offset is added to the trace's start, so with a start of 10:00:00.000
        // and a timeMs of 1500 the line reads 10:00:01.500.
        const auto first = juce::RelativeTime::milliseconds ((juce::int64) entries.front().timeMs);
        r << "First line at " << wallClock (trace.startTime() + first) << "\n";
    }
    for (const auto& e : entries)
        r << MessageTrace::formatLine (e) << "\n";

    r << "\nMessages shown (the last " << (int) notices.size() << ")\n";
    for (const auto& n : notices)
        r << juce::String::formatted ("%12.3f ", n.timeMs) << n.title << ": " << n.text.replace ("\n", " | ") << "\n";
    // The home rewrite runs last, over the whole text, so paths in MIDI lines, notices and facts
    // are all shortened.
    return withHomeAsTilde (r, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName());
}

juce::String DiagnosticReport::withHomeAsTilde (const juce::String& text, const juce::String& home)
{
    // A home of "/" (or none) would turn every path into "~"; such a home names no one.
    if (home.length() < 2 || ! home.startsWithChar ('/'))
        return text;
    // Characters that continue a path component: letters, digits, '.', '_', '-' and any non-ASCII
    // character. They decide whether a match is a whole component.
    auto isPathCharacter = [] (juce::juce_wchar c)
    { return juce::CharacterFunctions::isLetterOrDigit (c) || c == '.' || c == '_' || c == '-' || c >= 0x80; };
    juce::String result;
    int from = 0;
    // Each occurrence is tried, with the search resuming one past the last match start. For home
    // "/home/ann" and text "x /home/ann/y /home/anna", the match at 2 is followed by '/', so it
    // becomes "~". The match at 14 is followed by 'a' and is skipped, giving "x ~/y /home/anna".
    for (int at = text.indexOf (home); at >= 0; at = text.indexOf (at + 1, home))
    {
        const int end = at + home.length();
        // The preceding character must be neither a path character nor '/', so "/x/home/ann" is
        // left as it is. At the end of the text, text[end] is 0 and the match is replaced.
        const bool startsPath = at == 0 || (! isPathCharacter (text[at - 1]) && text[at - 1] != '/');
        // at < from skips a match that overlaps one already replaced.
        if (at < from || ! startsPath || isPathCharacter (text[end]))
            continue;
        result << text.substring (from, at) << "~";
        from = end;
    }
    return result + text.substring (from);
}

juce::String DiagnosticReport::write (const juce::File& file, const juce::String& text)
{
    // A default File has an empty path and is refused with a reason, not passed on.
    if (file == juce::File())
        return "not a file";
    const auto* utf8 = text.toRawUTF8();
    // The UTF-8 bytes go without their terminator. The platform call's result, empty or a reason,
    // is returned as it is.
    return platform::replaceRegularFile (file, utf8, std::strlen (utf8));
}

juce::String DiagnosticReport::suggestedName (juce::Time now)
{
    // The time uses hyphens and an underscore so the name holds no colon, which some file systems
    // refuse.
    return "dorva-report-" + now.formatted ("%Y-%m-%d_%H-%M-%S") + ".txt";
}

} // namespace dorva
