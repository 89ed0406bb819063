// Rectangles packed into atlases: placements worked out by hand from the splitting rule, sizes
// scaled into an atlas they exceed, a second atlas when the first is full, refusals, and
// random size sets that must land inside the atlas without overlapping, and insertions that
// land where a walk of every node lands. Textures packed into
// one atlas: sizes, halving and shrink passes worked out by hand, the atlas format rules and
// the texels the copies leave (block bytes written out from the block layout).
#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Packed
{
    bool ok = false;
    int32_t atlases = -1;
    std::vector<Vector2f> positions;
    std::vector<int32_t> pages;
    std::vector<Vector2f> sizes;
};

Packed Pack(std::vector<Vector2f> sizes, int32_t atlasSize, float padding)
{
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> pages(kMemTempAlloc);
    Packed result;
    result.ok = PackRectanglesIntoAtlases(sizes.data(), int32_t(sizes.size()), atlasSize, atlasSize, positions, pages, result.atlases, padding,
                                          nullptr);
    result.positions.assign(positions.begin(), positions.end());
    result.pages.assign(pages.begin(), pages.end());
    result.sizes = sizes;
    return result;
}

// The root splits across its longer remaining side: 32 x 16 in 64 x 64 leaves 32 across and
// 48 down, so the first cut is at y = 16; the strip (0, 0, 64, 16) then splits at x = 32, and the
// second item takes the strip's right half.
TEST(TextureAtlasPacking, PlacementsFollowTheSplits)
{
    const Packed two = Pack({{32, 16}, {32, 16}}, 64, 0.0f);
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.atlases, 1);
    EXPECT_EQ(two.positions, (std::vector<Vector2f>{{0, 0}, {32, 0}}));
    EXPECT_EQ(two.pages, (std::vector<int32_t>{0, 0}));

    // With padding 2 the cuts fall at y = 18 and x = 34: the strip's right part is 30 wide, too
    // narrow even without padding against the far edge, so the second item goes below the strip.
    const Packed padded = Pack({{32, 16}, {32, 16}}, 64, 2.0f);
    ASSERT_TRUE(padded.ok);
    EXPECT_EQ(padded.positions, (std::vector<Vector2f>{{0, 0}, {0, 18}}));
}

// 4 x 4 with padding 1 and block alignment in an 8 x 4 leaf: the cut at 5 rounds up to 8, the
// leaf's whole width, so the item takes the leaf instead of splitting it into itself forever.
TEST(TextureAtlasPacking, ACutRoundedUpToTheWholeLeafTakesTheLeaf)
{
    struct Case
    {
        float width, height;
    };
    for (const Case& leaf : {Case{8, 4}, Case{8, 8}, Case{4, 8}})
    {
        AtlasNode root;
        root.width = leaf.width;
        root.height = leaf.height;
        root.edges = kAtlasEdgeAll;
        float w = 4.0f, h = 4.0f;
        EXPECT_EQ(AtlasNode::Insert(&root, w, h, true, false, 1.0f, 1.0f), &root) << leaf.width << " x " << leaf.height;
        EXPECT_TRUE(root.used);
        EXPECT_EQ(root.first, nullptr);
    }
}

TEST(TextureAtlasPacking, ASizeLargerThanTheAtlasIsScaledInPlace)
{
    const Packed scaled = Pack({{128, 32}}, 64, 0.0f);
    ASSERT_TRUE(scaled.ok);
    EXPECT_EQ(scaled.atlases, 1);
    EXPECT_EQ(scaled.sizes[0], Vector2f(64, 16));
    EXPECT_EQ(scaled.positions[0], Vector2f(0, 0));
}

