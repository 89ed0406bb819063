// Vulkan graphics programs, each beside the plain form of the same work in one run (lavapipe):
// - CreateGpuProgramVK of the sample's lit program (SMOL-V decode of both stages, two shader
//   modules, the resource layout through a warm set-layout cache, the pipeline layout), then its
//   destruction, against raw vkCreateShaderModule of the two decoded stages and
//   vkCreatePipelineLayout over a set layout made beforehand, then their destruction.
// - GpuProgramVK::ApplyParameters of a value stream into two constant buffers for a program with
//   eight expression slots (the variant mask evaluated) against the same program and stream
//   without expressions (the writes alone).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/Base64.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Measures program creation and parameter binding, each against a plainer run over the same input.
// For creation, SampleLitProgram compiles one program once; its reflection becomes an engine
// layout through FillFromReflection on one side and hand-made set-layout bindings on the other.
// For binding, both sides go through RunApplyParameters, which builds a layout with
// FillBindParameters, writes a matching value stream with BindStream and applies it repeatedly; a
// flag decides whether expression slots are present. The values in the stream are chosen to make
// every expression true, and the resulting mask is checked after the loop.
constexpr uint32_t kAlignment = 256;

// Made on the first call and kept, even when it is null, so all the benchmarks here either share
// one context or skip. The variable is set only if the environment does not have it yet, and
// before the context is created, since the loader reads it then.
VKContext* ProgramBenchmarkContext()
{
    static VKContext* context = [] {
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

int32_t Id(const char* name) { return FastPropertyName(name).GetId(); }

// The flag is false until the compile succeeds, and the creation benchmarks test it before they
// read the modules, blob or reflection.
struct LitProgram
{
    SPIRVProgram compiled;
    bool valid = false;
};

const LitProgram& SampleLitProgram()
{
    static const LitProgram program = [] {
        LitProgram lit;
        const std::string text = GetSampleShaderProgramText(SampleShader::kLitTexturedShadowed, GfxDeviceRenderer::OpenGLCore);
        // The prelude is cut off by length alone, so the text must begin with exactly the prelude
        // returned for this renderer and precision. A mismatch would cut into the shader source,
        // and a prelude longer than the text would make substr throw.
        const std::string prelude = GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{});
        std::string log;
        // The log is dropped, so a failed compile shows only as valid being false, and it is not
        // tried again because the result is static.
        lit.valid = CompileSPIRVProgram(text.substr(prelude.size()), lit.compiled, log);
        return lit;
    }();
    return program;
}

// Appends to the parameters without clearing them, so it needs a fresh layout; a second call on
// the same one would double every entry. Names are stored as property ids. The index field carries
// two different things: a byte offset for a constant-buffer member, and the whole binding word for
// a texture.
void FillFromReflection(const SPIRVProgramReflection& reflection, GpuProgramParameters& parameters)
{
    for (const SPIRVConstantBufferDesc& source : reflection.constantBuffers)
    {
        ConstantBufferInfo& buffer = parameters.constantBuffers.emplace_back();
        buffer.name = Id(source.name.c_str());
        buffer.size = static_cast<int32_t>(source.size);
        buffer.bindPoint = static_cast<int32_t>(source.bindingWord);
        for (const SPIRVMemberDesc& member : source.members)
        {
            ValueParameterInfo value;
            value.name = Id(member.name.c_str());
            value.index = static_cast<int32_t>(member.offset);
            value.valueType = static_cast<int32_t>(member.type);
            value.columns = static_cast<uint8_t>(member.columnCount);
            value.flags = member.isMatrix ? kValueParamMatrix : kValueParamNone;
            buffer.values.push_back(value);
        }
    }
    for (const SPIRVTextureDesc& source : reflection.textures)
    {
        TextureParameterInfo texture;
        texture.name = Id(source.name.c_str());
        texture.index = static_cast<int32_t>(source.bindingWord);
        texture.dimension = static_cast<TextureDimension>(source.dimension);
        parameters.textures.push_back(texture);
    }
}

// The cache is stored by address, so it must outlive the returned value and the programs created
// through it. The capabilities and limits are fixed here rather than queried from the physical
// device, which keeps them the same whatever driver is loaded.
VulkanProgramDevice ProgramDevice(VKContext& context, DescriptorSetLayoutCache& cache)
{
    VulkanProgramDevice device;
    device.device = context.device;
    device.setLayoutCache = &cache;
    device.shaderCaps = kShaderRequireCubeArray | kShaderRequireGeometry | kShaderRequireTessellation;
    device.shaderClipDistance = true;
    device.maxPushConstantsSize = 128;
    device.minUniformBufferOffsetAlignment = kAlignment;
    return device;
}

// ---- Program creation ----

void BM_CreateGpuProgramVKMorix(benchmark::State& state)
{
    VKContext* context = ProgramBenchmarkContext();
    // The first call compiles the shader, here before the timed loop, so that compile is in no
    // measurement.
    const LitProgram& lit = SampleLitProgram();
    if (context == nullptr || !lit.valid)
    {
        state.SkipWithError("no Vulkan device or no lit program");
        return;
    }
    {
        DescriptorSetLayoutCache cache(context->device);
        const VulkanProgramDevice device = ProgramDevice(*context, cache);
        GpuProgramCreateInfo warm;
        FillFromReflection(lit.compiled.reflection, warm.embeddedLayout);
        // Held for the run: the cache keeps the set layout while a program uses it.
        GpuProgram* keeper = CreateGpuProgramVK(device, lit.compiled.blob.data(), lit.compiled.blob.size(), warm);
        // One create info for every program: each creation replaces the layout made before.
        GpuProgramCreateInfo createInfo;
        FillFromReflection(lit.compiled.reflection, createInfo.embeddedLayout);
        for (auto _ : state)
        {
            GpuProgram* program = CreateGpuProgramVK(device, lit.compiled.blob.data(), lit.compiled.blob.size(), createInfo);
            benchmark::DoNotOptimize(program);
            MORIX_DELETE(program, kMemGfxDevice);
        }
        // The keeper goes before the block ends, because its set layout belongs to the cache,
        // which is destroyed at the closing brace.
        MORIX_DELETE(keeper, kMemGfxDevice);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CreateGpuProgramVKPeer(benchmark::State& state)
{
    VKContext* context = ProgramBenchmarkContext();
    const LitProgram& lit = SampleLitProgram();
    if (context == nullptr || !lit.valid)
    {
        state.SkipWithError("no Vulkan device or no lit program");
        return;
    }
    const VkDevice device = context->device;
    // Rebuilds from the reflection one dynamic uniform buffer per constant buffer and one combined
    // image sampler per texture. Binding number and stage flags are both unpacked from the binding
    // word, and everything goes into a single set, matching the setLayoutCount of 1 below.
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const SPIRVConstantBufferDesc& buffer : lit.compiled.reflection.constantBuffers)
        bindings.push_back({BindingWordBinding(buffer.bindingWord), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
                            ShaderStageBitsToVk(BindingWordStageByte(buffer.bindingWord)), nullptr});
    for (const SPIRVTextureDesc& texture : lit.compiled.reflection.textures)
        bindings.push_back({BindingWordBinding(texture.bindingWord), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                            ShaderStageBitsToVk(BindingWordStageByte(texture.bindingWord)), nullptr});
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    setInfo.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    g_Vulkan.vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout);
    const std::vector<uint32_t>* stages[2] = {&lit.compiled.modules[0], &lit.compiled.modules[1]};
    for (auto _ : state)
    {
        VkShaderModule modules[2] = {};
        for (int stage = 0; stage < 2; ++stage)
        {
            VkShaderModuleCreateInfo moduleInfo{};
            moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the size in bytes while the module is held as 32-bit words: 100 words
            // give 400.
            moduleInfo.codeSize = stages[stage]->size() * 4;
            moduleInfo.pCode = stages[stage]->data();
            g_Vulkan.vkCreateShaderModule(device, &moduleInfo, nullptr, &modules[stage]);
        }
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        g_Vulkan.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        benchmark::DoNotOptimize(layout);
        g_Vulkan.vkDestroyPipelineLayout(device, layout, nullptr);
        for (VkShaderModule module : modules)
            g_Vulkan.vkDestroyShaderModule(device, module, nullptr);
    }
    // Made once outside the loop and used by every pipeline layout in it, so it can only be
    // destroyed after the last one.
    g_Vulkan.vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    state.SetItemsProcessed(state.iterations());
}

// ---- Binding with the variant mask ----

std::string EncodeExpression(const std::string& source)
{
    String base64;
    Base64Encode(source.data(), source.size(), base64, 0, String());
    std::string escaped;
    // Leaves only letters and digits in the name. X is the escape character, so a real X has to be
    // doubled or the text could not be read back unambiguously. For "equals(_ModeA, 0)", the first
    // three letters encode to ZXF1 and become ZXXF1, and the 17 characters need one = of padding,
    // which becomes XC.
    for (char c : std::string(base64.c_str()))
        escaped += c == '+' ? "XA" : c == '/' ? "XB" : c == '=' ? "XC" : c == 'X' ? "XX" : std::string(1, c);
    return escaped;
}

// Two buffers: eight float modes and a colour, then a matrix and a vector; eight slots compare
// the modes when withExpressions is set.
void FillBindParameters(GpuProgramParameters& parameters, bool withExpressions)
{
    static const char* const kModes[] = {"_ModeA", "_ModeB", "_ModeC", "_ModeD", "_ModeE", "_ModeF", "_ModeG", "_ModeH"};
    ConstantBufferInfo& first = parameters.constantBuffers.emplace_back();
    first.name = Id("FGlobals");
    first.size = 144;
    first.bindPoint = static_cast<int32_t>(MakeBindingWord(0, 1, kBindingStageFragment));
    for (int mode = 0; mode < 8; ++mode)
    {
        ValueParameterInfo value;
        value.name = Id(kModes[mode]);
        // Each mode starts its own 16 bytes, so the eight fill offsets 0 to 112 and the colour
        // follows at 128. With its 16 bytes the buffer ends at 144, the size given above.
        value.index = 16 * mode;
        first.values.push_back(value);
        if (!withExpressions)
            continue;
        ValueParameterInfo slot;
        // The mode is compared with its number modulo 3, the same rule BindStream uses for the
        // value it writes. Mode 4, for instance, is tested against 1 and receives 1.0. Changing
        // one side alone makes some expressions false and fails the mask check in
        // RunApplyParameters.
        slot.name = Id(EncodeExpression(std::string("equals(") + kModes[mode] + ", " + std::to_string(mode % 3) + ")").c_str());
        slot.index = static_cast<int32_t>(MakeBindingWord(0, uint32_t(mode), kBindingStageFragment));
        parameters.values.push_back(slot);
    }
    ValueParameterInfo colour;
    colour.name = Id("_Color");
    colour.index = 128;
    colour.columns = 4;
    first.values.push_back(colour);
    // If the container moves its elements when it grows, the reference to the first buffer dies
    // here, so that buffer has to be complete before this line.
    ConstantBufferInfo& second = parameters.constantBuffers.emplace_back();
    second.name = Id("VGlobals");
    second.size = 80;
    second.bindPoint = static_cast<int32_t>(MakeBindingWord(0, 0, kBindingStageVertex));
    ValueParameterInfo matrix;
    matrix.name = Id("_Matrix");
    matrix.rows = 4;
    matrix.columns = 4;
    matrix.flags = kValueParamMatrix;
    second.values.push_back(matrix);
    ValueParameterInfo vector;
    vector.name = Id("_Offset");
    // The matrix takes 64 bytes, and this vector's 16 bring the buffer to its size of 80.
    vector.index = 64;
    vector.columns = 4;
    second.values.push_back(vector);
}

// Writes the stream ApplyParameters reads: an empty section, one section per constant buffer, then
// a fixed 12-byte tail. An entry is a 16-bit member index, a 16-bit count and its floats. Sections
// carry no buffer name, so they must follow the order of the layout's buffers.
std::vector<uint8_t> BindStream(const GpuProgramParameters& parameters)
{
    std::vector<uint8_t> bytes;
    const auto put = [&bytes](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    // An index of -1 closes a section, which is why real member indices are signed 16-bit and must
    // stay at or below 32767.
    const auto endSection = [&put] {
        const int16_t end = -1;
        const uint16_t zero = 0;
        put(&end, 2);
        put(&zero, 2);
    };
    endSection();
    for (const ConstantBufferInfo& buffer : parameters.constantBuffers)
    {
        for (size_t member = 0; member < buffer.values.size(); ++member)
        {
            const ValueParameterInfo& value = buffer.values[member];
            const int16_t index = static_cast<int16_t>(member);
            const uint16_t count = 1;
            put(&index, 2);
            put(&count, 2);
            // Anything wider than one column is sent as four floats. With the 4-byte entry head, a
            // matrix takes 68 bytes, a vector 20 and a single float 8.
            const size_t floats = value.IsMatrix() ? 16 : value.columns == 1 ? 1 : 4;
            std::vector<float> payload(floats, float(member % 3));
            put(payload.data(), floats * 4);
        }
        endSection();
    }
    const uint32_t tail[] = {0, 0xFFFFFFFFu, 0};
    put(tail, sizeof(tail));
    return bytes;
}

void RunApplyParameters(benchmark::State& state, bool withExpressions)
{
    VKContext* context = ProgramBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        // The nested block destroys the ring, the buffer set and the set-layout cache before the
        // queue, the manager and the fences are torn down. The ring is built on the manager, and
        // the manager on the queue, so the teardown runs from user to provider.
        FenceRing fences;
        fences.Init(context->device, 3);
        DeferredReleaseQueue queue(context->device, fences);
        BufferManager manager(context->physicalDevice, context->device, queue);
        {
            DescriptorSetLayoutCache cache(context->device);
            const VulkanProgramDevice device = ProgramDevice(*context, cache);
            GpuProgramCreateInfo createInfo;
            FillBindParameters(createInfo.embeddedLayout, withExpressions);
            // The blob is a zeroed header with no stage code behind it. Only ApplyParameters is
            // run on this program, and its parameters come from embeddedLayout.
            std::vector<uint8_t> blob(kProgramBlobHeaderBytes, 0);
            GpuProgram* base = CreateGpuProgramVK(device, blob.data(), blob.size(), createInfo);
            const GpuProgramVK* program = static_cast<const GpuProgramVK*>(base);
            // Taken after creation, from the layout that creation left in createInfo. The stream
            // is built from it and ApplyParameters receives it, so the member indices agree on
            // both sides.
            const GpuProgramParameters& parameters = *createInfo.layout;
            VKRingBuffer ring(manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 1024 * 1024, false, kAlignment, RingMemoryMode::HostVisible, nullptr);
            ConstantBufferSet buffers;
            buffers.Init(&ring, kAlignment);
            // The sizes repeat those in FillBindParameters and have to change with them. Each
            // buffer fits one 256-byte aligned slot (144 and 80 bytes), which gives the total of 2
            // * kAlignment = 512 passed below.
            const ConstantBufferDesc descs[] = {{parameters.constantBuffers[0].name, 144, uint32_t(parameters.constantBuffers[0].bindPoint)},
                                                {parameters.constantBuffers[1].name, 80, uint32_t(parameters.constantBuffers[1].bindPoint)}};
            buffers.SetupForProgram(1, descs, 2, 2 * kAlignment);
            const std::vector<uint8_t> stream = BindStream(parameters);
            uint64_t mask = 0;
            for (auto _ : state)
            {
                program->ApplyParameters(parameters, buffers, 1, stream.data(), stream.size(), nullptr, mask);
                benchmark::DoNotOptimize(mask);
            }
            // All eight expressions hold for the values in the stream, so the low eight bits must
            // all be set. Reporting an error here stops a run that evaluated them wrongly, or not
            // at all, from passing as a valid timing.
            if (withExpressions && mask != 0xFFu)
                state.SkipWithError("the variant mask is not the expressions' results");
            MORIX_DELETE(base, kMemGfxDevice);
        }
        queue.DestroyAll();
        manager.Destroy();
        fences.Shutdown(context->device);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VulkanApplyParametersMorix(benchmark::State& state) { RunApplyParameters(state, true); }
void BM_VulkanApplyParametersPeer(benchmark::State& state) { RunApplyParameters(state, false); }
} // namespace

BENCHMARK(BM_CreateGpuProgramVKMorix)->Name("CreateGpuProgramVK/Morix");
BENCHMARK(BM_CreateGpuProgramVKPeer)->Name("CreateGpuProgramVK/Peer");
BENCHMARK(BM_VulkanApplyParametersMorix)->Name("VulkanApplyParameters/Morix");
BENCHMARK(BM_VulkanApplyParametersPeer)->Name("VulkanApplyParameters/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
