#pragma once
// The preparation of a Vulkan program's stages before their shader modules are made: the
// stage's SMOL-V code taken out of the program blob and decoded, and two adjustments of the
// decoded SPIR-V.
//
// A program blob starts with a flags word and five {offset, size} pairs (vertex, fragment,
// hull, domain, geometry); every offset and size is checked against the blob before use.
//
// PatchPushConstantBlock turns the module's first uniform block that fits the device's
// push-constant limit into a push-constant block and answers its packed binding word (set in
// bits 16..22, binding in bits 0..15, 0x38000000 added), or -1. PatchInstancingArrayLength
// gives the per-instance array of the "MorixInstancing..." block a length constant of its own
// and answers the index of that constant's value word, which the caller sets to the real
// length, or -1. Both leave the module as it was (but for the instancing pass's ID bound,
// which always grows by one) when they answer -1, including for modules with IDs at or past
// the bound or instructions cut short.
//
// PatchBaseInstanceToZero serves devices without the draw-parameters extension: the module's
// base-instance input (gl_BaseInstance, the vertex programs' first instance) becomes the
// integer constant 0 and the capability and extension go, so that the module needs nothing the
// device lacks and counts instances as gl_InstanceIndex does. True when it changed the module;
// a module without that input, one that reads other draw parameters or uses the input other
// than by loads, and a damaged one are left as they were.
//
// Threads: any; the caller owns the word array.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
constexpr int kProgramStageCount = 5;
// Flags word and five offset/size pairs.
constexpr size_t kProgramBlobHeaderBytes = 4 + kProgramStageCount * 8;

enum class ProgramStageCode
{
    // No code for the stage: offset or size 0, or a SMOL-V header that announces nothing.
    Absent,
    Decoded,
    // The stage's range lies outside the blob, its header is not SMOL-V, or its code does not
    // decode to the announced size.
    Damaged,
};

// Fills the (empty) array with stage i's SPIR-V words.
ProgramStageCode DecodeProgramStage(const void* blob, size_t blobSize, int stageIndex, dynamic_array<uint32_t>& words);

int32_t PatchPushConstantBlock(dynamic_array<uint32_t>& module, uint32_t byteLimit, uint32_t* blockSize = nullptr);

int32_t PatchInstancingArrayLength(dynamic_array<uint32_t>& module);

bool PatchBaseInstanceToZero(dynamic_array<uint32_t>& module);
// True when the module declares a one-dimensional image read through a sampler (sampler1D,
// sampler1DArray and their shadow forms): the engine has no such textures, and an image of
// another type in its place is undefined (some drivers crash). Instructions cut short end the
// scan.
bool DeclaresOneDimensionalSampledImage(const dynamic_array<uint32_t>& module);

// What a sampled image's texels are, beyond the normalised or float single-sample images the
// black fallbacks are: the element type's sign (integer images) and the multisample flag.
enum SampledImageKind : uint8_t
{
    kSampledImageFloat = 0,
    kSampledImageSignedInt = 1,
    kSampledImageUnsignedInt = 2,
    kSampledImageMultisampled = 4,
};
struct SampledImageBinding
{
    uint32_t set;
    uint32_t binding;
    uint8_t kind;
};
// Appends the set, binding and kind of every uniform-constant variable (or array of them) whose
// sampled image is integer or multisampled; float single-sample ones are not listed. A module
// with IDs at or past its bound, or a bound it cannot hold, adds nothing and answers false.
bool CollectSampledImageKinds(const dynamic_array<uint32_t>& module, dynamic_array<SampledImageBinding>& found);
} // namespace morix
