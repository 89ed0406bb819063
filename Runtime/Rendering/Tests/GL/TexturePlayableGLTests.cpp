// Texture playables drawn on the OpenGL device (llvmpipe) through the rendering layer's texture
// playable drawing, with the engine's own "Hidden/Compositing" and "Hidden/BlitCopy" (their
// stored assets, woken as the player wakes them, listed by name). The inputs are test playables
// whose pooled output textures hold images made on the CPU (copied in from a 2D texture). The
// mixer's expected images are the weighted sums of those images computed here per channel
// (tolerance 1: the 8-bit target's rounding); the texture output's copies are exact, its
// scaled draws are checked against a CPU bilinear reference (tolerance 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Director/CameraPlayable.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// Logged when a mixer is made while the mapper lists no shader of that name. The test compares the
// whole string, so a change of wording in the mixer shows up here.
const char kNotFound[] = "TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing";

// The mixer's messages among those logged (a test scene has no error shader to give materials).
std::vector<std::string> MixerMessages(const test::LogCapture& log)
{
    std::vector<std::string> messages;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Messages of other systems that mention the mixer further in are dropped.
    for (const std::string& message : log.Messages())
        if (message.rfind("TextureMixerPlayable", 0) == 0)
            messages.push_back(message);
    return messages;
}

// An image of the size whose texels vary with x and y, from the seed (alpha too).
GLTestImage Pattern(int width, int height, int seed)
{
    // Red and green depend on position alone; the seed moves blue and alpha. At texel (0, 0) seed
    // 1 gives blue 97 and alpha 224, seed 2 gives 194 and 193, so two seeds of one size are told
    // apart. Alpha stays within 128 to 255, and the max keeps a one-texel side from dividing by
    // zero.
    GLTestImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Set(x, y,
                      {uint8_t((x * 255) / std::max(width - 1, 1)), uint8_t((y * 255) / std::max(height - 1, 1)),
                       uint8_t((seed * 97 + x * 13 + y * 7) % 256), uint8_t(255 - (seed * 31 + x + y) % 128)});
    return image;
}

GLTestImage Uniform(int width, int height, GLTestColor color) { return GLTestImage(width, height, color); }

// The weights are not normalised, so a sum may pass the range and is clamped as an 8-bit target
// would do: 200 and 150 at 0.7 and 0.4 give 140 + 60 = 200, while 255 and 255 come to about 280
// and store 255. The bounds are long because lround returns long and std::clamp takes one type.
uint8_t Weighted(uint8_t first, uint8_t second, float alpha, float secondAlpha)
{
    return uint8_t(std::clamp(std::lround(float(first) * alpha + float(second) * secondAlpha), 0L, 255L));
}

// first x alpha + second x secondAlpha, the second read as transparent black where it is absent.
GLTestImage WeightedSum(const GLTestImage& first, const GLTestImage* second, float alpha, float secondAlpha)
{
    GLTestImage sum(first.GetWidth(), first.GetHeight());
    for (int y = 0; y < first.GetHeight(); ++y)
        for (int x = 0; x < first.GetWidth(); ++x)
        {
            const GLTestColor a = first.At(x, y);
            const GLTestColor b = second != nullptr ? second->At(x, y) : GLTestColor{};
            sum.Set(x, y,
                    {Weighted(a.r, b.r, alpha, secondAlpha), Weighted(a.g, b.g, alpha, secondAlpha), Weighted(a.b, b.b, alpha, secondAlpha),
                     Weighted(a.a, b.a, alpha, secondAlpha)});
        }
    return sum;
}

