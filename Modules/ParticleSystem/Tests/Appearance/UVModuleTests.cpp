// The texture-sheet module: its frames against the NumPy model (Tests/Fixtures/
// SheetCustomDataReference.py) over all fifty kernels, cycle counts, tile layouts and row
// choices (and a model that floors by truncation, which must disagree below 0); the edge rows of
// the frame rule; the sprite hand-over into real sprites, textures and a renderer's property
// block; the stored form from hand-written bytes with its limits; the animated rows.
#include "Modules/ParticleSystem/Appearance/UVModule.h"

#include <gtest/gtest.h>
#include <limits>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Upper limit for the constant frame and start scalars. It sits just under 1, because a value of
// exactly 1 would wrap to the first frame; the rows below show 0.9999 at work, with half life
// giving 0.49995.
constexpr float kMax = UVModule::kMaxFrameScalar;

// The five kinds of a frame curve: constant, two constants, a general curve (five keys, no
// polynomial form), two polynomial curves, one polynomial curve.
test::CurveCase FrameCurveCase(std::mt19937& random, int variant)
{
    // Indexed by variant. Variants 2 and 4 share a mode and differ in key count: five keys for the
    // general evaluation, three for the polynomial form.
    static constexpr MinMaxCurveState kModes[] = {kMinMaxCurveScalar, kMinMaxCurveScalarRange, kMinMaxCurveScaledCurve, kMinMaxCurveCurveRange,
                                                  kMinMaxCurveScaledCurve};
    test::CurveCase wanted = test::RandomCurveCase(random, kModes[variant], -0.4f, 1.2f, variant == 2 ? 5 : 3);
    // The coin is tossed for variant 2 alone, and half of its cases become a pair of general
    // curves. Each draw moves the shared generator on, so adding or reordering draws changes all
    // later cases.
    if (variant == 2 && (random() & 1) != 0)
        wanted = test::RandomCurveCase(random, kMinMaxCurveCurveRange, -0.4f, 1.2f, 5);
    // Clamping covers the two scalars; curve keys stay as drawn.
    wanted.scalar = std::clamp(wanted.scalar, 0.0f, kMax);
    wanted.minScalar = std::clamp(wanted.minScalar, 0.0f, kMax);
    return wanted;
}

// One set of sheet settings, held apart from the module so that the same values can be applied to
// the engine and written out for the model.
struct FrameCase
{
    int32_t mode;
    int32_t animationType;
    int32_t tilesX;
    int32_t tilesY;
    int32_t rowIndex;
    bool randomRow;
    float cycles;
    test::CurveCase frame;
    test::CurveCase start;
};

// Writes the text header of one model block: the settings, then the two curves. The field order is
// a contract with the Python script, and n must equal the number of "p" lines that follow before
// "end".
std::string FrameCaseHead(const FrameCase& c, size_t n)
{
    return "case " + std::to_string(n) + " " + std::to_string(c.mode) + " " + std::to_string(c.animationType) + " " + std::to_string(c.tilesX) +
           " " + std::to_string(c.tilesY) + " " + std::to_string(c.rowIndex) + " " + std::to_string(c.randomRow ? 1 : 0) + " " +
           test::FloatText(c.cycles) + "\n" + "curve frame " + test::CurveCaseText(c.frame) + "\n" + "curve start " +
           test::CurveCaseText(c.start) + "\n";
}

// Writes the fields directly, so a row index outside the sheet reaches UpdateFrames unchanged.
// Each FrameCase field is assigned, which matters because RunAllKernels reuses one module and a
// skipped field would carry over from the case before.
void ApplyFrameCase(const FrameCase& c, UVModule& module)
{
    module.enabled = true;
    module.mode = c.mode;
    module.animationType = c.animationType;
    module.tilesX = c.tilesX;
    module.tilesY = c.tilesY;
    module.rowIndex = c.rowIndex;
    module.randomRow = c.randomRow;
    module.cycles = c.cycles;
    test::ApplyCurveCase(c.frame, module.frameOverTime);
    test::ApplyCurveCase(c.start, module.startFrame);
}

// The distance of two frame values; where the model's value lies at the very edge of its row
// (or of the sheet), the two may fall on either side of a whole number of cycles, so a
// difference of one span counts as none there.
float FrameDistance(float engine, float model, float span)
{
    const float d = std::fabs(engine - model);
    const float within = std::fmod(model, span);
    // With a span of 1, an engine value of 0 and a model value of 0.999999 are 0.999999 apart, but
    // the model lies within 1e-5 of the edge, so the result is about 1e-6. Away from an edge the
    // plain distance counts, so an error of a whole span there still fails.
    const bool atEdge = within < 1e-5f || span - within < 1e-5f;
    return atEdge ? std::min(d, std::fabs(span - d)) : d;
}

