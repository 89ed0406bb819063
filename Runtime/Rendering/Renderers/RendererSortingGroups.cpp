#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"

namespace morix
{
namespace
{
// The renderer's animatable properties that are no plain serialized fields of one byte each.
AnimatablePropertyTable* s_RendererTable = nullptr;

Renderer& AsRenderer(Object& target) { return static_cast<Renderer&>(target); }
} // namespace

void UpdateRendererSortingGroup(Renderer& renderer) { ClearRendererSortingGroup(renderer); }

void ClearRendererSortingGroup(Renderer& renderer)
{
    for (int32_t slot = 0; slot < renderer.GetSortingGroupSlotCount(); ++slot)
        renderer.SetSortingGroupID(kSortingGroupNone, slot);
}

void RegisterRendererAnimationBindings()
{
    // Material slots (kind 21) and material properties (kind 22), then the native properties.
    RegisterRendererMaterialBindings();
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_RendererTable != nullptr)
        return;
    s_RendererTable = MORIX_NEW(AnimatablePropertyTable, kMemAnimation);
    s_RendererTable->AddProperty(
        "m_ReceiveShadows", AnimatableValueKind::Bool, [](Object& t) { return AsRenderer(t).GetRenderData().GetReceiveShadows() ? 1.0f : 0.0f; },
        [](Object& t, float v) { AsRenderer(t).SetReceiveShadows(v > 0.001f || v < -0.001f); });
    animation->RegisterBindingInterface(Renderer::s_TypeRecord, kBoundPropertyRendererTable, *s_RendererTable);
}

void UnregisterRendererAnimationBindings()
{
    UnregisterRendererMaterialBindings();
    if (s_RendererTable == nullptr)
        return;
    // The animation module may still hold the table: it lets go before the table is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(Renderer::s_TypeRecord, kBoundPropertyRendererTable, *s_RendererTable);
    MORIX_DELETE(s_RendererTable, kMemAnimation);
    s_RendererTable = nullptr;
}

AnimatablePropertyTable* GetRendererAnimationTable() { return s_RendererTable; }
} // namespace morix
