// Shaders written to an asset file with their program blobs, loaded through the object store and
// built when woken on the OpenGL device (llvmpipe), then drawn into the 64 x 64 back buffer. Each
// vertex-stage variant's GLSL writes a constant colour k/255, so the stored byte is k exactly; the
// fragment stage names an empty entry (on OpenGL the vertex program's text holds every stage).
// Expected images come from the shared edge-function rasteriser over the test's rectangle;
// tolerance 0.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

// Same value as the clear in DrawsActive, so DrewRect can demand an exact match outside the
// rectangle as well as inside it.
constexpr GLTestColor kBackground{0, 0, 0, 0};
// The four draw colours differ from each other in every channel, alpha included, so drawing with
// the wrong variant or sub-shader shows in all four bytes.
constexpr GLTestColor kPlain{40, 80, 120, 60};
constexpr GLTestColor kRed{150, 20, 30, 90};
constexpr GLTestColor kGreen{10, 160, 40, 200};
constexpr GLTestColor kBlue{30, 40, 170, 255};
// Pixels x 16..39, y 8..47.
constexpr float kRect[4] = {-0.5f, -0.75f, 0.25f, 0.5f};

struct Vertex
{
    float x, y, z, w;
};

// Only the vertex section is malformed; the fragment section is valid GLSL, so the failure comes
// from the vertex stage alone.
std::string BrokenProgram(const test::GLTestLevelInfo& level)
{
    // GLSL accepts nothing but white space and comments ahead of #version, so this line goes
    // before the stage sections.
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    return text + "#ifdef VERTEX\nvoid main() { this is not GLSL; }\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n";
}

// One vertex-stage variant: its keywords and its program text.
struct VariantDesc
{
    // An empty list describes the variant that is meant for no keywords.
    std::vector<std::string> keywords;
    // Holds both stages, split by the VERTEX and FRAGMENT sections. Entry stores it with a closing
    // zero byte.
    std::string text;
};

