/*
 * Defines the one message id that senders and handlers of motion deletion share.
 */
#include "Modules/Animation/Assets/AnimationMessages.h"

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
MessageId kOnDidDeleteMotionMessage("OnDidDeleteMotion", kMessageOptionNone);
} // namespace morix
