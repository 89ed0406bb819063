/*
 * Opens sounds through FMOD and carries each instance through three lists: loading, loaded and
 * disposed. A request for a resource first looks in an index of loaded sounds by checksum and
 * otherwise opens a new instance, which IntegrateFMODSound files by its load state. Update drives
 * the rest: it polls the opens, starts channels that waited for their sound, and destroys disposed
 * instances once their open has settled. The index and the loaded list must change together, so
 * linking goes through LinkLoaded and removal through UnindexLoaded. Instances let go off the main
 * thread wait in a separate locked list, which Update also empties.
 */
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Mutex.h"
#include "Modules/Audio/Public/sound/SampleClip.h"

namespace morix
{
namespace
{
FMOD::System* SoundSystem() { return GetSoundLayerSystem(); }

SoundHandle::Instance* NewInstance() { return MORIX_NEW(SoundHandle::Instance, kMemAudio); }
void FreeInstance(SoundHandle::Instance* instance) { MORIX_DELETE(instance, kMemAudio); }

// Instances let go on another thread (an open that failed on the loading thread, a prepared
// sound dropped there): an instance is destroyed on the main thread only, so they wait here,
// linked by their list node (such an instance is in no list), for the sound manager's next
// update or its end.
struct LeftInstances
{
    // Guards the list below, which ReleaseInstance fills from other threads while
    // FreeLeftInstances empties it on the main thread.
    Mutex lock;
    SoundList<SoundHandle::Instance> instances;
};
LeftInstances& TheLeftInstances()
{
    static LeftInstances left;
    return left;
}

void ReleaseInstance(SoundHandle::Instance* instance)
{
    // With no main thread recorded there is no later owner to hand the instance to, so it is
    // destroyed on the spot.
    if (!IsMainThreadRecorded() || CurrentThreadIsMainThread())
    {
        FreeInstance(instance);
        return;
    }
    LeftInstances& left = TheLeftInstances();
    MutexLock lock(left.lock);
    left.instances.PushBack(instance->m_ListNode);
}

// Main thread.
void FreeLeftInstances()
{
    LeftInstances& left = TheLeftInstances();
    for (;;)
    {
        // Each round unlinks one instance under the lock and destroys it after the lock is
        // dropped. The destructor stops channels and releases FMOD sounds, and a loading thread
        // handing over an instance should not have to wait for that.
        SoundHandle::Instance* instance = nullptr;
        {
            MutexLock lock(left.lock);
            if (left.instances.IsEmpty())
                return;
            instance = left.instances.First()->owner;
            instance->m_ListNode.RemoveFromList();
        }
        FreeInstance(instance);
    }
}

// Checksum of source, offset and size, used to find the candidates in the index. Two different
// resources can share a key, so a match must still be confirmed by comparing the resources, as
// GetHandle does. Subsound index and mode are not part of the key either.
uint32_t ResourceKey(const StreamedResource& resource)
{
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, resource.m_Source.c_str(), resource.m_Source.length());
    crc = Crc32Update(crc, &resource.m_Offset, sizeof(resource.m_Offset));
    crc = Crc32Update(crc, &resource.m_Size, sizeof(resource.m_Size));
    return Crc32End(crc);
}

// A lack of channels and an overloaded stream are logged as warnings, any other result as an
// error. An ownerID of 0 means the sound has no clip.
void LogPlayFailure(FMOD_RESULT result, int32_t ownerID)
{
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        MORIX_LOG_WARNING_OBJECT(ownerID, "Ran out of virtual channels. Sound will not be played.");
    else if (result == FMOD_ERR_NOTREADY)
        MORIX_LOG_WARNING_OBJECT(ownerID, "Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result));
    else
        MORIX_LOG_ERROR_OBJECT(ownerID, "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
}

// Picks the playable sound of a container: its subsound at index, else the container itself.
// True when a subsound was found.
bool ChooseSubsound(SoundHandle::Instance& instance, int32_t index)
{
    // Needs a non-null m_FSB. If the count cannot be read it is taken as 0, which leads to the
    // container being played itself.
    int32_t count = 0;
    if (MORIX_SOUND_MANAGER_CHECK(instance.m_FSB->getNumSubSounds(&count), "sound->getNumSubSounds(&numSubSounds)") != FMOD_OK)
        count = 0;
    if (count > 0)
    {
        FMOD::Sound* subsound = nullptr;
        if (instance.m_FSB->getSubSound(index, &subsound) == FMOD_OK && subsound != nullptr)
        {
            // m_FSB stays set here: the container owns the subsound, and the destructor releases
            // only the container when both are present.
            instance.m_Sound = subsound;
            return true;
        }
    }
    // The container moves from m_FSB to m_Sound, so that one pointer holds it and it is released
    // once. For example, a file with 0 subsounds ends with m_Sound set and m_FSB null, while one
    // with 3 subsounds opened at index 1 keeps both.
    instance.m_Sound = instance.m_FSB;
    instance.m_FSB = nullptr;
    return false;
}

// Opens path with the caller's info or, without one, with a local one built from length and
// fileOffset. The caller's info is written to as well: its userdata is replaced by the instance's
// record. The load state and the sound pointers of the instance are left to the caller.
FMOD_RESULT OpenIntoInstance(SoundHandle::Instance& instance, const char* path, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* callerInfo,
                             uint32_t length, uint32_t fileOffset, FMOD::Sound** sound)
{
    FMOD_CREATESOUNDEXINFO local;
    FMOD_CREATESOUNDEXINFO* info = callerInfo;
    if (info == nullptr)
    {
        std::memset(&local, 0, sizeof(local));
        // FMOD checks cbsize to tell which layout of the structure it was given, so it must be set
        // after the memset.
        local.cbsize = sizeof(local);
        local.length = length;
        local.fileoffset = fileOffset;
        if ((mode & FMOD_NONBLOCKING) == 0)
            local.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
        info = &local;
    }
    // Ties the FMOD sound to its instance from creation. The pointer leads into the instance
    // itself, so the instance must keep its address and outlive the sound.
    info->userdata = &instance.m_UserData;
    FMOD::System* system = SoundSystem();
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_RESULT result = system->createSound(path, mode, info, sound);
    if (result == FMOD_ERR_FORMAT)
    {
        // A format error gets one second attempt. For the local info the type hint is dropped
        // first, so that FMOD probes the format instead of expecting an FSB; a caller's info is
        // passed again unchanged.
        if (info == &local)
            local.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(path, mode, info, sound);
    }
    return result;
}
} // namespace

// ---- Instance ---------------------------------------------------------------------------

SoundInstance::SoundInstance()
{
    // The lists link nodes, not instances; owner is how a walk gets from a node back to its
    // instance.
    m_ListNode.owner = this;
    m_ResourceNode.owner = this;
    m_UserData.tag = SoundInstanceUserDataTag();
    m_UserData.object = this;
    m_UserData.text = kSoundInstanceUserDataText;
    // The instance holds one count on its own record. That is why ReleaseIfNotReferenced compares
    // with 1 and CutRecordLoose has to release it.
    m_HandleRecord = MORIX_NEW(SoundHandleRecord, kMemAudio, this);
}

SoundInstance::~SoundInstance()
{
    SoundCheckMainThread(kSoundSignatureInstanceDestruct);
    // Stop takes a channel out of this list, unless its end callback was replaced and it
    // survives: such a channel is taken out and destroyed here, or the walk would never end.
    while (!m_Channels.IsEmpty())
    {
        SoundChannelInstance* channel = m_Channels.First()->owner;
        SoundChannelRecord* record = channel->GetRecord();
        // Stop may destroy the channel, so the channel cannot be asked afterwards whether it still
        // exists. The retained record can: its target is null once the channel is gone.
        record->Retain();
        FMOD::Channel* fmodChannel = channel->GetFMODChannel();
        channel->Stop();
        const bool survived = record->GetTarget() != nullptr;
        record->Release();
        if (survived)
        {
            // Clears FMOD's pointer to the channel object before that object is destroyed, so that
            // nothing reads it back through the FMOD channel.
            if (fmodChannel != nullptr)
                fmodChannel->setUserData(nullptr);
            DestroySoundChannelInstance(channel);
        }
    }
    // From here on handles that are still held read as empty, before the sounds behind them are
    // released.
    CutRecordLoose();
    LeaveSiblingRing();
    // With both pointers set, m_Sound is a subsound and goes with its container; releasing it as
    // well would free it twice.
    if (m_FSB != nullptr)
        MORIX_SOUND_MANAGER_CHECK(m_FSB->release(), "m_FSB->release()");
    else if (m_Sound != nullptr)
        MORIX_SOUND_MANAGER_CHECK(m_Sound->release(), "m_Sound->release()");
    m_FSB = nullptr;
    m_Sound = nullptr;
    // Must come before the plain removal below. UnindexLoaded returns early for a node in no list,
    // and would then leave an emptied list behind in the index.
    if (m_ResourceNode.IsInList())
        if (SoundManager* manager = GetSoundManager())
            manager->UnindexLoaded(*this);
    m_ResourceNode.RemoveFromList();
    m_ListNode.RemoveFromList();
    m_Channels.UnlinkAll();
    m_PendingChannels.UnlinkAll();
    if (m_OwnerClip != nullptr)
    {
        m_OwnerClip->Release();
        m_OwnerClip = nullptr;
    }
}

// Empties all handles at once and gives up the instance's own count; the record lives on until the
// last handle releases it. A second call does nothing, so Dispose and the destructor can both make
// it.
void SoundHandle::Instance::CutRecordLoose()
{
    if (m_HandleRecord == nullptr)
        return;
    m_HandleRecord->ClearTarget();
    m_HandleRecord->Release();
    m_HandleRecord = nullptr;
}

// An instance that is alone links to itself, so leaving then changes nothing and neither pointer
// is ever null.
void SoundHandle::Instance::LeaveSiblingRing()
{
    m_PreviousSibling->m_NextSibling = m_NextSibling;
    m_NextSibling->m_PreviousSibling = m_PreviousSibling;
    m_PreviousSibling = this;
    m_NextSibling = this;
}

// Leaves its present ring first, then enters directly behind instance: with A and B in a ring, C
// joining after A gives A, C, B. The old neighbour's back link must be set before
// instance.m_NextSibling is overwritten, since it is reached through that pointer.
void SoundHandle::Instance::JoinSiblingRingAfter(Instance& instance)
{
    LeaveSiblingRing();
    m_PreviousSibling = &instance;
    m_NextSibling = instance.m_NextSibling;
    instance.m_NextSibling->m_PreviousSibling = this;
    instance.m_NextSibling = this;
}

SampleClip* SoundHandle::Instance::GetOwnerClip() const { return m_OwnerClip != nullptr ? m_OwnerClip->GetTarget() : nullptr; }

int32_t SoundHandle::Instance::GetOwnerInstanceID() const
{
    const SampleClip* clip = GetOwnerClip();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Null clears the owner. The new reference is retained before the old one is released, so setting
// the same clip again cannot drop the last count in between.
void SoundHandle::Instance::SetOwnerClip(SampleClip* clip)
{
    SampleClipOwnerRef* reference = clip != nullptr ? clip->GetOwnerRef() : nullptr;
    if (reference != nullptr)
        reference->Retain();
    if (m_OwnerClip != nullptr)
        m_OwnerClip->Release();
    m_OwnerClip = reference;
}

// Moves the load state on by at most one step per call and does nothing once it is loaded or
// failed. A container with a subsound therefore needs two calls, from kLoadingBank to
// kLoadingSound to kLoaded, while one that is played itself goes to kLoaded directly.
void SoundHandle::Instance::UpdateLoadState()
{
    SoundCheckMainThread(kSoundSignatureInstanceUpdateLoadState);
    FMOD_OPENSTATE open = FMOD_OPENSTATE_LOADING;
    if (m_LoadState == SoundHandleShared::kLoadingBank)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&open, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (open == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kFailed;
        else if (open == FMOD_OPENSTATE_READY)
            m_LoadState = ChooseSubsound(*this, m_SubsoundIndex) ? SoundHandleShared::kLoadingSound : SoundHandleShared::kLoaded;
    }
    else if (m_LoadState == SoundHandleShared::kLoadingSound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&open, nullptr, nullptr, nullptr) != FMOD_OK)
            return;
        if (open == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kFailed;
        else if (open == FMOD_OPENSTATE_READY)
        {
            // The userdata given at creation belongs to the container; the subsound is a separate
            // FMOD object and needs its own.
            MORIX_SOUND_MANAGER_CHECK(m_Sound->setUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = SoundHandleShared::kLoaded;
        }
    }
}

// A count of 1 is the instance's own, so no handle is left. A sound that is still opening is not
// disposed here, whatever its count.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    SoundCheckMainThread(kSoundSignatureInstanceReleaseIfNotReferenced);
    if (m_HandleRecord != nullptr && m_HandleRecord->GetRefCount() == 1 &&
        (m_LoadState == SoundHandleShared::kLoaded || m_LoadState == SoundHandleShared::kFailed))
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    SoundCheckMainThread(kSoundSignatureInstanceDispose);
    // This extra handle keeps the count above 1 while the channels stop. Otherwise a channel that
    // lets go of the last other handle could have ReleaseIfNotReferenced dispose of the sound in
    // the middle of the walk.
    SoundHandle keep(this);
    SoundListNode<SoundChannelInstance>* node = m_Channels.First();
    while (node != m_Channels.End())
    {
        // Read before Stop, which may unlink and destroy the channel that holds this node.
        SoundListNode<SoundChannelInstance>* following = node->next;
        node->owner->Stop();
        node = following;
    }
    CutRecordLoose();
    LeaveSiblingRing();
    // Only queues the instance. It stays allocated until a later Update destroys it, though its
    // handles already read as empty.
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
    // The record was cut loose: the kept handle lets go without touching the instance.
    keep.Release();
}

// The size of the instance object always counts; FMOD's memory is added only for a loaded sound
// and counts as 0 if the query fails. The flag has no effect.
uint32_t SoundHandle::Instance::GetMemoryInfoInternal(bool) const
{
    SoundCheckMainThread(kSoundSignatureInstanceGetMemoryInfoInternal);
    uint32_t size = 0;
    if (m_LoadState == SoundHandleShared::kLoaded)
    {
        FMOD_RESULT result = FMOD_OK;
        if (m_FSB != nullptr)
            result = MORIX_SOUND_MANAGER_CHECK(m_FSB->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, nullptr),
                                               "m_FSB->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL)");
        else if (m_Sound != nullptr)
            result = MORIX_SOUND_MANAGER_CHECK(m_Sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, nullptr),
                                               "m_Sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &size, NULL)");
        if (result != FMOD_OK)
            size = 0;
    }
    return size + static_cast<uint32_t>(sizeof(SoundInstance));
}

