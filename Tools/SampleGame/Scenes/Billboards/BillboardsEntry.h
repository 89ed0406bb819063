#pragma once
// A listed scene's billboards ("billboards", of the geometry "billboardAsset").
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The listed scenes' billboard geometry: the quad from (-0.5, 0) to (0.5, 1), two triangles,
// of the asset's width and height above its bottom.
struct ListedBillboardAsset
{
    float width = 1.0f;
    float height = 1.0f;
    float bottom = 0.0f;
};

// One billboard of that asset: its renderer's place, its x and y scales, its material's colour.
struct ListedBillboard
{
    Vector3f position;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    ColorRGBA color;
};

struct ListedBillboards final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kBillboards;

    ListedBillboardAsset asset;
    std::vector<ListedBillboard> billboards;
};
} // namespace morix
