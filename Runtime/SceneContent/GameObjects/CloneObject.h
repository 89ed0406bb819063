#pragma once
// Run-time copies of engine objects. A game object is copied with its whole transform
// subtree (every descendant game object and every component of each); a component is copied
// by copying its game object's subtree and answering the copy of that component; any other
// object is copied alone. All copies are produced under one hold of the object-registry lock;
// game objects and transform records are copied field by field, every other object's state
// travels through one in-memory binary stream, references to objects of the copied set are
// redirected to their copies (references outside it are kept), the top copy is named with
// "(Clone)" and the copies are awakened together with awake mode 4 in the awake-order
// queue's class order.
//
// A component class that cannot be produced while copying leaves a missing entry in the
// copy's component list and logs an error; a game object, a transform or the component being
// cloned that cannot be produced abandons the whole copy (everything produced for it is
// deleted) and the answer is null.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
struct CloneIDPair
{
    InstanceID sourceID;
    InstanceID cloneID;
};

// Pairs of one clone operation, sorted by source ID once every copy exists.
using CloneIDList = dynamic_array<CloneIDPair>;

// The clone, named with "(Clone)", awake; null when nothing could be copied.
Object* CloneObject(Object& source);
// As CloneObject, the copy the parent's last child; with worldPositionStays it keeps the
// source's world pose, without it the source's local values. The parent is notified
// (children-changed dispatch and "OnTransformChildrenChanged") even when the source has no
// Transform.
Object* CloneObjectWithParent(Object& source, Transform& parent, bool worldPositionStays);
// As CloneObject, the copy's Transform placed at the world pose.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// As InstantiateObject under the parent, which is notified. A parent whose game object is
// being destroyed is refused with an error and the copy is made without a parent (and the
// parent is not notified).
Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);

// Clone, name and place without awakening; the caller awakes with AwakeClonedObjects.
Object* InstantiateWithoutAwake(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                                CloneIDList& clones);
// Creates every copy, copies the states and remaps the references; the clone of the source,
// neither named nor awake. The list receives the pairs, sorted by source ID.
Object* CloneObjectCore(Object& source, Transform* parent, CloneIDList& clones);
// Clears every copy's hide flags and awakes them with mode 4. A Transform clone is answered
// as its game object's Transform found after the awake pass.
void AwakeClonedObjects(Object*& clone, const CloneIDList& clones);
// Gives the clone's Transform the source Transform's world position, rotation and scale;
// nothing unless both have one.
void CopyWorldPose(Object& source, Object& clone);

// A game object's own Transform, a component's game object's Transform, else null.
Transform* GetTransformOfObject(Object& object);
} // namespace morix