// ---- Free functions -----------------------------------------------------------------------

FMOD_RESULT CreateSoundInstance(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip, uint32_t length,
                                uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundHandle::Instance* instance = NewInstance();
    *out = instance;
    // Provisional: IntegrateFMODSound overwrites it with the state passed to it.
    instance->m_LoadState = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandleShared::kLoadingBank : SoundHandleShared::kLoadingSound;
    instance->m_Mode = mode;
    // The microphone opens sounds without a clip: no owner record then.
    instance->SetOwnerClip(clip);
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = OpenIntoInstance(*instance, path, mode, exinfo, length, fileOffset, &sound);
    if (result == FMOD_OK && sound != nullptr)
    {
        // The sound goes into m_FSB even if it turns out to have no subsounds; ChooseSubsound
        // sorts that out later. The instance is now in no list and has no handle, so the caller
        // must integrate it or pass it to DeleteSoundInstance.
        instance->m_FSB = sound;
        instance->m_Sound = nullptr;
        return FMOD_OK;
    }
    // An OK result without a sound is turned into an error, so that OK always comes with a usable
    // instance.
    const FMOD_RESULT failure = result != FMOD_OK ? result : FMOD_ERR_INTERNAL;
    MORIX_LOG_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path != nullptr ? path : "",
                    FMOD_ErrorString(failure));
    // ReleaseInstance rather than FreeInstance, because this may be the loading thread, where the
    // destructor must not run.
    ReleaseInstance(instance);
    *out = nullptr;
    return failure;
}

