/*
 * Runs the Bluetooth module's firmware update as a state machine driven by replies over
 * BluetoothProgrammerLink. setImage supplies the checked image and startBluetoothUpdate sends the
 * start request. Each acknowledge then moves on from started to sendingBlocks, sending one
 * nibble-encoded block per ok reply, and then to finishing. finishBluetoothUpdate ends a run after
 * success, error replies, timeouts or a lost keyboard: it reports the result, clears the image and
 * gives the keyboard back. The closed flag makes later replies change nothing.
 */
#include "update/BluetoothProgrammer.h"

#include "link/SysEx.h"

namespace dorva
{

BluetoothProgrammer::BluetoothProgrammer (BluetoothProgrammerLink& l) : link (l) {}

std::vector<uint8_t> BluetoothProgrammer::buildBlock (const std::vector<uint8_t>& image, size_t offset,
                                                      uint8_t product, size_t& advance)
{
    // Header, product, 0x12, count (n + p), the n bytes as low/high nibble pairs, p zero pairs,
    // and the 7-bit sum of every nibble byte.
    const size_t n = offset < image.size() ? std::min ((size_t) blockBytes, image.size() - offset) : 0;
    // Worked example: with 10 bytes left and a larger blockBytes, n is 10 and p is 2. That gives a
    // count byte of 12, 20 nibble bytes plus 4 zero bytes, and an advance of 12, so offset can run
    // past the image's end.
    const size_t p = n % 4;
    std::vector<uint8_t> bytes (sysex::header.begin(), sysex::header.end());
    bytes.push_back (product);
    bytes.push_back (sysex::request::bluetoothData);
    bytes.push_back ((uint8_t) (n + p));
    int sum = 0;
    auto put = [&bytes, &sum] (uint8_t nibble)
    {
        bytes.push_back (nibble);
        sum += nibble;
    };
    for (size_t i = 0; i < n; ++i)
    {
        put ((uint8_t) (image[offset + i] & 0x0F));
        put ((uint8_t) (image[offset + i] >> 4));
    }
    for (size_t i = 0; i < p; ++i)
    {
        put (0);
        put (0);
    }
    // Every nibble is at most 0x0F and the sum is masked to 7 bits, so each data byte stays below
    // 0x80 as SysEx requires.
    bytes.push_back ((uint8_t) (sum & 0x7F));
    advance = n + p;
    return bytes;
}

void BluetoothProgrammer::setImage (std::vector<uint8_t> checkedImage)
{
    image = std::move (checkedImage);
    // An empty image leaves ready false, so the next start ends at once as corrupted.
    ready = ! image.empty();
}

int BluetoothProgrammer::startBluetoothUpdate()
{
    // This is reset before any check so that acknowledge accepts replies again for this run.
    closed = false;
    if (! link.keyboardConnected())
        return sysex::status::keyboardNotFound;
    if (! ready)
    {
        // Never programs an image that did not pass its checks.
        finishBluetoothUpdate (sysex::status::corruptedSysEx);
        return sysex::status::corruptedSysEx;
    }
    running = true;
    link.keyboardUsable (false);
    link.keyboardClaimed();
    programmingState = started;
    blocks = 0;
    const int status = link.buildModuleRequest (sysex::request::bluetoothStart, 1);
    if (status != sysex::status::ok)
    {
        finishBluetoothUpdate (status); // a run that cannot start says so and gives the panels back
        return status;
    }
    link.setBluetoothStatus ("Starting Bluetooth firmware update ...", StatusTone::plain);
    link.showBluetoothWarning (true);
    link.sendBuiltRequest (stepTicks);
    return sysex::status::ok;
}

int BluetoothProgrammer::sendNextBluetoothBlock()
{
    // Older boot loaders get unknownCommand, which acknowledge then turns into a failed run.
    if (link.bootLoaderVersion() < 1.5f)
        return sysex::status::unknownCommand;
    size_t advance = 0;
    const auto bytes = buildBlock (image, offset, link.requestProductByte(), advance);
    // advance is 0 only when offset is already at or past the image's end.
    if (advance == 0)
        return sysex::status::unexpectedDataNumber;
    offset += advance;
    ++blocks;
    link.sendAssembled (bytes.data(), (int) bytes.size(), sysex::request::bluetoothData, stepTicks);
    // Status and progress update only while bit 0x200 of offset is clear, for example at offsets 0
    // to 511 but not 512 to 1023. The min calls keep the shown count at the image size when
    // padding overshoots it.
    if ((offset & 0x200) == 0)
    {
        link.setBluetoothStatus (juce::String::formatted ("Programming ... %ld/%d", (long) std::min (offset, image.size()),
                                                          (int) image.size()),
                                 StatusTone::working);
        link.setBluetoothProgress ((double) std::min (offset, image.size()) / (double) image.size());
    }
    return sysex::status::ok;
}

int BluetoothProgrammer::acknowledge (const uint8_t* reply, int size)
{
    if (closed)
        return sysex::status::wrongSequence; // the run is over: a late acknowledgement changes nothing
    // A reply shorter than 9 bytes, or without the end byte at index 8, aborts the run as
    // corrupted.
    if (size < 9 || reply[8] != sysex::end)
    {
        finishBluetoothUpdate (sysex::status::corruptedSysEx);
        return sysex::status::corruptedSysEx;
    }
    if ((reply[sysex::codeOffset] & sysex::bootLoaderBit) != 0)
    {
        finishBluetoothUpdate (sysex::status::wrongSequence);
        return sysex::status::wrongSequence;
    }
    const int status = reply[sysex::payloadOffset];
    // In started and sendingBlocks, a non-ok status breaks out of the switch and ends the run with
    // that status. In finishing, any status ends the run, and ok ends it as a success.
    switch (programmingState)
    {
        case started:
            if (status != sysex::status::ok)
                break;
            programmingState = sendingBlocks;
            offset = 0;
            if (const int built = sendNextBluetoothBlock(); built != sysex::status::ok)
                finishBluetoothUpdate (built);
            return status;
        case sendingBlocks:
            if (status != sysex::status::ok)
                break;
            if (offset < image.size())
            {
                if (const int built = sendNextBluetoothBlock(); built != sysex::status::ok)
                    finishBluetoothUpdate (built);
            }
            else
            {
                // Every byte has been acknowledged, so the finish request goes out. Its reply then
                // ends the run through the finishing case.
                programmingState = finishing;
                const int built = link.buildModuleRequest (sysex::request::bluetoothFinish, 0);
                if (built != sysex::status::ok)
                    finishBluetoothUpdate (built);
                else
                    link.sendBuiltRequest (stepTicks);
            }
            return status;
        case finishing: break;
        default: return status; // nothing is running
    }
    finishBluetoothUpdate (status);
    return status;
}

void BluetoothProgrammer::replyTimedOut()
{
    // The run ends with a message and the panels come back, rather than staying disabled.
    if (running)
        finishBluetoothUpdate (-1);
}

void BluetoothProgrammer::keyboardLost()
{
    if (running)
        finishBluetoothUpdate (sysex::status::keyboardNotFound);
}

void BluetoothProgrammer::finishBluetoothUpdate (int code)
{
    juce::String message;
    if (code != sysex::status::ok)
    {
        link.setBluetoothStatus ("ERROR WHILE UPGRADING BLUETOOTH IC", StatusTone::failed);
        // Negative codes, such as the -1 from replyTimedOut, mean no reply came, so they get the
        // no-answer text instead of a status description.
        const auto reason = code < 0 ? sysex::noAnswerText() : sysex::errorText (code, true);
        message = "ERROR WHILE UPGRADING BLUETOOTH IC\n\n" + reason + "\n\nPower OFF then ON and try again";
    }
    else
    {
        link.setBluetoothStatus ("BLUETOOTH IC SUCCESSFULLY UPGRADED", StatusTone::good);
        message = "BLUETOOTH IC SUCCESSFULLY UPGRADED";
    }
    closed = true;
    running = false;
    ready = false; // an image serves one run
    image.clear();
    link.showBluetoothWarning (false);
    link.bluetoothUpdateFinished (code == sysex::status::ok, message);
    link.keyboardUsable (true);
    link.keyboardReleased();
}

} // namespace dorva
