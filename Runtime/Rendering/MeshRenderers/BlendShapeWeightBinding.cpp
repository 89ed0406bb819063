/*
 * Lets the animation module read and write blend shape weights of skinned meshes as float
 * properties. An attribute such as "blendShape.Smile" is reduced to a hash of the name, BindValue
 * looks that hash up among the mesh's channels, and the channel index found is what later reads
 * and writes use. Two further methods convert between attributes, bound properties and serialized
 * array paths. One shared binder exists between registration and withdrawal.
 */
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix
{
namespace
{
constexpr char kBlendShapePrefix[] = "blendShape.";
// The array size counts the terminating zero, which must not take part in the comparison.
constexpr size_t kBlendShapePrefixLength = sizeof(kBlendShapePrefix) - 1;
constexpr char kWeightPathPrefix[] = "m_BlendShapeWeights.Array.data[";
constexpr size_t kWeightPathPrefixLength = sizeof(kWeightPathPrefix) - 1;

// Null for a missing target or one of another type, so the callers need a single check.
SkinnedMeshRenderer* AsSkinned(Object* target)
{
    return target != nullptr && target->IsDerivedFrom(SkinnedMeshRenderer::GetStaticTypeRecord()) ? static_cast<SkinnedMeshRenderer*>(target)
                                                                                                  : nullptr;
}

// The bound value is a channel index stored in a pointer field, not an address; it must never be
// dereferenced.
uint32_t BoundIndex(const BoundProperty& bound) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value)); }

// Stateless; the animation module holds it from registration to withdrawal. Allocated at the
// 16-byte alignment the module's binders are made with.
class alignas(16) BlendShapeWeightBinding final : public PropertyBinder
{
public:
    // A target that is no skinned mesh renderer reads as 0, and writes to it are ignored.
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
    // Weights are plain floats, so the object reference calls have nothing to do.
    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }

    // Accepts only float attributes that start with the prefix and hashes what follows it:
    // "blendShape.Smile" stores the CRC of "Smile". Whether a mesh has such a channel is not
    // checked until BindValue.
    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override
    {
        if (isObjectReference || attribute.size() < kBlendShapePrefixLength ||
            std::memcmp(attribute.c_str(), kBlendShapePrefix, kBlendShapePrefixLength) != 0)
            return false;
        const char* name = attribute.c_str() + kBlendShapePrefixLength;
        binding.attribute = Crc32End(Crc32Update(Crc32Begin(), name, attribute.size() - kBlendShapePrefixLength));
        return true;
    }

    // Finds the channel by name hash and keeps its index in the bound property. If two channels
    // share a hash, the first wins. Null means there is no renderer, no mesh or no such channel.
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
                return &GetPlaceholderTypeRecord();
            }
        }
        return nullptr;
    }

    // Turns an array path into an attribute by way of the channel's name, so it needs a mesh that
    // has the index; otherwise the result is an empty string.
    String SerializedPathToAttribute(Object& target, const String& path) override
    {
        uint32_t index = 0;
        if (!ParseBlendShapeWeightPath(path, index))
            return String();
        SkinnedMeshRenderer* renderer = AsSkinned(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr || index >= mesh->GetBlendShapeData().channels.size())
            return String();
        return FormatString("%s%s", kBlendShapePrefix, mesh->GetBlendShapeData().channels[index].name.c_str());
    }

    // Builds the form ParseBlendShapeWeightPath accepts: index 3 gives
    // "m_BlendShapeWeights.Array.data[3]".
    String BoundPropertyToSerializedPath(const BoundProperty& bound) override
    {
        return FormatString("%s%u]", kWeightPathPrefix, BoundIndex(bound));
    }
};

static_assert(alignof(BlendShapeWeightBinding) == 16);

BlendShapeWeightBinding* s_Binding = nullptr;
} // namespace

// Reads the element index from a weight path and leaves index untouched on failure.
bool ParseBlendShapeWeightPath(const String& path, uint32_t& index)
{
    const char* text = path.c_str();
    const char* end = text + path.size();
    if (path.size() < kWeightPathPrefixLength || std::memcmp(text, kWeightPathPrefix, kWeightPathPrefixLength) != 0)
        return false;
    const char* digits = text + kWeightPathPrefixLength;
    // Digits only: no sign, no spaces, so that a path names one element or none.
    if (digits == end || *digits < '0' || *digits > '9')
        return false;
    // Parsed as signed, so the largest index accepted is 2147483647; one more is out of range and
    // fails.
    int32_t value = 0;
    const std::from_chars_result parsed = std::from_chars(digits, end, value, 10);
    // The closing bracket must be the last character. Testing the position first also keeps the
    // read inside the text: for "data[12" parsing stops at the end and the path is rejected before
    // the character is looked at.
    if (parsed.ec != std::errc() || parsed.ptr + 1 != end || *parsed.ptr != ']')
        return false;
    index = static_cast<uint32_t>(value);
    return true;
}

// Does nothing without an animation module or when a binder is already registered, so repeated
// calls never create a second one.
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
    // The module may still hold the binder as kind 20's: it lets go before the binder is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // If the module is already gone there is nobody to notify, but the binder is still freed.
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(*SkinnedMeshRenderer::GetStaticTypeRecord(), kBoundPropertySkinnedMeshRenderer, *s_Binding);
    MORIX_DELETE(s_Binding, kMemAnimation);
    // Clearing the pointer makes a second withdrawal harmless and allows a new registration.
    s_Binding = nullptr;
}

// Null before registration and after withdrawal; the caller does not own the binder.
PropertyBinder* GetBlendShapeWeightBinding() { return s_Binding; }
} // namespace morix
