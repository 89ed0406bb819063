#pragma once
// The audio manager's registries: intrusive doubly linked lists whose nodes live in their
// members, so adding and removing never allocate. A member added to a list it is already in
// (or to another) is unlinked first; new members go to the front. A walk takes each member's
// successor before calling it and the list keeps that successor up to date when it is
// unlinked meanwhile, so a member may leave the list, or take its successor out, during its own
// call. A node unlinks itself when it is destroyed. One walk at a time per list: a member's call
// must not walk the same list again.
//
// Threads: main thread.

#include <cstddef>

namespace morix
{
class AudioRegistryList;

struct AudioRegistryNode
{
    AudioRegistryNode() = default;
    explicit AudioRegistryNode(void* memberOwner) : owner(memberOwner) {}
    ~AudioRegistryNode() { Unlink(); }
    AudioRegistryNode(const AudioRegistryNode&) = delete;
    AudioRegistryNode& operator=(const AudioRegistryNode&) = delete;

    bool IsLinked() const { return list != nullptr; }
    bool IsIn(const AudioRegistryList& of) const { return list == &of; }
    void Unlink();

    AudioRegistryNode* prev = nullptr;
    AudioRegistryNode* next = nullptr;
    AudioRegistryList* list = nullptr;
    // The member the node belongs to.
    void* owner = nullptr;
};

class AudioRegistryList
{
public:
    AudioRegistryList() = default;
    ~AudioRegistryList() { Clear(); }
    AudioRegistryList(const AudioRegistryList&) = delete;
    AudioRegistryList& operator=(const AudioRegistryList&) = delete;

    void PushFront(AudioRegistryNode& node);
    AudioRegistryNode* Front() const { return m_Front; }
    bool IsEmpty() const { return m_Front == nullptr; }
    size_t Count() const { return m_Count; }
    // Unlinks every node.
    void Clear();

    // Calls visit(owner) for each member from the front, as T*.
    template<class T, class Visit>
    void ForEach(Visit visit)
    {
        AudioRegistryNode* savedCursor = m_Cursor;
        for (AudioRegistryNode* node = m_Front; node != nullptr; node = m_Cursor)
        {
            m_Cursor = node->next;
            visit(static_cast<T*>(node->owner));
        }
        m_Cursor = savedCursor;
    }
    // The same from the back (the earliest-linked member first).
    template<class T, class Visit>
    void ForEachFromBack(Visit visit)
    {
        AudioRegistryNode* savedCursor = m_Cursor;
        const bool savedBackward = m_Backward;
        m_Backward = true;
        for (AudioRegistryNode* node = m_Back; node != nullptr; node = m_Cursor)
        {
            m_Cursor = node->prev;
            visit(static_cast<T*>(node->owner));
        }
        m_Cursor = savedCursor;
        m_Backward = savedBackward;
    }

private:
    friend struct AudioRegistryNode;
    void Remove(AudioRegistryNode& node);

    AudioRegistryNode* m_Front = nullptr;
    AudioRegistryNode* m_Back = nullptr;
    // The next node of the walk in progress.
    AudioRegistryNode* m_Cursor = nullptr;
    bool m_Backward = false;
    size_t m_Count = 0;
};
} // namespace morix
