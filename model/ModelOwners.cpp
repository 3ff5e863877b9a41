#include "model/ModelOwners.h"

namespace dorva
{

void AssignmentRegisters::fillRegister (int index, uint32_t* out, int count)
{
    if (index == registers.indexOf (Role::GlobalAssignOptions) && count >= 1)
    {
        out[0] = assignments.optionsWord (out[0]); // bits no option holds stay as they were
        return;
    }
    if (registers.roleOf (index) == Role::Assignment && count >= 2)
    {
        const auto pair = registerFromRecord (assignments.current (registers.elementOf (index)));
        out[0] = pair[0];
        out[1] = pair[1] | (out[1] & ~0xFFu); // the record holds byte 4 only: the rest stays as it was
    }
}

void AssignmentRegisters::takeRegister (int index, const uint32_t* in, int count)
{
    lastUpdate = assignments.applyReadRegister (words, index, in, count);
}

void AssignmentRegisters::registerWritten (int index, int status)
{
    lastUpdate = assignments.finishRegisterWrite (words, index, status);
}

void CurveRegisters::fillRegister (int index, uint32_t* out, int count)
{
    const auto role = registers.roleOf (index);
    if ((role == Role::UserCurve || role == Role::AftertouchCurve) && count == CurveTable::packedWords)
    {
        const int slot = role == Role::UserCurve ? registers.elementOf (index) : CurveTable::aftertouchUserSlot;
        const auto packed = curves.packCurve (slot);
        std::copy (packed.begin(), packed.end(), out);
    }
    else if (role == Role::OnOffCurveValue && count >= 1)
    {
        out[0] = (uint32_t) curves.onOffValue();
    }
    else if (role == Role::VelocityCurveIndex && count >= 1
             && registers.identity().firmwareVersion >= version::fw115)
    {
        // Newer firmware keeps the curve in each assignment; the register only says whether one
        // curve applies to all keys.
        const auto& options = assignments.options();
        out[0] = options.globalVelocityCurves ? (uint32_t) options.curve : 255u;
    }
}

void CurveRegisters::takeRegister (int index, const uint32_t* in, int count)
{
    lastUpdate = curves.applyReadCurveRegister (registers, words, index, in, count);
}

void CurveRegisters::registerWritten (int index, int status)
{
    lastUpdate = curves.finishCurveWrite (registers, words, index, status);
}

} // namespace dorva
