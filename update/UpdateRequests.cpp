/*
 * Keeps the update server's base address, together with the source that set it, in mutex-guarded
 * globals, and checks web addresses. splitAddress breaks an http or https address into scheme,
 * host, port and rest. isWellFormed, refusalReason, normalise and followableRedirect build on it,
 * and plain http is accepted only for loopback hosts. The updaterequests functions build the
 * server's request paths and usage-log URL from a RequestContext, and read its replies: the five
 * bar-separated firmware fields and the two app notices. isUsableVersion ties a version to the
 * one-decimal text that requests carry.
 */
#include "update/UpdateRequests.h"

#include "model/InputText.h"

#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <mutex>

namespace dorva
{

namespace
{
// One lock guards both values, so a reader never sees an address paired with another source.
std::mutex addressLock;
juce::String currentBaseUrl { UpdateServerAddress::defaultBaseUrl };
UpdateServerAddress::Source currentSource = UpdateServerAddress::Source::builtIn;
} // namespace

juce::String UpdateServerAddress::baseUrl()
{
    const std::lock_guard<std::mutex> lock (addressLock);
    return currentBaseUrl;
}

UpdateServerAddress::Source UpdateServerAddress::source()
{
    const std::lock_guard<std::mutex> lock (addressLock);
    return currentSource;
}

bool UpdateServerAddress::set (const juce::String& url, Source from)
{
    // Normalising before taking the lock means a refused URL returns false whatever its source.
    const auto normalised = normalise (url);
    if (normalised.isEmpty())
        return false;
    const std::lock_guard<std::mutex> lock (addressLock);
    // Sources rank by enum order, builtIn below settingsFile below commandLine. After a
    // command-line set, a settings-file set returns true and changes nothing; an equal or stronger
    // source replaces the address.
    if ((int) from < (int) currentSource)
        return true; // a stronger source already chose
    currentBaseUrl = normalised;
    currentSource = from;
    return true;
}

void UpdateServerAddress::reset()
{
    const std::lock_guard<std::mutex> lock (addressLock);
    currentBaseUrl = defaultBaseUrl;
    currentSource = Source::builtIn;
}

bool UpdateServerAddress::isLoopbackHost (const juce::String& host)
{
    // Only these two literal names and dotted addresses starting with 127 count. Callers pass the
    // host in lower case.
    if (host == "localhost" || host == "[::1]")
        return true;
    const auto parts = juce::StringArray::fromTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& p : parts)
        if (p.isEmpty() || ! p.containsOnly ("0123456789") || p.length() > 3 || p.getIntValue() > 255)
            return false;
    return true;
}

namespace
{
struct AddressParts
{
    bool https = false;
    juce::String host; // as written, with the brackets of an IPv6 address
    juce::String rest;  // from the first "/", "?" or "#" after the host on
};

bool isHexDigit (juce::juce_wchar c) { return juce::CharacterFunctions::getHexDigitValue (c) >= 0; }

// The characters a URL may hold after its host (RFC 3986: unreserved, sub-delims, ":@/?#", and
// "%" only as the start of an escape). One pass over the UTF-8 bytes: indexing a juce::String
// walks it from the start each time.
bool restIsUrlText (const juce::String& rest)
{
    // "%" is left out of this list; it passes only through the escape branch below.
    static const std::string allowed ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                      "-._~!$&'()*+,;=:@/?#");
    const char* p = rest.toRawUTF8();
    const size_t n = std::strlen (p);
    for (size_t i = 0; i < n; ++i)
    {
        const char c = p[i];
        if (c == '%')
        {
            // A "%" needs two hex digits after it: "%2F" passes, while "%zz" and a "%2" at the end
            // fail. The loop then skips both digits.
            if (i + 2 >= n || ! isHexDigit ((juce::juce_wchar) (unsigned char) p[i + 1])
                || ! isHexDigit ((juce::juce_wchar) (unsigned char) p[i + 2]))
                return false;
            i += 2;
        }
        else if (allowed.find (c) == std::string::npos)
        {
            return false; // also every byte of a non-ASCII character
        }
    }
    return true;
}

