#pragma once
// The least form of an audio clip that the sound layer needs: the serialized fields it reads,
// the clip's own sound handle, the self-reference record sound instances hold (its target
// turns null when the clip goes), the node of the SoundManager's modified-clips list and the
// three clip operations the manager calls. The clip asset itself (loading, scripting) comes
// with the audio components.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Memory/RefCountedObject.h"
#include "Runtime/Serialization/StreamedResource.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

namespace morix
{
class SampleClip;

class SampleClipSelfReference : public RefCountedObject
{
public:
    explicit SampleClipSelfReference(SampleClip* target) : RefCountedObject(kMemAudio), m_Target(target) {}
    SampleClip* GetTarget() const { return m_Target; }
    void ClearTarget() { m_Target = nullptr; }

private:
    SampleClip* m_Target;
};

class SampleClip
{
public:
    explicit SampleClip(int32_t instanceID = 0);
    virtual ~SampleClip();
    SampleClip(const SampleClip&) = delete;
    SampleClip& operator=(const SampleClip&) = delete;

    virtual const char* GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    int32_t GetInstanceID() const { return m_InstanceID; }
    SampleClipSelfReference* GetSelfReference() const { return m_SelfReference; }

    // Warns when the sound has not settled, unloads it through the manager, registers a
    // preloading clip as modified; true.
    bool UnloadSoundData();
    // Leaves the modified-clips list (this least form has no asset file to read again).
    void RevertModifications();
    // Lets the clip's own handle go when it refers to the same record as handle.
    void ReleaseSoundIfSame(const SoundHandle& handle);

    int32_t m_Frequency = 0;
    float m_Length = 0.0f;
    int32_t m_CompressionFormat = 0;
    bool m_PreloadAudioData = true;
    int32_t m_SubsoundIndex = 0;
    StreamedResource m_Resource;
    SoundHandle m_Sound;
    SoundListNode<SampleClip> m_ModifiedNode;

private:
    int32_t m_InstanceID;
    const char* m_Name = "";
    SampleClipSelfReference* m_SelfReference;
};
} // namespace morix
