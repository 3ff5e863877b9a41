// Assignment records from arbitrary register words: read into the model of each keyboard kind
// (the Assignment registers and GlobalAssignOptions, as a read or a preset load hands them over),
// then every rule and text that works on records: markers, previews, number names, the save
// check, the many-control rules, the inference after a full read and the transpose rule.

#include "fuzz/FuzzSupport.h"
#include "model/AssignmentModel.h"

using namespace dorva;

namespace
{
const KeyboardIdentity keyboards[] = {
    { 1.2f, 1.4f, 25, 0 }, { 2.1f, 2.0f, 25, 0 }, { 2.1f, 2.0f, 37, 0 },
    { 2.1f, 2.0f, 25, 1 }, { 2.1f, 2.0f, 37, 1 }, { 1.1f, 1.6f, 37, 0 },
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The input: the keyboard, then steps of a control (0 = GlobalAssignOptions, n = control n - 1)
    // and two little-endian words; the last bytes choose the channel and curve of the global rules.
    fuzz::Reader in (data, size);
    RegisterMap map;
    map.build (keyboards[in.byte() % std::size (keyboards)]);
    AssignmentModel model (map);
    model.resetRecords();
    RegisterImage image {};

    const int controls = model.controlCount();
    auto word = [&in]
    {
        const auto b = in.bytes (4);
        uint32_t w = 0;
        for (size_t i = 0; i < b.size(); ++i)
            w |= (uint32_t) b[i] << (8 * i);
        return w;
    };
    const size_t steps = size > 1 ? (size - 1) / 9 : 0;
    for (size_t step = 0; step < steps; ++step)
    {
        const int which = in.byte() % (controls + 2) - 1;
        const uint32_t words[2] = { word(), word() };

        const auto record = recordFromRegister (words[0], words[1]);
        const auto back = registerFromRecord (record);
        fuzz::require (recordFromRegister (back[0], back[1]) == record);
        fuzz::require (back[0] == words[0] && back[1] == (words[1] & 0xFF));

        const int index = which < 0 ? map.indexOf (Role::GlobalAssignOptions) : model.registerOf (which);
        if (index >= 0 && index < map.registerCount())
            (void) model.applyReadRegister (image, index, words, map.registerLength (index) >= 2 ? 2 : 1);
        else
            (void) model.setCurrent (which, record);
    }

    for (int c = -1; c <= controls; ++c)
    {
        const auto& r = model.current (c);
        (void) model.marker (c);
        (void) AssignmentModel::fieldMarker (model.fieldMarkerMask (c), recordField::minMax);
        (void) messagePreview (r);
        (void) aftertouchPreview (r, model.options().aftertouchType);
        (void) numberLabel (r.messageType(), r.number());
        (void) checkRecordForSave (r);
        (void) model.controlKind (c);
    }
    const auto save = model.saveModified();
    fuzz::require (save.code == saveCheck::ok || ! save.text.isEmpty());
    (void) model.inferGlobalOptions();
    (void) model.enforceTranspose();
    (void) model.setTranspose (true);
    const uint8_t last = in.byte();
    (void) model.applyGlobalChannel (last % 18 - 1, (last & 0x80) != 0);
    (void) model.applyGlobalCurve (last % 8 - 1, (last & 0x40) != 0, (last & 0x20) != 0);
    (void) model.optionsWord();
    for (int c = 0; c < controls; ++c)
        (void) model.finishRegisterWrite (image, model.registerOf (c), c & 1);
    return 0;
}