// The image drawn bilinearly over a target of the size, texture coordinates clamped at the edges.
GLTestImage BilinearReference(const GLTestImage& source, int width, int height)
{
    GLTestImage image(width, height);
    // Clamping the texel coordinates, rather than wrapping them, repeats the edge texel outside
    // the image. The caller may therefore ask for column -1 or for the column just past the last.
    const auto channel = [&](int x, int y, int c) {
        const GLTestColor t = source.At(std::clamp(x, 0, source.GetWidth() - 1), std::clamp(y, 0, source.GetHeight() - 1));
        return float(c == 0 ? t.r : c == 1 ? t.g : c == 2 ? t.b : t.a);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Pixel centres are mapped to texel space and moved back by half a texel, so that
            // whole numbers lie on texel centres. For 2 texels over 128 pixels, x = 64 gives 64.5
            // / 128 * 2 - 0.5 = 0.508, almost halfway between texels 0 and 1.
            const float u = (float(x) + 0.5f) / float(width) * float(source.GetWidth()) - 0.5f;
            const float v = (float(y) + 0.5f) / float(height) * float(source.GetHeight()) - 0.5f;
            // Near the left edge u is negative: x = 0 of the same case gives -0.492. The floor
            // makes that texel -1 with a fraction of 0.508, and both neighbours clamp to texel 0.
            // A plain cast would give texel 0 with a negative fraction and extrapolate.
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const float fx = u - float(x0), fy = v - float(y0);
            uint8_t out[4];
            for (int c = 0; c < 4; ++c)
            {
                const float bottom = channel(x0, y0, c) * (1.0f - fx) + channel(x0 + 1, y0, c) * fx;
                const float top = channel(x0, y0 + 1, c) * (1.0f - fx) + channel(x0 + 1, y0 + 1, c) * fx;
                out[c] = uint8_t(std::clamp(std::lround(bottom * (1.0f - fy) + top * fy), 0L, 255L));
            }
            image.Set(x, y, {out[0], out[1], out[2], out[3]});
        }
    return image;
}

// A texture input whose image is a pooled texture holding a CPU-made image, or none; it counts
// its frames and notes them in a shared order.
class ImagePlayable : public TexturePlayable
{
public:
    // Draws nothing and leaves the output alone: what a reader finds there is the image Fill
    // copied in, so the expected pictures are known beforehand.
    void ProcessFrame(int32_t, const FrameData&, void*) override
    {
        ++processed;
        if (order != nullptr)
            order->push_back(name);
    }
    int processed = 0;
    std::string name;
    // Borrowed from the test, and null where the count is enough. The list has to outlive the last
    // frame processed.
    std::vector<std::string>* order = nullptr;
};

