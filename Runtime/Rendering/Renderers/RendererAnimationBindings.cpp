#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"

#include <cstdlib>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
constexpr char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
constexpr size_t kMaterialSlotPrefixLength = sizeof(kMaterialSlotPrefix) - 1;
constexpr char kMaterialPropertyPrefix[] = "material.";
constexpr size_t kMaterialPropertyPrefixLength = sizeof(kMaterialPropertyPrefix) - 1;
// The stored values of "m_LightmapIndexDynamic" that mean no realtime lightmap.
constexpr uint16_t kNoRealtimeLightmap = 0xFFFE;
const FastPropertyName kEmissionColor("_EmissionColor");

Renderer* RendererOfTarget(Object* target)
{
    return target != nullptr && target->IsDerivedFrom(Renderer::GetStaticTypeRecord()) ? static_cast<Renderer*>(target) : nullptr;
}

int32_t BoundSlot(const BoundProperty& bound) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(bound.value)); }
uint32_t BoundWord(const BoundProperty& bound) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bound.value)); }

// The property id of a run-time word: bits 0..27 sign-extended, so that a name no table knew
// (all 28 bits set) is -1 again.
int32_t PropertyIdOf(uint32_t word)
{
    const uint32_t bits = word & kMaterialPropertyNameMask;
    return bits == kMaterialPropertyNameMask ? -1 : static_cast<int32_t>(bits);
}

bool HasRealtimeLightmap(const Renderer& renderer)
{
    return renderer.GetRenderData().lightmapIndex[kLightmapDynamic] < kNoRealtimeLightmap;
}

class alignas(16) RendererMaterialBinding final : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty&) override { return 0.0f; }
    void SetFloatValue(const BoundProperty&, float) override {}

    void SetPPtrValue(const BoundProperty& bound, InstanceID value) override
    {
        Renderer* renderer = RendererOfTarget(bound.target);
        const int32_t slot = BoundSlot(bound);
        if (renderer != nullptr && slot >= 0 && slot < renderer->GetMaterialCount())
            renderer->SetMaterialID(slot, value);
    }

    InstanceID GetPPtrValue(const BoundProperty& bound) override
    {
        const Renderer* renderer = RendererOfTarget(bound.target);
        const int32_t slot = BoundSlot(bound);
        if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
            return 0;
        return renderer->GetMaterialID(slot);
    }

    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override
    {
        if (!isObjectReference)
            return false;
        const char* text = attribute.c_str();
        const char* open = std::strchr(text, '[');
        if (open == nullptr || std::strchr(open + 1, ']') == nullptr)
            return false;
        if (attribute.size() < kMaterialSlotPrefixLength || std::memcmp(text, kMaterialSlotPrefix, kMaterialSlotPrefixLength) != 0)
            return false;
        const long index = std::strtol(open + 1, nullptr, 10);
        if (index == -1)
            return false;
        binding.attribute = static_cast<uint32_t>(static_cast<int32_t>(index));
        return true;
    }

    const TypeRecord* BindValue(Object&, const GenericBinding& binding, BoundProperty& bound) override
    {
        if (binding.isPPtrCurve == 0)
            return nullptr;
        bound.value = reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(binding.attribute)));
        bound.binder = this;
        return Material::GetStaticTypeRecord();
    }

    String SerializedPathToAttribute(Object&, const String&) override { return String(); }
    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String(); }
};

