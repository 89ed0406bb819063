#pragma once
// One entry of a list that culling walks: the renderer with the settings the cull reads
// beside it, and (in a parallel array) its world bounds.

#include <cstdint>

namespace morix
{
class RendererCore;

struct SceneNode
{
    RendererCore* renderer = nullptr;
    uint64_t sceneCullingMask = 0;
    uint32_t layer = 0;
    uint32_t lodIndexMask = 0;
    uint8_t disable = 0;
};
} // namespace morix
