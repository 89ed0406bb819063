#pragma once
// The one owner of every sound the engine opens for audio clips. Each instance sits in exactly
// one of three lists (loading, loaded, disposed); Update drives non-blocking opens forward once
// a frame, starts the channels asked for before their sound was ready, and releases sounds only
// when no handle refers to them and the engine has finished opening them. The AudioManager
// makes the manager after the sound system starts and destroys it before the system closes.
//
// Threads: main thread (each operation checks and logs, and goes on).

#include <cstdint>

#include "Foundation/Containers/IntHashMap.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

namespace morix
{
class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens name (with a caller's create-info, or none) and hands it back loaded through out.
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t flags,
                                    SampleClip* clip);
    // A handle to a clip resource's sound, sharing a loaded one unless forceNew is set.
    SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode, uint32_t flags, SampleClip* clip,
                          bool forceNew);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int32_t subsoundIndex,
                                   SoundHandleShared::LoadState state);

    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    bool AwaitLoading(SoundHandle::Instance* instance);

    SoundList<SoundChannelInstance>& GetChannels() { return m_Channels; }
    const SoundList<SoundHandle::Instance>& GetLoadingSounds() const { return m_LoadingSounds; }
    const SoundList<SoundHandle::Instance>& GetLoadedSounds() const { return m_LoadedSounds; }
    const SoundList<SoundHandle::Instance>& GetDisposedSounds() const { return m_DisposedSounds; }
    const SoundList<SampleClip>& GetModifiedClips() const { return m_ModifiedClips; }
    // Distinct resource keys among the loaded sounds.
    size_t GetLoadedResourceKeyCount() const { return m_LoadedByResource.size(); }

    // Takes an instance out of the index of loaded sounds (an instance leaving the loaded list).
    void UnindexLoaded(SoundHandle::Instance& instance);

private:
    void LinkLoaded(SoundHandle::Instance& instance);
    // Gives a pending channel its engine channel; false while it must keep waiting.
    bool StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel);

    SoundList<SoundChannelInstance> m_Channels;
    SoundList<SoundHandle::Instance> m_LoadingSounds;
    SoundList<SoundHandle::Instance> m_LoadedSounds;
    SoundList<SoundHandle::Instance> m_DisposedSounds;
    SoundList<SampleClip> m_ModifiedClips;
    // The loaded sounds by a hash of their resource, each list in the loaded list's order, so
    // that GetHandle's first match is the one a front-to-back search of the list would find.
    IntHashMap<uint32_t, SoundList<SoundHandle::Instance>*> m_LoadedByResource{kMemAudio};
};

// The AudioManager's manager; null before the sound system has started.
SoundManager* GetSoundManager();
} // namespace morix
