#pragma once
// "OnParticleCollision", with the other game object as its argument: a particle system's
// collision module and a legacy particle collider send it to their game object and to the one
// hit. Defined here, below both particle modules, so that they share one descriptor. Main thread.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix
{
extern MessageId kOnParticleCollisionMessage;
} // namespace morix
