#pragma once
// MessageId: one static descriptor per message sent to the components of a game object.
// Each descriptor made in static storage registers a start-up entry that appends it to the
// process's registered-message list; MessageHandlerTable::Initialize then sorts the list
// and gives every descriptor its index (-1 until then).
//
// Descriptors are made before main (or, for private lists, anywhere); the list is read on
// the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Startup/RegistrationSource.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum MessageOptions : uint32_t
{
    kMessageOptionNone = 0,
    kMessageForScripts = 1,          // delivered to script components' fallback handler
    kMessageSkipDisabledScripts = 4, // disabled script components do not receive it
    kMessageTracked = 8,             // tracked in the game object's supported-messages mask
};
MORIX_ENUM_FLAGS(MessageOptions);

class MessageId
{
public:
    // For descriptors kept in private lists: nothing is registered.
    struct UnlistedTag
    {
    };

    // The start-up entry records the file the descriptor is defined in.
    MessageId(const char* name, MessageOptions options, const TypeRecord* parameterType = nullptr,
              const char* scriptParameterTypeName = nullptr, RegistrationSource source = RegistrationSource());
    MessageId(UnlistedTag, const char* name, MessageOptions options, const TypeRecord* parameterType = nullptr,
              const char* scriptParameterTypeName = nullptr);
    MessageId(const MessageId&) = delete;
    MessageId& operator=(const MessageId&) = delete;

    const char* messageName;
    const char* scriptParameterTypeName;
    const TypeRecord* parameterType;
    MessageOptions options;
    int32_t messageIndex;
};

// The argument passed with every send: the parameter's type, the value (the object pointer
// for class parameters, else a pointer to or the bits of the value) and a spare word.
struct MessageData
{
    const TypeRecord* parameterType = nullptr;
    intptr_t value = 0;
    intptr_t extra = 0;
};

// The process's registered-message list, in registration order until the index
// assignment sorts it; empty before start-up.
dynamic_array<MessageId*>& GetRegisteredMessages();
// Valid after the index assignment; null for a bad index.
MessageId* GetMessageByIndex(int index);
int GetTrackedMessageCount();
void SetTrackedMessageCount(int count);
} // namespace morix
