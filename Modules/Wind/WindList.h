#pragma once
// The wind list: every enabled WindZone on an active game object, in a circular doubly linked
// list behind a head made at start-up under the label "Wind". Zones are appended at the end and
// walked from the oldest to the newest. The zones link and unlink themselves; the wind queries
// (WindManager.h) walk it. Main thread only; the list is not locked.

#include <cstddef>

namespace morix
{
class WindZone;

// A link of the wind list; the head's owner is null.
struct WindListNode
{
    WindListNode* previous = nullptr;
    WindListNode* next = nullptr;
    WindZone* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

class WindList
{
public:
    static WindList& GetInstance();

    // Unlinks the zone's node when it is linked, then appends it at the end.
    void Add(WindListNode& node);
    // Unlinks the node when it is linked (both links cleared).
    void Remove(WindListNode& node);

    // Calls visit(zone) for every zone, oldest first.
    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        if (m_Head == nullptr)
            return;
        for (const WindListNode* node = m_Head->next; node != m_Head; node = node->next)
            visit(*node->owner);
    }
    size_t Count() const;

    // The head made and linked to itself; at clean-up every member unlinked and the head freed.
    void Initialize();
    void Cleanup();

private:
    WindListNode* m_Head = nullptr;
};
} // namespace morix
