/*
 * Implements the in-process port layer. plug() records a device under an id with optional input
 * and output names. openInput and openOutput bind the program to the n-th plug that has such a
 * name. Messages go toward the device through Output::send and toward the program through
 * sendToHost. The plug list is guarded by lock and the traffic callback by trafficLock. The
 * delivery queue is guarded by queueLock, and queueChanged signals a new item, a finished delivery
 * or shutdown. In OwnThread mode a worker runs deliveryLoop until the destructor sets quitting.
 */
#include "sim/VirtualMidiPorts.h"

namespace dorva::sim
{

// The program's end of an opened input: the callback is called only between start() and stop(),
// and stop() waits for a running callback to return.
struct VirtualMidiPorts::OpenInput
{
    juce::MidiInputCallback* callback = nullptr;
    std::mutex callLock;
    bool started = false;

    void call (const juce::MidiMessage& message)
    {
        // stop() takes this same mutex, so it cannot return while a delivery is inside the
        // callback, and once started is false no later call reaches the callback.
        const std::lock_guard<std::mutex> guard (callLock);
        if (started && callback != nullptr)
            callback->handleIncomingMidiMessage (nullptr, message);
    }
};

struct VirtualMidiPorts::Plug
{
    int id = 0;
    juce::String inputName, outputName;
    Device* device = nullptr;
    // Cleared by unplug before the plug leaves the list, so an Output that still holds this plug
    // stops delivering to the device.
    bool connected = true;
    // Only the Input and any queued messages own the OpenInput; once they are gone lock() yields
    // null and sendToHost drops the message.
    std::weak_ptr<OpenInput> openInput;
};

class VirtualMidiPorts::Input : public MidiInputPort
{
public:
    explicit Input (std::shared_ptr<OpenInput> s) : state (std::move (s)) {}
    // Stopping here means no callback runs through this input after it is destroyed, even while a
    // queued message still holds its state.
    ~Input() override { stop(); }
    void start() override
    {
        const std::lock_guard<std::mutex> guard (state->callLock);
        state->started = true;
    }
    void stop() override
    {
        const std::lock_guard<std::mutex> guard (state->callLock);
        state->started = false;
    }

private:
    std::shared_ptr<OpenInput> state;
};

class VirtualMidiPorts::Output : public MidiOutputPort
{
public:
    Output (VirtualMidiPorts& p, std::shared_ptr<Plug> pl) : ports (p), plug (std::move (pl)) {}
    void send (const juce::MidiMessage& message) override
    {
        // The device pointer is read under lock but used after the lock is released, so
        // receiveFromHost may call sendToHost, which takes the same non-recursive mutex.
        Device* device = nullptr;
        {
            const std::lock_guard<std::mutex> guard (ports.lock);
            if (plug->connected)
                device = plug->device;
        }
        if (device == nullptr)
            return; // unplugged: the message goes nowhere, as on a real cable
        ports.logTraffic (true, message);
        device->receiveFromHost (message);
    }

private:
    VirtualMidiPorts& ports;
    std::shared_ptr<Plug> plug;
};

VirtualMidiPorts::VirtualMidiPorts (Delivery delivery) : mode (delivery)
{
    // In Immediate mode no thread starts, worker stays unjoinable and the destructor skips the
    // shutdown handshake.
    if (mode == Delivery::OwnThread)
        worker = std::thread ([this] { deliveryLoop(); });
}

VirtualMidiPorts::~VirtualMidiPorts()
{
    if (worker.joinable())
    {
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            // Set under queueLock so the wait predicates in deliveryLoop and flush cannot miss it
            // between checking and sleeping; notify_all then wakes both.
            quitting = true;
        }
        queueChanged.notify_all();
        worker.join();
    }
}

int VirtualMidiPorts::plug (const juce::String& inputName, const juce::String& outputName, Device& device)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto p = std::make_shared<Plug>();
    // Ids start at 1 and only grow, so an id that has been unplugged is never handed out again and
    // stays unknown to isPlugged and sendToHost.
    p->id = nextId++;
    p->inputName = inputName;
    p->outputName = outputName;
    p->device = &device;
    plugs.push_back (p);
    return p->id;
}

void VirtualMidiPorts::unplug (int plugId)
{
    const std::lock_guard<std::mutex> guard (lock);
    for (auto it = plugs.begin(); it != plugs.end(); ++it)
    {
        if ((*it)->id == plugId)
        {
            (*it)->connected = false;
            // Erasing here drops the list's reference only; an Output holding this plug keeps it
            // alive with connected false.
            plugs.erase (it);
            return;
        }
    }
}

bool VirtualMidiPorts::isPlugged (int plugId) const
{
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& p : plugs)
        if (p->id == plugId)
            return true;
    return false;
}

void VirtualMidiPorts::setTrafficLog (TrafficLog log)
{
    const std::lock_guard<std::mutex> guard (trafficLock);
    traffic = std::move (log);
}

void VirtualMidiPorts::logTraffic (bool toDevice, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> guard (trafficLock);
    if (traffic)
        traffic (toDevice, message);
}

