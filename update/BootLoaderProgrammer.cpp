#include "update/BootLoaderProgrammer.h"

#include "link/SysEx.h"

#include <cmath>

namespace dorva
{

namespace
{
const juce::String successTitle { "DORVA SUCCESSFULLY UPGRADED" };
} // namespace

BootLoaderProgrammer::BootLoaderProgrammer (BootLoaderLink& l) : link (l)
{
    block.reserve (sysex::bufferSize);
}

juce::String BootLoaderProgrammer::errorTextFor (int code)
{
    if (code == noAnswer)
        return sysex::noAnswerText();
    return sysex::errorText (code);
}

void BootLoaderProgrammer::setStatus (const juce::String& text, StatusTone tone)
{
    statusLine = text;
    link.setStatus (text, tone);
}

void BootLoaderProgrammer::disarm()
{
    ready = false;
    armedSerial.clear();
}

// ---------------------------------------------------------------------------------------------

int BootLoaderProgrammer::start (std::vector<uint8_t> checkedImage, const juce::String& forSerial)
{
    if (running)
        return sysex::status::wrongSequence; // one run at a time; the running one goes on

    int refusal = sysex::status::ok;
    if (checkedImage.empty() || checkedImage.size() > largestImage)
        refusal = sysex::status::corruptedSysEx;
    else if (! link.keyboardConnected() && ! link.bootLoaderConnected())
        refusal = sysex::status::keyboardNotFound;
    else if (forSerial.isEmpty() || link.serialNumber() != forSerial)
        refusal = sysex::status::keyboardNotFound; // the image was checked for another keyboard
    if (refusal != sysex::status::ok)
    {
        disarm();
        finishFirmwareUpdate (refusal);
        return refusal;
    }

    programmedVersion = versionInImage (checkedImage);
    firmwareImage = std::move (checkedImage);
    armedSerial = forSerial;
    ready = true;
    offset = 0;
    blocks = 0;
    finishSent = waitingForReturn = returnAwaited = false;

    const bool alreadyInBootLoader = link.bootLoaderConnected();
    int status = restartInBootLoader();
    if (status == sysex::status::ok && alreadyInBootLoader)
    {
        // A run that stopped half way left the state machine where it was: start from the top.
        link.setProgrammingState (1);
        link.showUpdateView();
        status = initBootLoader();
    }
    if (status != sysex::status::ok)
        finishFirmwareUpdate (status);
    return status;
}

int BootLoaderProgrammer::restartInBootLoader()
{
    closed = false;
    if (! link.keyboardConnected() && ! link.bootLoaderConnected())
        return sysex::status::keyboardNotFound;
    running = true;
    link.runStateChanged();
    if (link.bootLoaderConnected())
        return sysex::status::ok; // the caller starts the boot loader itself

    link.stopPolling();
    const int status = link.buildGuardedRequest (sysex::request::restartToBootLoader);
    if (status == sysex::status::ok)
    {
        link.connectionChanged();
        if (link.manualPortMode())
            setStatus ("Waiting Dorva Boot Loader mode ... Please re-scan MIDI IN & OUT devices if required", StatusTone::notice);
        else
            setStatus ("Restarting Dorva in Boot Loader mode ...", StatusTone::plain);
        // The normal ports are about to vanish: that is the restart, not a lost keyboard.
        link.clearConnectionFlags();
        link.showUpdateView();
        link.sendBuiltRequest (restartTicks);
    }
    if (link.manualPortMode())
        manualPortsAgain();
    link.resumePolling();
    return status;
}

int BootLoaderProgrammer::initBootLoader()
{
    setStatus ("Initializing Boot Loader ...", StatusTone::plain);
    const int status = link.buildGuardedRequest (sysex::request::bootStart);
    if (status != sysex::status::ok)
        return status;
    link.sendBuiltRequest (stepTicks);
    return sysex::status::ok;
}

int BootLoaderProgrammer::eraseFlash()
{
    const int status = link.buildGuardedRequest (sysex::request::bootErase);
    if (status != sysex::status::ok)
        return status;
    link.showWarning (true);
    link.setProgress (0.0);
    setStatus ("Erasing flash memory ...", StatusTone::working);
    link.sendBuiltRequest (eraseTicks);
    return sysex::status::ok;
}

int BootLoaderProgrammer::sendNextFirmwareBlock()
{
    const size_t length = firmwareImage.size();
    if (offset >= length)
        return sysex::status::unexpectedDataNumber;

    // Header, product, code, word count, five packed bytes per little-endian word, checksum. A
    // tail shorter than a word is padded with 0xFF (erased flash) rather than read past the end.
    const size_t n = std::min ((size_t) blockBytes, length - offset);
    const int words = (int) ((n + 3) / 4);
    block.clear();
    for (auto b : sysex::header)
        block.push_back (b);
    block.push_back (link.requestProductByte());
    block.push_back (sysex::request::bootData);
    block.push_back ((uint8_t) words);
    const size_t dataStart = block.size();
    for (int w = 0; w < words; ++w)
    {
        uint32_t value = 0;
        for (size_t b = 0; b < 4; ++b)
        {
            const size_t i = offset + (size_t) w * 4 + b;
            value |= uint32_t (i < offset + n ? firmwareImage[i] : 0xFF) << (8 * b);
        }
        uint8_t packed[5];
        sysex::pack32 (value, packed);
        for (auto b : packed)
            block.push_back (b);
    }
    block.push_back (sysex::checksum (block.data() + dataStart, block.size() - dataStart));

    offset += (unsigned int) n;
    ++blocks;
    link.sendAssembled (block.data(), (int) block.size(), sysex::request::bootData, stepTicks);

    // Every second block (and a last one that ends there): the panel is refreshed.
    if ((offset & 0x80) == 0)
    {
        setStatus (juce::String::formatted ("Programming ... %ld/%d", (long) offset, (int) length), StatusTone::working);
        link.setProgress ((double) offset / (double) length);
    }
    return sysex::status::ok;
}

// ---------------------------------------------------------------------------------------------

int BootLoaderProgrammer::acknowledge (const uint8_t* reply, int size)
{
    if (closed)
        return sysex::status::wrongSequence; // the run is over: a late acknowledgement changes nothing

    if (size < 9 || reply[8] != sysex::end)
    {
        finishFirmwareUpdate (sysex::status::corruptedSysEx);
        return sysex::status::corruptedSysEx;
    }
    const int state = link.programmingState();
    if ((reply[sysex::codeOffset] & sysex::bootLoaderBit) == 0 || state == 0)
    {
        finishFirmwareUpdate (sysex::status::wrongSequence);
        return sysex::status::wrongSequence;
    }

    const int status = reply[sysex::payloadOffset];
    if (status != sysex::status::ok && state >= 1 && state <= 4)
    {
        finishFirmwareUpdate (status);
        return status;
    }

    int next = sysex::status::ok;
    switch (state)
    {
        case 1:
            link.setProgrammingState (2);
            next = eraseFlash();
            break;
        case 2:
            offset = 0;
            blocks = 0;
            link.setProgrammingState (3);
            next = sendNextFirmwareBlock();
            break;
        case 3:
            if (offset < firmwareImage.size())
            {
                next = sendNextFirmwareBlock();
            }
            else
            {
                link.setProgrammingState (4);
                next = link.buildGuardedRequest (sysex::request::bootFinish);
                if (next == sysex::status::ok)
                {
                    finishSent = true;
                    link.sendBuiltRequest (stepTicks);
                }
            }
            break;
        case 4: finishFirmwareUpdate (sysex::status::ok); return sysex::status::ok;
        default: return sysex::status::ok;
    }
    // A step that cannot even be built ends the run instead of leaving it waiting forever.
    if (next != sysex::status::ok)
        finishFirmwareUpdate (next);
    return next;
}

void BootLoaderProgrammer::bootLoaderIdentified()
{
    if (! ready)
        return;
    if (! running || link.serialNumber() != armedSerial)
    {
        // Another keyboard's boot loader, or a run that already ended: nothing is programmed.
        finishFirmwareUpdate (sysex::status::keyboardNotFound);
        return;
    }
    link.showUpdateView();
    if (const int status = initBootLoader(); status != sysex::status::ok)
        finishFirmwareUpdate (status);
}

void BootLoaderProgrammer::secondBootLoaderIdentity()
{
    if (running)
        finishFirmwareUpdate (sysex::status::wrongSequence);
}

void BootLoaderProgrammer::normalModeIdentified()
{
    returnAwaited = false;
    if (running && finishSent)
    {
        // The finish acknowledgement was lost, but the keyboard restarted: the firmware it reports
        // tells whether the image was taken.
        const bool updated = link.serialNumber() == armedSerial && programmedVersion > 0.0f
                             && std::abs (link.firmwareVersion() - programmedVersion) < 0.05f;
        keyboardBack = true;
        finishFirmwareUpdate (updated ? sysex::status::ok : sysex::status::notInBootLoader);
        keyboardBack = false;
        returnAwaited = false;
        disarm();
        return;
    }
    // The keyboard came back in normal mode while a run waited for its boot loader: it never
    // restarted (or restarted on its own). The run ends instead of waiting forever.
    if (running)
        finishFirmwareUpdate (sysex::status::notInBootLoader);
    disarm();
}

void BootLoaderProgrammer::waitForReturn (int failure)
{
    // A vanished keyboard stays the reason even when its acknowledgement was also missing.
    if (failure == sysex::status::keyboardNotFound || ! waitingForReturn)
        returnFailure = failure;
    if (waitingForReturn)
        return;
    waitingForReturn = true;
    ticksLeft = returnTicks;
    setStatus ("Waiting for Dorva to restart ...", StatusTone::plain);
}

void BootLoaderProgrammer::replyTimedOut()
{
    if (running && finishSent)
        waitForReturn (noAnswer); // the keyboard may have restarted before it answered
    else if (running)
        finishFirmwareUpdate (noAnswer);
    else
        closed = true;
}

void BootLoaderProgrammer::keyboardLost (bool withReason)
{
    // The manual-port step disconnects on purpose, and so does the user picking ports; only a
    // keyboard that vanished ends the run.
    if (forgetting || ! withReason)
        return;
    if (running && finishSent)
    {
        waitForReturn (sysex::status::keyboardNotFound); // a restart after the finish request, or a pulled cable
        return;
    }
    if (running)
        finishFirmwareUpdate (sysex::status::keyboardNotFound);
    disarm();
}

void BootLoaderProgrammer::cancel()
{
    if (running)
        finishFirmwareUpdate (sysex::status::keyboardNotFound);
    disarm();
}

void BootLoaderProgrammer::tick()
{
    if (ticksLeft <= 0 || --ticksLeft > 0)
        return;
    returnAwaited = false;
    if (running && waitingForReturn)
        finishFirmwareUpdate (returnFailure);
}

float BootLoaderProgrammer::versionInImage (const std::vector<uint8_t>& image)
{
    constexpr size_t tag = 0xBF00;
    if (image.size() < tag + 4)
        return 0.0f;
    const uint8_t* t = image.data() + tag;
    auto digit = [] (uint8_t c) { return c >= '0' && c <= '9'; };
    // Boot loaders up to 1.5: 0, minor, ".", major; newer ones: minor, major, boot-loader digits.
    if (t[0] == 0 && t[2] == '.' && digit (t[1]) && digit (t[3]))
        return (float) (t[3] - '0') + (float) (t[1] - '0') / 10.0f;
    if (digit (t[0]) && digit (t[1]))
        return (float) (t[1] - '0') + (float) (t[0] - '0') / 10.0f;
    return 0.0f;
}

void BootLoaderProgrammer::manualPortsAgain()
{
    link.clearPortLists();
    forgetting = true;
    link.forgetKeyboard();
    forgetting = false;
    link.showUpdateView();
    link.enableRescan();
}

// ---------------------------------------------------------------------------------------------

void BootLoaderProgrammer::finishFirmwareUpdate (int code)
{
    const bool sky = link.skyModel();
    const bool wasRunning = running;
    juce::String status, message;
    if (code == sysex::status::ok)
    {
        const juce::String suffix = sky ? "Switch OFF then ON your Dorva" : "Disconnect USB cable";
        status = successTitle + "\n" + suffix;
        message = successTitle + "\n\n" + suffix;
    }
    else if (running)
    {
        const juce::String suffix = sky ? "Switch OFF then ON your Dorva and try again"
                                        : "Disconnect USB cable and try again";
        status = "ERROR WHILE UPGRADING DORVA\n" + suffix;
        message = "ERROR WHILE UPGRADING DEVICE\n\n" + errorTextFor (code) + "\n\n" + suffix;
    }
    else
    {
        status = "Communication error\nPlease try again";
        int index = 0;
        switch (link.runningTransfer (index))
        {
            case BootLoaderLink::Transfer::FullRead:
                message = "ERROR WHILE READING PARAMETERS " + juce::String (index) + "\n\n";
                break;
            case BootLoaderLink::Transfer::Read:
                message = "ERROR WHILE READING PARAMETER " + juce::String (index) + "\n\n";
                break;
            case BootLoaderLink::Transfer::Write:
                message = "ERROR WHILE UPDATING PARAMETER " + juce::String (index) + "\n\n";
                break;
            case BootLoaderLink::Transfer::None: message = "Error while communicating with the device\n\n"; break;
        }
        message << errorTextFor (code) << "\n\nPlease try again";
    }

    setStatus (status, code == sysex::status::ok ? StatusTone::good : StatusTone::failed);
    link.transferFinished();
    link.postMessage (message, code != sysex::status::ok);

    disarm();
    closed = true;
    running = false;
    finishSent = waitingForReturn = false;
    // A keyboard that took its image restarts; until it is back the update is not over.
    returnAwaited = code == sysex::status::ok && ! keyboardBack;
    ticksLeft = returnAwaited ? returnTicks : 0;
    link.showWarning (false);
    // The controls come back so that the user can try again.
    link.runStateChanged();

    if (code == sysex::status::ok)
    {
        if (auto* settings = link.userSettings())
        {
            settings->removeValue ("devToResetFromFwUpgrade");
            settings->setValue ("devToResetFromFwUpgrade", link.serialNumber());
        }
    }
    // (An image refused before any run started leaves the chosen ports alone.)
    if (link.manualPortMode() && wasRunning && ! keyboardBack)
        manualPortsAgain();
}

} // namespace dorva
