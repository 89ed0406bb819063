#pragma once
// One node of the renderable scene: the plain record culling jobs test, beside a parallel
// array of world AABBs. The fields are in their fixed order; the renderer keeps them current
// while it is in the scene. The last word packs the LOD group index (bits 0-27, 0 = in no
// group), the "OnWillRenderObject" handler bit (28), the removed bit (29, awaiting deletion)
// and the shadow casting mode (30-31); its top byte is the node's flag byte. Every writer
// changes only its own bits of that word.
//
// Threads: written on the main thread; read by culling jobs while the scene cannot change.

#include <cstdint>

namespace morix
{
class RendererCore;

enum class NodeShadowMode : uint8_t
{
    Off = 0,
    On = 1,
    TwoSided = 2,
    ShadowsOnly = 3,
};

struct RenderableSceneNode
{
    static constexpr uint64_t kDefaultSceneMask = 0x8000000000000000ull;
    static constexpr uint32_t kLODGroupIndexMask = 0x0FFFFFFFu;
    static constexpr uint32_t kWillRenderObjectBit = 1u << 28;
    static constexpr uint32_t kRemovedBit = 1u << 29;
    static constexpr uint32_t kShadowModeShift = 30;
    static constexpr uint32_t kShadowModeMask = 3u << kShadowModeShift;
    // The same bits seen in the flag byte (the word's top byte).
    static constexpr uint8_t kFlagWillRenderObject = 0x10;
    static constexpr uint8_t kFlagRemoved = 0x20;
    static constexpr uint8_t kFlagShadowsOnly = 0xC0;

    uint64_t sceneMask = kDefaultSceneMask;
    RendererCore* renderer = nullptr;
    int32_t layer = 0;
    int32_t occlusionIndex = -1;
    uint16_t lodSetIndex = 0;
    uint16_t dynamicOccludee = 1;
    uint8_t lodMask = 0;
    uint8_t reserved[3] = {0, 0, 0};
    uint32_t flags = 0;

    uint8_t GetFlagByte() const { return static_cast<uint8_t>(flags >> 24); }
    uint32_t GetLODGroupIndex() const { return flags & kLODGroupIndexMask; }
    bool HasWillRenderObjectHandler() const { return (flags & kWillRenderObjectBit) != 0; }
    bool IsRemoved() const { return (flags & kRemovedBit) != 0; }
    NodeShadowMode GetShadowMode() const { return static_cast<NodeShadowMode>(flags >> kShadowModeShift); }
    // Shadows-only nodes cast shadows and are never in a camera's visible lists.
    bool IsShadowsOnly() const { return GetFlagByte() >= kFlagShadowsOnly; }

    void SetLODGroupIndex(uint32_t index) { flags = (flags & ~kLODGroupIndexMask) | (index & kLODGroupIndexMask); }
    void SetWillRenderObjectHandler(bool present) { SetBit(kWillRenderObjectBit, present); }
    void SetRemoved(bool removed) { SetBit(kRemovedBit, removed); }
    void SetShadowMode(NodeShadowMode mode)
    {
        flags = (flags & ~kShadowModeMask) | (static_cast<uint32_t>(mode) << kShadowModeShift);
    }

private:
    void SetBit(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};
static_assert(sizeof(RenderableSceneNode) == 40, "nodes are plain 40-byte records");
} // namespace morix
