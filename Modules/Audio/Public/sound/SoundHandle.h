#pragma once
// Opened sounds and the counted handles to them. Every sound the layer opens lives in one
// SoundHandle::Instance, which holds the engine's sound objects, the load state, the channels
// playing it and the resource it was opened from. Others hold SoundHandles: counted references
// to the instance's SoundHandleRecord, whose target turns null when the instance is disposed
// or destroyed, so a handle that outlives its sound reads as empty. The last handle to let go
// of a settled sound (loaded or failed) hands it to the SoundManager's disposed list, which
// releases it on its next Update.
//
// Threads: main thread (each operation checks and logs, and goes on); CreateSoundInstance may
// run on the loading thread. The record's count is atomic.

#include <cstdint>

#include "Foundation/Memory/RefCountedObject.h"
#include "Runtime/Serialization/StreamedResource.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"

namespace morix
{
class SampleClip;
class SampleClipOwnerRef;
class SoundChannel;
class SoundChannelInstance;
class SoundHandle;
class SoundHandleAPI;
class SoundManager;

namespace SoundHandleShared
{
enum LoadState : int32_t
{
    kNone = 0,
    kLoadingBank = 1,  // the container is opening without blocking; the playable sound is not chosen
    kLoadingSound = 2, // the playable (sub)sound is chosen and still opening
    kLoaded = 3,
    kFailed = 4,
};
} // namespace SoundHandleShared

// Bit 0 of an instance's flags: one sound per playing channel (never shared).
inline constexpr uint32_t kSoundFlagNotShareable = 1u;

class SoundHandleRecord;
class SoundInstance;

// The query and data view of an instance; every operation takes a missing instance and answers
// its neutral value (0, 0.0, false).
class SoundHandleAPI
{
public:
    explicit SoundHandleAPI(SoundInstance* instance = nullptr) : m_Instance(instance) {}

    SoundHandleShared::LoadState GetLoadState() const;
    int GetMusicChannelCount() const;
    uint32_t GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    int GetBitsPerSample() const;
    float GetFrequency() const;
    uint32_t GetMemoryInfo(bool all) const;
    bool GetData(float* destination, uint32_t frames, uint32_t frameOffset) const;
    bool SetData(const float* source, uint32_t frames, uint32_t frameOffset);

private:
    friend class SoundHandle;
    SoundInstance* m_Instance;
};

class SoundHandle
{
public:
    using Instance = SoundInstance;

    SoundHandle() = default;
    SoundHandle(const SoundHandle& other);
    explicit SoundHandle(Instance* instance);
    ~SoundHandle();
    SoundHandle& operator=(const SoundHandle& other);

    void Release();
    // The target viewed through its queries; null when empty.
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    bool IsNull() const { return m_Record == nullptr; }
    SoundHandleRecord* GetRecord() const { return m_Record; }

    SoundChannel CreateChannel(bool paused);

private:
    SoundHandleRecord* m_Record = nullptr;
    // What operator-> hands out, so that an empty handle answers through a real object.
    mutable SoundHandleAPI m_View;
};

class SoundHandleRecord : public RefCountedObject
{
public:
    explicit SoundHandleRecord(SoundHandle::Instance* target) : RefCountedObject(kMemAudio), m_Target(target) {}
    virtual SoundHandle::Instance* GetTarget() const { return m_Target; }
    void ClearTarget() { m_Target = nullptr; }

private:
    SoundHandle::Instance* m_Target;
};

// SoundHandle::Instance.
class SoundInstance
{
public:
    using Instance = SoundInstance;
    SoundInstance();
    ~SoundInstance();
    SoundInstance(const SoundInstance&) = delete;
    SoundInstance& operator=(const SoundInstance&) = delete;

    void UpdateLoadState();
    void ReleaseIfNotReferenced();
    void Dispose();
    uint32_t GetMemoryInfoInternal(bool flag) const;
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);

    // The clip behind m_OwnerClip; null without one or when the clip is gone.
    SampleClip* GetOwnerClip() const;
    int32_t GetOwnerInstanceID() const;
    void SetOwnerClip(SampleClip* clip);

    SoundListNode<Instance> m_ListNode;
    // Membership in the manager's index of loaded sounds by resource (kept in loaded order).
    SoundListNode<Instance> m_ResourceNode;
    SoundUserDataRecord m_UserData;
    int32_t m_SubsoundIndex = -1;
    SoundList<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kNone;
    FMOD_MODE m_Mode = 0;
    SampleClipOwnerRef* m_OwnerClip = nullptr;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    SoundList<SoundChannelInstance> m_PendingChannels;
    Instance* m_PreviousSibling = this;
    Instance* m_NextSibling = this;
    bool m_Disposed = false;
    SoundHandleRecord* m_HandleRecord = nullptr;

private:
    void CutRecordLoose();
    void LeaveSiblingRing();
    void JoinSiblingRingAfter(Instance& instance);
    friend class SoundManager;
};

// Opens path's container sound into a new instance (state 1 without blocking, else 2); on
// failure *out is null and the code returned. No main-thread check: the loading thread opens
// clips' sounds.
FMOD_RESULT CreateSoundInstance(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip, uint32_t length,
                                uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo);
// The other layers' name for it.
inline FMOD_RESULT CreateSoundInstanceForResource(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip,
                                                  uint32_t length, uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    return CreateSoundInstance(out, path, mode, clip, length, fileOffset, exinfo);
}
void DeleteSoundInstance(SoundHandle::Instance* instance);
FMOD_RESULT RecordIntoSoundInstance(FMOD::System* system, int32_t deviceIndex, SoundHandle::Instance* instance, bool loop);
inline FMOD_RESULT RecordStartForInstance(FMOD::System* system, int32_t deviceIndex, SoundHandle::Instance* instance, bool loop)
{
    return RecordIntoSoundInstance(system, deviceIndex, instance, loop);
}
SampleClip* GetSoundInstanceOwnerClip(const SoundHandle::Instance* instance);

bool IsStreamedFromResource(const SoundHandle& handle);
void ReleaseOwnerClipHandle(const SoundHandle& handle);
} // namespace morix
