#pragma once
// Walks over the links of transform trees that may have been loaded from outside data:
// m_Father chains that run into a loop and children lists with null, foreign or repeated
// entries. Every walk here ends, whatever the links hold, and none of them recurses.
//
// Threads: main thread only, like every change of transform links.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// Climbs m_Father from a start transform. Next() answers each ancestor in turn and null at
// the root; a chain that runs into a loop also ends with null, after which Looped() is true
// and LoopMember() names a transform of the loop. The loop is found by Brent's method:
// no memory, and at most a few laps around the loop before it is noticed, so an ancestor on
// the loop may be answered more than once.
class TransformAncestorWalk
{
public:
    explicit TransformAncestorWalk(const Transform* start);

    const Transform* Next();
    bool Looped() const { return m_LoopMember != nullptr; }
    const Transform* LoopMember() const { return m_LoopMember; }

private:
    const Transform* m_Current;
    const Transform* m_Checkpoint;
    const Transform* m_LoopMember = nullptr;
    uint64_t m_Lap = 1;
    uint64_t m_Steps = 0;
};

// Whether walking up m_Father from the transform comes back to it.
bool IsOnParentLoop(const Transform& transform);

// Whether the children list names some transform more than once (sorts a temporary copy for
// long lists).
bool HasRepeatedChildEntries(const dynamic_array<Transform*>& children);

// Appends to output the children of parent that belong to the tree: not null, with
// parent as their m_Father, not the transform the walk started from, and only the first
// entry of a child named several times. A tree walked this way from any transform visits
// every transform once and ends, whatever the lists hold.
void CollectTreeChildren(const Transform& parent, const Transform& walkStart, dynamic_array<Transform*>& output);
} // namespace morix
