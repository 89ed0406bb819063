#pragma once
// The list of enabled culling groups and their per-camera update. The camera cull calls
// UpdateForCamera after it scheduled the occlusion query and before the node cull: jobs
// (after the query's fence) write every enabled group's state bytes, then each group aimed at
// the camera reports its changes to the script side in two calls, the spheres visible now
// first, then the rest; both calls happen even when they carry nothing.
//
// The script side is reached through CullingGroupScriptingHooks, which the scripting layer
// installs. Its handler may dispose, disable, retarget or make groups: the update walks a
// snapshot and checks each group again before each call.
//
// Threads: main thread; the sphere jobs run on workers, each writing only its own ranges,
// and are waited for before any event is sent.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class CullingGroup;
struct CullingGroupEvent;
struct CullResults;
struct NodeCullParameters;
struct SceneCullOutput;

struct CullingGroupScriptingHooks
{
    // Hands the events (count of them, null for none) to the group's script object.
    void (*sendEvents)(CullingGroup& group, const CullingGroupEvent* events, int32_t count) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetCullingGroupScriptingHooks(const CullingGroupScriptingHooks* hooks);
const CullingGroupScriptingHooks* GetCullingGroupScriptingHooks();

class CullingGroupManager
{
public:
    CullingGroupManager();
    // Groups still alive are left disabled.
    ~CullingGroupManager();

    void Add(CullingGroup& group);
    // Moves the last group into the slot.
    void Remove(CullingGroup& group);
    const dynamic_array<CullingGroup*>& GetGroups() const { return m_Groups; }
    // Grows with every change of the list.
    uint32_t GetChangeCount() const { return m_ChangeCount; }

    void UpdateForCamera(const NodeCullParameters& parameters, InstanceID cameraID, SceneCullOutput& output, CullResults& results);
    // A destroyed camera: the groups aiming at it aim at none.
    void RemoveTargetCamera(InstanceID cameraID);

private:
    void SendEvents(InstanceID cameraID);

    dynamic_array<CullingGroup*> m_Groups;
    uint32_t m_ChangeCount = 0;
};

// Made and freed with the runtime's start-up and clean-up; null outside them.
CullingGroupManager* GetCullingGroupManagerPtr();
void CreateCullingGroupManager();
void DestroyCullingGroupManager();
} // namespace morix
