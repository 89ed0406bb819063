/*
 * Holds two separate jobs: keeping a renderer's sorting group current, and exposing renderer
 * properties to the animation module. RefreshSortingGroup asks for a new sort when the renderer
 * has a group or an active one lies above it, and otherwise clears its group IDs. The binding
 * functions own one global property table, which exists from a successful registration until the
 * matching unregistration.
 */
#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"

namespace morix
{
namespace
{
// The renderer's animatable properties that are no plain serialized fields of one byte each.
AnimatablePropertyTable* s_RendererTable = nullptr;

Renderer& AsRenderer(Object& target) { return static_cast<Renderer&>(target); }
} // namespace

void Renderer::RefreshSortingGroup()
{
    SortingGroupManager* manager = GetSortingGroupManagerPtr();
    // A renderer that already has a group is not looked up again: its ID serves as the index of
    // the group to sort. Only slot 0 is asked, whereas clearing covers each slot.
    if (const uint32_t group = GetSortingGroupID(0); group != kSortingGroupNone)
    {
        if (manager != nullptr)
            manager->SetNeedsSortByIndex(group);
        return;
    }
    if (SortingGroup* above = FindActiveSortingGroupAbove(GetGameObjectPtr()))
    {
        // The renderer's own ID is left unset here; only the group above is told to sort.
        above->SetNeedsSort(true);
        return;
    }
    ClearSortingGroup();
}

void Renderer::ClearSortingGroup()
{
    for (int32_t slot = 0; slot < GetSortingGroupSlotCount(); ++slot)
        SetSortingGroupID(kSortingGroupNone, slot);
}

void RegisterRendererAnimationBindings()
{
    // Material slots (kind 21) and material properties (kind 22), then the native properties.
    RegisterRendererMaterialBindings();
    // The material bindings above are registered on each call, but a table that already exists is
    // kept and not registered a second time.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_RendererTable != nullptr)
        return;
    s_RendererTable = MORIX_NEW(AnimatablePropertyTable, kMemAnimation);
    // Animation drives the flag as a float. Values within 0.001 of zero on either side read as
    // off, so 0.0005 gives false while 1 and -1 give true.
    s_RendererTable->AddProperty(
        "m_ReceiveShadows", AnimatableValueKind::Bool,
        [](Object& t) { return AsRenderer(t).GetRenderData().GetReceiveShadows() ? 1.0f : 0.0f; },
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
    // The null pointer lets a later registration build a new table.
    s_RendererTable = nullptr;
}

AnimatablePropertyTable* GetRendererAnimationTable() { return s_RendererTable; }
} // namespace morix