void DeleteSoundInstance(SoundHandle::Instance* instance)
{
    if (instance != nullptr)
        ReleaseInstance(instance);
}

FMOD_RESULT RecordIntoSoundInstance(FMOD::System* system, int32_t deviceIndex, SoundHandle::Instance* instance, bool loop)
{
    if (system == nullptr || instance == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Records into the container while m_FSB is set, which is how CreateSoundInstance leaves a new
    // instance.
    return system->recordStart(deviceIndex, instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound, loop);
}

SampleClip* GetSoundInstanceOwnerClip(const SoundHandle::Instance* instance)
{
    return instance != nullptr ? instance->GetOwnerClip() : nullptr;
}

// ---- Manager ------------------------------------------------------------------------------

SoundManager* GetSoundManager()
{
    SoundCheckMainThread(kSoundSignatureGetSoundManager);
    return GetSoundLayerManager();
}

SoundManager::SoundManager()
{
    SoundCheckMainThread(kSoundSignatureManagerConstruct);
    if (!GetEngineCallbacks().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic))
        MORIX_LOG_ERROR("Callback registration failed. Increase kMaxCallback.");
}

SoundManager::~SoundManager()
{
    SoundCheckMainThread(kSoundSignatureManagerDestruct);
    GetEngineCallbacks().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    FMOD::System* system = SoundSystem();
    // Sounds still opening are driven until each has loaded or failed, which empties this list:
    // Update moves them to the loaded or the disposed list, and the system update lets FMOD make
    // progress.
    while (!m_LoadingSounds.IsEmpty())
    {
        Update();
        if (system != nullptr)
            system->update();
    }
    SoundListNode<SoundHandle::Instance>* node = m_LoadedSounds.First();
    while (node != m_LoadedSounds.End())
    {
        // DisposeSound moves the node to the disposed list, so its next pointer has to be read
        // first.
        SoundListNode<SoundHandle::Instance>* following = node->next;
        DisposeSound(node->owner);
        node = following;
    }
    FlushDisposedSounds();
    // Needed on its own: FlushDisposedSounds runs no Update when nothing is disposed, and left
    // instances would then stay behind.
    FreeLeftInstances();
    for (auto& entry : m_LoadedByResource)
    {
        SoundList<SoundHandle::Instance>* left = entry.value();
        MORIX_DELETE(left, kMemAudio);
    }
    // Channels and clips can outlive the manager, so their nodes are detached from list heads that
    // are about to go.
    m_Channels.UnlinkAll();
    m_ModifiedClips.UnlinkAll();
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out,
                                              uint32_t flags, SampleClip* clip)
{
    SoundCheckMainThread(kSoundSignatureManagerCreateSoundInternal);
    SoundHandle::Instance* instance = NewInstance();
    instance->m_LoadState = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandleShared::kLoadingBank : SoundHandleShared::kLoadingSound;
    instance->m_Mode = mode;
    instance->SetOwnerClip(clip);
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = OpenIntoInstance(*instance, name, mode, exinfo, 0, 0, &sound);
    if (result != FMOD_OK || sound == nullptr)
    {
        const FMOD_RESULT failure = result != FMOD_OK ? result : FMOD_ERR_INTERNAL;
        MORIX_LOG_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name != nullptr ? name : "",
                        FMOD_ErrorString(failure));
        // Main thread only, so the instance can be destroyed directly.
        FreeInstance(instance);
        // Drops whatever sound the caller's handle held before, so a failure never leaves it
        // pointing at an old one.
        out.Release();
        return failure;
    }
    // The sound is taken as playable itself: no subsound is looked for, and it goes straight to
    // the loaded list with an empty resource and index -1.
    instance->m_FSB = nullptr;
    instance->m_Sound = sound;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoaded);
    return FMOD_OK;
}

