#pragma once
// AnimationClipPlayable: the animation playable that plays one clip, named by instance ID
// (0 for none), on the playable core of Runtime/Director. Sampling the clip comes with the
// module's evaluation; what exists is its creation into a graph, which the module's scripting
// binding reaches after checking the graph (Assets/AnimationModuleBindings.h).
//
// Threads: main thread.

#include "Runtime/Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
class AnimationClipPlayable : public AnimationPlayable
{
public:
    bool IsNativeOnly() const override { return true; }
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AnimationClipPlayable; }

    // A new playable (label "Director") added to the graph, its handle written out, the clip
    // set and held by the playable's asset reference; false, with nothing made and the handle left as it was, for a graph handle that
    // is not valid.
    static bool Create(const PlayableGraphHandle& graph, const Object* clip, PlayableHandle* handle);

    void SetClip(const Object* clip);
    // The clip, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetClip() const;
    InstanceID GetClipID() const { return m_Clip; }
    Object* GetAnimationAsset() const override { return GetClip(); }

private:
    InstanceID m_Clip = 0;
};
} // namespace morix
