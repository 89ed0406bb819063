/*
 * Finds transforms by slash-separated name paths, answers questions about the parent chain and
 * builds such paths. The two path lookups call each other: the absolute one picks a starting
 * transform from the active game object lists and hands the remainder to the relative one, which
 * turns back to the absolute one when a remainder starts with a slash. Both run under one shared
 * nesting counter. Repeated climbs up the parent links use a walk that ends even when the links
 * form a loop.
 */
#include "Runtime/SceneContent/Transform/Transform.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

namespace morix
{
// Lookups of transforms by name and path, and the paths of names that lead to them.
namespace
{
// Levels count from 1, so level 2000 is still searched and level 2001 is dropped as not found.
constexpr int kMaxPathLookupNesting = 2000;
constexpr size_t kPathReserve = 512;
constexpr size_t kPathChainReserve = 32;

// The nesting level of the path lookup that is running, so that an absolute lookup started
// from inside one counts on from there. One global: lookups are main-thread only.
int s_PathLookupNesting = 0;

const char* GameObjectNameOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// The component is a slice of a longer path, so its length is compared first: in "Arm/Hand" the
// slice "Arm" has length 3 and a child named "Arm2" fails. A transform without a game object
// matches nothing, not even an empty component.
bool NameMatches(const Transform& transform, const char* component, size_t length)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    const char* name = gameObject->GetName();
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}

// One level of the walk: the transform a path rest is searched below, and how far its
// children were tried.
struct PathLookupFrame
{
    Transform* transform;
    // Points into the caller's path string, which has to outlive the lookup.
    const char* rest;
    uint32_t nextChild;
    int level;
    bool activeOnly;
    // Keeps the checks for an empty rest, a leading slash and ".." from running again when the
    // search returns to this level for its next child.
    bool started;
};
} // namespace

