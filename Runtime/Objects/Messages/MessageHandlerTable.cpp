/*
 * Numbers the messages, collects each class's handlers and flattens them into arrays indexed by
 * class and message. The number AssignMessageIndices gives a message later serves as its slot in
 * the handler arrays and as its row in the bit mask, so numbering has to come before registration.
 * BuildMessageMask copies inherited handlers into the entries and derives the mask from them.
 * After that HasHandler reads the mask alone, while InvokeHandler and WillHandle read the entries.
 */
#include "Runtime/Objects/Messages/MessageHandlerTable.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
StaticObject<MessageHandlerTable> s_MessageHandlerTable(kMemPermanent);

void LogError(const String& message) { PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError); }

bool IsTracked(const MessageId* message) { return HasAnyFlag(message->options, kMessageTracked); }
} // namespace

// Descriptors that share a name are checked against the first of them but not merged: each keeps
// its own place and index. With tracked C and B and untracked A, the order becomes B, C, A with
// indices 0, 1, 2, and the result is 2.
int AssignMessageIndices(dynamic_array<MessageId*>& messages)
{
    // The first descriptor seen under each name, kept sorted by name for binary search.
    dynamic_array<MessageId*> firstByName(kMemTempAlloc);
    const auto byName = [](const MessageId* a, const char* name) { return std::strcmp(a->messageName, name) < 0; };
    for (MessageId* message : messages)
    {
        MessageId** position = std::lower_bound(firstByName.begin(), firstByName.end(), message->messageName, byName);
        if (position == firstByName.end() || std::strcmp((*position)->messageName, message->messageName) != 0)
        {
            firstByName.insert(position, message);
            continue;
        }
        const MessageId* first = *position;
        const String definitions = FormatString("There are conflicting definitions of the message: %s. The parameter of one message has to "
                                                "be the same across all definitions of that message.",
                                                message->messageName);
        if (first->parameterType != message->parameterType)
            LogError(definitions);
        if (first->scriptParameterTypeName != message->scriptParameterTypeName)
            LogError(definitions);
        if (first->options != message->options)
            LogError(FormatString("There are conflicting options of the message: %s", message->messageName));
    }

    // Tracked messages take the indices from 0 to the returned count minus one. The sort is
    // stable, so equal names with the same tracking keep their registration order.
    std::stable_sort(messages.begin(), messages.end(), [](const MessageId* a, const MessageId* b) {
        if (IsTracked(a) != IsTracked(b))
            return IsTracked(a);
        return std::strcmp(a->messageName, b->messageName) < 0;
    });
    int tracked = 0;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        // GetMessageByIndex uses the index as a position in the registered list, so reordering
        // that list afterwards would break the lookup.
        messages[i]->messageIndex = static_cast<int32_t>(i);
        if (IsTracked(messages[i]))
            ++tracked;
    }
    return tracked;
}

MessageHandlerTable::MessageHandlerTable() = default;
MessageHandlerTable::~MessageHandlerTable() { Clear(); }

void MessageHandlerTable::Initialize(const TypeRecord* root)
{
    dynamic_array<MessageId*>& messages = GetRegisteredMessages();
    if (GetTypeRegistryPtr() == nullptr)
    {
        MORIX_LOG_ERROR("The message table was initialised before the class registry exists");
        return;
    }
    Initialize(root, messages, GetTypeRegistry());
    // Only the process's own list publishes its count; the overload for private lists leaves the
    // process-wide value alone.
    SetTrackedMessageCount(m_TrackedMessageCount);
}

void MessageHandlerTable::Initialize(const TypeRecord* root, dynamic_array<MessageId*>& messages, const TypeRegistry& registry)
{
    m_Root = root;
    m_Messages = &messages;
    m_Registry = &registry;
    m_TrackedMessageCount = AssignMessageIndices(messages);
}

// The root's subtree is taken as one unbroken run of descendantCount indices that starts at the
// root: index 5 with a count of 3 ends at 7. Without a usable range the result is 0.
uint32_t MessageHandlerTable::RootLastTypeIndex() const
{
    if (m_Root == nullptr || m_Root->typeIndex == kTypeIndexUnassigned || m_Root->descendantCount == 0)
        return 0;
    return m_Root->typeIndex + m_Root->descendantCount - 1;
}

