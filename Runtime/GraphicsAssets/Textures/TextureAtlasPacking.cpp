/*
 * Packs rectangles and textures into atlases with a binary tree: a node with children is a region
 * cut in two, and a leaf is free or taken by one item. PackRectanglesIntoAtlases opens as many
 * atlases as the items need and scales oversized ones. PackTextureAtlas fits everything into one
 * atlas: it tries several orders, enlarges the atlas up to its limit, then shrinks the textures,
 * and finally copies pixels or compressed blocks. PackTextures wraps it, skipping null entries and
 * packing repeated ones once. Nodes of a tree come from a FixedBlockPool that must outlive them.
 */
#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// Null when the pool has no block left and may not or cannot grow.
AtlasNode* NewNode(FixedBlockPool* pool)
{
    // Without a pool the node comes from the general heap. A pooled node records its pool, which
    // tells DeleteNode how to release it and lets PlaceInLeaf take the children from the same
    // place.
    if (pool == nullptr)
        return MORIX_NEW(AtlasNode, kMemTexture);
    void* block = pool->AllocateBlock();
    if (block == nullptr)
        return nullptr;
    AtlasNode* node = new (block) AtlasNode();
    node->pool = pool;
    return node;
}

void DeleteNode(AtlasNode* node)
{
    if (node == nullptr)
        return;
    // The pool pointer is copied out before the destructor runs, because the node may not be read
    // afterwards. A node built by placement new needs the explicit destructor call before its
    // block is returned.
    if (FixedBlockPool* pool = node->pool)
    {
        node->~AtlasNode();
        pool->Free(node);
    }
    else
        MORIX_DELETE(node, kMemTexture);
}

// c rounded up to a multiple of 4 from its integer part.
float AlignedCut(float c)
{
    // Adding 3 and clearing the two low bits gives 13 -> 16 and 16 -> 16. TryLayout is the caller
    // that asks for aligned cuts, and it passes whole sizes and padding, so no fraction is lost
    // there.
    const int32_t whole = static_cast<int32_t>(c);
    return static_cast<float>((whole + 3) & ~3);
}
} // namespace

void AtlasNode::InitPool(FixedBlockPool& pool)
{
    // 64 KiB bubbles: a large packing's tree in a handful of blocks, a small one in one.
    pool.Init(kMemTexture, "AtlasNode", sizeof(AtlasNode), 64 * 1024, alignof(AtlasNode));
}

void AtlasNode::DeleteChildren()
{
    // Either child may be null, which happens when PlaceInLeaf could allocate just one of the two.
    // Clearing the pointers turns the node back into a leaf, since a non-null first is what marks
    // an inner node.
    DeleteNode(first);
    DeleteNode(second);
    first = nullptr;
    second = nullptr;
}

void AtlasNode::Reset()
{
    DeleteChildren();
    x = y = width = height = 0.0f;
    used = false;
    edges = 0;
    // Unbounded values mean that nothing is known yet, so HoldsNoFit rejects nothing on their
    // account. The pool is left as it was, and later children still come from it.
    freeWidth = freeHeight = freeArea = spanWidth = spanHeight = kUnbounded;
}

// A quick refusal for a whole subtree, which saves Insert the walk. True is a firm no; false means
// only that a leaf might fit, because the largest width, height and area may belong to different
// leaves.
bool AtlasNode::HoldsNoFit(float w, float h, bool allowScale) const
{
    // A leaf scales an item larger than the atlas it spans, writing the smaller size back: then
    // every leaf must be tried as the walk would.
    if (allowScale && (w > spanWidth || h > spanHeight))
        return false;
    // A leaf takes at most its extent plus the half-pixel tolerance, with any padding.
    if (w > freeWidth + 0.5f || h > freeHeight + 0.5f)
        return true;
    // The area catches what the extents miss. With free leaves of 10 x 100 and 100 x 10 both
    // extents are 100, but the area bound is 10.5 * 100.5 = 1055.25, so a 50 x 50 item (2500) is
    // refused. The sign tests keep two negative sizes from forming a positive area.
    return w >= 0.0f && h >= 0.0f && w * h > freeArea;
}

