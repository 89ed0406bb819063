#pragma once
// Circular doubly linked lists whose nodes live inside the objects they list, so that linking
// and unlinking never allocate and a node leaves its list in constant time without knowing
// which list holds it.
//
// A node type derives from IntrusiveListLinks<Node> and adds what it points at. A list is a
// head node (default-constructed, pointing at nothing) that links to itself while empty; a
// node in no list has null links. A list leaves its nodes unlinked when it goes away.
//
//     struct WorkerNode : IntrusiveListLinks<WorkerNode> { Worker* worker = nullptr; };
//     IntrusiveList<WorkerNode> idle;
//     idle.PushBack(node);
//     for (WorkerNode* walk = idle.First(); walk != idle.End(); walk = walk->next) ...
//
// Threads: no synchronisation; a list and its nodes belong to one thread at a time.

#include <cstddef>

namespace morix
{
template<class Node>
struct IntrusiveListLinks
{
    Node* previous = nullptr;
    Node* next = nullptr;

    bool IsInList() const { return next != nullptr; }
    // Unlinks the node and nulls its links; nothing when it is in no list.
    void RemoveFromList()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
    // Puts replacement (taken out of any list first) in this node's place, so the list keeps
    // its order, and leaves this node unlinked; nothing when this node is in no list.
    void ReplaceInList(Node& replacement)
    {
        if (next == nullptr || &replacement == this)
            return;
        replacement.RemoveFromList();
        replacement.previous = previous;
        replacement.next = next;
        previous->next = &replacement;
        next->previous = &replacement;
        previous = nullptr;
        next = nullptr;
    }
};

template<class Node>
class IntrusiveList
{
public:
    IntrusiveList() { MakeEmpty(); }
    ~IntrusiveList() { UnlinkAll(); }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Walk: for (node = First(); node != End(); node = node->next).
    Node* First() { return m_Head.next; }
    const Node* First() const { return m_Head.next; }
    const Node* End() const { return &m_Head; }

    // Links the node (taken out of any list first) at the end.
    void PushBack(Node& node)
    {
        node.RemoveFromList();
        node.previous = m_Head.previous;
        node.next = &m_Head;
        m_Head.previous->next = &node;
        m_Head.previous = &node;
    }

    // Links the node (taken out of any list first) at the front.
    void PushFront(Node& node)
    {
        node.RemoveFromList();
        node.next = m_Head.next;
        node.previous = &m_Head;
        m_Head.next->previous = &node;
        m_Head.next = &node;
    }

    // Moves every node of the source, in order, to the end of this list; the source is left
    // empty.
    void SpliceToEnd(IntrusiveList& source)
    {
        if (source.IsEmpty() || &source == this)
            return;
        Node* first = source.m_Head.next;
        Node* last = source.m_Head.previous;
        first->previous = m_Head.previous;
        m_Head.previous->next = first;
        last->next = &m_Head;
        m_Head.previous = last;
        source.MakeEmpty();
    }

    // Leaves every node unlinked and the list empty.
    void UnlinkAll()
    {
        Node* node = m_Head.next;
        while (node != &m_Head)
        {
            Node* following = node->next;
            node->previous = nullptr;
            node->next = nullptr;
            node = following;
        }
        MakeEmpty();
    }

    size_t CountEntries() const
    {
        size_t count = 0;
        for (const Node* node = First(); node != End(); node = node->next)
            ++count;
        return count;
    }

private:
    void MakeEmpty()
    {
        m_Head.previous = &m_Head;
        m_Head.next = &m_Head;
    }

    Node m_Head;
};
} // namespace morix
