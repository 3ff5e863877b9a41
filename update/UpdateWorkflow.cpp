/*
 * Drives the firmware update of a connected keyboard as a state machine. checkNewFirmware asks the
 * server what is available, handleFirmwareInfoReply offers it through the view, and
 * downloadFirmware fetches the image. checkDownloadedFirmware checks the image and, after an
 * optional settings backup, handOverImage passes it to handOver. Each step runs a
 * FileDownloadThread held in slot, and each answer first checks that current still holds the state
 * that started it, so answers after a cancel, a lost keyboard or a closed window are dropped.
 * UsageLog sends the usage log once per connection, and ProductNameLookup asks for a model name by
 * serial number.
 */
#include "update/UpdateWorkflow.h"

#include "link/KeyboardLink.h"
#include "update/BootLoaderProgrammer.h"
#include "update/FirmwareImageCheck.h"

#include <cmath>

namespace dorva
{

namespace
{
// normalise keeps the base URL ending in "/", so a path is simply appended to it.
juce::URL requestUrl (const juce::String& path)
{
    // Built by hand, so the address goes out exactly as written.
    return juce::URL::createWithoutParsing (UpdateServerAddress::baseUrl() + path);
}
} // namespace

FirmwareUpdateWorkflow::FirmwareUpdateWorkflow (KeyboardLink& l, SystemInfo& s, UpdateView& v, juce::Component* o)
    : link (l), system (s), view (v), owner (o)
{
}

FirmwareUpdateWorkflow::~FirmwareUpdateWorkflow()
{
    *alive = false;
    slot.reset();
}

int FirmwareUpdateWorkflow::fixedChecksum (int keyCount, int connectionKind)
{
    // Only connection kinds 0 and 1 with 25 or 37 keys have a fixed value. Anything else gives -1,
    // and handleFirmwareInfoReply then keeps the server's checksum.
    if (connectionKind != 0 && connectionKind != 1)
        return -1;
    if (keyCount == 25)
        return connectionKind == 0 ? 0x3C : 0x96;
    if (keyCount == 37)
        return connectionKind == 0 ? 0x5A : 0xC3;
    return -1;
}

RequestContext FirmwareUpdateWorkflow::requestContextFor (KeyboardLink& link, SystemInfo& system)
{
    RequestContext c;
    c.operatingSystem = system.operatingSystemName();
    c.is64Bit = system.is64Bit();
    c.language = system.userLanguage();
    c.hostName = system.computerName();
    c.macAddresses = system.macAddresses();
    const auto& id = link.identity();
    c.serialNumber = id.serialNumber;
    c.firmwareVersion = id.firmwareVersion;
    c.bootLoaderVersion = id.bootLoaderVersion;
    // The link's map follows the identity in both modes (and the model the user picked for a
    // boot loader that does not name it).
    c.productName = link.isKeyboardConnected() || link.isBootLoaderConnected()
                        ? link.modelName()
                        : RegisterMap::modelNameFor ({ id.firmwareVersion, id.bootLoaderVersion, id.keyCount,
                                                       (uint8_t) (id.connectionKind != 0 ? 1 : 0) });
    return c;
}

bool FirmwareUpdateWorkflow::sameKeyboard() const
{
    // The serial number is compared with serialAtCheck, taken when the check started, so another
    // keyboard plugged in meanwhile does not go on with the update.
    return (link.isKeyboardConnected() || link.isBootLoaderConnected())
           && link.identity().serialNumber == serialAtCheck;
}

UpdateRefusal connectionRefusal (const KeyboardLink& link)
{
    // Bluetooth is refused before keyboards are counted. An empty UpdateRefusal means the update
    // may go ahead.
    if (link.connectedOverBluetooth())
        return { "Firmware update",
                 "The keyboard must be connected to USB to allow firmware update\n\n"
                 "Please disconnect the device from Bluetooth and connect USB cable",
                 Notifier::Icon::Info };
    if (link.attachedKeyboardCount() > 1)
        return { "Firmware update",
                 "Multiple Dorva's are attached to this computer\n\n"
                 "Please keep connected ONLY the device to update and disconnect all others",
                 Notifier::Icon::Info };
    return {};
}

bool FirmwareUpdateWorkflow::isActive() const
{
    // The workflow's own busy states count first. Outside them, it is still active while the
    // link's firmware run is running or awaiting its return.
    switch (current)
    {
        case State::checking:
        case State::asking:
        case State::downloading:
        case State::savingSettings: return true;
        case State::idle:
        case State::handedOver: break;
    }
    return link.isFirmwareUpdateRunning() || (link.firmwareRun().awaitingReturn());
}

bool FirmwareUpdateWorkflow::checkNewFirmware()
{
    const bool normal = link.isKeyboardConnected();
    if (! normal && ! link.isBootLoaderConnected())
    {
        view.updateControlsEnabled();
        return false;
    }
    // The boot-loader gate applies to a keyboard running its firmware only: one in its boot
    // loader (an interrupted update) is always offered the image for its model.
    auto refusal = normal && (double) link.identity().bootLoaderVersion <= 2.01
                       ? UpdateRefusal { "Message", "You already have the latest available firmware",
                                         Notifier::Icon::Warning }
                       : connectionRefusal (link);
    if (refusal.refused())
    {
        view.tell (refusal.title, refusal.text, refusal.icon);
        view.updateControlsEnabled();
        return false;
    }

    // The main firmware's check is shown as a warning from its first line: what follows replaces
    // the keyboard's firmware.
    view.setStatusText ("Checking latest available firmware ... Please wait", StatusTone::warning);
    view.showUpdateProgress();
    view.showCancel (true);

    // This serial number is the one that every later step compares against through sameKeyboard.
    const auto context = requestContext();
    serialAtCheck = context.serialNumber;
    current = State::checking;
    slot.reset();
    slot = std::make_unique<FileDownloadThread> (FileDownloadThread::Kind::firmwareCheck);
    slot->setRequest (requestUrl (updaterequests::firmwareCheckPath (context, false)), owner, 1, true);
    slot->imageDownload = false;
    slot->timeoutSeconds = timeoutSeconds;
    slot->minimumRate = minimumRate;
    // The raw thread pointer lets the callback ask that request whether it shows messages.
    auto* thread = slot.get();
    slot->start ([this, thread] (FileDownloadThread::Result r)
                 { firmwareCheckEnded (std::move (r), thread->showsMessages()); });
    return true;
}

void FirmwareUpdateWorkflow::finishWithStatus (const juce::String& text)
{
    // The texts stay readable on the status line; the controls come back for another try.
    current = State::idle;
    view.showCancel (false);
    view.showOutcome (text, StatusTone::failed);
    view.updateControlsEnabled();
}

void FirmwareUpdateWorkflow::firmwareCheckEnded (FileDownloadThread::Result result, bool showMessages)
{
    if (current != State::checking)
        return; // cancelled, or the keyboard went away
    view.showCancel (false);
    // A server error is reported only while the same keyboard is present. Otherwise
    // handleFirmwareInfoReply finds the keyboard gone and quietly gives the panel back.
    if (result.serverError() && sameKeyboard())
    {
        finishWithStatus (updaterequests::serverErrorText (result.httpStatus));
        return;
    }
    // A reply that broke off or came too slowly reads as no reply.
    handleFirmwareInfoReply (result.usable() ? result.text : juce::String(), showMessages);
}

bool FirmwareUpdateWorkflow::cancelDownload()
{
    // Only the two network states can be cancelled. In asking, savingSettings or handedOver
    // nothing changes, and false is returned.
    if (current != State::checking && current != State::downloading)
        return false;
    current = State::idle;
    if (slot != nullptr)
        slot->cancelRead(); // its delivery finds the workflow idle and is dropped
    view.showCancel (false);
    view.hideUpdateProgress();
    view.updateControlsEnabled();
    return true;
}

void FirmwareUpdateWorkflow::handleFirmwareInfoReply (const juce::String& reply, bool showMessages)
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
        finishWithStatus ("Error while searching latest available firmware\n\nPlease check your Internet connexion");
        return;
    }
    // For a keyboard running its firmware, the server's version and changes are replaced by the
    // fixed ones, and the checksum too when fixedChecksum knows the model. In boot-loader mode the
    // server's values stand.
    if (! link.bootLoaderMode())
    {
        const auto& id = link.identity();
        info.version = fixedVersion;
        info.changes = fixedChanges;
        if (const int sum = fixedChecksum (id.keyCount, id.connectionKind); sum >= 0)
            info.checksum = sum;
    }
    latestFirmware = info;

    // This runs after the fixed values are applied, so fixedVersion itself must pass
    // isUsableVersion. An empty info text or a zero length also means nothing is offered.
    if (! isUsableVersion (info.version) || info.info.isEmpty() || info.changes.isEmpty() || info.length == 0)
    {
        finishWithStatus ("There is no firmware available for the connected keyboard");
        return;
    }

    const float mine = link.identity().firmwareVersion;
    const auto versions = juce::String::formatted ("\n\nYour keyboard firmware is V%.1f\nLatest firmware is V%.1f",
                                                   (double) mine, (double) info.version);
    // With showMessages false, an equal or older latest version gives an empty headline.
    const auto offer = updateOffer (mine, info.version, showMessages, "firmware", versions, info.changes);
    const auto& headline = offer.headline;

    if (headline.isEmpty())
    {
        // Nothing to offer: give the panel back rather than leave it waiting.
        current = State::idle;
        view.hideUpdateProgress();
        view.updateControlsEnabled();
        return;
    }
    view.setStatusText (headline, offer.tone);
    // A keyboard running its firmware has settings that the update replaces; the user is told
    // when they are backed up first.
    const bool keepsSettings = link.isKeyboardConnected() && backUpSettingsBeforeUpdate != nullptr;
    askToUpdate (headline + offer.message + (keepsSettings ? juce::String ("\n\n") + settingsNotice : juce::String()));
}

