// The window's keys: the tab table with its shortcuts and tooltips, undo and redo, the preset keys
// and "Read all".

#include "app/MainContent.h"

namespace dorva
{

const std::array<MainContent::TabEntry, DorvaLookAndFeel::tabCount>& MainContent::tabTable()
{
    static const std::array<TabEntry, DorvaLookAndFeel::tabCount> table { {
        { "Dorva", "Keyboard, firmware and presets", 0 },
        { "Velocity Curves", "Velocity curves", 0 },
        { "Assignments", "Key assignments", 0 },
        { "Sensitivity", "Key sensitivity", 0 },
        { "Timings", "Timings", 0 },
        { "Misc.", "Miscellaneous options", 0 },
        { "Bluetooth", "Bluetooth", 0 },
        { "Help", "Help", juce::KeyPress::F1Key },
        { "Brenna Website", "Brenna website", 0 },
    } };
    return table;
}

juce::Array<juce::KeyPress> MainContent::tabKeys (int index)
{
    juce::Array<juce::KeyPress> keys;
    if (! juce::isPositiveAndBelow (index, (int) tabTable().size()))
        return keys;
    if (const int functionKey = tabTable()[(size_t) index].functionKey; functionKey != 0)
        keys.add (juce::KeyPress (functionKey));
    keys.add (juce::KeyPress ('1' + index, juce::ModifierKeys::commandModifier, 0));
    return keys;
}

juce::String MainContent::tabTooltip (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) tabTable().size()))
        return {};
    juce::StringArray keys;
    for (const auto& key : tabKeys (index))
        keys.add (shortcutText (key));
    return juce::String (tabTable()[(size_t) index].about) + " (" + keys.joinIntoString (" or ") + ")";
}

juce::String MainContent::shortcutText (const juce::KeyPress& key)
{
    juce::String text;
    if (key.getModifiers().isCommandDown())
        text << "Ctrl+";
    if (key.getModifiers().isShiftDown())
        text << "Shift+";
    const int code = key.getKeyCode();
    if (code >= juce::KeyPress::F1Key && code <= juce::KeyPress::F12Key)
        return text + "F" + juce::String (code - juce::KeyPress::F1Key + 1);
    return text + juce::String::charToString ((juce::juce_wchar) code).toUpperCase();
}

bool MainContent::handleShortcut (const juce::KeyPress& pressed)
{
    // X11 turns Ctrl+8 into the DEL character (0x7F), and JUCE passes that on as the key code (it
    // corrects only the control characters below 0x20 that Ctrl+2…7 give); the Delete key itself
    // never arrives as 0x7F.
    const auto key = pressed.getKeyCode() == 0x7F && pressed.getModifiers().isCtrlDown()
                         ? juce::KeyPress ('8', pressed.getModifiers(), pressed.getTextCharacter())
                         : pressed;
    const auto mods = key.getModifiers();
    // The tabs' keys, as their tooltips name them; with Shift or Alt held they are other keys.
    for (int i = 0; i < (int) tabTable().size(); ++i)
        for (const auto& tabKey : tabKeys (i))
            if (tabKey.getKeyCode() == key.getKeyCode()
                && tabKey.getModifiers().isCommandDown() == mods.isCommandDown() && ! mods.isShiftDown()
                && ! mods.isAltDown())
            {
                // Tabs the look and feel hides for this keyboard (Misc, Bluetooth) are not reachable.
                auto* button = tabs->getTabbedButtonBar().getTabButton (i);
                if (button != nullptr && button->isVisible() && button->getWidth() > 0)
                    tabs->setCurrentTabIndex (i);
                return true;
            }
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    const bool shift = mods.isShiftDown();
    const bool keyboardThere = controller != nullptr && controller->isKeyboardConnected();
    if (code == 'z')
    {
        shift ? redo() : undo();
        return true;
    }
    if (shift)
        return false;
    switch (code)
    {
        case 'y': redo(); return true;
        case 's':
        case 'o':
            // As the device tab's buttons: only with a keyboard in normal mode.
            if (keyboardThere)
                presetButtonClicked (code == 's');
            return true;
        case 'r':
            if (keyboardThere && ! refuseDuringUpdate())
                askAboutUnsavedAssignments ("reading all settings from it", [this] (bool proceed)
                                            {
                                                if (proceed && controller != nullptr && controller->isKeyboardConnected())
                                                    controller->startFullRead();
                                            });
            return true;
        default: break;
    }
    return false;
}

void MainContent::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    if (shortcutWindow.getComponent() == top)
        return;
    if (auto* old = shortcutWindow.getComponent())
        old->removeKeyListener (&shortcuts);
    shortcutWindow = top;
    if (top != nullptr)
        top->addKeyListener (&shortcuts);
}

} // namespace dorva