TEST(TextureAtlasPacking, AFullAtlasOpensAnother)
{
    const Packed five = Pack({{32, 32}, {32, 32}, {32, 32}, {32, 32}, {32, 32}}, 64, 0.0f);
    ASSERT_TRUE(five.ok);
    EXPECT_EQ(five.atlases, 2);
    EXPECT_EQ(five.pages, (std::vector<int32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(five.positions[4], Vector2f(0, 0));
}

TEST(TextureAtlasPacking, RefusesBadArgumentsAndLeavesTheOutputs)
{
    test::LogCapture log;
    EXPECT_FALSE(Pack({{8, 8}}, 64, -1.0f).ok);
    EXPECT_FALSE(Pack({{8, 8}}, -64, 0.0f).ok);
    const Packed negative = Pack({{8, 8}, {-4, 8}}, 64, 0.0f);
    EXPECT_FALSE(negative.ok);
    EXPECT_TRUE(negative.positions.empty()) << "outputs untouched";
    const Packed empty = Pack({}, 64, 0.0f);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.atlases, 0);
    bool cancel = true;
    std::vector<Vector2f> sizes = {{8, 8}};
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> pages(kMemTempAlloc);
    int32_t atlases = -1;
    EXPECT_FALSE(PackRectanglesIntoAtlases(sizes.data(), 1, 64, 64, positions, pages, atlases, 0.0f, &cancel));
}

// Random sets of sizes smaller than the atlas, with and without padding: every rectangle lies
// inside its atlas, no two of one atlas overlap, and two of one atlas keep the padding between
// them (less half a pixel, the fit test's tolerance).
TEST(TextureAtlasPacking, RandomSizesStayInsideApartAndPadded)
{
    std::mt19937 random(185);
    for (int trial = 0; trial < 200; ++trial)
    {
        const int32_t atlas = 128;
        const float padding = float(trial % 4);
        std::vector<Vector2f> sizes(size_t(1 + random() % 60));
        for (Vector2f& size : sizes)
            size = Vector2f(float(1 + random() % 64), float(1 + random() % 64));
        const Packed packed = Pack(sizes, atlas, padding);
        ASSERT_TRUE(packed.ok);
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const Vector2f& at = packed.positions[i];
            const Vector2f& size = packed.sizes[i];
            EXPECT_GE(at.x, 0.0f);
            EXPECT_GE(at.y, 0.0f);
            EXPECT_LE(at.x + size.x, float(atlas)) << trial << " item " << i;
            EXPECT_LE(at.y + size.y, float(atlas)) << trial << " item " << i;
            for (size_t j = 0; j < i; ++j)
            {
                if (packed.pages[i] != packed.pages[j])
                    continue;
                const Vector2f& other = packed.positions[j];
                const Vector2f& otherSize = packed.sizes[j];
                const float gap = std::max({other.x - (at.x + size.x), at.x - (other.x + otherSize.x), other.y - (at.y + size.y),
                                            at.y - (other.y + otherSize.y)});
                EXPECT_GE(gap, padding - 0.5f) << "trial " << trial << ": items " << j << " and " << i;
            }
        }
    }
}

// The walk without passing over anything: every inner node's children in turn, every free
// leaf asked.
AtlasNode* WalkEveryNode(AtlasNode* node, float& width, float& height, bool alignTo4, bool allowScale, float pad)
{
    if (node == nullptr)
        return nullptr;
    if (node->first != nullptr)
    {
        if (AtlasNode* placed = WalkEveryNode(node->first, width, height, alignTo4, allowScale, pad))
            return placed;
        return WalkEveryNode(node->second, width, height, alignTo4, allowScale, pad);
    }
    return node->used ? nullptr : AtlasNode::PlaceInLeaf(node, width, height, alignTo4, allowScale, pad, pad);
}