// Looks one level down only, as an inner child already holds the summary of its own subtree.
// Refreshing therefore has to go from the bottom up, which Insert does by calling this after its
// recursion returns.
void AtlasNode::RefreshFreeBounds()
{
    // Starting below any size means that a node whose leaves are all taken refuses everything. The
    // spans start unbounded, so without a free spanning leaf the scaling exception in HoldsNoFit
    // does not apply.
    freeWidth = freeHeight = -kUnbounded;
    freeArea = 0.0f;
    spanWidth = spanHeight = kUnbounded;
    for (const AtlasNode* child : {first, second})
    {
        if (child == nullptr)
            continue;
        if (child->first != nullptr)
        {
            freeWidth = std::max(freeWidth, child->freeWidth);
            freeHeight = std::max(freeHeight, child->freeHeight);
            freeArea = std::max(freeArea, child->freeArea);
            spanWidth = std::min(spanWidth, child->spanWidth);
            spanHeight = std::min(spanHeight, child->spanHeight);
        }
        else if (!child->used)
        {
            freeWidth = std::max(freeWidth, child->width);
            freeHeight = std::max(freeHeight, child->height);
            // A leaf with an extent below -0.5 takes nothing: it adds no area.
            freeArea = std::max(freeArea, std::max(child->width + 0.5f, 0.0f) * std::max(child->height + 0.5f, 0.0f));
            // PlaceInLeaf scales on an axis only where the leaf touches both opposite atlas edges,
            // so other leaves do not count. The smallest such extent is kept because it is the
            // first one an item can exceed.
            if ((child->edges & (kAtlasEdgeMinX | kAtlasEdgeMaxX)) == (kAtlasEdgeMinX | kAtlasEdgeMaxX))
                spanWidth = std::min(spanWidth, child->width);
            if ((child->edges & (kAtlasEdgeMinY | kAtlasEdgeMaxY)) == (kAtlasEdgeMinY | kAtlasEdgeMaxY))
                spanHeight = std::min(spanHeight, child->height);
        }
    }
}

// Walks the tree depth first, first child before second, and returns the leaf that took the item
// or null. width and height are in-out: with allowScale a leaf writes the scaled size back, even
// when it then refuses the item, and the walk continues with that size.
AtlasNode* AtlasNode::Insert(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY)
{
    if (node == nullptr)
        return nullptr;
    if (node->first != nullptr)
    {
        if (node->HoldsNoFit(width, height, allowScale))
            return nullptr;
        AtlasNode* placed = Insert(node->first, width, height, alignTo4, allowScale, padX, padY);
        if (placed == nullptr)
            placed = Insert(node->second, width, height, alignTo4, allowScale, padX, padY);
        // A failed walk changed nothing below that could widen the bounds: they stay safe.
        if (placed != nullptr)
            node->RefreshFreeBounds();
        return placed;
    }
    if (node->used)
        return nullptr;
    return PlaceInLeaf(node, width, height, alignTo4, allowScale, padX, padY);
}

