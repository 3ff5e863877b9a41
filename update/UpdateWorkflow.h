#pragma once

#include "platform/SystemInfo.h"
#include "link/Notifier.h"
#include "link/StatusTone.h"
#include "update/FileDownloadThread.h"
#include "update/UpdateRequests.h"

#include <functional>
#include <memory>
#include <vector>

namespace dorva
{

class KeyboardLink;

// What the firmware update shows: the device panel's status line, progress bar and update view,
// and the confirmation box. The program's device panel implements it; tests and the link tool
// record it.
class UpdateView
{
public:
    virtual ~UpdateView() = default;
    virtual void setStatusText (const juce::String& text, StatusTone tone) = 0;
    virtual void showUpdateProgress() = 0;   // status line and progress bar instead of the presets
    virtual void hideUpdateProgress() = 0;   // back to the presets
    virtual void hideProgressBar() = 0;      // the status line stays
    virtual void setUpdateProgress (double fraction) = 0;
    virtual void updateControlsEnabled() = 0;
    // OK/Cancel box; `answer` runs on the message thread with true for OK.
    virtual void askToUpdate (const juce::String& title, const juce::String& message,
                              std::function<void (bool)> answer) = 0;
    // A message box: why an update cannot start.
    virtual void tell (const juce::String& title, const juce::String& text, Notifier::Icon icon) = 0;
    // The Cancel button of a check or download in progress.
    virtual void showCancel (bool shown) { juce::ignoreUnused (shown); }
    // How a check or download ended, shown while the panel is back to normal (presets and
    // buttons): the status line stays, the progress bar goes.
    virtual void showOutcome (const juce::String& text, StatusTone tone)
    {
        setStatusText (text, tone);
        hideProgressBar();
    }
};

// Why an update cannot start on this keyboard, for every way in (device panel, Bluetooth panel,
// device-selection dialog, tools); an empty title when it may.
struct UpdateRefusal
{
    juce::String title, text;
    Notifier::Icon icon = Notifier::Icon::Info;
    bool refused() const { return text.isNotEmpty(); }
};
// Programming needs USB and a single keyboard attached (the one to update).
UpdateRefusal connectionRefusal (const KeyboardLink& link);

// What a firmware check offers the user: the headline (also the status line, in its tone) and
// the rest of the question. Empty headline: nothing to offer (an older or equal version found
// while messages are off). `what` names the firmware in the newer-version text ("firmware",
// "Bluetooth firmware"); `versions` is the "Your keyboard ... / Latest ..." lines.
struct UpdateOffer
{
    juce::String headline, message;
    StatusTone tone = StatusTone::plain;
};
UpdateOffer updateOffer (float mine, float latest, bool showMessages, const juce::String& what,
                         const juce::String& versions, const juce::String& changes);

// The user's path of a main-firmware update up to the start of programming: ask the server for
// the latest firmware, compare it with the keyboard's, ask the user, download the image, check it
// and hand it to the keyboard link. Runs on the message thread; the network reads run on the
// device panel's one download thread.
class FirmwareUpdateWorkflow
{
public:
    enum class State
    {
        idle,
        checking,
        asking,
        downloading,
        savingSettings, // the image is good; the keyboard's settings are kept before it is replaced
        handedOver
    };

    // The image goes to the link together with the serial number it was checked for; the link
    // answers 0 or a status code.
    using HandOver = std::function<int (std::vector<uint8_t> image, const juce::String& serialNumber)>;

    FirmwareUpdateWorkflow (KeyboardLink& link, SystemInfo& system, UpdateView& view,
                            juce::Component* owner = nullptr);
    ~FirmwareUpdateWorkflow();

    HandOver handOver;
    // The one point before the hand-over, once the image passed its checks: the keyboard's
    // settings are backed up here (the window does it; unset, nothing is kept). It calls
    // `carryOn (true)` to go on with the update or `carryOn (false)` to stop it, now or later, on
    // the message thread.
    using SettingsBackup = std::function<void (std::function<void (bool)> carryOn)>;
    SettingsBackup backUpSettingsBeforeUpdate;
    int timeoutSeconds = FileDownloadThread::defaultTimeoutSeconds;