// A multiple of four, so the last group of four is full and the output needs no spare lanes.
constexpr size_t kParticles = 256;
constexpr int kFrames = 12;

// Parallel results of a run: engine[i], spans[i] and the i-th "p" line of input describe the same
// particle, so the three must grow together.
struct FrameRun
{
    std::vector<float> engine;
    std::string input;
    std::vector<float> spans;
};

// Plays each combination of 2 animation types, 5 frame curves, 5 start curves and 3 cycle counts
// over 12 frames of 256 particles, which makes 150 cases and 460,800 values. With negativeAges it
// stops after one case of 3,072 values; the ages stay positive even then, and it is the start
// curve that goes below 0.
FrameRun RunAllKernels(bool negativeAges)
{
    // A fixed seed gives the same cases on each run, so a reported case number can be found again.
    std::mt19937 random(3501u);
    FrameRun run;
    UVModule module(kMemParticles);
    std::vector<uint32_t> seeds(kParticles);
    std::vector<float> ages(kParticles);
    alignas(16) float frames[kParticles];
    for (int set = 0; set < 2; ++set)
        for (int frameKind = 0; frameKind < 5; ++frameKind)
            for (int startKind = 0; startKind < 5; ++startKind)
                for (float cycles : {1.0f, 2.0f, 2.7f})
                {
                    FrameCase c{};
                    // Sprite mode is mixed into the whole-sheet set alone, since it ignores the
                    // single-row setting and would hide the row kernels in set 1.
                    c.mode = set == 0 && (random() & 1) != 0 ? 1 : 0;
                    c.animationType = set;
                    // Two layouts: 4 x 4, whose row height of 0.25 is exact in a float, and 1 x
                    // 25, whose 0.04 is not and so exercises rounding.
                    const bool tall = (random() & 1) != 0;
                    c.tilesX = tall ? 1 : 4;
                    c.tilesY = tall ? 25 : 4;
                    c.randomRow = (random() & 1) != 0;
                    // Gives -3 to 26, so rows below 0 and beyond the last row of the 4-row sheet
                    // both occur.
                    c.rowIndex = static_cast<int32_t>(random() % 30) - 3;
                    c.cycles = cycles;
                    c.frame = FrameCurveCase(random, frameKind);
                    c.start = FrameCurveCase(random, startKind);
                    if (negativeAges)
                    {
                        // The frame part is a constant 0 and the start is 0.5 x -0.5 = -0.25 at
                        // any age and seed, so each particle lands on x = -0.25 whatever the
                        // cycles are.
                        c.frame = test::CurveCase{kMinMaxCurveScalar, 0.0f, 0.0f, {}, {}};
                        c.start = test::CurveCase{kMinMaxCurveScaledCurve, 0.5f, 0.5f, {Keyframe(0.0f, -0.5f)}, {}};
                    }
                    ApplyFrameCase(c, module);
                    // Seeds are drawn once per case and kept for its twelve frames, as a live
                    // particle keeps its seed while its age moves.
                    for (size_t i = 0; i < kParticles; ++i)
                        seeds[i] = static_cast<uint32_t>(random());
                    for (int frame = 0; frame < kFrames; ++frame)
                    {
                        // Ages are percentages of the lifetime in [0, 100). Particle 255 starts at
                        // 99.45 and one frame later wraps from 107.7 to 7.7.
                        for (size_t i = 0; i < kParticles; ++i)
                            ages[i] = std::fmod(static_cast<float>(i) * 0.39f + static_cast<float>(frame) * 8.25f, 100.0f);
                        module.UpdateFrames(ages.data(), seeds.data(), frames, kParticles);
                        run.engine.insert(run.engine.end(), frames, frames + kParticles);
                        // Each frame becomes a block of its own with the settings repeated, since
                        // the ages differ from frame to frame.
                        run.input += FrameCaseHead(c, kParticles);
                        for (size_t i = 0; i < kParticles; ++i)
                            run.input += "p " + std::to_string(seeds[i]) + " " + test::FloatText(ages[i]) + "\n";
                        run.input += "end\n";
                        const bool row = c.mode == 0 && c.animationType == 1;
                        // The span is the stretch in which a frame value wraps: one row's height
                        // in single-row grid mode, 4/16 = 0.25 for 4 x 4, and the whole sheet, 1,
                        // otherwise. Sprite mode counts as whole sheet.
                        run.spans.insert(run.spans.end(), kParticles, row ? (1.0f / float(c.tilesX * c.tilesY)) * float(c.tilesX) : 1.0f);
                    }
                    if (negativeAges)
                        return run;
                }
    return run;
}

