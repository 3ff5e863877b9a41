// The main-firmware image check (the server's refusal texts included) on arbitrary downloads. A
// short header says what the server announced and which boot loader the keyboard has: a flag
// makes the announced length and checksum those of the download, so that the input reaches the
// tag and first-word checks; the rest of the input is the download itself.

#include "fuzz/FuzzSupport.h"
#include "update/FirmwareImageCheck.h"

using namespace dorva;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const float bootLoaders[] = { 1.4f, 1.5f, 1.7f, 2.0f, 2.05f, 0.0f, 100.0f, -3.0f };
    static const float versions[] = { 2.4f, 1.2f, 9.9f, 0.0f, 10.5f, 123456.0f, -1.0f, 1e30f };
    const uint8_t flags = data[0];
    const float bootLoader = bootLoaders[data[1] & 7];
    FirmwareInfo announced;
    announced.version = versions[(data[1] >> 3) & 7];
    const uint8_t* image = data + 4;
    const size_t length = size - 4;
    announced.length = (flags & 1) != 0 ? (int) length : (int) (data[2] << 8 | data[3]) * 4;
    announced.checksum = (flags & 2) != 0 ? firmwareimage::byteSum (image, length) : data[3] - 64;

    // A copy of exactly the download's length, so that any read past its end is caught.
    const std::vector<uint8_t> download (image, image + length);
    const int code = firmwareimage::checkFirmwareImage (download.data(), download.size(), announced, bootLoader);
    fuzz::require (code >= 0 && code <= 9);
    fuzz::require (code != firmwareimage::good || length < firmwareimage::sizeLimit);
    (void) firmwareimage::errorText (code, announced.length, (int) length);
    return 0;
}