// Ownership is split over three lists: m_Playables holds what the test must delete itself,
// m_Graphs the graphs with the playables handed to them, m_Objects the textures and shaders made
// here. Adopt moves a playable from the first to a graph; TearDown empties the lists in an order
// that keeps targets alive while outputs still refer to them.
class TexturePlayableGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base's SetUp returns from that function alone, so it has to be
        // asked for here before the device is used.
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before any render texture is made: the active target is known by its surfaces.
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        // Whether the map was there already is noted before this call, so that TearDown destroys
        // it only if this fixture made it. The built-in textures below follow the same pattern.
        RenderTextureSurfaceMap::Create();
        UseTemporaryTargets();
        // The compositing shader's second texture defaults to the built-in black.
        m_OwnsBuiltinTextures = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        ASSERT_NE(GetTexturePlayableServices(), nullptr) << "the rendering layer draws for the playables";
        ASSERT_NE(GetDirectorManager(), nullptr);
        // The slot is global to the process. The mapper found in it is kept and put back by
        // TearDown, while the tests look up shaders in an empty one of their own.
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // These materials are cached outside the fixture. They are dropped before the new mapper's
        // shaders are listed, so that a material made from an earlier test's shader is not used
        // again.
        ClearBlitMaterials();
        TextureMixerPlayable::ReleaseCompositingMaterial();
        // Just the copy shader is listed for all tests. The compositing shader is left to
        // ListCompositingShader, because one test needs a mixer to fail to find it.
        ShaderAssetDesc copy = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        m_Mapper->AddShader(&Keep(test::LoadStoredShader(copy)));
    }
    void TearDown() override
    {
        // Graphs go first: destroying an output clears its target, so the render textures in
        // m_Objects must still exist at this point.
        for (PlayableGraph* graph : m_Graphs)
            test::DestroyGraphNow(graph);
        // Adopted playables have left this list and went with their graphs, so what remains here
        // belongs to the test and is deleted once.
        for (Playable* playable : m_Playables)
            MORIX_DELETE(playable, kMemDirector);
        m_Playables.clear();
        // Both sets of materials refer to shaders, so they are let go before the shaders and the
        // mapper.
        TextureMixerPlayable::ReleaseCompositingMaterial();
        ClearBlitMaterials();
        for (Object* object : m_Objects)
            Object::Delete(object);
        // The slot is changed back before the test's mapper is deleted, so that it does not point
        // at a deleted object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        // Null when SetUp stopped before the mapper was made.
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_OwnsBuiltinTextures)
            CleanupBuiltinTextures();
        GLSceneTest::TearDown();
        // Last of all, mirroring SetUp, where the map was made ahead of the render textures.
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
    }

    // Must run before Mixer in tests that expect a blend, since the material is looked up while
    // the mixer is being made and not when it processes a frame.
    void ListCompositingShader()
    {
        ShaderAssetDesc compositing = MakeCompositingShaderAsset();
        m_Mapper->AddShader(&Keep(test::LoadStoredShader(compositing)));
    }

    // Takes a playable made with MORIX_NEW under kMemDirector, the label TearDown deletes it with.
    // The reference stays good until TearDown, or until the graph that adopted it is destroyed.
    template<class T>
    T& Own(T* playable)
    {
        m_Playables.push_back(playable);
        return *playable;
    }
    // Inputs take the ports in the order listed, from 0, which matters because the mixer blends
    // the first two it can select. An empty list is allowed and still makes the mixer look for its
    // material.
    TextureMixerPlayable& Mixer(std::initializer_list<std::pair<Playable*, float>> inputs)
    {
        TextureMixerPlayable& mixer = Own(MORIX_NEW(TextureMixerPlayable, kMemDirector));
        mixer.SetInputCount(int32_t(inputs.size()));
        int32_t port = 0;
        for (const auto& [input, weight] : inputs)
            mixer.SetInput(port++, input, weight);
        return mixer;
    }
    Playable& NotATexture() { return Own(MORIX_NEW(Playable, kMemDirector, PlayableType::Script)); }

    Texture2D& CpuTexture(const GLTestImage& image)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(texture);
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(texture->InitTexture(image.GetWidth(), image.GetHeight(), kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> texels;
        // Texels are appended row by row with x running fastest, the layout SetPixels32 is handed
        // for level 0.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const GLTestColor c = image.At(x, y);
                texels.emplace_back(c.r, c.g, c.b, c.a);
            }
        texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
        // Sends the texels to the device. The copy in Fill is made there, so without this step it
        // would not see them.
        texture->Apply(false, false);
        return *texture;
    }
    // The image into the playable's pooled output (a device copy).
    void Fill(TexturePlayable& playable, const GLTestImage& image)
    {
        // The output is asked for at the image's own size, so the copy covers it whole and needs
        // no scaling. A failed ASSERT here leaves Fill but not the test that called it.
        auto* output = static_cast<RenderTexture*>(playable.GetOutputTexture(image.GetWidth(), image.GetHeight()));
        ASSERT_NE(output, nullptr);
        output->Create();
        ASSERT_TRUE(CopyTexture(&CpuTexture(image), output));
    }
    ImagePlayable& Image(const GLTestImage& image, const char* name = "")
    {
        ImagePlayable& playable = Own(MORIX_NEW(ImagePlayable, kMemDirector));
        playable.name = name;
        Fill(playable, image);
        return playable;
    }

    // Size and formats are set before Create, which makes the surfaces from them. There is no
    // depth surface, as the tests look at colour alone.
    RenderTexture& Target(int width, int height, int32_t colorFormat = kRTFormatARGB32)
    {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0,
                                                                  kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->SetColorFormat(colorFormat);
        texture->Create();
        return *texture;
    }
    void FillTarget(RenderTexture& target, const ColorRGBA& color)
    {
        // The target active before is put back, so that filling a target does not disturb a test
        // that checks which one is active.
        RenderTexture* previous = RenderTexture::GetActive(0);
        RenderTexture::SetActive(&target);
        m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
        RenderTexture::SetActive(previous);
    }
    GLTestImage Read(Object* texture)
    {
        // The object must be a render texture, as the cast is not checked. Null, such as the
        // output of a mixer that has not drawn, reads as a 0 x 0 image instead of being
        // dereferenced.
        auto* renderTexture = static_cast<RenderTexture*>(texture);
        return renderTexture != nullptr ? ReadSurface(renderTexture->GetColorSurfaceHandle()) : GLTestImage(0, 0);
    }

    // A graph owning the playables handed to it, with a texture output of the target.
    PlayableGraph& Graph()
    {
        // The graph starts empty: Adopt gives it playables and Output its outputs. It is listed so
        // that TearDown destroys it; a test that destroys it earlier must take it off the list.
        PlayableGraph* graph = GetDirectorManager()->CreateGraph();
        m_Graphs.push_back(graph);
        return *graph;
    }
    // The playable moved from the test's list into the graph's.
    void Adopt(PlayableGraph& graph, Playable& playable)
    {
        // Taken off the test's list before the graph gets it. Left on both, it would be deleted
        // twice in TearDown.
        m_Playables.erase(std::remove(m_Playables.begin(), m_Playables.end(), &playable), m_Playables.end());
        graph.AddPlayable(playable);
    }
    TexturePlayableOutput& Output(PlayableGraph& graph, Playable* source, RenderTexture* target)
    {
        auto* output = MORIX_NEW(TexturePlayableOutput, kMemDirector, HashPlayableOutputName("texture"), &graph);
        graph.AddOutput(*output);
        output->SetSourcePlayable(source);
        // The target is passed as an instance ID, with 0 meaning none, so the output is not given
        // the pointer itself.
        output->SetTarget(target != nullptr ? target->GetInstanceID() : 0);
        return *output;
    }
    static void RenderOutputs(std::initializer_list<PlayableOutput*> outputs)
    {
        dynamic_array<PlayableOutput*> list;
        for (PlayableOutput* output : outputs)
            list.push_back(output);
        TexturePlayableOutput::RenderOutputs(list);
    }

    Object* m_PreviousMapper = nullptr;
    bool m_OwnsBuiltinTextures = false;
    bool m_OwnsSurfaceMap = false;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Playable*> m_Playables;
    std::vector<PlayableGraph*> m_Graphs;
    std::vector<Object*> m_Objects;
    FrameData m_Frame;
};