// Tries one free leaf: scale if allowed, test the fit with padding, then take the leaf whole or
// cut it and continue in the first child. A null result leaves the leaf free.
AtlasNode* AtlasNode::PlaceInLeaf(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY)
{
    float w = width;
    float h = height;
    if (allowScale)
    {
        // Scaling needs a leaf as wide or as high as the atlas; in a narrower one the item may
        // still fit elsewhere at full size. One factor serves both axes to keep the proportions:
        // 200 x 50 in a 100 x 100 root gives min(0.5, 1) and becomes 100 x 25.
        const bool spansX = (node->edges & kAtlasEdgeMinX) != 0 && (node->edges & kAtlasEdgeMaxX) != 0;
        const bool spansY = (node->edges & kAtlasEdgeMinY) != 0 && (node->edges & kAtlasEdgeMaxY) != 0;
        const float sx = spansX && w > node->width ? node->width / w : 1.0f;
        const float sy = spansY && h > node->height ? node->height / h : 1.0f;
        const float scale = std::min(sx, sy);
        w *= scale;
        h *= scale;
        width = w;
        height = h;
    }
    // The half pixel of tolerance absorbs rounding in float positions. HoldsNoFit uses the same
    // 0.5, and the two must agree or it would refuse subtrees that still have a place.
    bool tooWide = w > node->width - padX + 0.5f;
    const bool tooTall = h > node->height - padY + 0.5f;
    // At the atlas's far edge there is no neighbour to keep away from, so the padding may shrink
    // to what is left. With a leaf of 100, an item of 99 and padding 2, 99 > 98.5 fails at first,
    // then passes with padding 1.
    if (tooWide && (node->edges & kAtlasEdgeMaxX) != 0 && node->width >= w)
    {
        padX = node->width - w;
        tooWide = false;
    }
    if (tooTall)
    {
        if ((node->edges & kAtlasEdgeMaxY) != 0 && node->height >= h)
            padY = node->height - h;
        else
            return nullptr;
    }
    if (tooWide)
        return nullptr;

    // A remainder of at most twice the padding is not worth a cut: with padding 2, an item of 97
    // in a leaf of 100 leaves 3 <= 4. The small constant takes over when the padding is 0, so that
    // rounding errors do not produce sliver leaves. Both axes must pass.
    const float remW = node->width - w;
    const float remH = node->height - h;
    if (remW <= std::max(2.0f * padX, 0.00001f) && remH <= std::max(2.0f * padY, 0.00001f))
    {
        node->used = true;
        return node;
    }
    // With aligned cuts a remainder under 4 on both axes could not hold a 4 x 4 block, so the leaf
    // is taken whole.
    if (alignTo4 && remW < 4.0f && remH < 4.0f)
    {
        node->used = true;
        return node;
    }

    // A cut rounded up to the leaf's own extent would make a first child equal to this leaf,
    // which would split the same way again without end: the item takes the whole leaf.
    const bool across = remW > remH;
    // The cut goes along the axis with more space left, which keeps the larger remainder in one
    // piece. Example without padding: 30 x 10 in 100 x 100 leaves 70 and 90, so the first cut is
    // at y = 10; the 100 x 10 child is then cut at x = 30. The item gets 30 x 10, and 70 x 10 and
    // 100 x 90 stay free.
    const float cut = across ? (alignTo4 ? AlignedCut(w + padX) : w + padX) : (alignTo4 ? AlignedCut(h + padY) : h + padY);
    // The sum and difference repeat how the first child's extent is computed below, so float
    // rounding at a large position gives the same answer in both places.
    if (across ? (node->x + cut) - node->x == node->width : (node->y + cut) - node->y == node->height)
    {
        node->used = true;
        return node;
    }

    node->first = NewNode(node->pool);
    node->second = NewNode(node->pool);
    // Both children are needed. If either is missing, the other is released and the node is a free
    // leaf again.
    if (node->first == nullptr || node->second == nullptr)
    {
        node->DeleteChildren();
        return nullptr;
    }
    AtlasNode& a = *node->first;
    AtlasNode& b = *node->second;
    if (across)
    {
        // The extents are differences of absolute edges, not plain subtractions of the cut, so the
        // children meet at the same rounded coordinate and the second one ends where the parent
        // does.
        const float c = cut;
        a.x = node->x;
        a.y = node->y;
        a.width = (node->x + c) - node->x;
        a.height = node->height;
        b.x = node->x + c;
        b.y = node->y;
        b.width = (node->x + node->width) - (node->x + c);
        b.height = node->height;
        // Both halves keep the edges the cut does not separate; the near edge goes to the first
        // child and the far edge to the second. The flags thus tell whether a leaf still touches
        // the atlas border, on which scaling and padding depend.
        const int32_t keep = node->edges & (kAtlasEdgeMinY | kAtlasEdgeMaxY);
        a.edges = keep | (node->edges & kAtlasEdgeMinX);
        b.edges = keep | (node->edges & kAtlasEdgeMaxX);
    }
    else
    {
        const float c = cut;
        a.x = node->x;
        a.y = node->y;
        a.width = node->width;
        a.height = (node->y + c) - node->y;
        b.x = node->x;
        b.y = node->y + c;
        b.width = node->width;
        b.height = (node->y + node->height) - (node->y + c);
        const int32_t keep = node->edges & (kAtlasEdgeMinX | kAtlasEdgeMaxX);
        a.edges = keep | (node->edges & kAtlasEdgeMinY);
        b.edges = keep | (node->edges & kAtlasEdgeMaxY);
    }
    // The first child was cut to the item on one axis, so the recursion has at most the other axis
    // left to trim in the usual case. It receives the padding as reduced above, and the size as
    // already scaled.
    AtlasNode* placed = Insert(node->first, width, height, alignTo4, allowScale, padX, padY);
    // Needed whether or not the item was placed: this node has just become an inner node, and its
    // bounds do not describe the new children yet.
    node->RefreshFreeBounds();
    return placed;
}

