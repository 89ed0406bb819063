#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"

#include "Runtime/GfxDevice/Threaded/ShaderPropertyBlockHooks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
namespace
{
bool PropertyBlockHasProperties(const ShaderPropertyBlock& block) { return AsPropertyStore(block).GetEntryCount() != 0; }
size_t PropertyBlockSerializedSize(const ShaderPropertyBlock& block) { return AsPropertyStore(block).GetSerializedSize(); }
void PropertyBlockSerializeTo(const ShaderPropertyBlock& block, void* destination) { AsPropertyStore(block).SerializeTo(destination); }
// Sharing holds the store alive across threads; the reference count is atomic.
void PropertyBlockRetain(const ShaderPropertyBlock& block) { const_cast<ShaderPropertyStore&>(AsPropertyStore(block)).Retain(); }
void PropertyBlockRelease(const ShaderPropertyBlock& block) { const_cast<ShaderPropertyStore&>(AsPropertyStore(block)).Release(); }

void PropertyBlockApplySerialized(const void* bytes, size_t size, void (*apply)(const ShaderPropertyBlock& block, void* context), void* context)
{
    // A view of the stream's bytes: the temporary store frees nothing of them.
    ShaderPropertyStore view(kMemTempAlloc);
    if (view.AttachFlattened(bytes, size))
        apply(AsPropertyBlock(view), context);
}

constexpr ShaderPropertyBlockHooks kPropertyBlockHooks{&PropertyBlockHasProperties, &PropertyBlockSerializedSize, &PropertyBlockSerializeTo,
                                                       &PropertyBlockRetain,        &PropertyBlockRelease,        &PropertyBlockApplySerialized};
} // namespace

void InstallShaderPropertyBlockHooks() { SetShaderPropertyBlockHooks(&kPropertyBlockHooks); }

void RemoveShaderPropertyBlockHooks()
{
    if (GetShaderPropertyBlockHooks() == &kPropertyBlockHooks)
        SetShaderPropertyBlockHooks(nullptr);
}
} // namespace morix