// Insertions pass over subtrees that cannot take the item; they must land where the full walk
// lands, refuse where it refuses and scale sizes as it does, with fractional and oversized
// sizes, padding, block alignment and scaling, long after the tree has filled.
TEST(TextureAtlasPacking, InsertionsLandWhereTheFullWalkLands)
{
    std::mt19937 random(96);
    for (int trial = 0; trial < 48; ++trial)
    {
        const bool alignTo4 = trial % 2 == 1;
        const bool allowScale = trial % 4 >= 2;
        const float pad = float(trial % 3) * 1.5f;
        const float side = float(64 + random() % 200);
        AtlasNode pruned, full;
        for (AtlasNode* root : {&pruned, &full})
        {
            root->width = side;
            root->height = side * 0.75f;
            root->edges = kAtlasEdgeAll;
        }
        for (int item = 0; item < 400; ++item)
        {
            // Mostly small, some larger than the atlas, some fractional.
            float w = random() % 16 == 0 ? float(random() % 400) : float(1 + random() % 40) + float(random() % 4) * 0.25f;
            float h = random() % 16 == 0 ? float(random() % 400) : float(1 + random() % 40) + float(random() % 4) * 0.25f;
            float fullW = w, fullH = h;
            const AtlasNode* a = AtlasNode::Insert(&pruned, w, h, alignTo4, allowScale, pad, pad);
            const AtlasNode* b = WalkEveryNode(&full, fullW, fullH, alignTo4, allowScale, pad);
            ASSERT_EQ(a == nullptr, b == nullptr) << "trial " << trial << " item " << item;
            EXPECT_EQ(w, fullW) << "trial " << trial << " item " << item;
            EXPECT_EQ(h, fullH) << "trial " << trial << " item " << item;
            if (a != nullptr)
            {
                ASSERT_EQ(Vector2f(a->x, a->y), Vector2f(b->x, b->y)) << "trial " << trial << " item " << item;
                ASSERT_EQ(Vector2f(a->width, a->height), Vector2f(b->width, b->height)) << "trial " << trial << " item " << item;
            }
        }
    }
}

// Every node below the root, or null when one is not from the pool.
int32_t CountPooledNodes(const AtlasNode& node, const FixedBlockPool* pool)
{
    int32_t count = 0;
    for (const AtlasNode* child : {node.first, node.second})
    {
        if (child == nullptr)
            continue;
        if (child->pool != pool)
            return -1;
        const int32_t below = CountPooledNodes(*child, pool);
        if (below < 0)
            return -1;
        count += 1 + below;
    }
    return count;
}

// A root given a pool places items exactly as a heap root does, every node below it comes from
// that pool, and emptying the tree gives the blocks back: the same items again need no new block.
TEST(TextureAtlasPacking, APooledTreeTakesItsNodesFromThePoolAndGivesThemBack)
{
    struct Case
    {
        bool alignTo4, allowScale;
        float pad;
        int items;
    };
    for (const Case& c :
         {Case{false, true, 0.0f, 1200}, Case{true, false, 1.5f, 300}, Case{false, false, 3.0f, 40}, Case{true, true, 0.0f, 1}})
    {
        FixedBlockPool pool;
        AtlasNode::InitPool(pool);
        AtlasNode pooled, heap;
        pooled.pool = &pool;
        for (AtlasNode* root : {&pooled, &heap})
        {
            root->width = 1024.0f;
            root->height = 768.0f;
            root->edges = kAtlasEdgeAll;
        }
        std::vector<Vector2f> sizes;
        std::mt19937 random(uint32_t(c.items));
        for (int i = 0; i < c.items; ++i)
            sizes.emplace_back(float(1 + random() % 60), float(1 + random() % 60));
        for (int round = 0; round < 2; ++round)
        {
            for (const Vector2f& size : sizes)
            {
                float w = size.x, h = size.y, heapW = size.x, heapH = size.y;
                const AtlasNode* a = AtlasNode::Insert(&pooled, w, h, c.alignTo4, c.allowScale, c.pad, c.pad);
                const AtlasNode* b = AtlasNode::Insert(&heap, heapW, heapH, c.alignTo4, c.allowScale, c.pad, c.pad);
                ASSERT_EQ(a == nullptr, b == nullptr) << c.items;
                if (a != nullptr)
                    ASSERT_EQ(Vector2f(a->x, a->y), Vector2f(b->x, b->y)) << c.items;
            }
            const int32_t nodes = CountPooledNodes(pooled, &pool);
            ASSERT_GT(nodes, 0) << c.items << ": a node below the root is not from the pool";
            EXPECT_EQ(nodes, CountPooledNodes(heap, nullptr)) << c.items;
            const size_t bubbles = pool.GetBubbleCount();
            EXPECT_LE(size_t(nodes), bubbles * pool.GetBlocksPerBubble()) << c.items;
            EXPECT_GT(size_t(nodes), (bubbles - 1) * pool.GetBlocksPerBubble()) << c.items << ": blocks were not given back";
            pooled.Reset();
            heap.Reset();
            for (AtlasNode* root : {&pooled, &heap})
            {
                root->width = 1024.0f;
                root->height = 768.0f;
                root->edges = kAtlasEdgeAll;
            }
        }
    }
}

