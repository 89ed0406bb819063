#include "Runtime/SceneContent/Scenes/SceneRootList.h"

namespace morix
{
SceneRootList::SceneRootList()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
    m_Head.owner = nullptr;
}

SceneRootList::~SceneRootList()
{
    while (!empty())
        Unlink(*m_Head.next);
}

size_t SceneRootList::size() const
{
    size_t count = 0;
    for (const TransformSceneRootNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

bool SceneRootList::push_back(TransformSceneRootNode& node)
{
    if (node.IsLinked() || &node == &m_Head)
        return false;
    TransformSceneRootNode* last = m_Head.previous;
    node.previous = last;
    node.next = &m_Head;
    last->next = &node;
    m_Head.previous = &node;
    return true;
}

void SceneRootList::splice_back(SceneRootList& source)
{
    if (&source == this || source.empty())
        return;
    TransformSceneRootNode* first = source.m_Head.next;
    TransformSceneRootNode* last = source.m_Head.previous;
    TransformSceneRootNode* oldLast = m_Head.previous;
    oldLast->next = first;
    first->previous = oldLast;
    last->next = &m_Head;
    m_Head.previous = last;
    source.m_Head.next = &source.m_Head;
    source.m_Head.previous = &source.m_Head;
}

bool SceneRootList::Contains(const TransformSceneRootNode& node) const
{
    for (const TransformSceneRootNode* walk = m_Head.next; walk != &m_Head; walk = walk->next)
    {
        if (walk == &node)
            return true;
    }
    return false;
}

void SceneRootList::Unlink(TransformSceneRootNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}
} // namespace morix
