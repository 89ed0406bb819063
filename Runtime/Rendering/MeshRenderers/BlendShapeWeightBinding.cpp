#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Foundation/Hashing/CRC32.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix
{
namespace
{
constexpr char kBlendShapePrefix[] = "blendShape.";
constexpr size_t kBlendShapePrefixLength = sizeof(kBlendShapePrefix) - 1;
constexpr char kWeightPathPrefix[] = "m_BlendShapeWeights.Array.data[";
constexpr size_t kWeightPathPrefixLength = sizeof(kWeightPathPrefix) - 1;

// The record that tells the animation module the bound value is a plain float.
TypeRecord s_PlainValueType;

SkinnedMeshRenderer* AsSkinned(Object* target)
{
    return target != nullptr && target->IsDerivedFrom(SkinnedMeshRenderer::GetStaticTypeRecord()) ? static_cast<SkinnedMeshRenderer*>(target)
                                                                                                  : nullptr;
}

uint32_t BoundIndex(const BoundProperty& bound) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value)); }

class BlendShapeWeightBinding final : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        SkinnedMeshRenderer* renderer = AsSkinned(bound.target);
        return renderer != nullptr ? renderer->GetBlendShapeWeight(BoundIndex(bound)) : 0.0f;
    }
    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        if (SkinnedMeshRenderer* renderer = AsSkinned(bound.target))
            renderer->SetBlendShapeWeight(BoundIndex(bound), value);
    }
    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }

    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override
    {
        if (isObjectReference || attribute.size() < kBlendShapePrefixLength ||
            std::strncmp(attribute.c_str(), kBlendShapePrefix, kBlendShapePrefixLength) != 0)
            return false;
        const char* name = attribute.c_str() + kBlendShapePrefixLength;
        binding.attribute = Crc32End(Crc32Update(Crc32Begin(), name, attribute.size() - kBlendShapePrefixLength));
        return true;
    }

    const TypeRecord* BindValue(Object& target, const GenericBinding& binding, BoundProperty& bound) override
    {
        SkinnedMeshRenderer* renderer = AsSkinned(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr)
            return nullptr;
        const dynamic_array<MeshBlendShapeChannel>& channels = mesh->GetBlendShapeData().channels;
        for (size_t i = 0; i < channels.size(); ++i)
        {
            if (channels[i].nameHash == binding.attribute)
            {
                bound.value = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
                return &s_PlainValueType;
            }
        }
        return nullptr;
    }

    String SerializedPathToAttribute(Object& target, const String& path) override
    {
        if (path.size() < kWeightPathPrefixLength || std::strncmp(path.c_str(), kWeightPathPrefix, kWeightPathPrefixLength) != 0)
            return String();
        const int32_t index = ParseInt32(path.c_str() + kWeightPathPrefixLength);
        SkinnedMeshRenderer* renderer = AsSkinned(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr || index < 0 || size_t(index) >= mesh->GetBlendShapeData().channels.size())
            return String();
        return FormatString("%s%s", kBlendShapePrefix, mesh->GetBlendShapeData().channels[size_t(index)].name.c_str());
    }

    String BoundPropertyToSerializedPath(const BoundProperty& bound) override
    {
        return FormatString("%s%u]", kWeightPathPrefix, BoundIndex(bound));
    }
};

BlendShapeWeightBinding* s_Binding = nullptr;
} // namespace

void RegisterBlendShapeWeightBinding()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_Binding != nullptr)
        return;
    s_Binding = MORIX_NEW(BlendShapeWeightBinding, kMemAnimation);
    animation->RegisterBindingInterface(*SkinnedMeshRenderer::GetStaticTypeRecord(), kBoundPropertySkinnedMeshRenderer, *s_Binding);
}

void UnregisterBlendShapeWeightBinding()
{
    if (s_Binding == nullptr)
        return;
    MORIX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

PropertyBinder* GetBlendShapeWeightBinding() { return s_Binding; }
} // namespace morix