// A pool that may not grow refuses the split: the item is not placed and the leaf stays free.
TEST(TextureAtlasPacking, APoolWithoutRoomRefusesTheSplitAndKeepsTheLeaf)
{
    FixedBlockPool pool;
    pool.Init(kMemTexture, "AtlasNode", sizeof(AtlasNode), 4096, alignof(AtlasNode), false);
    AtlasNode root;
    root.pool = &pool;
    root.width = 64.0f;
    root.height = 64.0f;
    root.edges = kAtlasEdgeAll;
    float w = 16.0f, h = 16.0f;
    EXPECT_EQ(AtlasNode::Insert(&root, w, h, false, false, 0.0f, 0.0f), nullptr);
    EXPECT_EQ(root.first, nullptr);
    EXPECT_EQ(root.second, nullptr);
    EXPECT_FALSE(root.used);
    // An item taking the whole leaf needs no node.
    float whole = 64.0f, wholeHeight = 64.0f;
    EXPECT_EQ(AtlasNode::Insert(&root, whole, wholeHeight, false, false, 0.0f, 0.0f), &root);
}

class TextureAtlasTest : public test::TextureTest
{
protected:
    Texture2D* Make(int32_t width, int32_t height, TextureFormat format, bool mips = false, const char* name = "Input")
    {
        Texture2D* texture = MakeTexture2D();
        texture->SetName(name);
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0));
        return texture;
    }
    static void Fill(Texture2D& texture, uint8_t seed)
    {
        const TextureImageData& data = *texture.GetImageData();
        for (uint64_t i = 0; i < data.GetDataSize(); ++i)
            data.GetData()[i] = uint8_t(seed + i * 7);
    }
    static std::vector<float> Numbers(const std::vector<Rectf>& rects)
    {
        std::vector<float> numbers;
        for (const Rectf& r : rects)
            numbers.insert(numbers.end(), {r.x, r.y, r.width, r.height});
        return numbers;
    }
    bool Pack(Texture2D& atlas, std::vector<Texture2D*> inputs, int32_t maxSize, int32_t padding, std::vector<Rectf>& rects)
    {
        rects.assign(inputs.size(), Rectf(-1, -1, -1, -1));
        return PackTextures(atlas, maxSize, int32_t(inputs.size()), inputs.data(), rects.data(), padding, true, false);
    }
};

// One 256 x 256 texture fills a 256 x 256 ARGB32 atlas; its RGBA texels arrive as ARGB, and the
// atlas is uploaded.
TEST_F(TextureAtlasTest, OneTextureFillsTheAtlasAndItsTexelsArriveInTheAtlasFormat)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    Texture2D* input = Make(256, 256, kTexFormatRGBA32);
    Fill(*input, 11);
    std::vector<Rectf> rects;
    device.uploads.clear();
    ASSERT_TRUE(Pack(*atlas, {input}, 2048, 0, rects));
    EXPECT_EQ(Numbers(rects), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(atlas->GetDataWidth(), 256);
    EXPECT_EQ(atlas->GetDataHeight(), 256);
    ASSERT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatARGB32);
    const uint8_t* rgba = input->GetImageData()->GetData();
    const uint8_t* argb = atlas->GetImageData()->GetData();
    for (size_t texel : {size_t(0), size_t(1), size_t(255), size_t(256 * 100 + 37), size_t(256 * 256 - 1)})
        EXPECT_EQ((std::vector<uint8_t>{argb[texel * 4], argb[texel * 4 + 1], argb[texel * 4 + 2], argb[texel * 4 + 3]}),
                  (std::vector<uint8_t>{rgba[texel * 4 + 3], rgba[texel * 4], rgba[texel * 4 + 1], rgba[texel * 4 + 2]}))
            << texel;
    EXPECT_FALSE(device.uploads.empty()) << "applied: uploaded";
}