void VirtualMidiPorts::sendToHost (int plugId, const juce::MidiMessage& message)
{
    std::shared_ptr<OpenInput> target;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Plugs without an input name never match, and a plug whose input was never opened, or
        // whose Input is gone, yields null from lock().
        for (const auto& p : plugs)
            if (p->id == plugId && p->inputName.isNotEmpty())
                target = p->openInput.lock();
    }
    if (target == nullptr)
        return;
    // Logged only once a live target exists, so messages that are dropped never reach the traffic
    // log.
    logTraffic (false, message);
    if (mode == Delivery::Immediate)
    {
        target->call (message);
        return;
    }
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        // The due time is fixed when the message is sent, so a later setLatency does not move
        // messages that are already queued.
        queue.push_back ({ std::move (target), message, std::chrono::steady_clock::now() + deliveryLatency });
    }
    queueChanged.notify_all();
}

void VirtualMidiPorts::setLatency (std::chrono::microseconds latency)
{
    // Shares queueLock with sendToHost, so each message takes either the old latency or the new
    // one.
    const std::lock_guard<std::mutex> guard (queueLock);
    deliveryLatency = latency;
}

void VirtualMidiPorts::deliveryLoop()
{
    std::unique_lock<std::mutex> guard (queueLock);
    for (;;)
    {
        // Sleeps until there is something to deliver or shutdown is requested; quitting wins even
        // over a non-empty queue.
        queueChanged.wait (guard, [this] { return quitting || ! queue.empty(); });
        if (quitting)
            return;
        // In order, like a cable: the oldest message goes first, once its latency has passed. A
        // sleeping thread wakes up to a few hundred microseconds late on a busy machine, so the last
        // stretch is spun (without the lock): the device answers on time, and what the latency
        // benchmarks measure beyond it is the program's.
        if (const auto due = queue.front().due; std::chrono::steady_clock::now() < due)
        {
            // Worked example: with the front due in 1000 µs, the thread sleeps until 200 µs before
            // due, loops, then spins the last 200 µs.
            constexpr std::chrono::microseconds spun { 200 };
            if (std::chrono::steady_clock::now() < due - spun)
            {
                // Wakes early only for quitting; a new message queued behind this one cannot be
                // due sooner, because all share the same latency unless setLatency changes it.
                queueChanged.wait_until (guard, due - spun, [this] { return quitting; });
            }
            else
            {
                guard.unlock();
                while (std::chrono::steady_clock::now() < due)
                {
                }
                guard.lock();
            }
            // Loops back so quitting is checked again and the front's due time is re-read before
            // delivering.
            continue;
        }
        auto item = std::move (queue.front());
        queue.pop_front();
        // busy covers the time an item is out of the queue but still inside the callback, so
        // flush() cannot return before that delivery has finished.
        busy = true;
        // Delivering without queueLock lets the callback send further messages into the queue
        // without deadlocking on this lock.
        guard.unlock();
        item.target->call (item.message);
        guard.lock();
        busy = false;
        // Wakes flush(), which waits for an empty queue with busy cleared.
        queueChanged.notify_all();
    }
}

void VirtualMidiPorts::flush()
{
    // In Immediate mode sendToHost has already run the callback before returning, so there is
    // nothing to wait for.
    if (mode != Delivery::OwnThread)
        return;
    std::unique_lock<std::mutex> guard (queueLock);
    queueChanged.wait (guard, [this] { return quitting || (queue.empty() && ! busy); });
}

juce::StringArray VirtualMidiPorts::inputNames()
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::StringArray names;
    for (const auto& p : plugs)
        if (p->inputName.isNotEmpty())
            names.add (p->inputName);
    return names;
}

juce::StringArray VirtualMidiPorts::outputNames()
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::StringArray names;
    for (const auto& p : plugs)
        if (p->outputName.isNotEmpty())
            names.add (p->outputName);
    return names;
}

std::unique_ptr<MidiInputPort> VirtualMidiPorts::openInput (int index, juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::mutex> guard (lock);
    int n = 0;
    for (const auto& p : plugs)
    {
        if (p->inputName.isEmpty())
            continue;
        // The index counts only plugs with an input name, in the same order as inputNames().
        // Example: plugs ("A",""), ("","B"), ("C","D") give inputs A = 0 and C = 1.
        if (n++ == index)
        {
            auto state = std::make_shared<OpenInput>();
            state->callback = &callback;
            // Replaces any earlier opened input of this plug; the earlier Input keeps its own
            // state but gets no more messages.
            p->openInput = state;
            return std::make_unique<Input> (state);
        }
    }
    // Null for a negative index or one at or past the number of named inputs.
    return nullptr;
}

std::unique_ptr<MidiOutputPort> VirtualMidiPorts::openOutput (int index)
{
    const std::lock_guard<std::mutex> guard (lock);
    int n = 0;
    for (const auto& p : plugs)
    {
        if (p->outputName.isEmpty())
            continue;
        if (n++ == index)
            return std::make_unique<Output> (*this, p);
    }
    return nullptr;
}

} // namespace dorva::sim