// First fit: items go in input order, each tries the atlases from the first on, and a new one
// opens when all refuse. With 100 x 100 atlases and no padding, 60 x 100, 60 x 100 and 40 x 100
// land in atlas 0, atlas 1 and atlas 0 at x = 60. Oversized items are scaled in the caller's sizes
// array. On false the count is 0, and the other outputs may be partly filled.
bool PackRectanglesIntoAtlases(Vector2f* sizes, int32_t count, int32_t atlasWidth, int32_t atlasHeight, dynamic_array<Vector2f>& outPositions,
                               dynamic_array<int32_t>& outAtlasIndices, int32_t& outAtlasCount, float padding, const bool* cancel)
{
    outAtlasCount = 0;
    if (padding < 0.0f || atlasWidth < 0 || atlasHeight < 0 || count < 0 || (count > 0 && sizes == nullptr))
        return false;
    if (count == 0)
        return true;
    // Stated as what a size must satisfy and then negated, so that NaN, which fails every ordered
    // comparison, is refused along with negative and infinite sizes.
    for (int32_t i = 0; i < count; ++i)
        if (!(sizes[i].x >= 0.0f && sizes[i].y >= 0.0f && std::isfinite(sizes[i].x) && std::isfinite(sizes[i].y)))
        {
            MORIX_LOG_ERROR("Atlas packing: size %d (%g x %g) is not a size", i, double(sizes[i].x), double(sizes[i].y));
            return false;
        }
    outPositions.resize_initialized(size_t(count), Vector2f(0.0f, 0.0f));
    outAtlasIndices.resize_initialized(size_t(count), 0);

    // The pool is declared ahead of the roots and outlives them. The array holds plain pointers,
    // so every exit from here on calls deleteRoots before the pool goes away.
    FixedBlockPool pool;
    AtlasNode::InitPool(pool);
    dynamic_array<AtlasNode*> roots(kMemTempAlloc);
    auto deleteRoots = [&roots] {
        for (AtlasNode* root : roots)
            DeleteNode(root);
        roots.clear();
    };
    for (int32_t item = 0; item < count; ++item)
    {
        for (int32_t atlas = 0;; ++atlas)
        {
            // Checked before each atlas attempt and not once per item, so a cancel also takes
            // effect while an item is trying many atlases.
            if (cancel != nullptr && *cancel)
            {
                deleteRoots();
                return false;
            }
            // The index has passed the last existing atlas, so every earlier one refused the item.
            const bool fresh = atlas == static_cast<int32_t>(roots.size());
            if (fresh)
            {
                AtlasNode* root = NewNode(&pool);
                if (root == nullptr)
                {
                    deleteRoots();
                    return false;
                }
                root->width = static_cast<float>(atlasWidth);
                root->height = static_cast<float>(atlasHeight);
                root->edges = kAtlasEdgeAll;
                roots.push_back(root);
            }
            AtlasNode* root = roots[size_t(atlas)];
            // A root that is a used leaf is filled by a single item; there is no tree to walk.
            if (root->first == nullptr && root->used)
                continue;
            // The sizes are passed by reference, so the scaled size lands in the caller's array
            // and matches the returned position.
            if (AtlasNode* placed = AtlasNode::Insert(root, sizes[item].x, sizes[item].y, false, true, padding, padding))
            {
                outPositions[size_t(item)] = Vector2f(placed->x, placed->y);
                outAtlasIndices[size_t(item)] = atlas;
                break;
            }
            // A fresh root spans all four edges and takes any valid (scaled) size; should one
            // ever refuse, stop rather than add atlases without end.
            if (fresh)
            {
                deleteRoots();
                return false;
            }
        }
    }
    outAtlasCount = static_cast<int32_t>(roots.size());
    deleteRoots();
    return true;
}

namespace
{
// The size a texture gets in the atlas. It starts as the texture's own size and may be reduced,
// which is why the copies compare it with the source image.
struct PackSize
{
    int32_t width;
    int32_t height;
};

// How the blocks can be copied without re-encoding. While the textures are examined the value goes
// one way, from DXT1 to DXT5 to None, and does not come back.
enum class CompressedPacking : int32_t
{
    None = 0,
    DXT1 = 1,
    DXT5 = 2,
};

// The largest atlas side asked for that stays a 32-bit power of two.
constexpr int32_t kLargestAtlasSide = 1 << 30;

int32_t NextPow2(int64_t value)
{
    // Clamping first keeps the narrowing and the rounding up in range: 0 gives 1, 100 gives 128,
    // and values above 2^30 give 2^30.
    return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(std::clamp<int64_t>(value, 1, kLargestAtlasSide))));
}

// The comparisons are strict, so equal entries come first in neither direction; the sort requires
// that. Width and height orders settle ties by the other side.
bool ComesFirst(PackOrder order, const PackSize& a, const PackSize& b)
{
    switch (order)
    {
        case PackOrder::ByArea: return a.width * a.height > b.width * b.height;
        case PackOrder::ByWidth: return a.width != b.width ? a.width > b.width : a.height > b.height;
        case PackOrder::ByHeight: return a.height != b.height ? a.height > b.height : a.width > b.width;
    }
    return false;
}

bool HasPixelData(const Texture2D& texture) { return texture.GetImageData() != nullptr && texture.GetImageData()->GetData() != nullptr; }

