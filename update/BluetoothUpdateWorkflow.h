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

// What the module update shows: the Bluetooth panel's status line, progress bar and update
// controls, and the confirmation box. The window implements it on the Bluetooth panel; tests and
// the link tool record it.
class BluetoothUpdateView
{
public:
    virtual ~BluetoothUpdateView() = default;
    virtual void setStatusText (const juce::String& text, StatusTone tone) = 0;
    virtual void showUpdateView() = 0;   // status line and progress bar
    virtual void hideUpdateView() = 0;   // status line, warning and progress bar hidden
    virtual void hideProgressBar() = 0;  // the status line stays
    virtual void setProgress (double fraction) = 0;
    virtual void refreshUpdateControls() = 0;
    virtual float moduleFirmwareVersion() = 0; // what the module reported; 0 when it has not
    // OK/Cancel box; `answer` runs on the message thread with true for OK.
    virtual void askToUpdate (const juce::String& title, const juce::String& message,
                              std::function<void (bool)> answer) = 0;
    // The Cancel button of a check or download in progress.
    virtual void showCancel (bool shown) { juce::ignoreUnused (shown); }
};

// The user's path of a Bluetooth-module update up to the start of programming: ask the server for
// the latest module firmware, compare it with the module's, ask the user, download the image off
// the message thread, check it and arm the link's module programming run with it. Runs on the
// message thread. It arms only the module run: a main-firmware run is never touched.
class BluetoothUpdateWorkflow
{
public:
    enum class State
    {
        idle,
        checking,
        asking,
        downloading,
        handedOver
    };

    BluetoothUpdateWorkflow (KeyboardLink& link, SystemInfo& system, BluetoothUpdateView& view,
                             Notifier& boxes, juce::Component* owner = nullptr);
    ~BluetoothUpdateWorkflow();

    int timeoutSeconds = FileDownloadThread::defaultTimeoutSeconds;
    FileDownloadThread::MinimumRate minimumRate; // tests shorten its window

    // Starts the check, or refuses it with a box (Bluetooth connections, several keyboards);
    // false when refused.
    bool checkNewBluetoothFirmware();
    // From the check to the end of the module's programming run.
    bool isActive() const;
    // The check's reply arrived (or did not): a server error, a lost connection or the text.
    void bluetoothCheckEnded (FileDownloadThread::Result result, bool showMessages);
    void handleBluetoothFirmwareInfoReply (const juce::String& reply, bool showMessages);
    void askToUpdateBluetooth (const juce::String& message);
    void downloadBluetoothFirmware();
    void checkDownloadedBluetoothFirmware (FileDownloadThread::Result download);
    int checkBluetoothImage();
    void showBluetoothDownloadError (int code);
    // The keyboard went away or changed before the image was handed over: stop quietly.
    void keyboardGone();
    // The user's Cancel during the check or the download: the read ends, the panel is back to
    // normal at once. False when neither was running.
    bool cancelDownload();
    const FileDownloadThread* thread() const { return slot.get(); }

    State state() const { return current; }
    const FirmwareInfo& latest() const { return latestBluetooth; }
    const std::vector<uint8_t>& bluetoothImage() const { return image; }
    int lastStartResult() const { return startResult; }

    // What the program announces for a module whose keyboard runs its normal firmware.
    static constexpr float fixedVersion = 1.6f;
    static constexpr const char* fixedChanges = "fix the issue of midi status";
    // The byte sum of the version-1.6 module image for this key count; -1 for other counts.
    static int fixedChecksum (int keyCount);

private:
    void fail (const juce::String& text, bool showMessages);
    bool sameKeyboard() const;
    RequestContext requestContext() const;

    KeyboardLink& link;
    SystemInfo& system;
    BluetoothUpdateView& view;
    Notifier& boxes;
    juce::Component* owner;

    State current = State::idle;
    FirmwareInfo latestBluetooth;
    std::vector<uint8_t> image;
    bool imageTooLarge = false;
    size_t receivedLength = 0; // what the download delivered, also past the kept part
    juce::String serialAtCheck;
    int startResult = 0;
    std::unique_ptr<FileDownloadThread> slot; // the panel's one download thread
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothUpdateWorkflow)
};

} // namespace dorva
