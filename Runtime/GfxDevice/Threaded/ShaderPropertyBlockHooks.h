#pragma once
// The device layer sees a shader property block only as the opaque ShaderPropertyBlock; the
// layer that owns the property store installs these functions so the command stream can copy
// a block into the stream, share one across threads, and rebuild a copied one on the render
// thread. Without them (a device layer used alone) property commands are recorded empty.
//
// Threads: installed and removed on the main thread at layer start-up and clean-up; called on
// the recording thread (size, serialize, retain) and on the render thread (apply, release).

#include <cstddef>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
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
};
void SetShaderPropertyBlockHooks(const ShaderPropertyBlockHooks* hooks);
const ShaderPropertyBlockHooks* GetShaderPropertyBlockHooks();
} // namespace morix