// Tests describe sub-shaders with SubShaderOf, which queues encoded programs in m_Entries; Asset
// packs that queue into a shader, and WriteAndLoad sends the shaders through a real file and the
// object store. Draw and DrewRect then compare what a pass puts on the device with an image
// computed on the CPU. Variants are chosen by m_Context.keywords, which a test sets before it
// draws.
class ShaderConstructionGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base only leaves the base's function, so it has to be tested for
        // here before the device is used.
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ClearDeviceTarget();
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
        m_Context.stateFlag = 1;
        // Has to exist before WriteAndLoad asks it for instance IDs; TearDown destroys it.
        CreateObjectStore();
    }

    // Runs from the newest dependency to the oldest: loaded objects go while the store still
    // exists, buffers while the device does, and the base closes last.
    void TearDown() override
    {
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        m_Loaded.clear();
        DestroyObjectStore();
        // The device can be null here, since TearDown also runs after a SetUp that failed.
        if (m_Device != nullptr)
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        GLDeviceTest::TearDown();
    }

    // A sub-shader of one pass drawing with its variants; depth neither tested nor written.
    SerializedSubShader SubShaderOf(int32_t lod, const char* lightMode, const std::vector<VariantDesc>& variants)
    {
        // Records refer to programs by position in m_Entries, so each index is taken just before
        // its push. With two sub-shaders of one variant each, the first uses 0 for vertex and 1
        // for fragment, the second 2 and 3.
        SerializedSubShader subShader;
        subShader.m_LOD = lod;
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_State.m_Name = "MAIN";
        pass.m_State.zTest.val = float(kGfxCompareAlways);
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = float(kGfxCullOff);
        pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagToID(lightMode);
        // One bit per stage. The fragment bit is set too, although its entry holds no code.
        pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
        for (const VariantDesc& variant : variants)
        {
            SerializedSubProgram& record = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
            record.m_BlobIndex = static_cast<uint32_t>(m_Entries.size());
            m_Entries.push_back(Entry(variant.keywords, variant.text));
        }
        // One fragment record without keywords serves the whole pass, whatever the number of
        // vertex variants.
        SerializedSubProgram& fragment = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
        fragment.m_BlobIndex = static_cast<uint32_t>(m_Entries.size());
        m_Entries.push_back(Entry({}, std::string()));
        return subShader;
    }

    // The shader with the entries made so far as its blob (for the device's platform), which then
    // start afresh.
    ShaderAssetDesc Asset(const char* name, std::vector<SerializedSubShader> subShaders, const char* fallback = "")
    {
        // The sub-shaders arrive as an argument, so their SubShaderOf calls have already filled
        // m_Entries when this body starts.
        ShaderAssetDesc asset;
        asset.name = name;
        asset.parsedForm.m_Name = name;
        asset.parsedForm.m_FallbackName = fallback;
        for (SerializedSubShader& subShader : subShaders)
            asset.parsedForm.m_SubShaders.push_back(subShader);
        // Entry order must stay as queued, because the blob indices in the records were taken from
        // it.
        const std::vector<uint8_t> blob = BuildShaderBlob(m_Entries);
        // Without this the next asset's indices would start after this one's entries instead of at
        // 0.
        m_Entries.clear();
        // The core and the ES 3 platform: the device reads the one of its kind.
        asset.blobs = PackShaderBlobs({ShaderBlobPlatform{15, blob}, ShaderBlobPlatform{9, blob}});
        asset.baked = true;
        return asset;
    }

    // Writes the shaders at path IDs 1, 2, ... (each may name the others through its
    // dependencies) and loads the first; the rest load as it finds them.
    Shader* WriteAndLoad(std::vector<ShaderAssetDesc>& assets)
    {
        // Returns the first shader, or null if it could not be loaded; the vector's descriptions
        // are changed, as each gains its dependencies.
        AssetFileWriter writer;
        ShaderAssetWriter shaders(writer);
        for (size_t i = 0; i < assets.size(); ++i)
        {
            // Every asset lists all the others, and must do so before it is added. With three
            // assets, the first gets path IDs 2 and 3, the second 1 and 3.
            for (size_t other = 0; other < assets.size(); ++other)
                if (other != i)
                    assets[i].dependencies.push_back(ShaderAssetReference{0, int64_t(other + 1)});
            EXPECT_EQ(shaders.Add(assets[i], int64_t(i + 1)), int64_t(i + 1));
        }
        // The counter gives each call its own file, 0.assets and then 1.assets, so a second call
        // in a test does not overwrite the first.
        const std::string path = m_Folder.Join(std::to_string(m_Files++) + ".assets");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        Shader* first = nullptr;
        for (size_t i = 0; i < assets.size(); ++i)
        {
            const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), int64_t(i + 1));
            // IDs of the dependencies are kept too, though only the first shader is loaded by name
            // here, so that TearDown deletes whatever came in with it.
            m_Loaded.push_back(instanceID);
            if (i == 0)
                first = static_cast<Shader*>(LoadObjectByInstanceID(instanceID));
        }
        return first;
    }

    // Applies the pass for the context's keywords and draws the rectangle.
    void Draw(ShaderPass* pass, Shader* shader)
    {
        // Starts as all nulls, so a non-null vertex slot after Apply proves that the pass chose a
        // variant.
        RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
        pass->Apply(0, nullptr, m_Context, shader, 0, nullptr, programs, nullptr);
        EXPECT_NE(programs[kShaderStageVertex], nullptr) << "a vertex-stage variant was chosen";
        DrawClipRectangle(m_Declaration, kRect[0], kRect[1], kRect[2], kRect[3]);
    }

    // Builds the expected rectangle from two triangles that share the diagonal from corner 0 to
    // corner 2. The corners are (16, 8), (40, 8), (40, 48) and (16, 48) in window pixels. WindowX
    // serves for y as well because the target is square.
    testing::AssertionResult DrewRect(GLTestColor color, const std::string& what)
    {
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        using test::WindowX;
        const float x[4] = {WindowX(kRect[0]), WindowX(kRect[2]), WindowX(kRect[2]), WindowX(kRect[0])};
        const float y[4] = {WindowX(kRect[1]), WindowX(kRect[1]), WindowX(kRect[3]), WindowX(kRect[3])};
        test::RasteriseTriangle(expected, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(expected, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
        // The name joins test, step and GL level, so images from different steps or levels stay
        // apart.
        return test::ImagesMatch(ReadBack(), expected, 0,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" +
                                     Level().name);
    }

    // Clears, draws the active sub-shader's first pass and compares.
    testing::AssertionResult DrawsActive(Shader* shader, GLTestColor color, const std::string& what)
    {
        // Earlier draws cover the same rectangle; without the clear, a draw that did nothing could
        // pass on the previous picture.
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        // Asks for the active sub-shader at each call, so a change of the global maximum LOD takes
        // effect without reloading the shader.
        Draw(shader->GetRuntime()->GetActiveSubShader().GetPass(0), shader);
        return DrewRect(color, what);
    }

    // Encodes one program for the blob. The type is the first program kind the device lists for
    // this level, so the same test runs on core and ES contexts.
    std::vector<uint8_t> Entry(const std::vector<std::string>& keywords, const std::string& text)
    {
        ShaderBlobEntryDesc entry;
        entry.gpuProgramType = uint32_t(GLCaps().programKinds[0]);
        entry.keywords = keywords;
        // The extra one copies the terminating zero: a text of 10 characters gives 11 bytes. Empty
        // text leaves the code with no bytes at all, not even the zero.
        if (!text.empty())
            entry.code.assign(text.c_str(), text.c_str() + text.size() + 1);
        entry.sourceMap = 1;
        entry.constantBuffers.emplace_back();
        return EncodeShaderBlobEntry(entry);
    }

    // Passed to every Apply in Draw. Keywords set here persist between draws, so a test resets
    // them before choosing another variant.
    ShaderPassContext m_Context{kMemShader};
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    // Programs queued by SubShaderOf and not yet packed; Asset empties it.
    std::vector<std::vector<uint8_t>> m_Entries;
    test::TempFolder m_Folder;
    int m_Files = 0;
    // Every ID handed out by WriteAndLoad, including shaders that loaded only as dependencies.
    std::vector<InstanceID> m_Loaded;
};

TEST_F(ShaderConstructionGLTest, TheFirstVariantLinksAtTheBuildAndTheOthersWhenFirstChosen)
{
    std::vector<ShaderAssetDesc> assets = {
        Asset("Test/Keywords",
              {SubShaderOf(100, "Always",
                           {{{}, test::KitSolidColorProgram(Level(), kPlain)}, {{"RED_ON"}, test::KitSolidColorProgram(Level(), kRed)}})})};
    Shader* shader = WriteAndLoad(assets);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->HasUsableRuntime());
    ShaderPass* pass = shader->GetRuntime()->GetSubShader(0).GetPass(0);
    SubProgramSet* vertex = pass->GetState().GetStageProgramSet(kShaderStageVertex);
    ASSERT_NE(vertex, nullptr);
    // Both variants are present from the load; what the second still lacks is its GPU program.
    ASSERT_EQ(vertex->GetVariantCount(), 2u);
    ASSERT_NE(vertex->GetVariant(0)->GetGpuProgram(), nullptr);
    EXPECT_TRUE(vertex->GetVariant(0)->GetGpuProgram()->IsSupported()) << "the first variant's program linked";
    // Must be checked before the first draw with RED_ON, since that draw creates the program.
    EXPECT_EQ(vertex->GetVariant(1)->GetGpuProgram(), nullptr);

    m_Context.keywords = ShaderKeywordSet();
    m_Context.keywords.Enable(GetOrCreateShaderKeyword("RED_ON"));
    EXPECT_TRUE(DrawsActive(shader, kRed, "red"));
    ASSERT_NE(vertex->GetVariant(1)->GetGpuProgram(), nullptr) << "made when first chosen";
    EXPECT_TRUE(vertex->GetVariant(1)->GetGpuProgram()->IsSupported());
    // With no keywords set the choice returns to variant 0, which shows that making the second
    // program did not displace the first.
    m_Context.keywords = ShaderKeywordSet();
    EXPECT_TRUE(DrawsActive(shader, kPlain, "plain"));
}

