/*
 * Gives the parameter tags their storage; each one's address is its identity.
 */
#include "Runtime/Objects/Messages/MessageParameterTags.h"

namespace morix
{
TypeRecord kSpriteTilingPropertyTag;
TypeRecord kControllerColliderHitTag;
TypeRecord kTilemapChangeFlagsTag;
TypeRecord kTileChangeDataTag;
} // namespace morix