// Collects all engine values first and hands the model one large input, then compares them one by
// one with a tolerance that allows for wrapping.
TEST(UVModuleFrames, EveryKernelFollowsTheModel)
{
    const FrameRun run = RunAllKernels(false);
    const std::vector<float> model = test::RunModelFloats("SheetCustomDataReference.py", "frames", run.input);
    // Must be fatal: the loop indexes engine and spans by the model's size.
    ASSERT_EQ(model.size(), run.engine.size());
    int failures = 0;
    // Stops after ten failures, so that one broken kernel does not print hundreds of thousands of
    // lines.
    for (size_t i = 0; i < model.size() && failures < 10; ++i)
    {
        // The curves' polynomial forms and the model's Hermite segments round apart by a few ulp.
        if (!(FrameDistance(run.engine[i], model[i], run.spans[i]) <= 2e-6f))
        {
            // The test above is written as "not within" so that a NaN on either side also lands
            // here; a plain "greater than" would let it pass.
            ++failures;
            // The case number counts settings, not model blocks: each holds 256 x 12 = 3,072
            // values, so value 4,000 belongs to case 1.
            ADD_FAILURE() << "value " << i << " (case " << i / (kParticles * kFrames) << "): " << run.engine[i] << " against " << model[i];
        }
    }
}

// Shows that the comparison can tell the two roundings apart. For x = -0.25, floor gives -1 and a
// frame of 0.75, while truncation gives 0 and leaves -0.25.
TEST(UVModuleFrames, AModelFlooringByTruncationDisagreesBelowZero)
{
    const FrameRun run = RunAllKernels(true);
    const std::vector<float> right = test::RunModelFloats("SheetCustomDataReference.py", "frames", run.input);
    const std::vector<float> truncated = test::RunModelFloats("SheetCustomDataReference.py", "frames_truncated", run.input);
    ASSERT_EQ(right.size(), run.engine.size());
    ASSERT_EQ(truncated.size(), run.engine.size());
    for (size_t i = 0; i < run.engine.size(); ++i)
    {
        // Exact equality is fair here, since 0.5, -0.25 and 0.75 all have exact float forms.
        EXPECT_EQ(run.engine[i], right[i]);
        EXPECT_EQ(run.engine[i], 0.75f);
        EXPECT_NE(run.engine[i], truncated[i]);
    }
}

// One particle's frame at an age under settings a row sets.
struct FrameRow
{
    const char* name;
    float age;
    // A negative start or frame means "leave the module's default", which the first three rows
    // use.
    float start;
    float frame;
    float cycles;
    int32_t animationType;
    // Used for both directions, so the sheet is square.
    int32_t tiles;
    int32_t rowIndex;
    float expected;
    // When set, frame is the curve's multiplier and curveValue its single key, which allows a
    // value below 0 that the scalar limits would exclude.
    bool curve = false;
    float curveValue = 0.0f;
};

