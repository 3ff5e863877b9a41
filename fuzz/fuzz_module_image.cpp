// The Bluetooth module's image check and its version-marker scan on arbitrary downloads; the header
// works as in the main-firmware target.

#include "fuzz/FuzzSupport.h"
#include "update/FirmwareImageCheck.h"

using namespace dorva;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const float versions[] = { 1.6f, 1.5f, 0.0f, 9.9f, 15.15f, -1.0f, 1e30f, 2.0f };
    const uint8_t flags = data[0];
    FirmwareInfo announced;
    announced.version = versions[data[1] & 7];
    const std::vector<uint8_t> download (data + 4, data + size);
    // With flag bit 0 the announced length is the download's own size; otherwise data[2] and
    // data[3] form a 16-bit count times 4, e.g. 0x01, 0x02 gives 258 * 4 = 1032.
    announced.length = (flags & 1) != 0 ? (int) download.size() : (int) (data[2] << 8 | data[3]) * 4;
    // Flag bit 1 makes the checksum match the download, so checks after length and sum are
    // reached.
    announced.checksum = (flags & 2) != 0 ? firmwareimage::byteSum (download.data(), download.size()) : data[3];

    (void) firmwareimage::bluetoothVersionByte (download.data(), download.size());
    const int code = firmwareimage::checkBluetoothImage (download.data(), download.size(), announced);
    // Any download must still give a code in 0 ... 9.
    fuzz::require (code >= 0 && code <= 9);
    (void) firmwareimage::bluetoothErrorText (code, announced.length, (int) download.size());
    return 0;
}
