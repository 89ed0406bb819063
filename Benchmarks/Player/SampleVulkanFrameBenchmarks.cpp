// "SampleVulkanFrame/Peer": the raw Vulkan side of the sample game's frame on lavapipe (the game
// itself is "SampleVulkanFrame/Morix" in PlayerFrameBenchmarks.cpp, which registers both
// rows). Each run is a process of its own, as the game's is: this program again, drawing the
// raw frames once. A 320 x 240 X window of its own Xlib connection (xvfb-run; skipped without an
// X server) and a swap chain made by hand on it, with the engine's choices for the surface
// (B8G8R8A8_UNORM, IMMEDIATE: the game turns vertical sync off); the game's own shaders
// compiled to SPIR-V and packed as the packer packs them, each stage decoded from the blob into
// the words the player hands lavapipe (the same modules, byte for byte), its scene constants
// and meshes. Each frame: the cube's caster pass, its vertex stage alone, into a 1024 x 1024
// 16-bit depth map (one texel of scissor border, constant and slope depth bias 1), submitted
// before the swap chain's image is acquired; then the lit pass into that image, its colour not
// cleared (the sky covers what the objects leave), with reversed depth (cleared to 0,
// greater-or-equal): the checkered cube, the ground with the shadowed variant sampling the
// map through a comparison sampler, the sky over the same sphere as the game's, depth tested
// and not written; then the present. Pipelines, descriptor sets (one a draw) and framebuffers
// are made once; two frames in flight, each with its own two command buffers, fence and slice
// of one uniform buffer, which the draws' sets reach by dynamic offsets (as the engine binds its
// constant buffers); the cube turns each frame. The wall time of 300 frames after 30 warm-up
// frames, to the device idle after the last, over their count.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Benchmarks/Support/RawSampleVulkanFrame.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Benchmarks/Support/BenchmarkVulkanWindow.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
namespace raw_vulkan_frame
{
using namespace morix;

// The window is asked for at this size, while viewport, scissor, depth image and aspect ratio all
// follow the swap chain's own extent, so a different extent from the surface carries through by
// itself.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kShadowMapSize = 1024;
// Frames drawn and drained before the clock starts. They advance the same frame counter as the
// timed ones, so the cube does not start again from its first angle when timing begins.
constexpr int kWarmUpFrames = 30;
// Both the length of the timed loop and the divisor of its wall time: 300 frames in 1.2 s give
// 0.004 s a frame.
constexpr int kTimedFrames = 300;
// The number of slots. The pools, fences, acquire semaphores and uniform slices are all sized by
// it, and the command pool at this index, one past the last slot, serves the upload.
constexpr int kFramesInFlight = 2;
// Each draw's constant buffers in its frame's uniform buffer: one slice a draw, a block a buffer.
constexpr uint32_t kBlockBytes = 1024;
// The most constant buffers a program may have here. AllInSetZero turns away a program with more,
// which keeps the fixed arrays of DrawConstants and the two offsets of BindRawSet large enough.
constexpr uint32_t kBlocksPerDraw = 2;
// The values index the programs, layouts, pipelines, sets, constants and uniform blocks alike, and
// the shader list in CompileRawPrograms and the texture list in MakeRawDescriptorSets are written
// out in this same order. A new draw must therefore be added to those lists at its place, and
// kDrawCount must stay last because it sizes the arrays.
enum Draw
{
    kDrawCaster,
    kDrawCube,
    kDrawGround,
    kDrawSky,
    kDrawCount
};

// One of the game's programs compiled for Vulkan as the packer compiles it; invalid when it does
// not compile.
bool CompileSampleProgram(SampleShader shader, SPIRVProgram& program, std::string& log)
{
    // The text comes in its desktop OpenGL form with a prelude in front, and only the body behind
    // it goes to the SPIR-V compiler. The prelude is cut by its length, not searched for, so the
    // renderer and precision named on the next line must give the very prelude that the text
    // starts with, or the cut falls inside the wrong line.
    const std::string text = GetSampleShaderProgramText(shader, GfxDeviceRenderer::OpenGLCore);
    const std::string body = text.substr(GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{}).size());
    return CompileSPIRVProgram(body, program, log);
}

// Finds the first memory type that the resource allows and that has all the wanted properties. Bit
// i of bits stands for type i: with bits 0b110 type 0 is passed over, and type 1 is taken if its
// flags contain every wanted one. Extra flags on a type do not rule it out.
uint32_t MemoryType(const VKContext& context, uint32_t bits, VkMemoryPropertyFlags wanted)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((bits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted)
            return i;
    return 0;
}

// Everything the raw frame makes, destroyed in Release after the device is idle.
struct RawFrame
{
    // Borrowed, not owned: Release destroys what was made on the context's device and leaves the
    // context itself alone.
    const VKContext* context = nullptr;
    VkDevice device = VK_NULL_HANDLE;
    // One allocation for each buffer and image, in the order they were made. Nothing looks an
    // entry up again; the list is there so that Release can free them all.
    std::vector<VkDeviceMemory> memories;
    std::vector<VkBuffer> buffers;
    std::vector<VkImage> images;
    // Also holds the views made of the swap chain's images, although those images are not in the
    // list above, since the swap chain owns them.
    std::vector<VkImageView> views;
    std::vector<VkSampler> samplers;
    std::vector<VkShaderModule> modules;
    std::vector<VkPipeline> pipelines;
    std::vector<VkFramebuffer> framebuffers;
    std::vector<VkSemaphore> semaphores;
    std::vector<VkFence> fences;
    // Layouts are kept by draw rather than in a list, because the pipelines, the set allocation
    // and the binding of sets each need the one of their own draw.
    VkDescriptorSetLayout setLayouts[kDrawCount] = {};
    VkPipelineLayout pipelineLayouts[kDrawCount] = {};
    VkRenderPass shadowPass = VK_NULL_HANDLE;
    VkRenderPass mainPass = VK_NULL_HANDLE;
    // The sets allocated from it are not freed one by one; they go with the pool.
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // One a frame in flight (reset whole each frame), the last for the upload.
    VkCommandPool commandPools[kFramesInFlight + 1] = {};

