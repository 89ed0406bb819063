/*
 * Defines the script-visible message descriptor whose argument type is the GameObject type record.
 */
#include "Runtime/SceneContent/GameObjects/ParticleCollisionMessage.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
MessageId kOnParticleCollisionMessage("OnParticleCollision", kMessageForScripts, &GameObject::s_TypeRecord);
} // namespace morix
