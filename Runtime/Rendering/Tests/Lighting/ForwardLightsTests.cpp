// Forward lights of a renderer: the roles lights get (main, pixel, vertex, harmonics) with the
// fades at the role limits, checked against a small reference over random light lists; the
// block layout in the growing buffer; and the built-in values and keywords the setups write.
#include "Runtime/Rendering/Lighting/ForwardLights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/LightAttenuation.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A scene of visible lights whose render data the test owns.
class LightScene
{
public:
    LightScene() : list(kMemDefault) {}
    // Members are destroyed in reverse order, so m_Data would free the render data while list
    // still held pointers to it. Clearing the entries first removes those pointers while their
    // targets are alive.
    ~LightScene() { list.entries.clear(); }

    // The returned reference is good until the next Add, since emplace_back may move the entries.
    // Set a mask, cookie or channel on it at once, or use operator[] when the scene is complete.
    VisibleLight& Add(LightType type, LightRenderMode mode = kLightRenderModeAuto, Vector3f position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        // Separate heap objects keep their address while m_Data grows, so the lightData pointers
        // in earlier entries stay valid.
        m_Data.push_back(std::make_unique<LightRenderData>(kMemDefault));
        LightRenderData& data = *m_Data.back();
        data.type = type;
        data.renderMode = mode;
        data.range = 10.0f;
        data.finalColor = ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f);
        // Facing -z (a half turn about y).
        data.localToWorld.SetPositionAndBasis(position, Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                              Vector3f(0.0f, 0.0f, -1.0f));
        data.localToWorld.InvertAffine(data.worldToLocal);
        // Runs once type, range, colour and pose are filled in. Nothing in the scene rebuilds the
        // record afterwards, so a test that changes the range or colour later has to set the
        // record's own fields too.
        data.BuildVertexLightRecord();
        VisibleLight& light = list.entries.emplace_back();
        light.lightData = &data;
        light.lightType = static_cast<int32_t>(type);
        light.renderMode = mode;
        light.position = position;
        // The range now exists twice, here and in the render data. They start equal at 10, but a
        // later change to one does not reach the other.
        light.range = data.range;
        return light;
    }
    // After every Add: entries may move while they are added.
    VisibleLight& operator[](size_t index) { return list.entries[index]; }

    VisibleLightList list;

private:
    std::vector<std::unique_ptr<LightRenderData>> m_Data;
};

RenderNode MakeRenderer(int32_t layer = 0)
{
    RenderNode node;
    node.layer = layer;
    node.renderData.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    return node;
}

// Keeps the order it is given and does not sort. Callers list the lights by falling importance,
// because the block builder hands out roles in list order.
std::vector<SortedLight> Sorted(std::initializer_list<std::pair<int32_t, float>> lights)
{
    std::vector<SortedLight> sorted;
    for (const auto& [index, importance] : lights)
        sorted.push_back({index, importance});
    return sorted;
}

// The block stores its pixel lights first and its vertex lights right behind them, so passing
// pixelLightCount as first yields the vertex lights.
std::vector<const VisibleLight*> Lights(const ForwardLightsBlock& block, int32_t first, int32_t count)
{
    return std::vector<const VisibleLight*>(block.GetLights() + first, block.GetLights() + first + count);
}

TEST(ForwardLights, BoundaryPixelLightFadesAndReturnsAsTheFirstVertexLight)
{
    LightScene scene;
    for (int i = 0; i < 4; ++i)
        scene.Add(LightType::Point, kLightRenderModeAuto, Vector3f(float(i), 1.0f, 0.0f));
    const std::vector<SortedLight> sorted = Sorted({{0, 10.0f}, {1, 9.5f}, {2, 9.0f}, {3, 2.0f}});
    ForwardLightsSettings settings;
    settings.maxPixelLights = 2;
    dynamic_array<uint8_t> buffer(kMemDefault);
    // The result is an offset and not a pointer, because the buffer may move its storage when a
    // later block is appended. The block is looked up from the offset after the build.
    const size_t offset = BuildForwardLightsBlock(buffer, sorted.data(), 4, scene.list, MakeRenderer(), false, settings, 0.0f);
    const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offset);
    EXPECT_EQ(block.mainLight, nullptr);
    ASSERT_EQ(block.pixelLightCount, 2);
    // Lights 2 and 3 are left over after the two pixel slots, and light 1 joins them as the
    // returning boundary light, which makes three.
    ASSERT_EQ(block.vertexLightCount, 3);
    EXPECT_EQ(Lights(block, 0, 2), (std::vector<const VisibleLight*>{&scene[0], &scene[1]}));
    EXPECT_EQ(Lights(block, 2, 3), (std::vector<const VisibleLight*>{&scene[1], &scene[2], &scene[3]}));
    // Light 1 takes the last pixel slot, between importances 10 and 9: 0.5 / 1.001, about 0.4995.
    // The rest of its light comes from its vertex copy.
    EXPECT_FLOAT_EQ(block.pixelFade, (9.5f - 9.0f) / (10.0f - 9.0f + 0.001f));
    // The last vertex light is also the last of the sorted list. With no light below it there is
    // nothing to fade towards, so the fade stays 1.
    EXPECT_EQ(block.vertexFade, 1.0f);
    // Occlusion has one value per listed light, counting light 1 twice: 2 pixel + 3 vertex = 5.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(block.GetOcclusion()[i], 1.0f);
}

TEST(ForwardLights, SpreadBeyondForcedModesKeepsTheBoundarySharp)
{
    LightScene scene;
    scene.Add(LightType::Point, kLightRenderModeAuto);
    scene.Add(LightType::Point, kLightRenderModeForcePixel);
    scene.Add(LightType::Point, kLightRenderModeAuto);
    scene.Add(LightType::Point, kLightRenderModeForceVertex);
    // Light 1 is forced per pixel, light 3 per vertex: their importances carry the +-1000 bias.
    const std::vector<SortedLight> sorted = Sorted({{1, 1005.0f}, {0, 6.0f}, {2, 5.0f}, {3, -995.0f}});
    ForwardLightsSettings settings;
    // With three slots, light 2 at list position 2 is the boundary. Its neighbours have
    // importances 6 and -995, a spread of 1001, which reaches the limit of 1000 and turns the fade
    // off.
    settings.maxPixelLights = 3;
    dynamic_array<uint8_t> buffer(kMemDefault);
    const ForwardLightsBlock& block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 4, scene.list, MakeRenderer(), false, settings, 0.0f));
    EXPECT_EQ(block.pixelLightCount, 3);
    // Just light 3. Without a fade the boundary light is not repeated among the vertex lights.
    EXPECT_EQ(block.vertexLightCount, 1);
    EXPECT_EQ(block.pixelFade, 1.0f);
    EXPECT_EQ(Lights(block, 3, 1), (std::vector<const VisibleLight*>{&scene[3]}));
}

