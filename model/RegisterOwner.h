#pragma once

#include <cstdint>

namespace dorva
{

// Turns a register's words into something the user sees (a panel, or a model until the panel
// exists) and back.
class RegisterOwner
{
public:
    virtual ~RegisterOwner() = default;
    // Before a write: adjust the words (which hold the register image's values) to the controls.
    virtual void fillRegister (int index, uint32_t* words, int count) = 0;
    // After a read or a preset load: show the words.
    virtual void takeRegister (int index, const uint32_t* words, int count) = 0;
    // A write of this register finished with this status (0 = success).
    virtual void registerWritten (int index, int status) = 0;
};

} // namespace dorva
