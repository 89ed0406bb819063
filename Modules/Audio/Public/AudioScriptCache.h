#pragma once
// The managed classes and methods the audio module calls, looked up in
// "MorixEngine.AudioModule.dll" on first use and kept until the scripting domain unloads (the
// next use after a reload looks them up again in the new domain). A class or method that is
// missing logs its lookup message once per build and stays null; the calls through the cache
// then do nothing. A scripting manager that has not loaded the assembly at all (a game without
// managed audio) gets no cache and no messages.
//
// Threads: main thread, except the PCM reader and set-position calls, which FMOD's stream
// threads make after attaching to the runtime.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
extern const char* const kAudioModuleAssembly; // "MorixEngine.AudioModule.dll"

// Nine entries, in this order.
struct AudioScriptCache
{
    MonoClass* audioClipPlayable;
    MonoClass* audioMixerPlayable;
    MonoClass* audioPlayableOutput;
    MonoMethod* pcmReaderCallback;
    MonoMethod* pcmSetPositionCallback;
    MonoMethod* audioConfigurationChanged;
    MonoMethod* audioManagerUpdate;
    MonoMethod* audioSourcePlay;
    MonoClass* webCamDevice;
};
static_assert(sizeof(AudioScriptCache) == 9 * sizeof(void*), "the cache has nine entries");

// Builds the cache on first use (and registers its rebuild and release with the scripting
// domain); null while no scripting manager exists or it has not loaded the assembly.
const AudioScriptCache* GetAudioScriptCache();
// Frees the cache ("ScriptManager" label); the next GetAudioScriptCache builds it again.
void ReleaseAudioScriptCache();

// The managed calls, each with exception logging on and its result ignored.
void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
void InvokeOnAudioManagerUpdate();
void InvokeOnAudioSourcePlay(MonoObject* source);
void InvokePCMReaderCallback(MonoObject* clip, MonoArray* data);
void InvokePCMSetPositionCallback(MonoObject* clip, int32_t position);
} // namespace morix
