#pragma once
// A listed scene's cube room ("cubemap"), which a capture camera renders into the cube its sky shows.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A room of six walls, the box from (-1, -1, -1) to (1, 1, 1) seen from inside, each wall one
// white texel times its colour (walls in the order +x, -x, +y, -y, +z, -z), on a layer of its
// own: a capture camera at capturePosition renders them into a cube render texture of size
// texels a face, once, and the scene's camera, which does not see the layer, clears to that
// cube as its sky.
struct ListedCubemap final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kCubemap;

    Vector3f capturePosition;
    int32_t size = 64;
    int32_t layer = 8;
    ColorRGBA walls[6];
};
} // namespace morix