bool hostIsWellFormed (const juce::String& host)
{
    // A bracketed IPv6 host is checked only for its characters: hex digits, colons and dots
    // between the brackets, at least one of them, so "[]" fails.
    if (host.startsWith ("["))
        return host.length() > 2 && host.endsWith ("]")
               && host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");
    // A name host is letters, digits, dots and hyphens, at most 253 characters. It must not start
    // with a dot or hyphen and must hold no "..".
    if (host.isEmpty() || host.length() > 253 || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"))
        return false;
    return ! host.startsWithChar ('.') && ! host.startsWithChar ('-') && ! host.contains ("..");
}

// Splits an absolute http or https address; false when it is anything else or malformed.
bool splitAddress (const juce::String& text, AddressParts& parts)
{
    // The byte length is tested first, so an overlong text is refused before it is scanned.
    if (text.getNumBytesAsUTF8() > (size_t) UpdateServerAddress::maxLength)
        return false;
    parts.https = text.startsWithIgnoreCase ("https://");
    if (! parts.https && ! text.startsWithIgnoreCase ("http://"))
        return false;
    const auto afterScheme = text.fromFirstOccurrenceOf ("://", false, false);
    const int end = afterScheme.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? afterScheme : afterScheme.substring (0, end);
    parts.rest = end < 0 ? juce::String() : afterScheme.substring (end);

    // No user name or password: "http://127.0.0.1@elsewhere/" must not pass as loopback.
    juce::String port;
    if (authority.startsWith ("["))
    {
        // The closing bracket stays in host. Anything after it must be empty or a colon followed
        // by a port, so "[::1]:" is refused.
        parts.host = authority.upToFirstOccurrenceOf ("]", true, false);
        const auto after = authority.substring (parts.host.length());
        if (after.isNotEmpty() && ! after.startsWith (":"))
            return false;
        port = after.fromFirstOccurrenceOf (":", false, false);
        if (after.startsWith (":") && port.isEmpty())
            return false;
    }
    else
    {
        parts.host = authority.upToFirstOccurrenceOf (":", false, false);
        // Without brackets the host ends at the first colon. An "@" stays in the host or the port
        // and fails their character checks.
        if (authority.containsChar (':'))
        {
            port = authority.fromFirstOccurrenceOf (":", false, false);
            if (port.isEmpty())
                return false;
        }
    }
    // The port must be one to five digits with a value from 1 to 65535: ":0", ":65536" and ":8a"
    // fail, and ":080" passes as 80.
    if (port.isNotEmpty() && (! port.containsOnly ("0123456789") || port.length() > 5 || port.getIntValue() < 1
                              || port.getIntValue() > 65535))
        return false;
    return hostIsWellFormed (parts.host) && restIsUrlText (parts.rest);
}
// "scheme:" at the start (RFC 3986: a letter, then letters, digits, "+", "-" or ".").
bool hasScheme (const juce::String& text)
{
    // A colon at index 0 or no colon at all means no scheme, and the first character must be a
    // letter. "mailto:x" has a scheme; "/a:b" and "a/b:c" do not.
    const int colon = text.indexOfChar (':');
    if (colon < 1 || ! juce::CharacterFunctions::isLetter (text[0]))
        return false;
    return text.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}
} // namespace

// No trimming happens here, so a leading space already fails the scheme test.
bool UpdateServerAddress::isWellFormed (const juce::String& address)
{
    AddressParts parts;
    return splitAddress (address, parts);
}

