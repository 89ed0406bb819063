#pragma once
// A ShaderPropertyStore travels through the device interface as the device's opaque
// ShaderPropertyBlock. The bridge converts between the two and installs the functions the
// device layer's command stream uses to copy, share and rebuild blocks, and through which a
// program layout writes its value blobs from blocks.
//
// Threads: Install/Remove on the main thread (layer start-up and clean-up); the conversions on
// any thread.

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class ShaderPropertyStore;

inline const ShaderPropertyBlock& AsPropertyBlock(const ShaderPropertyStore& store)
{
    return *reinterpret_cast<const ShaderPropertyBlock*>(&store);
}
inline const ShaderPropertyStore& AsPropertyStore(const ShaderPropertyBlock& block)
{
    return *reinterpret_cast<const ShaderPropertyStore*>(&block);
}

void InstallShaderPropertyBlockHooks();
void RemoveShaderPropertyBlockHooks();
} // namespace morix