class alignas(16) RendererMaterialPropertyBinding final : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty& bound) override
    {
        Renderer* renderer = RendererOfTarget(bound.target);
        if (renderer == nullptr)
            return 0.0f;
        const uint32_t word = BoundWord(bound);
        const int32_t id = PropertyIdOf(word);
        const uint32_t kind = MaterialPropertyKindOf(word);
        const uint32_t component = MaterialPropertyComponentOf(word);
        if (kind > kMaterialPropertyFloat)
            return 0.0f;
        if (const ShaderPropertyStore* block = renderer->GetPropertyBlock())
        {
            if (kind == kMaterialPropertyFloat)
            {
                const int32_t entry = block->FindEntry(id, kShaderPropertyFloat);
                if (entry >= 0)
                    return block->GetFloatAt(entry);
            }
            else
            {
                const int32_t entry = block->FindEntry(id, kShaderPropertyVector);
                if (entry >= 0)
                    return block->GetVectorAt(entry)[static_cast<int>(component)];
            }
        }
        const FastPropertyName name = FastPropertyName::FromId(id);
        const int32_t count = renderer->GetMaterialCount();
        for (int32_t slot = 0; slot < count; ++slot)
        {
            Object* object = DereferenceInstanceID(renderer->GetMaterialID(slot));
            if (object == nullptr || !object->IsDerivedFrom(Material::GetStaticTypeRecord()))
                continue;
            Material& material = static_cast<Material&>(*object);
            if (!material.HasProperty(name))
                continue;
            if (kind == kMaterialPropertyFloat)
                return material.GetFloat(name);
            return material.GetColor(name)[static_cast<int>(component)];
        }
        return 0.0f;
    }

    void SetFloatValue(const BoundProperty& bound, float value) override
    {
        Renderer* renderer = RendererOfTarget(bound.target);
        if (renderer == nullptr)
            return;
        const uint32_t word = BoundWord(bound);
        const int32_t id = PropertyIdOf(word);
        const uint32_t kind = MaterialPropertyKindOf(word);
        const int component = static_cast<int>(MaterialPropertyComponentOf(word));
        ShaderPropertyStore& block = renderer->GetWritablePropertyBlock();
        const Vector4f missing(0.0f, 0.0f, 0.0f, 0.0f);
        if (kind == kMaterialPropertyFloat)
            block.SetFloat(id, kShaderPropertyFlagsNone, value);
        else if (kind == kMaterialPropertyVectorComponent)
            block.SetVectorComponent(id, component, missing, kShaderPropertyFlagsNone, value);
        else if (kind == kMaterialPropertyColorComponent)
            block.SetVectorComponent(id, component, missing, kShaderPropertyFlagColor, value);
        block.ComputeHash();

        // A realtime-lit renderer's emission follows its animated colour; the blue (last colour)
        // component is where a clip's colour write ends.
        if (component != 2 || id != kEmissionColor.GetId() || !HasRealtimeLightmap(*renderer))
            return;
        const RealtimeGIModuleInterface* gi = GetRealtimeGIInterface();
        if (gi == nullptr || gi->SetEmissive == nullptr)
            return;
        const int32_t entry = block.FindEntry(id, kShaderPropertyVector);
        if (entry < 0)
            return;
        const Vector4f color = block.GetVectorAt(entry);
        const float rgba[4] = {color.x, color.y, color.z, color.w};
        gi->SetEmissive(renderer, rgba);
    }

    void SetPPtrValue(const BoundProperty&, InstanceID) override {}
    InstanceID GetPPtrValue(const BoundProperty&) override { return 0; }

    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override
    {
        const char* text = attribute.c_str();
        if (isObjectReference || attribute.size() < kMaterialPropertyPrefixLength ||
            std::memcmp(text, kMaterialPropertyPrefix, kMaterialPropertyPrefixLength) != 0)
            return false;
        const char* rest = text + kMaterialPropertyPrefixLength;
        const char* dot = std::strchr(rest, '.');
        String name;
        MaterialPropertyBindingKind kind = kMaterialPropertyFloat;
        uint32_t component = 0;
        if (dot == nullptr)
            name = rest;
        else
        {
            // Exactly one letter after the dot.
            if (dot[1] == '\0' || dot[2] != '\0')
                return false;
            switch (dot[1])
            {
                case 'r':
                    component = 0;
                    kind = kMaterialPropertyColorComponent;
                    break;
                case 'g':
                    component = 1;
                    kind = kMaterialPropertyColorComponent;
                    break;
                case 'b':
                    component = 2;
                    kind = kMaterialPropertyColorComponent;
                    break;
                case 'a':
                    component = 3;
                    kind = kMaterialPropertyColorComponent;
                    break;
                case 'x':
                    component = 0;
                    kind = kMaterialPropertyVectorComponent;
                    break;
                case 'y':
                    component = 1;
                    kind = kMaterialPropertyVectorComponent;
                    break;
                case 'z':
                    component = 2;
                    kind = kMaterialPropertyVectorComponent;
                    break;
                case 'w':
                    component = 3;
                    kind = kMaterialPropertyVectorComponent;
                    break;
                default: return false;
            }
            name = String(rest, static_cast<size_t>(dot - rest));
        }
        // Interned now, so that the bound form finds the name by its hash.
        FastPropertyName interned;
        interned.SetName(name.c_str());
        binding.attribute = MakeMaterialPropertyWord(kind, component, HashPropertyName(name.c_str()));
        return true;
    }

    const TypeRecord* BindValue(Object&, const GenericBinding& binding, BoundProperty& bound) override
    {
        if (binding.isPPtrCurve != 0)
            return nullptr;
        int32_t id = -1;
        FindPropertyNameByHash(id, binding.attribute & kMaterialPropertyNameMask);
        const uint32_t word = (binding.attribute & ~kMaterialPropertyNameMask) | (static_cast<uint32_t>(id) & kMaterialPropertyNameMask);
        bound.value = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
        bound.binder = this;
        return &pseudo_types::kFloat;
    }

    String SerializedPathToAttribute(Object&, const String&) override { return String(); }
    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String(); }
};

RendererMaterialBinding* s_MaterialBinding = nullptr;
RendererMaterialPropertyBinding* s_PropertyBinding = nullptr;
} // namespace

void RegisterRendererMaterialBindings()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_MaterialBinding != nullptr)
        return;
    s_MaterialBinding = MORIX_NEW(RendererMaterialBinding, kMemAnimation);
    s_PropertyBinding = MORIX_NEW(RendererMaterialPropertyBinding, kMemAnimation);
    animation->RegisterBindingInterface(*Renderer::GetStaticTypeRecord(), kBoundPropertyRenderer, *s_MaterialBinding);
    animation->RegisterBindingInterface(*Renderer::GetStaticTypeRecord(), kBoundPropertyRendererSecond, *s_PropertyBinding);
}

void UnregisterRendererMaterialBindings()
{
    if (s_MaterialBinding == nullptr)
        return;
    // The module may still hold the binders as the kinds' own: it lets go before they are freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
    {
        animation->UnregisterBindingInterface(*Renderer::GetStaticTypeRecord(), kBoundPropertyRenderer, *s_MaterialBinding);
        animation->UnregisterBindingInterface(*Renderer::GetStaticTypeRecord(), kBoundPropertyRendererSecond, *s_PropertyBinding);
    }
    MORIX_DELETE(s_MaterialBinding, kMemAnimation);
    MORIX_DELETE(s_PropertyBinding, kMemAnimation);
    s_MaterialBinding = nullptr;
    s_PropertyBinding = nullptr;
}

PropertyBinder* GetRendererMaterialBinding() { return s_MaterialBinding; }
PropertyBinder* GetRendererMaterialPropertyBinding() { return s_PropertyBinding; }
} // namespace morix
