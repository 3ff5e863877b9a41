/*
 * Converts five-byte assignment records to and from their two-word register form, and builds
 * factory defaults, number labels and MIDI previews for them. AssignmentModel keeps a current and
 * a saved record for each control, plus the global assignment options, and reads control counts,
 * IDs and register indices through the shared RegisterMap so that they follow the identified
 * model. Edits only touch current records, and a control is unsaved while current and saved
 * differ. Saved catches up only in applyReadRegister, or in finishRegisterWrite after a successful
 * write. Bulk rules and saves return register lists for the caller to send, and the options word
 * is built and parsed by firmware version while keeping the bits that firmware does not read.
 */
#include "model/AssignmentModel.h"

namespace dorva
{

namespace
{
// Controller names of the Control Change numbers; null entries read "Undefined".
constexpr std::array<const char*, 128> makeControllerNames()
{
    // Value-initialised, so every number not filled below stays null, and controllerName reports
    // those numbers as Undefined.
    std::array<const char*, 128> n {};
    // Fourteen entries for numbers 0 to 13; the null slots leave 3 and 9 unnamed.
    const char* coarse[] = { "Bank Select coarse",       "Modulation wheel coarse",
                             "Breath controller coarse", nullptr,
                             "Foot pedal coarse",        "Portamento time coarse",
                             "Data entry coarse",        "Volume coarse",
                             "Balance coarse",           nullptr,
                             "Pan position coarse",      "Expression coarse",
                             "Effect control 1 coarse",  "Effect control 2 coarse" };
    const char* fine[] = { "Bank Select fine",       "Modulation wheel fine",
                           "Breath controller fine", nullptr,
                           "Foot pedal fine",        "Portamento time fine",
                           "Data entry fine",        "Volume fine",
                           "Balance fine",           nullptr,
                           "Pan position fine",      "Expression fine",
                           "Effect control 1 fine",  "Effect control 2 fine" };
    // Fine names sit 32 above their coarse partners, so CC7 is Volume coarse and CC39 is Volume
    // fine.
    for (size_t i = 0; i < 14; ++i)
    {
        n[i] = coarse[i];
        n[32 + i] = fine[i];
    }
    const char* sliders[] = { "Slider 1", "Slider 2", "Slider 3", "Slider 4" };
    // Fills numbers 16 to 19.
    for (size_t i = 0; i < 4; ++i)
        n[16 + i] = sliders[i];
    const char* switches[] = { "Hold Pedal On/Off", "Portamento On/Off",   "Sustenuto Pedal On/Off",
                               "Soft Pedal On/Off", "Legato Pedal On/Off", "Hold 2 Pedal On/Off",
                               "Sound Variation",   "Sound Timbre",        "Sound Release Time",
                               "Sound Attack Time", "Sound Brightness",    "Sound Control 6",
                               "Sound Control 7",   "Sound Control 8",     "Sound Control 9",
                               "Sound Control 10",  "Button 1 On/Off",     "Button 2 On/Off",
                               "Button 3 On/Off",   "Button 4 On/Off" };
    // Fills 64 to 83; 84 to 90 stay null.
    for (size_t i = 0; i < 20; ++i)
        n[64 + i] = switches[i];
    const char* levels[] = {
        "Effects Level",         "Tremulo Level",         "Chorus Level", "Celeste Level", "Phaser Level",
        "Data Button increment", "Data Button decrement", "NRPN (fine)",  "NRPN (coarse)", "RPN (fine)",
        "RPN (coarse)"
    };
    // Fills 91 to 101.
    for (size_t i = 0; i < 11; ++i)
        n[91 + i] = levels[i];
    const char* modes[] = {
        "All Sound Off", "All Controllers Off", "Local Keyboard On/Off", "All Notes Off",
        "Omni Mode Off", "Omni Mode On",        "Mono Operation",        "Poly Operation"
    };
    // Fills 120 to 127, the last eight numbers of the array.
    for (size_t i = 0; i < 8; ++i)
        n[120 + i] = modes[i];
    return n;
}

// Evaluated at compile time; controllerName indexes it directly.
constexpr auto controllerNames = makeControllerNames();

// Indexed by note number modulo 12. Natural names carry a leading space, so every entry is two
// characters wide.
constexpr const char* pitchNames[] = {
    " C", "C#", " D", "D#", " E", " F", "F#", " G", "G#", " A", "A#", " B"
};

// The global curve rules only consider keys whose record sends one of these two types.
bool sendsNoteOrControlChange (const AssignmentRecord& r)
{
    return r.messageType() == messageType::note || r.messageType() == messageType::controlChange;
}

// An index is usable only when it is a register of the current model and also fits the image,
// which is sized for the largest model.
bool isImageIndex (const RegisterMap& map, int index)
{
    return index >= 0 && index < map.registerCount() && index < RegisterMap::largestCount;
}
} // namespace

//==============================================================================
AssignmentRecord recordFromRegister (uint32_t word0, uint32_t word1)
{
    // Word 0 holds bytes 0 to 3 with byte 0 in the low eight bits. For example, word0 0x00047F3C
    // gives bytes 3C 7F 04 00.
    AssignmentRecord r;
    for (size_t i = 0; i < 4; ++i)
        r.bytes[i] = (uint8_t) (word0 >> (8 * i));
    r.bytes[4] = (uint8_t) word1;
    return r;
}

std::array<uint32_t, 2> registerFromRecord (const AssignmentRecord& record)
{
    const auto& b = record.bytes;
    // Inverse of recordFromRegister for the record's bytes; word 1 comes back with every bit above
    // byte 4 zero.
    return { (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24),
             (uint32_t) b[4] };
}

AssignmentRecord defaultRecord (int id)
{
    AssignmentRecord r;
    // Out-of-range IDs, including the negative IDs controlIdOf gives outside the model, return the
    // all-zero record, which checkRecordForSave rejects.
    if (! juce::isPositiveAndBelow (id, controlId::count))
        return r;

    // Every valid control starts with maximum 127 and curve 4; minimum stays 0 except for keys.
    r.setMaximum (127);
    r.setCurve (4);
    // IDs below pitchMinus are keys and send note 48 plus the ID, so ID 12 sends note 60.
    if (id < controlId::pitchMinus)
    {
        r.setNumber (48 + id);
        r.setMinimum (1);
        r.setMessageType (messageType::note);
        return r;
    }

    // All non-key controls share mode 1, including the octave buttons that send nothing.
    r.setMode (1);
    switch (id)
    {
        case controlId::pitchMinus: r.setMessageType (messageType::pitchMinus); break;
        case controlId::pitchPlus: r.setMessageType (messageType::pitchPlus); break;
        case controlId::mod:
            r.setNumber (1);
            r.setMessageType (messageType::controlChange);
            break;
        case controlId::anaPedal:
            r.setNumber (11);
            r.setMessageType (messageType::controlChange);
            break;
        case controlId::sustain:
            r.setNumber (64);
            r.setMessageType (messageType::controlChange);
            break;
        // Sends the same CC 64 as Sustain but with the initial-value bit set, so the two defaults
        // differ only in that bit.
        case controlId::digPedal:
            r.setNumber (64);
            r.setMessageType (messageType::controlChange);
            r.setInitialValue (1);
            break;
        default: break; // OctUp, OctDown send nothing
    }
    return r;
}

int recordDifference (const AssignmentRecord& a, const AssignmentRecord& b)
{
    // Compares field by field through the accessors, so reserved bits are masked out. For example,
    // records differing only in maximum and curve give 32 | 128 = 160.
    int mask = 0;
    auto mark = [&mask] (bool differs, int bit)
    {
        if (differs)
            mask |= bit;
    };
    mark (a.minimum() != b.minimum(), recordField::minimum);
    mark (a.channel() != b.channel(), recordField::channel);
    mark (a.messageType() != b.messageType(), recordField::message);
    mark (a.number() != b.number(), recordField::number);
    mark (a.mode() != b.mode(), recordField::mode);
    mark (a.maximum() != b.maximum(), recordField::maximum);
    mark (a.initialValue() != b.initialValue(), recordField::initialValue);
    mark (a.curve() != b.curve(), recordField::curve);
    return mask;
}

int checkRecordForSave (const AssignmentRecord& record)
{
    // Checked first; an all-zero record would otherwise pass the range test, since 0 is not below
    // 0.
    if (record == AssignmentRecord {})
        return saveCheck::allZero;
    // Equal minimum and maximum are allowed; only a strictly lower maximum is refused.
    if (record.maximum() < record.minimum())
        return saveCheck::maxBelowMin;
    return saveCheck::ok;
}

juce::String saveErrorText (int code)
{
    // Any other code, allZero included, gets the generic text.
    return code == saveCheck::maxBelowMin ? "Min value is higher than Max value" : "Unknown error";
}

juce::String controllerName (int number)
{
    // The range check comes before the lookup, so negative or high numbers never index the table.
    if (! juce::isPositiveAndBelow (number, 128) || controllerNames[(size_t) number] == nullptr)
        return "Undefined";
    return controllerNames[(size_t) number];
}

juce::String numberLabel (int type, int number)
{
    // Pitch and none types carry no number, so they label as None whatever number the record
    // stores.
    const bool offersNumbers =
        type == messageType::note || type == messageType::controlChange || type == messageType::programChange;
    if (! offersNumbers)
        return "None";
    // Record numbers are masked to 0 ... 127, so only out-of-range arguments passed in directly
    // end here.
    if (! juce::isPositiveAndBelow (number, 128))
        return {};

    if (type == messageType::controlChange)
        return "CC" + juce::String (number) + ": " + controllerName (number);
    if (type == messageType::programChange)
        return "Program " + juce::String (number);

    // Octaves count from 0, so note 60 gives pitch " C" and octave 5, producing "Note 60 [ C5 ]".
    const int octave = number / 12;
    // Single-digit octaves get a trailing space, so labels for octaves 0 to 9 match the width of
    // octave 10 (notes 120 to 127).
    const juce::String octaveText = octave < 10 ? juce::String (octave) + " " : juce::String (octave);
    return "Note " + juce::String (number) + " [" + pitchNames[number % 12] + octaveText + "]";
}

juce::StringArray numberList (int type)
{
    juce::StringArray list;
    if (type == messageType::note || type == messageType::controlChange || type == messageType::programChange)
    {
        // Index n of the list holds the label of number n.
        for (int n = 0; n < 128; ++n)
            list.add (numberLabel (type, n));
    }
    else
    {
        list.add ("None");
    }
    return list;
}

juce::String messagePreview (const AssignmentRecord& r)
{
    // The status high digit depends on the type and the low digit is the channel. For example, CC
    // 7 on channel 0 renders as "B0 07 vv (vv=value)".
    const int ch = r.channel(), num = r.number();
    switch (r.messageType())
    {
        case messageType::note: return juce::String::formatted ("9%1X %02X vv (vv=value)", ch, num);
        case messageType::controlChange: return juce::String::formatted ("B%1X %02X vv (vv=value)", ch, num);
        case messageType::programChange: return juce::String::formatted ("C%1X %02X", ch, num);
        // Both pitch directions preview the same status and ignore the record's number.
        case messageType::pitchPlus:
        case messageType::pitchMinus:
            return juce::String::formatted ("E%1X lv hv (lv/hv= low/high value)", ch);
        // Type 0 and the unnamed values 6 to 15 that keyboard words may hold all end here.
        default: return "No message";
    }
}

juce::String aftertouchPreview (const AssignmentRecord& r, int aftertouchType)
{
    // Type 1 uses the record's number as the key byte, type 2 has no key byte, and any other type
    // gives no message.
    if (aftertouchType == 1)
        return juce::String::formatted ("A%1X %02X vv (vv=value)", r.channel(), r.number());
    if (aftertouchType == 2)
        return juce::String::formatted ("D%1X vv (vv=value)", r.channel());
    return "No message";
}

//==============================================================================
AssignmentModel::AssignmentModel (const RegisterMap& registerMap) : map (registerMap) { resetOptions(); }

ControlKind AssignmentModel::controlKind (int controlIndex) const
{
    // A negative ID marks an index that is no control of this model.
    const int id = map.controlIdOf (controlIndex);
    if (id < 0)
        return ControlKind::None;
    if (id < controlId::pitchMinus)
    {
        // ID 0 sends note 48, a C, so ID modulo 12 is the pitch class; classes 1, 3, 6, 8 and 10
        // are the sharps.
        switch (id % 12)
        {
            case 1:
            case 3:
            case 6:
            case 8:
            case 10: return ControlKind::BlackKey;
            default: return ControlKind::WhiteKey;
        }
    }
    // Relies on the ID order: pitchMinus up to anaPedal are continuous, and every ID after
    // anaPedal is a button.
    return id <= controlId::anaPedal ? ControlKind::Continuous : ControlKind::Button;
}

bool AssignmentModel::isKeyOrTouchButton (int controlIndex) const
{
    // Keys and touch buttons are the first gainControlCount control indices.
    return controlIndex >= 0 && controlIndex < map.gainControlCount();
}

AssignmentRecord AssignmentModel::defaultRecordOf (int controlIndex) const
{
    return defaultRecord (map.controlIdOf (controlIndex));
}

const AssignmentRecord& AssignmentModel::current (int controlIndex) const
{
    // A shared zero record lets out-of-range reads return a reference without touching the stores.
    static const AssignmentRecord none {};
    return juce::isPositiveAndBelow (controlIndex, maxControls) ? currentRecords[(size_t) controlIndex]
                                                                : none;
}

const AssignmentRecord& AssignmentModel::saved (int controlIndex) const
{
    static const AssignmentRecord none {};
    return juce::isPositiveAndBelow (controlIndex, maxControls) ? savedRecords[(size_t) controlIndex] : none;
}

bool AssignmentModel::setCurrent (int controlIndex, const AssignmentRecord& record)
{
    // inModel uses the current model's control count, which can be smaller than the store, so
    // slots beyond this model are refused.
    if (! inModel (controlIndex))
        return false;
    currentRecords[(size_t) controlIndex] = record;
    return true;
}

bool AssignmentModel::isUnsaved (int controlIndex) const
{
    // Controls outside the model are never unsaved, whatever stale records their slots hold.
    return inModel (controlIndex) && recordDifference (current (controlIndex), saved (controlIndex)) != 0;
}

bool AssignmentModel::anyUnsaved() const
{
    // Stops at the first unsaved control.
    for (int c = 0; c < controlCount(); ++c)
        if (isUnsaved (c))
            return true;
    return false;
}

bool AssignmentModel::differsFromDefault (int controlIndex) const
{
    // Compares against a freshly built default, so the answer follows the control ID the current
    // map gives.
    return inModel (controlIndex)
           && recordDifference (current (controlIndex), defaultRecordOf (controlIndex)) != 0;
}

juce::String AssignmentModel::marker (int controlIndex) const
{
    // Unsaved takes precedence: a control that is both unsaved and non-default shows only the
    // unsaved marker.
    if (isUnsaved (controlIndex))
        return juce::String::fromUTF8 ("\xe2\x80\xa2");
    return differsFromDefault (controlIndex) ? "o" : "";
}

int AssignmentModel::fieldMarkerMask (int controlIndex) const
{
    if (! inModel (controlIndex))
        return 0;
    // The reference is chosen per call: the saved record while unsaved, otherwise the factory
    // record.
    const auto& reference = isUnsaved (controlIndex) ? saved (controlIndex) : defaultRecordOf (controlIndex);
    return recordDifference (current (controlIndex), reference);
}

juce::String AssignmentModel::fieldMarker (int mask, int fieldBits)
{
    // Passing recordField::minMax marks the range when either minimum or maximum differs.
    return (mask & fieldBits) != 0 ? "o" : "";
}

//==============================================================================
uint32_t AssignmentModel::optionsFieldMask() const
{
    const float fw = firmware();
    // Channel bits 0-3 are always read. Later versions add bits 4-8, then bits 9-10, then bit 11,
    // so above fw125 but not above fw195 the mask is 0x7FF.
    uint32_t mask = 0x00Fu;
    if (fw > version::fw115)
        mask |= 0x1F0u;
    if (fw > version::fw125)
        mask |= 0x600u;
    if (fw > version::fw195)
        mask |= 0x800u;
    return mask;
}

uint32_t AssignmentModel::optionsWord (uint32_t previous) const
{
    const float fw = firmware();
    // For example, the keyboard holds channel 3 and inferGlobalOptions shows a common 5.
    // selectorAtKeyboardChannel is then 5, so the word keeps 3 until the selector changes.
    const int channel = fw <= version::fw115                             ? opts.globalChannel
                        : opts.controlChannel != selectorAtKeyboardChannel ? opts.controlChannel
                                                                           : keyboardChannel;
    // Each option is masked to its field width, so an out-of-range value cannot spill into
    // neighbouring bits.
    uint32_t word = (uint32_t) (channel & 0x0F);
    if (fw > version::fw115)
        word |= ((uint32_t) (opts.aftertouchType & 0x0F) << 4) | ((opts.enableTranspose ? 1u : 0u) << 8);
    if (fw > version::fw125)
        word |=
            ((uint32_t) (opts.firstAftertouchValue & 1) << 9) | ((opts.atFollowsUserCurve ? 1u : 0u) << 10);
    if (fw > version::fw195)
        word |= (opts.enablePitchFunctions ? 1u : 0u) << 11;
    // Bits outside the firmware's mask come from previous: with previous 0xF000 and mask 0x7FF,
    // 0xF000 comes back unchanged.
    return word | (previous & ~optionsFieldMask());
}

void AssignmentModel::readOptionsWord (uint32_t word)
{
    const float fw = firmware();
    // The channel always lands in the global selector, even on firmware that takes it from the
    // control selector.
    opts.globalChannel = (int) (word & 0x0F);
    // With older firmware, the fields it does not read keep their current values rather than
    // defaults.
    if (fw > version::fw115)
    {
        // Both channel trackers take the word's channel, so optionsWord keeps that channel until
        // the selector moves.
        opts.controlChannel = keyboardChannel = selectorAtKeyboardChannel = opts.globalChannel;
        opts.aftertouchType = (int) ((word >> 4) & 0x0F);
        opts.enableTranspose = (word & (1u << 8)) != 0;
    }
    if (fw > version::fw125)
    {
        opts.firstAftertouchValue = (int) ((word >> 9) & 1);
        opts.atFollowsUserCurve = (word & (1u << 10)) != 0;
    }
    if (fw > version::fw195)
        opts.enablePitchFunctions = (word & (1u << 11)) != 0;
}

void AssignmentModel::resetOptions()
{
    // Starts from the AssignOptions defaults, then takes two model defaults from the map's
    // constants. Both trackers are 0, so a selector left at 0 keeps the keyboard's channel.
    opts = {};
    keyboardChannel = selectorAtKeyboardChannel = 0;
    opts.atFollowsUserCurve = map.constants().defaultAtFollowsUserCurve != 0;
    opts.curve = map.constants().defaultVelocityCurve;
}

//==============================================================================
std::vector<int> AssignmentModel::transferOrder() const
{
    // Each entry is a control index from the map; pedals are appended only when the model uses the
    // pedal registers.
    std::vector<int> order;
    for (int c = 0; c < map.gainControlCount(); ++c)
        order.push_back (c);
    for (auto named : { NamedControl::OctUp, NamedControl::OctDown, NamedControl::Sustain })
        order.push_back (map.controlIndex (named));
    if (map.pedalRegistersUsed())
    {
        order.push_back (map.controlIndex (NamedControl::DigPedal));
        order.push_back (map.controlIndex (NamedControl::AnaPedal));
    }
    return order;
}

std::vector<uint8_t> AssignmentModel::registersOf (const std::vector<int>& controls) const
{
    std::vector<uint8_t> list;
    for (int c : controls)
    {
        // Controls without an assignment register are skipped, so the list can be shorter than the
        // input; indices are narrowed to a byte.
        const int index = map.assignment (c);
        if (index != RegisterMap::absent)
            list.push_back ((uint8_t) index);
    }
    return list;
}

SaveResult AssignmentModel::saveModified() const
{
    SaveResult result;
    std::vector<int> unsaved;
    // All unsaved controls are checked before any register is listed, so one bad record cancels
    // the save and leaves registers empty.
    for (int c : transferOrder())
    {
        if (! isUnsaved (c))
            continue;
        const int code = checkRecordForSave (current (c));
        if (code != saveCheck::ok)
        {
            result.code = code;
            result.controlIndex = c;
            result.title = map.modelName() + assignText::assignErrorSuffix;
            result.text = saveErrorText (code);
            return result;
        }
        unsaved.push_back (c);
    }
    // Registers follow transfer order, the order in which the controls were checked.
    result.registers = registersOf (unsaved);
    return result;
}

BulkChange AssignmentModel::applyGlobalChannel (int channel, bool controlSelected)
{
    BulkChange change;
    // Rejected before anything changes, opts.controlChannel included.
    if (! juce::isPositiveAndBelow (channel, 16))
        return change;

    // Moving the selector off selectorAtKeyboardChannel makes the next options word carry this
    // channel.
    opts.controlChannel = channel;
    for (int c : transferOrder())
    {
        const int id = map.controlIdOf (c);
        const bool octaveOrSustain =
            id == controlId::octUp || id == controlId::octDown || id == controlId::sustain;
        auto& record = currentRecords[(size_t) c];
        // An octave or sustain button that sends nothing keeps its channel, so an unused field
        // does not make it unsaved.
        if (octaveOrSustain && record.messageType() == messageType::none)
            continue;
        // Records already on the channel are not listed, so they cause no write.
        if (record.channel() == channel)
            continue;
        record.setChannel (channel);
        change.changedControls.push_back (c);
    }
    // With a control selected, the records only change in memory and wait for saveModified.
    if (! controlSelected)
        change.registers = registersOf (change.changedControls);
    return change;
}

BulkChange AssignmentModel::applyGlobalCurve (int curve, bool controlSelected, bool everyKey)
{
    BulkChange change;
    if (! juce::isPositiveAndBelow (curve, 6))
        return change;

    opts.curve = curve;
    std::vector<int> toWrite;
    // Only indices 0 to keyCount - 1 take part.
    for (int k = 0; k < map.keyCount(); ++k)
    {
        auto& record = currentRecords[(size_t) k];
        if ((! everyKey && ! sendsNoteOrControlChange (record)) || record.curve() == curve)
            continue;
        record.setCurve (curve);
        change.changedControls.push_back (k);
        // Records that fail the save check are still changed and listed but not written. For
        // example, a key with maximum below minimum keeps its new curve as an unsaved edit.
        if (checkRecordForSave (record) == saveCheck::ok)
            toWrite.push_back (k);
    }
    // everyKey forces the write even with a control selected.
    if (everyKey || ! controlSelected)
        change.registers = registersOf (toWrite);
    return change;
}

bool AssignmentModel::transposeAllowed() const
{
    // Each of the three must match its factory record in every field, so a Sustain channel moved
    // off 0 by applyGlobalChannel blocks transpose.
    for (int id : { controlId::octUp, controlId::octDown, controlId::sustain })
        if (differsFromDefault (map.controlIndexOfId (id)))
            return false;
    return true;
}

TransposeResult AssignmentModel::setTranspose (bool on)
{
    TransposeResult result;
    // A refused request forces the option off and returns only alert text; writeOptions stays
    // false.
    if (on && ! transposeAllowed())
    {
        opts.enableTranspose = false;
        result.alertText = assignText::transposeRefused;
        return result;
    }
    // Turning transpose off is always accepted, and both directions ask for an options write.
    opts.enableTranspose = on;
    result.enabled = on;
    result.writeOptions = true;
    return result;
}

bool AssignmentModel::enforceTranspose()
{
    // Returns false when transpose is already off or still allowed.
    if (! opts.enableTranspose || transposeAllowed())
        return false;
    opts.enableTranspose = false;
    return true;
}

void AssignmentModel::resetRecords()
{
    // Loops over the whole store rather than controlCount, so slots beyond the current model are
    // zeroed.
    for (int c = 0; c < maxControls; ++c)
    {
        const auto record = inModel (c) ? defaultRecordOf (c) : AssignmentRecord {};
        currentRecords[(size_t) c] = record;
        savedRecords[(size_t) c] = record;
    }
}

std::vector<uint8_t> AssignmentModel::resetAll()
{
    resetRecords();
    resetOptions();
    // -1 means no copy source; paste refuses until copy runs again.
    copied = -1;
    // The list returned is the one readAllList builds.
    return readAllList();
}

std::vector<uint8_t> AssignmentModel::readAllList() const
{
    // The options register always comes first; at or below fw115 it is the only entry.
    std::vector<uint8_t> list { (uint8_t) map.indexOf (Role::GlobalAssignOptions) };
    if (firmware() > version::fw115)
    {
        const auto assignments = registersOf (transferOrder());
        list.insert (list.end(), assignments.begin(), assignments.end());
    }
    return list;
}

GlobalInference AssignmentModel::inferGlobalOptions()
{
    GlobalInference found;
    // Control 0 is the reference for the channel and, as key 0, for the curve.
    const auto& first = current (0);

    found.channel = first.channel();
    found.globalMidiChannel = true;
    for (int c : transferOrder())
    {
        const auto& record = current (c);
        // Controls that send nothing are ignored, so silent buttons do not break a common channel.
        if (c != 0 && record.messageType() != messageType::none && record.channel() != found.channel)
            found.globalMidiChannel = false;
    }

    // A curve number outside the list (from a damaged record) cannot be a global curve.
    found.globalVelocityCurves = first.curve() < 6;
    // Compares keys from 1 on against key 0; keys not sending Note or CC are ignored, but key 0 is
    // the reference whatever it sends.
    for (int k = 1; k < map.keyCount(); ++k)
    {
        const auto& record = current (k);
        if (sendsNoteOrControlChange (record) && record.curve() != first.curve())
            found.globalVelocityCurves = false;
    }
    // For example, keys on curves 4, 4 and 2 give no global curve, and the selector falls back to
    // the model default.
    found.curve = found.globalVelocityCurves ? first.curve() : map.constants().defaultVelocityCurve;

    opts.globalMidiChannel = found.globalMidiChannel;
    // Without a common channel, the control selector keeps its value.
    if (found.globalMidiChannel)
        opts.controlChannel = found.channel;
    selectorAtKeyboardChannel = opts.controlChannel; // shown, not chosen: the word keeps the keyboard's
    opts.globalVelocityCurves = found.globalVelocityCurves;
    opts.curve = found.curve;
    return found;
}

//==============================================================================
bool AssignmentModel::resetToDefault (int controlIndex)
{
    // Only the current record changes, so a reset control stays unsaved until it is written.
    return setCurrent (controlIndex, defaultRecordOf (controlIndex));
}

// Restores the saved record, which clears the unsaved state.
bool AssignmentModel::cancel (int controlIndex) { return setCurrent (controlIndex, saved (controlIndex)); }

bool AssignmentModel::copy (int controlIndex)
{
    // The index is stored rather than the record, so paste takes the source's current record at
    // paste time.
    if (! isKeyOrTouchButton (controlIndex))
        return false;
    copied = controlIndex;
    return true;
}

bool AssignmentModel::paste (int controlIndex)
{
    // The source may have left the model when another keyboard was identified.
    if (! isKeyOrTouchButton (copied) || ! isKeyOrTouchButton (controlIndex))
        return false;
    // Copies the whole record, channel and curve included.
    return setCurrent (controlIndex, current (copied));
}

//==============================================================================
AssignRegisterUpdate AssignmentModel::applyReadRegister (RegisterImage& image, int index,
                                                         const uint32_t* words, int wordCount)
{
    AssignRegisterUpdate update;
    // A bad index, a null buffer or too few words leave everything unchanged, and handled stays
    // false.
    if (! isImageIndex (map, index) || words == nullptr || wordCount < map.registerLength (index))
        return update;

    const Role role = map.roleOf (index);
    if (role == Role::Assignment)
    {
        // Both stores take the record, so a control just read or loaded is never unsaved.
        const int c = map.elementOf (index);
        if (! inModel (c))
            return update;
        const auto record = recordFromRegister (words[0], words[1]);
        currentRecords[(size_t) c] = record;
        savedRecords[(size_t) c] = record;
        update.controlIndex = c;
    }
    else if (role == Role::GlobalAssignOptions)
    {
        readOptionsWord (words[0]);
        // Only word 0 goes into the image, and later options writes use it as previous to keep its
        // unread bits.
        image[(size_t) index][0] = (int32_t) words[0];
        update.optionsChanged = true;
    }
    else
    {
        // Other roles belong to other owners; handled stays false.
        return update;
    }
    update.handled = true;
    return update;
}

AssignRegisterUpdate AssignmentModel::finishRegisterWrite (RegisterImage& image, int index, int status)
{
    AssignRegisterUpdate update;
    if (! isImageIndex (map, index))
        return update;

    // Any nonzero status counts as failure.
    const bool failed = status != 0;
    const Role role = map.roleOf (index);
    if (role == Role::Assignment)
    {
        const int c = map.elementOf (index);
        if (! inModel (c))
            return update;
        // On failure saved stays behind current, so the control remains unsaved.
        if (! failed)
            savedRecords[(size_t) c] = currentRecords[(size_t) c];
        update.controlIndex = c;
    }
    else if (role == Role::GlobalAssignOptions)
    {
        // The image holds what was sent; a failed write takes the options back from it.
        auto& word = image[(size_t) index][0];
        if (failed)
        {
            // readOptionsWord also resets both channel trackers to the image word's channel.
            readOptionsWord ((uint32_t) word);
        }
        else
        {
            // The image word is rebuilt from itself as previous, so unread bits survive.
            // keyboardChannel then follows what was sent, and the selector's value becomes the new
            // reference.
            word = (int32_t) optionsWord ((uint32_t) word);
            keyboardChannel = (int) (word & 0x0F);
            selectorAtKeyboardChannel = opts.controlChannel;
        }
        update.optionsChanged = true;
    }
    else
    {
        return update;
    }
    update.handled = true;
    // Set for the options register as well as for records.
    update.writeFailed = failed;
    return update;
}

} // namespace dorva
