// Culling: the Animator listens to the visibility events of the renderers below it, counts
// itself visible while one of them is (always, in AlwaysAnimate), and with CullCompletely pauses
// the sources of its bound outputs while nothing is visible.
#include "Modules/Animation/Animator/Animator.h"

#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Human/AvatarConstant.h"

namespace morix
{
namespace
{
// Renderers are kept as IDs and resolved at each use, so one that no longer exists yields null
// instead of a dangling pointer. The type test guards the cast.
Renderer* VisibilityRendererOf(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Renderer::GetStaticTypeRecord()) ? static_cast<Renderer*>(object) : nullptr;
}

float AnimatorFrameDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

// Clears the whole list, including IDs that no longer resolve and so have no callback to remove.
void Animator::UnregisterVisibilityRenderers()
{
    for (InstanceID id : m_VisibilityRenderers)
        if (Renderer* renderer = VisibilityRendererOf(id))
            Object::RemoveEventCallback(renderer, &Animator::OnRendererEvent, this);
    m_VisibilityRenderers.clear();
}

bool Animator::AnyRendererVisible() const
{
    for (InstanceID id : m_VisibilityRenderers)
        if (const Renderer* renderer = VisibilityRendererOf(id); renderer != nullptr && renderer->IsVisibleInScene())
            return true;
    return false;
}

// The pass lists are invalidated only on a real change, so repeated events with the same answer
// cost nothing there.
void Animator::SetVisibleState(bool visible)
{
    if (visible == m_Visible)
        return;
    m_Visible = visible;
    InvalidateAnimatorPassLists();
}

void Animator::UpdateVisibilityListeners()
{
    if (!IsGameObjectActive())
        return;
    // Starts from an empty list; otherwise a second call would enter the same renderers again.
    UnregisterVisibilityRenderers();
    if (m_CullingMode == static_cast<int32_t>(AnimatorCullingMode::AlwaysAnimate))
    {
        // No listeners are registered in this mode, so no renderer event can later turn the state
        // off.
        SetVisibleState(true);
        return;
    }
    Transform* root = GetGameObject().QueryTransform();
    dynamic_array<Transform*> stack(kMemTempAlloc);
    if (root != nullptr)
        stack.push_back(root);
    // A transform before its children, the children in order.
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        if (GameObject* gameObject = transform->GetGameObjectPtr())
            if (Renderer* renderer = gameObject->QueryComponent<Renderer>())
            {
                m_VisibilityRenderers.push_back(renderer->GetInstanceID());
                Object::AddEventCallback(renderer, &Animator::OnRendererEvent, this);
            }
        // Pushed last to first because the stack pops from its end: children A, B, C go in as C,
        // B, A, and A's whole subtree is visited before B.
        for (uint32_t i = transform->GetChildCount(); i-- > 0;)
            stack.push_back(transform->GetChild(i));
    }
    // Events report only later changes, so the starting state has to be asked of the renderers
    // directly.
    SetVisibleState(AnyRendererVisible());
}

void Animator::SetCullingMode(AnimatorCullingMode mode)
{
    const int32_t value = static_cast<int32_t>(mode);
    if (value == m_CullingMode)
        return;
    m_CullingMode = value;
    // The order matters: the listeners are rebuilt from the new mode, and the outputs then follow
    // both that mode and the refreshed visible state.
    UpdateVisibilityListeners();
    ApplyCullingToOutputs();
}

void Animator::ApplyCullingToOutputs()
{
    // Sources pause in one case only, CullCompletely with nothing visible. Other modes keep them
    // playing when invisible.
    const bool play = m_Visible || m_CullingMode != static_cast<int32_t>(AnimatorCullingMode::CullCompletely);
    for (const AnimatorBoundOutput& record : m_BoundOutputs)
        if (Playable* source = Playable::FromHandle(record.source))
        {
            if (play)
                source->Play();
            else
                source->Pause();
        }
}

void Animator::OnRendererEvent(void* userData, Object* renderer, ObjectEventKind kind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (kind)
    {
        case kObjectEventBecameVisible: animator.OnVisibilityChanged(true); break;
        // One renderer going out of view does not decide the matter; another in the list may still
        // be visible.
        case kObjectEventBecameInvisible: animator.OnVisibilityChanged(animator.AnyRendererVisible()); break;
        case kObjectEventDestroyed:
        {
            dynamic_array<InstanceID>& list = animator.m_VisibilityRenderers;
            const InstanceID id = renderer != nullptr ? renderer->GetInstanceID() : 0;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == id)
                {
                    // Removes by moving the last entry into the gap. This changes the order, which
                    // is harmless because the list is only searched for any visible renderer.
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            // Asked after the removal, so the dying renderer can't count as visible.
            animator.OnVisibilityChanged(animator.AnyRendererVisible());
            break;
        }
        case kObjectEventBindingsReleased: break;
    }
}

void Animator::OnVisibilityChanged(bool visible)
{
    // Has to be taken before SetVisibleState overwrites m_Visible, or the change from invisible to
    // visible would be lost.
    const bool becomesVisible = visible && !m_Visible;
    SetVisibleState(visible);
    // Outside play mode, or while not added to the manager, only the visible flag follows the
    // renderers; nothing is evaluated, played or paused.
    if (!IsPlayModeActive() || !IsAddedToManager())
        return;
    if (becomesVisible)
    {
        if (!IsGraphValid() || AnimatorFrameDeltaTime() == 0.0f)
            return;
        if (EnsureInitialized() && m_AvatarBindingSet.memory != nullptr)
        {
            AvatarEvalMemory& memory = *m_AvatarBindingSet.memory;
            // Whether the state machines step too: an update was still pending, or the sources
            // were paused while nothing was visible.
            const bool stepStateMachines =
                memory.m_FirstEval != 0 || m_CullingMode == static_cast<int32_t>(AnimatorCullingMode::CullCompletely);
            // Set only after stepStateMachines has read the old value; the other way round, the
            // state machines would step every time.
            memory.m_FirstEval = 1;
            // Withdraws the old pose: GetGlobalSkeletonPose returns null until a new one is marked
            // ready.
            memory.m_SkeletonPoseOutputReady = 0;
            if (m_ControllerPlayable != nullptr)
                RunAnimatorImmediateUpdate(*this, stepStateMachines);
        }
    }
    ApplyCullingToOutputs();
}
} // namespace morix
