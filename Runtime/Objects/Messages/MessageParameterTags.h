#pragma once
// Parameter tags of messages whose data is no engine class and no pseudo type of the type
// registry. They are never registered, so they keep the registry's default record
// ("[UNREGISTERED]", persistent class ID -1) and are compared by identity only. What the value
// word carries is an agreement between the sending and the handling modules:
//
//   kSpriteTilingPropertyTag   a pointer to a record of a sprite's tiling values
//   kControllerColliderHitTag  value 0; the script-object word carries the script's hit object
//   kTilemapChangeFlagsTag     an int bit set naming what changed in a tilemap
//   kTileChangeDataTag         a pointer to four int32s: the cell's x, y, z and a value
//
// Any thread may read them; nothing writes them.

#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
extern TypeRecord kSpriteTilingPropertyTag;
extern TypeRecord kControllerColliderHitTag;
extern TypeRecord kTilemapChangeFlagsTag;
extern TypeRecord kTileChangeDataTag;
} // namespace morix