TEST_F(ShaderConstructionGLTest, AVariantWhoseProgramFailsIsNotedAndItsKeywordsRejected)
{
    // The broken variant stands first on purpose: the first variant is linked during the build, so
    // its failure appears at load and not at some later draw.
    std::vector<ShaderAssetDesc> assets = {
        Asset("Test/Broken",
              {SubShaderOf(100, "Always", {{{"BLUE_ON"}, BrokenProgram(Level())}, {{}, test::KitSolidColorProgram(Level(), kPlain)}})})};
    // Capture has to begin before WriteAndLoad, because the note is written while the shader is
    // being built.
    test::ConsoleCapture console(true, true);
    Shader* shader = WriteAndLoad(assets);
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(console.Text().find("Note: Creation of internal variant of shader 'Test/Broken' failed.\n"), std::string::npos)
        << console.Text();
    ASSERT_TRUE(shader->HasUsableRuntime());
    ShaderPass* pass = shader->GetRuntime()->GetSubShader(0).GetPass(0);
    SubProgramSet* vertex = pass->GetState().GetStageProgramSet(kShaderStageVertex);
    ASSERT_NE(vertex, nullptr);
    // Two variants were written: the broken one moves to the rejected count, leaving the plain
    // one.
    EXPECT_EQ(vertex->GetVariantCount(), 1u) << "the failed variant is not kept";
    EXPECT_EQ(vertex->GetRejectedCount(), 1u);
    EXPECT_EQ(pass->GetState().GetRejectedKeywordSetCount(), 1u);
    // Its keywords now draw with what is left.
    m_Context.keywords = ShaderKeywordSet();
    m_Context.keywords.Enable(GetOrCreateShaderKeyword("BLUE_ON"));
    EXPECT_TRUE(DrawsActive(shader, kPlain, "rejected"));
}

