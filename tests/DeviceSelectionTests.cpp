// The device-selection dialog and the device panel during a firmware update, in the real window
// content on a simulated rig.

#include "tests/support/WindowRig.h"
#include "app/MainContent.h"
#include "sim/FirmwareImages.h"
#include "sim/SimulatedRig.h"

#include <gtest/gtest.h>

namespace DeviceSelectionTestsFile
{
using namespace dorva;
using namespace dorva::sim;
using Model = KeyboardSimulator::Model;

namespace
{

using Window = test::WindowRig;
} // namespace

TEST (DeviceSelection, LayoutTextsAndContinue)
{
    SimulatedRig rig;
    int continued = 0;
    // The callback counts presses of Continue.
    UserSelectDorvaClass s (*rig.controller, [&] { ++continued; });
    // The dialog is 600 by 400. The four text lines start at x 32 with a width of 536, at y 32,
    // 56, 88 and 272.
    EXPECT_EQ (s.getWidth(), 600);
    EXPECT_EQ (s.getHeight(), 400);

    const char* lines[] = { "An error occured while you upgraded the firmware of your Brenna device",
                            "Please select below the Brenna device which is connected", "The connected device is:",
                            "PLEASE BE SURE TO SELECT THE CORRECT DEVICE !\n" };
    const int lineY[] = { 32, 56, 88, 272 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.lineLabel (i).getText(), lines[i]);
        EXPECT_EQ (s.lineLabel (i).getBounds(), juce::Rectangle<int> (32, lineY[i], 536, 24));
    }

    struct Choice
    {
        const char* name;
        const char* text;
        juce::Rectangle<int> bounds;
    };
    // All four choice rows start at x 144 and step 32 pixels down from y 132. The two Bluetooth
    // rows are wider, 376 against 247, to fit their longer text.
    const Choice choices[] = {
        { "dorva25USBChoice", "Brenna Dorva 25 Keys USB", { 144, 132, 247, 24 } },
        { "dorva25BLEChoice", "Brenna Dorva 25 Keys Sky (Bluetooth model)", { 144, 164, 376, 24 } },
        { "dorva37USBChoice", "Brenna Dorva 37 Keys USB", { 144, 196, 247, 24 } },
        { "dorva37BLEChoice", "Brenna Dorva 37 Keys Sky (Bluetooth model)", { 144, 228, 376, 24 } },
    };
    const juce::String tip ("Please be sure to select the correct connected device !");
    for (int i = 0; i < 4; ++i)
    {
        auto& b = s.choiceButton (i);
        EXPECT_EQ (b.getName(), choices[i].name);
        EXPECT_EQ (b.getButtonText(), choices[i].text);
        EXPECT_EQ (b.getBounds(), choices[i].bounds);
        EXPECT_EQ (b.getTooltip(), tip);
        EXPECT_FALSE (b.getToggleState());
    }
    auto& cont = s.continueButtonComponent();
    EXPECT_EQ (cont.getName(), "continueButton");
    EXPECT_EQ (cont.getButtonText(), "Continue");
    EXPECT_EQ (cont.getBounds(), juce::Rectangle<int> (224, 328, 150, 24));
    EXPECT_EQ (cont.getTooltip(), tip);
    // Continue stays disabled until a model has been chosen.
    EXPECT_FALSE (cont.isEnabled());

    // A click chooses one model only, and Continue goes on with the update.
    s.choiceButton (1).setToggleState (true, juce::dontSendNotification);
    s.buttonClicked (&s.choiceButton (1));
    s.choiceButton (2).setToggleState (true, juce::dontSendNotification);
    s.buttonClicked (&s.choiceButton (2));
    // Choosing button 2 clears button 1, so only one model can be chosen at a time.
    EXPECT_FALSE (s.choiceButton (1).getToggleState());
    EXPECT_TRUE (s.choiceButton (2).getToggleState());
    EXPECT_TRUE (cont.isEnabled());
    s.buttonClicked (&cont);
    EXPECT_EQ (continued, 1);
}

