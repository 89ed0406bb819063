#include "Runtime/LegacyNetworking/NetworkNotifications.h"

#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"

namespace morix
{
void NotifyAllGameObjects(const MessageId& message) { SendMessageToAllActiveGameObjects(message, MessageData{}); }

void NotifyAllGameObjectsWithCode(const MessageId& message, int32_t code)
{
    // The code travels as the bits of the value, as integer arguments do.
    SendMessageToAllActiveGameObjects(message, MessageData{&pseudo_types::kInt, static_cast<intptr_t>(code), 0});
}
} // namespace morix
