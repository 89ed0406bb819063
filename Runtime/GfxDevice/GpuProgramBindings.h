#pragma once
// What a pass hands to the device when it sets its programs: per stage (0 to 5; 1 vertex, 2
// fragment, 3 geometry, 4 hull, 5 domain) the sub-program chosen, its device program, its
// parameter layout and, on the threadable path, its prepared value blob; and the two property
// stores the values come from. Devices fed on the main thread read the sub-programs and the
// stores; threadable devices (SetShadersThreadable) read the programs, layouts and blobs.
//
// SubProgram is the base of the shader layer's compiled variant: a device's DestroySubProgram
// deletes one through its virtual destructor, which releases what the variant holds.
//
// Threads: the record lives for the one call it is passed to.

#include <cstdint>

namespace morix
{
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertyStore;

class SubProgram
{
public:
    SubProgram() = default;
    virtual ~SubProgram() = default;
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;
};

constexpr int kGpuProgramStageSlotCount = 6;

struct GpuProgramBindings
{
    SubProgram* subPrograms[kGpuProgramStageSlotCount] = {};
    GpuProgram* programs[kGpuProgramStageSlotCount] = {};
    const GpuProgramParameters* parameters[kGpuProgramStageSlotCount] = {};
    const uint8_t* values[kGpuProgramStageSlotCount] = {};
    // The draw's own properties (a material or property block) and the state's store.
    const ShaderPropertyStore* sheet = nullptr;
    const ShaderPropertyStore* store = nullptr;
};
} // namespace morix
