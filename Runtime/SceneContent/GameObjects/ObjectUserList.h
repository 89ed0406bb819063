#pragma once
// Two-sided links between an object that others use (a clip, a controller, a mesh) and its
// users, so that each side finds the other: the used object tells its users when it changes
// or goes away, and a user that goes away leaves the used object's list at once.
//
// Every link is stored on both sides with the position of the opposite entry, so any link is
// removed in constant time by moving the last entry into its place and repairing that entry's
// back reference. An ObjectUserList links to other lists (both sides keep entries) and to
// ObjectUserNodes (a user with a single link). For lists A and B linked to each other,
// A.entries[i] = {B, j} exactly when B.entries[j] = {A, i}; for a node N linked into list L,
// L.entries[N.index] = {N, -1}. The same two lists may be linked more than once.
//
// Both kinds leave every list they are linked to when they are destroyed. SendMessage walks
// from the last entry down, so users that unlink themselves from their handler are neither
// skipped nor called twice, and the list may even be destroyed by a handler.
//
// Threads: main thread only; nothing is locked.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class ObjectUserList;
class ObjectUserNode;
class MessageId;

// One link of a list: the opposite side and, for a list peer, the position of the
// reciprocal entry in the peer's entries; -1 when the peer is a node.
struct ObjectUserListEntry
{
    void* peer = nullptr;
    int32_t index = -1;

    bool IsNode() const { return index == -1; }
    ObjectUserNode* GetNode() const { return static_cast<ObjectUserNode*>(peer); }
    ObjectUserList* GetList() const { return static_cast<ObjectUserList*>(peer); }
};

class ObjectUserList
{
public:
    // owner is the object the list belongs to (a component when its peers send it
    // messages); the entries are allocated under label.
    ObjectUserList(Object* owner, MemoryLabel label);
    ~ObjectUserList();
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;

    // Links this list and the other both ways (the other may be this list itself). Nothing
    // is linked, with an error, when either side cannot grow.
    void AddUser(ObjectUserList& other);
    // Removes every link of this list from the opposite sides and frees the entries.
    void Clear();
    // Invokes the message, with empty data, on the owner of every peer: a component through its
    // own dispatch, any other object through the handlers of its class.
    void SendMessage(const MessageId& message);
    // Grows the capacity to at least count entries.
    void Reserve(size_t count);

    Object* GetOwner() const { return m_Owner; }
    size_t GetEntryCount() const { return m_Entries.size(); }
    size_t GetCapacity() const { return m_Entries.capacity(); }
    const ObjectUserListEntry& GetEntry(size_t index) const { return m_Entries[index]; }

private:
    friend class ObjectUserNode;

    // Moves the last entry into position and repairs the back reference of the moved entry.
    void RemoveEntryAt(int32_t position);

    // Marks the SendMessage calls running on this list when it is destroyed under them.
    struct SendGuard
    {
        bool listAlive;
        SendGuard* outer;
    };

    Object* m_Owner;
    dynamic_array<ObjectUserListEntry> m_Entries;
    SendGuard* m_SendGuards;
};

// A user with a single link.
class ObjectUserNode
{
public:
    explicit ObjectUserNode(Object* owner) : m_Owner(owner) {}
    ~ObjectUserNode() { Unlink(); }
    ObjectUserNode(const ObjectUserNode&) = delete;
    ObjectUserNode& operator=(const ObjectUserNode&) = delete;

    // Links into the list, leaving the list it was linked to before (also when that is the
    // same list: the node moves to its end). Stays unlinked, with an error, when the list
    // cannot grow.
    void Link(ObjectUserList& list);
    // Removes the link; returns the list it was linked to, or null.
    ObjectUserList* Unlink();

    Object* GetOwner() const { return m_Owner; }
    ObjectUserList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }
    bool IsLinked() const { return m_List != nullptr; }

private:
    friend class ObjectUserList;

    void Reset()
    {
        m_List = nullptr;
        m_Index = -1;
    }

    Object* m_Owner;
    ObjectUserList* m_List = nullptr;
    int32_t m_Index = -1;
};
} // namespace morix