// Weights 0.7 and 0.4 over two images: 0.7 A + 0.4 B. One input of 0.7: 0.7 A alone (the second
// texture black, its weight 1). A non-texture input before them is skipped without counting.
TEST_F(TexturePlayableGLTest, TheMixerBlendsItsFirstTwoSelectedInputsByTheirWeights)
{
    ListCompositingShader();
    const GLTestImage a = Pattern(64, 64, 1);
    const GLTestImage b = Pattern(64, 64, 2);
    {
        test::LogCapture log;
        // The weights add up to 1.1 and the expected sum is not divided by that, so a mixer that
        // normalised them would fail. The script playable comes first to show that it does not use
        // up one of the two places.
        TextureMixerPlayable& mixer = Mixer({{&NotATexture(), 1.0f}, {&Image(a), 0.7f}, {&Image(b), 0.4f}});
        EXPECT_TRUE(MixerMessages(log).empty());
        RenderTexture& active = Target(64, 64);
        // A target is made active so that the check after ProcessFrame can tell that the mixer,
        // which draws into its own output, puts the earlier one back.
        RenderTexture::SetActive(&active);
        ASSERT_EQ(RenderTexture::GetActive(0), &active);
        mixer.ProcessFrame(0, m_Frame, nullptr);
        EXPECT_EQ(RenderTexture::GetActive(0), &active) << "the target active before is active again";
        RenderTexture::SetActive(nullptr);
        ASSERT_NE(mixer.GetCurrentOutput(), nullptr);
        EXPECT_TRUE(Matches(Read(mixer.GetCurrentOutput()), WeightedSum(a, &b, 0.7f, 0.4f), 1));
        auto* material = static_cast<Material*>(DereferenceInstanceID(TextureMixerPlayable::GetCompositingMaterialID()));
        ASSERT_NE(material, nullptr);
        // The material is static and shared by the mixers, so textures left on it would stay
        // referenced between frames.
        EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), nullptr) << "the textures are let go after the blit";
        EXPECT_EQ(material->GetTexture(FastPropertyName("_SecondTex")), nullptr);
    }
    TextureMixerPlayable& single = Mixer({{&Image(a), 0.7f}});
    single.ProcessFrame(0, m_Frame, nullptr);
    // With no second image that term is zero whatever its weight: a channel of 200 becomes 140.
    EXPECT_TRUE(Matches(Read(single.GetCurrentOutput()), WeightedSum(a, nullptr, 0.7f, 1.0f), 1));
}

