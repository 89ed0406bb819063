#pragma once
// Interfaces through which engine code reaches optional modules. Each interface is a record
// of the module's operations (see Runtime/Foundation/Callbacks/UpCallSlot.h): the module
// installs its record when it registers and removes it when it stops; callers answer "no
// module" when the getter gives null. The slots are listed in ModuleInterfaces.inc; the
// records of the modules built so far are defined here, the others only declared until their
// modules are built (their slots stay null). Setting a slot again keeps the last value.
//
// Threads: installed on the main thread at module start-up and shutdown; read from any
// thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct AABB;

// The 3D physics module. Its operations keep the names they are called by, so call sites
// read GetPhysicsInterface()->SetCapsuleColliderHeight(...).
struct PhysicsModuleInterface
{
    // Stores the capsule collider's height when it differs and updates its physics shape.
    void (*SetCapsuleColliderHeight)(Component& capsuleCollider, float height) = nullptr;
};

// The animation module (PropertyBinder.h).
class PropertyBinder;
enum BoundPropertyKind : int32_t;
struct AnimationModuleInterface
{
    // Keeps the binder in the slot of the kind and records the pair (class, kind): the binder
    // then serves properties of that class and of the classes derived from it.
    void (*RegisterBindingInterface)(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) = nullptr;
};

// Cluster rendering: every node of a cluster renders the same frame at the same game time. The
// player core's frame pacing asks the two frame gates first (a frame runs when either answers
// true); frame position 3 synchronises the frame start. The module shares the master node's
// clock through the time manager's state snapshot (TimeManager::WriteStateSnapshot and
// ReadStateSnapshot).
struct ClusterRendererModuleInterface
{
    bool (*IsMasterFrameReady)() = nullptr;
    bool (*IsNodeFrameReady)() = nullptr;
    void (*SynchronizeFrameStart)() = nullptr;
};

// Realtime global illumination, as the scene load calls it: its loading flag set when a scene
// load begins, its load bookkeeping (the two calls run one after the other when the writable
// dynamic-GI settings ask for them) and its time-sliced scene step, which answers true once
// the scene's GI data is loaded. The scene load passes its mode's number.
struct RealtimeGIModuleInterface
{
    void (*OnSceneLoadBegin)() = nullptr;
    bool (*IsLoadBookkeepingEnabled)() = nullptr;
    void (*MergePendingSystems)() = nullptr;
    void (*ResetCachedIndices)() = nullptr;
    bool (*LoadSceneDataTimeSliced)(int32_t budgetMilliseconds, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode) = nullptr;
};

// The audio module, as scene loads call it: a single-mode scene is about to replace the loaded
// ones.
struct AudioModuleInterface
{
    void (*OnSceneReplaced)() = nullptr;
};

// The text rendering module, as the quit path calls it.
struct TextRenderingModuleInterface
{
    void (*Cleanup)() = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
#define MORIX_MODULE_INTERFACE(slot, record)                                                                                               \
    struct record;                                                                                                                         \
    void Set##slot##Interface(const record* moduleInterface);                                                                              \
    const record* Get##slot##Interface();
#include "Runtime/Objects/Managers/ModuleInterfaces.inc"
#undef MORIX_MODULE_INTERFACE

// For the 3D physics module: true at the first box that overlaps the given one on all three
// axes (centres at most the sum of the extents apart on each), false for no boxes.
bool BoxOverlapsAnyBox(const AABB& box, const AABB* boxes, size_t count);
} // namespace morix
