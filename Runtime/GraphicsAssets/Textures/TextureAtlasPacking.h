#pragma once
// Rectangles packed into atlases by one binary space-partition tree per atlas (AtlasNode):
// every leaf is free or used; an item goes into the first free leaf (depth first, first child
// first) that holds it with its padding, splitting that leaf across its longer remaining side.
// A leaf that touches the atlas's far x or y edge needs no padding against that edge.
//
// An inner node made by a split keeps bounds over the free leaves below it (the largest width,
// height and area, each with the fit's half-pixel tolerance, and the smallest extent of a leaf
// spanning the atlas across or down, which an oversized item could be scaled into), so an
// insertion passes over subtrees without a leaf the item could fit; a node given children by
// hand has no bounds and is always walked.
//
// A node given a pool makes its children from that pool, and they from it in turn: one packing's
// nodes then sit together in a few large blocks, wherever the heap's free blocks happen to lie.
//
// The rectangle functions run on any thread and keep nothing; the texture packing works on
// textures and belongs to the main thread.

#include <cstdint>
#include <limits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Memory/FixedBlockPool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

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
    // Over the free leaves below an inner node; infinite (never passed over) until a split sets them.
    float freeWidth = kUnbounded;
    float freeHeight = kUnbounded;
    // The largest (width + 0.5) x (height + 0.5) of one leaf: both extents fit in the same leaf.
    float freeArea = kUnbounded;
    float spanWidth = kUnbounded;
    float spanHeight = kUnbounded;
    // Where this node's children come from and go back to; null for the heap.
    FixedBlockPool* pool = nullptr;

    ~AtlasNode() { DeleteChildren(); }
    void DeleteChildren();
    void Reset();
    // Prepares a pool to hold nodes.
    static void InitPool(FixedBlockPool& pool);

    // The leaf the item went into, or null. With allowScale the size may be scaled down in
    // place (a leaf spanning the atlas in a direction the item is too large for).
    static AtlasNode* Insert(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY);
    // Only for a free leaf.
    static AtlasNode* PlaceInLeaf(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY);

private:
    static constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    // True when no leaf below this inner node can take the item (whatever the padding) and none
    // would scale it, so skipping the subtree changes nothing.
    bool HoldsNoFit(float w, float h, bool allowScale) const;
    // The bounds from the two children, after an insertion below.
    void RefreshFreeBounds();
};

// Places every size (scaled down in place when larger than an atlas) into as many atlases of
// the given size as needed, in input order; outputs are resized to the number of sizes. False
// for a negative padding or atlas size, or when cancel becomes set; an empty list succeeds and
// leaves the outputs untouched.
bool PackRectanglesIntoAtlases(Vector2f* sizes, int32_t count, int32_t atlasWidth, int32_t atlasHeight, dynamic_array<Vector2f>& outPositions,
                               dynamic_array<int32_t>& outAtlasIndices, int32_t& outAtlasCount, float padding, const bool* cancel);

// The three orders PackTextureAtlas tries, in turn.
enum class PackOrder : int32_t
{
    ByArea = 0,
    ByWidth = 1,
    ByHeight = 2,
};

// Copies the distinct textures into one power-of-two atlas of at most maxAtlasSize (raised to
// 8) and gives each its rectangle in 0..1 coordinates. Textures too large are halved, then all
// are shrunk to three quarters per pass while they do not fit; false after 100 passes or when
// the atlas cannot be made (the atlas is then unchanged). All-DXT1 inputs give a DXT1 atlas,
// DXT1 with DXT5 a DXT5 one; all-4444 inputs a 4444 one where the device has it; else ARGB32.
bool PackTextureAtlas(Texture2D& atlas, int32_t maxAtlasSize, int32_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding,
                      Texture2DCreationFlags extraFlags);
// Rebuilds the mips of an uncompressed atlas, drops readability when asked and uploads it.
void ApplyPackedAtlas(Texture2D& atlas, bool makeNoLongerReadable);
// Texture2D.PackTextures: null inputs get (0, 0, 0, 0); repeated inputs share one region. The
// device's maximum texture size caps maxAtlasSize. With apply the atlas is finished and
// uploaded. False when the packing fails (rectangles of non-null inputs untouched).
bool PackTextures(Texture2D& atlas, int32_t maxAtlasSize, int32_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding, bool apply,
                  bool makeNoLongerReadable);
} // namespace morix
