#pragma once
// The messages of the player's pause, focus and quit: scripts receive them through methods of
// these names. Pause and focus carry a bool.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
extern MessageId kOnApplicationFocusMessage; // "OnApplicationFocus", bool
extern MessageId kOnApplicationPauseMessage; // "OnApplicationPause", bool
extern MessageId kOnApplicationQuitMessage;  // "OnApplicationQuit", no parameter
} // namespace morix
