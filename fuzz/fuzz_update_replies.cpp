// The update server's text replies as they arrive, bytes first: the firmware information (main
// and Bluetooth), the usage log's notices and the product-name look-up, all through the one
// conversion the download thread makes; and the server address as the settings file or the
// command line give it.

#include "fuzz/FuzzSupport.h"
#include "model/InputText.h"
#include "update/UpdateRequests.h"

#include <cstring>

using namespace dorva;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = updaterequests::replyText (data, size);
    fuzz::require (inputtext::isValidUtf8 (text.toRawUTF8(), std::strlen (text.toRawUTF8())));

    FirmwareInfo info;
    if (updaterequests::parseFirmwareInfo (text, info))
    {
        (void) updaterequests::firmwareDownloadPath ({}, info);
        (void) updaterequests::bluetoothDownloadPath ({}, info);
    }
    (void) updaterequests::noticeText (updaterequests::noticeIn (text));

    // The address as JUCE makes it from a command-line argument: the raw bytes up to a zero byte.
    std::vector<char> argument (data, data + std::min (size, (size_t) 1024));
    argument.push_back (0);
    const auto address = UpdateServerAddress::normalise (juce::String (juce::CharPointer_UTF8 (argument.data())));
    fuzz::require (address.isEmpty() || address.endsWith ("/"));
    return 0;
}
