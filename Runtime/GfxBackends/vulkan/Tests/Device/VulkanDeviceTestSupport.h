#pragma once
// What the Vulkan device tests set up alike: the texture id map the device finds its records in,
// the fixture modules' bytes, a program of two fixture modules over an empty pipeline layout, the
// parameter layout of a program compiled from GLSL, and a square colour target drawn over its
// whole extent.

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "Foundation/Math/Rect.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"

namespace morix::test
{
// Texture records are found by id, as in the player: the map is made for the test's life when
// there is none yet.
class TestTextureIdMap
{
public:
    TestTextureIdMap()
        : m_Made(GetTextureIdMap() == nullptr)
    {
        if (m_Made)
            CreateTextureIdMap();
    }
    ~TestTextureIdMap()
    {
        if (m_Made)
            DestroyTextureIdMap();
    }
    TestTextureIdMap(const TestTextureIdMap&) = delete;
    TestTextureIdMap& operator=(const TestTextureIdMap&) = delete;

private:
    bool m_Made;
};

// The bytes of a compiled fixture module (empty when it is missing).
inline std::string FixtureModuleBytes(const std::string& name)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The program's parameter record as the shaders layer builds it from the packer's records:
// constant buffers with their members (built-in matrices take their slots) and structure arrays
// ("MorixInstancing..." buffers marked as instancing buffers), textures by binding word, the
// vertex channels' locations.
inline void FillReflectedLayout(const SPIRVProgramReflection& reflection, GpuProgramCreateInfo& createInfo)
{
    GpuProgramParameters& layout = createInfo.embeddedLayout;
    for (const SPIRVConstantBufferDesc& source : reflection.constantBuffers)
    {
        const int32_t index = int32_t(layout.constantBuffers.size());
        ConstantBufferInfo& buffer = layout.constantBuffers.emplace_back();
        buffer.name = ShaderPropertyNameToID(source.name.c_str());
        buffer.size = int32_t(source.size);
        buffer.bindPoint = int32_t(source.bindingWord);
        if (source.name.rfind("MorixInstancing", 0) == 0)
            buffer.kind = kConstantBufferInstancing;
        for (const SPIRVMemberDesc& member : source.members)
        {
            if (member.isMatrix)
                layout.AddMatrixParam(member.name.c_str(), int32_t(member.offset), int32_t(member.arraySize), int32_t(member.type),
                                      uint8_t(member.rowCount), uint8_t(member.columnCount), index, -1, nullptr);
            else
                layout.AddVectorParam(member.name.c_str(), int32_t(member.offset), int32_t(member.arraySize), int32_t(member.type),
                                      uint8_t(member.columnCount), index, -1, nullptr);
        }
        for (const SPIRVStructDesc& structure : source.structs)
        {
            const int32_t structIndex = int32_t(layout.constantBuffers[size_t(index)].structs.size());
            StructParameterInfo& target = layout.constantBuffers[size_t(index)].structs.emplace_back();
            target.name = ShaderPropertyNameToID(structure.name.c_str());
            target.index = int32_t(structure.offset);
            target.structSize = int32_t(structure.structSize);
            target.arraySize = int32_t(structure.arraySize);
            for (const SPIRVMemberDesc& member : structure.members)
            {
                if (member.isMatrix)
                    layout.AddMatrixParam(member.name.c_str(), int32_t(member.offset), 0, int32_t(member.type), uint8_t(member.rowCount),
                                          uint8_t(member.columnCount), index, structIndex, nullptr);
                else
                    layout.AddVectorParam(member.name.c_str(), int32_t(member.offset), 0, int32_t(member.type), uint8_t(member.columnCount),
                                          index, structIndex, nullptr);
            }
        }
    }
    for (const SPIRVTextureDesc& texture : reflection.textures)
        layout.AddTextureParam(texture.name.c_str(), int32_t(texture.bindingWord), -1, 0, TextureDimension(texture.dimension), nullptr);
    layout.Finalize();
    for (int channel = 0; channel < 8; ++channel)
        createInfo.channelMap[channel] = reflection.vertexInputs[channel];
}

// An empty pipeline layout, made on the device and set as the resource layout's; the caller
// destroys it.
inline VkPipelineLayout InitEmptyResourceLayout(VkDevice device, ProgramResourceLayout& layout)
{
    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    g_Vulkan.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout);
    layout.Init(device);
    layout.pipelineLayout = pipelineLayout;
    return pipelineLayout;
}

// The program of a vertex and a fragment module over the layout, its pipelines kept in the map;
// it reads the channels of channelMask, channel 0 at location 0 and channel 1 at location 1.
inline void SetTwoStageProgram(PipelineProgram& program, VkShaderModule vertex, VkShaderModule fragment, ProgramResourceLayout& layout,
                               PipelineMap& pipelines, uint32_t channelMask = 0x3)
{
    for (const auto& [stage, module] : {std::pair{kPipelineStageVertex, vertex}, std::pair{kPipelineStageFragment, fragment}})
    {
        VkPipelineShaderStageCreateInfo& info = program.stages[stage];
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage = stage == kPipelineStageVertex ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        info.module = module;
        info.pName = "main";
    }
    program.resourceLayout = &layout;
    program.channelMask = channelMask;
    program.channelLocations[0] = 0;
    program.channelLocations[1] = 1;
    program.pipelines = &pipelines;
}

// The viewport over the whole of a size x size target.
inline void SetSquareViewport(GfxDevice& gfx, int size)
{
    RectInt viewport;
    viewport.width = viewport.height = size;
    gfx.SetViewport(viewport);
}

// The square colour target bound alone, the viewport over it.
inline void UseSquareTarget(GfxDevice& gfx, RenderSurfaceHandle target, int size)
{
    RenderTargetsDesc targets;
    targets.colors[0] = target;
    targets.colorCount = 1;
    gfx.SetRenderTargets(targets);
    SetSquareViewport(gfx, size);
}
} // namespace morix::test
