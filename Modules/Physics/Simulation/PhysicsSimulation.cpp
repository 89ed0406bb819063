/*
 * Collects what a physics step reports, turns it into script messages afterwards, and moves poses
 * between bodies and transforms. The Record functions copy contacts, trigger touches and joint
 * breaks into one shared static record set; ProcessSimulationReports drains it, resolving objects
 * by instance ID because a script may destroy them between two messages. Trigger pairs outlive the
 * step in two sorted maps, where ended pairs are flagged and ApplyTriggerPairRemovals erases them
 * later. Interpolation needs StartPreviousPoseJob before the bodies move and
 * WaitForPreviousPoseJob before InterpolateBodies reads the saved poses.
 */
#include "Modules/Physics/Simulation/PhysicsSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Bodies/RigidbodyBookkeeping.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Colliders/ColliderMessages.h"
#include "Modules/Physics/Records/PhysicsMessages.h"
#include "Modules/Physics/Records/PhysicsTransformSystems.h"
#include "PlatformLayers/PhysicsEngine/Joints/PhysicsEngineJoints.h"

namespace morix
{
namespace
{
// Identifies a pair by its two shape addresses, which are compared and not followed. The roles
// count: when two triggers touch, (A, B) and (B, A) are different keys.
struct TriggerPairKey
{
    const physx::PxShape* trigger = nullptr;
    const physx::PxShape* other = nullptr;
    bool operator<(const TriggerPairKey& rhs) const { return trigger != rhs.trigger ? trigger < rhs.trigger : other < rhs.other; }
    bool operator==(const TriggerPairKey& rhs) const { return trigger == rhs.trigger && other == rhs.other; }
};

// The colliders are raw pointers that later code follows, so a collider's pairs have to be dropped
// before the collider is freed.
struct TriggerPairInfo
{
    bool removed = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// An ordered map kept as a sorted array; entries that end are only flagged until the removal
// list is applied, so a walk that sends messages never sees its array shift under it.
struct TriggerPairMap
{
    struct Entry
    {
        TriggerPairKey key;
        TriggerPairInfo info;
    };
    dynamic_array<Entry> entries = dynamic_array<Entry>(kMemPhysics);
    dynamic_array<TriggerPairKey> removals = dynamic_array<TriggerPairKey>(kMemPhysics);

    // Also returns entries already flagged as removed, so callers test the flag themselves. The
    // pointer goes into the array and is invalid after an insertion or ApplyRemovals.
    Entry* Find(const TriggerPairKey& key)
    {
        Entry* end = entries.data() + entries.size();
        Entry* found = std::lower_bound(entries.data(), end, key, [](const Entry& e, const TriggerPairKey& k) { return e.key < k; });
        return found != end && found->key == key ? found : nullptr;
    }
    void Set(const TriggerPairKey& key, const TriggerPairInfo& info)
    {
        if (Entry* entry = Find(key))
        {
            // Overwriting replaces the flag too: a pair that ended and touches again before the
            // removals are applied becomes live in its old slot.
            entry->info = info;
            return;
        }
        Entry* end = entries.data() + entries.size();
        Entry* at = std::lower_bound(entries.data(), end, key, [](const Entry& e, const TriggerPairKey& k) { return e.key < k; });
        const size_t index = static_cast<size_t>(at - entries.data());
        entries.push_back(Entry{key, info});
        // The new entry is appended and then rotated into its sorted place. With keys 10, 20, 40
        // and a new 30, the index is 2, the push gives 10, 20, 40, 30, and the rotation of the
        // last two gives 10, 20, 30, 40.
        std::rotate(entries.data() + index, entries.data() + entries.size() - 1, entries.data() + entries.size());
    }
    // True when a live entry was flagged now.
    bool Flag(const TriggerPairKey& key)
    {
        Entry* entry = Find(key);
        if (entry == nullptr || entry->info.removed)
            return false;
        entry->info.removed = true;
        removals.push_back(key);
        return true;
    }
    void ApplyRemovals()
    {
        // The flag is tested again because a queued pair may have been set live since. A key can
        // also be queued twice, after being flagged, set and flagged again; its second turn finds
        // nothing and does nothing.
        for (const TriggerPairKey& key : removals)
            if (Entry* entry = Find(key); entry != nullptr && entry->info.removed)
                entries.erase(entries.begin() + (entry - entries.data()));
        removals.clear();
    }
    void Clear()
    {
        entries.clear();
        removals.clear();
    }
};

// State shared by the functions below. The report lists are filled by the Record functions and
// emptied by the Process functions, while the two pair maps carry over from step to step.
struct SimulationRecords
{
    dynamic_array<ContactReport> contacts = dynamic_array<ContactReport>(kMemPhysics);
    dynamic_array<TriggerReport> triggers = dynamic_array<TriggerReport>(kMemPhysics);
    dynamic_array<InstanceID> brokenJoints = dynamic_array<InstanceID>(kMemPhysics);
    TriggerPairMap stay;
    // Pairs that had no receiver for the stay message when they began. RefreshStay copies from
    // here into the stay map without removing the source, so one pair can be live in both.
    TriggerPairMap plain;
    JobGroupHandle previousPoseJob;
    // The job reads these ranges and the record list below while it runs, so neither may be
    // changed until WaitForPreviousPoseJob has returned.
    JobRange previousPoseRanges[kMaxJobRanges] = {};
    dynamic_array<RigidbodyInterpolationInfo*> previousPoseRecords = dynamic_array<RigidbodyInterpolationInfo*>(kMemPhysics);
};

SimulationRecords& Records()
{
    static SimulationRecords s_Records;
    return s_Records;
}

InstanceID IDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

// The object behind the ID while it is alive; null for ID 0 or an object destroyed since.
template<class T>
T* Alive(InstanceID id)
{
    // The cast is not checked against the object's type, so the ID must have been taken from a T.
    return id != 0 ? static_cast<T*>(DereferenceInstanceID(id)) : nullptr;
}

bool HandlesMessage(const GameObject* gameObject, const MessageId& message)
{
    return gameObject != nullptr && MaskHasMessage(gameObject->GetSupportedMessages(), message);
}

GameObject* GameObjectOf(const Component* component) { return component != nullptr ? component->GetGameObjectPtr() : nullptr; }

GameObject* ChangedGameObject(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}

template<class T>
T* FindFirstComponentOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(T::GetStaticTypeRecord()))
            return static_cast<T*>(component);
    }
    return nullptr;
}