// Takes over an opened instance: stores its description, files it in the loaded or loading list
// and returns the first handle to it. A null instance gives an empty handle.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                             int32_t subsoundIndex, SoundHandleShared::LoadState state)
{
    SoundCheckMainThread(kSoundSignatureManagerIntegrateFMODSound);
    if (instance == nullptr)
        return SoundHandle();
    // A blocking open has already finished, so the playable sound is chosen now and the instance
    // skips the loading list. GetHandle relies on this, as it passes kLoadingBank for every mode.
    if ((instance->m_Mode & FMOD_NONBLOCKING) == 0 && state == SoundHandleShared::kLoadingBank && instance->m_FSB != nullptr)
    {
        ChooseSubsound(*instance, subsoundIndex);
        state = SoundHandleShared::kLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_LoadState = state;
    // Must be set before LinkLoaded, which computes the index key from it.
    instance->m_Resource = resource;
    if (instance->m_Sound != nullptr)
        MORIX_SOUND_MANAGER_CHECK(instance->m_Sound->setUserData(&instance->m_UserData),
                                  "instance->m_Sound->setUserData(&instance->m_UserData)");
    if (state == SoundHandleShared::kLoaded)
        LinkLoaded(*instance);
    else
    {
        UnindexLoaded(*instance);
        m_LoadingSounds.PushBack(instance->m_ListNode);
    }
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    const SampleClip* clip = instance->GetOwnerClip();
    if (sound != nullptr && clip != nullptr && clip->m_CompressionFormat == 7)
    {
        // With m_Frequency 44100 and m_Length 2.0 this is 88200 + 2112 = 90312, so the loop points
        // become 2112 and 90312, in PCM samples.
        const float end = static_cast<float>(clip->m_Frequency) * clip->m_Length + 2112.0f;
        sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, static_cast<uint32_t>(end), FMOD_TIMEUNIT_PCM);
    }
    return SoundHandle(instance);
}