TEST(UVModuleFrames, TheRulesEdgeRows)
{
    // The whole-sheet rows follow x = start + frame x cycles, less its floor: 0.5 + 0.75 = 1.25
    // gives 0.25, and two cycles at 75% give 1.49985 and so 0.49985. For a single row of a 4 x 4
    // sheet the row is clamped to 0..3 and the fraction scaled by 0.25: row 10 becomes 3, and 0.75
    // + 0.5 x 0.25 = 0.875.
    const FrameRow rows[] = {
        {"defaults at birth", 0.0f, -1.0f, -1.0f, 1.0f, 0, 1, 0, 0.0f},
        {"defaults at half life", 50.0f, -1.0f, -1.0f, 1.0f, 0, 1, 0, 0.49995f},
        {"two cycles at three quarters", 75.0f, -1.0f, -1.0f, 2.0f, 0, 1, 0, 0.49985f},
        {"constant start and frame", 30.0f, 0.5f, 0.75f, 1.0f, 0, 1, 0, 0.25f},
        {"x of exactly 3", 10.0f, 0.0f, 0.75f, 4.0f, 0, 1, 0, 0.0f},
        {"x of -0.25", 10.0f, 0.0f, 0.5f, 1.0f, 0, 1, 0, 0.75f, true, -0.5f},
        {"row 2 of 4 x 4 at 0.5", 10.0f, 0.0f, 0.5f, 1.0f, 1, 4, 2, 0.625f},
        {"row -1 is row 0", 10.0f, 0.0f, 0.5f, 1.0f, 1, 4, -1, 0.125f},
        {"row 10 of 4 is row 3", 10.0f, 0.0f, 0.5f, 1.0f, 1, 4, 10, 0.875f},
    };
    for (const FrameRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh module for each row, because the -1 entries depend on untouched defaults.
        UVModule module(kMemParticles);
        module.enabled = true;
        module.cycles = row.cycles;
        module.animationType = row.animationType;
        module.tilesX = module.tilesY = row.tiles;
        module.rowIndex = row.rowIndex;
        // Otherwise the seed, not rowIndex, would choose the row.
        module.randomRow = false;
        if (row.start >= 0.0f)
            module.startFrame.Reset(kMinMaxCurveScalar, row.start);
        if (row.curve)
        {
            // Reset has to come first, as the next line writes through maxCurve. The keys are then
            // replaced directly, so the polynomial state is worked out again afterwards for the
            // new keys.
            module.frameOverTime.Reset(kMinMaxCurveScaledCurve, row.frame);
            test::SetCurveKeys(module.frameOverTime.maxCurve->curve, {Keyframe(0.0f, row.curveValue)});
            module.frameOverTime.UpdatePolynomialReady();
        }
        else if (row.frame >= 0.0f)
            module.frameOverTime.Reset(kMinMaxCurveScalar, row.frame);
        // Four entries for a count of 1, because the kernels work on whole groups of four; the
        // spare lanes hold valid input and room for output.
        const float ages[4] = {row.age, row.age, row.age, row.age};
        const uint32_t seeds[4] = {1, 2, 3, 4};
        alignas(16) float out[4] = {};
        module.UpdateFrames(ages, seeds, out, 1);
        EXPECT_NEAR(out[0], row.expected, 1e-6f);
    }
}

TEST(UVModuleFrames, SpriteModeMatchesTheWholeSheetAndCountsWriteWholeGroups)
{
    UVModule grid(kMemParticles);
    UVModule sprites(kMemParticles);
    for (UVModule* module : {&grid, &sprites})
    {
        module->enabled = true;
        module->cycles = 2.7f;
        // Reset sets the upper constant; the lower one is assigned after it.
        module->startFrame.Reset(kMinMaxCurveScalarRange, 0.4f);
        module->startFrame.minScalar = 0.2f;
        // Single row in sprite mode plays the whole list all the same.
        module->animationType = 1;
        module->tilesY = 4;
    }
    // The grid module goes back to the whole sheet while the sprite module keeps single row, so
    // equal results prove that sprite mode ignores that setting.
    grid.animationType = 0;
    sprites.mode = UVModule::kModeSprites;
    // Nine inputs for a count of 5, so lanes 5 to 7 of the second group read real values.
    std::vector<float> ages(9);
    std::vector<uint32_t> seeds(9);
    for (size_t i = 0; i < 9; ++i)
    {
        ages[i] = static_cast<float>(i) * 11.0f;
        seeds[i] = static_cast<uint32_t>(i * 7919u + 3u);
    }
    alignas(16) float a[12];
    alignas(16) float b[12];
    // -7 lies outside the range of frames, so it marks lanes that were not written.
    std::fill(a, a + 12, -7.0f);
    std::fill(b, b + 12, -7.0f);
    grid.UpdateFrames(ages.data(), seeds.data(), a, 5);
    sprites.UpdateFrames(ages.data(), seeds.data(), b, 5);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NE(a[i], -7.0f) << "a count of 5 writes two whole groups: " << i;
        EXPECT_EQ(a[i], b[i]) << i;
    }
    // The third group lies past the rounded-up count of 8 and must stay untouched.
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(a[i], -7.0f) << i;
    // The start frame stays within its two constants: x lies in [0.2, 0.4] + 2.7 F.
    std::fill(a, a + 12, -7.0f);
    grid.UpdateFrames(ages.data(), seeds.data(), a, 0);
    EXPECT_EQ(a[0], -7.0f) << "a count of 0 writes nothing";
}