TEST(ForwardLights, MainLightComesFromTheSceneOrTheFirstDirectionalWithoutCookie)
{
    struct Case
    {
        bool hasMainLight;
        int32_t mainMask;
        bool mainCookie;
        int32_t expectedMain; // index among the lights, -1 none
        // Pixel lights beyond lights 1 and 3, which are per pixel in all four cases. The extra one
        // is light 2 whenever light 0 is the main light.
        int32_t expectedPixels;
    };
    const Case cases[] = {
        {true, -1, false, 0, 1},     // the scene's main light reaching the layer
        {true, 1 << 3, false, 2, 0}, // not on the renderer's layer (nor in its list): the next directional light
        {true, -1, true, 2, 0},      // a cookie keeps a light from being the main light
        {false, -1, false, 0, 1},    // without a main slot the walk finds light 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "main " << c.hasMainLight << ", mask " << c.mainMask << ", cookie " << c.mainCookie);
        LightScene scene;
        scene.Add(LightType::Directional).cullingMask = c.mainMask;
        scene[0].hasCookie = c.mainCookie;
        scene.Add(LightType::Directional);
        scene[1].hasCookie = true;
        scene.Add(LightType::Directional);
        scene.Add(LightType::Point);
        // Entry 0 of the list is the scene's main light when this is set. Otherwise light 0 is an
        // ordinary light that has to be found by walking the sorted list.
        scene.list.hasMainLight = c.hasMainLight;
        // A renderer's list holds only the lights whose culling mask has its layer.
        std::vector<SortedLight> sorted = Sorted({{0, 4.0f}, {1, 3.0f}, {2, 2.0f}, {3, 1.0f}});
        // The renderer is on layer 1. Mask 1 << 3 is 8 and lacks that bit, so light 0 leaves the
        // list; mask -1 has all bits set and keeps it.
        if ((c.mainMask & (1 << 1)) == 0)
            sorted.erase(sorted.begin());
        ForwardLightsSettings settings;
        settings.maxPixelLights = 4;
        dynamic_array<uint8_t> buffer(kMemDefault);
        const ForwardLightsBlock& block =
            GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), int32_t(sorted.size()), scene.list,
                                                                  MakeRenderer(1), false, settings, 0.0f));
        EXPECT_EQ(block.mainLight, c.expectedMain < 0 ? nullptr : &scene[size_t(c.expectedMain)]);
        // The directional light with a cookie is an ordinary pixel light.
        const std::vector<const VisibleLight*> pixels = Lights(block, 0, block.pixelLightCount);
        EXPECT_NE(std::find(pixels.begin(), pixels.end(), &scene[1]), pixels.end());
        // A main light must not be listed as a pixel light as well, or it would light the renderer
        // twice.
        EXPECT_EQ(std::find(pixels.begin(), pixels.end(), block.mainLight), pixels.end());
        EXPECT_EQ(block.pixelLightCount, 2 + c.expectedPixels);
    }
}

TEST(ForwardLights, FifthVertexCandidateAndDirectionalCandidatesGoIntoTheHarmonics)
{
    LightScene scene;
    for (int i = 0; i < 5; ++i)
        scene.Add(LightType::Point, kLightRenderModeForceVertex, Vector3f(2.0f, float(i), 0.0f));
    scene.Add(LightType::Directional, kLightRenderModeForceVertex);
    scene.list.hasMainLight = false;
    const std::vector<SortedLight> sorted = Sorted({{0, 6.0f}, {1, 5.0f}, {2, 4.0f}, {3, 3.0f}, {4, 2.0f}, {5, 1.0f}});
    ForwardLightsSettings settings;
    // No pixel slots, and the lights are forced per vertex anyway. Lights 0 to 3 fill the four
    // vertex slots, light 4 finds them full, and light 5 is directional and cannot take one.
    settings.maxPixelLights = 0;
    const RenderNode renderer = MakeRenderer();
    dynamic_array<uint8_t> buffer(kMemDefault);
    const ForwardLightsBlock& block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 6, scene.list, renderer, false, settings, 0.0f));
    EXPECT_EQ(block.mainLight, nullptr) << "a forced-vertex directional light is never the main light";
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(Lights(block, 0, 4), (std::vector<const VisibleLight*>{&scene[0], &scene[1], &scene[2], &scene[3]}));
    SphericalHarmonicsL2 expected;
    AddLightToSH(scene[4], renderer.renderData.worldAABB, expected, 1.0f);
    AddLightToSH(scene[5], renderer.renderData.worldAABB, expected, 1.0f);
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        EXPECT_NEAR(block.sh[k], expected.sh[k], 1e-6f) << k;
    // Guards the comparison above: if the two lights added nothing, equal coefficients would prove
    // nothing.
    EXPECT_NE(expected.sh[0], 0.0f);

    // Without vertex or harmonics lights the same list lights nothing beyond the pixel lights.
    settings.flags = kForwardLightsNoVertexOrSH;
    // This build appends to the same buffer and may move its storage, so the earlier block
    // reference must not be used from here on.
    const ForwardLightsBlock& none =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 6, scene.list, renderer, false, settings, 0.0f));
    EXPECT_EQ(none.vertexLightCount, 0);
    // No caller harmonics are set, so the coefficients start at zero and stay there when lights 4
    // and 5 are dropped.
    for (float coefficient : none.sh)
        EXPECT_EQ(coefficient, 0.0f);
}

// Both modes build from the same ten lights with exclusion switched on, so the differences come
// from the flags and the pixel limit alone.
TEST(ForwardLights, VertexLitModeTakesTheFirstEightLightsAndExclusionDropsFlaggedOnes)
{
    LightScene scene;
    for (int i = 0; i < 10; ++i)
        scene.Add(i == 0 ? LightType::Directional : LightType::Point);
    scene.list.hasMainLight = true;
    scene[2].isExcluded = true;
    std::vector<SortedLight> sorted;
    for (int i = 0; i < 10; ++i)
        sorted.push_back({i, 10.0f - float(i)});
    ForwardLightsSettings settings;
    settings.flags = kForwardLightsVertexLit;
    dynamic_array<uint8_t> buffer(kMemDefault);
    const ForwardLightsBlock& lit =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 10, scene.list, MakeRenderer(), true, settings, 0.0f));
    // Light 0 is directional and sits in the main slot, yet in this mode it is simply the first
    // vertex light.
    EXPECT_EQ(lit.mainLight, nullptr);
    EXPECT_EQ(lit.pixelLightCount, 0);
    ASSERT_EQ(lit.vertexLightCount, 8);
    // Exclusion does not apply in vertex-lit mode.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lit.GetLights()[i], &scene[size_t(i)]);

    settings.flags = 0;
    settings.maxPixelLights = 8;
    const ForwardLightsBlock& forward =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 10, scene.list, MakeRenderer(), true, settings, 0.0f));
    EXPECT_EQ(forward.mainLight, &scene[0]);
    const std::vector<const VisibleLight*> listed = Lights(forward, 0, forward.GetLightCount());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), &scene[2]), listed.end());
    // Light 0 is the main light and light 2 is excluded, which leaves exactly eight. The last
    // pixel slot goes to light 9 at the end of the list, so there is no boundary fade and no
    // vertex copy.
    EXPECT_EQ(forward.pixelLightCount, 8);
}

