// The decoders of the Bluetooth module's replies (21, 24, 30) on arbitrary frames, and the texts
// the Bluetooth tab makes from what they decode. The input is the received frame as it is, so a
// read past its end is caught.

#include "fuzz/FuzzSupport.h"
#include "link/BluetoothReplies.h"

using namespace dorva;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const int n = (int) std::min (size, (size_t) 4096);
    if (const auto info = bluetooth::decodeModuleInfo (data, n))
        fuzz::require (info->serial.length() <= 64);
    if (const auto state = bluetooth::decodeConnectionState (data, n))
    {
        (void) bluetooth::intervalRangeText (*state);
        (void) bluetooth::currentIntervalText (*state);
        (void) bluetooth::connectionStatusText (*state, true);
        (void) bluetooth::connectionStatusText (*state, false);
    }
    const auto reply = bluetooth::decodeBootLoaderModuleReply (data, n);
    if (reply.info)
        (void) reply.info->firmware.getFloatValue();
    return 0;
}
