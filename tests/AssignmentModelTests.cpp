/*
 * Tests the assignment-record helpers and AssignmentModel against RegisterMaps built for three
 * keyboard identities. The Keyboard fixture builds the map and, unless told not to, resets records
 * and options. Its edit helpers read a control's current record, change it and store it back
 * through setCurrent. The first group covers record defaults, the packed register form, difference
 * masks, save checks, labels and previews. The second covers the model: save order, unsaved
 * markers, global channel and curve changes, transpose, reset and read lists, option inference,
 * per-control actions, the register read and write hooks, and out-of-range input.
 */
#include "model/AssignmentModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace AssignmentModelTestsFile
{
using namespace dorva;

namespace
{
// The first field is the firmware version, which OptionsWordByFirmware varies; these three
// identities differ only in their last two fields.
constexpr KeyboardIdentity usb25 { 2.1f, 2.0f, 25, 0 }; // pedal port: AnaPedal 28, OctUp 29 ... DigPedal 32
constexpr KeyboardIdentity sky25 { 2.1f, 2.0f, 25, 1 }; // no pedal port: OctUp 28, OctDown 29, Sustain 30
constexpr KeyboardIdentity usb37 { 2.1f, 2.0f, 37, 0 }; // default velocity curve 1, AT follows user curve

constexpr int anaPedal25 = 28, octUp25 = 29, octDown25 = 30, sustain25 = 31, digPedal25 = 32;

// A keyboard's map and an assignment model on it, reset as after identification.
struct Keyboard
{
    // With reset false the model keeps its never-read state, which the tests use to check the
    // fall-back to zero bytes.
    explicit Keyboard (const KeyboardIdentity& identity, bool reset = true)
    {
        map.build (identity);
        if (reset)
        {
            model.resetRecords();
            model.resetOptions();
        }
    }

    // Returns an edited copy of the current record without storing it; edit() below stores it.
    AssignmentRecord edited (int control, const std::function<void (AssignmentRecord&)>& edit) const
    {
        auto r = model.current (control);
        edit (r);
        return r;
    }

    void edit (int control, const std::function<void (AssignmentRecord&)>& change)
    {
        // An ASSERT in a void helper ends only the helper on failure, and the calling test carries
        // on with the record unchanged.
        ASSERT_TRUE (model.setCurrent (control, edited (control, change)));
    }

    std::vector<uint8_t> registersOf (std::initializer_list<int> controls) const
    {
        std::vector<uint8_t> list;
        for (int c : controls)
            list.push_back ((uint8_t) map.assignment (c));
        return list;
    }

    RegisterMap map;
    AssignmentModel model { map };
    RegisterImage image {};
};

// Inclusive at both ends: range (0, 27) has 28 entries and range (0, 24) has 25.
std::vector<int> range (int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back (i);
    return v;
}

std::vector<int> concat (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

AssignmentRecord bytes (uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4)
{
    // b0 to b4 fill AssignmentRecord::bytes in order; RegisterFormPutsByteZeroLowest shows b0
    // landing in the low byte of the first word.
    return AssignmentRecord { { b0, b1, b2, b3, b4 } };
}

// The UTF-8 bullet that marker() returns for an unsaved control, as MarkersAgainstSavedThenDefault
// checks.
const juce::String bullet = juce::String::fromUTF8 ("\xe2\x80\xa2");
} // namespace

TEST (AssignRecord, DefaultsByControlId)
{
    struct Case
    {
        int id;
        AssignmentRecord expected;
    };
    // Keys take note 48 plus their index (0 gives 48, 12 gives 60, 36 gives 84). The other IDs get
    // fixed records, and controlId::count and -1 get an all-zero record.
    const Case cases[] = {
        { 0, bytes (48, 0x01, 0x01, 0x7F, 0x04) },
        { 12, bytes (60, 0x01, 0x01, 0x7F, 0x04) },
        { 36, bytes (84, 0x01, 0x01, 0x7F, 0x04) },
        { controlId::pitchMinus, bytes (0x80, 0x00, 0x05, 0x7F, 0x04) },
        { controlId::pitchPlus, bytes (0x80, 0x00, 0x04, 0x7F, 0x04) },
        { controlId::mod, bytes (0x81, 0x00, 0x02, 0x7F, 0x04) },
        { controlId::anaPedal, bytes (0x8B, 0x00, 0x02, 0x7F, 0x04) },
        { controlId::octUp, bytes (0x80, 0x00, 0x00, 0x7F, 0x04) },
        { controlId::octDown, bytes (0x80, 0x00, 0x00, 0x7F, 0x04) },
        { controlId::sustain, bytes (0xC0, 0x00, 0x02, 0x7F, 0x04) },
        { controlId::digPedal, bytes (0xC0, 0x00, 0x02, 0xFF, 0x04) },
        { controlId::count, AssignmentRecord {} },
        { -1, AssignmentRecord {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (defaultRecord (c.id), c.expected) << "control ID " << c.id;
}

TEST (AssignRecord, RegisterFormPutsByteZeroLowest)
{
    // Worked example: the digPedal default bytes C0 00 02 FF 04 pack as 0xFF0200C0 and 0x04.
    const auto words = registerFromRecord (defaultRecord (controlId::digPedal));
    EXPECT_EQ (words[0], 0xFF0200C0u);
    EXPECT_EQ (words[1], 0x04u);
    // Only the low byte of the second word comes back into the record; the upper bits 0xABCDEF are
    // ignored.
    EXPECT_EQ (recordFromRegister (0xFF0200C0u, 0xABCDEF04u), defaultRecord (controlId::digPedal));
}

TEST (AssignRecord, DifferenceMaskIgnoresReservedBits)
{
    struct Case
    {
        const char* name;
        std::function<void (AssignmentRecord&)> change;
        int mask;
    };
    // Each case changes one field of key 5's default and expects only that field's bit. The range
    // case changes both ends and expects the single value minMax. Changes to reserved bits expect
    // an empty mask.
    const Case cases[] = {
        { "minimum", [] (auto& r) { r.setMinimum (9); }, recordField::minimum },
        { "channel", [] (auto& r) { r.setChannel (15); }, recordField::channel },
        { "message", [] (auto& r) { r.setMessageType (messageType::programChange); }, recordField::message },
        { "number", [] (auto& r) { r.setNumber (0); }, recordField::number },
        { "mode", [] (auto& r) { r.setMode (1); }, recordField::mode },
        { "maximum", [] (auto& r) { r.setMaximum (100); }, recordField::maximum },
        { "initial value", [] (auto& r) { r.setInitialValue (1); }, recordField::initialValue },
        { "curve", [] (auto& r) { r.setCurve (0); }, recordField::curve },
        { "range",
          [] (auto& r)
          {
              r.setMinimum (5);
              r.setMaximum (6);
          },
          recordField::minMax },
        { "byte 1 bit 7", [] (auto& r) { r.bytes[1] |= 0x80; }, 0 },
        { "byte 4 bits 4-7", [] (auto& r) { r.bytes[4] |= 0xF0; }, 0 },
    };
    const auto base = defaultRecord (5);
    for (const auto& c : cases)
    {
        auto changed = base;
        c.change (changed);
        // The mask must not depend on argument order, so both orders are checked.
        EXPECT_EQ (recordDifference (base, changed), c.mask) << c.name;
        EXPECT_EQ (recordDifference (changed, base), c.mask) << c.name;
    }

    // Setters keep the reserved bits.
    auto r = bytes (0, 0x80, 0, 0, 0xF0);
    // Worked example: from bytes (0, 0x80, 0, 0, 0xF0), setMinimum (3) keeps bit 7 of byte 1,
    // giving 0x83. setCurve (2) keeps the high nibble of byte 4, giving 0xF2.
    r.setMinimum (3);
    r.setCurve (2);
    EXPECT_EQ (r, bytes (0, 0x83, 0, 0, 0xF2));
}

TEST (AssignRecord, SaveCheck)
{
    struct Case
    {
        const char* name;
        AssignmentRecord record;
        int code;
    };
    auto inverted = defaultRecord (3);
    inverted.setMinimum (100);
    inverted.setMaximum (20);
    auto single = defaultRecord (3);
    single.setMinimum (64);
    single.setMaximum (64);
    // Min equal to max passes, and only max below min fails. An all-zero record is its own error,
    // shown as "Unknown error". Reserved bits alone make a record non-zero, so it passes.
    const Case cases[] = {
        { "default", defaultRecord (3), saveCheck::ok },
        { "max below min", inverted, saveCheck::maxBelowMin },
        { "all zero", AssignmentRecord {}, saveCheck::allZero },
        { "min equals max", single, saveCheck::ok },
        { "only reserved bits set", bytes (0, 0x80, 0, 0, 0xF0), saveCheck::ok },
    };
    for (const auto& c : cases)
        EXPECT_EQ (checkRecordForSave (c.record), c.code) << c.name;

    EXPECT_EQ (saveErrorText (saveCheck::maxBelowMin), "Min value is higher than Max value");
    EXPECT_EQ (saveErrorText (saveCheck::allZero), "Unknown error");
}

TEST (AssignRecord, NumberLabels)
{
    struct Case
    {
        int type, number;
        const char* label;
    };
    // A note is labelled with octave n / 12 and a three-character name field: 60 gives C5, 61
    // gives C#5, 127 gives G10. Unnamed CCs read Undefined, types other than note, CC and program
    // read None, and numbers outside 0 to 127 give an empty label.
    const Case cases[] = {
        { messageType::note, 60, "Note 60 [ C5 ]" },
        { messageType::note, 0, "Note 0 [ C0 ]" },
        { messageType::note, 61, "Note 61 [C#5 ]" },
        { messageType::note, 119, "Note 119 [ B9 ]" },
        { messageType::note, 127, "Note 127 [ G10]" },
        { messageType::controlChange, 0, "CC0: Bank Select coarse" },
        { messageType::controlChange, 3, "CC3: Undefined" },
        { messageType::controlChange, 13, "CC13: Effect control 2 coarse" },
        { messageType::controlChange, 14, "CC14: Undefined" },
        { messageType::controlChange, 19, "CC19: Slider 4" },
        { messageType::controlChange, 20, "CC20: Undefined" },
        { messageType::controlChange, 45, "CC45: Effect control 2 fine" },
        { messageType::controlChange, 64, "CC64: Hold Pedal On/Off" },
        { messageType::controlChange, 83, "CC83: Button 4 On/Off" },
        { messageType::controlChange, 84, "CC84: Undefined" },
        { messageType::controlChange, 90, "CC90: Undefined" },
        { messageType::controlChange, 91, "CC91: Effects Level" },
        { messageType::controlChange, 101, "CC101: RPN (coarse)" },
        { messageType::controlChange, 102, "CC102: Undefined" },
        { messageType::controlChange, 119, "CC119: Undefined" },
        { messageType::controlChange, 120, "CC120: All Sound Off" },
        { messageType::controlChange, 127, "CC127: Poly Operation" },
        { messageType::programChange, 5, "Program 5" },
        { messageType::none, 0, "None" },
        { messageType::pitchPlus, 0, "None" },
        { messageType::pitchMinus, 0, "None" },
        { 9, 0, "None" },
        { messageType::note, 128, "" },
        { messageType::controlChange, -1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (numberLabel (c.type, c.number), c.label) << c.type << " " << c.number;

    // The note list has 128 entries and the program list reaches index 127; a type without numbers
    // lists only None.
    EXPECT_EQ (numberList (messageType::note).size(), 128);
    EXPECT_EQ (numberList (messageType::programChange)[127], "Program 127");
    EXPECT_EQ (numberList (messageType::pitchMinus), juce::StringArray ("None"));
}

TEST (AssignRecord, MessageAndAftertouchPreviews)
{
    auto r = defaultRecord (0);
    r.setChannel (2);
    r.setNumber (0x3C);
    struct Case
    {
        int type;
        const char* preview;
    };
    // The status byte is the type's high nibble plus the channel. With channel 2, note gives 0x92,
    // CC gives 0xB2, program gives 0xC2 and both pitch types give 0xE2. The number prints as two
    // hex digits, so 0x3C shows as 3C, and an unknown type 15 gives No message.
    const Case cases[] = {
        { messageType::none, "No message" },
        { messageType::note, "92 3C vv (vv=value)" },
        { messageType::controlChange, "B2 3C vv (vv=value)" },
        { messageType::programChange, "C2 3C" },
        { messageType::pitchPlus, "E2 lv hv (lv/hv= low/high value)" },
        { messageType::pitchMinus, "E2 lv hv (lv/hv= low/high value)" },
        { 15, "No message" },
    };
    for (const auto& c : cases)
    {
        r.setMessageType (c.type);
        EXPECT_EQ (messagePreview (r), c.preview) << c.type;
    }
    r.setMessageType (messageType::note);
    r.setChannel (15);
    r.setNumber (5);
    // With channel 15 and number 5 the note status becomes 9F and the number 05.
    EXPECT_EQ (messagePreview (r), "9F 05 vv (vv=value)");

    // Types 1 and 2 give polyphonic (0xA_) and channel (0xD_) pressure on the record's channel, 15
    // here; types 0 and 3 give No message.
    const char* aftertouch[] = { "No message", "AF 05 vv (vv=value)", "DF vv (vv=value)", "No message" };
    for (int type = 0; type < 4; ++type)
        EXPECT_EQ (aftertouchPreview (r, type), aftertouch[type]) << type;
}

TEST (AssignModel, ControlKinds)
{
    Keyboard pedal (usb25), sky (sky25);
    struct Case
    {
        const Keyboard& keyboard;
        int control;
        ControlKind kind;
    };
    // On both 25-key maps the keys follow the octave pattern (1 and 10 black, 0, 11 and 24 white),
    // and index 25 is continuous. Past the last control the kind is None: 33 with a pedal port, 31
    // without, and -1 on either.
    const Case cases[] = {
        { pedal, 0, ControlKind::WhiteKey },
        { pedal, 1, ControlKind::BlackKey },
        { pedal, 10, ControlKind::BlackKey },
        { pedal, 11, ControlKind::WhiteKey },
        { pedal, 24, ControlKind::WhiteKey },
        { pedal, 25, ControlKind::Continuous },
        { pedal, anaPedal25, ControlKind::Continuous },
        { pedal, octUp25, ControlKind::Button },
        { pedal, digPedal25, ControlKind::Button },
        { pedal, 33, ControlKind::None },
        { sky, 28, ControlKind::Button },
        { sky, 30, ControlKind::Button },
        { sky, 31, ControlKind::None },
        { sky, -1, ControlKind::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.keyboard.model.controlKind (c.control), c.kind) << c.control;
}

TEST (AssignModel, OptionsWordByFirmware)
{
    struct Case
    {
        float firmware;
        uint32_t written;
        int aftertouchType, firstValue;
        bool transpose, follows, pitch;
    };
    // Read back from 0xD29: channel 9, aftertouch 2, transpose on, first value Zero, AT follows on,
    // Pitch functions on. Older firmware keeps the defaults of the bits it does not use. A version
    // equal to a threshold is not above it (1.15f and 1.95f differ from the double literals).
    const Case cases[] = {
        { 1.1f, 0x005, 1, 1, false, false, false }, { 1.15f, 0x005, 1, 1, false, false, false },
        { 1.2f, 0x123, 2, 1, true, false, false },  { 1.3f, 0x723, 2, 0, true, true, false },
        { 1.95f, 0x723, 2, 0, true, true, false },  { 2.0f, 0xF23, 2, 0, true, true, true },
        { 2.1f, 0xF23, 2, 0, true, true, true },
    };
    // Each case sets every option, then checks both the word written for that firmware and what a
    // read of 0xD29 leaves. The comparison uses the float version, so 1.15f and 1.95f act like the
    // versions below the thresholds.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firmware);
        Keyboard k ({ c.firmware, 2.0f, 25, 0 });
        auto& o = k.model.options();
        o.globalChannel = 5;
        o.controlChannel = 3;
        o.aftertouchType = 2;
        o.enableTranspose = true;
        o.firstAftertouchValue = 1;
        o.atFollowsUserCurve = true;
        o.enablePitchFunctions = true;
        EXPECT_EQ (k.model.optionsWord(), c.written);

        k.model.resetOptions();
        k.model.readOptionsWord (0xD29);
        EXPECT_EQ (o.globalChannel, 9);
        // At 1.1f and 1.15f the read leaves controlChannel at the 0 that resetOptions gave it.
        EXPECT_EQ (o.controlChannel, c.firmware > version::fw115 ? 9 : 0); // the channel the keyboard was sent
        EXPECT_EQ (o.aftertouchType, c.aftertouchType);
        EXPECT_EQ (o.enableTranspose, c.transpose);
        EXPECT_EQ (o.firstAftertouchValue, c.firstValue);
        EXPECT_EQ (o.atFollowsUserCurve, c.follows);
        EXPECT_EQ (o.enablePitchFunctions, c.pitch);
    }
}

TEST (AssignModel, SaveOrderFollowsTheControlList)
{
    struct Case
    {
        KeyboardIdentity identity;
        std::vector<int> order;
    };
    const Case cases[] = {
        { usb25, concat (range (0, 27), { octUp25, octDown25, sustain25, digPedal25, anaPedal25 }) },
        { sky25, range (0, 30) },
    };
    for (const auto& c : cases)
    {
        Keyboard k (c.identity);
        // Every control gets channel 1, so each is unsaved and the save must list all of them.
        for (int control = 0; control < k.model.controlCount(); ++control)
            k.edit (control, [] (auto& r) { r.setChannel (1); });

        const auto result = k.model.saveModified();
        EXPECT_EQ (result.code, saveCheck::ok);
        std::vector<uint8_t> expected;
        for (int control : c.order)
            expected.push_back ((uint8_t) k.map.assignment (control));
        // Registers follow the control list, not the index. On the pedal-port map the octave
        // buttons, sustain and footswitch come before the analog pedal. The map without a pedal
        // port goes from 0 to 30 by index.
        EXPECT_EQ (result.registers, expected) << k.map.modelName();
    }
}

TEST (AssignModel, SaveWritesOnlyUnsavedAndStopsAtFirstInvalid)
{
    Keyboard k (usb25);
    // Straight after a reset nothing is unsaved, so the list is empty.
    EXPECT_TRUE (k.model.saveModified().registers.empty());

    // Reserved bits alone do not make a control unsaved.
    k.edit (2, [] (auto& r) { r.bytes[1] |= 0x80; });
    k.edit (3, [] (auto& r) { r.bytes[4] |= 0xF0; });
    EXPECT_FALSE (k.model.anyUnsaved());
    EXPECT_TRUE (k.model.saveModified().registers.empty());

    k.edit (sustain25, [] (auto& r) { r.setNumber (66); });
    k.edit (0, [] (auto& r) { r.setNumber (30); });
    // The output goes by control order, not edit order: sustain was edited first, yet control 0's
    // register comes first.
    EXPECT_EQ (k.model.saveModified().registers, k.registersOf ({ 0, sustain25 }));

    // An invalid record stops the whole save, also for controls visited before it.
    k.edit (5,
            [] (auto& r)
            {
                r.setMinimum (100);
                r.setMaximum (20);
            });
    // Control 5 fails, so control 0 and sustain, still unsaved and visited before it, get no
    // register either. The result names the failing control and a title with the model's name.
    auto result = k.model.saveModified();
    EXPECT_EQ (result.code, saveCheck::maxBelowMin);
    EXPECT_EQ (result.controlIndex, 5);
    EXPECT_EQ (result.title, "Dorva25 USB Assign Error");
    EXPECT_EQ (result.text, "Min value is higher than Max value");
    EXPECT_TRUE (result.registers.empty());

    // Cancelling control 5 clears its error; an all-zero footswitch record then fails with allZero
    // instead.
    k.model.cancel (5);
    k.model.setCurrent (digPedal25, AssignmentRecord {});
    result = k.model.saveModified();
    EXPECT_EQ (result.code, saveCheck::allZero);
    EXPECT_EQ (result.controlIndex, digPedal25);
    EXPECT_EQ (result.text, "Unknown error");
    EXPECT_TRUE (result.registers.empty());

    // Records never read compare against zero bytes; an untouched empty store saves nothing.
    Keyboard fresh (usb25, false);
    EXPECT_FALSE (fresh.model.anyUnsaved());
    EXPECT_TRUE (fresh.model.saveModified().registers.empty());
}

TEST (AssignModel, MarkersAgainstSavedThenDefault)
{
    Keyboard k (usb25);
    // A control equal to both its saved record and its default has no marker. It shows the bullet
    // while unsaved, and "o" once it is saved but still differs from the default.
    EXPECT_EQ (k.model.marker (4), "");
    EXPECT_EQ (k.model.fieldMarkerMask (4), 0);

    k.edit (4, [] (auto& r) { r.setChannel (2); });
    EXPECT_EQ (k.model.marker (4), bullet);
    EXPECT_EQ (k.model.fieldMarkerMask (4), recordField::channel);

    // Once written, the control is saved but still differs from its default.
    EXPECT_TRUE (k.model.finishRegisterWrite (k.image, k.map.assignment (4), 0).handled);
    EXPECT_EQ (k.model.marker (4), "o");
    EXPECT_EQ (k.model.fieldMarkerMask (4), recordField::channel);

    // Unsaved again: fields are compared with the saved record, not the default.
    k.edit (4, [] (auto& r) { r.setMaximum (90); });
    const int mask = k.model.fieldMarkerMask (4);
    EXPECT_EQ (mask, recordField::maximum);
    // fieldMarker gives "o" for a field group the mask touches and an empty string otherwise; a
    // change to the maximum alone counts for the minMax group.
    EXPECT_EQ (AssignmentModel::fieldMarker (mask, recordField::minMax), "o");
    EXPECT_EQ (AssignmentModel::fieldMarker (mask, recordField::channel), "");
}

TEST (AssignModel, GlobalChannelSkipsSilentOctaveButtons)
{
    Keyboard k (usb25);
    // The false argument means no control is selected, so registers are listed. OctUp and OctDown
    // send no note and are skipped. Keys, continuous controls, sustain and pedals follow in save
    // order.
    auto change = k.model.applyGlobalChannel (3, false);
    const auto expected = concat (range (0, 27), { sustain25, digPedal25, anaPedal25 });
    EXPECT_EQ (change.changedControls, expected);
    std::vector<uint8_t> registers;
    for (int c : expected)
        registers.push_back ((uint8_t) k.map.assignment (c));
    EXPECT_EQ (change.registers, registers);
    EXPECT_EQ (k.model.current (octUp25).channel(), 0);
    // The chosen channel is kept as the options' controlChannel.
    EXPECT_EQ (k.model.options().controlChannel, 3);

    // OctUp sends a note now: it follows, but with a control selected nothing is written.
    k.edit (octUp25, [] (auto& r) { r.setMessageType (messageType::note); });
    // With OctUp now sending a note it joins the list, one more than before. The true argument
    // means a control is selected, so records change but no register is listed. OctDown is still
    // silent and stays on channel 0.
    change = k.model.applyGlobalChannel (4, true);
    EXPECT_EQ (change.changedControls.size(), expected.size() + 1);
    EXPECT_TRUE (change.registers.empty());
    EXPECT_EQ (k.model.current (octUp25).channel(), 4);
    EXPECT_EQ (k.model.current (octDown25).channel(), 0);

    // Only records that change are written.
    change = k.model.applyGlobalChannel (4, false);
    EXPECT_TRUE (change.changedControls.empty());
    EXPECT_TRUE (change.registers.empty());

    // Channels 16 and -1 are refused and change nothing.
    EXPECT_TRUE (k.model.applyGlobalChannel (16, false).changedControls.empty());
    EXPECT_TRUE (k.model.applyGlobalChannel (-1, false).changedControls.empty());
}

TEST (AssignModel, GlobalCurveChangesSoundingKeysAndWritesValidOnes)
{
    Keyboard k (usb25);
    k.edit (3, [] (auto& r) { r.setMessageType (messageType::programChange); });
    k.edit (4,
            [] (auto& r)
            {
                r.setMinimum (100);
                r.setMaximum (20);
            });
    k.edit (6, [] (auto& r) { r.setMessageType (messageType::controlChange); });

    // Keys take the curve unless they send program change, so key 3 keeps curve 4. Key 4, with max
    // below min, is changed but not written, and the CC key 6 is changed. Touch buttons such as 25
    // keep their own curve.
    auto change = k.model.applyGlobalCurve (0, false);
    std::vector<int> changed = range (0, 24);
    changed.erase (changed.begin() + 3);
    EXPECT_EQ (change.changedControls, changed);
    changed.erase (changed.begin() + 3); // key 4 is invalid: changed, not written
    std::vector<uint8_t> registers;
    for (int c : changed)
        registers.push_back ((uint8_t) k.map.assignment (c));
    EXPECT_EQ (change.registers, registers);
    EXPECT_EQ (k.model.current (3).curve(), 4);
    EXPECT_EQ (k.model.current (25).curve(), 4); // touch buttons keep theirs
    EXPECT_EQ (k.model.options().curve, 0);

    change = k.model.applyGlobalCurve (1, true);
    // 24 of the 25 keys change: key 3 is skipped again, and with a control selected nothing is
    // written.
    EXPECT_EQ (change.changedControls.size(), 24u);
    EXPECT_TRUE (change.registers.empty());

    // The curves panel's rule takes every key and always writes.
    change = k.model.applyGlobalCurve (2, true, true);
    // The third argument takes key 3 too, and registers are listed despite the selection. There
    // are 24 of them, not 25, because the invalid key 4 is still left out.
    EXPECT_EQ (change.changedControls, range (0, 24));
    EXPECT_EQ (change.registers.size(), 24u);

    // A curve of 6 is refused, and nothing changes.
    EXPECT_TRUE (k.model.applyGlobalCurve (6, false).changedControls.empty());
}

TEST (AssignModel, TransposeNeedsDefaultButtons)
{
    Keyboard k (usb25);
    // With both octave buttons at their defaults, transpose is enabled and the options word must
    // be written.
    auto result = k.model.setTranspose (true);
    EXPECT_TRUE (result.enabled);
    EXPECT_TRUE (result.writeOptions);
    EXPECT_TRUE (result.alertText.isEmpty());

    k.model.setTranspose (false);
    k.edit (octUp25, [] (auto& r) { r.setMessageType (messageType::note); });
    // Refused while OctUp sends a note: the option stays off, nothing is written and the alert
    // text is set.
    result = k.model.setTranspose (true);
    EXPECT_FALSE (result.enabled);
    EXPECT_FALSE (result.writeOptions);
    EXPECT_FALSE (k.model.options().enableTranspose);
    EXPECT_EQ (result.alertText, assignText::transposeRefused);

    EXPECT_TRUE (k.model.resetToDefault (octUp25));
    EXPECT_TRUE (k.model.setTranspose (true).enabled);

    // Editing a button while transpose is on switches it off once.
    EXPECT_FALSE (k.model.enforceTranspose());
    // Before this edit enforceTranspose returns false because the buttons are at default. After
    // sustain changes it returns true and switches transpose off, and the next call returns false
    // because it is already off.
    k.edit (sustain25, [] (auto& r) { r.setChannel (5); });
    EXPECT_TRUE (k.model.enforceTranspose());
    EXPECT_FALSE (k.model.options().enableTranspose);
    EXPECT_FALSE (k.model.enforceTranspose());
}

TEST (AssignModel, ResetAllAndReadAllLists)
{
    struct Case
    {
        KeyboardIdentity identity;
        std::vector<int> registers;
    };
    // Register indices of the 25-key pedal-port and 37-key maps.
    const Case cases[] = {
        { usb25, concat (concat ({ 33 }, range (44, 71)), { 73, 74, 75, 76, 72 }) },
        { { 1.1f, 2.0f, 25, 0 }, { 33 } },
        { usb37, concat (concat ({ 45 }, range (56, 95)), { 97, 98, 99, 100, 96 }) },
    };
    for (const auto& c : cases)
    {
        Keyboard k (c.identity, false);
        k.edit (2, [] (auto& r) { r.setNumber (1); });
        k.model.copy (2);
        // Options are cleared and the global channel switched off, so resetAll must restore both.
        k.model.options() = {};
        k.model.options().globalMidiChannel = false;

        const std::vector<uint8_t> expected (c.registers.begin(), c.registers.end());
        // Both calls return the same list. The pedal-port 25-key map gives 33, then 44 to 71, then
        // 73 to 76 with 72 last, and the 1.1f identity lists only 33.
        EXPECT_EQ (k.model.resetAll(), expected);
        EXPECT_EQ (k.model.readAllList(), expected);

        // After resetAll nothing is unsaved, no control differs from its default and the copy
        // source is cleared.
        EXPECT_FALSE (k.model.anyUnsaved());
        for (int control = 0; control < k.model.controlCount(); ++control)
            EXPECT_FALSE (k.model.differsFromDefault (control)) << control;
        EXPECT_EQ (k.model.copySource(), -1);
        const auto& o = k.model.options();
        EXPECT_EQ (o.aftertouchType, 1);
        EXPECT_EQ (o.firstAftertouchValue, 1);
        EXPECT_EQ (o.curve, k.map.constants().defaultVelocityCurve);
        EXPECT_EQ (o.atFollowsUserCurve, k.map.constants().defaultAtFollowsUserCurve != 0);
        EXPECT_TRUE (o.globalMidiChannel && o.globalVelocityCurves);
        EXPECT_FALSE (o.enableTranspose || o.enablePitchFunctions);
    }
}

TEST (AssignModel, InfersGlobalOptionsAfterFullRead)
{
    using Edit = std::function<void (Keyboard&)>;
    struct Case
    {
        const char* name;
        Edit edit;
        bool globalChannel;
        int channel;
        bool globalCurves;
        int curve;
    };
    // A silent octave button on another channel leaves the global channel standing, while sustain
    // or the footswitch breaks it. A program-change key with another curve does not break the
    // global curve, but a note key does. Curve 15 on every key is not accepted as global, and the
    // result's curve then stays 4.
    const Case cases[] = {
        { "defaults", [] (Keyboard&) {}, true, 0, true, 4 },
        { "silent OctUp on another channel",
          [] (Keyboard& k) { k.edit (octUp25, [] (auto& r) { r.setChannel (5); }); }, true, 0, true, 4 },
        { "Sustain on another channel",
          [] (Keyboard& k) { k.edit (sustain25, [] (auto& r) { r.setChannel (5); }); }, false, 0, true, 4 },
        { "footswitch on another channel",
          [] (Keyboard& k) { k.edit (digPedal25, [] (auto& r) { r.setChannel (5); }); }, false, 0, true, 4 },
        { "everything on channel 2", [] (Keyboard& k) { k.model.applyGlobalChannel (2, false); }, true, 2,
          true, 4 },
        { "all keys on curve 2", [] (Keyboard& k) { k.model.applyGlobalCurve (2, false, true); }, true, 0,
          true, 2 },
        { "program change key with another curve",
          [] (Keyboard& k)
          {
              k.model.applyGlobalCurve (2, false, true);
              k.edit (7,
                      [] (auto& r)
                      {
                          r.setMessageType (messageType::programChange);
                          r.setCurve (0);
                      });
          },
          true, 0, true, 2 },
        { "note key with another curve",
          [] (Keyboard& k)
          {
              k.model.applyGlobalCurve (2, false, true);
              k.edit (7, [] (auto& r) { r.setCurve (0); });
          },
          true, 0, false, 4 },
        { "curve outside the list",
          [] (Keyboard& k)
          {
              for (int key = 0; key < 25; ++key)
                  k.edit (key, [] (auto& r) { r.setCurve (15); });
          },
          true, 0, false, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Keyboard k (usb25);
        c.edit (k);
        // controlChannel is preset to 9, and inference replaces it only when it finds a global
        // channel.
        k.model.options().controlChannel = 9;
        const auto found = k.model.inferGlobalOptions();
        EXPECT_EQ (found.globalMidiChannel, c.globalChannel);
        EXPECT_EQ (found.channel, c.channel);
        EXPECT_EQ (found.globalVelocityCurves, c.globalCurves);
        EXPECT_EQ (found.curve, c.curve);
        const auto& o = k.model.options();
        EXPECT_EQ (o.globalMidiChannel, c.globalChannel);
        EXPECT_EQ (o.controlChannel, c.globalChannel ? c.channel : 9);
        EXPECT_EQ (o.globalVelocityCurves, c.globalCurves);
        EXPECT_EQ (o.curve, c.curve);
    }
}

TEST (AssignModel, PerControlActions)
{
    Keyboard k (usb25);
    const auto word = registerFromRecord (bytes (70, 2, 0x12, 100, 1));
    // A read puts this record on control 8 as its saved state, which cancel goes back to.
    k.model.applyReadRegister (k.image, k.map.assignment (8), word.data(), 2);

    k.edit (8, [] (auto& r) { r.setNumber (1); });
    EXPECT_TRUE (k.model.cancel (8));
    EXPECT_EQ (k.model.current (8), bytes (70, 2, 0x12, 100, 1));
    EXPECT_TRUE (k.model.resetToDefault (8));
    EXPECT_EQ (k.model.current (8), defaultRecord (8));
    // A reset to default differs from the record read, so it leaves the control unsaved.
    EXPECT_TRUE (k.model.isUnsaved (8));

    // Without a record read, cancel falls back to zero bytes.
    Keyboard fresh (usb25, false);
    // The never-read model has zero bytes as its saved record, so cancel returns to an all-zero
    // record.
    fresh.model.resetToDefault (3);
    EXPECT_TRUE (fresh.model.cancel (3));
    EXPECT_EQ (fresh.model.current (3), AssignmentRecord {});

    // Copy and paste work between keys and touch buttons only.
    EXPECT_FALSE (k.model.paste (5));
    // Paste with nothing copied fails. Sustain is refused as a copy source, and a refused copy
    // leaves the source at -1.
    EXPECT_FALSE (k.model.copy (sustain25));
    EXPECT_EQ (k.model.copySource(), -1);
    k.edit (2, [] (auto& r) { r.setNumber (99); });
    EXPECT_TRUE (k.model.copy (2));
    // Control 26, past the keys, accepts the paste, while the footswitch refuses it and keeps its
    // default.
    EXPECT_TRUE (k.model.paste (26));
    EXPECT_EQ (k.model.current (26), k.model.current (2));
    EXPECT_FALSE (k.model.paste (digPedal25));
    EXPECT_EQ (k.model.current (digPedal25), defaultRecord (controlId::digPedal));
}

TEST (AssignModel, RegisterHooks)
{
    Keyboard k (usb25);
    const int index = k.map.assignment (octDown25);
    const auto word = registerFromRecord (bytes (0x85, 0, 0x31, 0x7F, 4));

    // A two-word read sets both the saved and the current record, so the control is not unsaved.
    auto u = k.model.applyReadRegister (k.image, index, word.data(), 2);
    EXPECT_TRUE (u.handled);
    EXPECT_EQ (u.controlIndex, octDown25);
    EXPECT_EQ (k.model.current (octDown25), bytes (0x85, 0, 0x31, 0x7F, 4));
    EXPECT_FALSE (k.model.isUnsaved (octDown25));

    k.edit (octDown25, [] (auto& r) { r.setNumber (6); });
    // Status 5 marks the write failed and leaves the control unsaved; status 0 then saves it.
    u = k.model.finishRegisterWrite (k.image, index, 5);
    EXPECT_TRUE (u.writeFailed);
    EXPECT_TRUE (k.model.isUnsaved (octDown25));
    u = k.model.finishRegisterWrite (k.image, index, 0);
    EXPECT_FALSE (u.writeFailed);
    EXPECT_FALSE (k.model.isUnsaved (octDown25));

    // Options: read spreads the word and keeps it in the image.
    const int options = k.map.indexOf (Role::GlobalAssignOptions);
    const uint32_t optionsWord = 0x927;
    // A one-word read fills the options register: 0x927 is expected to give global channel 7,
    // aftertouch type 2 and pitch functions on, and it is also stored in the image.
    u = k.model.applyReadRegister (k.image, options, &optionsWord, 1);
    EXPECT_TRUE (u.optionsChanged);
    EXPECT_EQ (k.model.options().globalChannel, 7);
    EXPECT_EQ (k.model.options().aftertouchType, 2);
    EXPECT_TRUE (k.model.options().enablePitchFunctions);
    EXPECT_EQ (k.image[(size_t) options][0], 0x927);

    // A failed write takes the options back from the image; a finished one stores what was sent.
    k.model.options().aftertouchType = 0;
    // Status 3 fails the write, so the options are taken back from the image word and aftertouch
    // returns to 2.
    k.model.finishRegisterWrite (k.image, options, 3);
    EXPECT_EQ (k.model.options().aftertouchType, 2);
    k.model.options().controlChannel = 4;
    k.model.options().enableTranspose = true;
    k.model.finishRegisterWrite (k.image, options, 0);
    // Worked example: a finished write with control channel 4 turns the stored 0x927 into 0x924.
    EXPECT_EQ (k.image[(size_t) options][0], 0x924);

    // Old firmware: the image after a write holds what was sent, the bits that firmware does not
    // read as they were.
    Keyboard old ({ 1.1f, 2.0f, 25, 0 });
    old.model.options().globalChannel = 2;
    old.model.options().controlChannel = 6;
    EXPECT_EQ (old.model.optionsWord(), 2u);
    // Old firmware's word keeps every other bit of the word it is given and sets only its low
    // nibble: 0xABC00217 with channel 2 becomes 0xABC00212.
    EXPECT_EQ (old.model.optionsWord (0xABC00217u), 0xABC00212u);
    const int oldOptions = old.map.indexOf (Role::GlobalAssignOptions);
    old.image[(size_t) oldOptions][0] = 0x210;
    old.model.finishRegisterWrite (old.image, oldOptions, 0);
    // The image word 0x210 becomes 0x212 after the write: the sent channel, with the other bits as
    // they were.
    EXPECT_EQ (old.image[(size_t) oldOptions][0], 0x212);
}

TEST (AssignModel, HostileWordsAndIndices)
{
    Keyboard k (usb25);
    const uint32_t ones[] = { 0xFFFFFFFFu, 0xFFFFFFFFu };

    // All-ones words push every field to its largest value. Type 15 then has no preview and the
    // label None, and curve 15 stops the keys counting as one global curve.
    ASSERT_TRUE (k.model.applyReadRegister (k.image, k.map.assignment (0), ones, 2).handled);
    const auto& r = k.model.current (0);
    EXPECT_EQ (r.number(), 127);
    EXPECT_EQ (r.mode(), 1);
    EXPECT_EQ (r.messageType(), 15);
    EXPECT_EQ (r.channel(), 15);
    EXPECT_EQ (r.maximum(), 127);
    EXPECT_EQ (r.curve(), 15);
    EXPECT_EQ (messagePreview (r), "No message");
    EXPECT_EQ (numberLabel (r.messageType(), r.number()), "None");
    EXPECT_FALSE (k.model.inferGlobalOptions().globalVelocityCurves);

    const int options = k.map.indexOf (Role::GlobalAssignOptions);
    k.model.applyReadRegister (k.image, options, ones, 1);
    EXPECT_EQ (k.model.options().globalChannel, 15);
    EXPECT_EQ (k.model.options().aftertouchType, 15);
    k.model.options().controlChannel = 1000;
    // A control channel of 1000 still leaves nothing above the low twelve bits of the word.
    EXPECT_EQ (k.model.optionsWord() & ~0xFFFu, 0u);

    // Registers outside the map or not owned here, and short word lists, change nothing.
    const auto before = k.model.current (1);
    const auto imageBefore = k.image;
    // -1, registerCount, 200, a key-gain register and 0 are not assignment registers here, so both
    // hooks decline them.
    for (int index : { -1, k.map.registerCount(), 200, k.map.keyGain (0), 0 })
    {
        EXPECT_FALSE (k.model.applyReadRegister (k.image, index, ones, 2).handled) << index;
        EXPECT_FALSE (k.model.finishRegisterWrite (k.image, index, 0).handled) << index;
    }
    // One word, or a null word list, is too short for a two-word record, so the read is refused.
    EXPECT_FALSE (k.model.applyReadRegister (k.image, k.map.assignment (1), ones, 1).handled);
    EXPECT_FALSE (k.model.applyReadRegister (k.image, k.map.assignment (1), nullptr, 2).handled);
    EXPECT_EQ (k.model.current (1), before);
    // Nothing refused above may touch the model or the image.
    EXPECT_EQ (k.image, imageBefore);

    // Control indices outside the model.
    for (int control : { -1, 33, AssignmentModel::maxControls, 1000 })
    {
        // 33 is past the last control on this map, and maxControls and 1000 are past any map, so
        // every action refuses them and every query gives its empty value.
        EXPECT_FALSE (k.model.setCurrent (control, defaultRecord (0))) << control;
        EXPECT_FALSE (k.model.resetToDefault (control)) << control;
        EXPECT_FALSE (k.model.cancel (control)) << control;
        EXPECT_FALSE (k.model.copy (control)) << control;
        EXPECT_FALSE (k.model.paste (control)) << control;
        EXPECT_FALSE (k.model.isUnsaved (control)) << control;
        EXPECT_EQ (k.model.marker (control), "") << control;
        EXPECT_EQ (k.model.fieldMarkerMask (control), 0) << control;
        EXPECT_EQ (k.model.current (control), AssignmentRecord {}) << control;
        EXPECT_EQ (k.model.registerOf (control), RegisterMap::absent) << control;
    }
}

} // namespace AssignmentModelTestsFile