UpdateOffer updateOffer (float mine, float latest, bool showMessages, const juce::String& what,
                         const juce::String& versions, const juce::String& changes)
{
    // With mine 1.2 and latest 1.3, the update is offered in any case. With mine 1.3 and latest
    // 1.2, or equal versions, an offer to upgrade anyway appears only when showMessages is set.
    if (mine > latest && showMessages)
        return { "You already have a newer " + what + " version than the latest available !",
                 versions + "\n\nWould you like to upgrade it anyway ?", StatusTone::warning };
    if (latest > mine)
        return { "A newer version of firmware is available",
                 versions + "\nWhat's new:\n" + changes + "\nWould you like to upgrade it now ?", StatusTone::good };
    if (latest == mine && showMessages)
        return { "You already have the latest available firmware", versions + "\n\nWould you like to upgrade it anyway ?",
                 StatusTone::notice };
    return {};
}

void FirmwareUpdateWorkflow::askToUpdate (const juce::String& message)
{
    current = State::asking;
    // The callback holds only a weak reference to alive. Once the workflow is destroyed, the token
    // locks to null or reads false, and the callback touches nothing.
    std::weak_ptr<bool> token = alive;
    view.askToUpdate (requestContext().productName + " Firmware", message, [this, token] (bool ok)
    {
        if (auto t = token.lock(); t == nullptr || ! *t || current != State::asking)
            return; // the keyboard went away meanwhile, or the window closed
        if (ok)
        {
            downloadFirmware();
            return;
        }
        current = State::idle;
        view.hideUpdateProgress();
        view.updateControlsEnabled();
    });
}