// The assignment rules once more, written as lists, for random light lists.
struct ReferenceLight
{
    bool directional;
    LightRenderMode mode;
    bool cookie;
};

// Holds light indices where the block holds pointers. The defaults describe a renderer that gets
// no lights: no main light, empty lists and both fades at 1.
struct ReferenceResult
{
    int32_t main = -1;
    std::vector<int32_t> pixels;
    std::vector<int32_t> vertices;
    // Light index and weight. The weight is 1 for a light that goes wholly into the harmonics, and
    // 1 - pixelFade for a directional boundary light that is also a pixel light.
    std::vector<std::pair<int32_t, float>> harmonics;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;
};

// Tells how far the light at list position at stands above the next one, relative to the gap
// between its two neighbours. A result of -1 means no fade applies, which callers must keep apart
// from a fade of 0.
float ReferenceFade(const std::vector<SortedLight>& sorted, int32_t at)
{
    const int32_t n = int32_t(sorted.size());
    // Both neighbours must exist, so at runs from 1 to n - 2. A boundary of -1, meaning none was
    // found, is caught here too.
    if (at < 1 || at > n - 2)
        return -1.0f;
    const float above = sorted[size_t(at - 1)].importance;
    const float below = sorted[size_t(at + 1)].importance;
    // Spreads this large come from the +-1000 bias of the forced modes. They say nothing about
    // relative brightness, so the limit stays sharp.
    if (above - below >= 1000.0f)
        return -1.0f;
    // The 0.001 keeps the division defined when the neighbours tie: importances 5, 5, 5 give 0 /
    // 0.001 = 0. For 5, 5, 4 the result is 1 / 1.001, just under 1.
    return std::min(1.0f, std::max(0.0f, (sorted[size_t(at)].importance - below) / (above - below + 0.001f)));
}

// Walks the sorted list once to hand out roles, then works out the two fades from positions in
// that list. The list must be in falling order of importance, as the later steps rely on forced
// pixel lights coming before automatic ones.
ReferenceResult Reference(const std::vector<ReferenceLight>& lights, bool mainSlot, bool mainReaches,
                          const std::vector<SortedLight>& sorted, int32_t maxPixels, uint8_t flags)
{
    ReferenceResult r;
    // The light in the main slot is taken without a look at its render mode or at whether the
    // sorted list contains it. The walk below is stricter and passes over forced-vertex lights.
    if (mainSlot && mainReaches && !lights[0].cookie)
        r.main = 0;
    const bool noVertexOrSH = flags & kForwardLightsNoVertexOrSH;
    // A position in sorted, not a light index, because the fade is read from the neighbours there.
    int32_t boundary = -1;
    // Skipping the assignment leaves at most the light from the main slot. The lists stay empty,
    // boundary stays -1 and both fades stay 1.
    if (!(flags & kForwardLightsSkipAssignment))
    {
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            const int32_t index = sorted[i].lightIndex;
            const ReferenceLight& light = lights[size_t(index)];
            // Has to come before the main slot check below: a light 0 whose mask misses the layer
            // can still be in a random list, and it is then picked here as the first fitting
            // directional light.
            if (r.main < 0 && light.directional && light.mode != 2 && !light.cookie)
            {
                r.main = index;
                continue;
            }
            // The light in the main slot gets no other role, even when its cookie kept it from
            // being the main light.
            if (mainSlot && index == 0)
                continue;
            // Mode 1 is forced per pixel, 2 per vertex and 0 automatic. Forced lights use up pixel
            // slots but are not held to the limit: with maxPixels 2, three forced lights give
            // three pixel lights and no slot for an automatic one.
            const bool wantsPixel = light.mode == 1 || (light.mode == 0 && int32_t(r.pixels.size()) < maxPixels);
            // When pixel lights are switched off, a light that wanted a pixel slot falls through
            // to the vertex and harmonics branch instead of vanishing.
            if (wantsPixel && !(flags & kForwardLightsNoPixelLights))
            {
                r.pixels.push_back(index);
                // The boundary exists just when an automatic light fills the last slot. A forced
                // light there must not fade, and with maxPixels 0 the count after a push is at
                // least 1, so no boundary is set.
                if (int32_t(r.pixels.size()) == maxPixels && light.mode != 1)
                    boundary = int32_t(i);
            }
            else if (!noVertexOrSH)
            {
                // A directional light has no place among the vertex lights, and there are four
                // vertex slots. Whatever does not fit goes into the harmonics at full weight.
                if (light.directional || r.vertices.size() == 4)
                    r.harmonics.push_back({index, 1.0f});
                else
                    r.vertices.push_back(index);
            }
        }
    }
    // Taken before the boundary light is put in front, since that copy has no position of its own
    // among the vertex lights in the sorted list.
    const size_t verticesBefore = r.vertices.size();
    bool overflowed = false;
    const float pixelFade = ReferenceFade(sorted, boundary);
    if (pixelFade >= 0.0f)
    {
        // The fade holds even when vertex and harmonics lights are off; the pixel light is then
        // dimmed with nothing to make up for it.
        r.pixelFade = pixelFade;
        if (!noVertexOrSH)
        {
            const int32_t boundaryLight = sorted[size_t(boundary)].lightIndex;
            if (lights[size_t(boundaryLight)].directional)
            {
                // The two weights add up to 1, so the light keeps its full strength while it moves
                // from per pixel to harmonics. The pixel light at 0.4 goes with harmonics at 0.6.
                r.harmonics.push_back({boundaryLight, 1.0f - pixelFade});
            }
            else
            {
                // pixels.back() is the boundary light itself: forced pixel lights carry +1000 and
                // sort ahead of automatic ones, so none is pushed after it.
                r.vertices.insert(r.vertices.begin(), r.pixels.back());
                if (r.vertices.size() > 4)
                {
                    // The weakest vertex light gives up its slot to the boundary light. It is
                    // dropped for good and does not move into the harmonics.
                    r.vertices.pop_back();
                    overflowed = true;
                }
            }
        }
    }
    if (!r.vertices.empty())
    {
        // Two pixel lights followed by two vertex lights give 2 + 2 - 1 = 3, the second vertex
        // light. With four vertex lights and an overflow it is 2 + 4 - 1 - 1 = 4, because the one
        // at position 5 was dropped.
        const float vertexFade = ReferenceFade(sorted, int32_t(r.pixels.size() + verticesBefore) - 1 - (overflowed ? 1 : 0));
        if (vertexFade >= 0.0f)
            r.vertexFade = vertexFade;
    }
    return r;
}