// Runs the render preparation on six particles and compares its frames with a direct Update of the
// same module. It therefore checks the hand-over to the scratch arrays, not the frame rule itself.
TEST(UVModuleFrames, TheRenderJobTakesTheFramesAndTheColourModulesColours)
{
    test::ModuleTestSystem fixture;
    fixture.Resize(6);
    ParticleStore& store = fixture.Store();
    for (size_t i = 0; i < 6; ++i)
    {
        store.Floats(kParticleAgePercent)[i] = static_cast<float>(i) * 15.0f;
        // The product is cut to 32 bits, which spreads the seeds widely while keeping them
        // repeatable.
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 2654435761u);
        store.Words(kParticleColor)[i] = 0xFF808080u;
    }
    ParticleSystemModules& modules = fixture.Modules();
    modules.uv.enabled = true;
    modules.uv.tilesX = 2;
    modules.uv.tilesY = 2;
    modules.uv.cycles = 2.0f;
    modules.color.enabled = true;
    modules.color.gradient.Reset(kMinMaxGradientFixedColor);
    modules.color.gradient.maxColor = ColorRGBA(1.0f, 0.0f, 0.5f, 1.0f);
    ParticleGeometryJobRecord record;
    record.store = &store;
    record.modules = &modules;
    ParticleRenderScratch scratch;
    ASSERT_TRUE(scratch.Allocate(6, true, false));
    PrepareParticleJob(record, scratch);
    // Eight floats for six particles, since output is written in groups of four.
    alignas(16) float expected[8];
    modules.uv.Update(store, expected, 6);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(scratch.animationValues[i], expected[i]) << i;
        // 0x80 x 255 and x 128 over 255, rounded.
        EXPECT_EQ(scratch.colors[i], ColorRGBA32(0x80, 0x00, 0x40, 0xFF)) << i;
    }
    // Guards against a hollow pass in which both sides are all zero.
    EXPECT_GT(scratch.animationValues[5], 0.0f);
}

// Real sprites on real textures, and a particle renderer whose property block takes the texture.
class UVModuleSpriteTest : public testing::Test
{
protected:
    // Deletes in reverse order of creation, so a sprite goes before the texture it refers to.
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
    }

    // Creates an object and records it for TearDown, which owns its deletion; the reference is
    // good until then, and tests must not delete it themselves.
    template<class T>
    T& Make()
    {
        T* object = test::ProduceForTest<T>();
        m_Objects.push_back(object);
        return *object;
    }

    // Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value.
    Texture2D& MakeTexture(int32_t width, int32_t height)
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        return texture;
    }

    // The rectangle is in pixels and serves as both the sprite's rectangle and its area on the
    // texture. A null texture is allowed and makes a sprite that UpdateSpriteData skips.
    Sprite& MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot)
    {
        Sprite& sprite = Make<Sprite>();
        sprite.SetRectAndPivot(rect, pivot);
        sprite.GetRenderData().texture = PPtr<Texture2D>(texture);
        sprite.GetRenderData().textureRect = rect;
        return sprite;
    }

    // Texture id bound to _MainTex in the renderer's property block, or -1 when there is no block
    // or it has no such texture entry.
    static int32_t MainTexId(const Renderer& renderer)
    {
        const ShaderPropertyStore* block = renderer.GetPropertyBlock();
        if (block == nullptr)
            return -1;
        const int32_t entry = block->FindEntry(FastPropertyName("_MainTex").GetId(), kShaderPropertyTexture);
        if (entry < 0)
            return -1;
        return block->GetTextureValueAtOffset(block->GetValueOffsetAt(entry)).binding.textureId;
    }

    std::vector<Object*> m_Objects;
};

