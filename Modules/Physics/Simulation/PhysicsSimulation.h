#pragma once
// The per-step work of the physics manager: the push of moved transforms into the scene, the
// events the scene reports at its fetch (contact pairs, trigger pairs) turned into records, the
// live trigger overlaps, the messages the records become for scripts after the fetch, and the
// smoothing of interpolating bodies between steps.
//
// Reports hold the instance IDs of their colliders and bodies besides the pointers: a script
// that destroys an object inside one message must not make a later message of the same step
// reach freed memory, so every send resolves the IDs first and skips a side that is gone.
//
// Main thread (the event records are written inside the fetch, on the main thread too).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/Physics/Records/PhysicsManagerHooks.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace physx
{
class PxJoint;
}

namespace morix
{
class Component;
class Collider;
class Rigidbody;

struct ContactReportPoint
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    InstanceID colliderID0 = 0;
    InstanceID colliderID1 = 0;
    Vector3f point;
    Vector3f normal;
    float separation = 0.0f;
};

struct ContactReport
{
    uint32_t events = 0;
    uint8_t side = 0;
    Rigidbody* body0 = nullptr;
    Rigidbody* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    InstanceID bodyID0 = 0;
    InstanceID bodyID1 = 0;
    InstanceID colliderID0 = 0;
    InstanceID colliderID1 = 0;
    Vector3f impulse = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    dynamic_array<ContactReportPoint> points = dynamic_array<ContactReportPoint>(kMemPhysics);
};

struct TriggerReport
{
    uint32_t event = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
    InstanceID triggerID = 0;
    InstanceID otherID = 0;
};

// What one step's fetch left, for tests and the collision object.
const dynamic_array<ContactReport>& GetPendingContactReports();

// The scene's event callbacks' work.
void RecordContactPairs(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count);
void RecordTriggerPairs(const physx::PxTriggerPair* pairs, physx::PxU32 count);
// Broken constraints that are joints with a living Joint component: their IDs.
void RecordConstraintBreaks(const physx::PxConstraintInfo* constraints, physx::PxU32 count);

// Triggers (enter, exit), then the stay walk, then the contacts, with immediate destruction
// refused while they run; then the joint breaks: "OnJointBreak" with the length of each joint's
// last force (forces read first, for every joint), and the Joint destroyed. The records are
// emptied.
void ProcessSimulationReports();
// The IDs of the joints the last fetch reported broken and not yet processed.
const dynamic_array<InstanceID>& GetPendingJointBreaks();

// The simulation reaches the joints, which stand above it, through this record, installed with
// PhysX's start and removed at its stop. Without it no constraint counts as a joint: breaks are
// neither recorded nor told.
struct PhysicsJointBreakHooks
{
    // The living Joint component of the instance ID, or null.
    Component* (*aliveJoint)(InstanceID id);
    // The Joint component an engine joint belongs to, or null.
    Component* (*jointOfEngineJoint)(const physx::PxJoint& joint);
    // The length of the force the joint applied in the last step.
    float (*lastForceMagnitude)(const Component& joint);
};
void SetPhysicsJointBreakHooks(const PhysicsJointBreakHooks* hooks);
const PhysicsJointBreakHooks* GetPhysicsJointBreakHooks();
// Erases the entries flagged as removed from both pair maps.
void ApplyTriggerPairRemovals();
// Empties both pair maps and the records (scene reset).
void ClearTriggerPairs();
// The live overlaps: stay map entries and plain map entries that are not flagged as removed.
uint32_t GetLiveTriggerPairCount(bool stayMap);

// Flags as removed every pair naming the collider, or a collider attached to the body.
void DropTriggerPairsOfCollider(const Collider& collider);
void DropTriggerPairsOfRigidbody(const Rigidbody& body);
// Copies the live plain pairs that involve the collider (or the body) into the stay map.
void RefreshTriggerStayOfCollider(const Collider& collider);
void RefreshTriggerStayOfRigidbody(const Rigidbody& body);
// The four above as the record the bodies and the colliders reach them through, which the
// manager's class initialisation installs.
const PhysicsTriggerPairHooks& GetTriggerPairHooks();

// Bodies changed for the full or the animation system (teleport unless animation wrote
// them), then colliders changed for the position-and-rotation or the scale system.
void SyncPhysicsTransforms();
// Clears the pending bits of the position-and-rotation, scale and full systems.
void ClearPhysicsTransformChanges();
// Parents first: kinematic followers go to their transform, awake dynamic bodies write their
// pose to theirs (after their constraints) and tell "OnDidVelocityChange".
void WriteBackBodyPoses();

// The previous-pose job over the interpolation records, on the job workers.
void StartPreviousPoseJob();
void WaitForPreviousPoseJob();
// Before the fixed steps of a frame: interpolating awake bodies back at their true poses.
void ResetInterpolatedPoses();
// After the fixed steps: rendered poses between (mode 1) or past (mode 2) the last step.
void InterpolateBodies(double now, double lastStepTime, float lastStepLength);
// t of the interpolation, clamped to [0, 1] (0 for a step length that is not positive).
float ComputeInterpolationFraction(double now, double lastStepTime, float lastStepLength);
} // namespace morix