// Builds 10000 random blocks and compares roles, fades and harmonics with Reference. The seed is
// fixed, so a failing iteration number can be found again.
TEST(ForwardLights, AssignmentMatchesTheReferenceOverRandomLightLists)
{
    std::mt19937 random(20261218u);
    // Three of the six entries are 0, so about half of the iterations run the plain assignment.
    const uint8_t flagChoices[] = {0, 0, 0, kForwardLightsNoPixelLights, kForwardLightsNoVertexOrSH, kForwardLightsSkipAssignment};
    const RenderNode renderer = MakeRenderer(2);
    dynamic_array<uint8_t> buffer(kMemDefault);
    // Non-zero start coefficients show that light contributions are added to the caller's
    // harmonics and do not replace them.
    SphericalHarmonicsL2 callerSH;
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        callerSH.sh[k] = 0.01f * float(k);
    for (int iteration = 0; iteration < 10000; ++iteration)
    {
        // 0 to 12 of the 13 lights, so the empty list is covered as well.
        const int32_t count = int32_t(random() % 13);
        const bool mainSlot = random() % 2 == 0;
        const bool mainReaches = random() % 4 != 0;
        LightScene scene;
        std::vector<ReferenceLight> lights;
        for (int32_t i = 0; i < 13; ++i)
        {
            // A light in the main slot has to be directional; the other lights are so in about one
            // case of four.
            const bool directional = (i == 0 && mainSlot) || random() % 4 == 0;
            const LightRenderMode mode = static_cast<LightRenderMode>(random() % 3);
            const bool cookie = random() % 5 == 0;
            VisibleLight& light = scene.Add(directional ? LightType::Directional : LightType(random() % 2 == 0 ? 0 : 2), mode,
                                            Vector3f(float(random() % 7) - 3.0f, float(random() % 5), 1.0f));
            light.hasCookie = cookie;
            // The renderer is on layer 2, so this mask holds all layers but its own. The sorted
            // list below does not follow the mask, which lets light 0 turn up there all the same.
            if (i == 0)
                light.cullingMask = mainReaches ? -1 : ~(1 << 2);
            lights.push_back({directional, mode, cookie});
        }
        scene.list.hasMainLight = mainSlot;
        // A random subset of the lights with importances as culling makes them: a score below
        // 1000 plus the mode's bias, sometimes tied.
        std::vector<int32_t> order(13);
        for (int32_t i = 0; i < 13; ++i)
            order[size_t(i)] = i;
        // Taking the first count entries of a shuffled permutation gives a random subset without a
        // light appearing twice.
        std::shuffle(order.begin(), order.end(), random);
        std::vector<SortedLight> sorted;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t index = order[size_t(i)];
            const float score = random() % 6 == 0 ? 5.0f : float(random() % 1000) / 10.0f;
            // Scores run from 0 to 99.9, so the bias parts the modes into separate bands: forced
            // pixel from 1000 up, automatic from 0 to 99.9, forced vertex below -900.
            sorted.push_back({index, score + GetLightRenderModeImportanceBias(lights[size_t(index)].mode)});
        }
        // Stable, so tied lights keep their shuffled order. Builder and reference read this same
        // vector and have to settle ties by position.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const SortedLight& a, const SortedLight& b) { return a.importance > b.importance; });

        ForwardLightsSettings settings;
        // The flag byte also carries the harmonics mode above kForwardLightsSHModeShift. Mode 1
        // starts from the caller's coefficients in settings.sh.
        settings.flags = uint8_t(flagChoices[random() % 6] | (1u << kForwardLightsSHModeShift));
        settings.maxPixelLights = int32_t(random() % 5);
        settings.sh = &callerSH;
        const ReferenceResult expected = Reference(lights, mainSlot, mainReaches, sorted, settings.maxPixelLights, settings.flags);

        buffer.clear();
        const ForwardLightsBlock& block = GetForwardLightsBlock(
            buffer, BuildForwardLightsBlock(buffer, sorted.data(), count, scene.list, renderer, false, settings, 0.0f));
        SCOPED_TRACE(testing::Message() << "iteration " << iteration << ", " << count << " lights, flags " << int(settings.flags)
                                        << ", max pixels " << settings.maxPixelLights);
        ASSERT_EQ(block.mainLight, expected.main < 0 ? nullptr : &scene[size_t(expected.main)]);
        // Fatal checks, because the loops below index the block by the expected counts and would
        // read beyond its lists if they differed.
        ASSERT_EQ(block.pixelLightCount, int32_t(expected.pixels.size()));
        ASSERT_EQ(block.vertexLightCount, int32_t(expected.vertices.size()));
        for (size_t i = 0; i < expected.pixels.size(); ++i)
            ASSERT_EQ(block.GetLights()[i], &scene[size_t(expected.pixels[i])]) << "pixel light " << i;
        for (size_t i = 0; i < expected.vertices.size(); ++i)
            ASSERT_EQ(block.GetVertexLights()[i], &scene[size_t(expected.vertices[i])]) << "vertex light " << i;
        ASSERT_FLOAT_EQ(block.pixelFade, expected.pixelFade);
        ASSERT_FLOAT_EQ(block.vertexFade, expected.vertexFade);
        SphericalHarmonicsL2 sh = callerSH;
        for (const auto& [index, weight] : expected.harmonics)
            AddLightToSH(scene[size_t(index)], renderer.renderData.worldAABB, sh, weight);
        // The tolerance leaves room for rounding when the same contributions are summed in another
        // order.
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            ASSERT_NEAR(block.sh[k], sh.sh[k], 1e-5f) << "coefficient " << k;
    }
}