void FirmwareUpdateWorkflow::downloadFirmware()
{
    // The keyboard is checked again because the answer may come long after the check reply.
    if (! sameKeyboard())
    {
        keyboardGone();
        return;
    }
    const auto path = updaterequests::firmwareDownloadPath (requestContext(), latestFirmware);
    current = State::downloading;
    // An image armed earlier and never programmed must not outlive this download.
    if (! link.isFirmwareUpdateRunning() && link.firmwareRun().firmwareReady())
        link.firmwareRun().cancel();
    view.setStatusText ("Downloading latest firmware file ...", StatusTone::working);
    view.setUpdateProgress (0.0);
    view.showUpdateProgress();
    view.showCancel (true);
    image.clear();
    imageTooLarge = false;
    receivedLength = 0;

    slot.reset();
    slot = std::make_unique<FileDownloadThread> (FileDownloadThread::Kind::firmwareDownload);
    slot->setRequest (requestUrl (path), owner, 1, true);
    slot->imageDownload = true;
    slot->imageLimit = firmwareimage::sizeLimit;
    slot->timeoutSeconds = timeoutSeconds;
    slot->minimumRate = minimumRate;
    // Progress is the bytes received over the announced length, clamped to 0..1: 40000 of 80000
    // shows 0.5. A zero length shows no progress.
    const int expected = latestFirmware.length;
    slot->start ([this] (FileDownloadThread::Result r) { checkDownloadedFirmware (std::move (r)); },
                 [this, expected] (size_t bytes)
                 {
                     if (current == State::downloading && expected > 0)
                         view.setUpdateProgress (juce::jlimit (0.0, 1.0, (double) bytes / expected));
                 });
}

