/*
 * Runs one HTTP request on a thread of its own and hands the result to the message thread. fetch
 * opens the stream, checking each redirect hop through UpdateServerAddress::followableRedirect,
 * then reads the body up to a cap. While it reads, RateGuard watches throughput on a second
 * thread, and Cancel lets any thread abort the stream that Registration has made reachable. run
 * calls fetch only for fetch mode 1, then posts the Result with callAsync. The posted call runs
 * only while the shared alive flag is still set, and the destructor clears that flag before it
 * cancels and joins. setRequest must come before start.
 */
#include "update/FileDownloadThread.h"

#include "update/UpdateRequests.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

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
    // Reached only for a value outside the enumerators, since the switch has no default.
    return "DorvaDownloadThread";
}

FileDownloadThread::FileDownloadThread (Kind k) : juce::Thread (threadName (k)), kind (k) {}

// Clearing alive first makes any delivery or progress call already queued by callAsync skip
// itself. Cancelling unblocks a read in progress so that stopThread can join within its 2000 ms.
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

// The stream is cancelled under the same lock Registration takes, so it cannot be swapped or
// cleared between the null check and the call.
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

// timedOut is set only when nothing cancelled earlier, so a user's cancel that came first is still
// reported as cancelled. The inner scope releases the lock before cancel() takes it again, because
// std::mutex is not recursive.
void FileDownloadThread::Cancel::cancelAsTimedOut()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (! cancelled)
            timedOut = true;
    }
    cancel();
}

bool FileDownloadThread::Cancel::wasTimedOut()
{
    const std::lock_guard<std::mutex> l (lock);
    return timedOut;
}

namespace
{
// Keys are trimmed and matched without regard to case; an absent header gives an empty string.
juce::String headerValue (juce::WebInputStream& stream, const juce::String& name)
{
    const auto headers = stream.getResponseHeaders();
    for (const auto& key : headers.getAllKeys())
        if (key.trim().equalsIgnoreCase (name))
            return headers[key].trim();
    return {};
}
} // namespace

// Watches the bytes of one request window by window and cancels it, as timed out, when a window
// brought fewer than the minimum. Its own thread waits on a condition, so the reading thread can
// stay blocked in curl meanwhile.
class FileDownloadThread::RateGuard
{
public:
    // The watcher runs only when both windowMs and minBytes are positive; otherwise add still
    // counts, but nothing is ever cancelled.
    RateGuard (Cancel& c, MinimumRate r) : cancel (c), rate (r)
    {
        if (rate.windowMs > 0 && rate.minBytes > 0)
            watcher = std::thread ([this] { watch(); });
    }
    // done is set under the lock so the wait_for predicate sees it. The join must finish before
    // the members go away, because the watcher uses them through this.
    ~RateGuard()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            done = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
    }
    void add (size_t bytes) { received += bytes; }

private:
    // Each wait returns true early only when done is set. With 15000 ms and 2048 bytes: 1500 bytes
    // after 15 s cancels the request; 3000 bytes passes, and the next window then needs at least
    // 5048 bytes by 30 s. The lock is dropped before cancelling, so ~RateGuard can take it
    // meanwhile.
    void watch()
    {
        std::unique_lock<std::mutex> l (lock);
        size_t atWindowStart = 0;
        for (;;)
        {
            if (wake.wait_for (l, std::chrono::milliseconds (rate.windowMs), [this] { return done; }))
                return;
            // received is atomic because add runs on the reading thread without this lock.
            const size_t now = received.load();
            if (now - atWindowStart < rate.minBytes)
            {
                l.unlock();
                cancel.cancelAsTimedOut();
                return;
            }
            atWindowStart = now;
        }
    }

    Cancel& cancel;
    const MinimumRate rate;
    std::atomic<size_t> received { 0 };
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;
};

// Lets Cancel reach the stream being read, for as long as it is read.
class FileDownloadThread::Registration
{
public:
    // A cancel that came before this stream was registered is applied to it at once, so it is not
    // lost between hops. A null Cancel makes the object do nothing.
    Registration (Cancel* c, juce::WebInputStream* s) : cancel (c)
    {
        if (cancel == nullptr)
            return;
        const std::lock_guard<std::mutex> l (cancel->lock);
        cancel->stream = s;
        if (cancel->cancelled)
            s->cancel();
    }
    // Clearing the pointer under the lock means Cancel never calls a stream after its destruction.
    ~Registration()
    {
        if (cancel == nullptr)
            return;
        const std::lock_guard<std::mutex> l (cancel->lock);
        cancel->stream = nullptr;
    }

private:
    Cancel* const cancel;
};

