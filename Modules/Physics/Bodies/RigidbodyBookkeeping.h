#pragma once
// The physics manager's book of bodies: 64 lists of bodies by hierarchy depth (the pose
// write-back walks them in order so parents are written before children), the list of
// interpolation records, and the body's transform interest. The pair calls reach the live
// trigger overlaps the simulation keeps.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Rigidbody;

// A body's membership in one depth list; owner is the body.
struct RigidbodyDepthLink : IntrusiveListLinks<RigidbodyDepthLink>
{
    Rigidbody* owner = nullptr;
};

// A body's previous pose while it interpolates. reset is set whenever the body is moved
// directly; the step does not interpolate the body while it is set.
struct RigidbodyInterpolationInfo : IntrusiveListLinks<RigidbodyInterpolationInfo>
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Rigidbody* body = nullptr;
    int32_t reset = 1;
};

constexpr int32_t kRigidbodyDepthListCount = 64;

// Unlinks the link from its list and appends it to the list of the depth; depths above 62 use
// list 63 after an error.
void AddRigidbodyToDepthList(RigidbodyDepthLink& link, int32_t depth);
IntrusiveList<RigidbodyDepthLink>& GetRigidbodyDepthList(int32_t depth);

// A new zero-filled record of the body (label "NewDelete") at the tail of the list; its
// deletion unlinks and frees it.
RigidbodyInterpolationInfo* CreateRigidbodyInterpolationInfo(Rigidbody& body);
void DeleteRigidbodyInterpolationInfo(RigidbodyInterpolationInfo* record);
IntrusiveList<RigidbodyInterpolationInfo>& GetRigidbodyInterpolationList();

// The interest of the body's transform in the full and the animation systems, changed only
// where it differs.
void SetRigidbodyTransformInterest(Rigidbody& body, bool interested);

// The pairs of the body's colliders are flagged as removed; the stay bookkeeping of its pairs
// refreshed.
void DropRigidbodyPairs(Rigidbody& body);
void RefreshTriggerStayForRigidbody(Rigidbody& body);

// Unlinks every node of the depth and interpolation lists (the nodes are the bodies').
void UnlinkAllRigidbodyLists();
} // namespace morix
