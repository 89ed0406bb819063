#pragma once
// One node of a list that culling walks: the renderer with the settings the node tests read
// beside it, and (in parallel arrays) its world bounds and visibility byte. The renderer keeps
// its node's fields current while it is in the scene.
//
// The last word carries the LOD group index in bits 0-27 and, in its top byte, the flag byte
// the node tests read: bit 4 the game object handles "OnWillRenderObject", bit 5 the node
// awaits deletion, bits 6-7 the shadow-casting mode. Writers change only their own bits.

#include <cstdint>

namespace morix
{
class RendererCore;
enum ShadowCastingMode : uint8_t;

enum SceneNodeFlags : uint8_t
{
    kSceneNodeWillRenderObject = 0x10,
    kSceneNodeRemovalPending = 0x20,
    kSceneNodeShadowModeMask = 0xC0,
};
constexpr int kSceneNodeShadowModeShift = 6;
constexpr uint32_t kSceneNodeLODGroupMask = 0x0FFFFFFFu;
constexpr uint64_t kSceneNodeDefaultSceneMask = 0x8000000000000000ull;

struct RenderableSceneNode
{
    uint64_t sceneCullingMask = kSceneNodeDefaultSceneMask;
    RendererCore* renderer = nullptr;
    int32_t layer = 0;
    int32_t occlusionIndex = -1;
    uint16_t lodDataSetIndex = 0;
    uint16_t dynamicOccludee = 1;
    uint8_t lodMask = 0;
    uint8_t spare[3] = {};
    uint32_t lodWord = 0;

    uint8_t GetFlagByte() const { return static_cast<uint8_t>(lodWord >> 24); }
    void SetFlagBits(uint8_t bits, bool on)
    {
        const uint32_t mask = static_cast<uint32_t>(bits) << 24;
        lodWord = on ? (lodWord | mask) : (lodWord & ~mask);
    }
    bool IsRemovalPending() const { return (GetFlagByte() & kSceneNodeRemovalPending) != 0; }
    void SetShadowCastingMode(ShadowCastingMode mode)
    {
        lodWord = (lodWord & ~(uint32_t(kSceneNodeShadowModeMask) << 24)) | ((mode & 3u) << 30);
    }
    uint32_t GetShadowCastingMode() const { return lodWord >> 30; }
    uint32_t GetLODGroupIndex() const { return lodWord & kSceneNodeLODGroupMask; }
    // The top four bits stay.
    void SetLODGroupIndex(uint32_t index) { lodWord = (lodWord & ~kSceneNodeLODGroupMask) | (index & kSceneNodeLODGroupMask); }
};

// The name the per-camera lists use for the same record.
using SceneNode = RenderableSceneNode;
} // namespace morix
