/*
 * Serves the update program's HTTP endpoints from a local httplib server on a background thread,
 * and builds firmware and Bluetooth-module images on request. Each handler first logs the request.
 * It then checks the redirect and fault settings and sends its body through one reply path, which
 * can stall or trickle it. Settings, the request log and the stop flag live in Impl, and the
 * caller's thread and the handler threads share them under one mutex. stop() wakes waiting replies
 * before it stops the server and joins its thread, and the destructor calls stop().
 */
#include "sim/LocalUpdateServer.h"

#include "sim/FirmwareImages.h"
#include "sim/ModuleImages.h"
#include "update/FirmwareImageCheck.h"
#include "update/UpdateWorkflow.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace dorva::sim
{

namespace
{
// Sent as the changes field of the firmware information, so it is kept on one line; a '|' in it
// would add a field, because that value is joined with '|'.
const juce::String announcedChanges ("- Bugs corrections - Multiple improvements - Faster start-up");

// A known product: its key count, connectionKind 0 for the USB models and 1 for the Sky ones, and
// whether it is the first generation.
struct ProductInfo
{
    int keys;
    int connectionKind;
    bool firstGeneration = false;
};

// Fills info only for the five names, matched exactly and case-sensitively; any other name returns
// false and leaves info unchanged.
bool productInfo (const juce::String& product, ProductInfo& info)
{
    if (product == "Dorva") // the first generation, also what a boot loader up to 1.5 is taken for
        info = { 25, 0, true };
    else if (product == "Dorva25")
        info = { 25, 0 };
    else if (product == "Dorva37")
        info = { 37, 0 };
    else if (product == "Dorva25-Sky")
        info = { 25, 1 };
    else if (product == "Dorva37-Sky")
        info = { 37, 1 };
    else
        return false;
    return true;
}

// The first generation wins over keys and connection, a nonzero connectionKind picks a Sky model,
// and any key count other than 37 is taken as 25.
KeyboardSimulator::Model modelOf (const ProductInfo& p)
{
    if (p.firstGeneration)
        return KeyboardSimulator::Model::Dorva;
    if (p.connectionKind != 0)
        return p.keys == 37 ? KeyboardSimulator::Model::DorvaSky37 : KeyboardSimulator::Model::DorvaSky25;
    return p.keys == 37 ? KeyboardSimulator::Model::Dorva37Usb : KeyboardSimulator::Model::Dorva25Usb;
}
} // namespace

// Looks the name up in the table by exact, case-sensitive match, e.g. "stall" gives Fault::stall
// but "Stall" returns false. On no match, fault is left untouched.
bool LocalUpdateServer::faultFromName (const juce::String& name, Fault& fault)
{
    const std::pair<const char*, Fault> names[] = { { "none", Fault::none },         { "refused", Fault::refused },
                                                    { "slow", Fault::slow },         { "truncated", Fault::truncated },
                                                    { "altered", Fault::altered },   { "empty", Fault::empty },
                                                    { "error-page", Fault::errorPage },
                                                    { "oversized", Fault::oversized },
                                                    { "stall", Fault::stall },
                                                    { "trickle", Fault::trickle } };
    for (const auto& n : names)
        if (name == n.first)
        {
            fault = n.second;
            return true;
        }
    return false;
}

// The handler lambdas hold a raw pointer to this state, so it must outlive the server thread; the
// destructor's stop() joins that thread before impl is destroyed.
struct LocalUpdateServer::Impl
{
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Set by the listening thread when listen_after_bind returns, so start() can stop waiting if
    // listening ends before the server reports running.
    std::atomic<bool> listenEnded { false };
    // Guards every field that both the caller and the handlers touch, the log included; it is
    // mutable so that const readers can take it.
    mutable std::mutex lock;
    Fault fault = Fault::none;
    std::string faultPath;
    std::string redirectLocation, redirectPath;
    float latestVersion = 2.4f;
    juce::String announcedVersionText;
    // Stalled and trickling replies wait on this; stop() wakes them so the server can end.
    std::condition_variable stopWake;
    // Read and written only under lock, so a reply cannot test it and then miss stop()'s notify.
    bool stopping = false;
    bool mustUpdate = false, newVersion = false;
    std::map<juce::String, juce::String> productNames;
    std::set<juce::String> refusedUsers;
    juce::String changes { "Dorva firmware changes\n\nV2.4\n- Bugs corrections\n- Multiple improvements\n" };
    std::vector<Request> log;

    // Returns the fault when no path part is set or the path contains it, otherwise none. E.g.
    // with faultPath "download", /fwUpgrader/downloadFirmware.php gets the fault and
    // /fwUpgrader/checkNewFirmware.php does not.
    Fault faultFor (const std::string& path) const
    {
        const std::lock_guard<std::mutex> l (lock);
        return faultPath.empty() || path.find (faultPath) != std::string::npos ? fault : Fault::none;
    }
};

LocalUpdateServer::LocalUpdateServer() : impl (std::make_unique<Impl>()) {}

LocalUpdateServer::~LocalUpdateServer() { stop(); }

// Before start() the port is 0, and after stop() it still names the old port.
juce::String LocalUpdateServer::baseUrl() const { return "http://127.0.0.1:" + juce::String (boundPort) + "/"; }

// Stays true from start() until stop() joins the thread, even if listening ended on its own.
bool LocalUpdateServer::isRunning() const { return impl->thread.joinable(); }

void LocalUpdateServer::setFault (Fault fault, const std::string& pathPart)
{
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        impl->fault = fault;
        impl->faultPath = pathPart;
    }
    // stop() is called only after the lock above is released, because stop() takes the same lock
    // to set stopping.
    if (fault == Fault::refused)
        stop(); // the port stays known, so requests to it are refused
}

