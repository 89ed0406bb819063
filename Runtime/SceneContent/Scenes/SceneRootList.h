#pragma once
// The intrusive list of a scene's root transforms. Each Transform embeds one
// TransformSceneRootNode (Transform::sceneRootNode) whose owner is the transform itself; a
// node is in at most one list, and previous == null means it is in none. A list is a head
// node that points at itself while empty, so a list must not move while it holds nodes
// (scenes live on the heap or inside the scene manager and never move).
//
// Threads: main thread only, like every scene and transform change.

#include <cstddef>

#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
class SceneRootList
{
public:
    class Iterator
    {
    public:
        explicit Iterator(const TransformSceneRootNode* node) : m_Node(node) {}
        Transform* operator*() const { return m_Node->owner; }
        Iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_Node == other.m_Node; }
        bool operator!=(const Iterator& other) const { return m_Node != other.m_Node; }

    private:
        const TransformSceneRootNode* m_Node;
    };

    SceneRootList();
    // Unlinks every node still in the list, so no transform is left pointing at the head.
    ~SceneRootList();
    SceneRootList(const SceneRootList&) = delete;
    SceneRootList& operator=(const SceneRootList&) = delete;

    bool empty() const { return m_Head.next == &m_Head; }
    // Walks the list.
    size_t size() const;
    // The first and last owners; null for an empty list.
    Transform* front() const { return empty() ? nullptr : m_Head.next->owner; }
    Transform* back() const { return empty() ? nullptr : m_Head.previous->owner; }
    // The first node; the head itself (owner null) for an empty list.
    const TransformSceneRootNode* First() const { return m_Head.next; }
    Iterator begin() const { return Iterator(m_Head.next); }
    Iterator end() const { return Iterator(&m_Head); }

    // Links an unlinked node at the end; false (nothing changes) for a node already linked.
    bool push_back(TransformSceneRootNode& node);
    // Moves every node of source, in its order, after this list's last node; source ends empty.
    void splice_back(SceneRootList& source);
    // Whether the node is linked into this list (walks the list).
    bool Contains(const TransformSceneRootNode& node) const;
    // Takes a linked node out of whatever list holds it and clears both pointers; an
    // unlinked node stays as it is.
    static void Unlink(TransformSceneRootNode& node);

private:
    TransformSceneRootNode m_Head;
};
} // namespace morix