int FirmwareUpdateWorkflow::checkFirmwareImage()
{
    view.setStatusText ("Checking firmware file ... Please wait", StatusTone::plain);
    // An image longer than any valid one was not kept whole: its announced length is still
    // checked first, as for any other image.
    if (imageTooLarge)
        return receivedLength != (size_t) juce::jmax (0, latestFirmware.length) ? (int) firmwareimage::unexpectedSize
                                                                          : (int) firmwareimage::sizeOutOfRange;
    return firmwareimage::checkFirmwareImage (image.data(), image.size(), latestFirmware,
                                              link.identity().bootLoaderVersion);
}

void FirmwareUpdateWorkflow::showDownloadError (int code)
{
    view.showOutcome (firmwareimage::errorText (code, latestFirmware.length, (int) receivedLength),
                      StatusTone::failed);
}

void FirmwareUpdateWorkflow::checkDownloadedFirmware (FileDownloadThread::Result download)
{
    if (current != State::downloading)
        return; // cancelled, or the keyboard went away
    view.showCancel (false);
    if (download.serverError())
    {
        finishWithStatus (updaterequests::serverErrorText (download.httpStatus));
        return;
    }
    image = std::move (download.bytes);
    imageTooLarge = download.tooLarge;
    // A too-large image was not kept whole, so the length reported by the download replaces the
    // buffer size.
    receivedLength = download.tooLarge ? download.receivedLength : image.size();
    // A download that broke off, ran too slowly or never connected: the connection failed.
    const int code = download.usable() ? checkFirmwareImage() : (int) firmwareimage::noConnection;
    // On any failure the workflow goes idle, and the error text names the announced and received
    // lengths.
    if (code != firmwareimage::good)
    {
        current = State::idle;
        showDownloadError (code);
        view.updateControlsEnabled();
        return;
    }
    // The keyboard is checked only after the image passes, so a bad download is reported even when
    // the keyboard has left.
    if (! sameKeyboard())
    {
        keyboardGone();
        return;
    }

    view.setStatusText ("File successfully checked", StatusTone::good);
    view.setUpdateProgress (0.0);
    // Without a backup step the image goes straight to handOver. With one, the workflow waits in
    // savingSettings until the backup answers.
    if (! backUpSettingsBeforeUpdate)
    {
        handOverImage();
        return;
    }
    current = State::savingSettings;
    std::weak_ptr<bool> token = alive;
    backUpSettingsBeforeUpdate ([this, token] (bool carryOn)
    {
        if (auto t = token.lock(); t == nullptr || ! *t || current != State::savingSettings)
            return;
        // The keyboard is checked once more, since the backup may take a while.
        if (carryOn && sameKeyboard())
        {
            handOverImage();
            return;
        }
        current = State::idle;
        view.hideUpdateProgress();
        view.updateControlsEnabled();
    });
}

