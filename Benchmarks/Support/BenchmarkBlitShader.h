#pragma once

// The engine's "Hidden/BlitCopy", read from its stored bytes and woken as a loaded asset is,
// listed by name in a script mapper of the benchmark's own while the scope lives (the blits of
// the engine path find their material through it); the mapper before is put back afterwards.
// Used from the benchmark thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::benchmarks
{
// A shader written to its stored bytes, read back into a new object and woken as a loaded asset
// is; the caller deletes it.
inline Shader* WakeStoredShader(ShaderAssetDesc asset)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree;
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    test::ReadObjectBytes(bytes, *shader);
    shader->SetName(asset.name.c_str());
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    return shader;
}

// The blit code only forgets its materials (a scene's unloading destroys them with its objects):
// the copy material a benchmark's blits made over its own shader goes with the shader.
inline void DestroyBlitMaterials()
{
    if (Material* copy = GetBlitMaterial(kBlitMaterialCopy))
        Object::Delete(copy);
    ClearBlitMaterials();
}

class BlitCopyShaderScope
{
public:
    BlitCopyShaderScope()
    {
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = Make<ScriptMapper>();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        m_Shader = WakeStoredShader(MakeBuiltinBlitShaderAsset(kBlitMaterialCopy));
        m_Mapper->AddShader(m_Shader);
    }
    ~BlitCopyShaderScope()
    {
        DestroyBlitMaterials();
        Object::Delete(m_Shader);
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
    }
    BlitCopyShaderScope(const BlitCopyShaderScope&) = delete;
    BlitCopyShaderScope& operator=(const BlitCopyShaderScope&) = delete;

private:
    template<class T>
    static T* Make()
    {
        return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    }

    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
};
} // namespace morix::benchmarks
