/*
 * Writes a tile blob that consists of a header and nothing else.
 */
#include "Modules/AI/NavMesh/Common/HeaderOnlyTile.h"

#include <cstring>

#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
void MakeHeaderOnlyTile(dynamic_array<uint8_t>& output, int32_t tileX, int32_t tileY, int32_t agentTypeID)
{
    // The thirteen words without an initialiser become 0, so every count in the header is 0.
    const int32_t words[18] = {int32_t(kNavMeshTileMagic), int32_t(kNavMeshTileVersion), tileX, tileY, agentTypeID};
    static_assert(sizeof(words) == sizeof(NavMeshTileHeader), "the header is eighteen words");
    output.resize_uninitialized(sizeof(words));
    if (output.size() == sizeof(words))
        std::memcpy(output.data(), words, sizeof(words));
}
} // namespace morix
