/*
 * Ties a clip's lifetime to its sound handle, its node in the modified-clips list and the
 * self-reference record that others may hold. The constructor points node and record at the clip,
 * and the destructor undoes both.
 */
#include "Modules/Audio/Public/SampleClip.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
SampleClip::SampleClip(int32_t instanceID) : m_InstanceID(instanceID)
{
    m_ModifiedNode.owner = this;
    m_SelfReference = MORIX_NEW(SampleClipSelfReference, kMemAudio, this);
}

SampleClip::~SampleClip()
{
    m_Sound.Release();
    m_ModifiedNode.RemoveFromList();
    // Cleared before the clip's reference goes, because other holders can keep the record alive
    // and must then read null.
    m_SelfReference->ClearTarget();
    m_SelfReference->Release();
}

bool SampleClip::UnloadSoundData()
{
    // Read before the unload, so the warning reflects the state the caller found.
    const SoundHandleShared::LoadState state = m_Sound->GetLoadState();
    if (state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
        MORIX_LOG_WARNING("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may "
                          "be doing too many dynamic load/unload operations which will negatively affect performance.");
    SoundManager* manager = GetSoundManager();
    if (manager != nullptr)
        manager->UnloadClip(this);
    if (m_PreloadAudioData && manager != nullptr)
        manager->RegisterModifiedClip(this);
    return true;
}

void SampleClip::RevertModifications() { m_ModifiedNode.RemoveFromList(); }

void SampleClip::ReleaseSoundIfSame(const SoundHandle& handle)
{
    // Compares records, not handles: two handles to one record match, and an empty own handle is
    // left alone.
    if (!m_Sound.IsNull() && m_Sound.GetRecord() == handle.GetRecord())
        m_Sound.Release();
}
} // namespace morix
