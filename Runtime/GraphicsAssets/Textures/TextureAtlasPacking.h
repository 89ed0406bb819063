#pragma once
// Rectangles packed into atlases by one binary space-partition tree per atlas (AtlasNode):
// every leaf is free or used; an item goes into the first free leaf (depth first, first child
// first) that holds it with its padding, splitting that leaf across its longer remaining side.
// A leaf that touches the atlas's far x or y edge needs no padding against that edge.
//
// Any thread; the functions keep nothing.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Vector2.h"

namespace morix
{
enum AtlasNodeEdges : int32_t
{
    kAtlasEdgeMinX = 1,
    kAtlasEdgeMaxX = 2,
    kAtlasEdgeMinY = 4,
    kAtlasEdgeMaxY = 8,
    kAtlasEdgeAll = 15,
};

struct AtlasNode
{
    AtlasNode* first = nullptr;
    AtlasNode* second = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool used = false;
    int32_t edges = 0;

    ~AtlasNode() { DeleteChildren(); }
    void DeleteChildren();
    void Reset();

    // The leaf the item went into, or null. With allowScale the size may be scaled down in
    // place (a leaf spanning the atlas in a direction the item is too large for).
    static AtlasNode* Insert(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY);
    // Only for a free leaf.
    static AtlasNode* PlaceInLeaf(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY);
};

// Places every size (scaled down in place when larger than an atlas) into as many atlases of
// the given size as needed, in input order; outputs are resized to the number of sizes. False
// for a negative padding or atlas size, or when cancel becomes set; an empty list succeeds and
// leaves the outputs untouched.
bool PackRectanglesIntoAtlases(Vector2f* sizes, int32_t count, int32_t atlasWidth, int32_t atlasHeight, dynamic_array<Vector2f>& outPositions,
                               dynamic_array<int32_t>& outAtlasIndices, int32_t& outAtlasCount, float padding, const bool* cancel);
} // namespace morix