// The output is the largest width by the largest height, taken separately; a third selectable
// input (larger than both) is never read; the size held keeps the texture.
TEST_F(TexturePlayableGLTest, TheOutputTakesTheLargestSizesAndAThirdSelectableInputIsNotRead)
{
    ListCompositingShader();
    // Inputs of 256 x 128 and 128 x 512 must give 256 x 512, a size neither of them has. Taking
    // the larger image as a whole would fail one of the two checks.
    TextureMixerPlayable& tall = Mixer({{&Image(Uniform(256, 128, {255, 0, 0, 255})), 1.0f}, {&Image(Uniform(128, 512, {0, 0, 255, 255})), 1.0f}});
    tall.ProcessFrame(0, m_Frame, nullptr);
    auto* output = static_cast<RenderTexture*>(tall.GetCurrentOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), 256);
    EXPECT_EQ(output->GetDataHeight(), 512);
    tall.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(tall.GetCurrentOutput(), output);

    const GLTestImage a = Pattern(64, 64, 3);
    const GLTestImage b = Pattern(64, 64, 4);
    // The third input is white and 128 x 128, so it would show either way: in the output's width
    // if its size counted, or in brighter pixels if it were drawn.
    TextureMixerPlayable& three = Mixer({{&Image(a), 0.7f}, {&Image(b), 0.4f}, {&Image(Uniform(128, 128, {255, 255, 255, 255})), 1.0f}});
    three.ProcessFrame(0, m_Frame, nullptr);
    auto* blended = static_cast<RenderTexture*>(three.GetCurrentOutput());
    ASSERT_NE(blended, nullptr);
    EXPECT_EQ(blended->GetDataWidth(), 64);
    EXPECT_TRUE(Matches(Read(blended), WeightedSum(a, &b, 0.7f, 0.4f), 1));
}