// Nine blocks are appended per frame, for 0 to 8 lights. The first frame grows the buffer; the
// next two must fit into that storage.
TEST(ForwardLights, BlocksFollowEachOtherAndTheBufferStopsGrowingAfterWarmUp)
{
    LightScene scene;
    for (int i = 0; i < 8; ++i)
        scene.Add(LightType::Point);
    std::vector<SortedLight> sorted;
    for (int i = 0; i < 8; ++i)
        sorted.push_back({i, 8.0f - float(i)});
    ForwardLightsSettings settings;
    settings.maxPixelLights = 2;
    dynamic_array<uint8_t> buffer(kMemDefault);
    const RenderNode renderer = MakeRenderer();
    std::vector<size_t> offsets;
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        buffer.clear();
        offsets.clear();
        // Read after the clear, so the comparison also depends on clear keeping the allocation.
        const uint8_t* storage = buffer.data();
        const size_t capacity = buffer.capacity();
        for (int32_t n = 0; n <= 8; ++n)
            offsets.push_back(BuildForwardLightsBlock(buffer, sorted.data(), n, scene.list, renderer, false, settings, 0.0f));
        if (frame > 0)
        {
            EXPECT_EQ(buffer.data(), storage) << "frame " << frame;
            EXPECT_EQ(buffer.capacity(), capacity) << "frame " << frame;
        }
    }
    // Running sum of block sizes. Each block must start exactly where the one before ends, with no
    // gap between them.
    size_t expectedOffset = 0;
    for (int32_t n = 0; n <= 8; ++n)
    {
        EXPECT_EQ(offsets[size_t(n)], expectedOffset);
        const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offsets[size_t(n)]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.GetLights()) % alignof(const VisibleLight*), 0u);
        // Lists of odd length occur: with n = 4 the block has two pixel lights plus lights 1, 2
        // and 3 per vertex, five in all. The size must still be a multiple of 8 so that the next
        // block's pointers are aligned.
        EXPECT_EQ(block.GetByteSize() % 8, 0u);
        EXPECT_EQ(block.pixelLightCount, std::min(n, 2));
        expectedOffset += block.GetByteSize();
    }
    EXPECT_EQ(expectedOffset, buffer.size());
}

TEST(ForwardLights, AttenuationAndImportanceHelpers)
{
    const struct
    {
        float x;
        // The values fit 1 / (1 + 25x), faded linearly to 0 between x = 0.64 and 1. At 0.2 that is
        // 1 / 6; at 0.82 it is 1 / 21.5 times (1 - 0.82) / 0.36 = 0.5.
        float expected;
    } fades[] = {{0.0f, 1.0f}, {0.2f, 1.0f / 6.0f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f}, {1.5f, 0.0f}};
    for (const auto& fade : fades)
        EXPECT_NEAR(LightAttenuationWithFade(fade.x), fade.expected, 1e-6f) << fade.x;
    // The scalar form takes the range, 25 / 5² = 1. The four-wide form below takes squared ranges:
    // 25 / 100 = 0.25 for a range of 10.
    EXPECT_FLOAT_EQ(LightAttenuationQuadratic(5.0f), 1.0f);
    EXPECT_EQ(LightAttenuationQuadratic4(Vector4f(25.0f, 1.0f, 100.0f, 0.5f)), Vector4f(1.0f, 25.0f, 0.25f, 50.0f));
    // Squared distances, then squared ranges: 1 / (1 + 25 d² / r²). For d² = 1 and r² = 25 that is
    // 0.5. There is no fade at the limit here, so at d = r the result is 1 / 26 and not 0.
    const Vector4f attenuation = LightAttenuation4(Vector4f(0.0f, 1.0f, 4.0f, 9.0f), Vector4f(1.0f, 25.0f, 4.0f, 9.0f));
    EXPECT_FLOAT_EQ(attenuation.x, 1.0f);
    EXPECT_FLOAT_EQ(attenuation.y, 0.5f);
    EXPECT_FLOAT_EQ(attenuation.z, 1.0f / 26.0f);
    EXPECT_FLOAT_EQ(attenuation.w, 1.0f / 26.0f);
    EXPECT_EQ(GetLightRenderModeImportanceBias(kLightRenderModeAuto), 0.0f);
    EXPECT_EQ(GetLightRenderModeImportanceBias(kLightRenderModeForcePixel), 1000.0f);
    EXPECT_EQ(GetLightRenderModeImportanceBias(kLightRenderModeForceVertex), -1000.0f);
}

TEST(ForwardLights, LightsEnterTheHarmonicsAttenuatedOverTheRendererBounds)
{
    LightScene scene;
    scene.Add(LightType::Directional);
    scene.Add(LightType::Point, kLightRenderModeAuto, Vector3f(0.0f, 2.0f, 0.0f));
    scene.Add(LightType::Point, kLightRenderModeAuto, Vector3f(0.0f, 0.0f, 0.0f));
    // The extent has length 1, which stands for the renderer's size in the cases below.
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    const ColorRGBA color = scene[0].lightData->finalColor;
    auto scaled = [&](float s) { return ColorRGBA(color.r * s, color.g * s, color.b * s, color.a * s); };

    struct Case
    {
        size_t light;
        float range;
        Vector3f direction;
        // Expected scale of the light's colour, with the weight of 0.5 passed to AddLightToSH
        // already in it.
        float factor;
    };
    const Case cases[] = {
        // Directional: towards the light, unattenuated (its forward axis is -z).
        {0, 10.0f, Vector3f(0.0f, 0.0f, 1.0f), 0.5f},
        // Two away with range 4 and extent 1: 1 / (25 / 16 × 4 + 1).
        {1, 4.0f, Vector3f(0.0f, 1.0f, 0.0f), 0.5f / 7.25f},
        // A range inside the bounds: the extent bounds the distance, times r² / e².
        {1, 0.5f, Vector3f(0.0f, 1.0f, 0.0f), 0.5f * 0.25f / (100.0f * 4.0f + 1.0f)},
        // At the centre: no direction.
        {2, 4.0f, Vector3f(0.0f, 0.0f, 0.0f), 0.5f / (25.0f / 16.0f + 1.0f)},
    };
    for (const Case& c : cases)
    {
        // The entry points to const data, but the scene owns the object as non-const, so the write
        // is allowed. The entry's own range stays 10; the expected factors follow the render data.
        const_cast<LightRenderData*>(scene[c.light].lightData)->range = c.range;
        SphericalHarmonicsL2 got;
        AddLightToSH(scene[c.light], bounds, got, 0.5f);
        SphericalHarmonicsL2 expected;
        // At the centre the distance is 0, and the squared extent of 1 takes its place: 25 / 16 ×
        // 1 + 1. The zero direction leaves no side brighter than another.
        expected.AddDirectionalLight(c.direction, scaled(c.factor));
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            EXPECT_NEAR(got.sh[k], expected.sh[k], 1e-6f) << "light " << c.light << ", range " << c.range << ", coefficient " << k;
    }
}

class ForwardLightsDeviceTest : public ::testing::Test
{
protected:
    // The setup functions write to the main device, so the fixture puts its own there. TearDown
    // takes it out again before the member is destroyed, or the global pointer would dangle.
    void SetUp() override { SetMainGfxDevice(&device); }
    void TearDown() override { SetMainGfxDevice(nullptr); }
    Vector4f Vector(int32_t index) const { return device.GetBuiltinParamValues().vectors[index]; }

