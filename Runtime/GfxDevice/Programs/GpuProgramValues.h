#pragma once
// Value blobs: the flat byte form in which a device receives what one program reads, in the
// order of its GpuProgramParameters.
//
// A blob is, little-endian: the global value records {s16 position, u16 n, n elements} ended
// by {-1, 0}; the same for each constant buffer; the texture block {u32 count, count 16-byte
// GfxTextureBinding}; buffer records {s32 position, u32 value} ended by -1; the sampler block
// {u32 count, count 8-byte GfxSamplerBinding}. An element is 4 bytes in the float run, 16 in
// the vector run and 64 in the matrix run; a reader tells it from the parameter that the
// position names (ValueRecordElementSize).
//
// Two forms are written (GpuProgramParameters::WriteValues and RecordValues, by the owner of
// the property stores): the direct blob from one store (only what the store holds, no
// samplers) and the recorded blob from a local and a global store (every parameter, defaults
// and zeros where nothing holds a value, the samplers), optionally with a ValuePatchList of
// where global, built-in and default values went so that a replay can refresh them.
//
// Threads: a blob belongs to the thread that writes it; the readers only read it and call the
// device they are given.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class GfxDevice;

// Where a value of a recorded blob lies and where it came from.
struct ValuePatch
{
    // Base offset + position in the blob of the first element, the binding or the value.
    uint64_t offset = 0;
    // The name id; a built-in texture's index with both top bits set.
    uint32_t name = 0;
    uint32_t sourceIndex = 0;
    int32_t bindIndex = 0;
    int16_t samplerIndex = 0;
    // Values: the elements the source held; 1 for textures and buffers.
    int16_t count = 1;
    uint16_t arraySize = 1;
    // Textures: the parameter's dimension and multisampling, which a fresh lookup needs.
    int16_t textureDimension = 0;
    uint8_t multisampled = 0;
};

enum ValuePatchKind : int32_t
{
    kValuePatchFloat = 0,
    kValuePatchVector = 1,
    kValuePatchMatrix = 2,
    kValuePatchTexture = 3,
    kValuePatchBuffer = 4,
    kValuePatchKindCount = 5,
};

struct ValuePatchList
{
    dynamic_array<ValuePatch> patches[kValuePatchKindCount];
    // The array sizes summed over the float, vector and matrix patches.
    uint64_t elementTotals[3] = {};
    uint64_t textureCount = 0;
    uint64_t bufferCount = 0;

    void Clear();
    // The bytes a refresh of every patch takes, kind by kind (ValuePatchValueSize each).
    uint64_t GetValueBytes() const;
    // Appends other's patches with their offsets moved by shift.
    void AppendShifted(const ValuePatchList& other, uint64_t shift);
    // True when every patch's value lies within size bytes.
    bool FitsWithin(uint64_t size) const;
    // Writes the refreshed values (GetValueBytes bytes, in kind and patch order) over the
    // bytes at the patches' offsets; the caller has checked FitsWithin.
    void WriteValues(const uint8_t* values, uint8_t* bytes) const;
};

// The bytes one patch's refreshed value takes: a float, vector or matrix per array element,
// a 16-byte binding per texture, a 4-byte handle per buffer.
uint64_t ValuePatchValueSize(ValuePatchKind kind, const ValuePatch& patch);

// The bytes of one element of a record whose position names the parameter. Inline: the
// device's value walk asks it once per entry.
inline uint32_t ValueRecordElementSize(const ValueParameterInfo& parameter)
{
    if (parameter.IsMatrix())
        return 64;
    return parameter.columns == 1 ? 4 : 16;
}

// Hand a blob's texture (sampler) block to the device; return the position after the block.
// A count of 0 calls nothing.
const uint8_t* ApplyTextureBlock(const uint8_t* block, GfxDevice& device, ShaderStage stage);
const uint8_t* ApplySamplerBlock(const uint8_t* block, GfxDevice& device, ShaderStage stage);
} // namespace morix
