/*
 * Records what pipeline creations ask of the driver and supplies the smallest set of inputs that
 * makes such a creation possible. PipelineCapture puts its own function in g_Vulkan, which copies
 * the create infos into a static list before it forwards the call or fails it on request.
 * PipelineTest's SetUp builds the layout, the modules and the stage infos, and MakeProgram copies
 * those infos into a program. MakeKey joins a program, a render pass setup and a vertex
 * declaration into a key. Programs and keys hold pointers into the fixture, and a key also points
 * to its program, so neither may outlive them.
 */
#pragma once
// Test support of the pipeline tests: the render-target fixture with a graphics program of the
// pipeline fixture modules (vertex reading locations 0 and 1, fragment, and a tessellation pair)
// over an empty pipeline layout, the device's capabilities filled from lavapipe (restored
// afterwards), an RGBA8 colour target, and a capture of every graphics pipeline create info
// (forwarded to the driver, so lavapipe and the validation layer see each one).

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsPipelineCreateInfo.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineState.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanVertexDeclaration.h"
#include "Runtime/GfxBackends/vulkan/Tests/Targets/TargetsTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"

namespace morix::test
{
// What one vkCreateGraphicsPipelines call asked for, copied out of the caller's block.
struct CapturedPipeline
{
    std::vector<VkShaderStageFlagBits> stages;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
    bool hasTessellation = false;
    uint32_t patchControlPoints = 0;
    VkPipelineRasterizationStateCreateInfo rasterization = {};
    VkPipelineMultisampleStateCreateInfo multisample = {};
    VkPipelineDepthStencilStateCreateInfo depthStencil = {};
    // Copied by value, so its pAttachments still points into the caller's block and may dangle
    // once the creation call has returned; blendAttachments holds the attachments a test can read.
    // The same goes for pointers such as pNext and pSampleMask in the other copied states.
    VkPipelineColorBlendStateCreateInfo colorBlend = {};
    std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    std::vector<VkDynamicState> dynamicStates;
    uint32_t subpass = 0;
    VkPipelineCache cache = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

// Watches vkCreateGraphicsPipelines. Vulkan passes no user pointer to the function, so the list,
// the real entry point and the forced result are static, and two captures alive at once would
// share and overwrite them.
class PipelineCapture
{
public:
    // m_Override is initialised before the body runs, so Original already gives the replaced entry
    // point. Clearing the list and the forced result keeps what an earlier test recorded or set
    // from leaking into this one.
    PipelineCapture() : m_Override(g_Vulkan.vkCreateGraphicsPipelines, &Create)
    {
        Captured().clear();
        Real() = m_Override.Original();
        FailWith() = VK_SUCCESS;
    }
    static std::vector<CapturedPipeline>& Captured()
    {
        static std::vector<CapturedPipeline> captured;
        return captured;
    }
    // The result the next creations answer without reaching the driver (VK_SUCCESS: forwarded).
    static VkResult& FailWith()
    {
        static VkResult result = VK_SUCCESS;
        return result;
    }

private:
    static PFN_vkCreateGraphicsPipelines& Real()
    {
        static PFN_vkCreateGraphicsPipelines real = nullptr;
        return real;
    }
    // Records first and calls the driver afterwards, so a creation that fails is in the list too.
    // The create infos must point to all state blocks but the tessellation one, the dynamic state
    // included, since the others are dereferenced directly.
    static VkResult VKAPI_CALL Create(VkDevice device, VkPipelineCache cache, uint32_t count, const VkGraphicsPipelineCreateInfo* infos,
                                      const VkAllocationCallbacks* allocator, VkPipeline* pipelines)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const VkGraphicsPipelineCreateInfo& info = infos[i];
            CapturedPipeline captured;
            for (uint32_t s = 0; s < info.stageCount; ++s)
                captured.stages.push_back(info.pStages[s].stage);
            const VkPipelineVertexInputStateCreateInfo& input = *info.pVertexInputState;
            captured.bindings.assign(input.pVertexBindingDescriptions, input.pVertexBindingDescriptions + input.vertexBindingDescriptionCount);
            captured.attributes.assign(input.pVertexAttributeDescriptions,
                                       input.pVertexAttributeDescriptions + input.vertexAttributeDescriptionCount);
            captured.inputAssembly = *info.pInputAssemblyState;
            captured.hasTessellation = info.pTessellationState != nullptr;
            captured.patchControlPoints = info.pTessellationState != nullptr ? info.pTessellationState->patchControlPoints : 0;
            captured.rasterization = *info.pRasterizationState;
            captured.multisample = *info.pMultisampleState;
            captured.depthStencil = *info.pDepthStencilState;
            captured.colorBlend = *info.pColorBlendState;
            captured.blendAttachments.assign(info.pColorBlendState->pAttachments,
                                             info.pColorBlendState->pAttachments + info.pColorBlendState->attachmentCount);
            captured.dynamicStates.assign(info.pDynamicState->pDynamicStates,
                                          info.pDynamicState->pDynamicStates + info.pDynamicState->dynamicStateCount);
            captured.subpass = info.subpass;
            captured.cache = cache;
            Captured().push_back(captured);
        }
        // On a forced failure the driver is not called, and the handles are set to null because a
        // caller may look at the array after an error.
        if (FailWith() != VK_SUCCESS)
        {
            for (uint32_t i = 0; i < count; ++i)
                pipelines[i] = VK_NULL_HANDLE;
            return FailWith();
        }
        const VkResult result = Real()(device, cache, count, infos, allocator, pipelines);
        // The back of the list is this call's own entry only if one pipeline was asked for; with a
        // count of 3 it would be the last of three, so batches keep null handles.
        if (count == 1)
            Captured().back().pipeline = pipelines[0];
        return result;
    }