// The eight floats run: left, bottom, right and top in texture fractions, then the centre offset
// in x and y (0.5 minus the pivot), then width and height divided by the first sprite's width.
void ExpectFrame(const SpriteSheetFrame& frame, const std::vector<float>& expected)
{
    const float* values = frame.uvRect;
    for (size_t k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(values[k], expected[k]) << "float " << k;
}

TEST_F(UVModuleSpriteTest, ValidSpritesBecomeFramesAndTheFirstTextureGoesToTheBlock)
{
    Texture2D& sheet = MakeTexture(256, 128);
    Sprite& a = MakeSprite(&sheet, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f));
    Sprite& b = MakeSprite(&sheet, Rectf(64, 32, 32, 128 - 32), Vector2f(0.0f, 1.0f));
    ParticleSystemRenderer& renderer = Make<ParticleSystemRenderer>();
    UVModule module(kMemParticles);
    module.enabled = true;
    module.mode = UVModule::kModeSprites;
    module.AddSprite(a.GetInstanceID());
    module.AddSprite(0);
    module.AddSprite(b.GetInstanceID());
    // The first AddSprite replaces the lone null slot, the null is then appended, and the last
    // sprite makes three.
    EXPECT_EQ(module.GetSpriteCount(), 3) << "the lone null slot went first; the later null stays";
    module.UpdateSpriteData(renderer);
    ASSERT_EQ(module.spriteFrames.size(), 2u);
    ExpectFrame(module.spriteFrames[0], {0.0f, 0.0f, 0.25f, 0.25f, 0.0f, 0.0f, 1.0f, 0.5f});
    // For b on the 256 x 128 sheet: 64/256 = 0.25, 32/128 = 0.25, 96/256 = 0.375 and 128/128 = 1.
    // Pivot (0, 1) gives the offset (0.5, -0.5), and 32/64 and 96/64 give the scales 0.5 and 1.5,
    // both against a's width of 64.
    ExpectFrame(module.spriteFrames[1], {0.25f, 0.25f, 0.375f, 1.0f, 0.5f, -0.5f, 0.5f, 1.5f});
    EXPECT_EQ(MainTexId(renderer), static_cast<int32_t>(sheet.GetTextureID()));
    // Records that the block's texture came from this module, which decides whether a later call
    // may clear it.
    EXPECT_TRUE(module.propertyBlockSet);
    // Null slots are skipped when frames are built but stay in the list, so frame indices and
    // sprite indices can differ.
    EXPECT_EQ(module.GetSpriteCount(), 3);
    // The renderer's view of the sheet carries the frames.
    ParticleSystemModules modules(kMemParticles);
    modules.uv.CopyFrom(module);
    // The frames are assigned explicitly, so the view is checked without relying on CopyFrom to
    // carry them.
    modules.uv.spriteFrames.assign(module.spriteFrames.begin(), module.spriteFrames.end());
    const ParticleTextureSheetView view = GetTextureSheetView(modules);
    EXPECT_TRUE(view.UsesSprites());
    EXPECT_EQ(view.spriteCount, 2);
    ASSERT_NE(view.sprites, nullptr);
    // The view is a flat array of eight floats per frame, so 8 + 2 is the right edge of the second
    // frame.
    EXPECT_FLOAT_EQ(view.sprites[8 + 2], 0.375f);
}

