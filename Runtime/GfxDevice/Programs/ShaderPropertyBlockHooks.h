#pragma once
// The device layer sees a shader property block only as the opaque ShaderPropertyBlock; the
// layer that owns the property store installs these functions so the command stream can copy
// a block into the stream, share one across threads, and rebuild a copied one on the render
// thread, and so a program's layout can write its value blobs from blocks
// (GpuProgramParameters::WriteValues and RecordValues). Without them (a device layer used
// alone) property commands are recorded empty and no values are written.
//
// Threads: installed and removed on the main thread at layer start-up and clean-up; called on
// the recording thread (size, serialize, retain, the value blobs) and on the render thread
// (apply, release, the direct value blob).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class GpuProgramParameters;
struct ValuePatchList;

struct ShaderPropertyBlockHooks
{
    // False for a block without properties (nothing is recorded for it).
    bool (*HasProperties)(const ShaderPropertyBlock& block) = nullptr;
    size_t (*GetSerializedSize)(const ShaderPropertyBlock& block) = nullptr;
    // Writes exactly GetSerializedSize bytes (the destination is 4-byte aligned).
    void (*SerializeTo)(const ShaderPropertyBlock& block, void* destination) = nullptr;
    void (*Retain)(const ShaderPropertyBlock& block) = nullptr;
    // Drops one reference; the last one destroys and frees the block.
    void (*Release)(const ShaderPropertyBlock& block) = nullptr;
    // Calls apply with a temporary block that reads the serialized bytes in place, then
    // destroys it; bytes that do not hold a block are logged and apply is not called.
    void (*ApplySerialized)(const void* bytes, size_t size, void (*apply)(const ShaderPropertyBlock& block, void* context),
                            void* context) = nullptr;
    // The layout's direct and recorded value blobs, as GpuProgramParameters::WriteValues and
    // RecordValues describe them.
    void (*WriteValues)(const GpuProgramParameters& layout, const ShaderPropertyBlock& properties, dynamic_array<uint8_t>& blob) = nullptr;
    uint8_t* (*RecordValues)(const GpuProgramParameters& layout, const ShaderPropertyBlock* local, const ShaderPropertyBlock* global,
                             dynamic_array<uint8_t>& blob, uint64_t baseOffset, ValuePatchList* patches, bool* textureDefaulted) = nullptr;
    // The current values of a recorded blob's patches (ValuePatchList::GetValueBytes bytes)
    // from a store and the calling thread's built-ins.
    void (*ResolvePatches)(const ValuePatchList& patches, const ShaderPropertyStore* store, uint8_t* out) = nullptr;
};
void SetShaderPropertyBlockHooks(const ShaderPropertyBlockHooks* hooks);
const ShaderPropertyBlockHooks* GetShaderPropertyBlockHooks();

// HasProperties of the installed hooks; false without them.
bool ShaderPropertyBlockHasProperties(const ShaderPropertyBlock& block);
} // namespace morix
