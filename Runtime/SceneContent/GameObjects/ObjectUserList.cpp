#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
namespace
{
// Room for needed entries, growing by doubling from 1 as appending does.
bool EnsureRoom(dynamic_array<ObjectUserListEntry>& entries, size_t needed)
{
    if (needed > static_cast<size_t>(INT32_MAX))
        return false;
    const size_t capacity = entries.capacity();
    if (capacity >= needed)
        return true;
    size_t grown = capacity == 0 ? 1 : capacity * 2;
    if (grown < needed)
        grown = needed;
    return entries.reserve(grown);
}

// Assets that use other assets (a controller its motions) hear their messages too: the handler
// table answers for every class, not only components. True when a handler ran.
bool InvokeAssetMessage(Object& owner, const MessageId& message)
{
    const MessageHandlerTable* table = GetMessageHandlerTablePtr();
    if (table == nullptr || message.messageIndex < 0)
        return false;
    const uint32_t typeIndex = owner.GetCachedTypeIndex();
    if (!table->HasHandler(typeIndex, message.messageIndex))
        return false;
    table->InvokeHandler(typeIndex, &owner, message.messageIndex, MessageData{});
    return true;
}
} // namespace

ObjectUserList::ObjectUserList(Object* owner, MemoryLabel label) : m_Owner(owner), m_Entries(label), m_SendGuards(nullptr) {}

ObjectUserList::~ObjectUserList()
{
    for (SendGuard* guard = m_SendGuards; guard != nullptr; guard = guard->outer)
        guard->listAlive = false;
    Clear();
}

void ObjectUserList::RemoveEntryAt(int32_t position)
{
    const size_t last = m_Entries.size() - 1;
    if (static_cast<size_t>(position) != last)
    {
        const ObjectUserListEntry moved = m_Entries[last];
        m_Entries[static_cast<size_t>(position)] = moved;
        if (moved.IsNode())
            moved.GetNode()->m_Index = position;
        else
            moved.GetList()->m_Entries[static_cast<size_t>(moved.index)].index = position;
    }
    m_Entries.resize_uninitialized(last);
}

void ObjectUserList::AddUser(ObjectUserList& other)
{
    const size_t ownPosition = m_Entries.size();
    // Linked to itself, the reciprocal entry lands right after the first one.
    const size_t otherPosition = &other == this ? ownPosition + 1 : other.m_Entries.size();
    // Room on both sides first, so that a link is never stored on one side only.
    const bool ownRoom = EnsureRoom(m_Entries, &other == this ? ownPosition + 2 : ownPosition + 1);
    const bool otherRoom = &other == this || EnsureRoom(other.m_Entries, otherPosition + 1);
    if (!ownRoom || !otherRoom)
    {
        MORIX_LOG_ERROR("The object user list cannot grow; the users were not linked.");
        return;
    }
    m_Entries.push_back(ObjectUserListEntry{&other, static_cast<int32_t>(otherPosition)});
    other.m_Entries.push_back(ObjectUserListEntry{this, static_cast<int32_t>(ownPosition)});
}

void ObjectUserList::Clear()
{
    // The count is re-read: a list linked to itself loses its reciprocal entries on the way.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const ObjectUserListEntry entry = m_Entries[i];
        if (entry.IsNode())
            entry.GetNode()->Reset();
        else
            entry.GetList()->RemoveEntryAt(entry.index);
    }
    m_Entries.ReleaseStorage();
}

void ObjectUserList::SendMessage(const MessageId& message)
{
    SendGuard guard{true, m_SendGuards};
    m_SendGuards = &guard;
    // From the end down: the entry moved into a vacated position comes from the end, which was
    // visited already, so users unlinking themselves neither skip another nor get called again.
    for (size_t position = m_Entries.size(); position-- > 0;)
    {
        const ObjectUserListEntry& entry = m_Entries[position];
        Object* owner = entry.IsNode() ? entry.GetNode()->GetOwner() : entry.GetList()->GetOwner();
        if (owner != nullptr && owner->IsDerivedFrom(Component::GetStaticTypeRecord()))
        {
            static_cast<Component*>(owner)->InvokeMessage(message, MessageData{});
            if (!guard.listAlive)
                return;
        }
        else if (owner != nullptr && InvokeAssetMessage(*owner, message))
        {
            if (!guard.listAlive)
                return;
        }
        if (m_Entries.size() < position)
            position = m_Entries.size();
    }
    m_SendGuards = guard.outer;
}

void ObjectUserList::Reserve(size_t count)
{
    if (count > m_Entries.capacity())
        m_Entries.reserve(count);
}

void ObjectUserNode::Link(ObjectUserList& list)
{
    Unlink();
    const size_t position = list.m_Entries.size();
    if (!EnsureRoom(list.m_Entries, position + 1))
    {
        MORIX_LOG_ERROR("The object user list cannot grow; the user was not linked.");
        return;
    }
    m_List = &list;
    m_Index = static_cast<int32_t>(position);
    list.m_Entries.push_back(ObjectUserListEntry{this, -1});
}

ObjectUserList* ObjectUserNode::Unlink()
{
    ObjectUserList* list = m_List;
    if (list == nullptr)
        return nullptr;
    list->RemoveEntryAt(m_Index);
    Reset();
    return list;
}
} // namespace morix