// Returns a loaded sound that matches, or opens a new one; a failed open gives an empty handle.
// Sounds still loading are not in the index, so a second request made before the first has loaded
// opens its own instance. With forceNew the search is skipped, but the new sound is still indexed
// once loaded and can serve later requests.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode, uint32_t flags,
                                    SampleClip* clip, bool forceNew)
{
    SoundCheckMainThread(kSoundSignatureManagerGetHandle);
    // The index holds the loaded sounds of each resource key in the loaded list's order: its
    // first match is the first a front-to-back search of the list would find.
    if (!forceNew)
    {
        auto found = m_LoadedByResource.find(ResourceKey(resource));
        if (found != m_LoadedByResource.end())
        {
            SoundList<SoundHandle::Instance>& sameKey = *found->value();
            for (SoundListNode<SoundHandle::Instance>* node = sameKey.First(); node != sameKey.End(); node = node->next)
            {
                SoundHandle::Instance* instance = node->owner;
                // The key covers only the resource, and not even that for certain, so everything
                // that makes two sounds interchangeable is compared here.
                if (instance->m_SubsoundIndex == subsoundIndex && instance->m_Mode == mode &&
                    (instance->m_Flags & kSoundFlagNotShareable) == 0 && instance->m_Resource == resource)
                    return SoundHandle(instance);
            }
        }
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateSoundInstance(&instance, resource.m_Source.c_str(), mode, clip, static_cast<uint32_t>(resource.m_Size),
                            static_cast<uint32_t>(resource.m_Offset), nullptr) != FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandleShared::kLoadingBank);
}