// The product name the server knows picks the row; the choice sets the link's model.
TEST (DeviceSelection, PreselectionFromTheProductName)
{
    struct Case
    {
        const char* name;
        int choice;
        int keys;
        const char* model;
    };
    // Unrecognised names give -1 and leave Continue disabled. For those rows the loop stops before
    // the identity checks, so their keys and model fields are never read.
    const Case cases[] = {
        { "Dorva Sky 37", UserSelectDorvaClass::dorva37Sky, 37, "Dorva Sky 37" },
        { "Dorva37 USB", UserSelectDorvaClass::dorva37Usb, 37, "Dorva37 USB" },
        { "Dorva 25 BT", UserSelectDorvaClass::dorva25Sky, 25, "Dorva Sky 25" },
        { "Dorva25 USB", UserSelectDorvaClass::dorva25Usb, 25, "Dorva25 USB" },
        { "unknwon", -1, 25, nullptr },
        { "Sky 37", -1, 25, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedRig rig;
        // A 25-key USB keyboard in its boot loader gives the controller a connected device whose
        // identity the preselection can then overwrite.
        auto& kb = rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 2.1f), false);
        kb.enterBootLoader();
        ASSERT_TRUE (rig.runUntilIdle());
        UserSelectDorvaClass s (*rig.controller, {});
        s.preselect (c.name);
        EXPECT_EQ (s.chosen(), c.choice);
        EXPECT_EQ (s.continueButtonComponent().isEnabled(), c.choice >= 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (s.choiceButton (i).getToggleState(), i == c.choice);
        if (c.model == nullptr)
            continue;
        EXPECT_EQ (rig.controller->identity().keyCount, c.keys);
        // The Sky choices are the Bluetooth models and set connection kind 2; the USB choices set
        // 0. The 25-key Bluetooth name also becomes the Sky model name rather than staying as
        // given.
        const bool sky = c.choice == UserSelectDorvaClass::dorva25Sky || c.choice == UserSelectDorvaClass::dorva37Sky;
        EXPECT_EQ (rig.controller->identity().connectionKind, sky ? 2 : 0); // the boot-loader flag is set
        EXPECT_EQ (rig.controller->modelName(), c.model);
    }
}

// A boot loader found without a run armed: newer ones open the selection with the looked-up
// name; the first generation goes straight to the update check.
TEST (DeviceSelection, BootLoaderIdentificationBranches)
{
    {
        Window w;
        juce::String askedFor;
        // The lookup stub answers at once, so the name is stored during runUntilIdle.
        w.content->studio().productNameLookup = [&] (const juce::String& serial, auto done)
        {
            askedFor = serial;
            done ("Dorva Sky 37");
        };
        auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (Model::DorvaSky37, 2.1f, 2.1f), false);
        kb.enterBootLoader();
        ASSERT_TRUE (w.rig.runUntilIdle());
        // The serial passed to the lookup is the simulated keyboard's serial number.
        EXPECT_EQ (askedFor, "00112233445566778899AABB");
        // The relay holds the looked-up name and builds the selection dialog only when it receives
        // openCommand.
        auto* relay = w.content->selectionRelay();
        ASSERT_NE (relay, nullptr);
        EXPECT_EQ (relay->getName(), "keyboardChoiceDialog");
        EXPECT_EQ (relay->storedProductName(), "Dorva Sky 37");
        relay->handleCommandMessage (KeyboardChoiceDialog::openCommand);
        ASSERT_NE (relay->selection(), nullptr);
        EXPECT_EQ (relay->selection()->chosen(), UserSelectDorvaClass::dorva37Sky);
        // Preselecting the 37-key Sky row has already set the controller's key count to 37.
        EXPECT_EQ (w.rig.controller->identity().keyCount, 37);

        // Continue runs the check-firmware action: the controls go off for the update check.
        auto& device = *w.content->devicePanel();
        EXPECT_TRUE (device.checkFirmwareButtonComponent().isEnabled());
        // Continue runs the check-firmware action, and it must raise no message box.
        relay->selection()->buttonClicked (&relay->selection()->continueButtonComponent());
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
    }
    {
        Window w; // no lookup: the name is "unknwon" and nothing is preselected
        auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva25Usb, 2.1f, 2.1f), false);
        kb.enterBootLoader();
        ASSERT_TRUE (w.rig.runUntilIdle());
        EXPECT_EQ (w.content->selectionRelay()->storedProductName(), "unknwon");
        w.content->selectionRelay()->handleCommandMessage (KeyboardChoiceDialog::openCommand);
        EXPECT_EQ (w.content->selectionRelay()->selection()->chosen(), -1);
    }
    {
        // The first-generation model stores no product name and goes directly into the checking
        // state.
        Window w; // first generation: the update check runs at once (a boot loader is always offered an image)
        auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva, 1.6f, 1.4f), false);
        kb.enterBootLoader();
        ASSERT_TRUE (w.rig.runUntilIdle());
        EXPECT_EQ (w.content->selectionRelay()->storedProductName(), "");
        EXPECT_TRUE (w.rig.notifier.boxes.empty());
        EXPECT_EQ (w.content->firmwareUpdate()->state(), FirmwareUpdateWorkflow::State::checking);
    }
}

