#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace dorva::sim
{

// The update server on this machine: plain HTTP on 127.0.0.1 at a free port, answering every
// request the program makes the way the program expects (firmware information per product and
// boot-loader version, firmware images whose tag fits the asking keyboard and whose byte sums are
// the program's fixed checksums, the refusals, the usage log, product names, change logs, the help
// and web-site pages), and able to misbehave. It never listens on anything but loopback.
class LocalUpdateServer
{
public:
    enum class Fault
    {
        none,
        refused,   // nothing listens at the address any more
        slow,      // every reply waits slowDelayMs before it starts
        truncated, // images lose their last bytes
        altered,   // one byte of every image is changed
        empty,     // 200 with an empty body
        errorPage, // 500 with an HTML error page
        oversized, // images go on past the largest valid size
        stall,     // replies send their headers and stallBytes of their body, then nothing more
        trickle,   // replies come at trickleBytesPerSecond
    };
    static bool faultFromName (const juce::String& name, Fault& fault);

    struct Request
    {
        std::string path;
        std::string target; // path and query as received
        std::map<std::string, std::string> params;
    };

    LocalUpdateServer();
    ~LocalUpdateServer();

    // Binds 127.0.0.1 on a free port and serves on a thread of its own; false if it cannot.
    bool start();
    void stop();
    bool isRunning() const;
    int port() const { return boundPort; }
    juce::String baseUrl() const; // "http://127.0.0.1:PORT/"

    // Faults apply to requests whose path contains `pathPart` (empty: every request).
    void setFault (Fault fault, const std::string& pathPart = {});
    // Requests whose path contains `pathPart` are answered "302 Found" with this Location; a
    // "{target}" in it becomes the request's own path and query (without the leading "/"). Empty:
    // no redirects. "/hop/N/REST" always redirects to "/hop/N-1/REST", and "/hop/1/REST" to "/REST",
    // so a chain of N redirects can be asked for.
    void setRedirect (const juce::String& location, const std::string& pathPart = {});
    int slowDelayMs = 1500;
    size_t stallBytes = 64;
    int trickleBytesPerSecond = 100;

    // What the server announces.
    void setLatestVersion (float version);
    // The version field of the firmware information exactly as written ("2.4.5", "9.96"); empty:
    // the latest version's "%.1f". Images keep the latest version's tag.
    void setAnnouncedVersionText (const juce::String& text);
    void setNotices (bool mustUpdate, bool newVersion);
    void setProductName (const juce::String& serialNumber, const juce::String& productName);
    void refuseUser (const juce::String& serialNumber); // downloads answer FILE_USER_DOES_NOT_EXIST
    void setChangesText (const juce::String& text);

    // The image the server delivers to a keyboard of this product ("Dorva37", "Dorva25-Sky", ...)
    // and boot-loader version; empty for products without firmware.
    std::vector<uint8_t> imageFor (const juce::String& product, float bootLoaderVersion) const;

    // The Bluetooth-module image delivered to a Sky model ("Dorva25-Sky", "Dorva37-Sky"); empty
    // for other products. Always version 1.6.
    std::vector<uint8_t> moduleImageFor (const juce::String& product) const;
    static constexpr float moduleVersion = 1.6f;

    std::vector<Request> requests() const;
    int countRequests (const std::string& pathPart) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int boundPort = 0;
};

} // namespace dorva::sim
