// Merging one transform into another, for a game object that was loaded with several: the
// one that goes away hands its parent entry, scene and children to the one that stays.
#include "Runtime/SceneContent/Transform/Transform.h"

#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

namespace morix
{
namespace
{
// The top of the m_Father chain; a chain that loops ends at the last transform answered.
Transform* FindTop(Transform& transform)
{
    const Transform* top = &transform;
    TransformAncestorWalk walk(&transform);
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    return const_cast<Transform*>(top);
}

void EraseEntry(dynamic_array<Transform*>& children, uint32_t entry)
{
    if (entry < children.size())
        children.erase(children.begin() + entry);
}
} // namespace

void Transform::MergeInto(Transform& destination, bool copyPose)
{
    if (&destination == this)
        return;
    const Vector3f position = GetLocalPosition();
    const Quaternionf rotation = GetLocalRotation();
    const Vector3f scale = GetLocalScale();
    Scene* sourceScene = GetScene();
    Scene* destinationScene = destination.GetScene();

    // The links change shape, so the storage of both trees is taken apart (the values go
    // back into the serialized copies) and rebuilt for the merged links below.
    const bool hadStorage = hierarchy != nullptr || destination.hierarchy != nullptr;
    Transform* formerRoots[2] = {FindTop(*this), FindTop(destination)};
    if (hierarchy != nullptr)
        DetachAllFromHierarchy();
    if (destination.hierarchy != nullptr)
        destination.DetachAllFromHierarchy();

    // A destination hanging below this transform is lifted out first, so that it can take
    // this transform's place instead of keeping a parent that is about to go.
    if (destination.m_Father == this)
    {
        EraseEntry(m_Children, FindChildEntry(*this, &destination));
        destination.m_Father = nullptr;
    }

    if (Transform* parent = m_Father)
    {
        m_Father = nullptr;
        const uint32_t entry = FindChildEntry(*parent, this);
        // Taking the entry of a parent inside destination's own subtree would close a loop.
        if (destination.m_Father != nullptr || parent->IsChildOf(destination))
        {
            EraseEntry(parent->m_Children, entry);
        }
        else
        {
            destination.RemoveFromSceneRootList();
            if (entry < parent->m_Children.size())
                parent->m_Children[entry] = &destination;
            else
                parent->m_Children.push_back(&destination);
            destination.m_Father = parent;
        }
    }

    if (destination.m_Father == nullptr && sourceScene != nullptr && sourceScene != destinationScene)
    {
        destination.RemoveFromSceneRootList();
        sourceScene->AddRootTransform(destination);
    }

    for (Transform* child : m_Children)
    {
        if (child == nullptr || child == &destination || child->m_Father != this)
            continue;
        if (FindChildEntry(destination, child) >= destination.m_Children.size())
            destination.m_Children.push_back(child);
        child->m_Father = &destination;
    }
    m_Children.clear();
    m_Children.shrink_to_fit();
    RemoveFromSceneRootList();

    if (copyPose)
        destination.SetSerializedLocalTRS(position, rotation, scale);

    if (!hadStorage)
        return;
    destination.RebuildTransformHierarchy();
    for (Transform* formerRoot : formerRoots)
    {
        if (formerRoot != this && formerRoot->m_Father == nullptr && formerRoot->hierarchy == nullptr)
            formerRoot->RebuildTransformHierarchy();
    }
}
} // namespace morix
