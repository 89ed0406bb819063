#pragma once
// The messages the animation module sends.

namespace morix
{
class MessageId;

// "OnDidDeleteMotion", no parameter: an Animator's bound motion data went away; its object
// users (ObjectUserList) hear it.
extern MessageId kOnDidDeleteMotionMessage;
} // namespace morix
