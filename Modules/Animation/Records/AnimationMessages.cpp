/*
 * Defines the five message identifiers at namespace scope, each built from its own name string
 * with no options, for senders and receivers to share through the extern declarations.
 */
#include "Modules/Animation/Records/AnimationMessages.h"

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
MessageId kOnDidDeleteMotionMessage("OnDidDeleteMotion", kMessageOptionNone);
MessageId kOnDidModifyMotionMessage("OnDidModifyMotion", kMessageOptionNone);
MessageId kOnDidModifyAnimatorControllerMessage("OnDidModifyAnimatorController", kMessageOptionNone);
MessageId kOnDidModifyOverrideClipMessage("OnDidModifyOverrideClip", kMessageOptionNone);
MessageId kOnDidModifyAvatarMessage("OnDidModifyAvatar", kMessageOptionNone);
} // namespace morix