TEST_F(UVModuleSpriteTest, SpritesOnTwoTexturesAllShowTheFirstAndWidthsScaleByTheFirst)
{
    Texture2D& first = MakeTexture(64, 64);
    Texture2D& second = MakeTexture(32, 128);
    Sprite& a = MakeSprite(&first, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    Sprite& b = MakeSprite(&second, Rectf(0, 0, 32, 128), Vector2f(0.5f, 0.5f));
    ParticleSystemRenderer& renderer = Make<ParticleSystemRenderer>();
    UVModule module(kMemParticles);
    module.enabled = true;
    module.mode = UVModule::kModeSprites;
    module.AddSprite(a.GetInstanceID());
    module.AddSprite(b.GetInstanceID());
    module.UpdateSpriteData(renderer);
    ASSERT_EQ(module.spriteFrames.size(), 2u);
    // Measured by its own size, b would have the scales 32/64 = 0.5 and 128/64 = 2. Being on
    // another texture than the first sprite, it gets 1 and 1 instead.
    ExpectFrame(module.spriteFrames[1], {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(MainTexId(renderer), static_cast<int32_t>(first.GetTextureID()));

    // Same texture: the second sprite's own rectangle, sized against the first's width.
    Sprite& c = MakeSprite(&first, Rectf(0, 0, 32, 128), Vector2f(0.5f, 0.5f));
    module.SetSprite(1, c.GetInstanceID());
    module.UpdateSpriteData(renderer);
    // Still two: the frames are rebuilt on each call, not appended.
    ASSERT_EQ(module.spriteFrames.size(), 2u);
    EXPECT_FLOAT_EQ(module.spriteFrames[1].sizeScale[0], 0.5f);
    EXPECT_FLOAT_EQ(module.spriteFrames[1].sizeScale[1], 2.0f);
}

// Follows propertyBlockSet through its cycle: set by sprite mode, cleared together with the block
// on the first call in grid mode, and then keeping later calls off the block.
TEST_F(UVModuleSpriteTest, TheBlockIsClearedOnceWhenTheSpritesNoLongerApply)
{
    Texture2D& sheet = MakeTexture(16, 16);
    Sprite& a = MakeSprite(&sheet, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    ParticleSystemRenderer& renderer = Make<ParticleSystemRenderer>();
    UVModule module(kMemParticles);
    module.enabled = true;
    module.mode = UVModule::kModeSprites;
    module.AddSprite(a.GetInstanceID());
    module.UpdateSpriteData(renderer);
    ASSERT_NE(renderer.GetPropertyBlock(), nullptr);
    module.mode = UVModule::kModeGrid;
    module.UpdateSpriteData(renderer);
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr) << "the first grid-mode call clears the block";
    EXPECT_FALSE(module.propertyBlockSet);
    // A block set by someone else afterwards is left alone.
    renderer.GetWritablePropertyBlock().SetFloat(FastPropertyName("_Other").GetId(), kShaderPropertyFlagsNone, 1.0f);
    // The flag is false by now, so the module has nothing of its own to remove.
    module.UpdateSpriteData(renderer);
    EXPECT_NE(renderer.GetPropertyBlock(), nullptr);
}

TEST_F(UVModuleSpriteTest, WithoutAValidSpriteTheNeutralFrameStandsAndTheBlockIsUntouched)
{
    Texture2D& sheet = MakeTexture(16, 16);
    Sprite& untextured = MakeSprite(nullptr, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    ParticleSystemRenderer& renderer = Make<ParticleSystemRenderer>();
    UVModule module(kMemParticles);
    module.enabled = true;
    module.mode = UVModule::kModeSprites;
    module.UpdateSpriteData(renderer);
    ASSERT_EQ(module.spriteFrames.size(), 1u) << "a fresh list is one null slot";
    // The neutral frame has an empty texture rectangle, no offset and a scale of 1, so the frame
    // list is not empty even when no sprite is valid.
    ExpectFrame(module.spriteFrames[0], {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
    // A sprite without a texture, a texture that is no sprite, and a dead reference are skipped.
    module.sprites.clear();
    module.AddSprite(untextured.GetInstanceID());
    module.AddSprite(sheet.GetInstanceID());
    // An id with no object behind it.
    module.AddSprite(987654);
    module.UpdateSpriteData(renderer);
    ASSERT_EQ(module.spriteFrames.size(), 1u);
    ExpectFrame(module.spriteFrames[0], {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
    EXPECT_FALSE(module.propertyBlockSet);
}

TEST(UVModuleSprites, AddingAndResettingKeepTheListRules)
{
    UVModule module(kMemParticles);
    ASSERT_EQ(module.GetSpriteCount(), 1);
    // Adding to a list that is one null slot fills that slot, so the count stays at 1.
    module.AddSprite(11);
    ASSERT_EQ(module.GetSpriteCount(), 1);
    EXPECT_EQ(module.GetSprite(0), 11);
    module.sprites.clear();
    module.sprites.resize(2);
    module.AddSprite(12);
    ASSERT_EQ(module.GetSpriteCount(), 3) << "two null slots are not a lone null";
    EXPECT_EQ(module.GetSprite(2), 12);
    module.sprites.clear();
    module.AddSprite(13);
    module.AddSprite(14);
    // Reset cuts the list back to one slot but keeps the sprite in it.
    module.Reset();
    ASSERT_EQ(module.GetSpriteCount(), 1);
    EXPECT_EQ(module.GetSprite(0), 13);
}

// Loads values outside each limit and checks what comes back, then calls CheckConsistency for the
// row rule that loading leaves out, and finally reads NaNs and a damaged sprite count.
TEST(UVModuleStoredForm, OutOfRangeBytesLoadWithinTheLimits)
{
    test::SheetFieldValues values;
    values.mode = 7;
    values.frameScalar = 2.0f;
    values.frameMinScalar = -1.0f;
    values.startScalar = 1.5f;
    values.tilesX = 0;
    values.tilesY = -4;
    values.animationType = -3;
    values.rowIndex = 9;
    values.cycles = 0.25f;
    values.uvChannelMask = 5;
    values.flipU = 1.5f;
    values.flipV = -0.5f;
    values.randomRow = 0;
    values.sprites = {{0, 0}, {0, 0}, {0, 0}};
    test::HandWrittenBytes bytes;
    // The enabled flag is one byte padded to the next boundary; the sheet's fields start after it.
    bytes.UInt8(1).Align();
    test::SheetFieldBytes(bytes, values);
    UVModule module(kMemParticles);
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.mode, 1);
    EXPECT_EQ(module.frameOverTime.scalar, kMax);
    EXPECT_EQ(module.frameOverTime.minScalar, 0.0f);
    EXPECT_EQ(module.startFrame.scalar, kMax);
    EXPECT_EQ(module.tilesX, 1);
    EXPECT_EQ(module.tilesY, 1);
    EXPECT_EQ(module.animationType, 0);
    EXPECT_EQ(module.rowIndex, 9) << "the row is not limited on load";
    EXPECT_EQ(module.cycles, 1.0f);
    // The channel mask is kept as read.
    EXPECT_EQ(module.uvChannelMask, 5);
    EXPECT_EQ(module.flipU, 1.0f);
    EXPECT_EQ(module.flipV, 0.0f);
    EXPECT_FALSE(module.randomRow);
    EXPECT_EQ(module.GetSpriteCount(), 3);
    // Limits the row to 0..tilesY - 1, so it depends on tilesY: the same 9 becomes 0 with one row
    // and 3 with four.
    module.CheckConsistency();
    EXPECT_EQ(module.rowIndex, 0) << "9 within one row";
    module.tilesY = 4;
    module.rowIndex = 9;
    module.CheckConsistency();
    EXPECT_EQ(module.rowIndex, 3);
    module.rowIndex = -2;
    module.CheckConsistency();
    EXPECT_EQ(module.rowIndex, 0);

    // NaN frame scalars and flips (a hostile file) load as the range's low end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    test::SheetFieldValues nans;
    nans.frameScalar = nan;
    nans.frameMinScalar = nan;
    nans.startScalar = nan;
    nans.flipU = nan;
    nans.flipV = nan;
    test::HandWrittenBytes nanBytes;
    nanBytes.UInt8(1).Align();
    test::SheetFieldBytes(nanBytes, nans);
    UVModule nanModule(kMemParticles);
    ASSERT_TRUE(test::ReadValueBytes(nanBytes.ToArray(), nanModule));
    // NaN needs handling of its own, because comparisons with it are false and an ordinary clamp
    // hands it back unchanged.
    for (const float read : {nanModule.frameOverTime.scalar, nanModule.frameOverTime.minScalar, nanModule.startFrame.scalar,
                             nanModule.startFrame.minScalar, nanModule.flipU, nanModule.flipV})
        EXPECT_EQ(read, 0.0f);

    // A count beyond the bytes left reads as nothing rather than allocating.
    test::HandWrittenBytes damaged;
    damaged.UInt8(0).Align();
    test::SheetFieldValues none;
    none.sprites.clear();
    test::SheetFieldBytes(damaged, none);
    std::vector<uint8_t> raw = damaged.Get();
    // With no sprites stored, the last four bytes are the list's count.
    const size_t countAt = raw.size() - 4;
    // Little-endian 0x0FFFFFFF, about 268 million entries: positive even as a signed number, so a
    // check for negative counts would not catch it.
    raw[countAt] = 0xFF;
    raw[countAt + 1] = 0xFF;
    raw[countAt + 2] = 0xFF;
    raw[countAt + 3] = 0x0F;
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.assign(raw.data(), raw.data() + raw.size());
    UVModule damagedModule(kMemParticles);
    test::ReadValueBytes(array, damagedModule);
    EXPECT_EQ(damagedModule.GetSpriteCount(), 0);
}

// Writes through the animated-property index and reads back at once, so the limits must apply on
// the write and not on a later consistency check.
TEST(UVModuleAnimation, WritesKeepTheLimits)
{
    UVModule module(kMemParticles);
    struct Row
    {
        int32_t index;
        float value;
        float readBack;
    };
    // Index 0 is a switch that reads back as 0 or 1: 0.0005 counts as off and -0.002 as on, so
    // size and not sign decides. Index 7 is not an animated property and reads 0 even after a
    // write.
    const Row rows[] = {{1, 1.5f, kMax}, {2, -3.0f, 0.0f}, {3, 0.5f, 0.5f}, {4, 1.5f, kMax}, {0, 0.0005f, 0.0f}, {0, -0.002f, 1.0f}, {7, 1.0f, 0.0f}};
    for (const Row& row : rows)
    {
        module.SetAnimatedProperty(row.index, row.value);
        EXPECT_EQ(module.GetAnimatedProperty(row.index), row.readBack) << row.index << " " << row.value;
    }
    module.SetCycleCount(0);
    EXPECT_EQ(module.cycles, 1.0f);
    module.cycles = 2.7f;
    // The stored cycles may be fractional, while the integer getter drops the fraction: 2.7 reads
    // as 2.
    EXPECT_EQ(module.GetCycleCount(), 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
