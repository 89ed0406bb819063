/*
 * Adapts ShaderPropertyStore to the table of functions that the device layer calls on its opaque
 * property blocks. Each adapter casts the block back to a store and forwards to the store or to
 * the program value writers. A block can thus be measured, serialized, kept alive, rebuilt from
 * bytes or written out as program values without the device layer knowing its type. Installing
 * publishes one constant table, and removing withdraws it.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"

#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"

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

// The view lives on this function's stack, so the callback must not keep the block after it
// returns. When the bytes are refused, AttachFlattened logs the reason and the callback is not
// called at all.
void PropertyBlockApplySerialized(const void* bytes, size_t size, void (*apply)(const ShaderPropertyBlock& block, void* context), void* context)
{
    // A view of the stream's bytes: the temporary store frees nothing of them.
    ShaderPropertyStore view(kMemTempAlloc);
    if (view.AttachFlattened(bytes, size))
        apply(AsPropertyBlock(view), context);
}

void PropertyBlockWriteValues(const GpuProgramParameters& layout, const ShaderPropertyBlock& block, dynamic_array<uint8_t>& blob)
{
    WriteProgramValues(layout, AsPropertyStore(block), blob);
}

uint8_t* PropertyBlockRecordValues(const GpuProgramParameters& layout, const ShaderPropertyBlock* local, const ShaderPropertyBlock* global,
                                   dynamic_array<uint8_t>& blob, uint64_t baseOffset, ValuePatchList* patches, bool* textureDefaulted)
{
    // A null block stays a null store, since a reference must not be formed from a null pointer.
    const ShaderPropertyStore* localStore = local != nullptr ? &AsPropertyStore(*local) : nullptr;
    const ShaderPropertyStore* globalStore = global != nullptr ? &AsPropertyStore(*global) : nullptr;
    return RecordProgramValues(layout, localStore, globalStore, blob, baseOffset, patches, textureDefaulted);
}

constexpr ShaderPropertyBlockHooks kPropertyBlockHooks{&PropertyBlockHasProperties, &PropertyBlockSerializedSize,
                                                       &PropertyBlockSerializeTo,   &PropertyBlockRetain,
                                                       &PropertyBlockRelease,       &PropertyBlockApplySerialized,
                                                       &PropertyBlockWriteValues,   &PropertyBlockRecordValues,
                                                       &ResolveValuePatches};
} // namespace

void InstallShaderPropertyBlockHooks() { SetShaderPropertyBlockHooks(&kPropertyBlockHooks); }

void RemoveShaderPropertyBlockHooks()
{
    // Withdraws the table only while it is the current one, so another table set in the meantime
    // stays in place.
    if (GetShaderPropertyBlockHooks() == &kPropertyBlockHooks)
        SetShaderPropertyBlockHooks(nullptr);
}
} // namespace morix