// A root has depth 0. On a looped parent chain the number is finite but may count an ancestor more
// than once.
uint32_t Transform::GetDepth() const
{
    uint32_t depth = 0;
    TransformAncestorWalk walk(this);
    while (walk.Next() != nullptr)
        ++depth;
    return depth;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const
{
    if (&other == this)
        return true;
    TransformAncestorWalk walk(this);
    while (const Transform* ancestor = walk.Next())
    {
        if (ancestor == &other)
            return true;
    }
    return false;
}

// Only the entry in a scene's root list vouches for the scene pointer, so a transform below a root
// answers with its topmost ancestor's scene, and null when that ancestor is in no list.
Scene* Transform::GetScene() const
{
    if (sceneRootNode.IsInList())
        return scene;
    const Transform* top = this;
    TransformAncestorWalk walk(this);
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    return top->sceneRootNode.IsInList() ? top->scene : nullptr;
}

// Root membership itself is the scene's: the scene edits its list.
void Transform::RemoveFromSceneRootList() { Scene::RemoveRootTransform(*this); }

Transform* Transform::FindByPathAnyActivity(const char* path) { return FindByPath(path, false); }

// The walk keeps its levels in a work list instead of nesting calls: each level searches one
// path component among the children and, when more components follow, the rest below every
// matching child in turn until one finds it.
Transform* Transform::FindByPath(const char* path, bool activeOnly)
{
    if (path == nullptr)
        return nullptr;
    const int outerNesting = s_PathLookupNesting;
    dynamic_array<PathLookupFrame> frames(kMemTempAlloc);
    frames.push_back(PathLookupFrame{this, path, 0, outerNesting + 1, activeOnly, false});
    while (!frames.empty())
    {
        PathLookupFrame& frame = frames.back();
        if (frame.level > kMaxPathLookupNesting)
        {
            frames.pop_back();
            continue;
        }
        const char* rest = frame.rest;
        if (!frame.started)
        {
            frame.started = true;
            // An empty path finds the starting transform itself, and a trailing slash is harmless:
            // "Arm/" finds Arm.
            if (*rest == '\0')
                return frame.transform;
            if (*rest == '/')
            {
                // The absolute lookup may start another relative one, which reads this counter and
                // begins one level deeper. It is put back before either exit.
                s_PathLookupNesting = frame.level;
                Transform* found = FindTransformByAbsolutePath(rest);
                s_PathLookupNesting = outerNesting;
                if (found != nullptr)
                    return found;
                frames.pop_back();
                continue;
            }
            if (rest[0] == '.' && rest[1] == '.' && (rest[2] == '/' || rest[2] == '\0'))
            {
                Transform* parent = frame.transform->m_Father;
                if (rest[2] == '\0' || parent == nullptr)
                {
                    if (parent != nullptr)
                        return parent;
                    frames.pop_back();
                    continue;
                }
                // The rest continues from the parent one level deeper.
                frame.transform = parent;
                frame.rest = rest + 3;
                frame.level += 1;
                frame.started = false;
                continue;
            }
        }

        const char* slash = std::strchr(rest, '/');
        const size_t length = slash != nullptr ? static_cast<size_t>(slash - rest) : std::strlen(rest);
        const dynamic_array<Transform*>& children = frame.transform->m_Children;
        Transform* match = nullptr;
        uint32_t index = frame.nextChild;
        for (; index < children.size(); ++index)
        {
            Transform* child = children[index];
            if (child == nullptr || !NameMatches(*child, rest, length))
                continue;
            // Levels pushed for later components clear this flag, so with "Arm/Hand" an inactive
            // Arm is passed over while an inactive Hand below an active Arm is found.
            if (frame.activeOnly)
            {
                GameObject* gameObject = child->GetGameObjectPtr();
                if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                    continue;
            }
            match = child;
            break;
        }
        if (match == nullptr)
        {
            frames.pop_back();
            continue;
        }
        // Saved so that a failed branch resumes behind this match: with two children named Arm,
        // "Arm/Hand" tries the second when the first has no Hand.
        frame.nextChild = index + 1;
        if (slash == nullptr)
            return match;
        const int nextLevel = frame.level + 1;
        // The push may move the frames: nothing of frame is used after it.
        frames.push_back(PathLookupFrame{match, slash + 1, 0, nextLevel, false, false});
    }
    return nullptr;
}

Transform* FindTransformByAbsolutePath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // A leading slash restricts the first name to transforms without a parent; otherwise a game
    // object at any depth can start the path.
    const bool fromRoot = *path == '/';
    if (fromRoot)
        ++path;
    if (*path == '\0')
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    // Tagged game objects are tried first, so they win over untagged ones that fit the path
    // equally well.
    GameObjectList* const order[] = {&lists->tagged, &lists->untagged};
    for (GameObjectList* list : order)
    {
        for (GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
        {
            GameObject* gameObject = node->gameObject;
            if (gameObject == nullptr)
                continue;
            const char* name = gameObject->GetName();
            const size_t length = std::strlen(name);
            if (std::strncmp(path, name, length) != 0)
                continue;
            Transform* transform = gameObject->QueryTransform();
            if (transform == nullptr || (fromRoot && transform->GetParent() != nullptr))
                continue;
            const char* rest = path + length;
            if (*rest == '/')
                ++rest;
            if (*rest == '\0')
                return transform;
            // A failure below one game object moves on to the next, so several with the same name
            // each get their turn.
            if (Transform* found = transform->FindByPath(rest, true))
                return found;
        }
    }
    return nullptr;
}

// Names run from the top down to the transform, leaving out stop: for Hand below Arm below Body,
// stop at Body gives "Arm/Hand" and a null stop gives "Body/Arm/Hand". A stop that is not an
// ancestor has no effect.
String CalculateTransformPath(const Transform* transform, const Transform* stop)
{
    String path;
    path.Reserve(kPathReserve);
    if (transform == nullptr || transform == stop)
        return path;
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    chain.reserve(kPathChainReserve);
    chain.push_back(transform);
    TransformAncestorWalk walk(transform);
    while (const Transform* ancestor = walk.Next())
    {
        if (ancestor == stop)
            break;
        chain.push_back(ancestor);
    }
    // The chain was gathered from the bottom up, so it is read backwards; the test in the
    // condition precedes the decrement, which keeps the unsigned index from wrapping.
    for (size_t i = chain.size(); i-- > 0;)
    {
        if (i + 1 != chain.size())
            path.push_back('/');
        path.AppendCString(GameObjectNameOf(*chain[i]));
    }
    return path;
}

void AppendPathComponent(String& path, const char* name)
{
    if (name == nullptr)
        name = "";
    // The first component gets no slash before it, so appending "Arm" and then "Hand" to an empty
    // path gives "Arm/Hand".
    if (path.empty())
    {
        path.AssignChars(name, std::strlen(name));
        return;
    }
    path.push_back('/');
    path.AppendCString(name);
}
} // namespace morix