// Places every size in the given order into a fresh width x height tree; the node positions
// land in positions. A stable sort keeps equal entries in input order, so layouts repeat.
bool TryLayout(PackOrder order, const dynamic_array<PackSize>& sizes, int32_t width, int32_t height, bool alignTo4, float padding,
               dynamic_array<int32_t>& sorted, dynamic_array<Vector2f>& positions, dynamic_array<Vector2f>& nodeSizes)
{
    // The previous attempt's order is discarded. After a success the caller keeps this order in
    // sorted and copies the textures in it; positions and nodeSizes are indexed by input entry
    // instead.
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = static_cast<int32_t>(i);
    std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) { return ComesFirst(order, sizes[size_t(a)], sizes[size_t(b)]); });
    // Declared before the root, so the root is destroyed while the pool still exists.
    FixedBlockPool pool;
    AtlasNode::InitPool(pool);
    AtlasNode root;
    root.pool = &pool;
    root.width = static_cast<float>(width);
    root.height = static_cast<float>(height);
    root.edges = kAtlasEdgeAll;
    for (int32_t index : sorted)
    {
        // Insert takes the size by reference, hence the local copies. Scaling is off here, because
        // PackTextureAtlas shrinks all textures together instead of one alone.
        float w = static_cast<float>(sizes[size_t(index)].width);
        float h = static_cast<float>(sizes[size_t(index)].height);
        const AtlasNode* node = AtlasNode::Insert(&root, w, h, alignTo4, false, padding, padding);
        if (node == nullptr)
            return false;
        positions[size_t(index)] = Vector2f(node->x, node->y);
        // The leaf can be larger than the item, by padding or by an aligned cut. A failed attempt
        // leaves partial results, which the next one overwrites.
        nodeSizes[size_t(index)] = Vector2f(node->width, node->height);
    }
    return true;
}

TextureFormat ChooseAtlasFormat(CompressedPacking compressed, bool all4444)
{
    if (compressed == CompressedPacking::DXT1)
        return kTexFormatDXT1;
    if (compressed == CompressedPacking::DXT5)
        return kTexFormatDXT5;
    // A 16-bit atlas is used only if every texture is 16-bit and the device supports one of the
    // two layouts; ARGB4444 is preferred whatever the sources use.
    if (all4444)
    {
        const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        if (caps.supportsTextureFormat[kTexFormatARGB4444])
            return kTexFormatARGB4444;
        if (caps.supportsTextureFormat[kTexFormatRGBA4444])
            return kTexFormatRGBA4444;
    }
    return kTexFormatARGB32;
}

void CopyUncompressed(Texture2D& atlas, Texture2D* const* textures, const dynamic_array<int32_t>& order, const dynamic_array<PackSize>& sizes,
                      const dynamic_array<Vector2f>& positions)
{
    // One scratch image serves all textures without CPU pixels: allocated at first need,
    // reformatted for later sizes and freed once at the end.
    ImageBuffer fallback;
    bool fallbackAllocated = false;
    const int32_t atlasMips = atlas.CountMipLevels();
    for (int32_t index : order)
    {
        Texture2D& texture = *textures[index];
        // Only levels present on both sides are copied. ApplyPackedAtlas later rebuilds the mips
        // of an uncompressed atlas.
        const int32_t mips = std::min(atlasMips, texture.CountMipLevels());
        int32_t x = static_cast<int32_t>(positions[size_t(index)].x);
        int32_t y = static_cast<int32_t>(positions[size_t(index)].y);
        int32_t w = sizes[size_t(index)].width;
        int32_t h = sizes[size_t(index)].height;
        int32_t fallbackWidth = w;
        int32_t fallbackHeight = h;
        for (int32_t mip = 0; mip < mips; ++mip)
        {
            ImageBuffer atlasImage;
            if (atlas.GetWritableImage(atlasImage, 0, mip))
            {
                const ImageBuffer region = ImageBuffer::ClipView(atlasImage, x, y, w, h);
                ImageBuffer source;
                // A plain copy needs equal sizes. If the layout shrank the texture, say from 1024
                // to 512, the source is filtered down into the region.
                if (HasPixelData(texture) && texture.GetWritableImage(source, 0, mip))
                    ImageBuffer::Blit(source, region, source.GetWidth() == w && source.GetHeight() == h ? kBlitModeCopy : kBlitModeBilinear);
                else if (!HasPixelData(texture))
                {
                    if (!fallbackAllocated)
                        fallback.Allocate(fallbackWidth, fallbackHeight, kTexFormatRGBA32);
                    else
                        fallback.Reformat(fallbackWidth, fallbackHeight, kTexFormatRGBA32, false);
                    fallbackAllocated = true;
                    if (texture.ExtractImage(fallback, kBlitModeBilinear, true, 0))
                        ImageBuffer::Blit(fallback, region, fallback.GetWidth() == w && fallback.GetHeight() == h ? kBlitModeCopy : kBlitModeBilinear);
                }
            }
            // Position and size halve with the level, rounding down. A 4 x 2 texture reaches 1 x 0
            // at its third level, so the region can become empty, while the scratch image keeps at
            // least one pixel per side.
            x /= 2;
            y /= 2;
            w /= 2;
            h /= 2;
            fallbackWidth = std::max(fallbackWidth / 2, 1);
            fallbackHeight = std::max(fallbackHeight / 2, 1);
        }
    }
    if (fallbackAllocated)
        fallback.Free();
}

