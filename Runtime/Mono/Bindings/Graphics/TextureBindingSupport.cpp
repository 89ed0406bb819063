/*
 * Holds the steps the texture bindings share: a readability gate, the format reported to scripts,
 * allocation of managed value arrays, mip size arithmetic and the making of script-built render
 * textures. A pixel getter passes the gate first, sizes its mip, then allocates the array it
 * returns.
 */
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
bool CheckTextureReadableForScript(const Texture& texture)
{
    if (texture.IsReadable())
        return true;
    ThrowEngineException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                         "readable in the Texture Import Settings.",
                         texture.GetName());
    return false;
}

TextureFormat ScriptTextureFormat(const Texture2D& texture) { return texture.GetEffectiveTextureFormat(); }

MonoArray* NewEngineValueArray(ManagedClassTableEntry entry, size_t elementSize, int64_t count)
{
    MonoClass* elementClass = GetEngineClass(entry);
    return elementClass != nullptr ? NewManagedArray(elementClass, static_cast<int32_t>(elementSize), uint64_t(count > 0 ? count : 0))
                                   : nullptr;
}

RenderTexture* CreateRenderTextureForScript(MonoObject* managed, const TypeRecord& type)
{
    auto* texture = static_cast<RenderTexture*>(ProduceObject(&type, &type, 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->SetCreatedFromScript(true);
    texture->Reset();
    // The wrapper is bound after the reset and before the awake, so AwakeFromLoad runs on a
    // texture that already has its managed side.
    BindManagedWrapper(managed, texture);
    texture->AwakeFromLoad(kAwakeModeClone);
    return texture;
}

int32_t ScriptMipSize(int32_t size, int32_t mip)
{
    // Shifting by a negative amount or by 32 and more is undefined, so such mips are answered
    // here. Size 256 at mip 3 gives 32; size 5 at mip 4 shifts to 0 and is raised to 1.
    if (mip < 0 || mip >= 31)
        return 1;
    const int32_t shifted = size >> mip;
    return shifted > 1 ? shifted : 1;
}
} // namespace morix
