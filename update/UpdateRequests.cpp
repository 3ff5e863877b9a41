#include "update/UpdateRequests.h"

#include "model/InputText.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace dorva
{

namespace
{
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
    const auto normalised = normalise (url);
    if (normalised.isEmpty())
        return false;
    const std::lock_guard<std::mutex> lock (addressLock);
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

juce::String UpdateServerAddress::normalise (const juce::String& url)
{
    // Checked before any other String operation: JUCE reads past a broken UTF-8 sequence.
    const char* raw = url.toRawUTF8();
    if (! inputtext::isValidUtf8 (raw, std::strlen (raw)))
        return {};
    auto text = url.trim();
    if (text.containsAnyOf (" \t\r\n?#"))
        return {};
    const bool https = text.startsWithIgnoreCase ("https://");
    const bool http = text.startsWithIgnoreCase ("http://");
    if (! https && ! http)
        return {};
    const auto rest = text.fromFirstOccurrenceOf ("://", false, false);
    auto hostAndPort = rest.upToFirstOccurrenceOf ("/", false, false);
    if (hostAndPort.isEmpty() || hostAndPort.contains ("@"))
        return {};
    juce::String host = hostAndPort;
    if (host.startsWith ("["))
        host = host.upToFirstOccurrenceOf ("]", true, false);
    else
        host = host.upToFirstOccurrenceOf (":", false, false);
    if (host.isEmpty())
        return {};
    if (http && ! isLoopbackHost (host.toLowerCase()))
        return {};
    if (! text.endsWith ("/"))
        text << "/";
    return text;
}

namespace updaterequests
{

juce::String serverProductName (const juce::String& productName)
{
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
    return context.macAddresses.isEmpty() || context.macAddresses[0].isEmpty() ? juce::String ("noUdid")
                                                                                 : context.macAddresses[0];
}

juce::String escaped (const juce::String& text) { return juce::URL::addEscapeChars (text, true); }

juce::String versionText (float version) { return juce::String::formatted ("%.1f", (double) version); }

namespace
{
juce::String language (const RequestContext& c) { return c.language.isEmpty() ? juce::String ("en") : c.language; }
juce::String hostName (const RequestContext& c) { return c.hostName.substring (0, 127); }
} // namespace

juce::String firmwareCheckPath (const RequestContext& c, bool bluetooth)
{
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
    if (reply.length() <= 10)
        return false;
    const juce::String startMarker ("id=\"newFwInfos\" value=\""), endMarker ("\" />");
    auto text = reply.contains (startMarker) ? reply.fromFirstOccurrenceOf (startMarker, false, false) : reply;
    text = text.upToFirstOccurrenceOf (endMarker, false, false).replace ("||", "|").trim();

    juce::StringArray fields;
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
