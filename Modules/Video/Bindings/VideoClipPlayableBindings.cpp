// The internal calls of MorixEngine.Experimental.Video.VideoClipPlayable: each handle is checked
// first (the check throws for an invalid one), then the native playable is reached. A live
// handle of another kind answers the neutral value and changes nothing, so that its fields are
// never read as a video clip playable's.
#include <cstdint>

#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/Playables/VideoClipPlayable.h"
#include "Modules/Video/VideoClip.h"

namespace morix
{
namespace
{
VideoClipPlayable* Checked(const PlayableHandle* handle)
{
    CheckPlayableValid(*handle, false);
    Playable* playable = Playable::FromHandle(*handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::VideoClipPlayable
               ? static_cast<VideoClipPlayable*>(playable)
               : nullptr;
}

MonoObject* VideoClipPlayable_GetClipInternal(const PlayableHandle* handle)
{
    VideoClipPlayable* playable = Checked(handle);
    VideoClip* clip = playable != nullptr ? playable->GetClip() : nullptr;
    return clip != nullptr ? GetOrCreateManagedObject(clip) : nullptr;
}

void VideoClipPlayable_SetClipInternal(const PlayableHandle* handle, MonoObject* clip)
{
    if (VideoClipPlayable* playable = Checked(handle))
        playable->SetClip(NativeOfManaged<VideoClip>(clip));
}

bool VideoClipPlayable_GetLoopedInternal(const PlayableHandle* handle)
{
    VideoClipPlayable* playable = Checked(handle);
    return playable != nullptr && playable->GetLooped();
}

void VideoClipPlayable_SetLoopedInternal(const PlayableHandle* handle, uint8_t looped)
{
    if (VideoClipPlayable* playable = Checked(handle))
        playable->SetLooped(looped != 0);
}

bool VideoClipPlayable_GetIsPlayingInternal(const PlayableHandle* handle)
{
    VideoClipPlayable* playable = Checked(handle);
    return playable != nullptr && playable->IsPlaying();
}

double VideoClipPlayable_GetStartDelayInternal(const PlayableHandle* handle)
{
    VideoClipPlayable* playable = Checked(handle);
    return playable != nullptr ? playable->GetStartDelay() : 0.0;
}

void VideoClipPlayable_SetStartDelayInternal(const PlayableHandle* handle, double delay)
{
    if (VideoClipPlayable* playable = Checked(handle))
        playable->SetStartDelay(delay);
}

double VideoClipPlayable_GetPauseDelayInternal(const PlayableHandle* handle)
{
    VideoClipPlayable* playable = Checked(handle);
    return playable != nullptr ? playable->GetPauseDelay() : 0.0;
}

void VideoClipPlayable_SetPauseDelayInternal(const PlayableHandle* handle, double delay)
{
    if (VideoClipPlayable* playable = Checked(handle))
        playable->SetPauseDelay(delay);
}

bool VideoClipPlayable_InternalCreateVideoClipPlayable(const PlayableGraphHandle* graphHandle, MonoObject* clip, uint8_t looping,
                                                       PlayableHandle* handle)
{
    if (!CheckPlayableGraphValid(*graphHandle))
        return false;
    PlayableGraph* graph = PlayableGraph::FromHandle(*graphHandle);
    if (graph == nullptr)
        return false;
    return VideoClipPlayable::Create(*graph, NativeOfManaged<VideoClip>(clip), looping != 0, handle) != nullptr;
}

bool VideoClipPlayable_ValidateType(const PlayableHandle* handle)
{
    CheckPlayableValid(*handle, false);
    const Playable* playable = Playable::FromHandle(*handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::VideoClipPlayable;
}

#define MORIX_VIDEO_CLIP_PLAYABLE_CALLS(CALL)                                                                                              \
    CALL("Experimental.Video.VideoClipPlayable", GetClipInternal, VideoClipPlayable_GetClipInternal)                                       \
    CALL("Experimental.Video.VideoClipPlayable", SetClipInternal, VideoClipPlayable_SetClipInternal)                                       \
    CALL("Experimental.Video.VideoClipPlayable", GetLoopedInternal, VideoClipPlayable_GetLoopedInternal)                                   \
    CALL("Experimental.Video.VideoClipPlayable", SetLoopedInternal, VideoClipPlayable_SetLoopedInternal)                                   \
    CALL("Experimental.Video.VideoClipPlayable", GetIsPlayingInternal, VideoClipPlayable_GetIsPlayingInternal)                             \
    CALL("Experimental.Video.VideoClipPlayable", GetStartDelayInternal, VideoClipPlayable_GetStartDelayInternal)                           \
    CALL("Experimental.Video.VideoClipPlayable", SetStartDelayInternal, VideoClipPlayable_SetStartDelayInternal)                           \
    CALL("Experimental.Video.VideoClipPlayable", GetPauseDelayInternal, VideoClipPlayable_GetPauseDelayInternal)                           \
    CALL("Experimental.Video.VideoClipPlayable", SetPauseDelayInternal, VideoClipPlayable_SetPauseDelayInternal)                           \
    CALL("Experimental.Video.VideoClipPlayable", InternalCreateVideoClipPlayable, VideoClipPlayable_InternalCreateVideoClipPlayable)       \
    CALL("Experimental.Video.VideoClipPlayable", ValidateType, VideoClipPlayable_ValidateType)
MORIX_DEFINE_BINDING_TABLES(kVideoClipPlayable, MORIX_VIDEO_CLIP_PLAYABLE_CALLS)
static_assert(sizeof(kVideoClipPlayableNames) / sizeof(kVideoClipPlayableNames[0]) == 11 + 1, "the playable has 11 internal calls");
} // namespace

const char* const* GetVideoClipPlayableBindingNames() { return kVideoClipPlayableNames; }
void RegisterVideoClipPlayableBindings() { RegisterInternalCallTable(kVideoClipPlayableNames, kVideoClipPlayableFunctions); }
} // namespace morix
