// dorva-test-server: the local update server for shell tests, optionally answering every request
// with a redirect, next to a trap: a plain TCP listener on 127.0.0.1 that only counts who connects.
//   dorva-test-server [--slow PATH-PART MS] [--print-requests] [LOCATION]
// "{trap}" in LOCATION becomes the trap's port; without LOCATION nothing is redirected. --slow
// holds every reply to a request whose path contains PATH-PART for MS milliseconds before it
// starts (a download that is still under way when a test acts). --print-requests prints
// "request TARGET" for each request as it arrives. Prints "server PORT" and "trap PORT", then runs
// until its standard input closes and prints "trap connections: N".

#include "sim/LocalUpdateServer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

int main (int argc, char** argv)
{
    juce::String location, slowPath;
    int slowMs = 0;
    bool printRequests = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg == "--slow" && i + 2 < argc)
        {
            slowPath = argv[++i];
            slowMs = juce::String (argv[++i]).getIntValue();
        }
        else if (arg == "--print-requests")
            printRequests = true;
        else if (location.isEmpty() && arg.rfind ("--", 0) != 0)
            location = arg;
        else
        {
            std::cerr << "usage: dorva-test-server [--slow PATH-PART MS] [--print-requests] [LOCATION]\n";
            return 2;
        }
    }

    juce::StreamingSocket trap;
    if (!trap.createListener (0, "127.0.0.1"))
    {
        std::cerr << "dorva-test-server: cannot listen\n";
        return 1;
    }
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    std::thread trapThread (
        [&]
        {
            while (!stop)
            {
                if (trap.waitUntilReady (true, 100) == 1)
                    if (std::unique_ptr<juce::StreamingSocket> client{trap.waitForNextConnection()})
                        ++connections;
            }
        });

    dorva::sim::LocalUpdateServer server;
    if (!server.start())
    {
        std::cerr << "dorva-test-server: cannot start the server\n";
        stop = true;
        trapThread.join();
        return 1;
    }
    if (location.isNotEmpty())
        server.setRedirect (location.replace ("{trap}", juce::String (trap.getBoundPort())));
    if (slowPath.isNotEmpty())
    {
        server.slowDelayMs = slowMs;
        server.setFault (dorva::sim::LocalUpdateServer::Fault::slow, slowPath.toStdString());
    }
    std::cout << "server " << server.port() << "\ntrap " << trap.getBoundPort() << std::endl;

    // The server records each request as it arrives (before a slow reply waits); they are printed
    // from that record, a few milliseconds late at most.
    std::thread printer (
        [&]
        {
            size_t printed = 0;
            while (printRequests && !stop)
            {
                const auto requests = server.requests();
                for (; printed < requests.size(); ++printed)
                    std::cout << "request " << requests[printed].target << std::endl;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });

    std::string line;
    while (std::getline (std::cin, line))
    {
    }
    stop = true;
    printer.join();
    server.stop();
    trapThread.join();
    std::cout << "trap connections: " << connections.load() << std::endl;
    return 0;
}
