/*
 * Looks up the audio module's managed classes and methods once and sends engine events to managed
 * code through them. The public Invoke functions fetch the cache through GetAudioScriptCache,
 * which builds it when there is none, give up when their method is null, and otherwise fill a
 * ManagedMethodCall and hand it to InvokeStatic. The one shared state is s_Cache:
 * BuildAudioScriptCache sets it, ReleaseAudioScriptCache clears it, and both are registered as
 * domain callbacks so that no pointer into an unloaded domain stays in use.
 */
#include "Modules/Audio/Public/AudioScriptCache.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
// The header's extern declaration gives this constant external linkage; a namespace-scope const
// without it would be private to this source.
const char* const kAudioModuleAssembly = "MorixEngine.AudioModule.dll";

namespace
{
// Null means not built. The memory belongs to this namespace and is given back in
// ReleaseAudioScriptCache.
AudioScriptCache* s_Cache = nullptr;

// Whether the scripting manager loaded the module's assembly at all: a game without it has no
// managed audio, and its lookups would only log.
bool IsAudioAssemblyLoaded()
{
    // One hit is enough, and the search stops there. The quiet lookup is used because a miss is an
    // expected answer here.
    return FindManagedClassByPath(kAudioModuleAssembly, "MorixEngine", "AudioSettings") != nullptr ||
           FindManagedClassByPath(kAudioModuleAssembly, "MorixEngine", "AudioClip") != nullptr ||
           FindManagedClassByPath(kAudioModuleAssembly, "MorixEngine.Audio", "AudioClipPlayable") != nullptr;
}

void BuildAudioScriptCache()
{
    // An existing cache is kept, so a second call neither leaks nor replaces it. The manager is
    // tested before the lookups that depend on it.
    if (s_Cache != nullptr || GetMonoManagerInstance() == nullptr || !IsAudioAssemblyLoaded())
        return;
    // Raw memory: no constructor runs and nothing is zeroed, so a field added to the struct needs
    // its own assignment below.
    AudioScriptCache* cache = static_cast<AudioScriptCache*>(MORIX_MALLOC_ALIGNED(kMemScriptManager, sizeof(AudioScriptCache), 16));
    if (cache == nullptr)
        return;
    cache->audioClipPlayable = FindManagedClassOrLog(kAudioModuleAssembly, "MorixEngine.Audio", "AudioClipPlayable");
    cache->audioMixerPlayable = FindManagedClassOrLog(kAudioModuleAssembly, "MorixEngine.Audio", "AudioMixerPlayable");
    cache->audioPlayableOutput = FindManagedClassOrLog(kAudioModuleAssembly, "MorixEngine.Audio", "AudioPlayableOutput");
    cache->pcmReaderCallback = FindManagedMethodOrLog(kAudioModuleAssembly, "MorixEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    cache->pcmSetPositionCallback =
        FindManagedMethodOrLog(kAudioModuleAssembly, "MorixEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    cache->audioConfigurationChanged =
        FindManagedMethodOrLog(kAudioModuleAssembly, "MorixEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    cache->audioManagerUpdate = FindManagedMethodOrLog(kAudioModuleAssembly, "MorixEngine", "AudioSettings", "InvokeOnAudioManagerUpdate");
    cache->audioSourcePlay = FindManagedMethodOrLog(kAudioModuleAssembly, "MorixEngine", "AudioSettings", "InvokeOnAudioSourcePlay");
    // Quiet: a player without webcams has no such class.
    cache->webCamDevice = FindManagedClassByPath(kAudioModuleAssembly, "MorixEngine", "WebCamDevice");
    // Published last, after all nine fields hold a value or null.
    s_Cache = cache;
}

// A static call with its arguments, when the method was found.
void InvokeStatic(MonoMethod* method, ManagedMethodCall& call)
{
    // Also runs the PCM instance calls: InitStatic or InitInstance has already settled the
    // receiver, so the method serves here just for the null test.
    if (method == nullptr)
        return;
    // Not read after the call, so callers do not learn whether the managed method threw.
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
}
} // namespace

const AudioScriptCache* GetAudioScriptCache()
{
    if (s_Cache == nullptr)
    {
        // The release before a domain unloads; the next use builds again in the new domain.
        RegisterDomainCallbacks(&BuildAudioScriptCache, &ReleaseAudioScriptCache);
        // Does nothing if the registration has already led to a build. When the build gives up,
        // s_Cache stays null and the next call tries again, so the cache can still appear once the
        // assembly is loaded.
        BuildAudioScriptCache();
    }
    return s_Cache;
}

void ReleaseAudioScriptCache()
{
    if (s_Cache == nullptr)
        return;
    // The label matches the allocation. Plain pointers need no destructor, but a cache pointer a
    // caller kept is dangling from here on.
    MORIX_FREE(kMemScriptManager, s_Cache);
    // Makes a second release harmless and lets the next use build again.
    s_Cache = nullptr;
}

void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    if (cache == nullptr || cache->audioConfigurationChanged == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(cache->audioConfigurationChanged);
    call.Arguments().AddBool(deviceWasChanged);
    InvokeStatic(cache->audioConfigurationChanged, call);
}

void InvokeOnAudioManagerUpdate()
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    if (cache == nullptr || cache->audioManagerUpdate == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(cache->audioManagerUpdate);
    InvokeStatic(cache->audioManagerUpdate, call);
}

void InvokeOnAudioSourcePlay(MonoObject* source)
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    if (cache == nullptr || cache->audioSourcePlay == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(cache->audioSourcePlay);
    call.Arguments().AddObject(source);
    InvokeStatic(cache->audioSourcePlay, call);
}

void InvokePCMReaderCallback(MonoObject* clip, MonoArray* data)
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    // An instance call needs a receiver, hence the extra test of the clip; data is passed on as it
    // came.
    if (cache == nullptr || cache->pcmReaderCallback == nullptr || clip == nullptr)
        return;
    ManagedMethodCall call;
    call.InitInstance(clip, cache->pcmReaderCallback);
    call.Arguments().AddArray(data);
    InvokeStatic(cache->pcmReaderCallback, call);
}

void InvokePCMSetPositionCallback(MonoObject* clip, int32_t position)
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    if (cache == nullptr || cache->pcmSetPositionCallback == nullptr || clip == nullptr)
        return;
    ManagedMethodCall call;
    call.InitInstance(clip, cache->pcmSetPositionCallback);
    call.Arguments().AddInt(position);
    InvokeStatic(cache->pcmSetPositionCallback, call);
}
} // namespace morix
