/*
 * Ties a clip to the sound layer through two links, made at construction and cut at destruction: a
 * list node that points back to the clip, and a counted owner reference through which sounds find
 * it. ReleaseOwnerRef cuts both and has to bear repeated calls, since CleanupBeforeDestroy and the
 * destructor both make one. Unloading goes through the SoundManager when there is one, and
 * Transfer adds nothing to what NamedObject stores.
 */
#include "Modules/Audio/Public/sound/SampleClip.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(SampleClip);

SampleClip::SampleClip(MemoryLabel label) : NamedObject(label)
{
    m_ModifiedNode.owner = this;
    m_OwnerRef = MORIX_NEW(SampleClipOwnerRef, kMemAudio, this);
}

SampleClip::SampleClip(Standalone standalone) : SampleClip(kMemAudio) { SetInstanceIDForStore(standalone.instanceID); }

SampleClip::~SampleClip()
{
    m_Sound.Release();
    ReleaseOwnerRef();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(SampleClip);

void SampleClip::ReleaseOwnerRef()
{
    m_ModifiedNode.RemoveFromList();
    if (m_OwnerRef == nullptr)
        return;
    // Sounds may still hold counts, so this object can outlive the clip; its target must be null
    // before the clip's own count is dropped. The null member then makes a second call return
    // early.
    m_OwnerRef->ClearTarget();
    m_OwnerRef->Release();
    m_OwnerRef = nullptr;
}

void SampleClip::CleanupBeforeDestroy()
{
    ReleaseOwnerRef();
    NamedObject::CleanupBeforeDestroy();
}

int32_t SampleClip::GetSoundLoadState() const { return m_Sound.IsValid() ? m_Sound->GetLoadState() : SoundHandleShared::kNone; }

bool SampleClip::UnloadAudioData()
{
    const SoundHandleShared::LoadState state = m_Sound->GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some "
                                 "scripts may be doing too many dynamic load/unload operations which will negatively affect performance.");
    SoundManager* manager = GetSoundManager();
    if (manager != nullptr)
        manager->UnloadClip(this);
    if (m_PreloadAudioData && manager != nullptr)
        manager->RegisterModifiedClip(this);
    return true;
}

void SampleClip::ReloadFromDisk() { m_ModifiedNode.RemoveFromList(); }

void SampleClip::ReleaseSoundIfCurrent(const SoundHandle& handle)
{
    // Comparing records protects a newer sound: if the clip has been given another one since, an
    // old handle leaves it alone.
    if (!m_Sound.IsNull() && m_Sound.GetRecord() == handle.GetRecord())
        m_Sound.Release();
}

void RegisterClass_SampleClip()
{
    RegisterClass<SampleClip>({.className = "SampleClip", .module = "Audio", .classID = 271, .base = &NamedObject::s_TypeRecord});
}
} // namespace morix
