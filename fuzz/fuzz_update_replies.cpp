// The update server's text replies as they arrive, bytes first: the firmware information (main
// and Bluetooth), the usage log's notices and the product-name look-up, all through the one
// conversion the download thread makes; and the server address checked from the same text.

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

    // The address, as the settings file or the command line give it (JUCE has already made text of
    // it then, so it reaches the program only as valid UTF-8).
    const auto address = UpdateServerAddress::normalise (text);
    fuzz::require (address.isEmpty() || address.endsWith ("/"));
    return 0;
}
