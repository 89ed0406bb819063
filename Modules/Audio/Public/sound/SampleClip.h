#pragma once
// SampleClip (class 271, module "Audio"): every field of an audio clip and its link to the sound
// layer: the clip's own sound handle, the owner reference sound instances hold (its target
// turns null when the clip goes), the node of the SoundManager's modified-clips list and the clip
// operations the manager calls. It stores only its name; AudioClip (AudioClip.h) stores the rest
// and loads the sound. In memory the frequency comes before the channel count.
//
// Threads: main thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/RefCountedObject.h"
#include "Runtime/Serialization/StreamedResource.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

namespace morix
{
class SampleClip;

// The clip as its sounds find it: counted, its target null once the clip is being destroyed.
// The target is atomic: the sound layer's stream thread asks for it in a stream's read callback
// while the main thread may be destroying the clip.
class SampleClipOwnerRef : public RefCountedObject
{
public:
    explicit SampleClipOwnerRef(SampleClip* target) : RefCountedObject(kMemAudio), m_Target(target) {}
    SampleClip* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

private:
    std::atomic<SampleClip*> m_Target;
};

// The load types.
enum AudioClipLoadType : int32_t
{
    kAudioClipDecompressOnLoad = 0,
    kAudioClipCompressedInMemory = 1,
    kAudioClipStreaming = 2,
};

class SampleClip : public NamedObject
{
public:
    // A clip outside the object registry (the sound layer's tests and tools) with its own ID.
    struct Standalone
    {
        int32_t instanceID;
    };

    explicit SampleClip(MemoryLabel label);
    explicit SampleClip(Standalone standalone);
    ~SampleClip() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Out of the modified-clips list, the owner reference's target null, the reference dropped.
    void CleanupBeforeDestroy() override;
    // 0 without a sound (or with audio disabled), else the sound's load state.
    virtual int32_t GetSoundLoadState() const;

    SampleClipOwnerRef* GetOwnerRef() const { return m_OwnerRef; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int32_t GetCompressionFormat() const { return m_CompressionFormat; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }

    // Warns when the sound has not settled, unloads it through the manager, registers a
    // preloading clip as modified; true.
    virtual bool UnloadAudioData();
    // Leaves the modified-clips list (the asset clip reads itself again as well).
    virtual void ReloadFromDisk();
    // Lets the clip's own handle go when it refers to the same record as handle.
    void ReleaseSoundIfCurrent(const SoundHandle& handle);

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kAudioClipDecompressOnLoad;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
    SoundListNode<SampleClip> m_ModifiedNode;
    std::atomic<int32_t> m_PlayCount{0};

protected:
    void ReleaseOwnerRef();

private:
    SampleClipOwnerRef* m_OwnerRef;
};

// Class 271. Main thread, before type indices are assigned.
void RegisterClass_SampleClip();
} // namespace morix
