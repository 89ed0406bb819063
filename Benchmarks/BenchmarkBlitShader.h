#pragma once

// The engine's "Hidden/BlitCopy", read from its stored bytes and woken as a loaded asset is,
// listed by name in a script mapper of the benchmark's own while the scope lives (the blits of
// the engine path find their material through it); the mapper before is put back afterwards.
// Used from the benchmark thread only.

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::benchmarks
{
class BlitCopyShaderScope
{
public:
    BlitCopyShaderScope()
    {
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = Make<ScriptMapper>();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree;
        ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
        m_Shader = Make<Shader>();
        test::ReadObjectBytes(bytes, *m_Shader);
        m_Shader->SetName(asset.name.c_str());
        m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Mapper->AddShader(m_Shader);
    }
    ~BlitCopyShaderScope()
    {
        ClearBlitMaterials();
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
