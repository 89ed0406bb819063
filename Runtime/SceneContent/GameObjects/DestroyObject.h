#pragma once
// Destroying engine objects at once: a component on its own, a game object together with its
// whole transform hierarchy and every component in it, or any other object (an asset).
//
// A game object's hierarchy goes in two passes. The first walks it top-down and calls every
// will-destroy hook (the process-wide one, then GameObject::WillDestroyGameObject, which marks
// the game object as being destroyed); the second walks it bottom-up and deletes, deepest
// subtrees first, within a game object its components in list order and then the game object.
// So every hook of the hierarchy has run before the first object is deleted. Deletion goes
// through an ObjectDeletionBatch, which holds the registry lock once per 256 objects.
//
// Destruction is refused with a logged error while it would break a running operation:
// during the activation of the game object or of its parent, during callbacks that forbid
// immediate destruction (the callback-restriction bit 1), and for an object already being
// destroyed (also a component whose own destruction is running, and an ancestor of a game
// object whose will-destroy pass is running). Callbacks may destroy objects again, the object
// itself included; the second request is either refused or finds the object gone, and nothing
// freed is ever touched.
// Both passes keep explicit stacks, so the depth of a hierarchy is bounded by memory only.
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// Objects deleted together: at most 256 pointers. Adding to a full batch deletes its objects
// first and restarts it with room for 256; Flush (and the destructor) deletes what remains.
// Each flush takes the registry lock once and deletes in insertion order (event callbacks
// of kind 2, the ID removed, CleanupBeforeDestroy, the destructor and the free).
class ObjectDeletionBatch
{
public:
    static constexpr size_t kMaxObjects = 256;

    // Room for min(requested, 256) objects before the first flush; 0 is taken as 1.
    explicit ObjectDeletionBatch(size_t requestedCapacity);
    ~ObjectDeletionBatch();
    ObjectDeletionBatch(const ObjectDeletionBatch&) = delete;
    ObjectDeletionBatch& operator=(const ObjectDeletionBatch&) = delete;

    // Null is ignored. An object that a callback of an earlier entry deleted (its instance ID
    // no longer names it) is skipped at the flush.
    void Add(Object* object);
    // A component of the game object, which is deleted after it: once the component is
    // deleted its pair leaves the game object's list (without messages), so that nothing
    // deleted after it finds it there.
    void AddComponent(Component* component, GameObject* owner);
    void Flush();

    size_t GetCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    struct Entry
    {
        Object* object;
        InstanceID instanceID;
        Component* component;
        GameObject* owner;
        InstanceID ownerInstanceID;
    };

    void AddEntry(Object* object, Component* component, GameObject* owner);

    Entry m_Entries[kMaxObjects];
    size_t m_Count;
    size_t m_Capacity;
};

// Destroys the object now (see the file comment); null does nothing. skipRemovalCheck skips
// the rule that refuses removing a component other components depend on (physics and tilemap
// code pass true), not the refusal of transforms.
void DestroyObjectImmediate(Object* object, bool skipRemovalCheck = false);

// False, after logging "Destroying object "%s" is not allowed at this time." with the
// object's instance ID, when its hide flags contain 64; true otherwise and for null. The
// scripting bindings ask it before immediate and delayed destruction.
bool IsDestroyAllowed(Object* object);

// The game-object branch of DestroyObjectImmediate after its refusals: deactivation with
// reason 2, the will-destroy pass, the detach of the root's transform from its parent, then
// the deletion pass. A game object the passes leave alone (its activation is running) becomes
// a root keeping its world pose before anything above it is deleted.
void DestroyGameObjectHierarchy(GameObject& root);

// The will-destroy pass, top-down in child order. A game object whose activation is running
// is refused with an error and its subtree left alone; every other one gets the hooks and adds
// its component count plus one to count.
void PrepareHierarchyForDestruction(GameObject& root, size_t& count);

// The deletion pass, bottom-up: children in child order, then the components in list order
// (each made unpersistent first when it is persistent), then the game object, into the batch.
// Game objects whose activation is running are refused again and left alone.
void CollectHierarchyForDeletion(GameObject& root, ObjectDeletionBatch& batch);
} // namespace morix