void CopyCompressed(Texture2D& atlas, Texture2D* const* textures, const dynamic_array<int32_t>& order, const dynamic_array<PackSize>& sizes,
                    const dynamic_array<Vector2f>& positions, const dynamic_array<Vector2f>& nodeSizes)
{
    const TextureImageData& atlasData = *atlas.GetImageData();
    const TextureFormat atlasFormat = atlasData.GetFormat();
    // A 4 x 4 block takes 8 bytes in DXT1 and 16 in DXT5.
    const int32_t blockSize = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int32_t atlasMips = atlas.CountMipLevels();
    for (int32_t index : order)
    {
        Texture2D& texture = *textures[index];
        if (!HasPixelData(texture))
        {
            MORIX_LOG_ERROR(
                "Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer advanced "
                "settings\n",
                texture.GetName());
            continue;
        }
        const TextureImageData& data = *texture.GetImageData();
        const TextureFormat format = data.GetFormat();
        const int32_t levels = std::min(atlasMips, texture.CountMipLevels());
        int32_t x = static_cast<int32_t>(positions[size_t(index)].x);
        int32_t y = static_cast<int32_t>(positions[size_t(index)].y);
        float nodeWidth = nodeSizes[size_t(index)].x;
        float nodeHeight = nodeSizes[size_t(index)].y;
        int32_t sourceWidth = sizes[size_t(index)].width;
        int32_t sourceHeight = sizes[size_t(index)].height;
        int32_t atlasWidth = atlasData.GetWidth();
        int32_t atlasHeight = atlasData.GetHeight();
        // Levels lie one after another in both images, so these offsets advance by whole levels. A
        // stop has to end the loop: skipping a level without advancing them would misplace the
        // rest.
        uint64_t sourceOffset = 0;
        uint64_t atlasMipOffset = 0;
        for (int32_t level = 0; level < levels; ++level)
        {
            const uint64_t sourceBytes = GetImageByteSize(sourceWidth, sourceHeight, format);
            const uint64_t atlasBytes = GetImageByteSize(atlasWidth, atlasHeight, atlasFormat);
            // Both levels must lie inside their data; the region inside the atlas level.
            if (sourceOffset + sourceBytes > data.GetDataSize() || atlasMipOffset + atlasBytes > atlasData.GetDataSize() ||
                x + sourceWidth > atlasWidth || y + sourceHeight > atlasHeight)
                break;
            // Counts whole blocks: rows of blocks above, then blocks to the left. For x = 8, y = 4
            // in a DXT1 atlas 64 wide this is 1 * 16 + 2 = 18 blocks, or 144 bytes. x and y must
            // be multiples of 4, which the aligned cuts and the check at the loop's end ensure.
            uint8_t* destination = atlasData.GetData() + atlasMipOffset + uint64_t((y / 4) * (atlasWidth / 4) + x / 4) * uint64_t(blockSize);
            const uint8_t* source = data.GetData() + sourceOffset;
            // A DXT1 texture may go into a DXT5 atlas by converting its blocks. The reverse does
            // not arise, since one DXT5 texture already rules out a DXT1 atlas.
            if (format == atlasFormat)
                CopyBlockRowsPadded(format, source, sourceWidth, sourceHeight, destination, atlasWidth, atlasHeight - y, false);
            else if (format == kTexFormatDXT1 && atlasFormat == kTexFormatDXT5)
                ConvertDXT1BlocksToDXT5(source, sourceWidth, sourceHeight, destination, atlasWidth);
            sourceOffset += sourceBytes;
            atlasMipOffset += atlasBytes;
            x /= 2;
            y /= 2;
            nodeWidth /= 2.0f;
            nodeHeight /= 2.0f;
            // A level smaller than 4 still occupies a full block, so the sides stop at 4.
            sourceWidth = std::max(sourceWidth / 2, 4);
            sourceHeight = std::max(sourceHeight / 2, 4);
            atlasWidth = std::max(atlasWidth / 2, 4);
            atlasHeight = std::max(atlasHeight / 2, 4);
            // Blocks cannot be shifted by part of a block, so copying ends once the position
            // leaves the block grid: x = 8 gives 8, 4, 2, and two levels are copied. At x = 0 the
            // leaf size ends it, because a leaf under 4 would share its block with a neighbour.
            if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 4.0f || nodeHeight < 4.0f)
                break;
        }
    }
}
} // namespace