// Reuses the loaded instance that already plays this FMOD sound, if there is one; otherwise the
// given instance is integrated. The clip argument is not used.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip*)
{
    SoundCheckMainThread(kSoundSignatureManagerGetHandleFromFMODSound);
    if (instance == nullptr || (instance->m_FSB == nullptr && instance->m_Sound == nullptr))
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    for (SoundListNode<SoundHandle::Instance>* node = m_LoadedSounds.First(); node != m_LoadedSounds.End(); node = node->next)
        if (node->owner->m_LoadState == SoundHandleShared::kLoaded && node->owner->m_Sound == sound)
            return SoundHandle(node->owner);
    // The kLoadingBank path works on m_FSB, so the sound is put there even if it was in m_Sound,
    // and the playable sound is chosen anew.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadingBank);
}

// Appends to the loaded list and to the key's list together, which keeps both in the same order.
void SoundManager::LinkLoaded(SoundHandle::Instance& instance)
{
    UnindexLoaded(instance);
    m_LoadedSounds.PushBack(instance.m_ListNode);
    // A reference into the map: a key seen for the first time yields a null pointer, which is
    // filled in place below.
    SoundList<SoundHandle::Instance>*& sameKey = m_LoadedByResource[ResourceKey(instance.m_Resource)];
    if (sameKey == nullptr)
        sameKey = MORIX_NEW(SoundList<SoundHandle::Instance>, kMemAudio);
    sameKey->PushBack(instance.m_ResourceNode);
}

// Does nothing for an instance that is not indexed. The key is computed again from m_Resource, so
// the entry is found only while the resource has the value it was linked with. The last sound of a
// key takes the list and its map entry with it.
void SoundManager::UnindexLoaded(SoundHandle::Instance& instance)
{
    if (!instance.m_ResourceNode.IsInList())
        return;
    instance.m_ResourceNode.RemoveFromList();
    const uint32_t key = ResourceKey(instance.m_Resource);
    auto found = m_LoadedByResource.find(key);
    if (found != m_LoadedByResource.end() && found->value()->IsEmpty())
    {
        // Kept aside because erase invalidates the iterator, and the list still has to be deleted.
        SoundList<SoundHandle::Instance>* emptied = found->value();
        m_LoadedByResource.erase(key);
        MORIX_DELETE(emptied, kMemAudio);
    }
}

