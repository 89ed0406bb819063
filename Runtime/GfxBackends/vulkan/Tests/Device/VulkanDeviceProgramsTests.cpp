// Graphics programs made by the Vulkan device of the device layer (CreateGfxDevice of the Vulkan
// kind on lavapipe, under the validation layer): the shaders layer's program creation reaches
// CreateGpuProgramVK through the device, and every variant of the built-in shaders (those of the
// built-in resources and of Tools/BuiltinShaders, and the sample game's) becomes a usable
// program, read from the shader's Vulkan blob as the player reads it; a program the device is
// asked to destroy keeps its modules until the GPU is past the frame it was released in.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanProgramBindingTarget.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11TestWindow.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CombineDepthNormalsShader.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/BuiltinShaders/CubeFilterShaders.h"
#include "Tools/BuiltinShaders/DeferredLightingShaders.h"
#include "Tools/BuiltinShaders/DeferredReflectionsShader.h"
#include "Tools/BuiltinShaders/DeferredShadingShaders.h"
#include "Tools/BuiltinShaders/GIDebugShaders.h"
#include "Tools/BuiltinShaders/GUIShaders.h"
#include "Tools/BuiltinShaders/MotionVectorsShader.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"
#include "Tools/BuiltinShaders/ScreenSpaceShadowsShader.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/Scenes/Billboards/BillboardsShaders.h"
#include "Tools/SampleGame/Scenes/CommandBuffer/CommandBufferShaders.h"
#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureShaders.h"
#include "Tools/SampleGame/Scenes/ImageEffects/ImageEffectsShaders.h"
#include "Tools/SampleGame/Scenes/IndirectDraws/IndirectDrawsShaders.h"
#include "Tools/SampleGame/Scenes/Projector/ProjectorShaders.h"
#include "Tools/SampleGame/Scenes/Reflections/ReflectionsShaders.h"
#include "Tools/SampleGame/Scenes/ScriptDraws/ScriptDrawsShaders.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ObjectPointer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The entry points program creation calls, counted while it lives.
struct ProgramCallCount
{
    // The hooks below are lambdas without captures, as a Vulkan function pointer requires, so they
    // can reach only static state. Two of these objects alive at once would share the counts.
    static inline int shaderModules = 0;
    static inline int pipelineLayouts = 0;
    static inline int failures = 0;
    // The real entry points, which the hooks call; the constructor fills them in.
    static inline PFN_vkCreateShaderModule createModule = nullptr;
    static inline PFN_vkCreatePipelineLayout createLayout = nullptr;

    // The members install the hooks before the body stores the real entry points, so no module or
    // layout may be created while this constructor runs.
    ProgramCallCount()
        : m_Module(g_Vulkan.vkCreateShaderModule,
                   [](VkDevice d, const VkShaderModuleCreateInfo* i, const VkAllocationCallbacks* a, VkShaderModule* m) {
                       // The real call comes first, because its result chooses which counter goes
                       // up.
                       const VkResult result = createModule(d, i, a, m);
                       (result == VK_SUCCESS ? shaderModules : failures) += 1;
                       // Handed on unchanged, so the device behaves as it would without the hook.
                       return result;
                   })
        , m_Layout(g_Vulkan.vkCreatePipelineLayout,
                   [](VkDevice d, const VkPipelineLayoutCreateInfo* i, const VkAllocationCallbacks* a, VkPipelineLayout* l) {
                       // Failures of both entry points go into one counter, so a single check for
                       // zero covers them.
                       const VkResult result = createLayout(d, i, a, l);
                       (result == VK_SUCCESS ? pipelineLayouts : failures) += 1;
                       return result;
                   })
    {
        // Counts start from zero with each object, which lets the shader loop below check one
        // shader at a time.
        shaderModules = pipelineLayouts = failures = 0;
        createModule = m_Module.Original();
        createLayout = m_Layout.Original();
    }

    test::VulkanEntryPointOverride<PFN_vkCreateShaderModule> m_Module;
    test::VulkanEntryPointOverride<PFN_vkCreatePipelineLayout> m_Layout;
};