// The table grows and never shrinks here. Growth may move the entries, so a pointer from EntryFor
// must not be kept across another call that can enlarge the table.
void MessageHandlerTable::EnsureEntries(uint32_t lastTypeIndex)
{
    const uint32_t last = std::max(lastTypeIndex, RootLastTypeIndex());
    if (m_Entries.size() < size_t(last) + 1)
        m_Entries.resize(size_t(last) + 1);
}

MessageHandlerTable::Entry* MessageHandlerTable::EntryFor(const TypeRecord* classType, const char* operation)
{
    if (classType == nullptr || classType->typeIndex == kTypeIndexUnassigned || classType->typeIndex >= TypeRegistry::kMaxTypeIndices)
    {
        MORIX_LOG_ERROR("%s: the class %s has no type index", operation, classType != nullptr ? classType->className : "null");
        return nullptr;
    }
    EnsureEntries(classType->typeIndex);
    if (m_Entries.size() <= classType->typeIndex)
        return nullptr;
    return &m_Entries[classType->typeIndex];
}

// Registering the same class and message again replaces the earlier pair. A null handler counts as
// none, so BuildMessageMask may fill the slot from an ancestor.
void MessageHandlerTable::RegisterHandler(const TypeRecord* classType, const MessageId& message, Handler handler,
                                          const TypeRecord* parameterType)
{
    // An index of -1 would turn into a huge size_t in the cast below.
    if (message.messageIndex < 0)
    {
        MORIX_LOG_ERROR("RegisterHandler: the message %s has no index yet", message.messageName);
        return;
    }
    Entry* entry = EntryFor(classType, "RegisterHandler");
    if (entry == nullptr)
        return;
    const size_t index = static_cast<size_t>(message.messageIndex);
    if (entry->handlers.size() <= index)
        entry->handlers.resize_initialized(index + 1, nullptr);
    if (entry->parameterTypes.size() <= index)
        entry->parameterTypes.resize_initialized(index + 1, nullptr);
    entry->handlers[index] = handler;
    entry->parameterTypes[index] = parameterType;
}

void MessageHandlerTable::RegisterFallbackHandler(const TypeRecord* classType, Handler fallback, Acceptor acceptor)
{
    Entry* entry = EntryFor(classType, "RegisterFallbackHandler");
    if (entry == nullptr)
        return;
    entry->fallback = fallback;
    entry->acceptor = acceptor;
}

void MessageHandlerTable::BuildMessageMask()
{
    if (m_Messages == nullptr || m_Registry == nullptr)
    {
        MORIX_LOG_ERROR("BuildMessageMask called before the message table was initialised");
        return;
    }
    // Covers the root's whole subtree, so that classes that registered nothing also get an entry
    // to inherit into.
    EnsureEntries(0);

    for (uint32_t t = 0; t < m_Entries.size(); ++t)
    {
        const TypeRecord* record = m_Registry->GetTypeByIndex(t);
        if (record == nullptr)
            continue;
        Entry& entry = m_Entries[t];
        // The walk starts at the direct base and fills only empty slots, which makes the nearest
        // definition win. If a class has none, its base has hB and the base above has hA, the
        // class gets hB and hA is skipped.
        for (const TypeRecord* ancestor = record->base; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (ancestor->typeIndex >= m_Entries.size() || ancestor->typeIndex == t)
                continue;
            const Entry& inherited = m_Entries[ancestor->typeIndex];
            const size_t length = std::max(entry.handlers.size(), inherited.handlers.size());
            entry.handlers.resize_initialized(length, nullptr);
            entry.parameterTypes.resize_initialized(std::max(length, entry.parameterTypes.size()), nullptr);
            for (size_t m = 0; m < inherited.handlers.size(); ++m)
            {
                if (entry.handlers[m] != nullptr || inherited.handlers[m] == nullptr)
                    continue;
                entry.handlers[m] = inherited.handlers[m];
                entry.parameterTypes[m] = m < inherited.parameterTypes.size() ? inherited.parameterTypes[m] : nullptr;
            }
            if (entry.fallback == nullptr)
                entry.fallback = inherited.fallback;
        }
    }

    m_TypeCount = static_cast<uint32_t>(m_Entries.size());
    m_MessageCount = static_cast<uint32_t>(m_Messages->size());
    // Widened to 64 bits before multiplying so that the product cannot wrap. The word count rounds
    // up: 10 types and 7 messages need 70 bits and therefore 3 words.
    const uint64_t bitCount = uint64_t(m_TypeCount) * m_MessageCount;
    m_Mask.clear();
    m_Mask.resize_initialized(static_cast<size_t>((bitCount + 31) / 32), 0u);

    for (uint32_t t = 0; t < m_TypeCount; ++t)
    {
        const Entry& entry = m_Entries[t];
        for (uint32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageId* message = (*m_Messages)[m];
            const bool specific = m < entry.handlers.size() && entry.handlers[m] != nullptr;
            const bool handles = specific || (entry.fallback != nullptr && HasAnyFlag(message->options, kMessageForScripts));
            if (!handles)
                continue;
            // A null expected type means no check. On a mismatch the bit stays clear, so
            // HasHandler reports false for the pair.
            const TypeRecord* expected = m < entry.parameterTypes.size() ? entry.parameterTypes[m] : nullptr;
            if (expected != nullptr && expected != message->parameterType)
            {
                LogError(FormatString("The message: %s in the class with type index: %d uses a parameter type that is different from the "
                                      "message's parameter type: %s != %s.",
                                      message->messageName, static_cast<int>(t), expected->className,
                                      message->parameterType != nullptr ? message->parameterType->className : "null"));
                continue;
            }
            // Each message owns a row of m_TypeCount bits. With 10 types, type 4 and message 3
            // give bit 34, which is bit 2 of word 1.
            const uint64_t bit = uint64_t(t) + uint64_t(m) * m_TypeCount;
            m_Mask[static_cast<size_t>(bit / 32)] |= 1u << (bit % 32);
        }
    }
}

