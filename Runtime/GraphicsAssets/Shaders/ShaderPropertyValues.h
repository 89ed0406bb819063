#pragma once
// The property lookups that fill value blobs (Runtime/GfxDevice/Programs/GpuProgramValues.h
// describes their bytes) and the writers of both forms from property stores:
// WriteProgramValues the direct blob from one store (only what the store holds, no samplers);
// RecordProgramValues the recorded blob from a local and a global store (every parameter,
// defaults and zeros where nothing holds a value, the samplers), optionally with a
// ValuePatchList of where global, built-in and default values went so that a replay can
// refresh them. GpuProgramParameters::WriteValues and RecordValues reach these two through the
// property-block hooks the shader assets install (ShaderPropertyBlockBridge.h).
//
// Lookups answer in this order: id -1 (the default, source 3); built-in tagged ids from the
// calling thread's device; the local store; the global store; the default (source 4).
//
// Threads: writers only read the layout, the stores and the calling thread's device; a blob
// belongs to the thread that writes it.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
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
                                         int32_t name, TextureDimension dimension, bool multisampled);

// One list's direct records and its terminator.
void WriteValueRecords(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount,
                       dynamic_array<uint8_t>& blob, const ShaderPropertyStore& store);
// One list's recorded records and its terminator.
void RecordValueRecords(const dynamic_array<ValueParameterInfo>& values, uint32_t floatCount, uint32_t vectorCount, uint32_t matrixCount,
                        dynamic_array<uint8_t>& blob, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                        ValuePatchList* patches, uint64_t baseOffset);

// The direct blob of the layout from one store.
void WriteProgramValues(const GpuProgramParameters& layout, const ShaderPropertyStore& store, dynamic_array<uint8_t>& blob);
// The recorded blob of the layout from a local and a global store; returns the blob's data.
// textureDefaulted becomes true when a patch list is given and a texture fell back to a
// default texture.
uint8_t* RecordProgramValues(const GpuProgramParameters& layout, const ShaderPropertyStore* local, const ShaderPropertyStore* global,
                             dynamic_array<uint8_t>& blob, uint64_t baseOffset, ValuePatchList* patches, bool* textureDefaulted);
// The current values of a recorded blob's patches from store (the global store of the moment)
// and the calling thread's built-ins, looked up by name as the recording did; writes
// patches.GetValueBytes() bytes in kind and patch order.
void ResolveValuePatches(const ValuePatchList& patches, const ShaderPropertyStore* store, uint8_t* out);
} // namespace morix
