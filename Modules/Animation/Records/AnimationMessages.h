#pragma once
// The messages the animation module sends.

namespace morix
{
class MessageId;

// "OnDidDeleteMotion", no parameter: an Animator's bound motion data went away; its object
// users (ObjectUserList) hear it.
extern MessageId kOnDidDeleteMotionMessage;
// "OnDidModifyMotion", no parameter: a motion's content changed; its users hear it.
extern MessageId kOnDidModifyMotionMessage;
// "OnDidModifyAnimatorController", no parameter: a controller changed or goes away; the objects
// using it hear it.
extern MessageId kOnDidModifyAnimatorControllerMessage;
// "OnDidModifyOverrideClip", no parameter: an override controller's clip table changed.
extern MessageId kOnDidModifyOverrideClipMessage;
// "OnDidModifyAvatar", no parameter: an avatar's blob was replaced, loaded or goes away; the
// objects using it hear it.
extern MessageId kOnDidModifyAvatarMessage;
} // namespace morix