void LocalUpdateServer::setRedirect (const juce::String& location, const std::string& pathPart)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->redirectLocation = location.toStdString();
    impl->redirectPath = pathPart;
}

void LocalUpdateServer::setLatestVersion (float version)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->latestVersion = version;
}

void LocalUpdateServer::setAnnouncedVersionText (const juce::String& text)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->announcedVersionText = text;
}

void LocalUpdateServer::setNotices (bool mustUpdate, bool newVersion)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->mustUpdate = mustUpdate;
    impl->newVersion = newVersion;
}

void LocalUpdateServer::setProductName (const juce::String& serial, const juce::String& name)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->productNames[serial] = name;
}

void LocalUpdateServer::refuseUser (const juce::String& serial)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->refusedUsers.insert (serial);
}

void LocalUpdateServer::setChangesText (const juce::String& text)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->changes = text;
}

// Returns a copy taken under the lock, so callers can read it while handlers keep appending.
std::vector<LocalUpdateServer::Request> LocalUpdateServer::requests() const
{
    const std::lock_guard<std::mutex> l (impl->lock);
    return impl->log;
}

// An empty pathPart matches every request. Redirected and faulted requests are counted too,
// because each handler records before it decides its reply.
int LocalUpdateServer::countRequests (const std::string& pathPart) const
{
    int n = 0;
    for (const auto& r : requests())
        n += r.path.find (pathPart) != std::string::npos ? 1 : 0;
    return n;
}

// Builds the image for the product's model at the latest version and the given boot-loader
// version, then balances its byte sum; an unknown product gives an empty image.
std::vector<uint8_t> LocalUpdateServer::imageFor (const juce::String& product, float bootLoaderVersion) const
{
    ProductInfo p {};
    if (! productInfo (product, p))
        return {};
    float version;
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        version = impl->latestVersion;
    }
    auto image = firmware::buildImage (modelOf (p), version, bootLoaderVersion);

    // One spare byte below the tag makes the byte sum the program's fixed checksum of the model.
    const int wanted = FirmwareUpdateWorkflow::fixedChecksum (p.keys, p.connectionKind);
    auto& balance = image[firmwareimage::tagOffset - 1];
    // Zeroed first so that the byte's old value is left out of the sum computed next.
    balance = 0;
    // Worked: if the sum with this byte at zero ends in 0x30 and wanted ends in 0x10, the byte
    // becomes 0xE0 and the new sum ends in 0x10, the low eight bits of wanted.
    balance = (uint8_t) ((wanted - firmwareimage::byteSum (image.data(), image.size())) & 0xFF);
    return image;
}

std::vector<uint8_t> LocalUpdateServer::moduleImageFor (const juce::String& product) const
{
    ProductInfo p {};
    // Only products with a nonzero connectionKind, the Sky models, get a module image; the first
    // generation and the USB models get an empty one.
    if (! productInfo (product, p) || p.connectionKind == 0)
        return {};
    // Major 1 and minor 6, which matches moduleVersion.
    return makeModuleImage (p.keys, 1, 6);
}

