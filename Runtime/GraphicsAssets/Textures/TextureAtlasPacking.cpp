#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
AtlasNode* NewNode() { return MORIX_NEW(AtlasNode, kMemTexture); }

// c rounded up to a multiple of 4 from its integer part.
float AlignedCut(float c)
{
    const int32_t whole = static_cast<int32_t>(c);
    return static_cast<float>((whole + 3) & ~3);
}
} // namespace

void AtlasNode::DeleteChildren()
{
    if (first != nullptr)
        MORIX_DELETE(first, kMemTexture);
    if (second != nullptr)
        MORIX_DELETE(second, kMemTexture);
    first = nullptr;
    second = nullptr;
}

void AtlasNode::Reset()
{
    DeleteChildren();
    x = y = width = height = 0.0f;
    used = false;
    edges = 0;
}

AtlasNode* AtlasNode::Insert(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY)
{
    if (node == nullptr)
        return nullptr;
    if (node->first != nullptr)
    {
        if (AtlasNode* placed = Insert(node->first, width, height, alignTo4, allowScale, padX, padY))
            return placed;
        return Insert(node->second, width, height, alignTo4, allowScale, padX, padY);
    }
    if (node->used)
        return nullptr;
    return PlaceInLeaf(node, width, height, alignTo4, allowScale, padX, padY);
}

AtlasNode* AtlasNode::PlaceInLeaf(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float padX, float padY)
{
    float w = width;
    float h = height;
    if (allowScale)
    {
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
    bool tooWide = w > node->width - padX + 0.5f;
    const bool tooTall = h > node->height - padY + 0.5f;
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

    const float remW = node->width - w;
    const float remH = node->height - h;
    if (remW <= std::max(2.0f * padX, 0.00001f) && remH <= std::max(2.0f * padY, 0.00001f))
    {
        node->used = true;
        return node;
    }
    if (alignTo4 && remW < 4.0f && remH < 4.0f)
    {
        node->used = true;
        return node;
    }

    node->first = NewNode();
    node->second = NewNode();
    AtlasNode& a = *node->first;
    AtlasNode& b = *node->second;
    if (remW > remH)
    {
        const float c = alignTo4 ? AlignedCut(w + padX) : w + padX;
        a.x = node->x;
        a.y = node->y;
        a.width = (node->x + c) - node->x;
        a.height = node->height;
        b.x = node->x + c;
        b.y = node->y;
        b.width = (node->x + node->width) - (node->x + c);
        b.height = node->height;
        const int32_t keep = node->edges & (kAtlasEdgeMinY | kAtlasEdgeMaxY);
        a.edges = keep | (node->edges & kAtlasEdgeMinX);
        b.edges = keep | (node->edges & kAtlasEdgeMaxX);
    }
    else
    {
        const float c = alignTo4 ? AlignedCut(h + padY) : h + padY;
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
    return Insert(node->first, width, height, alignTo4, allowScale, padX, padY);
}

bool PackRectanglesIntoAtlases(Vector2f* sizes, int32_t count, int32_t atlasWidth, int32_t atlasHeight, dynamic_array<Vector2f>& outPositions,
                               dynamic_array<int32_t>& outAtlasIndices, int32_t& outAtlasCount, float padding, const bool* cancel)
{
    outAtlasCount = 0;
    if (padding < 0.0f || atlasWidth < 0 || atlasHeight < 0 || count < 0 || (count > 0 && sizes == nullptr))
        return false;
    if (count == 0)
        return true;
    for (int32_t i = 0; i < count; ++i)
        if (!(sizes[i].x >= 0.0f && sizes[i].y >= 0.0f && std::isfinite(sizes[i].x) && std::isfinite(sizes[i].y)))
        {
            MORIX_LOG_ERROR("Atlas packing: size %d (%g x %g) is not a size", i, double(sizes[i].x), double(sizes[i].y));
            return false;
        }
    outPositions.resize_initialized(size_t(count), Vector2f(0.0f, 0.0f));
    outAtlasIndices.resize_initialized(size_t(count), 0);

    dynamic_array<AtlasNode*> roots(kMemTempAlloc);
    auto deleteRoots = [&roots] {
        for (AtlasNode* root : roots)
            MORIX_DELETE(root, kMemTexture);
        roots.clear();
    };
    for (int32_t item = 0; item < count; ++item)
    {
        for (int32_t atlas = 0;; ++atlas)
        {
            if (cancel != nullptr && *cancel)
            {
                deleteRoots();
                return false;
            }
            const bool fresh = atlas == static_cast<int32_t>(roots.size());
            if (fresh)
            {
                AtlasNode* root = NewNode();
                root->width = static_cast<float>(atlasWidth);
                root->height = static_cast<float>(atlasHeight);
                root->edges = kAtlasEdgeAll;
                roots.push_back(root);
            }
            AtlasNode* root = roots[size_t(atlas)];
            if (root->first == nullptr && root->used)
                continue;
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
} // namespace morix