// The device of the Vulkan kind, made by the device layer and bound as the main, current and
// back-end device while the test runs (the shaders layer creates programs on it).
class VulkanDeviceProgramsTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        // Stops before a device is made if the base SetUp failed; m_Device then stays null, which
        // TearDown checks.
        if (HasFatalFailure())
            return;
        m_Device = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Device, nullptr);
        // The three global devices are saved before they are replaced, so that TearDown can put
        // them back for the tests that follow.
        m_SavedMain = GetMainGfxDevice();
        m_SavedCurrent = CurrentGfxDevice();
        m_SavedBackend = BackendGfxDevice();
        SetMainGfxDevice(m_Device);
        SetCurrentGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // Without a device, SetUp never reached the saving step, so there is nothing to restore or
        // delete.
        if (m_Device == nullptr)
            return;
        // The globals are restored before the device is deleted, so that none of them is left
        // pointing at freed memory.
        SetBackendGfxDevice(m_SavedBackend);
        SetCurrentGfxDevice(m_SavedCurrent);
        SetMainGfxDevice(m_SavedMain);
        MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
        m_Device = nullptr;
    }

    VulkanGfxDevice* m_Device = nullptr;
    GfxDevice* m_SavedMain = nullptr;
    GfxDevice* m_SavedCurrent = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};

// The Vulkan entry of the sample's lit program, as the packer makes it.
ShaderBlobEntryDesc LitProgramEntry()
{
    // The body after the OpenGL prelude, which the Vulkan family replaces by its own.
    const std::string text = GetSampleShaderProgramText(SampleShader::kLitTextured, GfxDeviceRenderer::OpenGLCore);
    // The cut is by length, so it holds only while the program text begins with this very prelude,
    // built with the default precision.
    const std::string body = text.substr(GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{}).size());
    SPIRVProgram compiled;
    std::string log;
    // EXPECT lets the function go on to return an entry, and the compiler's log is shown if it
    // fails.
    EXPECT_TRUE(CompileSPIRVProgram(body, compiled, log)) << log;
    return MakeSPIRVProgramEntry(compiled, {}, 0);
}