// The device panel follows a run: update view, status line, warning label while it runs, and
// the controls back at the end.
TEST (DeviceSelection, DevicePanelDuringAnUpdate)
{
    for (bool fail : { false, true })
    {
        SCOPED_TRACE (fail ? "first block refused" : "success");
        Window w;
        auto& kb = w.rig.addKeyboard (KeyboardSimulator::Config::of (Model::Dorva37Usb, 2.1f, 2.1f));
        ASSERT_TRUE (w.rig.runUntilIdle());
        auto& device = *w.content->devicePanel();
        if (fail)
            kb.bootLoaderSide().addFault ({ BootLoaderSimulator::Step::Block, 0, BootLoaderSimulator::Trouble::Status, 7 });

        // The image is for a newer firmware than the keyboard's 2.1; a return of 0 means
        // programming started.
        const auto image = firmware::buildImage (Model::Dorva37Usb, 2.4f, 2.1f);
        ASSERT_EQ (w.rig.controller->startFirmwareProgramming (image, w.rig.controller->identity().serialNumber), 0);
        // The status line appears at once and the check button is disabled for the whole run.
        EXPECT_TRUE (device.statusLabelComponent().isVisible());
        EXPECT_EQ (device.statusLabelComponent().getText(), "Restarting Dorva in Boot Loader mode ...");
        EXPECT_FALSE (device.checkFirmwareButtonComponent().isEnabled());

        // At most 10 ticks, stopping early once the run ends either way.
        for (int i = 0; i < 10 && w.rig.controller->isFirmwareUpdateRunning(); ++i)
            w.rig.tick();
        EXPECT_FALSE (device.warningLabelComponent().isVisible());
        // After a failure the user can try again; after a success the update goes on until the
        // keyboard is back.
        EXPECT_EQ (device.checkFirmwareButtonComponent().isEnabled(), fail);
        if (fail)
        {
            EXPECT_EQ (device.statusLabelComponent().getText(), "ERROR WHILE UPGRADING DORVA\nDisconnect USB cable and try again");
            // The status colour separates the outcomes: red on failure, green on success.
            EXPECT_EQ (device.statusLabelComponent().findColour (juce::Label::textColourId), juce::Colour (0xFFDE0000));
        }
        else
        {
            EXPECT_EQ (device.statusLabelComponent().getText(), "DORVA SUCCESSFULLY UPGRADED\nDisconnect USB cable");
            EXPECT_EQ (device.statusLabelComponent().findColour (juce::Label::textColourId), juce::Colour (0xFF009E37));
            // After a success the update still counts as in progress, with progress at 1.0, until
            // the keyboard returns.
            EXPECT_TRUE (w.content->updateInProgress());
            EXPECT_DOUBLE_EQ (device.updateProgress, 1.0);
            // The keyboard back, reset and read: the controls return.
            for (int i = 0; i < 40 && ! (w.rig.controller->isKeyboardConnected() && w.rig.isIdle()); ++i)
                w.rig.tick();
            for (int i = 0; i < 25; ++i)
                w.content->timerCallback();
            EXPECT_FALSE (w.content->updateInProgress());
            EXPECT_TRUE (device.checkFirmwareButtonComponent().isEnabled());
        }
    }
}

} // namespace DeviceSelectionTestsFile
