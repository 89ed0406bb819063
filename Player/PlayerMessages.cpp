/*
 * Defines the player's three script messages; pause and focus name bool as their parameter type,
 * quit names none.
 */
#include "Player/PlayerMessages.h"

#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
MessageId kOnApplicationFocusMessage("OnApplicationFocus", kMessageForScripts, &pseudo_types::kBool);
MessageId kOnApplicationPauseMessage("OnApplicationPause", kMessageForScripts, &pseudo_types::kBool);
MessageId kOnApplicationQuitMessage("OnApplicationQuit", kMessageForScripts);
} // namespace morix
