/*
 * Takes a Bluetooth-module update from the server check to the start of programming. It works as a
 * state machine on the message thread. checkNewBluetoothFirmware starts a check download.
 * bluetoothCheckEnded passes the reply to handleBluetoothFirmwareInfoReply, which asks the user. A
 * yes starts downloadBluetoothFirmware, whose result reaches checkDownloadedBluetoothFirmware;
 * that method checks the image and arms the link's module run with it. Each delivery that arrives
 * later first compares `current` with the state it expects, so a cancel or a lost keyboard (both
 * set idle) makes it drop. `slot` holds the single download thread, and `alive` tells the
 * confirmation callback whether the workflow still exists.
 */
#include "update/BluetoothUpdateWorkflow.h"

#include "link/KeyboardLink.h"
#include "update/BluetoothProgrammer.h"
#include "update/FirmwareImageCheck.h"
#include "update/UpdateWorkflow.h"

namespace dorva
{

namespace
{
// The base address and the path are joined and used as given, without being split into parts.
juce::URL bluetoothRequestUrl (const juce::String& path)
{
    return juce::URL::createWithoutParsing (UpdateServerAddress::baseUrl() + path);
}
} // namespace

BluetoothUpdateWorkflow::BluetoothUpdateWorkflow (KeyboardLink& l, SystemInfo& s, BluetoothUpdateView& v,
                                                  Notifier& n, juce::Component* o)
    : link (l), system (s), view (v), boxes (n), owner (o)
{
}

// The flag is cleared first so that a confirmation answer arriving after destruction finds its
// weak token dead. Resetting `slot` destroys the download thread here.
BluetoothUpdateWorkflow::~BluetoothUpdateWorkflow()
{
    *alive = false;
    slot.reset();
}

// Only 25 and 37 keys have a known sum. The -1 tells handleBluetoothFirmwareInfoReply to keep the
// checksum the server sent.
int BluetoothUpdateWorkflow::fixedChecksum (int keyCount)
{
    // The byte sums of the version-1.6 module images the update server delivers.
    if (keyCount == 25)
        return 0xB9;
    if (keyCount == 37)
        return 0xDE;
    return -1;
}

RequestContext BluetoothUpdateWorkflow::requestContext() const
{
    return FirmwareUpdateWorkflow::requestContextFor (link, system);
}

// A keyboard reconnected with another serial, or no keyboard at all, counts as gone. serialAtCheck
// is captured when the check starts.
bool BluetoothUpdateWorkflow::sameKeyboard() const
{
    // The module is programmed through the keyboard's normal firmware.
    return link.isKeyboardConnected() && link.identity().serialNumber == serialAtCheck;
}

bool BluetoothUpdateWorkflow::isActive() const
{
    // handedOver is not listed: once the image is armed, activity follows the link's run. A
    // finished run therefore makes the workflow inactive even though `current` stays handedOver.
    return current == State::checking || current == State::asking || current == State::downloading
           || link.isBluetoothUpdateRunning();
}

bool BluetoothUpdateWorkflow::checkNewBluetoothFirmware()
{
    if (! link.isKeyboardConnected())
    {
        view.refreshUpdateControls();
        return false;
    }
    // A refused connection shows its box and leaves the state idle, so no check starts.
    if (const auto refusal = connectionRefusal (link); refusal.refused())
    {
        boxes.show (refusal.title, refusal.text, refusal.icon);
        view.refreshUpdateControls();
        return false;
    }
    view.setStatusText ("Checking latest available Bluetooth firmware ... Please wait", StatusTone::plain);
    view.showUpdateView();
    view.showCancel (true);

    // The serial used for every later sameKeyboard test comes from this same context.
    const auto context = requestContext();
    serialAtCheck = context.serialNumber;
    current = State::checking;
    // The previous thread is destroyed before the new one is built, so at most one download thread
    // exists at a time.
    slot.reset();
    slot = std::make_unique<FileDownloadThread> (FileDownloadThread::Kind::bluetoothCheck);
    slot->setRequest (bluetoothRequestUrl (updaterequests::firmwareCheckPath (context, true)), owner, 1,
                      true);
    slot->imageDownload = false;
    slot->timeoutSeconds = timeoutSeconds;
    slot->minimumRate = minimumRate;
    // The completion callback reads showsMessages from the thread that delivered it, so the
    // check's message choice travels with its result.
    auto* thread = slot.get();
    slot->start ([this, thread] (FileDownloadThread::Result r)
                 { bluetoothCheckEnded (std::move (r), thread->showsMessages()); });
    return true;
}

void BluetoothUpdateWorkflow::bluetoothCheckEnded (FileDownloadThread::Result result, bool showMessages)
{
    if (current != State::checking)
        return; // cancelled, or the keyboard went away
    view.showCancel (false);
    // When the keyboard changed, a server error is not shown. The reply then goes on to
    // handleBluetoothFirmwareInfoReply, whose own keyboard test ends the path through
    // keyboardGone.
    if (result.serverError() && sameKeyboard())
    {
        fail (updaterequests::serverErrorText (result.httpStatus), showMessages);
        return;
    }
    // A reply that broke off or came too slowly reads as no reply.
    handleBluetoothFirmwareInfoReply (result.usable() ? result.text : juce::String(), showMessages);
}

bool BluetoothUpdateWorkflow::cancelDownload()
{
    // The asking state is not cancelled here; the confirmation box's own answer ends it.
    if (current != State::checking && current != State::downloading)
        return false;
    current = State::idle;
    if (slot != nullptr)
        slot->cancelRead(); // its delivery finds the workflow idle and is dropped
    view.showCancel (false);
    view.hideUpdateView();
    view.refreshUpdateControls();
    return true;
}

// With showMessages false the state and the panel are still reset, only without status text or
// box.
void BluetoothUpdateWorkflow::fail (const juce::String& text, bool showMessages)
{
    current = State::idle;
    view.showCancel (false);
    if (showMessages)
    {
        view.setStatusText (text, StatusTone::failed);
        boxes.show ("Error", text, Notifier::Icon::Warning);
    }
    view.hideUpdateView();
    view.refreshUpdateControls();
}

void BluetoothUpdateWorkflow::handleBluetoothFirmwareInfoReply (const juce::String& reply, bool showMessages)
{
    if (current != State::checking)
        return;
    if (! sameKeyboard())
    {
        keyboardGone();
        return;
    }

    FirmwareInfo info;
    if (! updaterequests::parseFirmwareInfo (reply, info))
    {
        fail ("Error while searching latest available Bluetooth firmware\n\nPlease check your Internet connexion",
              showMessages);
        return;
    }
    // In normal firmware the server's version and changes are replaced. For example, a 37-key
    // keyboard gets version 1.6 and checksum 0xDE, whatever the reply said. Other key counts keep
    // the server's checksum.
    if (! link.bootLoaderMode())
    {
        info.version = fixedVersion;
        info.changes = fixedChanges;
        if (const int sum = fixedChecksum (link.registerMap().keyCount()); sum >= 0)
            info.checksum = sum;
    }
    latestBluetooth = info;

    // Every one of these fields must be present: an entry with zero length or no change notes
    // counts as no firmware at all.
    if (! isUsableVersion (info.version) || info.info.isEmpty() || info.changes.isEmpty() || info.length == 0)
    {
        fail ("There is no Bluetooth firmware available for the connected keyboard", showMessages);
        return;
    }

    const float mine = view.moduleFirmwareVersion();
    const auto versions = juce::String::formatted (
        "\n\nYour keyboard Bluetooth firmware is V%.1f\nLatest Bluetooth firmware is V%.1f", (double) mine,
        (double) info.version);
    const auto offer = updateOffer (mine, info.version, showMessages, "Bluetooth firmware", versions, info.changes);
    const auto& headline = offer.headline;

    if (headline.isEmpty())
    {
        // Nothing to offer: give the panel back rather than leave it waiting.
        current = State::idle;
        view.hideUpdateView();
        view.refreshUpdateControls();
        return;
    }
    view.setStatusText (headline, offer.tone);
    askToUpdateBluetooth (headline + offer.message);
}

void BluetoothUpdateWorkflow::askToUpdateBluetooth (const juce::String& message)
{
    current = State::asking;
    // The callback holds only a weak token. If it fails to lock, or `current` has moved on from
    // asking, the answer is ignored.
    std::weak_ptr<bool> token = alive;
    view.askToUpdate (requestContext().productName + " Bluetooth Firmware", message, [this, token] (bool ok)
    {
        if (auto t = token.lock(); t == nullptr || ! *t || current != State::asking)
            return; // the keyboard went away meanwhile, or the window closed
        if (ok)
        {
            downloadBluetoothFirmware();
            return;
        }
        current = State::idle;
        view.hideUpdateView();
        view.refreshUpdateControls();
    });
}

void BluetoothUpdateWorkflow::downloadBluetoothFirmware()
{
    if (! sameKeyboard())
    {
        keyboardGone();
        return;
    }
    const auto path = updaterequests::bluetoothDownloadPath (requestContext(), latestBluetooth);
    current = State::downloading;
    // An image armed earlier and never programmed must not outlive this download.
    auto& run = link.bluetoothRun();
    if (! run.bluetoothUpdateRunning())
        run.setImage ({});
    view.setStatusText ("Downloading latest Bluetooth firmware file ...", StatusTone::working);
    view.setProgress (0.0);
    view.showUpdateView();
    view.showCancel (true);
    // Each download starts from an empty image and zero counts, so nothing from an earlier attempt
    // reaches the check.
    image.clear();
    imageTooLarge = false;
    receivedLength = 0;

    // The download runs on its own thread, so the window and the keyboard link stay responsive.
    slot.reset();
    slot = std::make_unique<FileDownloadThread> (FileDownloadThread::Kind::bluetoothDownload);
    slot->setRequest (bluetoothRequestUrl (path), owner, 1, true);
    slot->imageDownload = true;
    slot->imageLimit = firmwareimage::bluetoothSizeLimit;
    slot->timeoutSeconds = timeoutSeconds;
    slot->minimumRate = minimumRate;
    // The announced length is captured by value for the progress callback. With 12000 of 48000
    // bytes the bar shows 0.25. Extra bytes are capped at 1.0, and a length of zero or less shows
    // no progress.
    const int expected = latestBluetooth.length;
    slot->start ([this] (FileDownloadThread::Result r) { checkDownloadedBluetoothFirmware (std::move (r)); },
                 [this, expected] (size_t bytes)
                 {
                     if (current == State::downloading && expected > 0)
                         view.setProgress (juce::jlimit (0.0, 1.0, (double) bytes / expected));
                 });
}

int BluetoothUpdateWorkflow::checkBluetoothImage()
{
    view.setStatusText ("Checking Bluetooth firmware file ... Please wait", StatusTone::plain);
    // An image longer than any valid one was not kept whole: its announced length is still
    // checked first, as for any other image.
    if (imageTooLarge)
        return receivedLength != (size_t) juce::jmax (0, latestBluetooth.length) ? (int) firmwareimage::unexpectedSize
                                                                          : (int) firmwareimage::sizeOutOfRange;
    return firmwareimage::checkBluetoothImage (image.data(), image.size(), latestBluetooth);
}

void BluetoothUpdateWorkflow::showBluetoothDownloadError (int code)
{
    const auto text = firmwareimage::bluetoothErrorText (code, latestBluetooth.length, (int) receivedLength);
    view.setStatusText (text, StatusTone::failed);
    boxes.show (requestContext().productName + " Error", text, Notifier::Icon::Warning);
}

void BluetoothUpdateWorkflow::checkDownloadedBluetoothFirmware (FileDownloadThread::Result download)
{
    if (current != State::downloading)
        return; // cancelled, or the keyboard went away
    view.showCancel (false);
    if (download.serverError())
    {
        current = State::idle;
        view.hideProgressBar();
        const auto text = updaterequests::serverErrorText (download.httpStatus);
        view.setStatusText (text, StatusTone::failed);
        boxes.show (requestContext().productName + " Error", text, Notifier::Icon::Warning);
        view.refreshUpdateControls();
        return;
    }
    image = std::move (download.bytes);
    imageTooLarge = download.tooLarge;
    // A too-large download was not kept whole, so its full count comes from the thread rather than
    // from the kept bytes.
    receivedLength = download.tooLarge ? download.receivedLength : image.size();
    // A download that broke off, ran too slowly or never connected: the connection failed.
    const int code = download.usable() ? checkBluetoothImage() : (int) firmwareimage::noConnection;
    // A failed check ends the path here, so a bad image is reported before the keyboard is
    // compared.
    if (code != firmwareimage::good)
    {
        current = State::idle;
        view.hideProgressBar();
        showBluetoothDownloadError (code);
        view.refreshUpdateControls();
        return;
    }
    if (! sameKeyboard())
    {
        keyboardGone();
        return;
    }

    view.setStatusText ("File successfully checked", StatusTone::good);
    view.setProgress (0.0);
    auto& run = link.bluetoothRun();
    // This test comes before setImage, so a running main-firmware update never sees this image.
    // The image stays in the workflow.
    if (link.isFirmwareUpdateRunning())
    {
        // One update at a time: the main firmware's run owns the keyboard.
        current = State::idle;
        view.hideProgressBar();
        view.setStatusText ("Another update is running. Please wait until it has finished.", StatusTone::failed);
        view.refreshUpdateControls();
        return;
    }
    // `current` becomes handedOver before the run starts, so from here on keyboardGone leaves
    // everything to the run.
    current = State::handedOver;
    run.setImage (image);
    startResult = run.startBluetoothUpdate();
    // A nonzero result with programmingClosed true is left to the run, and the workflow stays
    // handedOver.
    if (startResult != 0 && ! run.programmingClosed())
    {
        // The run did not start and said nothing (the keyboard is gone): disarm and give the
        // controls back.
        run.setImage ({});
        current = State::idle;
        view.hideUpdateView();
        view.refreshUpdateControls();
    }
}

void BluetoothUpdateWorkflow::keyboardGone()
{
    // Unlike cancelDownload, this destroys the thread outright rather than asking it to stop
    // reading.
    if (current == State::idle || current == State::handedOver)
        return;
    current = State::idle;
    slot.reset();
    view.showCancel (false);
    view.hideUpdateView();
    view.refreshUpdateControls();
}

} // namespace dorva