// Maximum 4 is raised to 8; a 16 x 16 input is halved to 8 x 8 and fills it.
TEST_F(TextureAtlasTest, ASmallMaximumIsRaisedToEightAndLargerInputsAreHalved)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(*atlas, {Make(16, 16, kTexFormatRGBA32)}, 4, 0, rects));
    EXPECT_EQ(Numbers(rects), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 8);
}

// 32 x 32 and 8 x 8 with maximum 16: the first is halved to 16 x 16, which fills the 16 x 16
// atlas, so both shrink to 3/4 (12, 6) and again (9, 4), when the second fits beside the first:
// the root cuts at y = 9, its top strip at x = 9, and the 4 x 4 takes the corner of the strip's
// right part (9, 0).
TEST_F(TextureAtlasTest, InputsThatDoNotFitShrinkToThreeQuartersPerPass)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(*atlas, {Make(32, 32, kTexFormatRGBA32), Make(8, 8, kTexFormatRGBA32)}, 16, 0, rects));
    EXPECT_EQ(atlas->GetDataWidth(), 16);
    EXPECT_EQ(atlas->GetDataHeight(), 16);
    EXPECT_EQ(Numbers(rects), (std::vector<float>{0, 0, 9 / 16.0f, 9 / 16.0f, 9 / 16.0f, 0, 4 / 16.0f, 4 / 16.0f}));
}

// Five 4 x 4 inputs never fit an 8 x 8 atlas and 4 x 4 does not shrink: after the 100th pass the
// packing gives up, says nothing and leaves the atlas.
TEST_F(TextureAtlasTest, PackingGivesUpSilentlyAfterAHundredShrinkPasses)
{
    Texture2D* atlas = Make(4, 2, kTexFormatRGBA32);
    std::vector<Texture2D*> inputs;
    for (int i = 0; i < 5; ++i)
        inputs.push_back(Make(4, 4, kTexFormatRGBA32));
    std::vector<Rectf> rects;
    test::LogCapture log;
    EXPECT_FALSE(Pack(*atlas, inputs, 8, 0, rects));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(atlas->GetDataWidth(), 4);
    EXPECT_EQ(atlas->GetDataHeight(), 2);
    EXPECT_EQ(Numbers(rects), std::vector<float>(20, -1.0f)) << "rectangles untouched";
}

TEST_F(TextureAtlasTest, RepeatedInputsShareARegionAndMissingOnesGetNothing)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    Texture2D* a = Make(8, 8, kTexFormatRGBA32);
    Texture2D* b = Make(4, 4, kTexFormatRGBA32);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(*atlas, {a, nullptr, b, a}, 64, 0, rects));
    EXPECT_EQ(Numbers({rects[1]}), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Numbers({rects[0]}), Numbers({rects[3]}));
    EXPECT_NE(Numbers({rects[0]}), Numbers({rects[2]}));

    // 80 texels: width 8 from the square root, height 16 from 80 / 8. Only missing inputs leave
    // the atlas as it was.
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 16);
    ASSERT_TRUE(Pack(*atlas, {nullptr, nullptr}, 64, 0, rects));
    EXPECT_EQ(Numbers(rects), std::vector<float>(8, 0.0f));
    EXPECT_EQ(atlas->GetDataHeight(), 16);
}