juce::String UpdateServerAddress::refusalReason (const juce::String& url)
{
    // Checked before any other String operation: JUCE reads past a broken UTF-8 sequence.
    const char* raw = url.toRawUTF8();
    const size_t size = std::strlen (raw);
    // The byte count is checked before the UTF-8 scan, so an oversized buffer is never scanned.
    if (size > (size_t) maxLength)
        return "The update server address is too long (more than " + juce::String (maxLength)
               + " characters).";
    if (! inputtext::isValidUtf8 (raw, size))
        return "The update server address is not valid text (UTF-8).";
    // The checks run from the plainest failure to the finest, and the user gets the first reason
    // that applies. Surrounding whitespace is trimmed first, so it is accepted.
    const auto text = url.trim();
    if (! text.startsWithIgnoreCase ("https://") && ! text.startsWithIgnoreCase ("http://"))
        return "The update server address must start with https:// (or http:// for a server on this computer).";
    AddressParts parts;
    if (! splitAddress (text, parts))
        return "The update server address holds characters a web address cannot hold.";
    // Request paths are appended to the base URL, so a "?" or "#" here would take the appended
    // path into the query or fragment.
    if (parts.rest.containsAnyOf ("?#"))
        return "The update server address must not carry a query (\"?\") or a fragment (\"#\").";
    // The host is lowercased, so "LOCALHOST" counts as loopback too.
    if (! parts.https && ! isLoopbackHost (parts.host.toLowerCase()))
        return "Plain http:// is accepted only for a server on this computer; use https://.";
    return {};
}

juce::String UpdateServerAddress::normalise (const juce::String& url)
{
    if (refusalReason (url).isNotEmpty())
        return {};
    auto text = url.trim();
    if (! text.endsWith ("/"))
        text << "/";
    return text;
}

juce::String UpdateServerAddress::followableRedirect (const juce::String& from, const juce::String& location)
{
    AddressParts origin;
    // The location's length is checked in bytes before it is trimmed or parsed.
    if (location.getNumBytesAsUTF8() > (size_t) maxLength)
        return {};
    const auto target = location.trim();
    // An origin that is not itself a well-formed http or https address leaves nothing to resolve
    // against.
    if (target.isEmpty() || ! splitAddress (from, origin))
        return {};

    // Absolute, scheme-relative, host-relative or path-relative, as a browser resolves them.
    juce::String next;
    const auto scheme = juce::String (origin.https ? "https:" : "http:");
    const auto root = from.upToFirstOccurrenceOf ("://", true, false)
                      + from.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false)
                            .upToFirstOccurrenceOf ("?", false, false)
                            .upToFirstOccurrenceOf ("#", false, false);
    if (hasScheme (target))
        next = target;
    else if (target.startsWith ("//"))
        next = scheme + target;
    else if (target.startsWith ("/"))
        next = root + target;
    else
    {
        const auto path = origin.rest.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
        next = root + (path.isEmpty() ? juce::String ("/") : path.upToLastOccurrenceOf ("/", true, false)) + target;
    }

    AddressParts parts;
    // The resolved address is split and checked in full again, so a relative target gets the same
    // host, port and character checks as an absolute one.
    if (! splitAddress (next, parts))
        return {}; // ftp:, file:, javascript:, malformed ...
    // This is the same loopback-only rule as in refusalReason: a redirect from https to http on a
    // remote host is not followed.
    if (! parts.https && ! isLoopbackHost (parts.host.toLowerCase()))
        return {};
    return next;
}

bool isUsableVersion (float version)
{
    // The image's version tag and the download request carry the version's "%.1f" form, and the
    // keyboard holds one digit before the point and one after: 9.96 becomes "10.0", which fits no
    // tag the boot loader accepts, and 0.04 becomes "0.0", no version at all. Only "d.d" other
    // than "0.0" can be offered (never "nan", "inf" or a negative version).
    if (! std::isfinite (version) || version <= 0.0f)
        return false;
    const auto text = updaterequests::versionText (version);
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    // A length of exactly three rules out "10.0", and the "0.0" test rules out positive versions
    // that round down to zero.
    return text.length() == 3 && isDigit (text[0]) && text[1] == '.' && isDigit (text[2]) && text != "0.0";
}