bool LocalUpdateServer::start()
{
    // A second call while running keeps the current server and port.
    if (isRunning())
        return true;
    impl->server = std::make_unique<httplib::Server>(); // a stopped server cannot listen again
    auto& s = *impl->server;
    auto* state = impl.get();

    // Logs every request before any redirect or fault decides the reply. When a query parameter
    // repeats, the later value overwrites the earlier one in r.params.
    auto record = [state] (const httplib::Request& req)
    {
        Request r;
        r.path = req.path;
        r.target = req.target;
        for (const auto& [k, v] : req.params)
            r.params[k] = v;
        const std::lock_guard<std::mutex> l (state->lock);
        state->log.push_back (std::move (r));
    };

    // Faults that replace any reply; true when the reply was replaced.
    auto faulted = [this, state] (const httplib::Request& req, httplib::Response& res)
    {
        {
            const std::lock_guard<std::mutex> l (state->lock);
            // A redirect takes precedence over every fault. It is read under the lock because
            // setRedirect may change it at any time.
            if (! state->redirectLocation.empty()
                && (state->redirectPath.empty() || req.path.find (state->redirectPath) != std::string::npos))
            {
                auto location = juce::String (state->redirectLocation);
                location = location.replace ("{target}", juce::String (req.target).trimCharactersAtStart ("/"));
                res.status = 302;
                res.set_header ("Location", location.toStdString());
                return true;
            }
        }
        // Read after the lock above is released, since faultFor takes the same non-recursive mutex
        // itself.
        const auto fault = state->faultFor (req.path);
        // Slow only delays the reply and then falls through to return false, so the handler
        // answers normally afterwards.
        if (fault == Fault::slow)
            std::this_thread::sleep_for (std::chrono::milliseconds (slowDelayMs));
        if (fault == Fault::empty)
        {
            res.set_content ("", "text/plain");
            return true;
        }
        if (fault == Fault::errorPage)
        {
            res.status = 500;
            res.set_content ("<html><head><title>500 Internal Server Error</title></head>"
                             "<body><h1>Internal Server Error</h1></body></html>",
                             "text/html");
            return true;
        }
        // Truncated, altered and oversized are applied by the download handler, and stall and
        // trickle by reply.
        return false;
    };

    // Every reply's body goes out here, stalled or trickling when that fault applies.
    auto reply = [this, state] (const httplib::Request& req, httplib::Response& res, const std::string& body,
                                const char* type)
    {
        const auto fault = state->faultFor (req.path);
        if (fault != Fault::stall && fault != Fault::trickle)
        {
            res.set_content (body, type);
            return;
        }
        // Copied so the provider, which does not capture this, keeps the values that were in force
        // when the reply began.
        const size_t stallAt = stallBytes;
        // One byte is sent per gap. A rate of 100 gives 10 ms, a rate of 0 is treated as 1 and
        // gives 1000 ms, and any rate above 1000 gives the 1 ms floor.
        const int gapMs = juce::jmax (1, 1000 / juce::jmax (1, trickleBytesPerSecond));
        // The body is captured by value, so it outlives this handler while the provider sends it
        // piece by piece.
        res.set_content_provider (body.size(), type, [state, body, fault, stallAt, gapMs] (size_t offset, size_t, httplib::DataSink& sink)
        {
            std::unique_lock<std::mutex> l (state->lock);
            if (fault == Fault::stall)
            {
                // The first call writes up to stallAt bytes at once, e.g. 64 bytes of a 500-byte
                // body, or all of a 40-byte one.
                if (offset < stallAt && offset < body.size())
                {
                    l.unlock();
                    sink.write (body.data() + offset, std::min (stallAt, body.size()) - offset);
                    return true;
                }
                // Once that part is out, the next call blocks until stop() sets stopping, and
                // returning false then ends the reply without the rest.
                state->stopWake.wait (l, [state] { return state->stopping; });
                return false;
            }
            // Each call waits one gap and ends the reply early if stop() arrives meanwhile;
            // otherwise it sends a single byte.
            if (state->stopWake.wait_for (l, std::chrono::milliseconds (gapMs), [state] { return state->stopping; }))
                return false;
            // The lock is dropped before writing so that a slow socket holds up neither the
            // setters nor other replies.
            l.unlock();
            sink.write (body.data() + offset, 1);
            return true;
        });
    };

    // A missing parameter gives an empty string, and so an empty juce::String.
    auto param = [] (const httplib::Request& req, const char* key)
    { return juce::String (req.get_param_value (key)); };

    // Answers with one hidden input whose value is "version|name|changes|size|sum"; size and sum
    // are those of the image built for the same product and boot-loader version.
    s.Get ("/fwUpgrader/checkNewFirmware.php", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        if (faulted (req, res))
            return;
        const auto product = param (req, "prod");
        const float bl = param (req, "blVersion").getFloatValue();
        ProductInfo p {};
        juce::String value ("0.0|none|none|0|0"); // nothing for this product
        // bleFw "1" asks for the module and "0" for the keyboard firmware. A missing or other
        // value, or an unknown product, keeps the empty answer.
        if (param (req, "bleFw") == "1")
        {
            // The Bluetooth module's firmware, for the Sky models only.
            const auto image = moduleImageFor (product);
            if (! image.empty())
                value = juce::String::formatted ("%.1f", (double) moduleVersion) + "|DorvaBle-Prod|fix the issue of midi status|"
                        + juce::String ((int) image.size()) + "|"
                        + juce::String ((int) firmwareimage::byteSum (image.data(), image.size()));
        }
        else if (param (req, "bleFw") == "0" && productInfo (product, p))
        {
            // Built only to report its size and byte sum.
            const auto image = imageFor (product, bl);
            float version;
            {
                const std::lock_guard<std::mutex> l (state->lock);
                version = state->latestVersion;
            }
            juce::String versionField;
            {
                const std::lock_guard<std::mutex> l (state->lock);
                versionField = state->announcedVersionText;
            }
            // E.g. latest version 2.4 with no announced text gives "2.4"; any announced text is
            // sent exactly as set.
            if (versionField.isEmpty())
                versionField = juce::String::formatted ("%.1f", (double) version);
            value = versionField + "|DorvaFw-Prod|" + announcedChanges + "|" + juce::String ((int) image.size()) + "|"
                    + juce::String ((int) firmwareimage::byteSum (image.data(), image.size()));
        }
        reply (req, res, ("<html><body>\n<input type=\"hidden\" id=\"newFwInfos\" value=\"" + value
                          + "\" />\n</body></html>\n").toStdString(),
                         "text/html");
    });

    // Sends an image only when the request matches what the information page announced. Each
    // refusal is a plain-text error string sent through reply, so stall and trickle still apply to
    // it.
    s.Get ("/fwUpgrader/downloadFirmware.php", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        if (faulted (req, res))
            return;
        const auto product = param (req, "prod");
        const bool module = param (req, "bleFw") == "1";
        auto image = module ? moduleImageFor (product) : imageFor (product, param (req, "blVersion").getFloatValue());
        bool refusedUser;
        float version;
        {
            const std::lock_guard<std::mutex> l (state->lock);
            refusedUser = state->refusedUsers.count (param (req, "serialNb")) > 0;
            version = module ? moduleVersion : state->latestVersion;
        }
        // Checked in order: first a refused serial, then an empty image or a newFwVersion other
        // than the current "%.1f" version, then a newFwLenght other than the image size. The first
        // check that fails sets the message.
        std::string refusal;
        if (refusedUser)
            refusal = "ERROR:FILE_USER_DOES_NOT_EXIST_ON_SERVER";
        else if (image.empty()
                 || param (req, "newFwVersion") != juce::String::formatted ("%.1f", (double) version))
            refusal = "ERROR:FILE_FW_DOES_NOT_EXIST_ON_SERVER";
        else if (param (req, "newFwLenght").getIntValue() != (int) image.size())
            refusal = "ERROR:FILE_UNEXPECTED_FW_SIZE_ON_SERVER";
        if (! refusal.empty())
        {
            reply (req, res, refusal, "text/plain");
            return;
        }
        // Image faults are applied after the checks, so the requested length is compared with the
        // intact image.
        const auto fault = state->faultFor (req.path);
        // Truncated drops the last 100 bytes, altered XORs the middle byte with 0x5A, and
        // oversized pads with 0xFF to a fixed length for each image kind.
        if (fault == Fault::truncated)
            image.resize (image.size() - 100);
        else if (fault == Fault::altered)
            image[image.size() / 2] ^= 0x5A;
        else if (fault == Fault::oversized)
            image.resize (module ? 0x40100 : 0xC100, 0xFF);
        reply (req, res, std::string (image.begin(), image.end()), "application/octet-stream");
    });

    // Answers with both notice flags as hidden inputs, each "yes" or "no".
    s.Get ("/iosApp/simpleLogFromApp.php", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        if (faulted (req, res))
            return;
        bool must, fresh;
        {
            const std::lock_guard<std::mutex> l (state->lock);
            must = state->mustUpdate;
            fresh = state->newVersion;
        }
        reply (req, res, std::string ("<html><body>\n<input type=\"hidden\" id=\"mustUpdateApp\" value=\"")
                             + (must ? "yes" : "no") + "\" />\n<input type=\"hidden\" id=\"newAppAvailable\" value=\""
                             + (fresh ? "yes" : "no") + "\" />\n</body></html>\n",
                         "text/html");
    });

    // Returns the name set for this serial number, or an empty body for an unknown one.
    s.Get ("/iosApp/getProdNameFromSerial.php", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        if (faulted (req, res))
            return;
        juce::String name;
        {
            const std::lock_guard<std::mutex> l (state->lock);
            const auto it = state->productNames.find (param (req, "serialNb"));
            if (it != state->productNames.end())
                name = it->second;
        }
        reply (req, res, name.toStdString(), "text/plain");
    });

    // Makes a handler for a fixed text; an empty text means the changes set by setChangesText,
    // read at request time so that later changes show.
    auto textFile = [=] (const juce::String& body)
    {
        return [=] (const httplib::Request& req, httplib::Response& res)
        {
            record (req);
            if (faulted (req, res))
                return;
            juce::String text = body;
            if (text.isEmpty())
            {
                const std::lock_guard<std::mutex> l (state->lock);
                text = state->changes;
            }
            reply (req, res, text.toStdString(), "text/plain");
        };
    };
    s.Get ("/fwUpgrader/FwAppChangesLog.txt", textFile ({}));
    s.Get ("/fwUpgrader/FwBluetoothChangesLog.txt", textFile ("Dorva Bluetooth firmware changes\n"));
    // Registered twice, once with a literal trailing space and once with "%20".
    s.Get ("/fwUpgrader/BTfwUpgrader.txt ", textFile ("Bluetooth firmware update instructions\n"));
    s.Get ("/fwUpgrader/BTfwUpgrader.txt%20", textFile ("Bluetooth firmware update instructions\n"));
    s.Get ("/iosApp/appDoc/appHelp.php", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        if (faulted (req, res))
            return;
        // The appVer and fwVer values are put into the page as received.
        reply (req, res, "<html><body><h1>Dorva Studio help</h1><p>Version " + req.get_param_value ("appVer")
                             + ", firmware " + req.get_param_value ("fwVer") + "</p></body></html>",
                         "text/html");
    });
    // Hops never call faulted, so the redirect and fault settings do not apply to them, but each
    // hop is still recorded.
    s.Get (R"(/hop/(\d+)/(.*))", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        const int left = std::atoi (req.matches[1].str().c_str());
        // The search starts at 5 plus the digit count, which is the slash after N. E.g.
        // "/hop/3/x.php?a=1" finds index 6 and leaves "x.php?a=1", so the query survives each hop.
        const auto rest = req.target.substr (req.target.find ('/', 5 + req.matches[1].str().size()) + 1);
        res.status = 302;
        // N above 1 redirects to N-1, so "/hop/3/..." reaches its target after three redirects.
        res.set_header ("Location", left > 1 ? "/hop/" + std::to_string (left - 1) + "/" + rest : "/" + rest);
    });
    s.Get ("/", [=] (const httplib::Request& req, httplib::Response& res)
    {
        record (req);
        if (faulted (req, res))
            return;
        reply (req, res, "<html><body><h1>Brenna</h1></body></html>", "text/html");
    });

    // A bind failure gives 0 or less here, and start() then returns false without starting a
    // thread.
    boundPort = s.bind_to_any_port ("127.0.0.1");
    if (boundPort <= 0)
        return false;
    // Both flags are reset because an earlier stop() left them set, and a set stopping flag would
    // end stall and trickle replies at once.
    impl->listenEnded = false;
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        impl->stopping = false;
    }
    impl->thread = std::thread ([state]
    {
        // Blocks serving requests until server->stop() is called or listening fails.
        state->server->listen_after_bind();
        state->listenEnded = true;
    });
    // Waits until the server reports running or its thread has ended, so a request sent right
    // after start() returns finds it listening; true is returned in either case.
    while (! s.is_running() && ! impl->listenEnded)
        std::this_thread::yield();
    return true;
}

void LocalUpdateServer::stop()
{
    // Returns at once if the server was never started or is already stopped, so the destructor's
    // call after an explicit stop() does nothing.
    if (impl == nullptr || ! impl->thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        impl->stopping = true;
    }
    impl->stopWake.notify_all();
    impl->server->stop();
    // After the join the thread is no longer joinable, so isRunning() turns false and a later
    // start() builds a new server on a newly bound port.
    impl->thread.join();
}

} // namespace dorva::sim