// With nothing selectable (weight 0, paused, no image) the mixer keeps its last image and
// touches no target: neither the one active nor its output.
TEST_F(TexturePlayableGLTest, AMixerWithNothingSelectedKeepsItsImageAndTouchesNoTarget)
{
    ListCompositingShader();
    const GLTestImage a = Pattern(64, 64, 5);
    ImagePlayable& image = Image(a);
    ImagePlayable& paused = Image(Pattern(64, 64, 6));
    paused.Pause();
    // Three inputs with weight 1, of which one can be selected: the second is paused and the third
    // was not given an image.
    TextureMixerPlayable& mixer = Mixer({{&image, 1.0f}, {&paused, 1.0f}, {&Own(MORIX_NEW(ImagePlayable, kMemDirector)), 1.0f}});
    mixer.ProcessFrame(0, m_Frame, nullptr);
    Object* output = mixer.GetCurrentOutput();
    ASSERT_NE(output, nullptr);
    const GLTestImage first = Read(output);
    EXPECT_TRUE(Matches(first, a, 1)) << "the paused input is not selected";

    // Takes away the one input that could be selected. The weight is the only thing changed, so
    // the next frame has nothing to draw.
    mixer.SetInputWeight(0, 0.0f);
    RenderTexture& active = Target(64, 64);
    FillTarget(active, ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    const GLTestImage activeBefore = Read(&active);
    RenderTexture::SetActive(&active);
    ASSERT_EQ(RenderTexture::GetActive(0), &active);
    mixer.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(RenderTexture::GetActive(0), &active);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(mixer.GetCurrentOutput(), output);
    // Tolerance 0, unlike the first comparison: two readings of one untouched texture must agree
    // exactly, while the first had gone through a blend.
    EXPECT_TRUE(Matches(Read(output), first, 0));
    EXPECT_TRUE(Matches(Read(&active), activeBefore, 0));
}

// Each way the compositing material fails logs its one message; the mixer then clears its
// output to opaque black when it selected an input. Once made, later mixers do not look again.
TEST_F(TexturePlayableGLTest, EachMissingPieceOfTheMaterialLogsOnceAndTheOutputIsOpaqueBlack)
{
    const TexturePlayableServices* installed = GetTexturePlayableServices();
    const TexturePlayableServices real = *installed;
    // The replacement services are lambdas without captures, so what they share with the test
    // lives in statics. s_Real points at a local of this test and is set again on each run.
    static const TexturePlayableServices* s_Real = nullptr;
    static int s_Lookups = 0;
    static InstanceID s_FakeMaterial = 0;
    s_Real = &real;
    // The tables installed below are locals. This puts the lasting one back however the test is
    // left, so that no pointer to a dead table remains.
    struct Restore
    {
        const TexturePlayableServices* saved;
        ~Restore() { SetTexturePlayableServices(saved); }
    } restore{installed};
    s_Lookups = 0;
    TexturePlayableServices counting = real;
    counting.lookUpShaderByName = [](const char* name) {
        ++s_Lookups;
        return s_Real->lookUpShaderByName(name);
    };

    struct Case
    {
        const char* what;
        std::function<void(TexturePlayableServices&)> arrange;
        std::string message;
    };
    // Has the right name but no runtime form, for the case where the lookup succeeds and the
    // shader still cannot be used.
    Shader* uncompiled = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    uncompiled->SetName("Hidden/Compositing");
    uncompiled->SetRuntime(nullptr, false);
    m_Objects.push_back(uncompiled);
    const std::vector<Case> cases = {
        {"no shader of the name", [](TexturePlayableServices&) {}, kNotFound},
        {"a material without shader",
         [&](TexturePlayableServices& services) {
             // Listed from this case on: the case before needs the name to be unknown, and the
             // successful lookup at the end needs it known. The order of the cases therefore
             // matters.
             ListCompositingShader();
             services.createMaterialOfShader = [](InstanceID) {
                 Material* material = Material::CreateWithShader(nullptr, kHideFlagsHiddenAndNotSaved);
                 material->SetName("Bare");
                 s_FakeMaterial = material->GetInstanceID();
                 return s_FakeMaterial;
             };
             services.getMaterialShader = [](Object*) -> Object* { return nullptr; };
         },
         "TextureMixerPlayable::Initialize : Material Bare contains no shader Hidden/Compositing"},
        {"a shader without compiled form",
         [&](TexturePlayableServices& services) {
             // Despite its name, the static holds the uncompiled shader's ID here. The loop sets
             // it before arrange runs, and just the case above overwrites it.
             services.lookUpShaderByName = [](const char*) { return s_FakeMaterial; };
         },
         "TextureMixerPlayable::Initialize : Shader Hidden/Compositing in material Hidden/Compositing contains no internal shader."},
    };
    const GLTestImage a = Pattern(64, 64, 7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that the services one case replaces do not carry over to
        // the next.
        TexturePlayableServices services = counting;
        s_FakeMaterial = uncompiled->GetInstanceID();
        c.arrange(services);
        SetTexturePlayableServices(&services);
        test::LogCapture log;
        TextureMixerPlayable& mixer = Mixer({{&Image(a), 1.0f}});
        EXPECT_EQ(MixerMessages(log), std::vector<std::string>{c.message});
        // A failed attempt leaves no material behind, so the next case's mixer tries again and
        // meets its own failure.
        EXPECT_EQ(TextureMixerPlayable::GetCompositingMaterialID(), 0);
        mixer.ProcessFrame(0, m_Frame, nullptr);
        EXPECT_TRUE(Matches(Read(mixer.GetCurrentOutput()), Uniform(64, 64, {0, 0, 0, 255}), 0));
        // The table ends with this iteration, so the lasting one is installed again first.
        SetTexturePlayableServices(installed);
    }

    TexturePlayableServices services = counting;
    SetTexturePlayableServices(&services);
    // The failing cases went through the counting lookup too, so the count starts again here.
    s_Lookups = 0;
    {
        test::LogCapture log;
        Mixer({});
        Mixer({});
        EXPECT_TRUE(MixerMessages(log).empty());
    }
    EXPECT_EQ(s_Lookups, 1) << "once made, later mixers do not look again";
    EXPECT_NE(TextureMixerPlayable::GetCompositingMaterialID(), 0);
    // Making the material registers its release with the engine's cleanup, and releasing it takes
    // the registration back, so that repeated rounds do not pile up callbacks.
    EXPECT_TRUE(GetEngineCallbacks().cleanupBeforeObjects.Contains(&TextureMixerPlayable::ReleaseCompositingMaterial));
    TextureMixerPlayable::ReleaseCompositingMaterial();
    EXPECT_FALSE(GetEngineCallbacks().cleanupBeforeObjects.Contains(&TextureMixerPlayable::ReleaseCompositingMaterial));
    EXPECT_EQ(TextureMixerPlayable::GetCompositingMaterialID(), 0);
    SetTexturePlayableServices(installed);
}

// An image of the target's size is copied exactly; into a larger target a uniform image stays
// exact and a 2 x 2 checker is drawn bilinearly; a start without image clears the target to
// transparent black.
TEST_F(TexturePlayableGLTest, TheOutputCopiesOrDrawsTheStartsImageIntoItsTarget)
{
    PlayableGraph& graph = Graph();
    const GLTestImage pattern = Pattern(64, 64, 8);
    const GLTestImage flat = Uniform(64, 64, {30, 120, 210, 255});
    // All four texels are set, white on one diagonal and black on the other, so the scaled picture
    // changes along both axes.
    GLTestImage checker(2, 2);
    checker.Set(0, 0, {255, 255, 255, 255});
    checker.Set(1, 1, {255, 255, 255, 255});
    checker.Set(1, 0, {0, 0, 0, 255});
    checker.Set(0, 1, {0, 0, 0, 255});
    struct Case
    {
        const char* what;
        // Points at one of the images above. Null leaves the start without an output, which is the
        // clearing case.
        const GLTestImage* image;
        int targetSize;
        GLTestImage expected;
        int tolerance;
    };
    const Case cases[] = {
        {"same size", &pattern, 64, pattern, 0},
        {"uniform, scaled", &flat, 128, Uniform(128, 128, {30, 120, 210, 255}), 0},
        {"checker, scaled", &checker, 128, BilinearReference(checker, 128, 128), 2},
        {"no image", nullptr, 64, Uniform(64, 64, {0, 0, 0, 0}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImagePlayable& start = Own(MORIX_NEW(ImagePlayable, kMemDirector));
        if (c.image != nullptr)
            Fill(start, *c.image);
        Adopt(graph, start);
        RenderTexture& target = Target(c.targetSize, c.targetSize);
        // Magenta fills none of the expected pictures, so a target that was left untouched cannot
        // pass.
        FillTarget(target, ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f));
        // The graph gains one more output in each round, but the call below is given just the
        // newest, so earlier targets are not drawn again.
        TexturePlayableOutput& output = Output(graph, &start, &target);
        RenderOutputs({&output});
        EXPECT_EQ(start.processed, 1);
        EXPECT_TRUE(Matches(Read(&target), c.expected, c.tolerance));
    }
}

// Source port 1 of a mixer renders only input 1's subtree and copies its start's image; a paused
// start is not rendered but its last image still copied; a script playable start and an output
// without target leave the target as it was.
TEST_F(TexturePlayableGLTest, TheStartIsTheSelectedInputAndOnlyItsSubtreeRenders)
{
    ListCompositingShader();
    PlayableGraph& graph = Graph();
    std::vector<std::string> order;
    const GLTestImage left = Pattern(64, 64, 9);
    const GLTestImage right = Pattern(64, 64, 10);
    ImagePlayable& first = Image(left, "first");
    ImagePlayable& second = Image(right, "second");
    ImagePlayable& feed = Image(Pattern(64, 64, 11), "feed");
    first.order = second.order = feed.order = &order;
    // The second input gets an input of its own, so that its subtree has two playables and their
    // order can be checked.
    second.SetInputCount(1);
    second.SetInput(0, &feed, 1.0f);
    TextureMixerPlayable& mixer = Mixer({{&first, 1.0f}, {&second, 1.0f}});
    for (Playable* playable : std::initializer_list<Playable*>{&first, &second, &feed, &mixer})
        Adopt(graph, *playable);
    RenderTexture& target = Target(64, 64);
    TexturePlayableOutput& output = Output(graph, &mixer, &target);
    // Makes the mixer's input 1, and not the mixer, the playable whose image is copied.
    output.SetSourceInputPort(1);
    RenderOutputs({&output});
    EXPECT_EQ(order, (std::vector<std::string>{"feed", "second"})) << "inputs before the playables that read them";
    EXPECT_EQ(mixer.GetCurrentOutput(), nullptr) << "the mixer is not rendered";
    EXPECT_TRUE(Matches(Read(&target), right, 0));

    second.Pause();
    order.clear();
    // Wiped first, so that the image found afterwards must come from a new copy and not from the
    // call before.
    FillTarget(target, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    RenderOutputs({&output});
    EXPECT_EQ(order, (std::vector<std::string>{"feed"}));
    EXPECT_TRUE(Matches(Read(&target), right, 0)) << "the paused start's last image";

    Playable& script = NotATexture();
    Adopt(graph, script);
    FillTarget(target, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    const GLTestImage kept = Read(&target);
    TexturePlayableOutput& scripted = Output(graph, &script, &target);
    // Its source has an image and could be processed, so the empty order below shows that a
    // missing target also stops the rendering.
    TexturePlayableOutput& untargeted = Output(graph, &first, nullptr);
    order.clear();
    RenderOutputs({&scripted, &untargeted});
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(Matches(Read(&target), kept, 0));
}

// Two outputs of two graphs in one call are served in the order given, the later copy winning;
// destroying an output's graph clears its target.
TEST_F(TexturePlayableGLTest, OutputsAreServedInOrderAndDestroyingOneClearsItsTarget)
{
    std::vector<std::string> order;
    PlayableGraph& one = Graph();
    PlayableGraph& two = Graph();
    const GLTestImage red = Uniform(64, 64, {255, 0, 0, 255});
    const GLTestImage green = Uniform(64, 64, {0, 255, 0, 255});
    ImagePlayable& first = Image(red, "one");
    ImagePlayable& second = Image(green, "two");
    first.order = second.order = &order;
    Adopt(one, first);
    Adopt(two, second);
    RenderTexture& target = Target(64, 64);
    TexturePlayableOutput& a = Output(one, &first, &target);
    TexturePlayableOutput& b = Output(two, &second, &target);
    RenderOutputs({&a, &b});
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(Matches(Read(&target), green, 0));

    test::DestroyGraphNow(&two);
    // The second graph was the last one made, so it is at the back of the list. Removing it keeps
    // TearDown from destroying it again; its output and playable must not be used from here on.
    m_Graphs.pop_back();
    EXPECT_TRUE(Matches(Read(&target), Uniform(64, 64, {0, 0, 0, 0}), 0));
}

// A target of the image's size but another colour format: the copy refuses it (logged) and the
// image is drawn across instead of the target being left stale.
TEST_F(TexturePlayableGLTest, ATargetOfAnotherFormatIsDrawnIntoWhenTheCopyRefusesIt)
{
    if (Level().es)
        GTEST_SKIP() << "half-float targets read back as bytes on desktop GL only";
    PlayableGraph& graph = Graph();
    const GLTestImage flat = Uniform(64, 64, {64, 128, 192, 255});
    ImagePlayable& start = Image(flat);
    Adopt(graph, start);
    // The size equals the image's, so the copy is tried first and the colour format is the one
    // thing that makes it refuse.
    RenderTexture& target = Target(64, 64, kRTFormatARGBHalf);
    FillTarget(target, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    TexturePlayableOutput& output = Output(graph, &start, &target);
    test::LogCapture log;
    RenderOutputs({&output});
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching texture formats (src 0 dst 2)"));
    EXPECT_TRUE(Matches(Read(&target), flat, 1));
}

// A camera clearing to a colour into a 64 x 64 target: its playable's output reads that colour.
TEST_F(TexturePlayableGLTest, ACameraPlayableCopiesItsCamerasTarget)
{
    RenderTexture& target = Target(64, 64);
    const ColorRGBA background(0.2f, 0.6f, 0.8f, 1.0f);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), background);
    camera.SetTargetTexture(&target);
    // The camera renders into its target before the playable runs, since the playable copies what
    // the target holds at that moment.
    RenderOffscreenCameras(GetCameraManager());
    CameraPlayable& playable = Own(MORIX_NEW(CameraPlayable, kMemDirector));
    playable.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(playable.GetCurrentOutput(), nullptr) << "no camera yet";
    playable.SetCamera(&camera);
    playable.ProcessFrame(0, m_Frame, nullptr);
    auto* output = static_cast<RenderTexture*>(playable.GetCurrentOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), 64);
    // The background in bytes: 0.2 * 255 = 51, 0.6 * 255 = 153 and 0.8 * 255 = 204.
    EXPECT_TRUE(Matches(Read(output), Uniform(64, 64, {51, 153, 204, 255}), 1));
    EXPECT_TRUE(playable.IsOfClass(PlayableManagedClass::CameraPlayable));
    EXPECT_TRUE(playable.IsOfClass(PlayableManagedClass::Playable));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