TEST_F(VulkanDeviceProgramsTest, ProgramCreationOfTheDeviceLayerMakesVulkanProgramsAndLeavesOtherTypesAlone)
{
    const ShaderBlobEntryDesc entry = LitProgramEntry();
    // Shorter code would be taken for a dummy, and the module counts below would then test
    // nothing.
    ASSERT_GT(entry.code.size(), kMaxDummySPIRVCodeSize);
    ProgramCallCount calls;
    GpuProgramCreateInfo createInfo;
    GpuProgram* program = m_Device->CreateGpuProgram(kGpuProgramTypeSPIRV, entry.code.data(), entry.code.size(), createInfo);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(ProgramCallCount::shaderModules, 2) << "a vertex and a fragment module";
    EXPECT_EQ(ProgramCallCount::pipelineLayouts, 1);
    const GpuProgramVK* vulkan = static_cast<const GpuProgramVK*>(program);
    EXPECT_NE(vulkan->GetModule(0), VkShaderModule(VK_NULL_HANDLE));
    EXPECT_NE(vulkan->GetModule(1), VkShaderModule(VK_NULL_HANDLE));
    EXPECT_NE(vulkan->GetResourceLayout().pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
    // The program remembers the VkDevice that made its modules, and that must be the one this
    // device runs on.
    EXPECT_EQ(vulkan->GetDevice(), m_Device->GetContext().device);
    m_Device->DestroyGpuProgram(program);

    // A code no longer than a dummy's holds no program; other families are not this device's.
    GpuProgramCreateInfo shortInfo;
    // The bytes are the same as before and only the length passed in is shorter, so it is the
    // length that marks a dummy. The result still counts as supported, as an empty fragment entry
    // must.
    GpuProgram* dummy = m_Device->CreateGpuProgram(kGpuProgramTypeSPIRV, entry.code.data(), kMaxDummySPIRVCodeSize, shortInfo);
    ASSERT_NE(dummy, nullptr);
    EXPECT_TRUE(dummy->IsSupported());
    m_Device->DestroyGpuProgram(dummy);
    GpuProgramCreateInfo glslInfo;
    // GLSL code is refused with null here, unlike a broken SPIR-V blob, which gives an unsupported
    // program.
    EXPECT_EQ(m_Device->CreateBackendGpuProgram(kGpuProgramTypeFirstGLSL, entry.code.data(), entry.code.size(), glslInfo), nullptr);
    // Still the two modules of the first program, as the counts run on through the whole test.
    EXPECT_EQ(ProgramCallCount::shaderModules, 2) << "neither made a module";
    EXPECT_EQ(ProgramCallCount::failures, 0);
}

TEST_F(VulkanDeviceProgramsTest, ABrokenBlobGivesAnUnsupportedProgramNotNull)
{
    ShaderBlobEntryDesc entry = LitProgramEntry();
    // The vertex stage's SMOL-V stream cut to its header's half.
    uint32_t vertexSize = 0;
    // The 32-bit size of the vertex stage stands at byte 8 of the blob. memcpy reads it without
    // asking for alignment.
    std::memcpy(&vertexSize, entry.code.data() + 8, 4);
    ASSERT_GT(vertexSize, 16u);
    const uint32_t cut = vertexSize / 2;
    // Only the recorded size changes, not the bytes after it: a stage of 1000 bytes would now
    // claim 500, so its stream ends too early to decode.
    std::memcpy(entry.code.data() + 8, &cut, 4);
    // Set up before the creation, so that what the failure writes to the console is captured.
    test::ConsoleCapture console(true, true);
    GpuProgramCreateInfo createInfo;
    GpuProgram* program = m_Device->CreateGpuProgram(kGpuProgramTypeSPIRV, entry.code.data(), entry.code.size(), createInfo);
    ASSERT_NE(program, nullptr);
    // The caller gets an object it can question and must still destroy, so failure shows in
    // IsSupported and not in a null pointer.
    EXPECT_FALSE(program->IsSupported());
    m_Device->DestroyGpuProgram(program);
}

// A job device that keeps the texture batches it is given.
class TextureRecordingJobDevice final : public VulkanJobGfxDevice
{
public:
    using VulkanJobGfxDevice::VulkanJobGfxDevice;
    // Stores a copy of the bindings, since the array may not outlive the call. Each call adds one
    // batch, so the test can also see how many calls were made.
    void SetTextures(ShaderStage, int count, const GfxTextureBinding* textures) override { batches.emplace_back(textures, textures + count); }
    std::vector<std::vector<GfxTextureBinding>> batches;
};

TEST_F(VulkanDeviceProgramsTest, TheBindingTargetHandsTheStreamsTextureBlockToItsDevice)
{
    TextureRecordingJobDevice* job = MORIX_NEW(TextureRecordingJobDevice, kMemGfxDevice, kMemGfxDevice, *Context());
    VulkanProgramBindingTarget target(*job);
    // Blocks of 2 and of 40 bindings (more than the target keeps on its stack), each at an odd
    // address, as a value stream may place them.
    for (uint32_t count : {2u, 40u})
    {
        SCOPED_TRACE(count);
        // One byte of padding to make the address odd, four bytes of count, then the bindings
        // without gaps.
        std::vector<uint8_t> stream(1 + 4 + count * sizeof(GfxTextureBinding));
        std::memcpy(stream.data() + 1, &count, 4);
        for (uint32_t i = 0; i < count; ++i)
        {
            GfxTextureBinding binding;
            binding.bindIndex = int32_t(100 + i);
            binding.textureId = 7000 + i;
            // The bindings start at byte 5, which is not aligned for their type, so they are
            // copied in as bytes and not written through a pointer.
            std::memcpy(stream.data() + 5 + i * sizeof(GfxTextureBinding), &binding, sizeof(binding));
        }
        job->batches.clear();
        // The target is given the address of the count, one byte into the stream, and finds the
        // bindings after it.
        target.SetTextures(stream.data() + 1);
        // The whole block has to arrive in one call. With 40 bindings the last one then carries
        // texture 7039 and index 139.
        ASSERT_EQ(job->batches.size(), 1u);
        ASSERT_EQ(job->batches[0].size(), count);
        EXPECT_EQ(job->batches[0].front().textureId, 7000u);
        EXPECT_EQ(job->batches[0].back().textureId, 7000u + count - 1);
        EXPECT_EQ(job->batches[0].back().bindIndex, int32_t(100 + count - 1));
    }
    // An empty block binds nothing.
    const uint8_t empty[4] = {};
    // Four zero bytes are a count of 0, for which the device must not be called at all, not even
    // with an empty array.
    job->batches.clear();
    target.SetTextures(empty);
    EXPECT_TRUE(job->batches.empty());
    MORIX_DELETE(static_cast<GfxDevice*>(job), kMemGfxDevice);
}

using ShaderPointer = std::unique_ptr<Shader, test::ObjectDeleter>;

// The shader as the player reads it from its stored bytes: parsed form and the blob of the
// running device's platform.
ShaderPointer ReadShader(ShaderAssetDesc& asset)
{
    // The asset is written to bytes and read back, so the test goes through the stored form and
    // not straight from the description.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree;
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    ShaderPointer shader(static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
    test::ReadObjectBytes(bytes, *shader);
    shader->SetName(asset.name.c_str());
    return shader;
}

// Every built-in shader (the built-in resources' error and clear shaders and the shaders of
// Tools/BuiltinShaders), then the sample game's.
std::vector<std::pair<std::string, std::function<ShaderAssetDesc()>>> BuiltinShaders()
{
    // Each entry pairs a name for the failure trace with a function that makes the asset, so an
    // asset is built only when the loop reaches it.
    std::vector<std::pair<std::string, std::function<ShaderAssetDesc()>>> shaders = {
        {"error", &MakeErrorShaderAsset},
        {"clear", &MakeClearShaderAsset},
        {"screen-space shadows", &MakeScreenSpaceShadowsShaderAsset},
        {"blit copy with depth", &MakeBlitCopyWithDepthShaderAsset},
        {"combine depth normals", &MakeCombineDepthNormalsShaderAsset},
        {"compositing", &MakeCompositingShaderAsset},
        {"pre-pass lighting", &MakePrePassLightingShaderAsset},
        {"stencil write", &MakeStencilWriteShaderAsset},
        {"deferred shading", &MakeDeferredShadingShaderAsset},
        {"deferred reflections", &MakeDeferredReflectionsShaderAsset},
        {"motion vectors", &MakeMotionVectorsShaderAsset},
        // The sample game's own shaders go the same way.
        {"sample diffuse", &MakeDiffuseShaderAsset},
        {"sample lit textured", &MakeLitTexturedShaderAsset},
        {"sample skybox", &MakeSkyboxShaderAsset},
        {"sample cube sky", &MakeCubeSkyShaderAsset},
        {"sample image effect", &MakeImageEffectShaderAsset},
        {"sample projected colour", &MakeProjectedColorShaderAsset},
        {"sample texture zones", &MakeCustomTextureZonesShaderAsset},
        {"sample script draws", &MakeScriptDrawsShaderAsset},
        {"sample probe mirror", &MakeProbeMirrorShaderAsset},
        {"sample billboard", &MakeBillboardShaderAsset},
        {"sample command buffer corner", &MakeCommandBufferCornerShaderAsset},
        {"sample indirect row", &MakeIndirectRowShaderAsset},
    };
    // The lambda captures kind by value, because it runs long after this loop variable is gone.
    for (int kind = 0; kind < kBuiltinBlitShaderCount; ++kind)
        shaders.emplace_back("blit " + std::to_string(kind), [kind] { return MakeBuiltinBlitShaderAsset(BlitMaterialKind(kind)); });
    for (int kind = 0; kind < kBuiltinCubeFilterShaderCount; ++kind)
        shaders.emplace_back("cube filter " + std::to_string(kind), [kind] { return MakeBuiltinCubeFilterShaderAsset(CubeFilterMaterialKind(kind)); });
    for (int kind = 0; kind < kOverlayShaderCount; ++kind)
        shaders.emplace_back("overlay " + std::to_string(kind), [kind] { return MakeOverlayShaderAsset(OverlayShaderKind(kind)); });
    for (int kind = 0; kind < kGUIShaderCount; ++kind)
        shaders.emplace_back("GUI " + std::to_string(kind), [kind] { return MakeGUIShaderAsset(GUIShaderKind(kind)); });
    for (int kind = 0; kind < kGIDebugShaderCount; ++kind)
        shaders.emplace_back("GI debug " + std::to_string(kind), [kind] { return MakeGIDebugShaderAsset(GIDebugShaderKind(kind)); });
    return shaders;
}

TEST_F(VulkanDeviceProgramsTest, EveryVariantOfTheBuiltinAndSampleShadersBecomesAVulkanProgramThroughTheDevice)
{
    // Comes before the first asset is made, because the assets below must carry a Vulkan blob for
    // the device to read.
    EnableSPIRVFamily(MORIX_SPIRV_CACHE_FOLDER);
    for (auto& [name, make] : BuiltinShaders())
    {
        SCOPED_TRACE(name);
        ShaderAssetDesc asset = make();
        ShaderPointer shader = ReadShader(asset);
        // Created before the runtime form, so that programs made while that is being built are
        // counted as well. It is a new object for each shader, so the counts are per shader.
        ProgramCallCount calls;
        dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
        ShaderRuntime* runtime = CreateShaderRuntime(*shader->GetParsedForm(), dependencies, true, shader.get());
        ASSERT_NE(runtime, nullptr) << "the Vulkan blob gives the shader a runtime form";
        // The vertex entry of each variant holds the program blob; the fragment entry is empty
        // (a dummy program): each vertex variant is one program of two modules.
        int vertexVariants = 0;
        // Walks every sub-shader, pass, stage and variant, because the totals checked at the end
        // hold only if each vertex variant has been visited and its program made.
        for (int32_t s = 0; s < runtime->GetSubShaderCount(); ++s)
        {
            SubShader& subShader = runtime->GetSubShader(s);
            for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
                for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
                {
                    // A null set means that the pass has no programs for this stage.
                    SubProgramSet* set = subShader.GetPass(p)->GetState().GetStageProgramSet(stage);
                    if (set == nullptr)
                        continue;
                    for (size_t v = 0; v < set->GetVariantCount(); ++v)
                    {
                        RuntimeSubProgram* variant = set->GetVariant(v);
                        ASSERT_NE(variant, nullptr);
                        EXPECT_EQ(variant->GetProgramType(), kGpuProgramTypeSPIRV);
                        if (stage == kShaderStageVertex)
                        {
                            // Either the program has been made already or its bytes are kept for
                            // making it later; with neither, the variant would have lost its blob.
                            EXPECT_TRUE(variant->GetGpuProgram() != nullptr || variant->HasProgramBytes())
                                << "pass " << p << " variant " << v << " has its Vulkan blob";
                            ++vertexVariants;
                        }
                        // Makes the program if it does not exist yet, so after the loop each
                        // variant visited has one and the module count is final.
                        GpuProgram* program = variant->EnsureGpuProgram();
                        ASSERT_NE(program, nullptr) << "pass " << p << " stage " << stage << " variant " << v;
                        EXPECT_TRUE(program->IsSupported()) << "pass " << p << " stage " << stage << " variant " << v;
                        // Meshes are bound with the channels the program reports reading (none
                        // for the procedural ones).
                        if (stage == kShaderStageVertex && program->GetStageKind() == kGpuProgramStageKindLinked)
                        {
                            EXPECT_EQ(variant->GetVertexInputChannelMask(), int32_t(static_cast<GpuProgramVK*>(program)->GetVertexChannelMask()))
                                << "pass " << p << " variant " << v;
                        }
                    }
                }
        }
        // Without this check a shader with no variants would pass, since both counts below would
        // be compared with 0.
        EXPECT_GT(vertexVariants, 0);
        // Three vertex variants, for example, must give six modules and three pipeline layouts.
        // The empty fragment entries add none, so a higher count means that something was compiled
        // twice.
        EXPECT_EQ(ProgramCallCount::shaderModules, 2 * vertexVariants);
        EXPECT_EQ(ProgramCallCount::pipelineLayouts, vertexVariants);
        EXPECT_EQ(ProgramCallCount::failures, 0);
        // The runtime was built from this shader, so it is deleted before the shader goes at the
        // end of the iteration.
        MORIX_DELETE(runtime, kMemShader);
    }
}

// ---- On a window of the X server (the Xvfb run), where frames are presented and complete.

constexpr int kProgramWindowSize = 32;

// The shader modules destroyed while it lives.
struct ModuleDestructions
{
    // Handles are kept for comparison and must not be used again, as the modules behind them are
    // gone.
    static inline std::vector<VkShaderModule> destroyed;
    static inline PFN_vkDestroyShaderModule destroy = nullptr;

    ModuleDestructions()
        : m_Destroy(g_Vulkan.vkDestroyShaderModule, [](VkDevice d, VkShaderModule m, const VkAllocationCallbacks* a) {
            // Recorded first and then passed on, so that the module is really destroyed.
            destroyed.push_back(m);
            destroy(d, m, a);
        })
    {
        // Starts empty, so modules destroyed before this object was made are not counted.
        destroyed.clear();
        destroy = m_Destroy.Original();
    }
    static bool Destroyed(VkShaderModule module) { return std::find(destroyed.begin(), destroyed.end(), module) != destroyed.end(); }

    test::VulkanEntryPointOverride<PFN_vkDestroyShaderModule> m_Destroy;
};

// Adds a window and a swap chain to the fixture, so that whole frames can be presented and the
// frame fence moves on.
class X11VulkanProgramsTest : public VulkanDeviceProgramsTest
{
protected:
    void SetUp() override
    {
        // Skipping returns before the base SetUp, so no device is made and the base TearDown finds
        // m_Device null.
        if (!test::StartX11Video())
            GTEST_SKIP() << test::kX11VideoSkipReason;
        VulkanDeviceProgramsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_X11.Open("programs", kProgramWindowSize));
        m_Device->ResizeSwapChain(m_X11.Window(), kProgramWindowSize, kProgramWindowSize, kProgramWindowSize, kProgramWindowSize, 60, false, 0);
        RectInt viewport;
        viewport.width = viewport.height = kProgramWindowSize;
        m_Device->SetViewport(viewport);
    }
    void TearDown() override
    {
        // The device goes first, because its swap chain presents to the window that is closed
        // next.
        VulkanDeviceProgramsTest::TearDown();
        m_X11.Close();
    }
    // Records, ends and presents one whole frame. The test calls it to move the frame fence on,
    // not for the picture.
    void ClearFrame()
    {
        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
        m_Device->EndFrame();
        m_Device->PresentFrame(0);
    }

    test::X11TestWindow m_X11;
};

TEST_F(X11VulkanProgramsTest, ADestroyedProgramKeepsItsModulesUntilItsFrameHasCompleted)
{
    const ShaderBlobEntryDesc entry = LitProgramEntry();
    // One complete frame before the hook is installed, so the frame under test is not the first
    // one on the new swap chain.
    ClearFrame();
    ModuleDestructions destructions;
    // The frame stays open while the program is created and destroyed, so the release falls inside
    // a frame that the GPU has not yet received.
    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    GpuProgramCreateInfo createInfo;
    GpuProgram* program = m_Device->CreateGpuProgram(kGpuProgramTypeSPIRV, entry.code.data(), entry.code.size(), createInfo);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // Both handles are taken now, because the program must not be touched after DestroyGpuProgram.
    const VkShaderModule modules[2] = {static_cast<GpuProgramVK*>(program)->GetModule(0), static_cast<GpuProgramVK*>(program)->GetModule(1)};
    // The fence value of the frame being recorded; the modules may go once the completed value has
    // reached it.
    const uint64_t frame = m_Device->GetFrameFenceValue();
    m_Device->DestroyGpuProgram(program);
    EXPECT_TRUE(destructions.destroyed.empty()) << "its frame is still being recorded";
    m_Device->EndFrame();
    m_Device->PresentFrame(0);
    // Completion may take some frames, so up to eight more are presented. Each round checks the
    // modules before ClearFrame, since the start of a new frame is where finished releases are
    // collected.
    for (int extra = 0; extra < 8 && GetFenceRing().GetCompletedValue() < frame; ++extra)
    {
        EXPECT_FALSE(ModuleDestructions::Destroyed(modules[0]) || ModuleDestructions::Destroyed(modules[1]))
            << "frame " << frame << " has not completed";
        ClearFrame();
    }
    // Stops the test if the frame never completed within those rounds; the checks after it would
    // prove nothing.
    ASSERT_GE(GetFenceRing().GetCompletedValue(), frame);
    // The next frame start collects it, both modules at once.
    ClearFrame();
    // Constant-buffer memory a program binds is taken for the frame being recorded now.
    VulkanProgramBindingTarget target(*m_Device);
    // The released frame has ended, so the value for newly bound constant buffers must lie beyond
    // it and equal the device's current one.
    EXPECT_GT(target.GetFrameValue(), frame);
    EXPECT_EQ(target.GetFrameValue(), m_Device->GetFrameFenceValue());
    EXPECT_TRUE(ModuleDestructions::Destroyed(modules[0]));
    EXPECT_TRUE(ModuleDestructions::Destroyed(modules[1]));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