// DXT1 (8-byte blocks) beside DXT5 (16-byte blocks), both 4 x 4: an 8 x 4 DXT5 atlas whose first
// block is the DXT1 block after an opaque alpha block and whose second is the DXT5 block.
TEST_F(TextureAtlasTest, BlockFormatsStayCompressedAndDXT1GainsOpaqueAlpha)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    Texture2D* dxt1 = Make(4, 4, kTexFormatDXT1);
    Texture2D* dxt5 = Make(4, 4, kTexFormatDXT5);
    const std::vector<uint8_t> colorBlock = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> alphaBlock;
    for (int i = 0; i < 16; ++i)
        alphaBlock.push_back(uint8_t(100 + i));
    std::memcpy(dxt1->GetImageData()->GetData(), colorBlock.data(), 8);
    std::memcpy(dxt5->GetImageData()->GetData(), alphaBlock.data(), 16);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(*atlas, {dxt1, dxt5}, 64, 0, rects));
    ASSERT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatDXT5);
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 4);
    EXPECT_EQ(Numbers(rects), (std::vector<float>{0, 0, 0.5f, 1, 0.5f, 0, 0.5f, 1}));
    std::vector<uint8_t> expected(8, 0xFF);
    expected.insert(expected.end(), colorBlock.begin(), colorBlock.end());
    expected.insert(expected.end(), alphaBlock.begin(), alphaBlock.end());
    const uint8_t* blocks = atlas->GetImageData()->GetData();
    EXPECT_EQ(std::vector<uint8_t>(blocks, blocks + 32), expected);

    // Four DXT1 inputs stay DXT1; DXT1 with an uncompressed input goes to ARGB32.
    std::vector<Texture2D*> four;
    for (int i = 0; i < 4; ++i)
        four.push_back(Make(4, 4, kTexFormatDXT1));
    ASSERT_TRUE(Pack(*atlas, four, 64, 0, rects));
    EXPECT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatDXT1);
    ASSERT_TRUE(Pack(*atlas, {dxt1, Make(4, 4, kTexFormatRGBA32)}, 64, 0, rects));
    EXPECT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatARGB32);
}

// Two 4 x 4 DXT1 textures with padding 1: each block-aligned cut takes a whole 8 x 8 leaf, so
// the atlas grows from 8 x 4 through 8 x 8 to 8 x 16, one texture in each half.
TEST_F(TextureAtlasTest, PaddedBlockTexturesEachTakeAWholeAlignedLeaf)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(*atlas, {Make(4, 4, kTexFormatDXT1), Make(4, 4, kTexFormatDXT1)}, 16, 1, rects));
    EXPECT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatDXT1);
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 16);
    EXPECT_EQ(Numbers(rects), (std::vector<float>{0, 0, 0.5f, 0.25f, 0, 0.5f, 0.5f, 0.25f}));
}

TEST_F(TextureAtlasTest, MixedMipChainsGiveAMippedUncompressedAtlas)
{
    Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(*atlas, {Make(8, 8, kTexFormatDXT1, true), Make(8, 8, kTexFormatDXT1, false)}, 64, 0, rects));
    EXPECT_TRUE(atlas->HasMipMap());
    EXPECT_EQ(atlas->GetImageData()->GetFormat(), kTexFormatARGB32);
}

TEST_F(TextureAtlasTest, SixteenBitInputsGiveTheSixteenBitFormatTheDeviceHas)
{
    struct Case
    {
        bool argb4444, rgba4444;
        TextureFormat atlasFormat;
    };
    for (const Case& c : {Case{true, true, kTexFormatARGB4444}, Case{false, true, kTexFormatRGBA4444}, Case{false, false, kTexFormatARGB32}})
    {
        SCOPED_TRACE(c.atlasFormat);
        Texture2D* atlas = Make(4, 4, kTexFormatRGBA32);
        Texture2D* a = Make(4, 4, kTexFormatARGB4444);
        Texture2D* b = Make(4, 4, kTexFormatRGBA4444);
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatARGB4444] = c.argb4444;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBA4444] = c.rgba4444;
        std::vector<Rectf> rects;
        ASSERT_TRUE(Pack(*atlas, {a, b}, 64, 0, rects));
        EXPECT_EQ(atlas->GetImageData()->GetFormat(), c.atlasFormat);
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatARGB4444] = true;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBA4444] = true;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
