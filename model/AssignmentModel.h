#pragma once

#include "model/RegisterImage.h"
#include "model/RegisterMap.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dorva
{

// Message types of an assignment record (byte 2, bits 0-3). Words from the keyboard may hold
// other values; they send nothing.
namespace messageType
{
constexpr int none = 0, note = 1, controlChange = 2, programChange = 3, pitchPlus = 4, pitchMinus = 5;
}

// Bits of a difference mask, one per record field.
namespace recordField
{
constexpr int minimum = 1 << 0, channel = 1 << 1, message = 1 << 2, number = 1 << 3, mode = 1 << 4,
              maximum = 1 << 5, initialValue = 1 << 6, curve = 1 << 7;
constexpr int minMax = minimum | maximum; // the range shares one marker
} // namespace recordField

namespace assignText
{
constexpr const char* infoTitle = "Dorva Info";
constexpr const char* assignErrorSuffix = " Assign Error"; // after the model name
constexpr const char* transposeRefused =
    "Transpose feature cannot be enabled !\n\nTo enable Transpose, SUSTAIN, OCT+ and OCT- buttons must be "
    "assigned with their default values";
} // namespace assignText

// The five bytes that say what one control sends. Reserved bits (byte 1 bit 7, byte 4 bits 4-7)
// are kept as they are by the setters.
struct AssignmentRecord
{
    std::array<uint8_t, 5> bytes {};

    int number() const { return bytes[0] & 0x7F; }
    int mode() const { return bytes[0] >> 7; }
    int minimum() const { return bytes[1] & 0x7F; }
    int messageType() const { return bytes[2] & 0x0F; }
    int channel() const { return bytes[2] >> 4; }
    int maximum() const { return bytes[3] & 0x7F; }
    int initialValue() const { return bytes[3] >> 7; }
    int curve() const { return bytes[4] & 0x0F; }

    // Each value is cut to its field's bits.
    void setNumber (int value) { bytes[0] = (uint8_t) ((bytes[0] & 0x80) | (value & 0x7F)); }
    void setMode (int value) { bytes[0] = (uint8_t) ((bytes[0] & 0x7F) | ((value & 1) << 7)); }
    void setMinimum (int value) { bytes[1] = (uint8_t) ((bytes[1] & 0x80) | (value & 0x7F)); }
    void setMessageType (int value) { bytes[2] = (uint8_t) ((bytes[2] & 0xF0) | (value & 0x0F)); }
    void setChannel (int value) { bytes[2] = (uint8_t) ((bytes[2] & 0x0F) | ((value & 0x0F) << 4)); }
    void setMaximum (int value) { bytes[3] = (uint8_t) ((bytes[3] & 0x80) | (value & 0x7F)); }
    void setInitialValue (int value) { bytes[3] = (uint8_t) ((bytes[3] & 0x7F) | ((value & 1) << 7)); }
    void setCurve (int value) { bytes[4] = (uint8_t) ((bytes[4] & 0xF0) | (value & 0x0F)); }

    bool operator== (const AssignmentRecord& other) const { return bytes == other.bytes; }
    bool operator!= (const AssignmentRecord& other) const { return bytes != other.bytes; }
};

// Register form: word 0 = bytes 0-3 (byte 0 in bits 7-0), word 1 = byte 4. The record has no room
// for the higher bits of word 1: the register's owner keeps them as the keyboard or file gave them.
AssignmentRecord recordFromRegister (uint32_t word0, uint32_t word1);
std::array<uint32_t, 2> registerFromRecord (const AssignmentRecord& record);

// Factory record of a control ID (0 ... 44); five zero bytes for anything else.
AssignmentRecord defaultRecord (int controlId);
// recordField bits of the fields in which two records differ; reserved bits never count.
int recordDifference (const AssignmentRecord& a, const AssignmentRecord& b);

namespace saveCheck
{
constexpr int ok = 0, maxBelowMin = 7, allZero = 9;
}
// 0 when the record may be written, 7 when its maximum is below its minimum, 9 when all five
// bytes are zero.
int checkRecordForSave (const AssignmentRecord& record);
// Alert text of a refused save: code 7 "Min value is higher than Max value", else "Unknown error".
juce::String saveErrorText (int code);

// Controller name of a Control Change number; "Undefined" for unnamed or out-of-range numbers.
juce::String controllerName (int number);
// Label of a number for a message type: "Note 60 [ C5 ]", "CC7: Volume coarse", "Program 3" or
// "None"; empty for a number outside 0 ... 127 of a type that offers numbers.
juce::String numberLabel (int type, int number);
// The numbers offered for a message type: 128 labels for Note, Control Change and Program
// Change, the single entry "None" otherwise.
juce::StringArray numberList (int type);
// The MIDI message a record sends, e.g. "92 3C vv (vv=value)".
juce::String messagePreview (const AssignmentRecord& record);
// The aftertouch message of the global aftertouch type, with the record's channel and number.
juce::String aftertouchPreview (const AssignmentRecord& record, int aftertouchType);

enum class ControlKind
{
    None = -1, // not a control of this model
    WhiteKey = 0,
    BlackKey = 1,
    Continuous = 2, // PitchMinus, PitchPlus, Mod, AnaPedal
    Button = 3,     // OctUp, OctDown, Sustain, DigPedal
};

// The options of the GlobalAssignOptions register and the two that live only in the program.
struct AssignOptions
{
    int globalChannel = 0;  // global channel selector (used by firmware 1.15 and older)
    int controlChannel = 0; // per-control channel selector (sets the channel with newer firmware)
    int aftertouchType = 1; // 0 None, 1 Poly. key pressure, 2 Channel pressure
    bool enableTranspose = false;
    int firstAftertouchValue = 1; // 0 Zero, 1 Note velocity
    bool atFollowsUserCurve = false;
    bool enablePitchFunctions = false;
    int curve = 4; // curve selector, an index of the velocity curve list
    bool globalMidiChannel = true;
    bool globalVelocityCurves = true;
};

struct SaveResult
{
    int code = saveCheck::ok;       // 0, or the check code of the record that stopped the save
    int controlIndex = -1;          // that record's control
    juce::String title, text;       // the alert to show when code != 0
    std::vector<uint8_t> registers; // assignment registers to write when code == 0
};

// Records changed by a rule for many controls, and the registers to write at once.
struct BulkChange
{
    std::vector<int> changedControls;
    std::vector<uint8_t> registers;
};

struct TransposeResult
{
    bool enabled = false;      // the state of Enable transpose afterwards
    bool writeOptions = false; // GlobalAssignOptions must be written
    juce::String alertText;    // shown in an info alert titled assignText::infoTitle when not empty
};

// The program-side options as found from the records after a full read.
struct GlobalInference
{
    bool globalMidiChannel = false;
    int channel = 0; // control 0's channel; the channel selector takes it when globalMidiChannel
    bool globalVelocityCurves = false;
    int curve = 4; // curve for both curve selectors: key 0's, or the model's default
};

// What the Assignments panel must refresh after a register hook ran.
struct AssignRegisterUpdate
{
    bool handled = false;        // an Assignment register or GlobalAssignOptions
    int controlIndex = -1;       // the control whose record was read or written
    bool optionsChanged = false; // the option controls must show options() again
    bool writeFailed = false;    // the record stays unsaved; show the selected control again
};

// Current and saved assignment records of every control of the connected model, the global
// assignment options, and the rules that change many records at once. Records are indexed by
// control index; the stores have room for the largest model. Operations that would show an alert
// or start a transfer return the text or the register list; the caller shows or sends them.
class AssignmentModel
{
public:
    static constexpr int maxControls = controlId::count;

    // The map is rebuilt in place on identification; the model always reads the current one.
    explicit AssignmentModel (const RegisterMap& registerMap);

    const RegisterMap& registerMap() const { return map; }
    int controlCount() const { return map.assignableCount(); }
    int controlIdOf (int controlIndex) const { return map.controlIdOf (controlIndex); }
    ControlKind controlKind (int controlIndex) const;
    bool isKeyOrTouchButton (int controlIndex) const;
    // Factory record of a control index of this model; five zero bytes outside the model.
    AssignmentRecord defaultRecordOf (int controlIndex) const;
    // Assignment register of a control; RegisterMap::absent outside the model.
    int registerOf (int controlIndex) const { return map.assignment (controlIndex); }

    // Five zero bytes for an index outside the stores.
    const AssignmentRecord& current (int controlIndex) const;
    const AssignmentRecord& saved (int controlIndex) const;
    // False (nothing changed) for a control outside the model.
    bool setCurrent (int controlIndex, const AssignmentRecord& record);

    bool isUnsaved (int controlIndex) const;
    bool anyUnsaved() const;
    bool differsFromDefault (int controlIndex) const;
    // Keyboard view marker: "•" unsaved, "o" differs from default, else empty.
    juce::String marker (int controlIndex) const;
    // Fields of the selected control to mark: against the saved record when unsaved, else against
    // the default record.
    int fieldMarkerMask (int controlIndex) const;
    // "o" when the mask holds any of the field bits, else empty.
    static juce::String fieldMarker (int mask, int fieldBits);

    AssignOptions& options() { return opts; }
    const AssignOptions& options() const { return opts; }
    // The GlobalAssignOptions word to write, by firmware version: the fields that firmware reads from
    // the options, every other bit as `previous` holds it (the word last read, loaded or sent), so
    // that a word is written back exactly as it came. With firmware above 1.15 the channel is the
    // control channel selector's once that selector has moved; until then it is the channel the
    // keyboard holds (the selector may show the controls' common channel instead).
    uint32_t optionsWord (uint32_t previous = 0) const;
    // The bits of the GlobalAssignOptions word that the firmware reads.
    uint32_t optionsFieldMask() const;
    // Spreads a GlobalAssignOptions word over the options, by firmware version; with firmware above
    // 1.15 its channel is also the control channel selector's.
    void readOptionsWord (uint32_t word);
    // The option defaults (also switches both program-side options on).
    void resetOptions();

    // Controls in transfer order: keys and touch buttons, OctUp, OctDown, Sustain, then DigPedal
    // and AnaPedal on keyboards that use the pedal port.
    std::vector<int> transferOrder() const;

    // Checks every unsaved control in transfer order; the first invalid one stops the save and
    // nothing is written.
    SaveResult saveModified() const;

    // "Global MIDI channel": the channel goes to every key and touch button, to OctUp, OctDown and
    // Sustain when they send a message, and to the pedals. Written at once only without a
    // selected control. A channel outside 0 ... 15 changes nothing.
    BulkChange applyGlobalChannel (int channel, bool controlSelected);
    // "Global velocity curves": the curve goes to every key sending Note or Control Change (every
    // key with everyKey, as the curves panel does); valid changed records are written at once only
    // without a selected control (always with everyKey). A curve outside 0 ... 5 changes nothing.
    BulkChange applyGlobalCurve (int curve, bool controlSelected, bool everyKey = false);

    // Transpose needs OctUp, OctDown and Sustain at their defaults.
    bool transposeAllowed() const;
    TransposeResult setTranspose (bool on);
    // Switches transpose off when it is on but no longer allowed; true when GlobalAssignOptions
    // must then be written.
    bool enforceTranspose();

    // Current and saved records to the defaults of their control IDs; the rest of the stores to
    // zero bytes.
    void resetRecords();
    // Records and options to defaults, copy source cleared; returns the registers to write.
    std::vector<uint8_t> resetAll();
    std::vector<uint8_t> readAllList() const;
    // Finds and applies the two program-side options after a full read.
    GlobalInference inferGlobalOptions();

    // Per-control actions; none of them writes. False when the action does not apply.
    bool resetToDefault (int controlIndex);
    bool cancel (int controlIndex);
    bool copy (int controlIndex); // keys and touch buttons only
    bool paste (int controlIndex);
    int copySource() const { return copied; }
    void clearCopySource() { copied = -1; }

    // After an Assignment register or GlobalAssignOptions was read (or loaded from a preset).
    AssignRegisterUpdate applyReadRegister (RegisterImage& image, int index, const uint32_t* words,
                                            int wordCount);
    // After a write of one of them finished with this status (0 = success).
    AssignRegisterUpdate finishRegisterWrite (RegisterImage& image, int index, int status);

private:
    bool inModel (int controlIndex) const { return controlIndex >= 0 && controlIndex < controlCount(); }
    float firmware() const { return map.identity().firmwareVersion; }
    std::vector<uint8_t> registersOf (const std::vector<int>& controls) const;

    const RegisterMap& map;
    std::array<AssignmentRecord, maxControls> currentRecords {};
    std::array<AssignmentRecord, maxControls> savedRecords {};
    AssignOptions opts;
    // The options channel the keyboard holds, and the control channel selector's value then: while
    // the selector stays there, the word keeps the keyboard's channel.
    int keyboardChannel = 0, selectorAtKeyboardChannel = 0;
    int copied = -1;
};

} // namespace dorva