// The counts are those of the last BuildMessageMask. They are zero before it and after Clear, so
// the answer is then false without touching the mask.
bool MessageHandlerTable::HasHandler(uint32_t typeIndex, int messageIndex) const
{
    if (typeIndex >= m_TypeCount || messageIndex < 0 || static_cast<uint32_t>(messageIndex) >= m_MessageCount)
        return false;
    const uint64_t bit = uint64_t(typeIndex) + uint64_t(messageIndex) * m_TypeCount;
    return (m_Mask[static_cast<size_t>(bit / 32)] >> (bit % 32)) & 1u;
}

// Neither the mask nor the message's options are consulted: a fallback gets whatever index has no
// specific handler, so the caller has to decide beforehand whether to send.
void MessageHandlerTable::InvokeHandler(uint32_t typeIndex, Object* component, int messageIndex, const MessageData& data) const
{
    if (typeIndex >= m_Entries.size() || messageIndex < 0)
        return;
    const Entry& entry = m_Entries[typeIndex];
    const size_t index = static_cast<size_t>(messageIndex);
    if (index < entry.handlers.size() && entry.handlers[index] != nullptr)
        entry.handlers[index](component, messageIndex, data);
    else if (entry.fallback != nullptr)
        entry.fallback(component, messageIndex, data);
}

// Answers for one component where HasHandler answers for a class. The acceptor runs with an empty
// MessageData, so it can judge by the component and the message index but not by the argument.
bool MessageHandlerTable::WillHandle(Object* component, uint32_t typeIndex, const MessageId& message) const
{
    if (typeIndex >= m_Entries.size() || message.messageIndex < 0)
        return false;
    const Entry& entry = m_Entries[typeIndex];
    const size_t index = static_cast<size_t>(message.messageIndex);
    if (index < entry.handlers.size() && entry.handlers[index] != nullptr)
        return true;
    if (entry.fallback == nullptr || !HasAnyFlag(message.options, kMessageForScripts))
        return false;
    // A fallback without an acceptor takes every message it is offered.
    return entry.acceptor == nullptr || entry.acceptor(component, message.messageIndex, MessageData{});
}

// With zero counts and no entries, the queries return false and InvokeHandler does nothing.
void MessageHandlerTable::Clear()
{
    m_Root = nullptr;
    m_Mask.clear();
    m_Mask.shrink_to_fit();
    m_Entries.clear();
    m_Entries.shrink_to_fit();
    m_TypeCount = 0;
    m_MessageCount = 0;
}

MessageHandlerTable& GetMessageHandlerTable() { return *s_MessageHandlerTable.Get(); }
MessageHandlerTable* GetMessageHandlerTablePtr() { return s_MessageHandlerTable.Get(); }
} // namespace morix