    // Gives one resource a memory block of its own, which Release frees. Callers bind at offset 0,
    // which meets every alignment the requirements can ask for, so only the size and the type bits
    // are used here.
    VkDeviceMemory Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags flags)
    {
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = needs.size;
        allocate.memoryTypeIndex = MemoryType(*context, needs.memoryTypeBits, flags);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        g_Vulkan.vkAllocateMemory(device, &allocate, nullptr, &memory);
        memories.push_back(memory);
        return memory;
    }
    // A host-visible buffer, mapped.
    VkBuffer MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, void** mapped)
    {
        // The buffer is made first because its memory requirements can be asked only of an
        // existing buffer. The memory is coherent, so what the host writes needs no flush before a
        // submit, and it stays mapped until it is freed: the uniform buffer relies on this, being
        // written through the same pointer in every frame.
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = usage;
        VkBuffer buffer = VK_NULL_HANDLE;
        g_Vulkan.vkCreateBuffer(device, &info, nullptr, &buffer);
        buffers.push_back(buffer);
        VkMemoryRequirements needs = {};
        g_Vulkan.vkGetBufferMemoryRequirements(device, buffer, &needs);
        const VkDeviceMemory memory = Allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        g_Vulkan.vkBindBufferMemory(device, buffer, memory, 0);
        g_Vulkan.vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, mapped);
        return buffer;
    }
    // For data written once: the bytes are copied in before the handle is returned, so the caller
    // may let go of its own array at once. Meshes stay in this host-visible memory; the texture
    // texels use it only as the source of a copy.
    VkBuffer MakeFilledBuffer(const void* data, size_t size, VkBufferUsageFlags usage)
    {
        void* mapped = nullptr;
        const VkBuffer buffer = MakeBuffer(size, usage, &mapped);
        std::memcpy(mapped, data, size);
        return buffer;
    }
    // Makes an image with one mip level and one layer in device-local memory and answers its view;
    // image and view are both recorded for Release. The depth extent is 1 even for a volume, which
    // is enough for the single white texel it is used for. The image starts in the undefined
    // layout, so a barrier or a render pass has to move it before it is read. Callers that need
    // the image itself, for the upload's barriers and copies, pass imageOut.
    VkImageView MakeImage(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                          VkImage* imageOut = nullptr, bool volume = false)
    {
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = {width, height, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = usage;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImage image = VK_NULL_HANDLE;
        g_Vulkan.vkCreateImage(device, &info, nullptr, &image);
        images.push_back(image);
        VkMemoryRequirements needs = {};
        g_Vulkan.vkGetImageMemoryRequirements(device, image, &needs);
        g_Vulkan.vkBindImageMemory(device, image, Allocate(needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0);
        if (imageOut != nullptr)
            *imageOut = image;
        return MakeView(image, format, aspect, volume);
    }
    // Separate from MakeImage so that the swap chain's images, which are made elsewhere, get their
    // views the same way. Only the view is recorded here, so Release leaves the image of such a
    // view alone.
    VkImageView MakeView(VkImage image, VkFormat format, VkImageAspectFlags aspect, bool volume = false)
    {
        VkImageViewCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = image;
        info.viewType = volume ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
        info.format = format;
        info.subresourceRange = {aspect, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        g_Vulkan.vkCreateImageView(device, &info, nullptr, &view);
        views.push_back(view);
        return view;
    }
    // codeSize is in bytes while the words are 32 bits each: 500 words give 2000. Passing the word
    // count would cut the module to a quarter.
    VkShaderModule MakeModule(const dynamic_array<uint32_t>& words)
    {
        VkShaderModuleCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = words.size() * sizeof(uint32_t);
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        g_Vulkan.vkCreateShaderModule(device, &info, nullptr, &module);
        modules.push_back(module);
        return module;
    }
    VkSemaphore MakeSemaphore()
    {
        VkSemaphoreCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkSemaphore semaphore = VK_NULL_HANDLE;
        g_Vulkan.vkCreateSemaphore(device, &info, nullptr, &semaphore);
        semaphores.push_back(semaphore);
        return semaphore;
    }
    // A slot's fence starts signaled because a frame begins by waiting for it. The first frame of
    // each slot has no earlier submit that could signal it, and an unsignaled fence would block
    // that wait without end.
    VkFence MakeFence(bool signaled)
    {
        VkFenceCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        info.flags = signaled ? VK_FENCE_CREATE_SIGNALED_BIT : 0;
        VkFence fence = VK_NULL_HANDLE;
        g_Vulkan.vkCreateFence(device, &info, nullptr, &fence);
        fences.push_back(fence);
        return fence;
    }
    // Destroys users before what they use: framebuffers before their passes and views, pipelines
    // before their layouts, views before images, and images and buffers before the memory under
    // them. The device must be idle, and the swap chain must still exist because some of the views
    // are of its images. Handles that were not made are null, which Vulkan's destroy calls accept,
    // so this also serves a setup that came only part of the way. Freeing the memory ends its
    // mappings too.
    void Release()
    {
        for (VkFramebuffer framebuffer : framebuffers)
            g_Vulkan.vkDestroyFramebuffer(device, framebuffer, nullptr);
        for (VkPipeline pipeline : pipelines)
            g_Vulkan.vkDestroyPipeline(device, pipeline, nullptr);
        for (int i = 0; i < kDrawCount; ++i)
        {
            g_Vulkan.vkDestroyPipelineLayout(device, pipelineLayouts[i], nullptr);
            g_Vulkan.vkDestroyDescriptorSetLayout(device, setLayouts[i], nullptr);
        }
        for (VkShaderModule module : modules)
            g_Vulkan.vkDestroyShaderModule(device, module, nullptr);
        g_Vulkan.vkDestroyRenderPass(device, shadowPass, nullptr);
        g_Vulkan.vkDestroyRenderPass(device, mainPass, nullptr);
        g_Vulkan.vkDestroyDescriptorPool(device, pool, nullptr);
        // The loop variable hides the descriptor pool of the same name, which the line above has
        // already destroyed.
        for (VkCommandPool pool : commandPools)
            g_Vulkan.vkDestroyCommandPool(device, pool, nullptr);
        for (VkSampler sampler : samplers)
            g_Vulkan.vkDestroySampler(device, sampler, nullptr);
        for (VkImageView view : views)
            g_Vulkan.vkDestroyImageView(device, view, nullptr);
        for (VkImage image : images)
            g_Vulkan.vkDestroyImage(device, image, nullptr);
        for (VkBuffer buffer : buffers)
            g_Vulkan.vkDestroyBuffer(device, buffer, nullptr);
        for (VkDeviceMemory memory : memories)
            g_Vulkan.vkFreeMemory(device, memory, nullptr);
        for (VkSemaphore semaphore : semaphores)
            g_Vulkan.vkDestroySemaphore(device, semaphore, nullptr);
        for (VkFence fence : fences)
            g_Vulkan.vkDestroyFence(device, fence, nullptr);
    }
};

// Tightly packed floats, 32 bytes in all: position at 0, normal at 12, uv at 24. MakeRawPipelines
// writes these offsets out by hand, so a change of the members has to be made there as well.
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Holds plain handles: the buffers belong to the RawFrame that made them, so copying a Mesh copies
// no buffer. The indices are 16 bits wide, as DrawRawMesh binds them.
struct Mesh
{
    VkBuffer vertices = VK_NULL_HANDLE;
    VkBuffer indices = VK_NULL_HANDLE;
    uint32_t count = 0;
};

// The cube as the builder makes it: four corners a face, uv from the face's axes.
Mesh MakeCube(RawFrame& frame, const SceneConstants& scene)
{
    // Four vertices for each of six faces, 24 in all, since the normal and uv differ between faces
    // that share a corner, and 36 indices, six a face.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f& n = scene.faceNormal[face];
        const uint16_t first = static_cast<uint16_t>(vertices.size());
        for (const auto& corner : corners)
        {
            // The face's centre is its normal, and the corner signs step along the two face axes
            // from there. With unit axes that makes a cube from -1 to 1. The uv maps the same
            // signs to 0 and 1: corner (-1, 1) gets uv (0, 1).
            const Vector3f p = n + scene.faceU[face] * corner[0] + scene.faceV[face] * corner[1];
            vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {(corner[0] + 1) * 0.5f, (corner[1] + 1) * 0.5f}});
        }
        // Whether the face's two axes, crossed, point out of the cube. If they point inward, the
        // second index order swaps two corners of each triangle, so that all six faces wind the
        // same way seen from outside. Without this, back-face culling would drop some faces and
        // show the inside of others.
        const bool outward = Dot(Cross(scene.faceU[face], scene.faceV[face]), n) > 0.0f;
        const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (uint16_t index : order[outward ? 0 : 1])
            indices.push_back(static_cast<uint16_t>(first + index));
    }
    return {frame.MakeFilledBuffer(vertices.data(), vertices.size() * sizeof(Vertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
            frame.MakeFilledBuffer(indices.data(), indices.size() * sizeof(uint16_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT),
            uint32_t(indices.size())};
}

// A quad centred on the origin at height 0, facing up; its place in the world comes from the
// ground's matrix. The sizes are full widths: a size of 10 puts the corners at -5 and 5.
Mesh MakeGround(RawFrame& frame, float sizeX, float sizeZ)
{
    const float x = sizeX * 0.5f;
    const float z = sizeZ * 0.5f;
    const Vertex vertices[4] = {{{-x, 0, -z}, {0, 1, 0}, {0, 0}}, {{x, 0, -z}, {0, 1, 0}, {1, 0}}, {{x, 0, z}, {0, 1, 0}, {1, 1}}, {{-x, 0, z}, {0, 1, 0}, {0, 1}}};
    // Wound like the cube's faces. The first triangle's edges, from corner 0 to 2 and from 0 to 1,
    // cross to a vector along +Y, the ground's normal, so back-face culling keeps the side seen
    // from above.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    return {frame.MakeFilledBuffer(vertices, sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
            frame.MakeFilledBuffer(indices, sizeof(indices), VK_BUFFER_USAGE_INDEX_BUFFER_BIT), 6};
}

// A program's set 0 as its reflection describes it: each constant buffer a dynamic uniform buffer
// (the frame in flight picks its slice by offset at bind time), each texture a combined image
// sampler.
VkDescriptorSetLayout MakeSetLayout(RawFrame& frame, const SPIRVProgramReflection& reflection)
{
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // The low 16 bits of a binding word are the binding number, and the bits above hold the set,
    // which AllInSetZero has already found to be 0. Word 0x00000003 is binding 3 of set 0.
    const auto add = [&](uint32_t word, VkDescriptorType type) {
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = word & 0xFFFFu;
        binding.descriptorType = type;
        binding.descriptorCount = 1;
        // Open to both stages, because the reflection covers the program as a whole and is not
        // asked here which stage reads a resource.
        binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        bindings.push_back(binding);
    };
    for (const SPIRVConstantBufferDesc& buffer : reflection.constantBuffers)
        add(buffer.bindingWord, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    for (const SPIRVTextureDesc& texture : reflection.textures)
        add(texture.bindingWord, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = uint32_t(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    g_Vulkan.vkCreateDescriptorSetLayout(frame.device, &info, nullptr, &layout);
    return layout;
}

// Every resource of the programs lives in set 0, its textures 2D or 3D.
bool AllInSetZero(const SPIRVProgramReflection& reflection)
{
    // Bits 16 to 22 of the word are the set: 0x00010003 is binding 3 of set 1 and is refused. A
    // buffer larger than a block is refused as well, since the per-frame copy writes its full size
    // and would run on into the next block.
    for (const SPIRVConstantBufferDesc& buffer : reflection.constantBuffers)
        if (((buffer.bindingWord >> 16) & 0x7Fu) != 0 || buffer.size > kBlockBytes)
            return false;
    // The texture views made here are 2D or 3D only, so a program that samples a cube map, for
    // example, has nothing that could be bound to it.
    for (const SPIRVTextureDesc& texture : reflection.textures)
        if (((texture.bindingWord >> 16) & 0x7Fu) != 0 || (texture.dimension != 2 && texture.dimension != 3))
            return false;
    // An upper bound only: a program with one constant buffer passes and leaves its draw's second
    // block unused.
    return reflection.constantBuffers.size() <= kBlocksPerDraw;
}

// What differs between the four pipelines; MakePipeline fixes the rest. The defaults suit the cube
// and the ground, drawn with reversed depth into the swap chain's image, and MakeRawPipelines
// overrides them for the caster and the sky.
struct PipelineSetup
{
    VkRenderPass pass = VK_NULL_HANDLE;
    uint32_t stride = sizeof(Vertex);
    // Per vertex channel (position, normal, colour, uv0), its offset and format; 0 format = none.
    std::array<std::pair<uint32_t, VkFormat>, 4> channels = {};
    // The front face belongs to a projection whose y is negated for Vulkan, because mirroring one
    // axis turns every triangle's winding around.
    VkFrontFace frontFace = VK_FRONT_FACE_CLOCKWISE;
    VkCullModeFlags cull = VK_CULL_MODE_BACK_BIT;
    // Depth is reversed in the lit pass, 1 near and 0 far, so the nearer fragment is the one with
    // the greater value.
    VkCompareOp depthCompare = VK_COMPARE_OP_GREATER_OR_EQUAL;
    bool depthWrite = true;
    bool depthBias = false;
    bool colorTarget = true;
};

// Builds one pipeline and records it for Release. A null answer means that a stage did not decode
// or that Vulkan refused the pipeline; DrawRawFrames checks all four before it draws. Shader
// modules made before such a failure are already recorded and so are still destroyed.
VkPipeline MakePipeline(RawFrame& frame, const SPIRVProgram& program, VkPipelineLayout layout, const PipelineSetup& setup)
{
    // The stages as the player gets them: decoded from the packed blob (the debug names
    // stripped). A pass without colour targets runs the vertex stage alone, as the engine draws
    // a caster whose fragment stage neither discards nor writes depth: lavapipe then shades no
    // fragments of the map.
    VkPipelineShaderStageCreateInfo stages[2] = {};
    const uint32_t stageCount = setup.colorTarget ? 2 : 1;
    for (uint32_t i = 0; i < stageCount; ++i)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        if (DecodeProgramStage(program.blob.data(), program.blob.size(), int(i), words) != ProgramStageCode::Decoded)
            return VK_NULL_HANDLE;
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = frame.MakeModule(words);
        stages[i].pName = "main";
    }
    // One interleaved vertex buffer at binding 0. The stride is the setup's, as the sky's sphere
    // has a vertex type of its own.
    const VkVertexInputBindingDescription binding = {0, setup.stride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (size_t channel = 0; channel < setup.channels.size(); ++channel)
    {
        // An attribute is declared only when the shader has an input for the channel, told by a
        // location of 0 or more, and the vertex has data for it, told by a format. The index must
        // mean the same channel in the setup and in the reflection. The caster's shader may thus
        // take fewer inputs from the cube's vertices than the lit one does, with the same setup.
        const int32_t location = program.reflection.vertexInputs[channel];
        if (location >= 0 && setup.channels[channel].second != VK_FORMAT_UNDEFINED)
            attributes.push_back({uint32_t(location), 0, setup.channels[channel].second, setup.channels[channel].first});
    }
    VkPipelineVertexInputStateCreateInfo input = {};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = uint32_t(attributes.size());
    input.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly = {};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Counts without values: viewport and scissor are dynamic state, so the pipeline does not
    // depend on the window's size, but both have to be set in each command buffer before its first
    // draw.
    VkPipelineViewportStateCreateInfo viewport = {};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster = {};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = setup.cull;
    raster.frontFace = setup.frontFace;
    // The two bias factors below are written for every pipeline and take effect only where this
    // flag is on, which is the caster's.
    raster.depthBiasEnable = setup.depthBias ? VK_TRUE : VK_FALSE;
    raster.depthBiasConstantFactor = 1.0f;
    raster.depthBiasSlopeFactor = 1.0f;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample = {};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo depth = {};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = setup.depthWrite ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = setup.depthCompare;
    VkPipelineColorBlendAttachmentState blendAttachment = {};
    blendAttachment.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo blend = {};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // Has to match the pass's colour attachments: none for the map, one for the lit pass. The
    // attachment's state enables no blending and only opens all four channels for writing.
    blend.attachmentCount = setup.colorTarget ? 1 : 0;
    blend.pAttachments = &blendAttachment;
    const VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic = {};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    VkGraphicsPipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = stageCount;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout;
    info.renderPass = setup.pass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (g_Vulkan.vkCreateGraphicsPipelines(frame.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    // Only a pipeline that was really made is recorded; the failure above returns before this.
    frame.pipelines.push_back(pipeline);
    return pipeline;
}

// One function for both passes. The map's pass has a single attachment, depth at index 0, and the
// lit pass has colour at 0 and depth at 1. The framebuffers' views and the clear values are listed
// by the same indices, so the three places must change together.
VkRenderPass MakeRenderPass(RawFrame& frame, bool shadow, VkFormat colorFormat, VkFormat depthFormat)
{
    VkAttachmentDescription attachments[2] = {};
    VkAttachmentDescription& depth = attachments[shadow ? 0 : 1];
    depth.format = depthFormat;
    depth.samples = VK_SAMPLE_COUNT_1_BIT;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // The map's depth is kept because the ground samples it afterwards. The lit pass's depth has
    // no reader once the pass is over, so its contents may be dropped.
    depth.storeOp = shadow ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Undefined tells Vulkan that the old contents may be thrown away. That costs nothing, as the
    // attachment is cleared on load, and it makes the first frame, when the image has no contents
    // yet, the same as the later ones.
    depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the map into the layout in which it is sampled, so no barrier is
    // recorded between the two passes. The descriptor for the map has to name this same layout.
    depth.finalLayout = shadow ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    if (!shadow)
    {
        attachments[0].format = colorFormat;
        attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
        // Not cleared: the sky, drawn last where nothing nearer is, covers every pixel the cube
        // and the ground leave (the engine's camera clears only depth under a skybox).
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    }
    const VkAttachmentReference colorReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depthReference = {shadow ? 0u : 1u, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = shadow ? 0 : 1;
    subpass.pColorAttachments = shadow ? nullptr : &colorReference;
    subpass.pDepthStencilAttachment = &depthReference;
    // In: the earlier frame's reads of the map (or its use of the depth and colour) come first;
    // out: the lit pass samples the map.
    VkSubpassDependency dependencies[2] = {};
    // Two frames can be in flight, yet there is one map and one depth image for both. This
    // dependency makes a pass's depth clear and writes wait for the earlier frame's depth writes
    // and for its sampling of the map; without it the next frame could overwrite the map while the
    // last one still shades the ground from it.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
                                    VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // The map is drawn and sampled in two submits to the same queue. This dependency reaches past
    // the end of the pass and into the later submit: fragment shaders there wait until the depth
    // is written and visible to them.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = shadow ? 1 : 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    // The lit pass takes only the first dependency, since no later shader reads what it writes.
    info.dependencyCount = shadow ? 2 : 1;
    info.pDependencies = dependencies;
    VkRenderPass pass = VK_NULL_HANDLE;
    g_Vulkan.vkCreateRenderPass(frame.device, &info, nullptr, &pass);
    return pass;
}

// One draw's constant buffers as host bytes, written by member name.
struct DrawConstants
{
    // Points into the caller's program array, which has to outlive this. It must be set before the
    // first Set call, which looks members up through it.
    const SPIRVProgramReflection* reflection = nullptr;
    uint8_t blocks[kBlocksPerDraw][kBlockBytes] = {};

    // Writes the value into every constant buffer of the program that has a member of this name. A
    // name the program lacks is passed over in silence, so a caller can give all draws the same
    // constants whether or not their shaders use them; a misspelt name goes unnoticed in the same
    // way. A value that would run past its block is not written: a matrix of 64 bytes fits at
    // offset 960 but not at 976.
    void Set(const char* name, const float* values, size_t count)
    {
        for (size_t b = 0; b < reflection->constantBuffers.size(); ++b)
            for (const SPIRVMemberDesc& member : reflection->constantBuffers[b].members)
                if (member.name == name && member.offset + count * sizeof(float) <= kBlockBytes)
                    std::memcpy(blocks[b] + member.offset, values, count * sizeof(float));
    }
    void Set(const char* name, float x, float y, float z, float w)
    {
        const float values[4] = {x, y, z, w};
        Set(name, values, 4);
    }
    // Sixteen floats in the order the matrix stores them, with no transposition.
    void Set(const char* name, const Matrix4x4f& matrix) { Set(name, matrix.GetPtr(), 16); }
};

// An OpenGL-form projection moved into Vulkan's clip space: z from [-w, w] to [0, w], reversed
// (near at 1) when asked, and y negated when asked (the swap chain's rows are top first).
Matrix4x4f ToVulkanClip(const Matrix4x4f& projection, bool reversed, bool flipY)
{
    // Only y and z change, so the matrix goes in front of any projection of OpenGL form. Reversed,
    // z becomes 0.5w - 0.5z: the near plane, z = -w, comes to w, which is depth 1, and the far
    // plane, z = w, comes to 0. Not reversed, z becomes 0.5w + 0.5z, and the same planes come to 0
    // and 1.
    Matrix4x4f convert = Matrix4x4f::Identity();
    convert(1, 1) = flipY ? -1.0f : 1.0f;
    convert(2, 2) = reversed ? -0.5f : 0.5f;
    convert(2, 3) = 0.5f;
    return convert * projection;
}

// The frame's programs, the game's compiled for Vulkan; why one cannot be used, or "".
std::string CompileRawPrograms(SPIRVProgram (&programs)[kDrawCount])
{
    // In the order of Draw, whose value is also the program number in the error texts: program 2
    // is the ground's.
    const SampleShader shaders[kDrawCount] = {SampleShader::kShadowCaster, SampleShader::kLitTextured, SampleShader::kLitTexturedShadowed,
                                              SampleShader::kSkybox};
    for (int i = 0; i < kDrawCount; ++i)
    {
        std::string log;
        if (!CompileSampleProgram(shaders[i], programs[i], log))
            return "sample program " + std::to_string(i) + " did not compile for Vulkan: " + log;
        // Checked once here, before anything is made on the device, so that the later code can
        // take set 0, the block size and the two-buffer limit as given.
        if (!AllInSetZero(programs[i].reflection))
        {
            // Lists each resource with its size or dimension and its raw binding word in decimal,
            // so the message shows which of the checks refused the program. A set of 1 with
            // binding 3 reads as 65539.
            std::string what;
            for (const SPIRVConstantBufferDesc& b : programs[i].reflection.constantBuffers)
                what += " cb " + b.name + " " + std::to_string(b.size) + " @" + std::to_string(b.bindingWord);
            for (const SPIRVTextureDesc& t : programs[i].reflection.textures)
                what += " tex " + t.name + " d" + std::to_string(t.dimension) + " @" + std::to_string(t.bindingWord);
            return "sample program " + std::to_string(i) + " has resources this frame does not bind:" + what;
        }
    }
    return "";
}

// Where the frame draws: the map, the lit pass's depth, the swap chain's images.
struct RawTargets
{
    // The handles are owned by the RawFrame; this only passes them on to the descriptor sets and
    // to the recording.
    VkImageView shadowView = VK_NULL_HANDLE;
    VkFramebuffer shadowFramebuffer = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> chainFramebuffers;
};

// Makes the images, both render passes and the framebuffers, in that order because a framebuffer
// names its pass and its views. It has to run before MakeRawPipelines, which reads the two passes
// from the frame.
RawTargets MakeRawTargets(RawFrame& frame, const benchmarks::RawSwapChain& chain)
{
    RawTargets targets;
    VkImage shadowImage = VK_NULL_HANDLE;
    targets.shadowView =
        frame.MakeImage(VK_FORMAT_D16_UNORM, kShadowMapSize, kShadowMapSize,
                        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_DEPTH_BIT, &shadowImage);
    // One depth image serves all of the swap chain's images. That works because its contents do
    // not outlive a pass and the render pass's dependency orders one frame's use of it after the
    // other's.
    const VkImageView depthView = frame.MakeImage(VK_FORMAT_D32_SFLOAT, chain.extent.width, chain.extent.height,
                                                  VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
    frame.shadowPass = MakeRenderPass(frame, true, VK_FORMAT_UNDEFINED, VK_FORMAT_D16_UNORM);
    frame.mainPass = MakeRenderPass(frame, false, chain.format, VK_FORMAT_D32_SFLOAT);
    VkFramebufferCreateInfo framebufferInfo = {};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = frame.shadowPass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &targets.shadowView;
    framebufferInfo.width = framebufferInfo.height = kShadowMapSize;
    framebufferInfo.layers = 1;
    g_Vulkan.vkCreateFramebuffer(frame.device, &framebufferInfo, nullptr, &targets.shadowFramebuffer);
    frame.framebuffers.push_back(targets.shadowFramebuffer);
    for (VkImage image : chain.images)
    {
        // Framebuffers are made by swap chain image, not by slot: which image a frame gets is
        // known only after the acquire, and its index then picks the framebuffer. The order is the
        // lit pass's, colour first and depth second.
        const VkImageView attachments[2] = {frame.MakeView(image, chain.format, VK_IMAGE_ASPECT_COLOR_BIT), depthView};
        framebufferInfo.renderPass = frame.mainPass;
        framebufferInfo.attachmentCount = 2;
        framebufferInfo.pAttachments = attachments;
        framebufferInfo.width = chain.extent.width;
        framebufferInfo.height = chain.extent.height;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        g_Vulkan.vkCreateFramebuffer(frame.device, &framebufferInfo, nullptr, &framebuffer);
        frame.framebuffers.push_back(framebuffer);
        targets.chainFramebuffers.push_back(framebuffer);
    }
    return targets;
}

// Per frame in flight the map's and the lit pass's command buffers; the last pool's first for the
// upload.
using RawCommandBuffers = VkCommandBuffer[kFramesInFlight + 1][2];

// Makes a pool for each slot and one more for the upload, with two command buffers from each. With
// a pool to itself, a slot can reset both of its buffers in one call while the other slot's are
// still running.
void MakeRawCommandBuffers(RawFrame& frame, RawCommandBuffers& commandBuffers)
{
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // The pools are not given the flag that lets a single buffer be reset, so a buffer may be
    // recorded again only after its whole pool has been reset, as each frame does.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = frame.context->queueFamilyIndex;
    for (int i = 0; i <= kFramesInFlight; ++i)
    {
        g_Vulkan.vkCreateCommandPool(frame.device, &poolInfo, nullptr, &frame.commandPools[i]);
        VkCommandBufferAllocateInfo allocateInfo = {};
        allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocateInfo.commandPool = frame.commandPools[i];
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 2;
        g_Vulkan.vkAllocateCommandBuffers(frame.device, &allocateInfo, commandBuffers[i]);
    }
}

// The textures (the checker, a white texel and a white volume texel, through a staging buffer
// uploaded by the given command buffer) and the samplers.
struct RawTextures
{
    VkImageView checkerView = VK_NULL_HANDLE;
    VkImageView whiteView = VK_NULL_HANDLE;
    VkImageView whiteVolumeView = VK_NULL_HANDLE;
    VkSampler textureSampler = VK_NULL_HANDLE;
    VkSampler shadowSampler = VK_NULL_HANDLE;
};

// Fills one staging buffer, records the copies into the given command buffer, submits it and waits
// for the queue, so the images are ready to be sampled on return. The command pools must already
// exist. The staging buffer is recorded like any other and is released at the end with the rest.
RawTextures MakeRawTextures(RawFrame& frame, const SceneConstants& scene, VkCommandBuffer upload)
{
    RawTextures textures;
    std::vector<uint8_t> texels;
    for (int y = 0; y < scene.textureSize; ++y)
        for (int x = 0; x < scene.textureSize; ++x)
        {
            // The two colours alternate with the sum of the coordinates, so direct neighbours
            // always differ. A channel is clamped and rounded to a byte: 0.5 gives 127.5 and is
            // stored as 128.
            const ColorRGBA& c = scene.textureColors[(x + y) % 2];
            for (float channel : {c.r, c.g, c.b, c.a})
                texels.push_back(static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)));
        }
    // The white texel sits right behind the checker: for a checker 2 texels wide it starts at byte
    // 16. The offset is a multiple of four, as the copy of a four-byte format requires.
    const size_t checkerBytes = texels.size();
    texels.insert(texels.end(), {255, 255, 255, 255});
    const VkBuffer staging = frame.MakeFilledBuffer(texels.data(), texels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    VkImage checkerImage = VK_NULL_HANDLE;
    VkImage whiteImage = VK_NULL_HANDLE;
    const VkImageUsageFlags textureUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    textures.checkerView = frame.MakeImage(VK_FORMAT_R8G8B8A8_UNORM, uint32_t(scene.textureSize), uint32_t(scene.textureSize), textureUsage,
                                           VK_IMAGE_ASPECT_COLOR_BIT, &checkerImage);
    textures.whiteView = frame.MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 1, 1, textureUsage, VK_IMAGE_ASPECT_COLOR_BIT, &whiteImage);
    // What a 3D texture the scene does not set (the probe volume's) reads: one white texel.
    VkImage whiteVolumeImage = VK_NULL_HANDLE;
    textures.whiteVolumeView =
        frame.MakeImage(VK_FORMAT_R8G8B8A8_UNORM, 1, 1, textureUsage, VK_IMAGE_ASPECT_COLOR_BIT, &whiteVolumeImage, true);
    {
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        g_Vulkan.vkBeginCommandBuffer(upload, &begin);
        const auto transition = [&](VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                                    VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
            VkImageMemoryBarrier barrier = {};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.srcAccessMask = srcAccess;
            barrier.dstAccessMask = dstAccess;
            barrier.oldLayout = from;
            barrier.newLayout = to;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            g_Vulkan.vkCmdPipelineBarrier(upload, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        };
        // Each image with its edge length and its offset in the staging buffer. Both white images,
        // the flat one and the volume, read the same four bytes.
        const std::pair<VkImage, std::pair<uint32_t, VkDeviceSize>> uploads[3] = {{checkerImage, {uint32_t(scene.textureSize), 0}},
                                                                                   {whiteImage, {1u, VkDeviceSize(checkerBytes)}},
                                                                                   {whiteVolumeImage, {1u, VkDeviceSize(checkerBytes)}}};
        for (const auto& [image, placement] : uploads)
        {
            // Undefined as the old layout, because a new image has no contents to keep; there is
            // nothing earlier to wait for either, hence the top of the pipe and no source access.
            transition(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                       VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            VkBufferImageCopy copy = {};
            copy.bufferOffset = placement.second;
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {placement.first, placement.first, 1};
            g_Vulkan.vkCmdCopyBufferToImage(upload, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
            // Makes the copied texels visible to fragment shaders and moves the image into the
            // layout that the descriptor sets name for it.
            transition(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        }
        g_Vulkan.vkEndCommandBuffer(upload);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &upload;
        g_Vulkan.vkQueueSubmit(frame.context->graphicsQueue, 1, &submit, VK_NULL_HANDLE);
        // A wait for the whole queue takes the place of a fence. It happens once, long before the
        // clock starts.
        g_Vulkan.vkQueueWaitIdle(frame.context->graphicsQueue);
    }
    VkSamplerCreateInfo samplerInfo = {};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = samplerInfo.minFilter = VK_FILTER_NEAREST;
    samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.maxLod = 0.0f;
    g_Vulkan.vkCreateSampler(frame.device, &samplerInfo, nullptr, &textures.textureSampler);
    frame.samplers.push_back(textures.textureSampler);
    // The second sampler takes over the first one's settings, nearest filtering included, and
    // changes only these. Clamping keeps a lookup beside the map on its border texels instead of
    // wrapping round to the cube's other side.
    samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.compareEnable = VK_TRUE;
    // The map is not reversed: it is cleared to 1 and keeps the depth nearest to the light. A
    // lookup passes when the point's own depth is no greater than the stored one, that is, when
    // nothing lies in front of it: 0.40 against a stored 0.55 is lit, 0.60 is in shadow.
    samplerInfo.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    g_Vulkan.vkCreateSampler(frame.device, &samplerInfo, nullptr, &textures.shadowSampler);
    frame.samplers.push_back(textures.shadowSampler);
    return textures;
}

// The draws' layouts and pipelines.
void MakeRawPipelines(RawFrame& frame, const SPIRVProgram (&programs)[kDrawCount], VkPipeline (&pipelines)[kDrawCount])
{
    // A set layout describes one program's bindings, so each draw gets its own set layout,
    // pipeline layout and pipeline. The layouts are stored in the frame because
    // MakeRawDescriptorSets and BindRawSet read them there; this therefore has to run before the
    // sets are made.
    for (int i = 0; i < kDrawCount; ++i)
    {
        frame.setLayouts[i] = MakeSetLayout(frame, programs[i].reflection);
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &frame.setLayouts[i];
        g_Vulkan.vkCreatePipelineLayout(frame.device, &layoutInfo, nullptr, &frame.pipelineLayouts[i]);
        PipelineSetup setup;
        setup.pass = frame.mainPass;
        // Position, normal, colour and uv0 at the offsets of Vertex. It has no colour, so that
        // channel is left undefined and no attribute is declared for it.
        setup.channels = {{{0, VK_FORMAT_R32G32B32_SFLOAT}, {12, VK_FORMAT_R32G32B32_SFLOAT}, {0, VK_FORMAT_UNDEFINED}, {24, VK_FORMAT_R32G32_SFLOAT}}};
        if (i == kDrawCaster)
        {
            // The map's rows are not flipped: its winding is the other way round.
            setup.pass = frame.shadowPass;
            setup.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
            setup.depthCompare = VK_COMPARE_OP_LESS_OR_EQUAL;
            setup.depthBias = true;
            setup.colorTarget = false;
        }
        else if (i == kDrawSky)
        {
            setup.stride = sizeof(SkyboxSphereVertex);
            // The sphere's vertices have no normal or colour; their uv0 is a vector of three
            // floats that starts at byte 16.
            setup.channels = {{{0, VK_FORMAT_R32G32B32_SFLOAT}, {0, VK_FORMAT_UNDEFINED}, {0, VK_FORMAT_UNDEFINED}, {16, VK_FORMAT_R32G32B32_SFLOAT}}};
            // The camera stands inside the sphere, so the sky is drawn without culling and does
            // not depend on how its triangles wind.
            setup.cull = VK_CULL_MODE_NONE;
            setup.depthWrite = false;
        }
        pipelines[i] = MakePipeline(frame, programs[i], frame.pipelineLayouts[i], setup);
    }
}

// Each draw's constant buffers in a frame's slice of the uniform buffer.
constexpr uint32_t kFrameBytes = kDrawCount * kBlocksPerDraw * kBlockBytes;

// Descriptor sets: one a draw, made once, over that draw's blocks of the first frame's slice of
// the uniform buffer; a frame in flight binds them at its own slice's offset. Answers the uniform
// buffer's mapped bytes.
uint8_t* MakeRawDescriptorSets(RawFrame& frame, const SPIRVProgram (&programs)[kDrawCount], const RawTargets& targets,
                               const RawTextures& textures, VkDescriptorSet (&sets)[kDrawCount])
{
    // Room for all draws together: eight uniform buffers and sixteen textures. The texture figure
    // is a total for the pool, not a limit of four on each draw.
    const std::vector<VkDescriptorPoolSize> sizes = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kDrawCount * kBlocksPerDraw},
                                                     {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kDrawCount * 4}};
    VkDescriptorPoolCreateInfo descriptorPoolInfo = {};
    descriptorPoolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    descriptorPoolInfo.maxSets = kDrawCount;
    descriptorPoolInfo.poolSizeCount = uint32_t(sizes.size());
    descriptorPoolInfo.pPoolSizes = sizes.data();
    g_Vulkan.vkCreateDescriptorPool(frame.device, &descriptorPoolInfo, nullptr, &frame.pool);
    void* uniformMapping = nullptr;
    // One buffer for all slots: 4 draws of 2 blocks of 1024 bytes make 8192 bytes a slot, 16384
    // for two. A slot's slice can be written while the device still reads the other's.
    const VkBuffer uniforms = frame.MakeBuffer(VkDeviceSize(kFrameBytes) * kFramesInFlight, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, &uniformMapping);
    // The view for a draw's 2D textures other than the shadow map, in the order of Draw: the cube
    // alone gets the checker, and the others read plain white.
    const VkImageView drawTextures[kDrawCount] = {textures.whiteView, textures.checkerView, textures.whiteView, textures.whiteView};
    for (int draw = 0; draw < kDrawCount; ++draw)
    {
        VkDescriptorSetAllocateInfo setInfo = {};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = frame.pool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &frame.setLayouts[draw];
        g_Vulkan.vkAllocateDescriptorSets(frame.device, &setInfo, &sets[draw]);
        const SPIRVProgramReflection& reflection = programs[draw].reflection;
        std::vector<VkDescriptorBufferInfo> bufferInfos;
        std::vector<VkDescriptorImageInfo> imageInfos;
        // The writes keep pointers to the elements of these two lists. The space is reserved up
        // front so that a push_back does not move the elements and leave the earlier writes
        // pointing at freed memory.
        bufferInfos.reserve(reflection.constantBuffers.size());
        imageInfos.reserve(reflection.textures.size());
        std::vector<VkWriteDescriptorSet> writes;
        for (size_t b = 0; b < reflection.constantBuffers.size(); ++b)
        {
            // The block of this draw and buffer in slot 0's slice: the ground, draw 2, has its
            // second buffer in block 5, at byte 5120. For slot 1 the dynamic offset of 8192 is
            // added at bind time and gives 13312. The range is one block, so an offset moves a
            // window of fixed size.
            bufferInfos.push_back({uniforms, VkDeviceSize(draw * kBlocksPerDraw + b) * kBlockBytes, kBlockBytes});
            VkWriteDescriptorSet write = {};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = sets[draw];
            write.dstBinding = reflection.constantBuffers[b].bindingWord & 0xFFFFu;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            write.pBufferInfo = &bufferInfos.back();
            writes.push_back(write);
        }
        for (const SPIRVTextureDesc& texture : reflection.textures)
        {
            // The map is known by its name alone and gets the comparison sampler and the depth
            // layout. Of the rest, a 3D texture gets the white volume and a 2D one the draw's own
            // view. The view's dimension must be the one the shader declares.
            const bool map = texture.name == "_ShadowMapTexture";
            const VkImageView view = map ? targets.shadowView : texture.dimension == 3 ? textures.whiteVolumeView : drawTextures[draw];
            imageInfos.push_back({map ? textures.shadowSampler : textures.textureSampler, view,
                                  map ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
            VkWriteDescriptorSet write = {};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = sets[draw];
            write.dstBinding = texture.bindingWord & 0xFFFFu;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            write.pImageInfo = &imageInfos.back();
            writes.push_back(write);
        }
        g_Vulkan.vkUpdateDescriptorSets(frame.device, uint32_t(writes.size()), writes.data(), 0, nullptr);
    }
    // The pointer stays good until Release frees the memory; every frame writes its constants
    // through it.
    return static_cast<uint8_t*>(uniformMapping);
}

// The constants, as the GL peer of the shadowed frame sets them, in Vulkan's clip space.
void SetRawDrawConstants(DrawConstants (&constants)[kDrawCount], const SPIRVProgram (&programs)[kDrawCount], const SceneConstants& scene,
                         VkExtent2D extent)
{
    // The camera looks along its +Z, whereas the OpenGL form of the projection looks along -Z, so
    // the flip in z stands between the view and the projection. The light and the sky below get
    // the same flip.
    Matrix4x4f worldToCamera;
    worldToCamera.SetTRInverse(scene.cameraPosition, scene.cameraRotation);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f projection;
    const float aspect = float(extent.width) / float(extent.height);
    projection.SetPerspective(scene.fieldOfView, aspect, scene.nearClip, scene.farClip);
    const Matrix4x4f viewProjection = ToVulkanClip(projection, true, true) * (flip * worldToCamera);
    const Vector3f forward = RotateVectorByQuat(scene.lightRotation, Vector3f(0, 0, 1));
    // Half the width of the square the light sees around the cube. A cube of half edge 1 has its
    // corners 1.732 from the centre, so it stays inside 1.75 however it is turned, and the map can
    // keep a fixed projection while the cube rotates.
    const float radius = 1.75f;
    Matrix4x4f worldToLight;
    // The light is set back by 3.5 from the cube's centre, and the depth range below runs from 0.1
    // to 7, so the cube lies about in the middle of it.
    worldToLight.SetTRInverse(scene.cubePosition - forward * (2.0f * radius), scene.lightRotation);
    Matrix4x4f lightProjection;
    lightProjection.SetOrtho(-radius, radius, -radius, radius, 0.1f, 4.0f * radius);
    const Matrix4x4f lightViewProjection = ToVulkanClip(lightProjection, false, false) * (flip * worldToLight);
    // x and y into [0, 1]; z is already there.
    Matrix4x4f textureBias;
    // Clip x of -1 becomes 0 and of 1 becomes 1: half the value plus a half. The result takes a
    // world position straight to a texture coordinate and a depth in the map, for the ground's
    // lookup.
    textureBias.SetTRS(Vector3f(0.5f, 0.5f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(0.5f, 0.5f, 1.0f));
    const Matrix4x4f worldToShadow = textureBias * lightViewProjection;
    // The sky has a projection and a world matrix of its own but shares the camera's view, so it
    // turns with the camera as the other objects do.
    const SkyboxMatrices skyMatrices = ComputeSkyboxMatrices(scene.cameraPosition, false, scene.fieldOfView, aspect, scene.nearClip, scene.farClip);
    const Matrix4x4f skyViewProjection = ToVulkanClip(skyMatrices.projection, true, true) * (flip * worldToCamera);
    Matrix4x4f groundToWorld;
    groundToWorld.SetTranslate(Vector3f(scene.groundCenterX, scene.groundHeight, scene.groundCenterZ));
    Matrix4x4f worldToGround;
    groundToWorld.InvertAffine(worldToGround);

    // The sRGB curve to linear light, for the ambient colour alone: 0.5 becomes about 0.214.
    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    for (int draw = 0; draw < kDrawCount; ++draw)
    {
        DrawConstants& c = constants[draw];
        c.reflection = &programs[draw].reflection;
        // The light's direction reversed, pointing from the scene toward the light. It is set
        // before the branches because the caster's program may read it too.
        c.Set("_WorldSpaceLightPos0", -forward.x, -forward.y, -forward.z, 0);
        if (draw == kDrawCaster)
        {
            c.Set("morix_MatrixVP", lightViewProjection);
            // The first value is a bias of 0.05 world units turned into the light's clip depth:
            // the range of 6.9 covers two units there, so it comes to about 0.0145. The third is
            // 0.4 of a map texel's width in the world, 3.5 / 1024, so about 0.00137. Both follow
            // the radius and the map's size and change with them.
            c.Set("morix_LightShadowBias", 0.05f * 2.0f / (4.0f * radius - 0.1f), 1, 0.4f * (2.0f * radius / kShadowMapSize), 0);
            continue;
        }
        if (draw == kDrawSky)
        {
            c.Set("morix_MatrixVP", skyViewProjection);
            c.Set("morix_ObjectToWorld", skyMatrices.world);
            c.Set("_SkyTopColor", scene.skyTop.r, scene.skyTop.g, scene.skyTop.b, 1);
            c.Set("_SkyHorizonColor", scene.skyHorizon.r, scene.skyHorizon.g, scene.skyHorizon.b, 1);
            c.Set("_SkyBottomColor", scene.skyBottom.r, scene.skyBottom.g, scene.skyBottom.b, 1);
            continue;
        }
        c.Set("morix_MatrixVP", viewProjection);
        c.Set("_MainTex_ST", 1, 1, 0, 0);
        c.Set("_LightColor0", scene.lightColor.r * scene.lightIntensity, scene.lightColor.g * scene.lightIntensity,
              scene.lightColor.b * scene.lightIntensity, 1);
        // Only the constant term of each channel is set, so the ambient light is the same for
        // every normal.
        c.Set("morix_SHAr", 0, 0, 0, linear(scene.ambientSkyColor.r));
        c.Set("morix_SHAg", 0, 0, 0, linear(scene.ambientSkyColor.g));
        c.Set("morix_SHAb", 0, 0, 0, linear(scene.ambientSkyColor.b));
        // The cube and the ground share all constants up to here. The cube's own matrices are
        // missing because they change with each frame and are set in drawFrame.
        const ColorRGBA& color = draw == kDrawCube ? scene.materialColor : scene.groundColor;
        c.Set("_Color", color.r, color.g, color.b, color.a);
        if (draw == kDrawGround)
        {
            c.Set("morix_ObjectToWorld", groundToWorld);
            c.Set("morix_WorldToObject", worldToGround);
            c.Set("morix_WorldToShadow0", worldToShadow);
            // The light that is left in full shadow: a strength of 0.8 gives 0.2.
            c.Set("_LightShadowData", 1.0f - scene.lightShadowStrength, 0, 0, 0);
        }
    }
}

// What a frame's command buffers draw with.
struct RawDraws
{
    // Points to the array in DrawRawFrames, and the buffers belong to its RawFrame; nothing here
    // is released by this struct.
    const SPIRVProgram* programs = nullptr;
    VkPipeline pipelines[kDrawCount] = {};
    VkDescriptorSet sets[kDrawCount] = {};
    Mesh cube;
    Mesh ground;
    VkBuffer skyVertices = VK_NULL_HANDLE;
    uint32_t skyVertexCount = 0;
};

// A draw's set at the frame slot's slice, one offset per constant buffer in binding order.
void BindRawSet(const RawFrame& frame, const RawDraws& draws, VkCommandBuffer commands, int slot, Draw draw)
{
    // The same offset twice, since both buffers of a draw lie in the same slice and the sets
    // already hold their places within it. Only as many offsets as the program has constant
    // buffers are passed, as Vulkan demands. They are multiples of 8192, which meets any offset
    // alignment that Vulkan allows a device to ask for.
    const uint32_t offsets[kBlocksPerDraw] = {uint32_t(slot) * kFrameBytes, uint32_t(slot) * kFrameBytes};
    g_Vulkan.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, frame.pipelineLayouts[draw], 0, 1, &draws.sets[draw],
                                     uint32_t(draws.programs[draw].reflection.constantBuffers.size()), offsets);
}

// Binds all that an indexed draw needs, apart from the viewport and scissor, which the caller has
// to set in the command buffer first. It has to be called inside the render pass that the draw's
// pipeline was made for.
void DrawRawMesh(const RawFrame& frame, const RawDraws& draws, VkCommandBuffer commands, int slot, Draw draw, const Mesh& mesh)
{
    const VkDeviceSize zero = 0;
    g_Vulkan.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, draws.pipelines[draw]);
    BindRawSet(frame, draws, commands, slot, draw);
    g_Vulkan.vkCmdBindVertexBuffers(commands, 0, 1, &mesh.vertices, &zero);
    g_Vulkan.vkCmdBindIndexBuffer(commands, mesh.indices, 0, VK_INDEX_TYPE_UINT16);
    g_Vulkan.vkCmdDrawIndexed(commands, mesh.count, 1, 0, 0, 0);
}

VkCommandBufferBeginInfo OneTimeSubmit()
{
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // The buffers are recorded anew for every frame and submitted once, which this flag tells the
    // driver.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    return begin;
}

// The light's map, the cube's caster pass.
void RecordRawShadowPass(const RawFrame& frame, const RawDraws& draws, VkCommandBuffer commands, int slot, VkFramebuffer shadowFramebuffer)
{
    const VkCommandBufferBeginInfo begin = OneTimeSubmit();
    g_Vulkan.vkBeginCommandBuffer(commands, &begin);
    VkClearValue shadowClear = {};
    // The far end of the map's depth, which is not reversed: a texel the cube does not cover keeps
    // 1 and shadows nothing.
    shadowClear.depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass = {};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = frame.shadowPass;
    pass.framebuffer = shadowFramebuffer;
    pass.renderArea = {{0, 0}, {kShadowMapSize, kShadowMapSize}};
    pass.clearValueCount = 1;
    pass.pClearValues = &shadowClear;
    g_Vulkan.vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport shadowViewport = {0, 0, float(kShadowMapSize), float(kShadowMapSize), 0, 1};
    // Leaves a border of one texel undrawn: texels 1 to 1022 can be written. The clear is not
    // limited by the scissor, so the border holds 1, and a lookup beyond the map, clamped to the
    // edge, reads it and finds light. Without the border, a caster touching the edge would throw
    // its shadow endlessly outward.
    const VkRect2D shadowScissor = {{1, 1}, {kShadowMapSize - 2, kShadowMapSize - 2}};
    g_Vulkan.vkCmdSetViewport(commands, 0, 1, &shadowViewport);
    g_Vulkan.vkCmdSetScissor(commands, 0, 1, &shadowScissor);
    DrawRawMesh(frame, draws, commands, slot, kDrawCaster, draws.cube);
    g_Vulkan.vkCmdEndRenderPass(commands);
    g_Vulkan.vkEndCommandBuffer(commands);
}

// The lit pass into the swap chain's image: the cube, the ground and the sky.
void RecordRawLitPass(const RawFrame& frame, const RawDraws& draws, VkCommandBuffer commands, int slot, VkFramebuffer framebuffer,
                      VkExtent2D extent, const ColorRGBA& background)
{
    const VkCommandBufferBeginInfo begin = OneTimeSubmit();
    g_Vulkan.vkBeginCommandBuffer(commands, &begin);
    // The clear values go by attachment index, so the depth has to be the second. The colour entry
    // fills the first place and is ignored, because that attachment is not cleared on load.
    VkClearValue clears[2] = {};
    clears[0].color = {{background.r, background.g, background.b, background.a}};
    // With reversed depth, 0 is the far end, and the greater-or-equal test passes against it for
    // the first thing drawn.
    clears[1].depthStencil = {0.0f, 0};
    VkRenderPassBeginInfo pass = {};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = frame.mainPass;
    pass.framebuffer = framebuffer;
    pass.renderArea = {{0, 0}, extent};
    pass.clearValueCount = 2;
    pass.pClearValues = clears;
    g_Vulkan.vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport = {0, 0, float(extent.width), float(extent.height), 0, 1};
    const VkRect2D scissor = {{0, 0}, extent};
    g_Vulkan.vkCmdSetViewport(commands, 0, 1, &viewport);
    g_Vulkan.vkCmdSetScissor(commands, 0, 1, &scissor);
    DrawRawMesh(frame, draws, commands, slot, kDrawCube, draws.cube);
    DrawRawMesh(frame, draws, commands, slot, kDrawGround, draws.ground);
    // The sphere has no index buffer, so its draw is written out here instead of going through
    // DrawRawMesh.
    g_Vulkan.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, draws.pipelines[kDrawSky]);
    BindRawSet(frame, draws, commands, slot, kDrawSky);
    const VkDeviceSize zero = 0;
    g_Vulkan.vkCmdBindVertexBuffers(commands, 0, 1, &draws.skyVertices, &zero);
    g_Vulkan.vkCmdDraw(commands, draws.skyVertexCount, 1, 0, 0);
    g_Vulkan.vkCmdEndRenderPass(commands);
    g_Vulkan.vkEndCommandBuffer(commands);
}

// One run of the raw frame: the warm-up frames, then the timed ones; their time a frame in
// frameSeconds, or why it could not run.
std::string DrawRawFrames(double& frameSeconds)
{
    SceneConstants scene;
    std::string error;
    if (!ReadSceneConstants(MORIX_BENCHMARK_SAMPLE_SCENE_FILE, scene, error))
    {
        return error;
    }
    SPIRVProgram programs[kDrawCount];
    // Run before the device and window are needed, so a program that cannot be used is reported
    // even where there is no X server.
    const std::string unusable = CompileRawPrograms(programs);
    if (!unusable.empty())
        return unusable;
    VKContext* context = benchmarks::LavapipeBenchmarkContext();
    // A window of its own connection: SDL's video may already be on the offscreen driver of the
    // GL rows run before this one.
    const benchmarks::RawX11Window window{int(kWidth), int(kHeight)};
    if (context == nullptr || !window.IsOpen())
    {
        return "needs a Vulkan device and an X server (xvfb-run)";
    }
    // The swap chain presents to the window above, which is a local and lives until the return.
    // The chain is destroyed explicitly before that.
    benchmarks::RawSwapChain chain = benchmarks::CreateRawSwapChain(*context, window.GetDisplay(), window.GetWindow());
    RawFrame frame;
    frame.context = context;
    frame.device = context->device;
    const VkDevice device = context->device;

    const RawTargets targets = MakeRawTargets(frame, chain);
    RawCommandBuffers commandBuffers = {};
    // Needed before the textures: their upload is recorded into the first buffer of the last pool.
    MakeRawCommandBuffers(frame, commandBuffers);
    const RawTextures textures = MakeRawTextures(frame, scene, commandBuffers[kFramesInFlight][0]);

    // Meshes: the cube, the ground, the sky's sphere.
    const Mesh cube = MakeCube(frame, scene);
    const Mesh ground = MakeGround(frame, scene.groundSize, scene.groundSize);
    dynamic_array<SkyboxSphereVertex> sphere(kMemTempAlloc);
    BuildSkyboxSphereVertices(sphere);
    const VkBuffer skyVertices =
        frame.MakeFilledBuffer(sphere.data(), sphere.size() * sizeof(SkyboxSphereVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);

    RawDraws draws;
    draws.programs = programs;
    draws.cube = cube;
    draws.ground = ground;
    draws.skyVertices = skyVertices;
    draws.skyVertexCount = uint32_t(sphere.size());
    // The order matters here: the pipelines need the passes made with the targets, and the sets
    // need the layouts made with the pipelines as well as the views of the targets and textures.
    MakeRawPipelines(frame, programs, draws.pipelines);
    uint8_t* const uniformBytes = MakeRawDescriptorSets(frame, programs, targets, textures, draws.sets);
    DrawConstants constants[kDrawCount];
    // Everything that stays the same over the run is written once into host memory. A frame then
    // changes only the cube's matrices and copies the blocks out.
    SetRawDrawConstants(constants, programs, scene, chain.extent);

    VkSemaphore acquired[kFramesInFlight] = {};
    VkFence done[kFramesInFlight] = {};
    for (int slot = 0; slot < kFramesInFlight; ++slot)
    {
        // By slot, because the acquire needs its semaphore before it is known which image will
        // come.
        acquired[slot] = frame.MakeSemaphore();
        done[slot] = frame.MakeFence(true);
    }
    // By image, not by slot: a present may still be waiting on its semaphore after the slot's
    // fence has signaled. Once the same image has been acquired again, that earlier present is
    // done with it.
    std::vector<VkSemaphore> rendered;
    for (size_t i = 0; i < chain.images.size(); ++i)
        rendered.push_back(frame.MakeSemaphore());

    bool failed = false;
    int frameIndex = 0;
    const auto drawFrame = [&]() {
        // The counter is raised after the slot is taken, so the first frame uses slot 0 and
        // already shows the cube one step on.
        const int slot = frameIndex % kFramesInFlight;
        ++frameIndex;
        // Waits for the frame drawn two before this one, which used the same slot. The slot's
        // uniform slice and command pool are touched only after this, as the device may read both
        // until then.
        g_Vulkan.vkWaitForFences(device, 1, &done[slot], VK_TRUE, UINT64_MAX);
        g_Vulkan.vkResetFences(device, 1, &done[slot]);
        // The cube turns.
        const float angle = float(frameIndex) * scene.degreesPerFrame * 0.5f * 3.14159265f / 180.0f;
        Matrix4x4f cubeToWorld;
        // A turn about the y axis. The quaternion takes half the angle, which is what the factor
        // 0.5 above is for: at 2 degrees a frame, frame 45 stands at 90 degrees, and sine and
        // cosine of 45 degrees are both 0.707.
        cubeToWorld.SetTRS(scene.cubePosition, Quaternionf(0, std::sin(angle), 0, std::cos(angle)), Vector3f(1, 1, 1));
        Matrix4x4f worldToCube;
        cubeToWorld.InvertAffine(worldToCube);
        // The caster and the lit cube get the same matrices, so that the shadow on the ground
        // belongs to the cube in the picture.
        for (Draw draw : {kDrawCaster, kDrawCube})
        {
            constants[draw].Set("morix_ObjectToWorld", cubeToWorld);
            constants[draw].Set("morix_WorldToObject", worldToCube);
        }
        // All draws' blocks are copied, the unchanging ones too, since every slot has its own
        // slice and none starts out filled. A buffer's copy covers its reflected size, which
        // AllInSetZero holds to one block.
        uint8_t* slice = uniformBytes + size_t(slot) * kFrameBytes;
        for (int draw = 0; draw < kDrawCount; ++draw)
            for (size_t b = 0; b < draws.programs[draw].reflection.constantBuffers.size(); ++b)
                std::memcpy(slice + (draw * kBlocksPerDraw + b) * kBlockBytes, constants[draw].blocks[b],
                            draws.programs[draw].reflection.constantBuffers[b].size);

        VkCommandBuffer commands = commandBuffers[slot][0];
        // Gives back both of the slot's buffers at once; the recording below would not be allowed
        // without it.
        g_Vulkan.vkResetCommandPool(device, frame.commandPools[slot], 0);
        RecordRawShadowPass(frame, draws, commands, slot, targets.shadowFramebuffer);
        // The map is submitted before the swap chain's image is asked for: the acquire waits for
        // the X server to take the last present's pixels, and lavapipe draws the map meanwhile.
        VkSubmitInfo mapSubmit = {};
        mapSubmit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        mapSubmit.commandBufferCount = 1;
        mapSubmit.pCommandBuffers = &commands;
        // Submitted without a fence or semaphore: the slot's fence goes with the lit pass, and the
        // passes' dependencies order the map's writing before its sampling.
        g_Vulkan.vkQueueSubmit(context->graphicsQueue, 1, &mapSubmit, VK_NULL_HANDLE);
        uint32_t image = 0;
        // Anything but plain success counts as a failure, a suboptimal swap chain included. On
        // this way out the slot's fence has been reset and nothing was submitted to signal it, so
        // no further frame may be drawn; both loops stop on failed.
        if (g_Vulkan.vkAcquireNextImageKHR(device, chain.swapChain, UINT64_MAX, acquired[slot], VK_NULL_HANDLE, &image) != VK_SUCCESS)
        {
            failed = true;
            return;
        }
        commands = commandBuffers[slot][1];
        RecordRawLitPass(frame, draws, commands, slot, targets.chainFramebuffers[image], chain.extent, scene.background);
        // The fence is handed on with the lit submit, and the slot's next wait depends on it being
        // signaled there.
        if (benchmarks::SubmitAndPresentRawFrame(*context, chain, commands, acquired[slot], rendered[image], done[slot], image) != VK_SUCCESS)
            failed = true;
    };

    bool made = chain.swapChain != VK_NULL_HANDLE;
    // The pipelines are looked at only here, after all the setup, so that a failure takes the same
    // way out as a finished run and everything made is released.
    for (VkPipeline pipeline : draws.pipelines)
        made = made && pipeline != VK_NULL_HANDLE;
    std::string failure;
    if (!made)
        failure = "the swap chain or a pipeline could not be made";
    else
    {
        for (int i = 0; i < kWarmUpFrames && !failed; ++i)
            drawFrame();
        // Drains the warm-up frames, so the clock does not start with work still queued from them.
        g_Vulkan.vkDeviceWaitIdle(device);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTimedFrames && !failed; ++i)
            drawFrame();
        // Part of the measured time: the last frames are still in flight when the loop ends, and
        // without the wait their drawing would go uncounted.
        g_Vulkan.vkDeviceWaitIdle(device);
        frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kTimedFrames;
        if (failed)
            failure = "an acquire or present failed";
    }
    // For the path that drew nothing, and before anything is destroyed. The frame's objects go
    // first, because its views and framebuffers refer to the swap chain's images.
    g_Vulkan.vkDeviceWaitIdle(device);
    frame.Release();
    benchmarks::DestroyRawSwapChain(*context, chain);
    return failure;
}

// This program again, told to draw the raw frames once and write "frame <seconds>" or
// "error <why>" to the file; what it said, or why it did not run.
std::string DrawRawFramesInOwnProcess(const std::string& file, double& frameSeconds)
{
    // The path names the running executable on Linux, wherever it was started from. The strings
    // must stay in place until the spawn, since the argument list points into them.
    std::vector<std::string> command = {"/proc/self/exe", benchmarks::kRawSampleVulkanFrameOption, file};
    std::vector<char*> arguments;
    for (std::string& text : command)
        arguments.push_back(text.data());
    // The argument list has to end with a null pointer, which is how the spawn finds its end.
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's own output is dropped so that it does not mix with the benchmark's report; its
    // answer comes back through the file alone.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, command[0].c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return "the raw program could not start";
    int status = 0;
    // Waits for the end before the file is read, so a half-written answer is not taken. A signal
    // can interrupt the wait, which is then simply resumed.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    std::ifstream in(file);
    std::string word;
    in >> word;
    // A line such as "frame 0.0042" gives the seconds. If the number cannot be read, none of the
    // branches applies and the last message is returned, as it is when the file is missing or
    // empty.
    if (word == "frame" && in >> frameSeconds)
    {
        // The figure alone is not enough: the process must also have ended with status 0, or the
        // run counts as failed.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return std::string();
        // A fault in the teardown (or the leak checker's verdict at exit) after the figure.
        return "the raw program drew its frames but then " +
               (WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                  : "was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    if (word == "error")
    {
        std::string why;
        // Takes the rest of the line, because the reason is a sentence with spaces.
        std::getline(in >> std::ws, why);
        return why;
    }
    return "the raw program ended without a figure";
}
} // namespace raw_vulkan_frame
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Each run in a process of its own, as the game's row starts the game for each: the two then
// start alike (fresh heaps, no threads or contexts of earlier rows), and an X window of its own.
void morix::benchmarks::RunRawSampleVulkanFrame(benchmark::State& state)
{
    // Checked before any process is started, so a machine without an X server skips the row at
    // once.
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("needs a Vulkan device and an X server (xvfb-run)");
        return;
    }
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char folder[] = "/tmp/morix-raw-vulkan-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = std::string(folder) + "/frame.txt";
    for (auto _ : state)
    {
        // Removes the last run's answer. If the next process died before writing, its old figure
        // would otherwise be read as a new one.
        std::remove(file.c_str());
        double seconds = 0.0;
        const std::string failure = MORIX_BENCHMARK_LOCAL::raw_vulkan_frame::DrawRawFramesInOwnProcess(file, seconds);
        if (!failure.empty())
        {
            state.SkipWithError(failure.c_str());
            // The loop has to be left after SkipWithError; the code below it still removes the
            // file and the folder.
            break;
        }
        // The time reported is the child's own figure for a frame, not that of the loop body,
        // which also holds the process's start, setup and teardown.
        state.SetIterationTime(seconds);
    }
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(file.c_str());
    rmdir(folder);
}

// The child's side of DrawRawFramesInOwnProcess: it draws once and writes one line that the parent
// parses, so the two words must stay the same in both. A failed drawing still ends with status 0,
// because the reason is in the file; status 1 means that the answer itself could not be written.
int morix::benchmarks::RunRawSampleVulkanFrameProcess(const char* file)
{
    double seconds = 0.0;
    const std::string failure = MORIX_BENCHMARK_LOCAL::raw_vulkan_frame::DrawRawFrames(seconds);
    // Opened only after the drawing, so a process that dies in the middle leaves no file, and the
    // parent reports that there was no figure. The seconds are written with the stream's usual six
    // significant digits: 0.00123456789 becomes 0.00123457.
    std::ofstream out(file);
    if (failure.empty())
        out << "frame " << seconds << "\n";
    else
        out << "error " << failure << "\n";
    return out ? 0 : 1;
}