    // Starts the check, or refuses it with a box (normal-mode keyboards whose boot loader is 2.01
    // or older, Bluetooth connections, several keyboards); false when refused.
    bool checkNewFirmware();
    // From the check to the keyboard's return after programming: the update is not over.
    bool isActive() const;
    // The check's reply arrived (or did not): a server error, a lost connection or the text.
    void firmwareCheckEnded (FileDownloadThread::Result result, bool showMessages);
    void handleFirmwareInfoReply (const juce::String& reply, bool showMessages);
    void askToUpdate (const juce::String& message);
    void downloadFirmware();
    void checkDownloadedFirmware (FileDownloadThread::Result download);
    int checkFirmwareImage();
    void showDownloadError (int code);
    // The keyboard went away or changed before the image was handed over: stop quietly.
    void keyboardGone();
    // The user's Cancel during the check or the download: the read ends, the panel is back to
    // normal at once. False when neither was running.
    bool cancelDownload();
    // The minimum rate of this workflow's requests (tests shorten its window).
    FileDownloadThread::MinimumRate minimumRate;

    State state() const { return current; }
    const FirmwareInfo& latest() const { return latestFirmware; }
    const std::vector<uint8_t>& firmwareImage() const { return image; }
    const FileDownloadThread* thread() const { return slot.get(); }
    int lastHandOverResult() const { return handOverResult; }

    // What the program announces for a keyboard in normal mode, whatever the server says.
    static constexpr float fixedVersion = 2.4f;
    static constexpr const char* fixedChanges = "- Bugs corrections - Multiple improvements";
    // Told before an update of a keyboard in normal mode.
    static constexpr const char* settingsNotice =
        "Your keyboard's settings will return to factory values. A backup of them is kept and will be offered "
        "back once the keyboard has been updated.";
    // The byte sum of the version-2.4 image of each model; -1 when the model has none.
    static int fixedChecksum (int keyCount, int connectionKind);

    RequestContext requestContext() const { return requestContextFor (link, system); }
    // What every request says about this computer and the keyboard the link holds.
    static RequestContext requestContextFor (KeyboardLink& link, SystemInfo& system);

private:
    void finishWithStatus (const juce::String& text);
    void handOverImage();
    bool sameKeyboard() const;

    KeyboardLink& link;
    SystemInfo& system;
    UpdateView& view;
    juce::Component* owner;

    State current = State::idle;
    FirmwareInfo latestFirmware;
    std::vector<uint8_t> image;
    bool imageTooLarge = false;
    size_t receivedLength = 0; // what the download delivered, also past the kept part
    juce::String serialAtCheck;
    int handOverResult = 0;
    std::unique_ptr<FileDownloadThread> slot; // the panel's one download thread
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // for the confirmation box's answer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpdateWorkflow)
};

// The usage log, sent once per connection after the full read; its reply may carry a notice
// about a newer program.
class UsageLog
{
public:
    UsageLog (Notifier& notifier, juce::Component* owner = nullptr) : boxes (notifier), owner (owner) {}

    void send (const RequestContext& context, bool keyboardConnected);
    void handleAppInfoReply (const juce::String& reply);
    void connectionLost(); // the next connection sends the log again

    bool logRequestPending = false, logRequestDone = false;
    int timeoutSeconds = FileDownloadThread::defaultTimeoutSeconds;
    FileDownloadThread::MinimumRate minimumRate;
    const FileDownloadThread* thread() const { return slot.get(); }

private:
    Notifier& boxes;
    juce::Component* owner;
    std::unique_ptr<FileDownloadThread> slot;
};

// The product name the server knows for a serial number, looked up off the message thread.
class ProductNameLookup
{
public:
    using Answer = std::function<void (juce::String productName)>;
    // `answer` runs on the message thread with the name, or "unknwon" when the server could not
    // be reached. A new look-up replaces the one in flight.
    void lookUp (const juce::String& serialNumber, Answer answer);
    bool isRunning() const { return slot != nullptr && slot->isThreadRunning(); }
    int timeoutSeconds = FileDownloadThread::defaultTimeoutSeconds;

private:
    std::unique_ptr<FileDownloadThread> slot;
};

} // namespace dorva
