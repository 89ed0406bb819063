/*
 * Lets animation curves swap the sprite of a sprite renderer through one stateless binder.
 * GenerateBinding accepts or refuses a curve, BindValue names the type its values must have, and
 * the pointer getter and setter then work on the bound target. Registration keeps the binder in
 * s_Binding, whose being non-null is also the mark that it is registered.
 */
#include "Runtime/Rendering/Sprites/SpriteRendererAnimationBinding.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

namespace morix
{
namespace
{
constexpr char kSpritePath[] = "m_Sprite";

SpriteRenderer* AsSpriteRenderer(Object* target)
{
    // The type test has to come first, since static_cast checks nothing; null and foreign targets
    // both come out as null.
    return target != nullptr && target->IsDerivedFrom(&SpriteRenderer::s_TypeRecord) ? static_cast<SpriteRenderer*>(target) : nullptr;
}

class SpriteRendererAnimationBinding final : public PropertyBinder
{
public:
    float GetFloatValue(const BoundProperty&) override { return 0.0f; }
    void SetFloatValue(const BoundProperty&, float) override {}

    void SetPPtrValue(const BoundProperty& bound, InstanceID value) override
    {
        if (SpriteRenderer* renderer = AsSpriteRenderer(bound.target))
            renderer->SetSprite(value);
    }

    InstanceID GetPPtrValue(const BoundProperty& bound) override
    {
        const SpriteRenderer* renderer = AsSpriteRenderer(bound.target);
        // 0 is also what a renderer without a sprite returns, so callers cannot tell the two
        // apart.
        return renderer != nullptr ? renderer->GetSprite() : 0;
    }

    bool GenerateBinding(const String& attribute, bool isObjectReference, GenericBinding& binding) override
    {
        // A float curve on "m_Sprite" is refused, and so is an object curve on "m_Sprite.x".
        if (!isObjectReference || !(attribute == kSpritePath))
            return false;
        // One property needs no telling apart: the getter and setter never read the attribute.
        binding.attribute = 0;
        return true;
    }

    // The curve's values must reference sprites.
    const TypeRecord* BindValue(Object&, const GenericBinding&, BoundProperty&) override { return &Sprite::s_TypeRecord; }

    String SerializedPathToAttribute(Object&, const String&) override { return String(); }
    String BoundPropertyToSerializedPath(const BoundProperty&) override { return String(); }
};

SpriteRendererAnimationBinding* s_Binding = nullptr;
} // namespace

void RegisterSpriteRendererAnimationBinding()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // Leaving before the allocation keeps s_Binding as it was, so a call made too early can be
    // repeated later.
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_Binding != nullptr)
        return;
    s_Binding = MORIX_NEW(SpriteRendererAnimationBinding, kMemAnimation);
    animation->RegisterBindingInterface(SpriteRenderer::s_TypeRecord, kBoundPropertySpriteRenderer, *s_Binding);
}

void UnregisterSpriteRendererAnimationBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module may still hold the binder as kind 23's: it lets go before the binder is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(SpriteRenderer::s_TypeRecord, kBoundPropertySpriteRenderer, *s_Binding);
    MORIX_DELETE(s_Binding, kMemAnimation);
    // Null again, so that a later registration makes a new binder and the getter returns no freed
    // one.
    s_Binding = nullptr;
}

PropertyBinder* GetSpriteRendererAnimationBinding() { return s_Binding; }
} // namespace morix
