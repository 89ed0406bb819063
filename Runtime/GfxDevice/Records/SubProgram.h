#pragma once
// SubProgram: the base of the shader layer's compiled variant (one stage of one pass for one
// keyword combination). A device's DestroySubProgram deletes one through its virtual destructor,
// which releases what the variant holds (its device program among it).
//
// Threads: as the variant's owner; the destructor runs on the thread that destroys the variant.

namespace morix
{
class SubProgram
{
public:
    SubProgram() = default;
    virtual ~SubProgram() = default;
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;
};
} // namespace morix