namespace updaterequests
{

juce::String serverProductName (const juce::String& productName)
{
    // Only these four model names differ on the server; any other name is sent as it is.
    if (productName == "Dorva Sky 25")
        return "Dorva25-Sky";
    if (productName == "Dorva Sky 37")
        return "Dorva37-Sky";
    if (productName == "Dorva37 USB")
        return "Dorva37";
    if (productName == "Dorva25 USB")
        return "Dorva25";
    return productName;
}

juce::String deviceId (const RequestContext& context)
{
    // An empty list and an empty first entry both give "noUdid", so the id never goes out blank.
    return context.macAddresses.isEmpty() || context.macAddresses[0].isEmpty() ? juce::String ("noUdid")
                                                                                 : context.macAddresses[0];
}

juce::String escaped (const juce::String& text) { return juce::URL::addEscapeChars (text, true); }

// One digit after the point, rounded: 2.56 gives "2.6" and 1.04 gives "1.0".
juce::String versionText (float version) { return juce::String::formatted ("%.1f", (double) version); }

juce::String serverErrorText (int httpStatus)
{
    return "The update server answered with an error (HTTP " + juce::String (httpStatus) + ").";
}

namespace
{
juce::String language (const RequestContext& c) { return c.language.isEmpty() ? juce::String ("en") : c.language; }
// The host name is kept to at most 127 characters before it is escaped.
juce::String hostName (const RequestContext& c) { return c.hostName.substring (0, 127); }
} // namespace

juce::String firmwareCheckPath (const RequestContext& c, bool bluetooth)
{
    // The query is built by hand in a fixed order. The system name and host name are escaped,
    // while device id, product name and serial number go in as they are. The bluetooth flag
    // changes only bleFw.
    juce::String path ("fwUpgrader/checkNewFirmware.php?appVer=");
    path << programVersion << "&udid=" << deviceId (c) << "&os=" << escaped (c.operatingSystem)
         << "&osRev=" << (c.is64Bit ? "64" : "32") << "&lang=" << language (c) << "&host=" << escaped (hostName (c))
         << "&prod=" << serverProductName (c.productName) << "&serialNb=" << c.serialNumber
         << "&blVersion=" << versionText (c.bootLoaderVersion) << "&fwVersion=" << versionText (c.firmwareVersion)
         << "&bleFw=" << (bluetooth ? "1" : "0") << "&soft=DorvaStudio" << "&fwType=Prod";
    return path;
}

juce::String firmwareDownloadPath (const RequestContext& c, const FirmwareInfo& latest)
{
    juce::String path ("fwUpgrader/downloadFirmware.php?udid=");
    // The download request carries the version, length and checksum announced by the check reply,
    // and the versions use the same one-decimal form as versionText.
    path << deviceId (c) << "&prod=" << serverProductName (c.productName) << "&serialNb=" << c.serialNumber
         << juce::String::formatted ("&newFwVersion=%.1f&fwVersion=%.1f&blVersion=%.1f&newFwLenght=%d"
                                     "&newFwChecksum=%d&bleFw=0&appVer=",
                                     (double) latest.version, (double) c.firmwareVersion,
                                     (double) c.bootLoaderVersion, latest.length, latest.checksum)
         << programVersion << "&soft=DorvaStudio" << "&fwType=Prod";
    return path;
}

juce::String bluetoothDownloadPath (const RequestContext& c, const FirmwareInfo& latest)
{
    juce::String path ("fwUpgrader/downloadFirmware.php?udid=");
    // This is the firmware download request with bleFw=1 and without appVer.
    path << deviceId (c) << "&prod=" << serverProductName (c.productName) << "&serialNb=" << c.serialNumber
         << juce::String::formatted ("&newFwVersion=%.1f&fwVersion=%.1f&blVersion=%.1f&newFwLenght=%d"
                                     "&newFwChecksum=%d&bleFw=1",
                                     (double) latest.version, (double) c.firmwareVersion,
                                     (double) c.bootLoaderVersion, latest.length, latest.checksum)
         << "&soft=DorvaStudio" << "&fwType=Prod";
    return path;
}

juce::URL usageLogUrl (const juce::String& baseUrl, const RequestContext& c)
{
    // Unlike the other requests, this one is built with juce::URL parameters on the given base
    // URL. udid is left out when no MAC address is known, instead of being sent as "noUdid".
    juce::URL url (baseUrl + "iosApp/simpleLogFromApp.php");
    url = url.withParameter ("appVer", programVersion);
    if (! c.macAddresses.isEmpty() && c.macAddresses[0].isNotEmpty())
        url = url.withParameter ("udid", c.macAddresses[0]);
    return url.withParameter ("os", escaped (c.operatingSystem))
        .withParameter ("osRev", c.is64Bit ? "64" : "32")
        .withParameter ("lang", language (c))
        .withParameter ("prod", c.productName)
        .withParameter ("serialNb", c.serialNumber)
        .withParameter ("blVersion", versionText (c.bootLoaderVersion))
        .withParameter ("fwVersion", versionText (c.firmwareVersion))
        .withParameter ("host", escaped (hostName (c)))
        .withParameter ("soft", "DorvaStudio");
}

juce::String productNamePath (const juce::String& serialNumber)
{
    return "iosApp/getProdNameFromSerial.php?serialNb=" + serialNumber + "&soft=DorvaStudio";
}

juce::String replyText (const void* data, size_t size)
{
    return inputtext::fromUtf8 (data, size).value_or (juce::String());
}

bool parseFirmwareInfo (const juce::String& reply, FirmwareInfo& info)
{
    // A reply of ten characters or fewer is refused outright.
    if (reply.length() <= 10)
        return false;
    const juce::String startMarker ("id=\"newFwInfos\" value=\""), endMarker ("\" />");
    // In an HTML reply, the value of the newFwInfos element is taken; otherwise the whole reply is
    // the field list. A "||" is collapsed once, so "2.1||info|changes|1000|55" reads as five
    // fields.
    auto text = reply.contains (startMarker) ? reply.fromFirstOccurrenceOf (startMarker, false, false) : reply;
    text = text.upToFirstOccurrenceOf (endMarker, false, false).replace ("||", "|").trim();

    juce::StringArray fields;
    // The hand-made split keeps empty fields, including a trailing one: "1.0|x|y|5|" gives five
    // fields, the last of them empty.
    for (int start = 0;;)
    {
        const int bar = text.indexOfChar (start, '|');
        fields.add (text.substring (start, bar < 0 ? text.length() : bar));
        if (bar < 0)
            break;
        start = bar + 1;
    }
    if (fields.size() != 5)
        return false;
    // A field that is not a number in range is unusable: version and length 0 (nothing offered),
    // checksum -1 (no image matches it).
    constexpr int64_t intMax = std::numeric_limits<int>::max();
    // The ranges stay within int's, so the casts to int keep the parsed value exactly.
    info.version = (float) inputtext::parseDecimal (fields[0], 0.0, 1000.0).value_or (0.0);
    info.info = fields[1];
    info.changes = fields[2];
    info.length = (int) inputtext::parseInteger (fields[3], 0, intMax).value_or (0);
    info.checksum = (int) inputtext::parseInteger (fields[4], -intMax, intMax).value_or (-1);
    return true;
}

AppNotice noticeIn (const juce::String& reply)
{
    const juce::String mustUpdate ("id=\"mustUpdateApp\" value=\""), newVersion ("id=\"newAppAvailable\" value=\"");
    const auto afterMust = reply.contains (mustUpdate) ? reply.fromFirstOccurrenceOf (mustUpdate, false, false)
                                                       : juce::String();
    // The value must start with "yes". mustUpdate is looked for first, so a reply carrying both
    // notices reports mustUpdate.
    if (afterMust.length() > 2 && afterMust.startsWith ("yes"))
        return AppNotice::mustUpdate;
    const auto afterNew = reply.contains (newVersion) ? reply.fromFirstOccurrenceOf (newVersion, false, false)
                                                      : juce::String();
    if (afterNew.length() >= 3 && afterNew.startsWith ("yes"))
        return AppNotice::newVersion;
    return AppNotice::none;
}

juce::String noticeText (AppNotice notice)
{
    // Each notice maps to a fixed message; none gives an empty text.
    switch (notice)
    {
        case AppNotice::mustUpdate:
            return "The firmware version of the connected Dorva is not supported by this version of Dorva Studio. "
                   "Please update your Dorva studio software to the latest version";
        case AppNotice::newVersion:
            return juce::String ("A new version of Dorva Studio is available, please visit Brenna website at ")
                   + makerWebSite + " to download the latest version";
        case AppNotice::none: break;
    }
    return {};
}

} // namespace updaterequests
} // namespace dorva
