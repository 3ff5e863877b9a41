#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dorva
{

// One request to the update server on a thread of its own. The network read happens on that
// thread and never holds the message-thread lock; the result is handed to the message thread
// afterwards, so a slow or dead server never freezes the window or the keyboard link.
//
// Connections time out after a few seconds without data. A text reply is capped at a few KiB;
// an image is read as it arrives and capped just above the largest valid image, so an oversized
// one is known without being held whole.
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

    struct Result
    {
        bool streamOpened = false;
        juce::String text;          // text requests
        std::vector<uint8_t> bytes; // image downloads
        bool tooLarge = false;      // the image went on past the cap
        size_t receivedLength = 0;  // bytes that came, also past the cap (counted up to countLimit)
        int httpStatus = 0;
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

    // Starts the thread; `delivery` runs once on the message thread with the result (never after
    // this object is gone). `progress` runs there too as an image arrives.
    void start (Delivery delivery, Progress progress = {});

    const juce::URL& getUrl() const { return url; }
    juce::Component* getOwner() const { return owner.getComponent(); }
    bool showsMessages() const { return showMessages; }
    int getFetchMode() const { return fetchMode; }
    Kind getKind() const { return kind; }

    // Lets another thread abort a read in progress, including a connection attempt.
    class Cancel
    {
    public:
        void cancel();
        bool isCancelled();

    private:
        friend class FileDownloadThread;
        std::mutex lock;
        juce::WebInputStream* stream = nullptr;
        bool cancelled = false;
    };

    // A blocking read for code already off the message thread.
    static Result fetch (const juce::URL& url, bool image, int timeoutSeconds, size_t limit,
                         Cancel* cancel = nullptr, const Progress& progress = {});

private:
    class Registration;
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
