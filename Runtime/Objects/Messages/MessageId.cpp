/*
 * Keeps the process's list of message descriptors and the count of tracked ones. A listed
 * descriptor registers a start-up entry with its own address as user data, and when that entry
 * runs, AppendDescriptor pushes the pointer. The list does not own the descriptors; clean-up
 * deletes the list and resets the count.
 */
#include "Runtime/Objects/Messages/MessageId.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
dynamic_array<MessageId*>* s_RegisteredMessages = nullptr;
int s_TrackedMessageCount = 0;

void CreateRegisteredMessages(void*)
{
    if (s_RegisteredMessages == nullptr)
        s_RegisteredMessages = MORIX_NEW(dynamic_array<MessageId*>, kMemPermanent, kMemDynamicArray);
}

void DestroyRegisteredMessages(void*)
{
    MORIX_DELETE(s_RegisteredMessages, kMemPermanent);
    s_RegisteredMessages = nullptr;
    s_TrackedMessageCount = 0;
}

RegisterRuntimeInitializeAndCleanup s_RegisteredMessagesEntry(CreateRegisteredMessages, DestroyRegisteredMessages,
                                                              kRuntimeInitializeOrderRegistries);

void AppendDescriptor(void* userData)
{
    // Makes the list if it does not exist yet, so an append does not depend on the creating entry
    // having run.
    CreateRegisteredMessages(nullptr);
    if (s_RegisteredMessages != nullptr)
        s_RegisteredMessages->push_back(static_cast<MessageId*>(userData));
}

// Individual removal is not needed, because DestroyRegisteredMessages drops the list whole.
void ForgetDescriptor(void*) {}

dynamic_array<MessageId*>& EmptyList()
{
    static dynamic_array<MessageId*> s_Empty(kMemDynamicArray);
    // Cleared on each call, so nothing a caller added earlier is seen by the next one.
    s_Empty.clear();
    return s_Empty;
}
} // namespace

MessageId::MessageId(const char* name, MessageOptions options_, const TypeRecord* parameterType_, const char* scriptParameterTypeName_,
                     RegistrationSource source)
    : MessageId(UnlistedTag{}, name, options_, parameterType_, scriptParameterTypeName_)
{
    // The entry holds this address until start-up runs it, so a listed descriptor must stay alive
    // and in place.
    RegisterRuntimeInitializeAndCleanup::Register(AppendDescriptor, ForgetDescriptor, kRuntimeInitializeOrderDefault, this, source);
}

MessageId::MessageId(UnlistedTag, const char* name, MessageOptions options_, const TypeRecord* parameterType_,
                     const char* scriptParameterTypeName_)
    : messageName(name)
    , scriptParameterTypeName(scriptParameterTypeName_)
    , parameterType(parameterType_)
    , options(options_)
    , messageIndex(-1)
{
}

dynamic_array<MessageId*>& GetRegisteredMessages() { return s_RegisteredMessages != nullptr ? *s_RegisteredMessages : EmptyList(); }

MessageId* GetMessageByIndex(int index)
{
    dynamic_array<MessageId*>& messages = GetRegisteredMessages();
    if (index < 0 || static_cast<size_t>(index) >= messages.size())
    {
        MORIX_LOG_ERROR("Message index %d is out of range (%zu messages)", index, messages.size());
        return nullptr;
    }
    return messages[index];
}

int GetTrackedMessageCount() { return s_TrackedMessageCount; }
void SetTrackedMessageCount(int count) { s_TrackedMessageCount = count; }
} // namespace morix