    NullGfxDevice device;
    // Keywords carry over between setup calls within a test, which is how the tests see that a
    // later call turns off what an earlier one turned on.
    ShaderPassContext context{kMemDefault};
};

TEST_F(ForwardLightsDeviceTest, BaseLightsWriteFourVertexLightsAndTheMainLight)
{
    LightScene scene;
    scene.Add(LightType::Directional);
    for (int i = 0; i < 4; ++i)
        scene.Add(LightType::Point, kLightRenderModeAuto, Vector3f(float(i + 1), 2.0f * float(i), -1.0f));
    scene.list.hasMainLight = true;
    for (int i = 1; i <= 4; ++i)
    {
        LightRenderData& data = *const_cast<LightRenderData*>(scene[size_t(i)].lightData);
        data.range = float(i);
        data.vertexLightRecord.color = ColorRGBA(0.1f * float(i), 0.2f, 0.3f, 1.0f);
        // Add built the record with range 10, so the record's range is set alongside the render
        // data's.
        data.vertexLightRecord.range = float(i);
    }
    const_cast<LightRenderData*>(scene[0].lightData)->vertexLightRecord.color = ColorRGBA(0.8f, 0.6f, 0.4f, 1.0f);
    // Importances make light 2 the faded boundary pixel light and light 4 the faded last vertex light.
    const std::vector<SortedLight> sorted = Sorted({{0, 50.0f}, {1, 10.0f}, {2, 8.0f}, {3, 7.0f}, {4, 6.5f}});
    ForwardLightsSettings settings;
    settings.maxPixelLights = 2;
    dynamic_array<uint8_t> buffer(kMemDefault);
    const ForwardLightsBlock& block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 5, scene.list, MakeRenderer(), false, settings, 0.0f));
    ASSERT_EQ(block.mainLight, &scene[0]);
    ASSERT_EQ(block.pixelLightCount, 2);
    ASSERT_EQ(block.vertexLightCount, 3);
    // Light 2 lies between importances 10 and 7, so its fade is 1 / 3.001, about 0.333. A fade of
    // 1 would mean no vertex copy to test.
    ASSERT_LT(block.pixelFade, 1.0f);

    // Switched on beforehand so that the check below shows the setup clearing it in favour of the
    // directional keyword.
    context.keywords.Enable(kShaderKeywordPoint);
    device.GetBuiltinParamValues().changed = false;
    SetupForwardBaseLights(block, context, nullptr, nullptr);
    EXPECT_TRUE(device.GetBuiltinParamValues().changed);
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordVertexLightOn));
    // Vertex lights 2, 3, 4; the fourth slot is empty.
    const VisibleLight* expected[3] = {&scene[2], &scene[3], &scene[4]};
    // Light 2 gets what its pixel pass leaves over, about 0.667. Light 3 has full weight and light
    // 4, the last one, takes the vertex fade.
    const float weights[3] = {1.0f - block.pixelFade, 1.0f, block.vertexFade};
    for (int i = 0; i < 3; ++i)
    {
        const VertexLightRecord& record = expected[i]->lightData->vertexLightRecord;
        // The positions are stored by axis: one vector holds the x of all four lights, and
        // component i belongs to light i.
        EXPECT_EQ(Vector(kShaderVec4LightPosX0)[i], record.position.x) << i;
        EXPECT_EQ(Vector(kShaderVec4LightPosY0)[i], record.position.y) << i;
        EXPECT_EQ(Vector(kShaderVec4LightPosZ0)[i], record.position.z) << i;
        // Light 2 with range 2 gives 25 / 4 = 6.25.
        EXPECT_FLOAT_EQ(Vector(kShaderVec4LightAtten0)[i], 25.0f / (record.range * record.range)) << i;
        EXPECT_FLOAT_EQ(Vector(kShaderVecLightColor0 + i).x, record.color.r * weights[i]) << i;
    }
    EXPECT_EQ(Vector(kShaderVec4LightPosX0)[3], 0.0f);
    // An empty slot keeps a plain attenuation of 1; its black colour is what makes it add nothing.
    EXPECT_EQ(Vector(kShaderVec4LightAtten0)[3], 1.0f);
    EXPECT_EQ(Vector(kShaderVecLightColor0 + 3), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // The main light faces -z.
    EXPECT_EQ(Vector(kShaderVecWorldSpaceLightPos0), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Vector(kShaderVecLightColor), Vector4f(0.8f, 0.6f, 0.4f, 1.0f));
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordDirectional));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordPoint));

    // Without a main light or vertex lights the light values go dark.
    settings.flags = kForwardLightsNoVertexOrSH;
    scene.list.hasMainLight = false;
    const std::vector<SortedLight> points = Sorted({{1, 3.0f}});
    const ForwardLightsBlock& bare =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, points.data(), 1, scene.list, MakeRenderer(), false, settings, 0.0f));
    // Uses the same context and device as before, so leftovers from the first setup would show up
    // as a keyword still on or a colour still set.
    SetupForwardBaseLights(bare, context, nullptr, nullptr);
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordVertexLightOn));
    EXPECT_EQ(Vector(kShaderVecWorldSpaceLightPos0), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector(kShaderVecLightColor), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector(kShaderVecLightColor0), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(ForwardLightsDeviceTest, VertexLightsGoToViewSpaceWithTheirConeAttenuation)
{
    Matrix4x4f view;
    // Moves z by -5 and leaves directions alone, which tells positions from directions in the
    // results.
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    device.SetViewMatrix(view);
    VertexLightRecord records[3];
    records[0].type = 1;
    // With w = 0 this is a direction. It comes out negated as (0, -1, 0), and the spot direction
    // is negated in the same way.
    records[0].position = Vector4f(0.0f, 1.0f, 0.0f, 0.0f);
    records[0].spotAngle = -1.0f;
    records[0].color = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    records[1].type = 0;
    records[1].position = Vector4f(1.0f, 2.0f, 3.0f, 1.0f);
    records[1].spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    records[1].spotAngle = 60.0f;
    records[1].range = 2.0f;
    records[1].quadraticAttenuation = 6.25f;
    // So narrow that cos(a/4) and cos(a/2) are the same float.
    records[2] = records[1];
    records[2].spotAngle = 1e-3f;
    SetupVertexLights(3, records, context);

    EXPECT_EQ(Vector(kShaderVecLightColor0), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Vector(kShaderVecLightPosition0), Vector4f(0.0f, -1.0f, 0.0f, 0.0f));
    // A position with w = 1 takes the view translation: z is 3 - 5 = -2.
    EXPECT_EQ(Vector(kShaderVecLightPosition0 + 1), Vector4f(1.0f, 2.0f, -2.0f, 1.0f));
    EXPECT_EQ(Vector(kShaderVecSpotDirection0), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    // Values for a light without a cone, as the directional light is: -1 and 1 in the cone terms.
    EXPECT_EQ(Vector(kShaderVecLightAtten0), Vector4f(-1.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector(kShaderVecSpotDirection0 + 1), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    const float cosHalf = std::cos(3.14159265f / 6.0f);
    // x is the cosine of half the angle, cos 30° = 0.8660, and y is 1 / (cos 15° - cos 30°), about
    // 10.01. z holds the quadratic attenuation and w the squared range, 2² = 4.
    const Vector4f cone = Vector(kShaderVecLightAtten0 + 1);
    EXPECT_NEAR(cone.x, cosHalf, 1e-6f);
    EXPECT_NEAR(cone.y, 1.0f / (std::cos(3.14159265f / 12.0f) - cosHalf), 1e-3f);
    EXPECT_EQ(cone.z, 6.25f);
    EXPECT_EQ(cone.w, 4.0f);
    // The two cosines are equal here, so the scale falls back to 1 where the formula would divide
    // by zero.
    EXPECT_EQ(Vector(kShaderVecLightAtten0 + 2).y, 1.0f);
    // Slots behind the given lights are reset to black, so a shorter list leaves nothing behind
    // from a longer one.
    for (int i = 3; i < 8; ++i)
    {
        EXPECT_EQ(Vector(kShaderVecLightPosition0 + i), Vector4f(0.0f, 0.0f, 1.0f, 0.0f)) << i;
        EXPECT_EQ(Vector(kShaderVecLightColor0 + i), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)) << i;
    }
    EXPECT_EQ(Vector(kShaderVecVertexLightParams), Vector4f(3.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordSpot));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordPoint));

    // Just the directional record this time: neither keyword may stay on, including the spot
    // keyword from the call before.
    SetupVertexLights(1, records + 0, context);
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordSpot));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordPoint));
    records[0].type = 2;
    records[0].position.w = 1.0f;
    SetupVertexLights(1, records + 0, context);
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordPoint));
}

