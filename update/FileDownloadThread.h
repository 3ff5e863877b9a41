#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dorva
{

// Less than minBytes in a window of windowMs (counted from the request's start, window after
// window) ends a request as a failed connection: 100 bytes/s ends within the first 15 s. Tests
// shorten the window.
struct DownloadMinimumRate
{
    int windowMs = 15000;
    size_t minBytes = 2048;
};

// One request to the update server on a thread of its own. The network read happens on that
// thread and never holds the message-thread lock; the result is handed to the message thread
// afterwards, so a slow or dead server never freezes the window or the keyboard link.
//
// Connections time out after a few seconds without data, and a request ends when less than a
// minimum number of bytes arrived in a window (a trickle ends like a dead connection). A reply
// whose HTTP status is not 2xx is a server error and its body is not read. A text reply is
// capped at a few KiB; an image is read as it arrives and capped just above the largest valid
// image, so an oversized one is known without being held whole. Any request can be cancelled
// from the message thread; the read ends within about 100 ms, even while curl waits.
class FileDownloadThread : public juce::Thread
{
public:
    // The four requests that run on a thread of their own, and the look-up of a product name.
    enum class Kind
    {
        firmwareCheck,    // "DorvaFirmwareFileThread", device panel
        firmwareDownload, // "DorvaFirmwareDownloadThread", device panel
        bluetoothCheck,   // "BlueToothFileThread", Bluetooth panel
        bluetoothDownload, // "BlueToothDownloadThread", Bluetooth panel
        usageLog,         // "SimpleLogThread", main content
        productName,      // "ProductNameThread", keyboard link
    };
    static juce::String threadName (Kind kind);

    static constexpr int defaultTimeoutSeconds = 10;
    static constexpr size_t textLimit = 4096;
    static constexpr size_t countLimit = 16 * 1024 * 1024; // an oversized image is counted this far

    using MinimumRate = DownloadMinimumRate;

    struct Result
    {
        bool streamOpened = false;  // a reply came (also an HTTP error); false: no connection
        bool connectionLost = false; // the reply broke off, ran too slowly or was cancelled
        bool timedOut = false;       // ... because of the minimum rate
        bool cancelled = false;      // ... because it was cancelled
        juce::String text;          // text requests
        std::vector<uint8_t> bytes; // image downloads
        bool tooLarge = false;      // the image went on past the cap
        size_t receivedLength = 0;  // bytes that came, also past the cap (counted up to countLimit)
        int httpStatus = 0;

        // A 2xx reply that came whole; otherwise the body is not to be used.
        bool usable() const { return streamOpened && ! connectionLost && ! serverError(); }
        bool serverError() const { return streamOpened && (httpStatus < 200 || httpStatus > 299); }
    };
    using Delivery = std::function<void (Result)>;
    using Progress = std::function<void (size_t bytesSoFar)>;

    explicit FileDownloadThread (Kind kind);
    ~FileDownloadThread() override; // cancels the read and waits for the thread (at most 2 s)

    // The request, the component that asked, 1 to fetch the reply (anything else delivers an
    // empty one) and whether the user started it.
    void setRequest (const juce::URL& url, juce::Component* owner, int fetchMode, bool showMessages);
    bool imageDownload = false;
    int timeoutSeconds = defaultTimeoutSeconds;
    size_t imageLimit = 0xBFFF; // bytes kept of an image; one more marks it too large
    MinimumRate minimumRate;

    // Starts the thread; `delivery` runs once on the message thread with the result (never after
    // this object is gone). `progress` runs there too as an image arrives.
    void start (Delivery delivery, Progress progress = {});

    const juce::URL& getUrl() const { return url; }
    juce::Component* getOwner() const { return owner.getComponent(); }
    bool showsMessages() const { return showMessages; }
    int getFetchMode() const { return fetchMode; }
    Kind getKind() const { return kind; }

    // Ends the read in progress (also a connection attempt); the delivery still runs, with a
    // result marked cancelled, unless this object is destroyed first.
    void cancelRead() { cancel.cancel(); }

    // Lets another thread abort a read in progress, including a connection attempt.
    class Cancel
    {
    public:
        void cancel();
        bool isCancelled();

    private:
        friend class FileDownloadThread;
        void cancelAsTimedOut();
        bool wasTimedOut();

        std::mutex lock;
        juce::WebInputStream* stream = nullptr;
        bool cancelled = false, timedOut = false;
    };

    // A blocking read for code already off the message thread.
    static Result fetch (const juce::URL& url, bool image, int timeoutSeconds, size_t limit,
                         Cancel* cancel = nullptr, const Progress& progress = {},
                         MinimumRate minimumRate = {});

private:
    class Registration;
    class RateGuard;
    void run() override;

    const Kind kind;
    juce::URL url;
    juce::Component::SafePointer<juce::Component> owner;
    int fetchMode = 1;
    bool showMessages = true;
    Delivery delivery;
    Progress progress;

    // Set while this object lives; the message-thread callbacks check it before running.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    Cancel cancel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDownloadThread)
};

} // namespace dorva
