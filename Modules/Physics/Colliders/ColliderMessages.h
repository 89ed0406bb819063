#pragma once
// The trigger messages: their parameter is the other collider.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
extern MessageId kOnTriggerStayMessage;  // tracked; the other collider
extern MessageId kOnTriggerEnterMessage; // the other collider
extern MessageId kOnTriggerExitMessage;  // the other collider
} // namespace morix