Vector3f ToVector(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

// A null or static actor counts as standing still, so callers can subtract velocities without
// testing the actor type.
Vector3f LinearVelocityOf(physx::PxRigidActor* actor)
{
    physx::PxRigidDynamic* dynamic = actor != nullptr ? actor->is<physx::PxRigidDynamic>() : nullptr;
    return dynamic != nullptr ? ToVector(dynamic->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void SendCollider(GameObject& target, const MessageId& message, Collider& argument)
{
    target.SendMessage(message, MessageData{message.parameterType, reinterpret_cast<intptr_t>(&argument), 0});
}

// The trigger message's deliveries: the trigger's game object, the other side's body (or the
// other collider), the other collider too when it is a trigger under a body elsewhere, and the
// trigger's body when it sits elsewhere. Each delivery re-checks both colliders, which a script
// of an earlier delivery may have destroyed.
void SendTriggerMessage(InstanceID triggerID, InstanceID otherID, const MessageId& message)
{
    // Both pointers are looked up afresh and the caller's variables overwritten. If either object
    // is gone, the deliveries still to come are dropped.
    auto both = [&](Collider*& trigger, Collider*& other) {
        trigger = Alive<Collider>(triggerID);
        other = Alive<Collider>(otherID);
        return trigger != nullptr && other != nullptr;
    };
    Collider* trigger = nullptr;
    Collider* other = nullptr;
    if (!both(trigger, other))
        return;
    // The bodies are noted by ID before the first message, so a script that detaches a collider
    // does not change who is told. For a trigger without a body touched by collider C below body
    // B, the trigger's object receives C and B's object receives the trigger; C's own object is
    // told as well if C is a trigger.
    const InstanceID otherBodyID = IDOf(other->GetAttachedRigidbody());
    const InstanceID triggerBodyID = IDOf(trigger->GetAttachedRigidbody());
    if (GameObject* target = GameObjectOf(trigger))
        SendCollider(*target, message, *other);
    if (!both(trigger, other))
        return;
    Rigidbody* otherBody = Alive<Rigidbody>(otherBodyID);
    if (GameObject* target = otherBody != nullptr ? GameObjectOf(otherBody) : GameObjectOf(other))
        SendCollider(*target, message, *trigger);
    if (!both(trigger, other))
        return;
    otherBody = Alive<Rigidbody>(otherBodyID);
    if (otherBody != nullptr && GameObjectOf(otherBody) != GameObjectOf(other) && other->GetIsTrigger())
        if (GameObject* target = GameObjectOf(other))
            SendCollider(*target, message, *trigger);
    if (!both(trigger, other))
        return;
    Rigidbody* triggerBody = Alive<Rigidbody>(triggerBodyID);
    if (triggerBody != nullptr && GameObjectOf(triggerBody) != GameObjectOf(trigger))
        if (GameObject* target = GameObjectOf(triggerBody))
            SendCollider(*target, message, *other);
}

// Asks the objects that SendTriggerMessage could address: both colliders' own and those of their
// attached bodies. One that handles the stay message is enough to put the pair in the stay map.
bool WantsTriggerStay(const Collider& trigger, const Collider& other)
{
    return HandlesMessage(GameObjectOf(&trigger), kOnTriggerStayMessage) || HandlesMessage(GameObjectOf(&other), kOnTriggerStayMessage) ||
           HandlesMessage(GameObjectOf(trigger.GetAttachedRigidbody()), kOnTriggerStayMessage) ||
           HandlesMessage(GameObjectOf(other.GetAttachedRigidbody()), kOnTriggerStayMessage);
}

void ProcessTriggerReports()
{
    SimulationRecords& records = Records();
    // Scripts may queue nothing here (no step runs inside a message), but they may flag pairs.
    dynamic_array<TriggerReport> reports(kMemTempAlloc);
    // Swapping takes the whole batch and leaves the shared list empty, so no report is handled
    // twice.
    reports.swap(records.triggers);
    for (const TriggerReport& report : reports)
    {
        Collider* trigger = Alive<Collider>(report.triggerID);
        Collider* other = Alive<Collider>(report.otherID);
        if (trigger == nullptr || other == nullptr || trigger->GetShape() == nullptr || other->GetShape() == nullptr)
            continue;
        // The key is built from the shapes the colliders have now, and a collider that has lost
        // its shape was skipped above.
        const TriggerPairKey key{trigger->GetShape(), other->GetShape()};
        const MessageId* message = nullptr;
        // The maps are changed before the message goes out, so a script that drops the pair while
        // handling the enter message finds it there to flag.
        if (report.event == physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            (WantsTriggerStay(*trigger, *other) ? records.stay : records.plain).Set(key, TriggerPairInfo{false, trigger, other});
            message = &kOnTriggerEnterMessage;
        }
        else if (report.event == physx::PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // Both maps are flagged because the pair may live in either or in both; Flag does
            // nothing where it is absent or already flagged.
            records.stay.Flag(key);
            records.plain.Flag(key);
            message = &kOnTriggerExitMessage;
        }
        if (message != nullptr)
            SendTriggerMessage(report.triggerID, report.otherID, *message);
    }
}

void ProcessTriggerStay()
{
    SimulationRecords& records = Records();
    // The walk goes over a copy of the keys: a message may add stay entries or flag others.
    dynamic_array<TriggerPairKey> keys(kMemTempAlloc);
    keys.reserve(records.stay.entries.size());
    for (const TriggerPairMap::Entry& entry : records.stay.entries)
        if (!entry.info.removed)
            keys.push_back(entry.key);
    for (const TriggerPairKey& key : keys)
    {
        // The lookup is repeated for each key because an earlier message may have inserted
        // entries, which moves the array, or ended this pair.
        TriggerPairMap::Entry* entry = records.stay.Find(key);
        if (entry == nullptr || entry->info.removed)
            continue;
        const InstanceID triggerID = IDOf(entry->info.trigger);
        const InstanceID otherID = IDOf(entry->info.other);
        // A collider with a different shape than the one in the key no longer matches this touch,
        // so the pair is ended without a message.
        if (entry->info.trigger->GetShape() != key.trigger || entry->info.other->GetShape() != key.other)
        {
            records.stay.Flag(key);
            continue;
        }
        SendTriggerMessage(triggerID, otherID, kOnTriggerStayMessage);
    }
}

// Tells both sides of a contact in turn. The body receives the message if it is alive, otherwise
// the collider does; a side with neither is skipped and the other is still told.
void SendContactMessage(ContactReport& report, const MessageId& message)
{
    for (uint8_t side = 0; side < 2; ++side)
    {
        // The side is stored in the report itself, since CreateCollisionObject reads it there to
        // choose the point of view. It has to be set before each send.
        report.side = side;
        const InstanceID bodyID = side == 0 ? report.bodyID0 : report.bodyID1;
        const InstanceID colliderID = side == 0 ? report.colliderID0 : report.colliderID1;
        Component* target = Alive<Rigidbody>(bodyID);
        if (target == nullptr)
            target = Alive<Collider>(colliderID);
        if (target == nullptr || target->GetGameObjectPtr() == nullptr)
            continue;
        // The pointers of the report may name objects a script destroyed since the fetch.
        report.body0 = Alive<Rigidbody>(report.bodyID0);
        report.body1 = Alive<Rigidbody>(report.bodyID1);
        report.collider0 = Alive<Collider>(report.colliderID0);
        report.collider1 = Alive<Collider>(report.colliderID1);
        for (ContactReportPoint& point : report.points)
        {
            point.collider0 = report.collider0;
            point.collider1 = report.collider1;
        }
        // The message carries the address of the report, which belongs to the batch held by
        // ProcessContactReports and is gone when that function returns.
        target->SendMessage(message, MessageData{message.parameterType, reinterpret_cast<intptr_t>(&report), 0});
    }
}

void ProcessContactReports()
{
    SimulationRecords& records = Records();
    dynamic_array<ContactReport> reports(kMemTempAlloc);
    reports.swap(records.contacts);
    for (ContactReport& report : reports)
    {
        // The events are independent bits, so one report can cause several messages. With both the
        // found and persists bits set, both sides get the enter message first and then both get
        // the stay message.
        if ((report.events & physx::PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
            SendContactMessage(report, kOnCollisionEnterMessage);
        if ((report.events & physx::PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
            SendContactMessage(report, kOnCollisionExitMessage);
        if ((report.events & physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0)
            SendContactMessage(report, kOnCollisionStayMessage);
    }
}

bool PairInvolvesCollider(const TriggerPairInfo& info, const Collider& collider) { return info.trigger == &collider || info.other == &collider; }

bool PairInvolvesBody(const TriggerPairInfo& info, const Rigidbody& body)
{
    return (info.trigger != nullptr && info.trigger->GetAttachedRigidbody() == &body) ||
           (info.other != nullptr && info.other->GetAttachedRigidbody() == &body);
}

// Flags matching pairs in both maps without erasing them. A script may cause this during a
// message, while the arrays are in use; erasing here would shift entries under that walk.
template<class Match>
void DropPairs(Match match)
{
    SimulationRecords& records = Records();
    for (TriggerPairMap* map : {&records.stay, &records.plain})
        for (TriggerPairMap::Entry& entry : map->entries)
            if (!entry.info.removed && match(entry.info))
            {
                entry.info.removed = true;
                map->removals.push_back(entry.key);
            }
}

// Copies the live plain pairs that match into the stay map, whether or not a receiver for the stay
// message exists. The key is rebuilt from the current shapes, and pairs missing a shape are left
// out. Since the plain entry remains, ending such a pair has to flag both maps.
template<class Match>
void RefreshStay(Match match)
{
    SimulationRecords& records = Records();
    dynamic_array<TriggerPairInfo> found(kMemTempAlloc);
    for (const TriggerPairMap::Entry& entry : records.plain.entries)
        if (!entry.info.removed && entry.info.trigger != nullptr && entry.info.other != nullptr && match(entry.info))
            found.push_back(entry.info);
    for (const TriggerPairInfo& info : found)
        if (info.trigger->GetShape() != nullptr && info.other->GetShape() != nullptr)
            records.stay.Set(TriggerPairKey{info.trigger->GetShape(), info.other->GetShape()}, TriggerPairInfo{false, info.trigger, info.other});
}

// System 3 gives 8, and an unregistered system, -1, gives an empty mask instead of a shift by a
// negative count. The index must stay below 64.
uint64_t SystemBit(int32_t system) { return system >= 0 ? uint64_t(1) << system : 0; }

// Saves the current pose of each body in one range as its previous pose. It may run on a worker
// thread, so it keeps to the records and bodies of its own range.
void RunPreviousPoseRange(void* userData, uint32_t index)
{
    SimulationRecords& records = *static_cast<SimulationRecords*>(userData);
    const JobRange& range = records.previousPoseRanges[index];
    for (uint64_t i = range.start; i < range.start + range.count; ++i)
    {
        RigidbodyInterpolationInfo& record = *records.previousPoseRecords[i];
        // Clearing the mark lets InterpolateBodies use the record again. It is cleared for
        // extrapolated bodies too, although they save no pose.
        record.reset = 0;
        if (record.body != nullptr && record.body->GetInterpolation() == kRigidbodyInterpolate)
            record.body->GetPositionAndRotation(record.position, record.rotation);
    }
}

// The link to the next record is read after the visit, so a visitor must not unlink or free the
// record it is given.
template<class Visit>
void ForEachInterpolationRecord(Visit visit)
{
    IntrusiveList<RigidbodyInterpolationInfo>& list = GetRigidbodyInterpolationList();
    for (RigidbodyInterpolationInfo* record = list.First(); record != list.End(); record = static_cast<RigidbodyInterpolationInfo*>(record->next))
        visit(*record);
}

UpCallSlot<const PhysicsJointBreakHooks*> s_JointBreakHooks;

// Without installed hooks no ID resolves to a joint, so breaks are neither recorded nor reported.
Component* AliveJoint(InstanceID id)
{
    const PhysicsJointBreakHooks* hooks = s_JointBreakHooks.Get();
    return id != 0 && hooks != nullptr && hooks->aliveJoint != nullptr ? hooks->aliveJoint(id) : nullptr;
}

bool IsOnActiveGameObject(Component* joint) { return joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActiveInHierarchy(); }

// Every force is read before any message goes out: a script's answer to one break may change
// another joint.
void ProcessJointBreaks()
{
    SimulationRecords& records = Records();
    if (records.brokenJoints.empty())
        return;
    dynamic_array<InstanceID> broken(kMemTempAlloc);
    // The batch is taken out of the shared list first, so a break recorded while scripts run stays
    // queued for the next call.
    broken.swap(records.brokenJoints);
    dynamic_array<float> forces(kMemTempAlloc);
    // Forces start at zero, so a joint skipped in the first loop but active by the second is
    // reported with 0.
    forces.resize_initialized(broken.size(), 0.0f);
    for (size_t i = 0; i < broken.size(); ++i)
    {
        Component* joint = AliveJoint(broken[i]);
        if (joint == nullptr || !IsOnActiveGameObject(joint))
            continue;
        const PhysicsJointBreakHooks* hooks = s_JointBreakHooks.Get();
        forces[i] = hooks != nullptr && hooks->lastForceMagnitude != nullptr ? hooks->lastForceMagnitude(*joint) : 0.0f;
    }
    for (size_t i = 0; i < broken.size(); ++i)
    {
        if (Component* joint = AliveJoint(broken[i]); joint != nullptr && IsOnActiveGameObject(joint))
        {
            int32_t bits = 0;
            // The message field is an integer, so the float travels as its bit pattern and not as
            // a rounded number: 1.0f is sent as 0x3F800000, and the receiver has to reinterpret
            // the bits.
            std::memcpy(&bits, &forces[i], sizeof(bits));
            // The restriction covers just the message. The former value is back in place before
            // the joint itself is destroyed immediately below.
            const ObjectCallbackRestrictions before = GetObjectCallbackRestrictions();
            SetObjectCallbackRestrictions(before | kObjectCallbackRestrictDestroyImmediate);
            joint->GetGameObject().SendMessage(kOnJointBreakMessage, MessageData{kOnJointBreakMessage.parameterType, bits, 0});
            SetObjectCallbackRestrictions(before);
        }
        // The joint is looked up again because the script may have destroyed it. A joint on an
        // inactive object gets no message but is still destroyed here.
        if (Component* joint = AliveJoint(broken[i]); joint != nullptr && joint->GetGameObjectPtr() != nullptr)
            DestroyObjectImmediate(joint);
    }
}

// One NaN or infinity in the position or the rotation rejects the whole pose.
bool PoseIsFinite(const physx::PxTransform& pose)
{
    return std::isfinite(pose.p.x) && std::isfinite(pose.p.y) && std::isfinite(pose.p.z) && std::isfinite(pose.q.x) &&
           std::isfinite(pose.q.y) && std::isfinite(pose.q.z) && std::isfinite(pose.q.w);
}
} // namespace

const dynamic_array<ContactReport>& GetPendingContactReports() { return Records().contacts; }

// Copies the pairs of two touching actors into reports that own their data, so nothing in them
// points into the engine's buffers. Instance IDs are stored beside the pointers because the
// objects may be gone when the messages are sent.
void RecordContactPairs(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count)
{
    // A removed actor must not be followed, and the lines below read its velocity and user data,
    // so the whole header is skipped.
    if ((static_cast<uint32_t>(header.flags) & (physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0)
        return;
    SimulationRecords& records = Records();
    // Velocity of actor 0 relative to actor 1: a body moving at (3, 0, 0) against a static wall
    // gives (3, 0, 0). The value is the same for each pair of the header.
    const Vector3f relativeVelocity = LinearVelocityOf(header.actors[0]) - LinearVelocityOf(header.actors[1]);
    Rigidbody* body0 = header.actors[0] != nullptr ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
    Rigidbody* body1 = header.actors[1] != nullptr ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
    // A static actor's user data is its collider, not a body.
    if (header.actors[0] != nullptr && header.actors[0]->is<physx::PxRigidDynamic>() == nullptr)
        body0 = nullptr;
    if (header.actors[1] != nullptr && header.actors[1]->is<physx::PxRigidDynamic>() == nullptr)
        body1 = nullptr;
    dynamic_array<physx::PxContactPairPoint> points(kMemTempAlloc);
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if ((static_cast<uint32_t>(pair.flags) & (physx::PxContactPairFlag::eREMOVED_SHAPE_0 | physx::PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        // The reference points into the shared list and stays valid for this pass, as the next
        // element is added in the next one.
        ContactReport& report = records.contacts.emplace_back();
        report.events = static_cast<uint32_t>(pair.events);
        report.body0 = body0;
        report.body1 = body1;
        report.collider0 = pair.shapes[0] != nullptr ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        report.collider1 = pair.shapes[1] != nullptr ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        report.bodyID0 = IDOf(body0);
        report.bodyID1 = IDOf(body1);
        report.colliderID0 = IDOf(report.collider0);
        report.colliderID1 = IDOf(report.collider1);
        report.relativeVelocity = relativeVelocity;
        // The report is already in the list here, so a pair without points, such as one that has
        // just separated, still produces its message.
        if (pair.contactCount == 0)
            continue;
        points.resize_uninitialized(pair.contactCount);
        // Fewer points than requested may come back. The buffer is uninitialized, so the loop
        // below stops at the extracted count.
        const physx::PxU32 extracted = pair.extractContacts(points.data(), pair.contactCount);
        const bool impulses = (static_cast<uint32_t>(pair.flags) & physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
        for (physx::PxU32 p = 0; p < extracted; ++p)
        {
            ContactReportPoint point;
            point.collider0 = report.collider0;
            point.collider1 = report.collider1;
            point.colliderID0 = report.colliderID0;
            point.colliderID1 = report.colliderID1;
            point.point = ToVector(points[p].position);
            point.normal = ToVector(points[p].normal);
            point.separation = points[p].separation;
            report.points.push_back(point);
            // The report carries the sum over its points: (0, 2, 0) and (0, 3, 0) give (0, 5, 0).
            // Without the impulse flag the sum keeps its initial value.
            if (impulses)
                report.impulse += ToVector(points[p].impulse);
        }
    }
}

// Queues trigger touches for ProcessTriggerReports. A normal touch leaves the maps alone until
// then, while a pair with a removed shape is flagged here at once.
void RecordTriggerPairs(const physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    SimulationRecords& records = Records();
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        const uint32_t removedFlags = physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
        if ((static_cast<uint32_t>(pair.flags) & removedFlags) != 0)
        {
            // A shape went away: only a pair the maps still hold live reports its exit.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            TriggerPairMap::Entry* stay = records.stay.Find(key);
            TriggerPairMap::Entry* plain = records.plain.Find(key);
            const bool stayLive = stay != nullptr && !stay->info.removed;
            const bool plainLive = plain != nullptr && !plain->info.removed;
            if (!stayLive && !plainLive)
                continue;
            // The colliders come from the stored entry, since a removed shape can no longer be
            // asked for its user data. The entry is copied before flagging, and later pairs naming
            // the same key find it flagged and are skipped, so the exit is queued once.
            const TriggerPairInfo info = plainLive ? plain->info : stay->info;
            records.stay.Flag(key);
            records.plain.Flag(key);
            records.triggers.push_back(TriggerReport{static_cast<uint32_t>(pair.status), info.trigger, info.other, IDOf(info.trigger), IDOf(info.other)});
            continue;
        }
        Collider* trigger = pair.triggerShape != nullptr ? static_cast<Collider*>(pair.triggerShape->userData) : nullptr;
        Collider* other = pair.otherShape != nullptr ? static_cast<Collider*>(pair.otherShape->userData) : nullptr;
        records.triggers.push_back(TriggerReport{static_cast<uint32_t>(pair.status), trigger, other, IDOf(trigger), IDOf(other)});
    }
}

void RecordConstraintBreaks(const physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    SimulationRecords& records = Records();
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        // The external reference is a joint just for constraints of the joint type, so the type
        // has to be tested before the cast below.
        if (constraints[i].type != physx::PxConstraintExtIDs::eJOINT || constraints[i].externalReference == nullptr)
            continue;
        const physx::PxJoint* joint = static_cast<const physx::PxJoint*>(constraints[i].externalReference);
        const PhysicsJointBreakHooks* hooks = s_JointBreakHooks.Get();
        const Component* component = hooks != nullptr && hooks->jointOfEngineJoint != nullptr ? hooks->jointOfEngineJoint(*joint) : nullptr;
        const InstanceID id = IDOf(component);
        // The joint is queued by ID, and a joint the hooks cannot resolve is left out, so the list
        // holds joints that were alive when they broke.
        if (id != 0 && AliveJoint(id) != nullptr)
            records.brokenJoints.push_back(id);
    }
}

const dynamic_array<InstanceID>& GetPendingJointBreaks() { return Records().brokenJoints; }

void SetPhysicsJointBreakHooks(const PhysicsJointBreakHooks* hooks) { s_JointBreakHooks.Set(hooks); }

// The table is a static constant, so the returned reference stays valid for the whole run and may
// be kept.
const PhysicsTriggerPairHooks& GetTriggerPairHooks()
{
    static constexpr PhysicsTriggerPairHooks kHooks{.dropPairsOfCollider = &DropTriggerPairsOfCollider,
                                                    .dropPairsOfRigidbody = &DropTriggerPairsOfRigidbody,
                                                    .refreshStayOfCollider = &RefreshTriggerStayOfCollider,
                                                    .refreshStayOfRigidbody = &RefreshTriggerStayOfRigidbody};
    return kHooks;
}
const PhysicsJointBreakHooks* GetPhysicsJointBreakHooks() { return s_JointBreakHooks.Get(); }

// Sends the messages of a finished step. New touches come before the stay pass, so a pair entered
// in the stay map gets its enter and first stay message in the same call, while a pair that just
// ended is flagged and gets none. Immediate destruction is restricted during these passes and the
// former setting is restored before the joint breaks, which destroy joints themselves.
void ProcessSimulationReports()
{
    const ObjectCallbackRestrictions before = GetObjectCallbackRestrictions();
    SetObjectCallbackRestrictions(before | kObjectCallbackRestrictDestroyImmediate);
    ProcessTriggerReports();
    ProcessTriggerStay();
    ProcessContactReports();
    SetObjectCallbackRestrictions(before);
    ProcessJointBreaks();
}

// Erases flagged entries and shifts the arrays, so it must not run while a walk over the maps is
// sending messages. Until it runs, flagged entries still take up a slot.
void ApplyTriggerPairRemovals()
{
    Records().stay.ApplyRemovals();
    Records().plain.ApplyRemovals();
}

// Forgets pairs and waiting reports at once. No exit message is sent for pairs that were still
// touching.
void ClearTriggerPairs()
{
    SimulationRecords& records = Records();
    records.stay.Clear();
    records.plain.Clear();
    records.contacts.clear();
    records.triggers.clear();
    records.brokenJoints.clear();
}

// Flagged entries do not count, even though they are still stored. A pair held in both maps is
// counted in each.
uint32_t GetLiveTriggerPairCount(bool stayMap)
{
    const TriggerPairMap& map = stayMap ? Records().stay : Records().plain;
    uint32_t live = 0;
    for (const TriggerPairMap::Entry& entry : map.entries)
        live += entry.info.removed ? 0 : 1;
    return live;
}

void DropTriggerPairsOfCollider(const Collider& collider)
{
    DropPairs([&](const TriggerPairInfo& info) { return PairInvolvesCollider(info, collider); });
}
void DropTriggerPairsOfRigidbody(const Rigidbody& body)
{
    DropPairs([&](const TriggerPairInfo& info) { return PairInvolvesBody(info, body); });
}
void RefreshTriggerStayOfCollider(const Collider& collider)
{
    RefreshStay([&](const TriggerPairInfo& info) { return PairInvolvesCollider(info, collider); });
}
void RefreshTriggerStayOfRigidbody(const Rigidbody& body)
{
    RefreshStay([&](const TriggerPairInfo& info) { return PairInvolvesBody(info, body); });
}

// Carries transform changes over to physics: first the bodies on changed objects, then the
// colliders. The collider part runs even without a change dispatch or registered systems.
void SyncPhysicsTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    if (dispatch != nullptr && systems.full != -1 && systems.animation != -1)
    {
        const uint64_t animationBit = SystemBit(systems.animation);
        dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
        dynamic_array<uint64_t> bits(kMemTempAlloc);
        const uint32_t count = dispatch->GetChangedTransformsWithBits(SystemBit(systems.full) | animationBit, handles, bits);
        for (uint32_t i = 0; i < count; ++i)
            if (GameObject* gameObject = ChangedGameObject(handles[i]))
                if (Rigidbody* body = FindFirstComponentOf<Rigidbody>(*gameObject))
                    body->TransformChanged((bits[i] & animationBit) == 0);
    }
    SyncColliderTransforms();
}

void ClearPhysicsTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    // A system that is not registered adds nothing to the mask, and with an empty mask the
    // dispatch is not called.
    const uint64_t mask = SystemBit(systems.positionRotation) | SystemBit(systems.scale) | SystemBit(systems.full);
    if (dispatch != nullptr && mask != 0)
        dispatch->AnyTransformChanged(mask);
}

// Copies simulated poses to the transforms, going through the depth lists from 0 upwards. Setting
// a parent's pose also moves its children, so a child body has to be written after its parent to
// end at its own pose.
void WriteBackBodyPoses()
{
    for (int32_t depth = 0; depth < kRigidbodyDepthListCount; ++depth)
    {
        IntrusiveList<RigidbodyDepthLink>& list = GetRigidbodyDepthList(depth);
        for (RigidbodyDepthLink* link = list.First(); link != list.End(); link = static_cast<RigidbodyDepthLink*>(link->next))
        {
            Rigidbody* body = link->owner;
            if (body == nullptr || body->GetGameObjectPtr() == nullptr)
                continue;
            // A kinematic body that follows its transform goes the other way: the transform is
            // handed to the body and is not overwritten.
            if (body->GetFollowsTransform() && body->GetIsKinematic())
            {
                body->TransformChanged(true);
                continue;
            }
            physx::PxRigidDynamic* actor = body->GetActor();
            // A sleeping body has not moved, so its transform is left untouched and no change is
            // raised for it.
            if (actor == nullptr || actor->isSleeping())
                continue;
            // This has to come before the pose is read below, so that the transform receives the
            // constrained result.
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            Transform* transform = body->GetGameObject().QueryTransform();
            const physx::PxTransform pose = actor->getGlobalPose();
            if (transform == nullptr)
                continue;
            if (!PoseIsFinite(pose))
            {
                MORIX_LOG_ERROR_OBJECT(body->GetInstanceID(), "Rigidbody pose is not finite: the transform keeps its pose");
                continue;
            }
            transform->SetPositionAndRotation(ToVector(pose.p), Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
            if (HandlesMessage(body->GetGameObjectPtr(), kOnDidVelocityChangeMessage))
            {
                // The message carries the address of this local, which is valid for the duration
                // of the send and no longer.
                const Vector3f velocity = ToVector(actor->getLinearVelocity());
                body->GetGameObject().SendMessage(kOnDidVelocityChangeMessage,
                                                  MessageData{kOnDidVelocityChangeMessage.parameterType, reinterpret_cast<intptr_t>(&velocity), 0});
            }
        }
    }
}

// Saves the poses that the next interpolation starts from, so it belongs before the step that
// moves the bodies. An earlier job must be finished first, because the list it reads is cleared
// here. The pointers remain in use until the job ends, so records must not be freed meanwhile.
void StartPreviousPoseJob()
{
    SimulationRecords& records = Records();
    records.previousPoseRecords.clear();
    ForEachInterpolationRecord([&](RigidbodyInterpolationInfo& record) { records.previousPoseRecords.push_back(&record); });
    if (records.previousPoseRecords.empty())
        return;
    const uint32_t rangeCount =
        SplitWorkIntoJobRanges(records.previousPoseRanges, static_cast<int32_t>(records.previousPoseRecords.size()), 256);
    if (rangeCount == 0)
        return;
    // Without a job queue the ranges run here one after another, and the poses are ready on
    // return.
    if (!JobQueueExists())
    {
        for (uint32_t i = 0; i < rangeCount; ++i)
            RunPreviousPoseRange(&records, i);
        return;
    }
    records.previousPoseJob.SubmitIterationsOrRunHere(&RunPreviousPoseRange, &records, rangeCount, nullptr, kJobFlagStartAtOnce);
}

void WaitForPreviousPoseJob() { SyncJobGroup(Records().previousPoseJob); }

// Puts awake bodies with an interpolation record back at their simulated pose, replacing the
// blended pose shown last. Transform changes made from outside are synced to the bodies first;
// otherwise the write below would overwrite them.
void ResetInterpolatedPoses()
{
    if (GetRigidbodyInterpolationList().IsEmpty())
        return;
    SyncPhysicsTransforms();
    ForEachInterpolationRecord([&](RigidbodyInterpolationInfo& record) {
        Rigidbody* body = record.body;
        physx::PxRigidDynamic* actor = body != nullptr ? body->GetActor() : nullptr;
        if (actor == nullptr || actor->isSleeping() || body->GetGameObjectPtr() == nullptr)
            return;
        if (Transform* transform = body->GetGameObject().QueryTransform())
        {
            const physx::PxTransform pose = actor->getGlobalPose();
            transform->SetPositionAndRotation(ToVector(pose.p), Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
        }
    });
    // The poses written above came from physics itself. Their change marks are cleared so that the
    // next sync does not feed them back to the bodies as outside moves.
    ClearPhysicsTransformChanges();
}

float ComputeInterpolationFraction(double now, double lastStepTime, float lastStepLength)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative lengths,
    // before the division.
    if (!(lastStepLength > 0.0f))
        return 0.0f;
    // With the last step at 10.00, a length of 0.02 and now at 10.01, the fraction is 0.5. At
    // 10.03 it would be 1.5 and is clamped to 1, so interpolation does not run past the newest
    // pose.
    const double t = (now - lastStepTime) / static_cast<double>(lastStepLength);
    return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

// Places each awake body's transform for the current frame, either between its last two poses or
// ahead of the newest one. The job that saves the previous poses must have finished, because its
// results are read here.
void InterpolateBodies(double now, double lastStepTime, float lastStepLength)
{
    SyncPhysicsTransforms();
    const float t = ComputeInterpolationFraction(now, lastStepTime, lastStepLength);
    // Unlike the fraction, this time is not clamped; extrapolation moves the body by the full time
    // since the step.
    const float elapsed = static_cast<float>(now - lastStepTime);
    struct Ordered
    {
        RigidbodyInterpolationInfo* record;
        uint32_t depth;
    };
    // Small sets sort on the stack; larger ones in temporary memory.
    constexpr size_t kStackBytes = 1992;
    // Where pointers take 8 bytes an entry takes 16 with padding, so 1992 / 16 = 124 records fit
    // and the 125th makes the set use temporary memory.
    constexpr size_t kStackEntries = kStackBytes / sizeof(Ordered);
    Ordered stackEntries[kStackEntries];
    dynamic_array<Ordered> heapEntries(kMemTempAlloc);
    size_t count = 0;
    // The records are counted first because the choice of buffer depends on it. The second walk
    // sees the same list, so it writes exactly this many entries.
    ForEachInterpolationRecord([&](RigidbodyInterpolationInfo&) { ++count; });
    if (count == 0)
        return;
    Ordered* entries = stackEntries;
    if (count > kStackEntries)
    {
        heapEntries.resize_uninitialized(count);
        entries = heapEntries.data();
    }
    size_t n = 0;
    ForEachInterpolationRecord([&](RigidbodyInterpolationInfo& record) {
        const Transform* transform =
            record.body != nullptr && record.body->GetGameObjectPtr() != nullptr ? record.body->GetGameObject().QueryTransform() : nullptr;
        entries[n++] = Ordered{&record, transform != nullptr ? transform->GetDepth() : 0u};
    });
    // Parents are placed before their children, since moving a parent carries its children along.
    // Bodies of equal depth cannot be each other's ancestors, so their order does not matter.
    std::sort(entries, entries + n, [](const Ordered& a, const Ordered& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < n; ++i)
    {
        RigidbodyInterpolationInfo& record = *entries[i].record;
        Rigidbody* body = record.body;
        physx::PxRigidDynamic* actor = body != nullptr ? body->GetActor() : nullptr;
        // A record still marked for reset has no saved pose to blend from, so its transform is
        // left as it is until StartPreviousPoseJob has handled it.
        if (record.reset != 0 || actor == nullptr || actor->isSleeping() || body->GetGameObjectPtr() == nullptr)
            continue;
        Transform* transform = body->GetGameObject().QueryTransform();
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        body->GetPositionAndRotation(position, rotation);
        if (body->GetInterpolation() == kRigidbodyInterpolate)
        {
            // A saved x of 2 and a current x of 4 with a fraction of 0.25 give 2 * 0.75 + 4 * 0.25
            // = 2.5; the rotation is blended by the same fraction.
            transform->SetPositionAndRotation(record.position * (1.0f - t) + position * t, QuaternionSlerp(record.rotation, rotation, t));
        }
        else if (body->GetInterpolation() == kRigidbodyExtrapolate)
        {
            const Vector3f velocity = ToVector(actor->getLinearVelocity());
            const Vector3f omega = ToVector(actor->getAngularVelocity());
            const float speed = std::sqrt(omega.x * omega.x + omega.y * omega.y + omega.z * omega.z);
            Quaternionf extrapolated = rotation;
            // Below this speed the turn is negligible, and the division by the speed further down
            // would blow up at zero, so the current rotation is kept.
            if (speed > 1e-5f)
            {
                const float half = elapsed * speed * 0.5f;
                // Dividing by the speed turns the angular velocity into a unit axis. For (0, 2, 0)
                // over 0.5 seconds the angle is 1 radian and half is 0.5, so y becomes 2 *
                // sin(0.5) / 2, about 0.479, and w is cos(0.5), about 0.878.
                const float s = std::sin(half) / speed;
                Quaternionf q(omega.x * s, omega.y * s, omega.z * s, std::cos(half));
                const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
                // The angular velocity is given in world space, so the extra turn is multiplied on
                // the left and applied after the body's own rotation.
                extrapolated = q * rotation;
            }
            transform->SetPositionAndRotation(position + velocity * elapsed, extrapolated);
        }
    }
    // The blended poses are for display. Clearing their change marks keeps the next sync from
    // moving the bodies to them.
    ClearPhysicsTransformChanges();
}
} // namespace morix
