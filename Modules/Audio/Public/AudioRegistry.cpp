/*
 * Keeps the links, both ends, the count and the walk cursor of an intrusive list in step. Both
 * ways out, a node's own Unlink and the list's Clear, end in Remove, so the cursor is corrected in
 * one place.
 */
#include "Modules/Audio/Public/AudioRegistry.h"

namespace morix
{
void AudioRegistryNode::Unlink()
{
    if (list != nullptr)
        list->Remove(*this);
}

void AudioRegistryList::PushFront(AudioRegistryNode& node)
{
    // Comes before m_Front is read: if this node is the front already, Remove changes m_Front.
    node.Unlink();
    node.list = this;
    node.prev = nullptr;
    node.next = m_Front;
    if (m_Front != nullptr)
        m_Front->prev = &node;
    else
        m_Back = &node;
    m_Front = &node;
    ++m_Count;
}

void AudioRegistryList::Remove(AudioRegistryNode& node)
{
    if (m_Cursor == &node)
        m_Cursor = m_Backward ? node.prev : node.next;
    if (node.prev != nullptr)
        node.prev->next = node.next;
    else
        m_Front = node.next;
    if (node.next != nullptr)
        node.next->prev = node.prev;
    else
        m_Back = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
    node.list = nullptr;
    --m_Count;
}

void AudioRegistryList::Clear()
{
    while (m_Front != nullptr)
        Remove(*m_Front);
}
} // namespace morix
