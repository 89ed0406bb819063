#include "Modules/Animation/Playables/AnimationPlayable.h"

#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Director/PlayablePorts.h"

namespace morix
{
namespace
{
AnimationPlayable* AsAnimation(Playable* playable)
{
    return playable->GetType() == PlayableType::Animation ? static_cast<AnimationPlayable*>(playable) : nullptr;
}
} // namespace

AnimationPlayable::AnimationPlayable() : Playable(PlayableType::Animation), m_Allocator(kMemAnimation) {}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t port)
{
    const bool connected = Playable::ConnectInput(source, port);
    m_InputsChanged = true;
    return connected;
}

void AnimationPlayable::OnDestroy()
{
    DeallocateBindings();
    Playable::OnDestroy();
}

void AnimationPlayable::PrepareEvaluation()
{
    m_InputsChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = ResolveAnimationInput(this, i))
            input->PrepareEvaluation();
}

void AnimationPlayable::AllocateBindings()
{
    m_Bound = true;
    m_NeedsBind = false;
}

void AnimationPlayable::DeallocateBindings() { m_Bound = false; }

bool AnimationPlayable::HasInputChanges() const
{
    if (m_InputsChanged)
        return true;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = ResolveAnimationInput(this, i); input != nullptr && input->HasInputChanges())
            return true;
    return false;
}

bool AnimationPlayable::HasMotionXToDelta() const
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = ResolveAnimationInput(this, i); input != nullptr && input->HasMotionXToDelta())
            return true;
    return false;
}

AnimationPlayable* ResolveAnimationInput(const Playable* p, int32_t port)
{
    // Connect refuses cycles, so a look-through chain always ends.
    while (p != nullptr)
    {
        if (port < 0 || port >= p->GetInputCount())
            return nullptr;
        Playable* q = p->GetInput(port).source;
        if (!IsPlayablePeer(q))
            return nullptr;
        if (AnimationPlayable* animation = AsAnimation(q))
            return animation;
        p = q;
    }
    return nullptr;
}

void RequestRebind(AnimationPlayable* p)
{
    if (p == nullptr)
        return;
    p->SetNeedsBind(true);
    Playable* current = p;
    for (;;)
    {
        if (current->GetOutputCount() > 1)
            return;
        Playable* parent = current->GetOutputCount() == 1 ? current->GetOutput(0).destination : nullptr;
        if (parent == ReservedPeer())
            return;
        if (parent == nullptr)
        {
            if (current->GetType() != PlayableType::Animation)
                return;
            break;
        }
        if (parent->GetType() != PlayableType::Animation)
            break;
        current = parent;
    }
    if (current != p)
        static_cast<AnimationPlayable*>(current)->SetSubtreeNeedsBind(true);
}

bool ConnectAnimationInput(AnimationPlayable* source, AnimationPlayable* destination, int32_t sourcePort, int32_t destinationPort)
{
    const bool connected = Playable::Connect(source, sourcePort, destination, destinationPort);
    if (source != nullptr)
        source->SetInputsChanged(false);
    if (destination != nullptr)
        destination->SetInputsChanged(false);
    return connected;
}

void DisconnectAnimationInput(AnimationPlayable* playable, int32_t port)
{
    if (playable == nullptr)
        return;
    Playable::DisconnectInputPort(playable, port);
    playable->SetInputsChanged(false);
}
} // namespace morix
