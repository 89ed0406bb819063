#pragma once
// The network events that scripts hear about ("OnConnectedToServer", "OnFailedToConnect" and
// the rest) go to every active game object, with no argument or with one 32-bit code.
//
// Threads: main thread only.

#include <cstdint>

namespace morix
{
class MessageId;

// Sends the message without an argument to every game object that is active when its turn
// comes (the game objects are listed before the first is told).
void NotifyAllGameObjects(const MessageId& message);
// The same with the code as the message's 32-bit integer argument.
void NotifyAllGameObjectsWithCode(const MessageId& message, int32_t code);
} // namespace morix