TEST_F(ForwardLightsDeviceTest, VertexLitBlockScalesColoursByIntensityAndOcclusion)
{
    LightScene scene;
    scene.Add(LightType::Point);
    scene.Add(LightType::Point);
    scene[1].vertexIntensity = 0.5f;
    const_cast<LightRenderData*>(scene[0].lightData)->vertexLightRecord.color = ColorRGBA(0.4f, 0.4f, 0.4f, 0.2f);
    const_cast<LightRenderData*>(scene[1].lightData)->vertexLightRecord.color = ColorRGBA(0.8f, 0.6f, 0.2f, 0.0f);
    const std::vector<SortedLight> sorted = Sorted({{0, 2.0f}, {1, 1.0f}});
    ForwardLightsSettings settings;
    settings.flags = kForwardLightsVertexLit;
    dynamic_array<uint8_t> buffer(kMemDefault);
    ForwardLightsBlock& block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 2, scene.list, MakeRenderer(), false, settings, 0.0f));
    // Occlusion starts at 1 and can be written after the build; SetupVertexLit reads it when it
    // runs.
    block.GetOcclusion()[0] = 0.25f;
    block.SetupVertexLit(context);
    // Light 0 scales by intensity 1 × occlusion 0.25, so 0.4 becomes 0.1. Alpha receives the scale
    // itself and not the record's 0.2. Factors that are powers of two keep the exact comparison
    // valid.
    EXPECT_EQ(Vector(kShaderVecLightColor0), Vector4f(0.1f, 0.1f, 0.1f, 0.25f));
    EXPECT_EQ(Vector(kShaderVecLightColor0 + 1), Vector4f(0.4f, 0.3f, 0.1f, 0.5f));
    EXPECT_EQ(Vector(kShaderVecVertexLightParams).x, 2.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One cell of four probes: probe 0 carries 0.5 in its first baked coefficient and the baked
// occlusion 0.3 in mask channel 2 and 0.1 in channel 0; the others carry nothing.
struct OneProbeSet
{
    // The view points to arrays inside this same object, so the set must stay where it was built;
    // a copy would still refer to the original's arrays. Init comes last, once the view is filled
    // in.
    OneProbeSet()
    {
        for (int i = 0; i < 4; ++i)
            cell.indices[i] = i;
        baked[0].sh[0] = 0.5f;
        // The slot number is not the channel: slot 0 describes mask channel 2 and slot 1 channel
        // 0, so a light's value has to be found by comparing channels.
        occlusion[0].m_OcclusionMaskChannel[0] = 2;
        occlusion[0].m_Occlusion[0] = 0.3f;
        occlusion[0].m_OcclusionMaskChannel[1] = 0;
        occlusion[0].m_Occlusion[1] = 0.1f;
        for (int p = 1; p < 4; ++p)
            for (int slot = 0; slot < 4; ++slot)
                occlusion[p].m_Occlusion[slot] = 0.0f;
        view.tetrahedra = &cell;
        view.tetrahedronCount = 1;
        view.bakedCoefficients = baked;
        view.bakedCount = 4;
        view.occlusion = occlusion;
        view.occlusionCount = 4;
        view.probeCount = 4;
        probes.Init(&view, 1.0f, SphericalHarmonicsL2());
    }
    Tetrahedron cell;
    SphericalHarmonicsL2 baked[4];
    ProbeOcclusionRecord occlusion[4];
    LightProbeSetView view;
    ProbeSamplingContext probes;
};

TEST(ForwardLights, ProbeHarmonicsAndBakedOcclusionComeFromTheProbeLayer)
{
    LightScene scene;
    // The main light has channel 2, light 1 channel 0 and light 2 none, so they should see 0.3,
    // 0.1 and an unoccluded 1.
    scene.Add(LightType::Directional).occlusionMaskChannel = 2;
    scene.Add(LightType::Point).occlusionMaskChannel = 0;
    scene.Add(LightType::Point);
    scene.list.hasMainLight = true;
    // The main light is not in this list; it comes from the main slot.
    const std::vector<SortedLight> sorted = Sorted({{1, 3.0f}, {2, 2.0f}});
    const OneProbeSet set;

    struct Case
    {
        int32_t shMode;
        uint32_t probeUsage;
        float sh0;
        float mainOcclusion;
        float occlusion[2];
    };
    const Case cases[] = {
        {1, 1, 0.0f, 1.0f, {1.0f, 1.0f}},                                   // the caller's harmonics: no probe work at all
        {2, 0, 0.0f, 0.3f, {0.1f, 1.0f}},                                   // occlusion per mask channel, none without a channel
        {2, 1, 0.5f, 0.3f, {0.1f, 1.0f}},                                   // probes blended into the harmonics
        {3, 2, 0.5f, 0.3f, {0.1f, 1.0f}}, {3, 3, 0.0f, 0.3f, {0.1f, 1.0f}}, // usage 3 samples no probes here
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "SH mode " << c.shMode << ", probe usage " << c.probeUsage);
        // Bound to probe 0: its own harmonics and occlusion, no blend and no bias.
        RenderNode renderer = MakeRenderer();
        renderer.renderData.SetLightProbeUsage(c.probeUsage);
        renderer.renderData.SetProbesNotInterpolated(true);
        // For a node bound to a probe this field holds the probe's index. For the blending node
        // further down it holds the cell's index.
        renderer.lightProbeBlend.tetrahedron = 0;
        ForwardLightsSettings settings;
        settings.maxPixelLights = 4;
        settings.probes = &set.probes;
        settings.flags = uint8_t(c.shMode << kForwardLightsSHModeShift);
        dynamic_array<uint8_t> buffer(kMemDefault);
        const ForwardLightsBlock& block =
            GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 2, scene.list, renderer, false, settings, 0.25f));
        EXPECT_FLOAT_EQ(block.sh[0], c.sh0);
        // The fade of 0.25 given to the build does not show up here: a bound node sees 0.3 and not
        // 0.55.
        EXPECT_FLOAT_EQ(block.mainLightOcclusion, c.mainOcclusion);
        EXPECT_FLOAT_EQ(block.GetOcclusion()[0], c.occlusion[0]);
        EXPECT_FLOAT_EQ(block.GetOcclusion()[1], c.occlusion[1]);
    }

    // A node that blends its cell (here all of probe 0) sees the occlusion plus the block's
    // fade as bias.
    RenderNode blending = MakeRenderer();
    blending.renderData.SetLightProbeUsage(1);
    // All the weight on the cell's first probe makes the blended value equal to that probe's own,
    // so the difference left is the bias: 0.3 becomes 0.55 and 0.1 becomes 0.35.
    blending.lightProbeBlend.weights[0] = 1.0f;
    blending.lightProbeBlend.tetrahedron = 0;
    ForwardLightsSettings settings;
    settings.maxPixelLights = 4;
    settings.probes = &set.probes;
    settings.flags = uint8_t(2 << kForwardLightsSHModeShift);
    dynamic_array<uint8_t> buffer(kMemDefault);
    const ForwardLightsBlock& block =
        GetForwardLightsBlock(buffer, BuildForwardLightsBlock(buffer, sorted.data(), 2, scene.list, blending, false, settings, 0.25f));
    EXPECT_FLOAT_EQ(block.mainLightOcclusion, 0.3f + 0.25f);
    EXPECT_FLOAT_EQ(block.GetOcclusion()[0], 0.1f + 0.25f);
}

