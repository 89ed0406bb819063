#pragma once
// The intrusive list of a scene's root transforms. Each Transform embeds one
// TransformSceneRootNode (Transform::sceneRootNode) whose owner is the transform itself; a
// node is in at most one list, and null links mean it is in none. The list is the shared
// IntrusiveList, whose head lives inside it, so a list must not move while it holds nodes
// (scenes live on the heap or inside the scene manager and never move).
//
// Threads: main thread only, like every scene and transform change.

#include <cstddef>

#include "Foundation/Containers/IntrusiveList.h"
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

    bool empty() const { return m_List.IsEmpty(); }
    // Walks the list.
    size_t size() const { return m_List.CountEntries(); }
    // The first and last owners; null for an empty list.
    Transform* front() const { return m_List.First()->owner; }
    Transform* back() const { return m_List.End()->previous->owner; }
    // The first node; the head itself (owner null) for an empty list.
    const TransformSceneRootNode* First() const { return m_List.First(); }
    Iterator begin() const { return Iterator(m_List.First()); }
    Iterator end() const { return Iterator(m_List.End()); }

    // Links an unlinked node at the end; false (nothing changes) for a node already linked.
    bool push_back(TransformSceneRootNode& node);
    // Moves every node of source, in its order, after this list's last node; source ends empty.
    void splice_back(SceneRootList& source) { m_List.SpliceToEnd(source.m_List); }
    // Whether the node is linked into this list (walks the list).
    bool Contains(const TransformSceneRootNode& node) const;
    // Takes a linked node out of whatever list holds it and clears both pointers; an
    // unlinked node stays as it is.
    static void Unlink(TransformSceneRootNode& node) { node.RemoveFromList(); }

private:
    // Its destructor unlinks every node still listed, so no transform is left pointing at
    // the head.
    IntrusiveList<TransformSceneRootNode> m_List;
};
} // namespace morix
