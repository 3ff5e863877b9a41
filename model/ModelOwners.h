#pragma once

#include "model/AssignmentModel.h"
#include "model/CurveTable.h"
#include "model/RegisterOwner.h"

namespace dorva
{

// The assignment registers and GlobalAssignOptions stored into the assignment model. The
// Assignments panel builds on this and refreshes its controls from the returned updates.
class AssignmentRegisters : public RegisterOwner
{
public:
    AssignmentRegisters (AssignmentModel& model, const RegisterMap& map, RegisterImage& image)
        : assignments (model), registers (map), words (image)
    {
    }

    void fillRegister (int index, uint32_t* out, int count) override;
    void takeRegister (int index, const uint32_t* in, int count) override;
    void registerWritten (int index, int status) override;

    AssignRegisterUpdate lastUpdate;

private:
    AssignmentModel& assignments;
    const RegisterMap& registers;
    RegisterImage& words;
};

// The curve registers, VelocityCurveIndex and OnOffCurveValue stored into the curve table.
class CurveRegisters : public RegisterOwner
{
public:
    CurveRegisters (CurveTable& table, const AssignmentModel& model, const RegisterMap& map, RegisterImage& image)
        : curves (table), assignments (model), registers (map), words (image)
    {
    }

    void fillRegister (int index, uint32_t* out, int count) override;
    void takeRegister (int index, const uint32_t* in, int count) override;
    void registerWritten (int index, int status) override;

    CurveRegisterUpdate lastUpdate;

private:
    CurveTable& curves;
    const AssignmentModel& assignments;
    const RegisterMap& registers;
    RegisterImage& words;
};

} // namespace dorva
