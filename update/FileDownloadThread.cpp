#include "update/FileDownloadThread.h"

#include "update/UpdateRequests.h"

namespace dorva
{

juce::String FileDownloadThread::threadName (Kind kind)
{
    switch (kind)
    {
        case Kind::firmwareCheck: return "DorvaFirmwareFileThread";
        case Kind::firmwareDownload: return "DorvaFirmwareDownloadThread";
        case Kind::bluetoothCheck: return "BlueToothFileThread";
        case Kind::bluetoothDownload: return "BlueToothDownloadThread";
        case Kind::usageLog: return "SimpleLogThread";
        case Kind::productName: return "ProductNameThread";
    }
    return "DorvaDownloadThread";
}

FileDownloadThread::FileDownloadThread (Kind k) : juce::Thread (threadName (k)), kind (k) {}

FileDownloadThread::~FileDownloadThread()
{
    *alive = false;
    signalThreadShouldExit();
    cancel.cancel();
    stopThread (2000);
}

void FileDownloadThread::setRequest (const juce::URL& newUrl, juce::Component* newOwner, int newFetchMode,
                                     bool newShowMessages)
{
    url = newUrl;
    owner = newOwner;
    fetchMode = newFetchMode;
    showMessages = newShowMessages;
}

void FileDownloadThread::start (Delivery d, Progress p)
{
    delivery = std::move (d);
    progress = std::move (p);
    startThread();
}

void FileDownloadThread::Cancel::cancel()
{
    const std::lock_guard<std::mutex> l (lock);
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

bool FileDownloadThread::Cancel::isCancelled()
{
    const std::lock_guard<std::mutex> l (lock);
    return cancelled;
}

FileDownloadThread::Result FileDownloadThread::fetch (const juce::URL& url, bool image, int timeoutSeconds,
                                                      size_t limit, Cancel* cancel, const Progress& progress)
{
    Result result;
    if (url.toString (true).isEmpty())
        return result;

    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (juce::jmax (1, timeoutSeconds) * 1000).withNumRedirectsToFollow (5);
    struct Registration
    {
        Cancel* c;
        juce::WebInputStream* s;
        Registration (Cancel* cc, juce::WebInputStream* ss) : c (cc), s (ss)
        {
            if (c != nullptr)
            {
                const std::lock_guard<std::mutex> l (c->lock);
                c->stream = s;
                if (c->cancelled)
                    s->cancel();
            }
        }
        ~Registration()
        {
            if (c != nullptr)
            {
                const std::lock_guard<std::mutex> l (c->lock);
                c->stream = nullptr;
            }
        }
    } registration (cancel, &stream);
    if (cancel != nullptr && cancel->isCancelled())
        return result;

    if (! stream.connect (nullptr) || stream.isError())
        return result;
    result.streamOpened = true;
    result.httpStatus = stream.getStatusCode();

    const size_t cap = image ? limit + 1 : textLimit;
    std::vector<uint8_t> bytes;
    bytes.reserve (image ? juce::jmin (cap, (size_t) 0xC000) : 1024);
    uint8_t chunk[2048];
    while (bytes.size() < cap && ! stream.isExhausted())
    {
        if (cancel != nullptr && cancel->isCancelled())
            break;
        const int wanted = (int) juce::jmin ((size_t) sizeof (chunk), cap - bytes.size());
        const int got = stream.read (chunk, wanted);
        if (got <= 0)
            break;
        bytes.insert (bytes.end(), chunk, chunk + got);
        if (progress)
            progress (bytes.size());
    }

    if (image)
    {
        result.tooLarge = bytes.size() > limit;
        if (result.tooLarge)
            bytes.resize (limit);
        result.bytes = std::move (bytes);
    }
    else
    {
        result.text = updaterequests::replyText (bytes.data(), bytes.size());
    }
    return result;
}

void FileDownloadThread::run()
{
    Result result;
    if (fetchMode == 1)
    {
        std::weak_ptr<bool> token = alive;
        size_t lastReported = 0;
        auto report = [this, token, &lastReported] (size_t bytesSoFar)
        {
            if (! progress || bytesSoFar < lastReported + 4096)
                return;
            lastReported = bytesSoFar;
            juce::MessageManager::callAsync ([this, token, bytesSoFar]
            {
                if (auto t = token.lock(); t != nullptr && *t && progress)
                    progress (bytesSoFar);
            });
        };

        result = fetch (url, imageDownload, timeoutSeconds, imageLimit, &cancel, report);
    }
    if (threadShouldExit())
        return;

    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync ([this, token, r = std::move (result)]() mutable
    {
        if (auto t = token.lock(); t != nullptr && *t && delivery)
        {
            auto d = delivery; // the handler may replace this thread
            d (std::move (r));
        }
    });
}

} // namespace dorva