void FirmwareUpdateWorkflow::handOverImage()
{
    current = State::handedOver;
    // A missing handOver counts as keyboardNotFound. Any nonzero result is a failure, and only the
    // last line of its error text is shown.
    handOverResult = handOver ? handOver (image, serialAtCheck) : (int) sysex::status::keyboardNotFound;
    if (handOverResult != 0)
    {
        // The run could not even start: say so and give the controls back.
        current = State::idle;
        view.showOutcome ("ERROR WHILE UPGRADING DORVA\n" + sysex::errorText (handOverResult).fromLastOccurrenceOf ("\n", false, false),
                          StatusTone::failed);
        view.updateControlsEnabled();
    }
}

void FirmwareUpdateWorkflow::keyboardGone()
{
    // After the hand-over, the link's run carries the update, so a lost keyboard is not handled
    // here.
    if (current == State::idle || current == State::handedOver)
        return;
    current = State::idle;
    slot.reset();
    view.showCancel (false);
    view.hideUpdateProgress();
    view.updateControlsEnabled();
}

// ---------------------------------------------------------------------------------------------

void UsageLog::send (const RequestContext& context, bool keyboardConnected)
{
    // The log goes out at most once per connection. pending blocks a second request while one
    // runs, and done blocks any further request until connectionLost clears both flags.
    if (! keyboardConnected || logRequestPending || logRequestDone)
        return;
    logRequestPending = true;
    slot.reset();
    slot = std::make_unique<FileDownloadThread> (FileDownloadThread::Kind::usageLog);
    // This request uses the juce::URL that usageLogUrl builds on the current base URL.
    slot->setRequest (updaterequests::usageLogUrl (UpdateServerAddress::baseUrl(), context), owner, 1, false);
    slot->timeoutSeconds = timeoutSeconds;
    slot->minimumRate = minimumRate;
    // A server error or a broken reply is silent: the next full read sends the log again.
    slot->start ([this] (FileDownloadThread::Result r) { handleAppInfoReply (r.usable() ? r.text : juce::String()); });
}

void UsageLog::handleAppInfoReply (const juce::String& reply)
{
    if (reply.isEmpty())
    {
        logRequestPending = false; // the next full read tries again
        return;
    }
    // Any notice is shown, and done is then set whether or not there was one.
    const auto notice = updaterequests::noticeIn (reply);
    if (notice != updaterequests::AppNotice::none)
        boxes.show (updaterequests::noticeTitle, updaterequests::noticeText (notice), Notifier::Icon::Warning);
    logRequestDone = true;
    logRequestPending = false;
}

void UsageLog::connectionLost()
{
    // Dropping the request and both flags lets the next connection send the log again.
    slot.reset();
    logRequestPending = logRequestDone = false;
}

// ---------------------------------------------------------------------------------------------

void ProductNameLookup::lookUp (const juce::String& serialNumber, Answer answer)
{
    // A new lookup replaces any earlier one, and no owner component is given to the request.
    slot.reset();
    slot = std::make_unique<FileDownloadThread> (FileDownloadThread::Kind::productName);
    slot->setRequest (requestUrl (updaterequests::productNamePath (serialNumber)), nullptr, 1, false);
    slot->timeoutSeconds = timeoutSeconds;
    slot->start ([answer = std::move (answer)] (FileDownloadThread::Result r)
                 {
                     // The answer may be empty. An unusable reply gives the fixed unknown name
                     // instead of an empty string.
                     if (answer)
                         answer (r.usable() ? r.text : juce::String (updaterequests::unknownProductName));
                 });
}

} // namespace dorva
