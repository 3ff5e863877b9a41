/*
 * Builds one request into the caller's buffer: the header, the product byte and the code, then a
 * payload that depends on the code and on the keyboard's firmware and boot loader versions. n
 * counts the code byte plus payload bytes, and the request stands only when size equals the header
 * plus the product byte plus n. Every refusal returns a status before anything is sent. A refused
 * write also leaves the map's explanation in out.refusal.
 */
#include "link/RequestBuilder.h"

#include "link/SysEx.h"

namespace dorva::sysex
{

int buildRequest (const RequestTarget& target, uint8_t code, uint8_t argument, const uint32_t* values,
                  int valueCount, BuiltRequest& out)
{
    const uint8_t product = target.product;
    const auto& ident = target.ident;
    const auto& map = target.map;
    auto& tx = out.bytes;
    tx.fill (0);
    int size = 0;
    // Bytes beyond the buffer are dropped silently; the final size check then returns
    // corruptedSysEx rather than a truncated request.
    auto put = [&tx, &size] (uint8_t b)
    {
        if (size < (int) tx.size())
            tx[(size_t) size++] = b;
    };
    for (auto b : sysex::header)
        put (b);
    put (product);
    put (code & sysex::codeMask);
    out.expectedProduct = product;

    const float fw = ident.firmwareVersion;
    const float bl = ident.bootLoaderVersion;
    int n = 1;

    auto putGuard = [&] (uint8_t forCode)
    {
        for (auto b : sysex::guardBytes (forCode))
            put (b);
    };

    switch (code)
    {
        // The identity request carries product byte 0, and expectedProduct 0xFF lets a reply from
        // any known product answer it.
        case sysex::request::identity:
            tx[sysex::productOffset - 1] = 0;
            out.expectedProduct = 0xFF;
            break;

        case sysex::request::bootStart:
        case sysex::request::bootErase:
        case sysex::request::bootFinish:
        case sysex::request::restartToBootLoader:
        case sysex::request::bluetoothFinish:
            // bluetoothFinish also needs a boot loader newer than bl15. Example: bootErase becomes
            // the code plus three guard bytes, so n = 4.
            if (code == sysex::request::bluetoothFinish && ! (bl > version::bl15))
                return sysex::status::unknownCommand;
            putGuard (code);
            n = 4;
            break;

        case sysex::request::readRegister:
        {
            // Checks run in a fixed order: the index against the map, then the address span, then
            // the length. Each value spans 4 address bytes, so 3 values from address A need A + 12
            // within registerEnd. Because the span is checked first, an oversized count reports an
            // address error, not a length error.
            if (argument >= map.registerCount())
                return sysex::status::wrongParameterAddress;
            const uint32_t address = map.registerAddress (argument);
            if (address + 4u * (uint32_t) juce::jmax (0, valueCount) > sysex::registerEnd)
                return sysex::status::wrongParameterAddress;
            if (valueCount != map.registerLength (argument))
                return sysex::status::wrongParameterLength;
            put ((uint8_t) valueCount);
            uint8_t packed[5];
            sysex::pack32 (address, packed);
            for (auto b : packed)
                put (b);
            // The code, the count and five packed address bytes give n = 7.
            n = 7;
            break;
        }

        case sysex::request::writeRegister:
        {
            const auto check = map.checkRegisterValue (argument, values, valueCount);
            if (check.code != 0)
            {
                out.refusal = check.text;
                return check.code;
            }
            put (argument);
            put ((uint8_t) valueCount);
            const int first = size;
            for (int i = 0; i < valueCount; ++i)
            {
                uint8_t packed[5];
                sysex::pack32 (values[i], packed);
                for (auto b : packed)
                    put (b);
            }
            // The checksum covers only the packed values from `first` on, not the register index
            // or count. Example: 2 values give the code, index, count, 10 value bytes and the
            // checksum, so n = 14.
            put (sysex::checksum (tx.data() + first, (size_t) (size - first)));
            n = 5 * valueCount + 4;
            break;
        }

        case sysex::request::reset:
            // Firmware up to fw125 gets the reset code alone, with n staying 1; newer firmware
            // also receives the argument.
            if (fw > version::fw125)
            {
                put (argument);
                n = 2;
            }
            break;

        case sysex::request::unusedDebug:
            put (argument & 0x7F);
            n = 2;
            break;

        case sysex::request::calibration:
            // Only these two argument values pass, and only with a boot loader newer than bl15.
            if (! (bl > version::bl15 && (argument == 0x33 || argument == 0x44)))
                return sysex::status::unknownCommand;
            put (argument);
            n = 2;
            break;

        case sysex::request::bluetoothStart:
            if (! (bl > version::bl15))
                return sysex::status::unknownCommand;
            put (argument & 0x7F);
            putGuard (code);
            n = 5;
            break;

        case sysex::request::bluetoothStatus:
        case sysex::request::bluetoothConnection:
        {
            if (ident.connectionKind == 2)
            {
                // The module behind a Sky boot loader is asked in the boot loader's own form.
                tx[sysex::productOffset - 1] = sysex::productByteFor (ident.keyCount, true, true);
                // size rewinds to the code's position, so the fixed bytes overwrite the code byte
                // put earlier. expectedProduct stays the target's product.
                size = sysex::codeOffset - 1;
                if (code == sysex::request::bluetoothStatus)
                {
                    for (auto b : { 0x01, 0x00, 0x01 })
                        put ((uint8_t) b);
                    n = 3;
                }
                else
                {
                    for (auto b : { 0x01, 0x02, 0x00, 0x03 })
                        put ((uint8_t) b);
                    n = 4;
                }
            }
            else
            {
                // Otherwise the request is the code alone (n = 1). The product byte changes only
                // when the argument names the module, yet the reply is expected from the module
                // either way.
                if (argument == sysex::product::bluetoothModule)
                    tx[sysex::productOffset - 1] = sysex::product::bluetoothModule;
                out.expectedProduct = sysex::product::bluetoothModule;
            }
            break;
        }

        default:
            // Firmware and Bluetooth data blocks are assembled by the programming sequences.
            return sysex::status::unknownCommand;
    }

    // Example: a register read must reach exactly header.size() + 1 + 7 bytes.
    if (size != (int) sysex::header.size() + 1 + n)
        return sysex::status::corruptedSysEx;
    out.size = size;
    return sysex::status::ok;
}

} // namespace dorva::sysex
