// dorva-test-server: the local update server for shell tests, answering every request with a
// redirect, next to a trap: a plain TCP listener on 127.0.0.1 that only counts who connects.
//   dorva-test-server LOCATION
// "{trap}" in LOCATION becomes the trap's port. Prints "server PORT" and "trap PORT", then runs
// until its standard input closes and prints "trap connections: N".

#include "sim/LocalUpdateServer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: dorva-test-server LOCATION\n";
        return 2;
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
    server.setRedirect (juce::String (argv[1]).replace ("{trap}", juce::String (trap.getBoundPort())));
    std::cout << "server " << server.port() << "\ntrap " << trap.getBoundPort() << std::endl;

    std::string line;
    while (std::getline (std::cin, line))
    {
    }
    server.stop();
    stop = true;
    trapThread.join();
    std::cout << "trap connections: " << connections.load() << std::endl;
    return 0;
}