// Returns true once the channel is playing through FMOD. On FMOD_ERR_NOTREADY the channel stays in
// the pending list, and the next Update tries it again.
bool SoundManager::StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel)
{
    FMOD::System* system = SoundSystem();
    FMOD::Channel* fmodChannel = nullptr;
    // Started paused, so that the parameters buffered while waiting, and then the volume, are
    // applied before anything is heard; UpdatePauseState then sets the pause state the channel
    // should have.
    const FMOD_RESULT result =
        system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, instance.m_Sound, true, &fmodChannel) : FMOD_ERR_UNINITIALIZED;
    if (result == FMOD_OK && fmodChannel != nullptr)
    {
        channel.SetFMODChannel(fmodChannel);
        channel.ApplyBufferedParameters();
        channel.UpdateVolume();
        channel.UpdatePauseState();
        channel.m_PendingLink.RemoveFromList();
        return true;
    }
    LogPlayFailure(result, instance.GetOwnerInstanceID());
    // Only an overloaded stream may still start later; any other failure would leave a
    // channel that counts as playing forever, so it is stopped.
    if (result != FMOD_ERR_NOTREADY)
        channel.Stop();
    return false;
}

void SoundManager::UpdateChannels()
{
    SoundCheckMainThread(kSoundSignatureManagerUpdateChannels);
    SoundListNode<SoundChannelInstance>* node = m_Channels.First();
    while (node != m_Channels.End())
    {
        // Read first, because Update may take the channel out of the list.
        SoundListNode<SoundChannelInstance>* following = node->next;
        // An idle channel's Update would only repeat the thread check made above.
        if (node->owner->NeedsUpdate())
            node->owner->Update();
        node = following;
    }
}

void SoundManager::Update()
{
    SoundCheckMainThread(kSoundSignatureManagerUpdate);
    FreeLeftInstances();
    UpdateChannels();

    // Channels left waiting on loaded sounds (an overloaded stream) are retried.
    for (SoundListNode<SoundHandle::Instance>* node = m_LoadedSounds.First(); node != m_LoadedSounds.End(); node = node->next)
    {
        SoundHandle::Instance& instance = *node->owner;
        SoundListNode<SoundChannelInstance>* pending = instance.m_PendingChannels.First();
        while (pending != instance.m_PendingChannels.End())
        {
            SoundListNode<SoundChannelInstance>* following = pending->next;
            StartPendingChannel(instance, *pending->owner);
            pending = following;
        }
    }

    // Comes after the retry loop above, so a sound that finishes loading here has its waiting
    // channels tried once in this call and not twice.
    SoundListNode<SoundHandle::Instance>* node = m_LoadingSounds.First();
    while (node != m_LoadingSounds.End())
    {
        // LinkLoaded and DisposeSound both move this node to another list.
        SoundListNode<SoundHandle::Instance>* following = node->next;
        SoundHandle::Instance* instance = node->owner;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandleShared::kLoaded)
        {
            SoundListNode<SoundChannelInstance>* pending = instance->m_PendingChannels.First();
            while (pending != instance->m_PendingChannels.End())
            {
                SoundListNode<SoundChannelInstance>* nextPending = pending->next;
                StartPendingChannel(*instance, *pending->owner);
                pending = nextPending;
            }
            LinkLoaded(*instance);
        }
        else if (instance->m_LoadState == SoundHandleShared::kFailed)
            DisposeSound(instance);
        node = following;
    }

    // A sound that failed in the loop above was just appended here, so it is destroyed in the same
    // call.
    node = m_DisposedSounds.First();
    while (node != m_DisposedSounds.End())
    {
        SoundListNode<SoundHandle::Instance>* following = node->next;
        SoundHandle::Instance* instance = node->owner;
        // A sound disposed while still opening is only polled; a later Update destroys it once it
        // has settled, because releasing it earlier could block in FMOD until the open ends.
        if (instance->m_LoadState == SoundHandleShared::kLoaded || instance->m_LoadState == SoundHandleShared::kFailed)
            FreeInstance(instance);
        else
            instance->UpdateLoadState();
        node = following;
    }
}

