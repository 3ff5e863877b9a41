// dorva-snapshots: the program's message boxes, as the message-box calls of link/Notifier.cpp build
// them with the window's look and feel: each icon, short and long messages, one to three buttons.

#include "sim/MessageBoxPreview.h"
#include "tools/snapshots/Shooter.h"

namespace dorva::snapshots
{

namespace
{
// state becomes part of the file name, as alert_<state>.png. The buttons keep the order they are
// listed in.
struct AlertSnapshotCase
{
    const char* state;
    juce::MessageBoxIconType icon;
    const char* title;
    juce::String message;
    juce::StringArray buttons;
};

// The long message is shared by one warning, one info and one question case, so each icon is shown
// with the same multi-paragraph text.
const char* const alertLongMessage =
    "The keyboard did not confirm the last write.\n\n"
    "Note interval time was not saved to Dorva37 USB: the keyboard answered with status 14 (value out of "
    "range). The tab shows the keyboard's value again.\n\n"
    "Check the USB cable, then try again. If it happens again, save a diagnostic report from the device "
    "tab and send it to support.";
} // namespace

// Each case gets its own preview, and its window is captured at shooter.scale and written as a
// PNG. shooter.written counts only successful writes. A failure does not stop the loop but makes
// the result false.
bool shootAlertStates (Shooter& shooter)
{
    using Icon = juce::MessageBoxIconType;
    const juce::String unsaved =
        "3 assignments were changed but not saved to Dorva37 USB.\n\nSave them to the keyboard before closing?";
    const AlertSnapshotCase cases[] = {
        { "warning-one-line", Icon::WarningIcon, "Dorva37 USB Error", "Timeout", { "OK" } },
        { "warning-long", Icon::WarningIcon, "Dorva37 USB Error", alertLongMessage, { "OK" } },
        { "info-one-line", Icon::InfoIcon, "Dorva Studio", "Preset saved.", { "OK" } },
        { "info-long", Icon::InfoIcon, "Dorva Studio", alertLongMessage, { "OK" } },
        { "info-title-only", Icon::InfoIcon, "Dorva Studio", "", { "OK" } },
        { "question-one-line", Icon::QuestionIcon, "Backup error", "Go on without a backup?", { "OK", "Cancel" } },
        { "question-long", Icon::QuestionIcon, "Firmware update", alertLongMessage, { "OK", "Cancel" } },
        { "question-three-buttons", Icon::QuestionIcon, "Unsaved assignments", unsaved,
          { "Save to keyboard", "Discard", "Cancel" } },
    };

    bool ok = true;
    for (const auto& c : cases)
    {
        // The preview lives only for this iteration, so the window reference is used before it is
        // destroyed.
        sim::MessageBoxPreview preview (c.icon, c.title, c.message, c.buttons);
        auto& alert = preview.window();
        // true clips the snapshot to the window's own bounds.
        const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, shooter.scale);
        if (writePng (image, shooter.folder.getChildFile (juce::String ("alert_") + c.state + ".png")))
            ++shooter.written;
        else
            ok = false;
    }
    return ok;
}

} // namespace dorva::snapshots
