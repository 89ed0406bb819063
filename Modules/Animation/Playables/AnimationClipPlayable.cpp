#include "Modules/Animation/Playables/AnimationClipPlayable.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/PlayableGraph.h"

namespace morix
{
bool AnimationClipPlayable::Create(const PlayableGraphHandle& graphHandle, const Object* clip, PlayableHandle* handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    AnimationClipPlayable* playable = AddAnimationPlayable<AnimationClipPlayable>(*graph);
    if (playable == nullptr)
        return false;
    if (handle != nullptr)
        *handle = playable->GetHandle();
    playable->SetClip(clip);
    playable->SetAssetReference(clip);
    return true;
}

void AnimationClipPlayable::SetClip(const Object* clip) { m_Clip = clip != nullptr ? clip->GetInstanceID() : 0; }

Object* AnimationClipPlayable::GetClip() const { return m_Clip != 0 ? DereferenceInstanceID(m_Clip) : nullptr; }
} // namespace morix