// An empty URL returns a default Result, which reads as no connection.
FileDownloadThread::Result FileDownloadThread::fetch (const juce::URL& url, bool image, int timeoutSeconds,
                                                      size_t limit, Cancel* cancelOrNull, const Progress& progress,
                                                      MinimumRate minimumRate)
{
    Result result;
    if (url.toString (true).isEmpty())
        return result;

    // With no caller-supplied Cancel, a local one is used, so RateGuard and Registration always
    // have one.
    Cancel ownCancel;
    Cancel* const cancel = cancelOrNull != nullptr ? cancelOrNull : &ownCancel;
    RateGuard guard (*cancel, minimumRate);
    // Runs at each exit after a cancel: a cancel counts as a lost connection, and wasTimedOut
    // tells the rate guard's cancel from the user's.
    const auto noteEnd = [cancel, &result]
    {
        if (! cancel->isCancelled())
            return;
        result.connectionLost = true;
        result.timedOut = cancel->wasTimedOut();
        result.cancelled = ! result.timedOut;
    };

    // Redirects are checked here, one hop at a time: curl itself would follow them to any host
    // and over any protocol it knows.
    juce::String address = url.toString (true);
    std::unique_ptr<juce::WebInputStream> opened;
    std::unique_ptr<Registration> registration;
    for (int hop = 0;; ++hop)
    {
        // The old registration goes before opened is replaced, so Cancel never holds a pointer to
        // the stream being destroyed.
        registration.reset();
        opened = std::make_unique<juce::WebInputStream> (hop == 0 ? url : juce::URL::createWithoutParsing (address),
                                                         false);
        // A zero or negative timeoutSeconds becomes 1000 ms. Automatic redirects are off, so each
        // hop is checked here.
        opened->withConnectionTimeout (juce::jmax (1, timeoutSeconds) * 1000).withNumRedirectsToFollow (0);
        registration = std::make_unique<Registration> (cancel, opened.get());
        if (cancel->isCancelled() || ! opened->connect (nullptr) || opened->isError())
        {
            noteEnd();
            result.streamOpened = false;
            return result;
        }

        const int status = opened->getStatusCode();
        const auto location = headerValue (*opened, "Location");
        // Any status outside 300–399, or a 3xx without Location, is the final reply.
        if (status < 300 || status > 399 || location.isEmpty())
            break;
        // Too many hops, or a place the program must not go: the connection failed.
        const auto next = UpdateServerAddress::followableRedirect (address, location);
        // Leaving here returns streamOpened false, the same result as a failed connection.
        if (hop >= UpdateServerAddress::maxRedirects || next.isEmpty())
            return result;
        address = next;
    }
    auto& stream = *opened;
    result.streamOpened = true;
    result.httpStatus = stream.getStatusCode();
    if (result.serverError())
        return result; // the body of an error reply is never used

    // One byte past limit shows an image is too large: a limit of 0xBFFF reads at most 0xC000
    // bytes. Text stops at textLimit.
    const size_t cap = image ? limit + 1 : textLimit;
    std::vector<uint8_t> bytes;
    bytes.reserve (image ? juce::jmin (cap, (size_t) 0xC000) : 1024);
    uint8_t chunk[2048];
    while (bytes.size() < cap && ! stream.isExhausted() && ! cancel->isCancelled())
    {
        // Never asks for more than remains to the cap, so bytes never exceeds cap.
        const int wanted = (int) juce::jmin ((size_t) sizeof (chunk), cap - bytes.size());
        const int got = stream.read (chunk, wanted);
        if (got <= 0)
            break;
        guard.add ((size_t) got);
        bytes.insert (bytes.end(), chunk, chunk + got);
        if (progress)
            progress (bytes.size());
    }

    result.receivedLength = bytes.size();
    // The overflow is only counted, up to countLimit, and still feeds the rate guard.
    if (image && bytes.size() > limit)
    {
        // Counted, not kept, so the error can say how much came (up to a bound).
        while (result.receivedLength < countLimit && ! stream.isExhausted() && ! cancel->isCancelled())
        {
            const int got = stream.read (chunk, (int) sizeof (chunk));
            if (got <= 0)
                break;
            guard.add ((size_t) got);
            result.receivedLength += (size_t) got;
        }
    }

    // A reply that broke off (curl's error, a cancel, the minimum rate) is not a reply: what came
    // of it is dropped. One that went on past the cap is whole enough to be judged.
    noteEnd();
    // An error after the cap was reached is not a lost connection, because reading stopped there
    // on purpose.
    const bool pastCap = bytes.size() >= cap;
    if (! result.connectionLost && ! pastCap && stream.isError())
        result.connectionLost = true;
    // A broken reply keeps no length, bytes or text.
    if (result.connectionLost)
    {
        result.receivedLength = 0;
        return result;
    }

    if (image)
    {
        // tooLarge holds only when bytes holds limit + 1; the extra byte is trimmed away.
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

// Any fetch mode other than 1 delivers a default Result. Progress is posted only after at least
// 4096 more bytes than last time: with 2048-byte reads, at 4096, then 8192, and so on.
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

        result = fetch (url, imageDownload, timeoutSeconds, imageLimit, &cancel, report, minimumRate);
    }
    // Set by the destructor: nothing is posted to an object that is going away.
    if (threadShouldExit())
        return;

    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync ([this, token, r = std::move (result)]() mutable
    {
        if (auto t = token.lock(); t != nullptr && *t && delivery)
        {
            // The copy keeps the handler alive while it runs, even if the call destroys this
            // thread.
            auto d = delivery; // the handler may replace this thread
            d (std::move (r));
        }
    });
}

} // namespace dorva