TEST(ForwardLights, LightScissorScalesTheEyeRectangleIntoTheViewport)
{
    test::SpyGfxDevice spy;
    const Rectf rects[2] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0.0f, 0.0f, 1.0f, 1.0f)};
    const RectInt viewport(10, 20, 200, 100);
    // x = 0.25 × 200 = 50, y = 0.5 × 100 = 50, size 100 by 25. With the last flag true the
    // viewport origin is added, giving (60, 70); with false it stays (50, 50).
    SetLightScissorRect(rects, false, viewport, true, spy);
    SetLightScissorRect(rects, false, viewport, false, spy);
    spy.SetStereoActiveEye(kStereoscopicEyeRight);
    // With stereo on and the right eye active the second rectangle is used, which covers the full
    // viewport.
    SetLightScissorRect(rects, true, viewport, false, spy);
    SetLightScissor(false, viewport, spy);
    std::vector<std::string> calls;
    // Other calls the spy may have recorded are left out, so the expected list depends on the
    // scissor alone.
    for (const test::SpyCall& call : spy.Calls())
        if (call.name == "SetScissorRect" || call.name == "DisableScissor")
            calls.push_back(call.name + call.arguments);
    EXPECT_EQ(calls, (std::vector<std::string>{"SetScissorRect(60,70,100,25)", "SetScissorRect(50,50,100,25)",
                                               "SetScissorRect(0,0,200,100)", "DisableScissor"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// States whose next xorshift word is worked out by hand: (1, 2, 3, 4) steps to w = 2061; with
// x = y = z = 0 the new w is w ^ (w >> 19).
TEST(ForwardLights, RandomHueColourStepsTheGeneratorAndMapsItsWordToAHue)
{
    struct Case
    {
        XorshiftRandomState state;
        float value;
        uint32_t nextW;
        ColorRGBA expected;
    };
    // The factor is about 2^-23, so 2061 gives roughly 0.088 degrees. Below 60 degrees red is full
    // and green rises as hue / 60, here about 0.0015.
    const float hueOf2061 = 2061.0f * 1.192093e-7f * 360.0f;
    const Case cases[] = {
        {{1, 2, 3, 4}, 1.0f, 2061u, ColorRGBA(1.0f, hueOf2061 / 60.0f, 0.0f, 1.0f)}, // red rising to yellow
        {{0, 0, 0, 0x200000u}, 1.0f, 0x200004u, ColorRGBA(0.5f, 1.0f, 0.0f, 1.0f)},  // 90 degrees: yellow-green
        {{0, 0, 0, 0x400000u}, 0.5f, 0x400008u, ColorRGBA(0.0f, 0.5f, 0.5f, 1.0f)},  // 180 degrees: cyan
    };
    for (const Case& c : cases)
    {
        // Works on a copy, because the call advances the state and the case's start values are
        // needed for the check on x.
        XorshiftRandomState state = c.state;
        const ColorRGBA color = RandomHueColor(state, c.value);
        EXPECT_EQ(state.w, c.nextW);
        // The generator shifts its words down by one place, so the new x is the old y.
        EXPECT_EQ(state.x, c.state.y);
        EXPECT_NEAR(color.r, c.expected.r, 1e-4f) << c.nextW;
        EXPECT_NEAR(color.g, c.expected.g, 1e-4f) << c.nextW;
        EXPECT_NEAR(color.b, c.expected.b, 1e-4f) << c.nextW;
        EXPECT_EQ(color.a, 1.0f);
    }
    // Hashed colours are fixed per seed, at value 0.5.
    const ColorRGBA hashed = HashedHueColor(7);
    EXPECT_EQ(hashed, HashedHueColor(7));
    // The largest channel equals the value and the smallest is 0, which holds for a fully
    // saturated hue whatever the seed.
    EXPECT_FLOAT_EQ(std::max({hashed.r, hashed.g, hashed.b}), 0.5f);
    EXPECT_FLOAT_EQ(std::min({hashed.r, hashed.g, hashed.b}), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
