#pragma once
// Value blobs: the flat byte form in which a device receives what one program reads, in the
// order of its GpuProgramParameters, and the property lookups that fill them.
//
// A blob is, little-endian: the global value records {s16 position, u16 n, n elements} ended
// by {-1, 0}; the same for each constant buffer; the texture block {u32 count, count 16-byte
// GfxTextureBinding}; buffer records {s32 position, u32 value} ended by -1; the sampler block
// {u32 count, count 8-byte GfxSamplerBinding}. An element is 4 bytes in the float run, 16 in
// the vector run and 64 in the matrix run; a reader tells it from the parameter that the
// position names (ValueRecordElementSize).
//
// GpuProgramParameters::WriteValues writes the direct blob from one store (only what the
// store holds, no samplers); GpuProgramParameters::RecordValues the recorded blob from a local
// and a global store (every parameter, defaults and zeros where nothing holds a value, the
// samplers), optionally with a ValuePatchList of where global, built-in and default values
// went so that a replay can refresh them.
//
// Lookups answer in this order: id -1 (the default, source 3); built-in tagged ids from the
// calling thread's device; the local store; the global store; the default (source 4).
//
// Threads: writers only read the layout, the stores and the calling thread's device; a blob
// belongs to the thread that writes it.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Shaders/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
class GfxDevice;

enum ShaderValueSource : int32_t
{
    kShaderValueLocal = 0,
    kShaderValueGlobal = 1,
    kShaderValueBuiltin = 2,
    kShaderValueNoName = 3,
    kShaderValueDefault = 4,
};

// Where a property's value was found: its elements, their number, and the position in the
// source (entry index in a store, built-in index, or -1).
struct PropertyValueRef
{
    const void* value = nullptr;
    int32_t sourceIndex = -1;
    uint16_t count = 1;
    ShaderValueSource source = kShaderValueDefault;
};

PropertyValueRef FindShaderPropertyValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name);
PropertyValueRef FindShaderVectorValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name);
PropertyValueRef FindShaderMatrixValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name);
// A stored handle of 0 counts as absent.
PropertyValueRef FindShaderBufferValue(const ShaderPropertyStore* local, const ShaderPropertyStore* global, int32_t name);

// A texture to bind, with where it came from.
struct ShaderTextureValue
{
    TextureBinding binding;
    int32_t sourceIndex = -1;
    ShaderValueSource source = kShaderValueDefault;

    // {bind index, sampler index, the texture's multisampled flag, texture id}. A texture
    // whose multisampling differs from the sampler's, or with id 0, binds the default texture
    // of its dimension (the mismatch logged).
    void MakeBinding(int32_t bindIndex, int32_t samplerIndex, bool multisampled, GfxTextureBinding& out) const;
};

// A texture matches when its id is not 0 and its dimension is the wanted one, or any is
// wanted (1). Local, global, each entry's built-in fallback (its default-name id), else the
// default texture of the dimension.
ShaderValueSource FindShaderTextureValue(ShaderTextureValue& out, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                                         int32_t name, int32_t dimension, bool multisampled);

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
};

// One list's direct records and its terminator.
void WriteValueRecords(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount,
                       dynamic_array<uint8_t>& blob, const ShaderPropertyStore& store);
// One list's recorded records and its terminator.
void RecordValueRecords(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount,
                        dynamic_array<uint8_t>& blob, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                        ValuePatchList* patches, uint64_t baseOffset);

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