// outRects receives one entry per texture, in fractions of the atlas size. The texture pointers
// are dereferenced without a test, so they must not be null; PackTextures filters them.
bool PackTextureAtlas(Texture2D& atlas, int32_t maxAtlasSize, int32_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding,
                      Texture2DCreationFlags extraFlags)
{
    if (count <= 0 || textures == nullptr || outRects == nullptr)
        return false;
    // The limit is raised to at least 8 and rounded up to a power of two, so 1000 allows 1024. The
    // growth loop relies on this: doubling a power of two hits the limit exactly.
    const int32_t maxSize = NextPow2(std::max(maxAtlasSize, 8));
    dynamic_array<PackSize> sizes(kMemTempAlloc);
    sizes.resize_uninitialized(size_t(count));
    bool all4444 = true;
    CompressedPacking compressed = CompressedPacking::DXT1;
    bool someMips = false;
    bool someWithoutMips = false;
    int32_t largestWidth = 0;
    int32_t largestHeight = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const Texture2D& texture = *textures[i];
        PackSize size{texture.GetDataWidth(), texture.GetDataHeight()};
        bool halved = false;
        // Each side is halved by itself until it fits, so 4096 x 512 with a limit of 1024 becomes
        // 1024 x 512. The proportions change, but the rect still covers the whole texture.
        while (size.width > maxSize && size.width > 4)
        {
            size.width /= 2;
            halved = true;
        }
        while (size.height > maxSize && size.height > 4)
        {
            size.height /= 2;
            halved = true;
        }
        sizes[size_t(i)] = size;
        largestWidth = std::max(largestWidth, size.width);
        largestHeight = std::max(largestHeight, size.height);
        const TextureFormat format = texture.GetEffectiveTextureFormat();
        all4444 = all4444 && (format == kTexFormatARGB4444 || format == kTexFormatRGBA4444);
        // Compressed blocks are copied as they are and cannot be scaled, so one reduced texture
        // makes the atlas uncompressed.
        if (halved)
            compressed = CompressedPacking::None;
        // DXT5 raises a DXT1 atlas to DXT5 but does not revive one already set to None. Any format
        // other than these two rules out compression.
        if (format == kTexFormatDXT5)
            compressed = compressed == CompressedPacking::DXT1 ? CompressedPacking::DXT5 : compressed;
        else if (format != kTexFormatDXT1)
            compressed = CompressedPacking::None;
        (texture.HasMipMap() ? someMips : someWithoutMips) = true;
    }
    const bool mipmaps = someMips;
    // Compressed atlas mips come from the textures' own levels and are not rebuilt, so with mixed
    // inputs some regions would lack them.
    if (someMips && someWithoutMips)
        compressed = CompressedPacking::None;

    uint32_t total = 0;
    for (const PackSize& size : sizes)
        total += uint32_t(size.width) * uint32_t(size.height);
    // Starts near a square of the total area, but no smaller than the largest texture. Four 100 x
    // 100 textures total 40000: the root 200 gives a width of 256, then 40000 / 256 = 156 gives a
    // height of 256. The width is at least 1, so the division is defined.
    int32_t width = std::min(NextPow2(std::max<int64_t>(int64_t(std::sqrt(double(total))), largestWidth)), maxSize);
    int32_t height = std::min(NextPow2(std::max<int64_t>(int64_t(total / uint32_t(width)), largestHeight)), maxSize);

    dynamic_array<int32_t> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(size_t(count));
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    positions.resize_uninitialized(size_t(count));
    // The sizes of the leaves the winning layout used, for the compressed copy's stop rule.
    dynamic_array<Vector2f> nodeSizes(kMemTempAlloc);
    nodeSizes.resize_uninitialized(size_t(count));
    int32_t shrinkPasses = 0;
    // Tries a size, then enlarges it and tries again. From 256 x 256 with a limit of 1024 the
    // sizes are 256 x 512, 512 x 512, 512 x 1024 and 1024 x 1024; after that the textures shrink
    // instead.
    for (;;)
    {
        bool placed = false;
        for (PackOrder order : {PackOrder::ByArea, PackOrder::ByWidth, PackOrder::ByHeight})
            if (TryLayout(order, sizes, width, height, compressed != CompressedPacking::None, static_cast<float>(padding), sorted, positions,
                          nodeSizes))
            {
                placed = true;
                break;
            }
        if (placed)
            break;
        if (width != maxSize)
        {
            if (height == maxSize || width < height)
                width *= 2;
            else
                height *= 2;
        }
        else if (height != width)
            height *= 2;
        else
        {
            // Both sides shrink to three quarters, 100 x 40 to 75 x 30, while the atlas stays at
            // its limit. Textures with a side of 4 or less keep their size. The scaled sizes rule
            // out block copies, so the next layout also drops the alignment.
            for (PackSize& size : sizes)
                if (size.width > 4 && size.height > 4)
                    size = PackSize{3 * size.width / 4, 3 * size.height / 4};
            ++shrinkPasses;
            compressed = CompressedPacking::None;
        }
        // Ends the search when shrinking does not help, for example with too many tiny textures or
        // too much padding. The atlas and outRects have not been touched by then.
        if (shrinkPasses > 99)
            return false;
    }

    const float atlasWidth = static_cast<float>(width);
    const float atlasHeight = static_cast<float>(height);
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = positions[size_t(i)].x;
        const float y = positions[size_t(i)].y;
        const float w = static_cast<float>(sizes[size_t(i)].width);
        const float h = static_cast<float>(sizes[size_t(i)].height);
        // The extent is the difference of the two normalised edges, so adding it to the position
        // leads back to the far edge as closely as floats allow. Example: x = 64 and w = 32 in an
        // atlas 256 wide give 0.25 and 0.125. Padding is not part of the rect.
        outRects[i] = Rectf(x / atlasWidth, y / atlasHeight, (w + x) / atlasWidth - x / atlasWidth, (h + y) / atlasHeight - y / atlasHeight);
    }

    const TextureFormat format = ChooseAtlasFormat(compressed, all4444);
    const Texture2DCreationFlags flags = (mipmaps ? kTexture2DCreateMipmaps : kTexture2DCreateNone) | extraFlags;
    if (!atlas.InitTexture(width, height, format, flags, 1, -1, 0))
    {
        MORIX_LOG_ERROR("Unable to init atlas texture");
        return false;
    }
    // The layout and rects are complete at this point, so the result is true even though no pixels
    // are copied.
    if (!atlas.UnshareData() || !HasPixelData(atlas))
        return true;
    // The copies write only the textures' regions, so the gaps and padding are cleared beforehand.
    std::memset(atlas.GetImageData()->GetData(), 0, size_t(atlas.GetImageData()->GetDataSize()));
    if (compressed == CompressedPacking::None)
        CopyUncompressed(atlas, textures, sorted, sizes, positions);
    else
        CopyCompressed(atlas, textures, sorted, sizes, positions, nodeSizes);
    return true;
}

