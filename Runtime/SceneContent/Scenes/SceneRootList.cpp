/*
 * Appends a root node at the end of a scene's list, refusing one that is already linked, and finds
 * a node by address.
 */
#include "Runtime/SceneContent/Scenes/SceneRootList.h"

namespace morix
{
bool SceneRootList::push_back(TransformSceneRootNode& node)
{
    // The list's own head is refused too, since linking it into itself would break the ring that
    // Contains walks.
    if (node.IsInList() || &node == m_List.End())
        return false;
    m_List.PushBack(node);
    return true;
}

bool SceneRootList::Contains(const TransformSceneRootNode& node) const
{
    for (const TransformSceneRootNode* walk = m_List.First(); walk != m_List.End(); walk = walk->next)
    {
        if (walk == &node)
            return true;
    }
    return false;
}
} // namespace morix