    VulkanEntryPointOverride<PFN_vkCreateGraphicsPipelines> m_Override;
};

// A missing or empty file fails the expectation with the file's name and gives a null handle,
// which SetUp stores and TearDown skips. codeSize counts bytes although pCode points to 32-bit
// words.
inline VkShaderModule LoadPipelineModule(VkDevice device, const std::string& name)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = bytes.size();
    info.pCode = reinterpret_cast<const uint32_t*>(bytes.data());
    VkShaderModule module = VK_NULL_HANDLE;
    EXPECT_FALSE(bytes.empty()) << name;
    if (!bytes.empty())
        g_Vulkan.vkCreateShaderModule(device, &info, nullptr, &module);
    return module;
}

class PipelineTest : public TargetsTest
{
protected:
    void SetUp() override
    {
        TargetsTest::SetUp();
        // The capabilities are one object shared by the process, so the old values are kept before
        // the fill and put back in TearDown; otherwise later tests would see this device's values.
        m_SavedCaps = GraphicsCapabilitiesInstance();
        FillVulkanCapabilities(GraphicsCapabilitiesInstance(), *Context());

        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        g_Vulkan.vkCreatePipelineLayout(m_Device, &layoutInfo, nullptr, &m_PipelineLayout);
        m_Layout.Init(m_Device);
        m_Layout.pipelineLayout = m_PipelineLayout;

        const std::pair<PipelineProgramStage, const char*> modules[] = {{kPipelineStageVertex, "pipeline.vert.spv"},
                                                                        {kPipelineStageFragment, "pipeline.frag.spv"},
                                                                        {kPipelineStageHull, "pipeline.tesc.spv"},
                                                                        {kPipelineStageDomain, "pipeline.tese.spv"}};
        // Indexed by the stage enumerator and not by the position in modules, so the order here
        // must follow the values of PipelineProgramStage.
        const VkShaderStageFlagBits stageBits[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                                   VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT};
        for (const auto& [stage, name] : modules)
        {
            m_Modules[stage] = LoadPipelineModule(m_Device, name);
            m_StageInfos[stage].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            m_StageInfos[stage].stage = stageBits[stage];
            m_StageInfos[stage].module = m_Modules[stage];
            m_StageInfos[stage].pName = "main";
        }
        m_Program = MakeProgram(false);
    }
    void TearDown() override
    {
        // The pipelines, the modules and the layout were made from m_Device, so they go before the
        // base class's TearDown; Vulkan wants a device's objects destroyed before the device
        // itself.
        m_Pipelines.Destroy(m_Device);
        for (VkShaderModule module : m_Modules)
            if (module != VK_NULL_HANDLE)
                g_Vulkan.vkDestroyShaderModule(m_Device, module, nullptr);
        if (m_PipelineLayout != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        TargetsTest::TearDown();
    }

    // Vertex and fragment stages, or the tessellation pair too; channels 0 and 1 at locations 0, 1.
    PipelineProgram MakeProgram(bool tessellated)
    {
        PipelineProgram program;
        program.stages[kPipelineStageVertex] = m_StageInfos[kPipelineStageVertex];
        program.stages[kPipelineStageFragment] = m_StageInfos[kPipelineStageFragment];
        if (tessellated)
        {
            program.stages[kPipelineStageHull] = m_StageInfos[kPipelineStageHull];
            program.stages[kPipelineStageDomain] = m_StageInfos[kPipelineStageDomain];
        }
        // The layout and the pipeline map are shared by address, so programs from several
        // MakeProgram calls use the same m_Pipelines, which TearDown destroys once.
        program.resourceLayout = &m_Layout;
        program.channelMask = 0x3;
        program.channelLocations[0] = 0;
        program.channelLocations[1] = 1;
        program.pipelines = &m_Pipelines;
        return program;
    }

    // A key for the program on one RGBA8 colour target (and a 16-bit depth one when asked), with
    // position (3 floats) and colour (4 bytes) in stream 0 of stride 16.
    PipelineKey MakeKey(const PipelineProgram& program, bool withDepth = false)
    {
        // Made for the first key and then reused, so the keys of one test name the same colour
        // surface. The depth surface is asked for anew by each call with withDepth.
        if (m_Target == nullptr)
            m_Target = &Color(8, 8);
        RenderPassSetup setup = withDepth ? MakeSetup({RenderPassAttachmentSetup::Color(m_Target, kLoadActionKeep, kStoreActionKeep)},
                                                      RenderPassAttachmentSetup::Depth(&Depth(8, 8), kLoadActionKeep, kStoreActionKeep))
                                          : MakeSetup({RenderPassAttachmentSetup::Color(m_Target, kLoadActionKeep, kStoreActionKeep)});
        PipelineState state;
        state.Init();
        state.SetRenderTargets(setup);
        PipelineKey key = state.key;
        // Only the address is kept: a program passed as a temporary would leave the key with a
        // dangling pointer.
        key.program = &program;
        key.streamCount = 1;
        key.strides[0] = 16;
        key.vertexDeclaration = &m_Declaration;
        return key;
    }

    // Position takes bytes 0 to 11 (3 floats of 4 bytes) and colour bytes 12 to 15, which adds up
    // to the stride of 16 that MakeKey sets; a change here needs the same change there.
    static ChannelLayout PositionAndColor()
    {
        ChannelLayout layout;
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout[1] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        return layout;
    }

    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    ProgramResourceLayout m_Layout = {};
    VkShaderModule m_Modules[kPipelineStageCount] = {};
    VkPipelineShaderStageCreateInfo m_StageInfos[kPipelineStageCount] = {};
    PipelineMap m_Pipelines;
    PipelineProgram m_Program;
    VertexDeclarationVK m_Declaration{PositionAndColor()};
    VKRenderSurface* m_Target = nullptr;
    GraphicsCapabilities m_SavedCaps;
};
} // namespace morix::test
