#include "Modules/Physics2D/Physics2DMessages.h"

#include "Modules/Physics2D/Colliders/CompositeCollider2D.h"

namespace morix
{
MessageId kOnCompositeColliderAddedMessage("OnCompositeColliderAdded", kMessageOptionNone, &CompositeCollider2D::s_TypeRecord);
MessageId kOnCompositeColliderRemovedMessage("OnCompositeColliderRemoved", kMessageOptionNone, &CompositeCollider2D::s_TypeRecord);
} // namespace morix