TEST_F(ShaderConstructionGLTest, TheActiveSubShaderFollowsTheGlobalMaximumLOD)
{
    std::vector<ShaderAssetDesc> assets = {
        Asset("Test/LOD", {SubShaderOf(300, "ForwardBase", {{{}, test::KitSolidColorProgram(Level(), kGreen)}}),
                           SubShaderOf(100, "Vertex", {{{}, test::KitSolidColorProgram(Level(), kBlue)}})})};
    Shader* shader = WriteAndLoad(assets);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->HasUsableRuntime());
    ASSERT_EQ(shader->GetRuntime()->GetSubShaderCount(), 2);
    EXPECT_TRUE(DrawsActive(shader, kGreen, "unlimited"));
    // The limit of 200 rules out the LOD 300 sub-shader and leaves the one at 100. The shader is
    // already built, so only the selection changes.
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_TRUE(DrawsActive(shader, kBlue, "lod-200"));
    // The limit is global and would carry over into later tests. The checks above are EXPECTs, so
    // a mismatch in them still reaches this line.
    Shader::SetGlobalMaximumLOD(kUnlimitedShaderLOD);
    EXPECT_TRUE(DrawsActive(shader, kGreen, "unlimited-again"));
}

TEST_F(ShaderConstructionGLTest, AThreeShaderFallbackChainIsFlattenedInOrder)
{
    // A braced list is evaluated from left to right, so each Asset call clears m_Entries before
    // the next SubShaderOf starts counting. The fallbacks name each other by shader name, while
    // WriteAndLoad adds the file dependencies.
    std::vector<ShaderAssetDesc> assets = {
        Asset("Chain/Red", {SubShaderOf(300, "Always", {{{}, test::KitSolidColorProgram(Level(), kRed)}})}, "Chain/Green"),
        Asset("Chain/Green", {SubShaderOf(200, "Always", {{{}, test::KitSolidColorProgram(Level(), kGreen)}})}, "Chain/Blue"),
        Asset("Chain/Blue", {SubShaderOf(100, "Always", {{{}, test::KitSolidColorProgram(Level(), kBlue)}})}),
    };
    Shader* shader = WriteAndLoad(assets);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->HasUsableRuntime());
    const ShaderRuntime& runtime = *shader->GetRuntime();
    // The first shader's runtime holds its own sub-shader and those of both fallbacks, the second
    // of which is reached only through the first.
    ASSERT_EQ(runtime.GetSubShaderCount(), 3);
    const GLTestColor colors[3] = {kRed, kGreen, kBlue};
    for (int index = 0; index < 3; ++index)
    {
        // Expects 300, 200 and 100 in turn, the order of the chain.
        EXPECT_EQ(runtime.GetSubShader(index).GetLOD(), 300 - 100 * index);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        // Takes the pass by index, past the LOD selection, so that each flattened sub-shader is
        // drawn and not just the active one.
        Draw(runtime.GetSubShader(index).GetPass(0), shader);
        EXPECT_TRUE(DrewRect(colors[index], "sub-shader-" + std::to_string(index)));
    }
    // A limit of 150 excludes 300 and 200, so the active sub-shader is the one that came from the
    // last shader in the chain.
    Shader::SetGlobalMaximumLOD(150);
    EXPECT_TRUE(DrawsActive(shader, kBlue, "lod-150"));
    Shader::SetGlobalMaximumLOD(kUnlimitedShaderLOD);
}

// The error shader the sample game ships, as its builder writes it: built when loaded, it draws
// magenta under unit matrices.
TEST_F(ShaderConstructionGLTest, TheSampleGamesErrorShaderBuildsAndDrawsMagenta)
{
    std::vector<ShaderAssetDesc> assets = {MakeErrorShaderAsset()};
    // Started before the load so that failures below can print what the build logged.
    test::ConsoleCapture console(true, true);
    Shader* shader = WriteAndLoad(assets);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->HasUsableRuntime()) << console.Text();
    // A usable runtime alone is not enough here: the log must not report anything as unsupported
    // either.
    EXPECT_EQ(console.Text().find("Unsupported"), std::string::npos) << console.Text();
    // Unit matrices leave the rectangle's clip-space corners where they are, so DrewRect's
    // expected image holds for this shader, which applies the device's transforms.
    const Matrix4x4f identity = Matrix4x4f::Identity();
    // The view sets the view-projection product and resets the world, so it comes after the projection and before the world.
    m_Device->SetProjectionMatrix(identity);
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(identity);
    EXPECT_TRUE(DrawsActive(shader, GLTestColor{255, 0, 255, 255}, "error-shader"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