// Queues an instance for destruction by Update. Channels and handles are not touched here; Dispose
// or the destructor sees to them.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    SoundCheckMainThread(kSoundSignatureManagerDisposeSound);
    // The flag makes repeated calls harmless, such as one from a handle let go while the
    // destructor stops the channels.
    if (instance == nullptr || instance->m_Disposed)
        return;
    // Out of the index first, so that GetHandle cannot hand out a sound that is waiting to be
    // destroyed.
    UnindexLoaded(*instance);
    m_DisposedSounds.PushBack(instance->m_ListNode);
    instance->m_Disposed = true;
}

// Blocks the main thread until no disposed sound is left. Settled sounds go in the first round
// without a sleep; opens in progress are polled about every 10 ms. Each round is a full Update, so
// other channels and loads advance too.
void SoundManager::FlushDisposedSounds()
{
    SoundCheckMainThread(kSoundSignatureManagerFlushDisposedSounds);
    FMOD::System* system = SoundSystem();
    while (!m_DisposedSounds.IsEmpty())
    {
        Update();
        if (system != nullptr)
            system->update();
        if (!m_DisposedSounds.IsEmpty())
            std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(0.01f)));
    }
}

// With a clip, disposes of its sounds and of ownerless sounds opened from the same resource. With
// null, disposes of every sound that has no living owner clip.
void SoundManager::UnloadClip(SampleClip* clip)
{
    SoundCheckMainThread(kSoundSignatureManagerUnloadClip);
    SoundList<SoundHandle::Instance>* lists[] = {&m_LoadingSounds, &m_LoadedSounds};
    for (SoundList<SoundHandle::Instance>* list : lists)
    {
        SoundListNode<SoundHandle::Instance>* node = list->First();
        while (node != list->End())
        {
            SoundListNode<SoundHandle::Instance>* following = node->next;
            SoundHandle::Instance* instance = node->owner;
            const SampleClip* owner = instance->GetOwnerClip();
            const bool dispose =
                clip != nullptr ? (owner == clip || (owner == nullptr && instance->m_Resource == clip->m_Resource)) : owner == nullptr;
            if (dispose)
                instance->Dispose();
            node = following;
        }
    }
    // Waits for the disposed sounds to be destroyed, including any still opening, so none of them
    // is left when this returns.
    FlushDisposedSounds();
    if (clip != nullptr)
        clip->m_ModifiedNode.RemoveFromList();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    SoundCheckMainThread(kSoundSignatureManagerRegisterModifiedClip);
    if (clip != nullptr)
        m_ModifiedClips.PushBack(clip->m_ModifiedNode);
}

// Clips that preload are reloaded from disk, the others only unloaded. The next node is read
// first, because either call may unlink the clip, as UnloadClip does.
void SoundManager::OnExitPlayMode()
{
    SoundCheckMainThread(kSoundSignatureManagerOnExitPlayMode);
    SoundListNode<SampleClip>* node = m_ModifiedClips.First();
    while (node != m_ModifiedClips.End())
    {
        SoundListNode<SampleClip>* following = node->next;
        SampleClip* clip = node->owner;
        if (clip->m_PreloadAudioData)
            clip->ReloadFromDisk();
        else
            clip->UnloadAudioData();
        node = following;
    }
}

// The form that can be registered as an engine callback; it looks up the manager at call time and
// does nothing if there is none.
void SoundManager::OnExitPlayModeStatic()
{
    SoundCheckMainThread(kSoundSignatureManagerOnExitPlayModeStatic);
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

// Polls without sleeping, at most twice, which is enough to cross both loading states if FMOD is
// ready. True means not failed: a sound still opening, or a null instance, also gives true. The
// instance stays in its list; if it became loaded here, the next Update links it and starts its
// waiting channels.
bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    SoundCheckMainThread(kSoundSignatureManagerAwaitLoading);
    if (instance == nullptr)
        return true;
    for (int step = 0;
         step < 2 && instance->m_LoadState != SoundHandleShared::kLoaded && instance->m_LoadState != SoundHandleShared::kFailed; ++step)
        instance->UpdateLoadState();
    return instance->m_LoadState != SoundHandleShared::kFailed;
}
} // namespace morix
