#pragma once
// The message handler table: per class (type index) and message (message index) the native
// handler and the parameter type it expects, a fallback handler for script components, and
// after BuildMessageMask one bit per (type index, message index) saying whether components
// of that class handle the message. Handlers are inherited down the class tree; the nearest
// definition wins.
//
// Start-up order: type indices, Initialize (message indices), the classes' InitializeClass
// callbacks (RegisterHandler), their PostInitializeClass callbacks, BuildMessageMask. Main
// thread only; after BuildMessageMask the table is only read.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
class TypeRegistry;

class MessageHandlerTable
{
public:
    using Handler = void (*)(Object* component, int messageIndex, const MessageData& data);
    using Acceptor = bool (*)(Object* component, int messageIndex, const MessageData& data);

    MessageHandlerTable();
    ~MessageHandlerTable();
    MessageHandlerTable(const MessageHandlerTable&) = delete;
    MessageHandlerTable& operator=(const MessageHandlerTable&) = delete;

    // Stores the root and gives the process's registered messages their indices.
    void Initialize(const TypeRecord* root);
    // The same over a private message list and class registry (both must outlive the table's use).
    void Initialize(const TypeRecord* root, dynamic_array<MessageId*>& messages, const TypeRegistry& registry);

    void RegisterHandler(const TypeRecord* classType, const MessageId& message, Handler handler, const TypeRecord* parameterType);
    void RegisterFallbackHandler(const TypeRecord* classType, Handler fallback, Acceptor acceptor);
    void BuildMessageMask();

    bool HasHandler(uint32_t typeIndex, int messageIndex) const;
    void InvokeHandler(uint32_t typeIndex, Object* component, int messageIndex, const MessageData& data) const;
    bool WillHandle(Object* component, uint32_t typeIndex, const MessageId& message) const;
    void Clear();

    uint32_t GetTypeCount() const { return m_TypeCount; }
    uint32_t GetMessageCount() const { return m_MessageCount; }
    int GetTrackedMessageCount() const { return m_TrackedMessageCount; }
    const uint32_t* GetMaskWords() const { return m_Mask.data(); }

private:
    struct Entry
    {
        static constexpr bool kTriviallyRelocatable = true;
        dynamic_array<Handler> handlers{kMemPermanent};
        dynamic_array<const TypeRecord*> parameterTypes{kMemPermanent};
        Handler fallback = nullptr;
        Acceptor acceptor = nullptr;
    };

    Entry* EntryFor(const TypeRecord* classType, const char* operation);
    void EnsureEntries(uint32_t lastTypeIndex);
    uint32_t RootLastTypeIndex() const;

    const TypeRecord* m_Root = nullptr;
    dynamic_array<MessageId*>* m_Messages = nullptr;
    const TypeRegistry* m_Registry = nullptr;
    dynamic_array<Entry> m_Entries{kMemPermanent};
    dynamic_array<uint32_t> m_Mask{kMemPermanent};
    uint32_t m_TypeCount = 0;
    uint32_t m_MessageCount = 0;
    int m_TrackedMessageCount = 0;
};

// The process's table, created by a start-up entry of order 0.
MessageHandlerTable& GetMessageHandlerTable();
MessageHandlerTable* GetMessageHandlerTablePtr();

// Sorts a message list (tracked messages first, then by name) and numbers it, logging
// conflicting definitions; returns the number of tracked messages.
int AssignMessageIndices(dynamic_array<MessageId*>& messages);
} // namespace morix
