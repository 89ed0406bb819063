#pragma once
// The script callback cache: each managed behaviour class (deriving from PlayableBehaviour) is
// resolved once into a record of the ten callbacks it overrides, and playables keep a 16-bit
// index to it: bits 0-1 the cache's generation, bits 2-15 the record's slot + 1; 0xFFFF for a
// class that overrides none (it never calls into scripts). Clearing the cache moves the
// generation on, so every index handed out before resolves to the empty record.
//
// The managed runtime sits above this library: the class walks and method searches come
// through PlayableScriptServices, which the scripting layer installs (Runtime/Mono/MonoModule).
// Classes and methods are its opaque pointers here.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
struct ManagedFrameData;

// Slot order of the record.
enum PlayableScriptCallbackSlot : int32_t
{
    kPlayableCallbackPrepareData = 0,
    kPlayableCallbackPrepareFrame,
    kPlayableCallbackProcessFrame,
    kPlayableCallbackOnPlayableDestroy,
    kPlayableCallbackOnPlayableCreate,
    kPlayableCallbackOnBehaviourDelay,
    kPlayableCallbackOnBehaviourPlay,
    kPlayableCallbackOnBehaviourPause,
    kPlayableCallbackOnGraphStart,
    kPlayableCallbackOnGraphStop,
    kPlayableCallbackCount
};

struct PlayableScriptCallbacks
{
    void* methods[kPlayableCallbackCount] = {};
};

constexpr int16_t kNoScriptCallbacks = static_cast<int16_t>(0xFFFF);

struct PlayableScriptServices
{
    // The managed PlayableBehaviour class; null while the core module is not loaded.
    void* (*getPlayableBehaviourClass)() = nullptr;
    void* (*getParentClass)(void* klass) = nullptr;
    // The class itself when neither generic nor an instantiated generic, else the nearest such
    // ancestor (the stop class when the walk reaches it).
    void* (*findConcreteBaseClass)(void* klass, void* stopClass) = nullptr;
    // The method declared by the class or a base, stopping before the stop class.
    void* (*findMethodInClassHierarchy)(const char* name, void* klass, void* stopClass) = nullptr;
    // The class of a managed object.
    void* (*getClassOfObject)(void* object) = nullptr;
    // An object of the class, its constructor not run; null when it cannot be made.
    void* (*newObject)(void* klass) = nullptr;
    // Calls the callback method of the slot on the behaviour: the playable by value, then the
    // frame info by value (the slots that take one), then the player data (ProcessFrame). A
    // managed exception is logged by the call layer and the caller goes on.
    void (*invokeCallback)(void* method, void* behaviour, int32_t slot, const PlayableHandle& playable, const ManagedFrameData* info,
                           void* playerData) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetPlayableScriptServices(const PlayableScriptServices* services);
const PlayableScriptServices* GetPlayableScriptServices();
} // namespace morix