void ApplyPackedAtlas(Texture2D& atlas, bool makeNoLongerReadable)
{
    // Runs before the atlas is awakened, so that the rebuilt mips are in place by then. A
    // compressed atlas keeps the levels CopyCompressed wrote.
    if (!IsCompressedTextureFormat(atlas.GetEffectiveTextureFormat()))
        atlas.RebuildMipMap();
    if (makeNoLongerReadable)
    {
        atlas.SetIsReadable(false);
        atlas.SetMadeUnreadable(false);
    }
    atlas.AwakeFromLoad(kAwakeModeDefault);
}

// The public form for arbitrary lists: null entries get an empty rect and repeated textures share
// one region. If packing fails the atlas is not applied, and the rects of the non-null entries
// stay as the caller passed them.
bool PackTextures(Texture2D& atlas, int32_t maxAtlasSize, int32_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding, bool apply,
                  bool makeNoLongerReadable)
{
    if (count < 0 || (count > 0 && (textures == nullptr || outRects == nullptr)))
        return false;
    maxAtlasSize = std::min(maxAtlasSize, GraphicsCapabilitiesInstance().maxTextureSize);
    // Each entry maps to its place in the distinct list, or -1 for null. For A, null, B, A the
    // list is A, B and the map is 0, -1, 1, 0, so both A entries receive the same rect.
    dynamic_array<Texture2D*> distinct(kMemTempAlloc);
    dynamic_array<int32_t> entryOf(kMemTempAlloc);
    entryOf.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        entryOf[size_t(i)] = -1;
        if (textures[i] == nullptr)
        {
            outRects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        // For a new texture this is the current length, which is the index it gets from push_back.
        // It is computed first because push_back may invalidate the iterator.
        entryOf[size_t(i)] = static_cast<int32_t>(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    // Nothing to pack counts as success, and the atlas is still applied on request with the
    // contents it has.
    if (distinct.empty())
    {
        if (apply)
            ApplyPackedAtlas(atlas, makeNoLongerReadable);
        return true;
    }
    dynamic_array<Rectf> packed(kMemTempAlloc);
    packed.resize_uninitialized(distinct.size());
    if (!PackTextureAtlas(atlas, maxAtlasSize, static_cast<int32_t>(distinct.size()), distinct.data(), packed.data(), padding, kTexture2DCreateNone))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (entryOf[size_t(i)] >= 0)
            outRects[i] = packed[size_t(entryOf[size_t(i)])];
    if (apply)
        ApplyPackedAtlas(atlas, makeNoLongerReadable);
    return true;
}
} // namespace morix
