#pragma once

#include "platform/Version.h"
#include <juce_core/juce_core.h>

namespace dorva
{

// The update server's address. One setting of the program: a built-in HTTPS default, replaced by
// the settings file and, above that, by the command line. Plain HTTP is accepted only for a
// loopback address, so nothing leaves the machine unencrypted.
class UpdateServerAddress
{
public:
    static constexpr const char* defaultBaseUrl = "https://update.brenna.example/";
    static constexpr const char* settingsKey = "updateServerUrl";

    enum class Source
    {
        builtIn,
        settingsFile,
        commandLine
    };

    // The base URL in force, ending in a slash.
    static juce::String baseUrl();
    static Source source();

    // Takes `url` unless a source above `from` already set one; false (nothing changes) when the
    // URL is not acceptable.
    static bool set (const juce::String& url, Source from);
    // Back to the built-in default (tests).
    static void reset();

    // Longer addresses are refused before anything else is read from them.
    static constexpr int maxLength = 2048;

    // The URL as it would be used (trailing slash added), or empty when it is refused.
    static juce::String normalise (const juce::String& url);
    // Why normalise refuses this URL, in a sentence for the user; empty when it is accepted.
    static juce::String refusalReason (const juce::String& url);
    static bool isLoopbackHost (const juce::String& host);

    // An address the program may talk to or open: http or https, a host name (or an IP address)
    // made only of the characters a host can hold, an optional port, and after it only
    // characters a URL can hold. Nothing is decoded or trimmed.
    static bool isWellFormed (const juce::String& address);

    // Redirects: a reply from `from` that sends the request to `location` (absolute or relative)
    // is followed only to https, or to http on a loopback address. The address to go to next, or
    // empty when the redirect must not be followed.
    static constexpr int maxRedirects = 3;
    static juce::String followableRedirect (const juce::String& from, const juce::String& location);
};

// What every request says about the computer and the keyboard, taken when the request is built.
struct RequestContext
{
    juce::String operatingSystem;  // the system's name, unescaped
    bool is64Bit = true;
    juce::String language;         // ISO 639 code; "en" when empty
    juce::String hostName;
    juce::StringArray macAddresses; // first one is used; empty: "noUdid"

    juce::String productName;      // the keyboard's model name ("Dorva37 USB", ...)
    juce::String serialNumber;
    float firmwareVersion = 0.0f;
    float bootLoaderVersion = 0.0f;
};

// The announced firmware: the five fields of the server's firmware-information reply.
struct FirmwareInfo
{
    float version = 0.0f;
    juce::String info;
    juce::String changes;
    int length = 0;
    int checksum = 0;
};

// A version the server announced that can be offered and written into an image's tag.
bool isUsableVersion (float version);

// The server's requests and what the program reads from its replies.
namespace updaterequests
{
constexpr const char* programVersion = studioVersion;

// The server's product name for a keyboard model ("Dorva37 USB" -> "Dorva37").
juce::String serverProductName (const juce::String& productName);
// The first adapter's MAC address as aa-bb-cc-dd-ee-ff, or "noUdid".
juce::String deviceId (const RequestContext& context);
juce::String escaped (const juce::String& text); // a space becomes %20
juce::String versionText (float version);        // "%.1f"

// The status line's text for a reply whose HTTP status is not 2xx.
juce::String serverErrorText (int httpStatus);

juce::String firmwareCheckPath (const RequestContext& context, bool bluetooth);
juce::String firmwareDownloadPath (const RequestContext& context, const FirmwareInfo& latest);
juce::String bluetoothDownloadPath (const RequestContext& context, const FirmwareInfo& latest);
juce::URL usageLogUrl (const juce::String& baseUrl, const RequestContext& context);
juce::String productNamePath (const juce::String& serialNumber);
constexpr const char* firmwareChangesPath = "fwUpgrader/FwAppChangesLog.txt";

// The text of a reply's bytes; empty (as if nothing came) when they are not valid UTF-8, so a broken
// reply fails like an empty one.
juce::String replyText (const void* data, size_t size);

// The five fields of a firmware-information reply; false when the reply has no five fields.
bool parseFirmwareInfo (const juce::String& reply, FirmwareInfo& info);

// The two notices of the usage-log reply.
enum class AppNotice
{
    none,
    mustUpdate,
    newVersion
};
AppNotice noticeIn (const juce::String& usageLogReply);
juce::String noticeText (AppNotice notice);
constexpr const char* noticeTitle = "Dorva Studio Update";
constexpr const char* makerWebSite = "https://www.brenna.example/";

// A product name from the look-up reply; "unknwon" when the server could not be reached.
constexpr const char* unknownProductName = "unknwon";
} // namespace updaterequests

} // namespace dorva
