// Compute on the OpenGL device, on llvmpipe: hand-written GLSL kernels with kernel tables built
// by hand (or by the device's reflection), dispatched through the device's operations and read
// back, against values the tests compute themselves. A spy on glMemoryBarrier shows which
// barriers each operation issued. Levels without compute skip, but for the checks that no
// program is made there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/ComputeSkinning.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

// Target bits go into GfxBufferDesc::target and can be combined with |, as in kTargetIndirect |
// kTargetRaw for a buffer that a kernel writes and an indirect command then reads. kStorageBarrier
// is of another kind: it is GL's shader storage bit for glMemoryBarrier, compared with what the
// spy records.
constexpr uint32_t kTargetRaw = 0x08;
constexpr uint32_t kTargetAppend = 0x10;
constexpr uint32_t kTargetIndirect = 0x40;
constexpr uint32_t kStorageBarrier = 0x2000;

// A GL entry point carries no user pointer, so the spy finds its list through this global. Null
// means that barriers are passed on without being recorded.
std::vector<GLbitfield>* g_Barriers = nullptr;
void (*g_RealBarrier)(GLbitfield) = nullptr;
// Stands in for glMemoryBarrier in the device's function table. g_RealBarrier must be set before
// this is installed, because it is called without a check.
void SpyBarrier(GLbitfield bits)
{
    if (g_Barriers != nullptr)
        g_Barriers->push_back(bits);
    // The real barrier still has to run: the tests also check the data the barriers order, not
    // just the recorded bits.
    g_RealBarrier(bits);
}

// The arrays of one dispatch's resources, as a compute asset passes its kernel's lists.
class DispatchResources
{
public:
    // The adders return the object itself so that a table can be written as one chained expression
    // inside the Dispatch call. Calls may come in any order between kinds, but the entries of one
    // kind keep the order in which they were added.
    DispatchResources& In(GfxBuffer* buffer, uint32_t bindPoint, ComputeBufferCounter counter = {})
    {
        // The device is given buffers by id, and MakeBuffer stored that id in desc.reserved. A
        // null buffer becomes id 0, which is how an output without a bound buffer is described
        // too.
        m_InIds.push_back(buffer != nullptr ? uint32_t(buffer->desc.reserved) : 0u);
        m_InPoints.push_back(bindPoint);
        m_InCounters.push_back(PackComputeBufferCounter(counter));
        return *this;
    }
    // An output is either a buffer or a texture, and both kinds share five parallel arrays. Each
    // adder must push to all five, since Get takes the count from m_OutBuffers alone and a missing
    // entry would shift the later ones. For a buffer the texture id is 0.
    DispatchResources& Out(GfxBuffer* buffer, uint32_t bindPoint, ComputeBufferCounter counter = {})
    {
        m_OutBuffers.push_back(buffer != nullptr ? uint32_t(buffer->desc.reserved) : 0u);
        m_OutTextures.push_back(0);
        m_OutDimensions.push_back(2);
        m_OutPoints.push_back(bindPoint);
        m_OutCounters.push_back(PackComputeBufferCounter(counter));
        return *this;
    }
    // Adds a texture as an image output, to the same arrays as Out but with buffer id 0.
    DispatchResources& Image(TextureID texture, uint32_t unit)
    {
        m_OutBuffers.push_back(0);
        m_OutTextures.push_back(texture);
        m_OutDimensions.push_back(2);
        // The top bit marks the bind point as an image unit rather than a storage buffer binding:
        // unit 1 is passed as 0x80000001.
        m_OutPoints.push_back(unit | 0x80000000u);
        m_OutCounters.push_back(PackComputeBufferCounter({}));
        return *this;
    }
    // The unit has to be the one the kernel's sampler uniform reads, which the tests take from the
    // reflected table's bindPoint.
    DispatchResources& Texture(TextureID texture, uint32_t unit, TextureDimension dimension = kTexDim2D)
    {
        m_TextureIds.push_back(texture);
        m_TextureDimensions.push_back(dimension);
        m_TexturePoints.push_back(unit);
        return *this;
    }
    // The sampler state index of a texture unit's built-in sampler.
    DispatchResources& Sampler(uint32_t sampler, uint32_t unit)
    {
        // State index in the high half, texture unit in the low 16 bits: state 2 on unit 3 gives
        // 0x20003. A unit of 65536 or more would run into the index.
        m_Samplers.push_back(sampler << 16 | unit);
        return *this;
    }
    // The result holds pointers into this object's vectors and no copies. It is valid only while
    // the object lives and nothing more is added, as a push may reallocate. A temporary in the
    // call's argument list is enough, because it lives to the end of the full expression.
    ComputeResources Get() const
    {
        ComputeResources r;
        r.textureCount = uint32_t(m_TextureIds.size());
        r.textureIds = m_TextureIds.data();
        r.textureDimensions = m_TextureDimensions.data();
        r.textureBindPoints = m_TexturePoints.data();
        r.samplerCount = uint32_t(m_Samplers.size());
        r.samplers = m_Samplers.data();
        r.bufferCount = uint32_t(m_InIds.size());
        r.bufferIds = m_InIds.data();
        r.bufferBindPoints = m_InPoints.data();
        r.bufferCounters = m_InCounters.data();
        // Buffers and images are counted together here, since Image pushes a 0 to m_OutBuffers for
        // its entry.
        r.randomWriteCount = uint32_t(m_OutBuffers.size());
        r.randomWriteBufferIds = m_OutBuffers.data();
        r.randomWriteTextureIds = m_OutTextures.data();
        r.randomWriteDimensions = m_OutDimensions.data();
        r.randomWriteBindPoints = m_OutPoints.data();
        r.randomWriteCounters = m_OutCounters.data();
        return r;
    }

private:
    // Each group of vectors grows in step, one entry per resource, and samplers stand alone with
    // one packed word each. Counters are 64 bits wide because they hold the packed form of a
    // binding and an offset.
    std::vector<uint32_t> m_TextureIds, m_TextureDimensions, m_TexturePoints, m_Samplers;
    std::vector<uint32_t> m_InIds, m_InPoints;
    std::vector<uint64_t> m_InCounters;
    std::vector<uint32_t> m_OutBuffers, m_OutTextures, m_OutDimensions, m_OutPoints;
    std::vector<uint64_t> m_OutCounters;
};

// Core levels below 4.3 have compute through extensions, which the texts then ask for.
std::string CoreVersionLine(const test::GLTestLevelInfo& level)
{
    // GL 3.3 gives 330 and GL 4.2 gives 420, the form in which GLSL numbers its versions from 3.3
    // on.
    const int version = level.major * 100 + level.minor * 10;
    if (version >= 430)
        return "#version 430\n";
    // GLSL for GL 3.2 is numbered 150, so it is the one level whose number cannot be derived from
    // the GL version.
    std::string text = "#version " + std::to_string(version == 320 ? 150 : version) + "\n";
    // With "require" a driver that lacks one of these fails the compile instead of going on with
    // undefined syntax. The 420pack extension allows layout(binding = N), and the bit encoding one
    // gives uintBitsToFloat, which the skinning kernels use. The lines must precede all other
    // code, so they belong to the version text.
    for (const char* extension : {"GL_ARB_compute_shader", "GL_ARB_shader_storage_buffer_object", "GL_ARB_shader_image_load_store",
                                  "GL_ARB_shader_atomic_counters", "GL_ARB_shading_language_420pack", "GL_ARB_shader_bit_encoding"})
        text += std::string("#extension ") + extension + " : require\n";
    return text;
}

// Fixture that adds the barrier spy, a texture id map and lists of everything the helpers create.
// Tests make kernels, buffers and textures through the helpers and do not delete them, as TearDown
// walks the lists.
class ComputeOnGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal failure in the base class returns from its SetUp only, so it has to be asked for
        // here. What follows needs a working device.
        if (HasFatalFailure())
            return;
        // The map is shared beyond this fixture. Whether it was there is noted before creating it,
        // so that TearDown destroys it only if this test brought it into being.
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        m_HasCompute = (Api().GetCapabilities().shaderCaps & kShaderRequireCompute) != 0;
        if (m_HasCompute)
        {
            // The real pointer is saved first, so the spy never has a null function to forward to.
            // Without compute the table is left alone and g_RealBarrier stays null, which TearDown
            // uses to tell the two cases apart.
            g_RealBarrier = Api().gl.glMemoryBarrier;
            Api().gl.glMemoryBarrier = &SpyBarrier;
            // From here each barrier the device issues lands in this fixture's list, including
            // those of set-up work in a test. Tests therefore clear the list just before the
            // operation they check.
            g_Barriers = &m_Barriers;
        }
    }
    void TearDown() override
    {
        // Recording ends first, as the deletions below may issue barriers and the list they would
        // go to dies with the fixture.
        g_Barriers = nullptr;
        // The device can be null when the base SetUp failed. The lists are then left to be cleared
        // below, without any device call.
        if (m_Device != nullptr)
        {
            // Taken by reference because DestroyComputeProgram sets the handle to 0. Handles that
            // are already 0, from kernels that failed to build, are passed too.
            for (ComputeProgramHandle& program : m_Kernels)
                m_Device->DestroyComputeProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            for (TextureID texture : m_Textures)
                m_Device->DeleteTexture(texture);
            // The table is reached through the device, so the pointer has to be put back before
            // the base class tears the device down.
            if (g_RealBarrier != nullptr)
                Api().gl.glMemoryBarrier = g_RealBarrier;
        }
        g_RealBarrier = nullptr;
        m_Kernels.clear();
        m_Buffers.clear();
        m_Textures.clear();
        GLDeviceTest::TearDown();
        // Last of all, after the base class has finished with the device and the textures that use
        // the map.
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
    }

    // Text that each kernel starts with. On ES it is always the 3.1 language with high default
    // precisions; on core levels it may be several lines, the version and then the extensions.
    std::string ComputePrologue() const
    {
        if (Level().es)
            return "#version 310 es\nprecision highp float;\nprecision highp int;\n";
        return CoreVersionLine(Level());
    }

    // extension: lines that go right after the version line.
    ComputeProgramHandle MakeKernel(const std::string& body, const std::string& extension = std::string())
    {
        // Inserting after the first newline puts the extra lines behind #version, which must come
        // first, and ahead of the ES precision statements, since #extension has to precede any
        // other code.
        std::string text = ComputePrologue();
        text.insert(text.find('\n') + 1, extension);
        text += body;
        // The size counts the terminating zero here. TextsThatDoNotCompileOrLinkMakeNoProgram
        // passes its texts without it, so both forms are exercised.
        ComputeProgramHandle program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. A
        // failed build prints the whole text and the test goes on with a handle of 0.
        EXPECT_NE(program.object, 0u) << text;
        m_Kernels.push_back(program);
        return program;
    }

    // Creates a buffer that TearDown deletes. size and stride are in bytes. Without data the tests
    // still rely on the contents: several of them expect zeros in words that no kernel wrote.
    GfxBuffer* MakeBuffer(uint32_t target, size_t size, int stride, const void* data = nullptr)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = int32_t(target);
        desc.usage = 0;
        desc.stride = stride;
        // The id has to be in the descriptor before creation, since it is what DispatchResources
        // later reads back from desc.reserved to name the buffer.
        desc.reserved = int32_t(m_Device->CreateBufferID());
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Resources are handed over first because the dispatch uses the set that was last updated. x,
    // y and z count work groups, not invocations: 4 groups of a kernel with local size 64 run 256
    // invocations.
    void Dispatch(ComputeProgramHandle program, const DispatchResources& resources, int x, int y = 1, int z = 1)
    {
        m_Device->UpdateComputeResources(resources.Get());
        m_Device->DispatchComputeProgram(program, x, y, z);
    }

    // Reads elements back through the device. count is in elements while offset is in bytes, so
    // Read<uint32_t>(buffer, 1, 4) gives the second word.
    template<class T>
    std::vector<T> Read(GfxBuffer* buffer, size_t count, size_t offset = 0)
    {
        // Filled with the value 171 beforehand, so that a read-back that copies nothing does not
        // pass for a buffer of zeros.
        std::vector<T> values(count, T(0xAB));
        m_Device->GetComputeBufferData(buffer, values.data(), count * sizeof(T), offset);
        return values;
    }

    // The count the device keeps for a buffer with a hidden counter.
    uint32_t CountOf(GfxBuffer* buffer)
    {
        // Made on first use and kept for the rest of the test. It is also in m_Buffers, which is
        // where it gets deleted.
        if (m_CountTarget == nullptr)
            m_CountTarget = MakeBuffer(kTargetRaw, 16, 4);
        // The hidden counter cannot be read directly: it is copied to byte 4 of a plain buffer,
        // and that word is read back.
        m_Device->CopyComputeBufferCount(buffer, m_CountTarget, 4);
        return Read<uint32_t>(m_CountTarget, 1, 4)[0];
    }

    // Uploads a square texture with a single mip. The upload only points at texels, which must
    // stay alive during the call, and the vector has to hold size * size texels of the given
    // format.
    TextureID MakeTexture(int graphicsFormat, int size, const std::vector<uint8_t>& texels)
    {
        const TextureID texture = m_Device->CreateTextureID();
        GfxTextureUpload upload;
        upload.format = GraphicsFormat(graphicsFormat);
        upload.width = size;
        upload.height = size;
        upload.depth = 1;
        upload.mipCount = 1;
        upload.data = texels.data();
        upload.dataSize = texels.size();
        // With one mip, one slice and no array the image is all the data, so both sizes are equal.
        upload.imageSize = texels.size();
        m_Device->UploadTexture2D(texture, upload);
        m_Textures.push_back(texture);
        return texture;
    }

    bool m_HasCompute = false;
    bool m_OwnsTextureIdMap = false;
    // Bits of each glMemoryBarrier call in order, one entry per call. Comparing the whole vector
    // thus checks both the bits and that they came in a single call.
    std::vector<GLbitfield> m_Barriers;
    std::vector<ComputeProgramHandle> m_Kernels;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<TextureID> m_Textures;
    GfxBuffer* m_CountTarget = nullptr;
};

// Has to stand directly in the test body, because GTEST_SKIP returns from the function it is
// written in. Placed in a helper it would leave only the helper.
#define MORIX_REQUIRE_COMPUTE()                                                                                                            \
    if (!m_HasCompute)                                                                                                                     \
    GTEST_SKIP() << "the level has no compute"

// CPU twin of the kernel's formula, in the same 32-bit unsigned arithmetic. With scale 3, element
// 10 is 30 + 100 = 130.
uint32_t ElementValue(uint32_t i, uint32_t scale) { return scale * i + i * i; }

TEST_F(ComputeOnGLTest, AReflectedKernelWritesEveryElementAsTheCpuComputesIt)
{
    MORIX_REQUIRE_COMPUTE();
    ComputeProgramHandle program = MakeKernel("layout(local_size_x = 64) in;\n"
                                              "layout(std430, binding = 2) buffer Results { uint values[]; };\n"
                                              "uniform uint scale;\n"
                                              "void main() { uint i = gl_GlobalInvocationID.x; values[i] = scale * i + i * i; }\n");
    // The table starts empty and is filled from the linked program, since the last argument below
    // is false. RebindingUpdatesBindingsByNameAndDropsBuffersNoLongerReflected covers true, where
    // a stored table is adapted.
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> constantBuffers;
    dynamic_array<ComputeShaderParam> looseParams;
    m_Device->ApplyComputeProgramResources(program, kernel, constantBuffers, looseParams, false);
    EXPECT_EQ(kernel.threadGroupSize[0], 64u);
    EXPECT_EQ(kernel.threadGroupSize[1], 1u);
    EXPECT_EQ(kernel.threadGroupSize[2], 1u);
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_STREQ(kernel.outBuffers[0].name.GetName(), "Results");
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 2);
    // -1 says the block has no atomic counter beside it. The append test gets a real binding and
    // offset in the same fields.
    EXPECT_EQ(kernel.outBuffers[0].counter.bindpoint, -1);
    // The block is not declared readonly, so it counts as an output and must not be listed a
    // second time as an input.
    EXPECT_TRUE(kernel.inBuffers.empty());
    ASSERT_EQ(looseParams.size(), 1u);
    EXPECT_STREQ(looseParams[0].name.GetName(), "scale");
    EXPECT_NE(looseParams[0].type, 0) << "an unsigned value";

    GfxBuffer* results = MakeBuffer(kTargetRaw, 256 * 4, 4);
    const uint32_t scale = 3;
    // Set before the dispatch and through the reflected parameter, so the test also covers that
    // the reflected entry leads to the right uniform.
    m_Device->SetComputeUniform(program, looseParams[0], sizeof(scale), &scale);
    // 4 groups of 64 cover the 256 elements exactly.
    Dispatch(program, DispatchResources().Out(results, uint32_t(kernel.outBuffers[0].bindPoint)), 4);
    const std::vector<uint32_t> values = Read<uint32_t>(results, 256);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(values[i], ElementValue(i, scale)) << i;
}

TEST_F(ComputeOnGLTest, AReaderOfAKernelsOutputWaitsOnceAndLaterReadersNotAtAll)
{
    MORIX_REQUIRE_COMPUTE();
    ComputeProgramHandle writer = MakeKernel("layout(local_size_x = 32) in;\n"
                                             "layout(std430, binding = 0) buffer Data { uint data[]; };\n"
                                             "void main() { uint i = gl_GlobalInvocationID.x; data[i] = i * 5u + 1u; }\n");
    ComputeProgramHandle reader = MakeKernel("layout(local_size_x = 32) in;\n"
                                             "layout(std430, binding = 0) readonly buffer Data { uint data[]; };\n"
                                             "layout(std430, binding = 1) buffer Sums { uint sums[]; };\n"
                                             "uniform uint add;\n"
                                             "void main() { uint i = gl_GlobalInvocationID.x; sums[i] = data[i] + add; }\n");
    GfxBuffer* data = MakeBuffer(kTargetRaw, 64 * 4, 4);
    GfxBuffer* first = MakeBuffer(kTargetRaw, 64 * 4, 4);
    GfxBuffer* second = MakeBuffer(kTargetRaw, 64 * 4, 4);
    GfxBuffer* third = MakeBuffer(kTargetRaw, 64 * 4, 4);
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> buffers;
    dynamic_array<ComputeShaderParam> loose;
    // Only the reader has a uniform to set, so only its table is needed; all bindings are explicit
    // in the texts.
    m_Device->ApplyComputeProgramResources(reader, kernel, buffers, loose, false);
    ASSERT_EQ(loose.size(), 1u);

    // 2 groups of 32 write all 64 elements. The write leaves data with a pending barrier, but
    // issues none, as no earlier shader write touches it.
    Dispatch(writer, DispatchResources().Out(data, 0), 2);
    EXPECT_TRUE(m_Barriers.empty()) << "nothing was written before";
    // The reader's table lists the data as an input.
    uint32_t add = 100;
    m_Device->SetComputeUniform(reader, loose[0], 4, &add);
    Dispatch(reader, DispatchResources().In(data, 0).Out(first, 1), 2);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{kStorageBarrier});
    // Cleared so that the next check sees only what the second reader causes.
    m_Barriers.clear();
    add = 200;
    m_Device->SetComputeUniform(reader, loose[0], 4, &add);
    Dispatch(reader, DispatchResources().In(data, 0).Out(second, 1), 2);
    EXPECT_TRUE(m_Barriers.empty()) << "the barrier before the first reader covers the write";
    // What the first reader wrote is read in turn: a barrier again.
    add = 1;
    m_Device->SetComputeUniform(reader, loose[0], 4, &add);
    // Each buffer is tracked by its own writes: data needs no more waiting, but first was written
    // as an output two dispatches ago and has had no barrier since.
    Dispatch(reader, DispatchResources().In(first, 0).Out(third, 1), 2);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{kStorageBarrier});

    // Read-backs come after the barrier checks, so that barriers they issue cannot enter the
    // comparison. Element 10 is 51 in data, hence 151, 251 and 152.
    const std::vector<uint32_t> a = Read<uint32_t>(first, 64), b = Read<uint32_t>(second, 64), c = Read<uint32_t>(third, 64);
    for (uint32_t i = 0; i < 64; ++i)
    {
        ASSERT_EQ(a[i], i * 5 + 1 + 100) << i;
        ASSERT_EQ(b[i], i * 5 + 1 + 200) << i;
        ASSERT_EQ(c[i], i * 5 + 1 + 100 + 1) << i;
    }
}

TEST_F(ComputeOnGLTest, AppendBuffersCountWhatTheKernelAppendsAndKeepTheirCountsAtASharedSlot)
{
    MORIX_REQUIRE_COMPUTE();
    // Every third invocation appends its index.
    ComputeProgramHandle program = MakeKernel("layout(local_size_x = 64) in;\n"
                                              "layout(binding = 0, offset = 8) uniform atomic_uint Items_counter;\n"
                                              "layout(std430, binding = 0) buffer Items { uint items[]; };\n"
                                              "void main() {\n"
                                              "    uint i = gl_GlobalInvocationID.x;\n"
                                              "    if (i % 3u == 0u) items[atomicCounterIncrement(Items_counter)] = i;\n"
                                              "}\n");
    // Reflection pairs the counter with the block through their names, Items and Items_counter, so
    // the caller gets both in one resource entry.
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> buffers;
    dynamic_array<ComputeShaderParam> loose;
    m_Device->ApplyComputeProgramResources(program, kernel, buffers, loose, false);
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_EQ(kernel.outBuffers[0].counter.bindpoint, 0) << "the block's counter comes with it";
    EXPECT_EQ(kernel.outBuffers[0].counter.offset, 8);
    const ComputeBufferCounter counter = kernel.outBuffers[0].counter;

    // Room for 512 items, well above the highest count reached below, 165: the kernel does not
    // check the index it gets from the counter.
    GfxBuffer* first = MakeBuffer(kTargetAppend, 512 * 4, 4);
    GfxBuffer* second = MakeBuffer(kTargetAppend, 512 * 4, 4);
    // Different starting counts make it visible if the two buffers ever got each other's counter.
    m_Device->SetComputeBufferCounterValue(first, 0);
    m_Device->SetComputeBufferCounterValue(second, 100);
    // Indices 0 to 127 contain 43 multiples of 3, from 0 to 126, so the count goes from 0 to 43.
    Dispatch(program, DispatchResources().Out(first, 0, counter), 2); // 128 invocations, 43 appends
    // Bound again at the slot it holds: the counter's barrier joins the others before the dispatch.
    m_Barriers.clear();
    Dispatch(program, DispatchResources().Out(first, 0, counter), 1); // 64 invocations, 22 appends
    // 0x1000 is GL's atomic counter bit. The second dispatch touches both the counter and the
    // items that the first one wrote, and one call covers both.
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x1000 | kStorageBarrier});
    // 43 + 22. The second run went on counting from 43 and so wrote behind the first run's items
    // instead of over them.
    EXPECT_EQ(CountOf(first), 65u);
    std::vector<uint32_t> items = Read<uint32_t>(first, 65), expected;
    for (uint32_t k = 0; k < 43; ++k)
        expected.push_back(k * 3);
    for (uint32_t k = 0; k < 22; ++k)
        expected.push_back(k * 3);
    // Invocations run in no fixed order, so only the set of items can be compared. Each index
    // below 64 that is a multiple of 3 occurs twice, once per dispatch.
    std::sort(items.begin(), items.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected);

    // The two buffers take turns at the same slot of the shared counter buffer.
    Dispatch(program, DispatchResources().Out(second, 0, counter), 2);
    // Each change of buffer at the slot has to save the old count and load the new one. Second
    // goes 100 to 143, first 65 to 87, then second 143 to 165.
    Dispatch(program, DispatchResources().Out(first, 0, counter), 1); // 64 invocations, 22 appends
    Dispatch(program, DispatchResources().Out(second, 0, counter), 1);
    EXPECT_EQ(CountOf(first), 87u);
    EXPECT_EQ(CountOf(second), 165u);
    // Offset 8 in a buffer of 4-byte counters is slot 2. It belongs to the buffer bound there
    // last.
    EXPECT_EQ(m_Device->GetCompute().GetCounterSlotOwner(2), static_cast<BufferGLES*>(second));
    EXPECT_EQ(m_Device->GetCompute().GetCounterBuffer()->GetSize(), 1024u);
}

// The texel a kernel writes at (x, y): exact in 8 bits.
void KernelTexel(int x, int y, float out[4])
{
    // 17 is 255 / 15, so coordinates 0 to 15 hit whole 8-bit steps: x = 3 gives 51 / 255. The blue
    // value 0.4 is 102 / 255, exact as well.
    out[0] = float(x * 17) / 255.0f, out[1] = float(y * 17) / 255.0f, out[2] = 0.4f, out[3] = 1.0f;
}

// The standard sRGB decoding, with its linear piece near black. The kernel's 0.4 decodes to about
// 0.133, far enough from 0.4 that a missing decode would fail the comparison.
double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

TEST_F(ComputeOnGLTest, ImageStoresIntoLinearAndSrgbTexturesSampleAsWritten)
{
    MORIX_REQUIRE_COMPUTE();
    const int kSize = 16;
    ComputeProgramHandle store = MakeKernel("layout(local_size_x = 4, local_size_y = 4) in;\n"
                                            "layout(rgba8, binding = 1) writeonly uniform highp image2D target;\n"
                                            "void main() {\n"
                                            "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                            "    imageStore(target, p, vec4(float(p.x * 17) / 255.0, float(p.y * 17) / 255.0, 0.4, 1.0));\n"
                                            "}\n");
    ComputeProgramHandle sample = MakeKernel("layout(local_size_x = 4, local_size_y = 4) in;\n"
                                             "uniform highp sampler2D source;\n"
                                             "layout(std430, binding = 0) buffer Texels { vec4 texels[]; };\n"
                                             "void main() {\n"
                                             "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                             "    texels[p.y * 16 + p.x] = texelFetch(source, p, 0);\n"
                                             "}\n");
    ComputeShaderKernel sampleKernel;
    dynamic_array<ComputeShaderCB> buffers;
    dynamic_array<ComputeShaderParam> loose;
    m_Device->ApplyComputeProgramResources(sample, sampleKernel, buffers, loose, false);
    ASSERT_EQ(sampleKernel.textures.size(), 1u);
    // The sampler has no binding in the text, so its unit is known only from reflection. The
    // image's unit is fixed at 1 in the text and used as such.
    const uint32_t sourceUnit = uint32_t(sampleKernel.textures[0].bindPoint);

    for (const int format : {int(kFormatRGBA8_UNorm), int(kFormatRGBA8_SRGB)})
    {
        SCOPED_TRACE(format);
        // GL has no sRGB formats for image units, so such a texture can only be stored to through
        // a view of a linear format. Without views this half of the test has nothing to run.
        if (format == int(kFormatRGBA8_SRGB) && !GLCaps().hasTextureView)
        {
            std::printf("no texture views at this level: the sRGB texture cannot be image-bound\n");
            continue;
        }
        m_Barriers.clear();
        const TextureID texture = MakeTexture(format, kSize, std::vector<uint8_t>(size_t(kSize) * kSize * 4, 0));
        // The device's own record of the texture, looked up by id, is where the view shows.
        TextureGLES* record = FindTextureGLES(texture);
        ASSERT_NE(record, nullptr);
        // 16 / 4 groups in each direction, so the 4x4 kernel visits every texel once.
        Dispatch(store, DispatchResources().Image(texture, 1), kSize / 4, kSize / 4);
        const bool srgb = format == int(kFormatRGBA8_SRGB);
        // Read after the store, because binding the texture as an image is what creates the view.
        const GLuint view = record->viewName;
        EXPECT_EQ(view != 0, srgb) << "only the sRGB texture goes through a view";
        EXPECT_TRUE(m_Barriers.empty());
        GfxBuffer* texels = MakeBuffer(kTargetRaw, size_t(kSize) * kSize * 16, 16);
        // Point sampling from a built-in sampler (state index 0).
        // An id the device has no texture for binds nothing.
        Dispatch(sample,
                 DispatchResources().Texture(987654, sourceUnit + 1).Texture(texture, sourceUnit).Sampler(0, sourceUnit).Out(texels, 0),
                 kSize / 4, kSize / 4);
        // 0x8 is GL's texture fetch bit. It depends on how the data is read next, not on how it
        // was written, so no image bit is expected.
        EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x8}) << "the fetch waits for the image stores";
        // A draw binding a texture on the unit samples without the dispatch's sampler object.
        GLint sampler = 0;
        // GL_SAMPLER_BINDING is answered for the active unit, so the unit has to be selected
        // before each query.
        Api().ActiveTextureUnit(int(sourceUnit));
        Api().gl.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_NE(sampler, 0);
        const GfxTextureBinding binding{int32_t(sourceUnit), -1, 0, texture};
        m_Device->SetTextures(ShaderStage(1), 1, &binding);
        // Selected again, since SetTextures may leave another unit active.
        Api().ActiveTextureUnit(int(sourceUnit));
        Api().gl.glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(sampler, 0);
        // A second store through the same view.
        Dispatch(store, DispatchResources().Image(texture, 1), 1, 1);
        EXPECT_EQ(record->viewName, view) << "the view is made once";

        // texels was filled by the dispatch before the second store, and that store writes the
        // same values, so it has no part in this comparison.
        const std::vector<float> values = Read<float>(texels, size_t(kSize) * kSize * 4);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                float written[4];
                KernelTexel(x, y, written);
                for (int c = 0; c < 4; ++c)
                {
                    // The store rounds to 8 bits; an sRGB texture decodes its colour channels.
                    const double stored = std::round(written[c] * 255.0) / 255.0;
                    // The store went through a linear view, so the bytes are the same in both
                    // formats and the difference appears when sampling. Alpha is linear in sRGB
                    // formats.
                    const double expected = srgb && c < 3 ? SrgbToLinear(stored) : stored;
                    // The tolerance is about half an 8-bit step, 1 / 255 being 0.0039, so a texel
                    // that is off by one step fails.
                    ASSERT_NEAR(values[size_t(y * kSize + x) * 4 + size_t(c)], expected, 2e-3) << x << "," << y << " channel " << c;
                }
            }
    }
}

TEST_F(ComputeOnGLTest, AnIndirectDispatchRunsTheGroupCountsAKernelWrote)
{
    MORIX_REQUIRE_COMPUTE();
    // Words 4 to 6 are bytes 16 to 27, which is where the indirect dispatch is told to read its x,
    // y and z.
    ComputeProgramHandle arguments = MakeKernel("layout(local_size_x = 1) in;\n"
                                                "layout(std430, binding = 0) buffer Arguments { uint words[]; };\n"
                                                "void main() { words[4] = 3u; words[5] = 2u; words[6] = 1u; }\n");
    // Each invocation marks its element with its group's number plus one, rows of
    // gl_NumWorkGroups.x groups after each other. A wrong count in any direction therefore moves
    // or drops marks.
    ComputeProgramHandle marker = MakeKernel("layout(local_size_x = 8) in;\n"
                                             "layout(std430, binding = 0) buffer Marks { uint marks[]; };\n"
                                             "void main() { uint g = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;\n"
                                             "              marks[g * 8u + gl_LocalInvocationID.x] = g + 1u; }\n");
    GfxBuffer* words = MakeBuffer(kTargetIndirect | kTargetRaw, 32, 4);
    GfxBuffer* marks = MakeBuffer(kTargetRaw, 64 * 4, 4);
    Dispatch(arguments, DispatchResources().Out(words, 0), 1);
    m_Barriers.clear();
    // The Dispatch helper only does direct dispatches, so the resources are set by hand. The
    // temporary lives until this call returns, and the device must have taken what it needs by
    // then.
    m_Device->UpdateComputeResources(DispatchResources().Out(marks, 0).Get());
    m_Device->DispatchComputeProgramIndirect(marker, words, 16);
    // 0x40 is GL's command bit, for data that indirect commands fetch from buffers.
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x40}) << "the command reads what the kernel wrote";
    const std::vector<uint32_t> values = Read<uint32_t>(marks, 64);
    // 3 * 2 * 1 groups of 8 give 48 marks: element 20 belongs to group 2 and holds 3. The last 16
    // stay 0, which shows that no further group ran.
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(values[i], i < 48 ? i / 8 + 1 : 0u) << i;
}

// A program drawing its vertex input, or without input a triangle of gl_VertexID, in one colour.
std::string DrawProgramText(const test::GLTestLevelInfo& level, bool fromVertexId)
{
    // Both stages share one text and are told apart by the VERTEX and FRAGMENT defines. The
    // version line has to stay outside of them, at the very top.
    std::string text = level.es ? "#version 310 es\n" : CoreVersionLine(level);
    text += "#ifdef VERTEX\n";
    if (fromVertexId)
        text += "void main() {\n"
                "    vec2 corners[3] = vec2[3](vec2(-0.75, -0.75), vec2(0.5, -0.625), vec2(-0.25, 0.75));\n"
                "    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);\n"
                "}\n";
    else
        text += "in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n";
    text += "#endif\n#ifdef FRAGMENT\nprecision highp float;\nout vec4 SV_Target0;\n"
            "void main() { SV_Target0 = vec4(0.2, 0.4, 0.6, 1.0); }\n#endif\n";
    return text;
}

// 0.2, 0.4 and 0.6 of 255, the colour that DrawProgramText's fragment stage writes.
constexpr GLTestColor kDrawColor{51, 102, 153, 255};

TEST_F(ComputeOnGLTest, DrawsReadVerticesAndIndirectArgumentsAKernelWrote)
{
    MORIX_REQUIRE_COMPUTE();
    GpuProgramParameters vertexParams, idParams;
    GpuProgramGLSL* fromVertices = MakeProgram(DrawProgramText(Level(), false), vertexParams);
    GpuProgramGLSL* fromIds = MakeProgram(DrawProgramText(Level(), true), idParams);
    ASSERT_NE(fromVertices, nullptr);
    ASSERT_NE(fromIds, nullptr);
    // Six corners of a rectangle on 1/16 pixel steps, and the arguments of a three-vertex draw.
    ComputeProgramHandle writer = MakeKernel("layout(local_size_x = 6) in;\n"
                                             "layout(std430, binding = 0) buffer Vertices { vec4 corners[]; };\n"
                                             "layout(std430, binding = 1) buffer Arguments { uint words[]; };\n"
                                             "layout(std430, binding = 2) buffer Indices { uint indices[]; };\n"
                                             "void main() {\n"
                                             "    const vec2 c[6] = vec2[6](vec2(-0.5, -0.25), vec2(0.625, -0.25), vec2(0.625, 0.75),\n"
                                             "                              vec2(-0.5, -0.25), vec2(0.625, 0.75), vec2(-0.5, 0.75));\n"
                                             "    uint i = gl_LocalInvocationID.x;\n"
                                             "    corners[i] = vec4(c[i], 0.0, 1.0);\n"
                                             "    indices[i] = 5u - i;\n"
                                             "    if (i == 0u) { words[4] = 3u; words[5] = 1u; words[6] = 0u; words[7] = 0u; }\n"
                                             "}\n");
    // The kernel writes the buffers as storage and the draws read them as vertices, arguments and
    // indices, so each needs both roles in its target bits. A vertex is one vec4, hence 16 bytes.
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex | kTargetRaw, 6 * 16, 16);
    GfxBuffer* arguments = MakeBuffer(kTargetIndirect | kTargetRaw, 32, 4);
    GfxBuffer* indices = MakeBuffer(kBufferTargetIndex | kTargetRaw, 6 * 4, 4);
    Dispatch(writer, DispatchResources().Out(vertices, 0).Out(arguments, 1).Out(indices, 2), 1);

    VertexDeclaration* declaration = PositionDeclaration();
    m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
    GfxRasterState raster;
    // The index list runs backwards, which reverses the winding of the triangles. With culling on,
    // one of the two draws of the same rectangle would come out empty.
    raster.cullMode = kGfxCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);

    // Cleared after the set-up so that the list holds only what the draw itself issues.
    m_Barriers.clear();
    Bind(fromVertices, vertexParams, test::MakeValueStream(vertexParams, {}));
    GfxBuffer* streams[1] = {vertices};
    const int strides[1] = {16};
    DrawBuffersRange range;
    range.vertexCount = 6;
    m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, declaration, 1);
    // 0x1 is GL's vertex attribute bit. The other two buffers are not part of this draw and keep
    // waiting for their own barriers.
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x1}) << "vertex input waits for the kernel's writes";
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, GLTestColor{0, 0, 0, 0});
    // The six corners of the kernel, split into the two triangles they form. The expected image is
    // rasterised on the CPU from the same numbers.
    const float rectX[2][3] = {{-0.5f, 0.625f, 0.625f}, {-0.5f, 0.625f, -0.5f}},
                rectY[2][3] = {{-0.25f, -0.25f, 0.75f}, {-0.25f, 0.75f, 0.75f}};
    for (int t = 0; t < 2; ++t)
    {
        float x[3], y[3];
        for (int k = 0; k < 3; ++k)
            x[k] = test::WindowX(rectX[t][k]), y[k] = test::WindowX(rectY[t][k]);
        test::RasteriseTriangle(expected, x, y, kDrawColor);
    }
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), expected, 1, "ComputeWrittenVertices"));

    // The same corners through indices the kernel wrote (in reverse, 32-bit).
    m_Barriers.clear();
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    DrawBuffersRange indexed;
    // Indices 5 to 0 pick the corners 5, 4, 3 and then 2, 1, 0: the same two triangles in the
    // other order, so the expected image is unchanged.
    indexed.indexCount = 6;
    indexed.vertexCount = 6;
    m_Device->DrawBuffers(indices, streams, strides, 1, &indexed, 1, declaration, 1);
    // 0x2 is GL's element array bit. The vertex bit is absent because the previous draw already
    // waited for that buffer and nothing has written it since.
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x2}) << "index input waits for the kernel's writes";
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), expected, 1, "ComputeWrittenIndices"));

    m_Barriers.clear();
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    Bind(fromIds, idParams, test::MakeValueStream(idParams, {}));
    // The byte offset 16 leads to words 4 to 7, where the kernel put 3 vertices, 1 instance and
    // two zeros for the start values.
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 16);
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x40}) << "the draw's arguments wait for the kernel";
    GLTestImage triangle(kDeviceTargetSize, kDeviceTargetSize, GLTestColor{0, 0, 0, 0});
    const float tx[3] = {test::WindowX(-0.75f), test::WindowX(0.5f), test::WindowX(-0.25f)};
    const float ty[3] = {test::WindowX(-0.75f), test::WindowX(-0.625f), test::WindowX(0.75f)};
    test::RasteriseTriangle(triangle, tx, ty, kDrawColor);
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), triangle, 1, "ComputeWrittenIndirectDraw"));
}

TEST_F(ComputeOnGLTest, AFragmentShaderCountsIntoItsRandomWriteBufferAndSlotEightChangesNothing)
{
    MORIX_REQUIRE_COMPUTE();
    GLint fragmentBlocks = 0;
    // Having compute does not promise this: a GL ES 3.1 driver may report 0 storage blocks for the
    // fragment stage.
    Api().gl.glGetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &fragmentBlocks);
    if (fragmentBlocks < 1)
        GTEST_SKIP() << "no storage blocks in fragment shaders";
    const std::string text = std::string(Level().es ? "#version 310 es\n" : CoreVersionLine(Level())) +
                             "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\nprecision highp float;\n"
                             "layout(std430, binding = 1) buffer Hits { uint hits[]; };\n"
                             "out vec4 SV_Target0;\n"
                             "void main() { atomicAdd(hits[0], 1u); SV_Target0 = vec4(1.0); }\n#endif\n";
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeProgram(text, params);
    ASSERT_NE(program, nullptr);
    // The list is indexed by binding, so a block at binding 1 makes it two entries long, with
    // nothing used at index 0.
    ASSERT_EQ(params.buffers.size(), 2u) << "the block sits at its binding";
    GfxBuffer* hits = MakeBuffer(kTargetRaw, 16, 4);
    GfxBuffer* other = MakeBuffer(kTargetRaw, 16, 4);

    {
        test::LogCapture log;
        // Slot 8 lies outside the accepted range. The call has to be logged and leave no target
        // behind, which the check of HasRandomWriteTargets shows.
        m_Device->SetRandomWriteTargetBuffer(8, other);
        EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
        EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    }
    // The slot is the binding of the block in the fragment shader.
    m_Device->SetRandomWriteTargetBuffer(1, hits);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
    GfxRasterState raster;
    raster.cullMode = kGfxCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    Bind(program, params, test::MakeValueStream(params, {}));
    DrawClipRectangle(PositionDeclaration(), -1.0f, -1.0f, 1.0f, 1.0f);
    // The first rectangle covers the whole target and the second its left half, so N * N plus N *
    // N / 2 fragments count. Pixels on the diagonal between a rectangle's two triangles belong to
    // just one of them and are counted once.
    DrawClipRectangle(PositionDeclaration(), -1.0f, -1.0f, 0.0f, 1.0f);
    m_Barriers.clear();
    EXPECT_EQ(Read<uint32_t>(hits, 1)[0], uint32_t(kDeviceTargetSize * kDeviceTargetSize * 3 / 2));
    // 0x200 is GL's buffer update bit, which covers reading a buffer back from the CPU after
    // shader writes.
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x200}) << "the read-back waits for the fragments";
    EXPECT_EQ(Read<uint32_t>(other, 1)[0], 0u) << "the refused slot bound nothing";
    // Random write targets stay bound across draws until they are cleared.
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
}

TEST_F(ComputeOnGLTest, LooseUniformsOfEveryShapeReachTheKernel)
{
    MORIX_REQUIRE_COMPUTE();
    // Each uniform is spread over its own range of outs: colour from 0, offsets from 4, transform
    // from 10, squeeze from 26, cell from 32 and sizes from 34, 37 floats in all. The expected
    // vector below is joined in the same order.
    ComputeProgramHandle program =
        MakeKernel("layout(local_size_x = 1) in;\n"
                   "uniform vec4 colour;\n"
                   "uniform vec3 offsets[2];\n"
                   "uniform mat4 transform;\n"
                   "uniform mat3x2 squeeze;\n"
                   "uniform ivec2 cell;\n"
                   "uniform uvec3 sizes;\n"
                   "layout(std430, binding = 0) buffer Out { float outs[]; };\n"
                   "void main() {\n"
                   "    for (int k = 0; k < 4; ++k) outs[k] = colour[k];\n"
                   "    for (int k = 0; k < 3; ++k) { outs[4 + k] = offsets[0][k]; outs[7 + k] = offsets[1][k]; }\n"
                   "    for (int c = 0; c < 4; ++c) for (int r = 0; r < 4; ++r) outs[10 + c * 4 + r] = transform[c][r];\n"
                   "    for (int c = 0; c < 3; ++c) for (int r = 0; r < 2; ++r) outs[26 + c * 2 + r] = squeeze[c][r];\n"
                   "    outs[32] = float(cell.x); outs[33] = float(cell.y);\n"
                   "    outs[34] = float(sizes.x); outs[35] = float(sizes.y); outs[36] = float(sizes.z);\n"
                   "}\n");
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> buffers;
    dynamic_array<ComputeShaderParam> loose;
    m_Device->ApplyComputeProgramResources(program, kernel, buffers, loose, false);
    // Looks a parameter up by name, as reflection may list them in any order. After a failed
    // search it still has to return a reference, so it falls back to the first entry and needs a
    // list that is not empty.
    auto find = [&](const char* name) -> const ComputeShaderParam& {
        for (const ComputeShaderParam& param : loose)
            if (std::strcmp(param.name.GetName(), name) == 0)
                return param;
        ADD_FAILURE() << name;
        return loose[0];
    };
    // Stands before the first use of find, which could not return anything from an empty list.
    ASSERT_EQ(loose.size(), 6u);
    const float colour[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    // Two vec3 packed tightly, 24 bytes. The padding to 16 bytes that constant buffers have does
    // not apply to loose uniforms.
    const float offsets[6] = {1, 2, 3, 4, 5, 6};
    float transform[16], squeeze[6];
    for (int i = 0; i < 16; ++i)
        transform[i] = float(i) * 0.25f;
    // mat3x2 is 3 columns of 2 rows, so the 6 values come in pairs per column.
    for (int i = 0; i < 6; ++i)
        squeeze[i] = 10.0f + float(i);
    const int32_t cell[2] = {-3, 9};
    // 4000000 is below 2 to the 24th, so it survives the conversion to float in the kernel
    // exactly.
    const uint32_t sizes[3] = {7, 8, 4000000};
    const float tooMany[5] = {9, 9, 9, 9, 9};
    m_Device->SetComputeUniform(program, find("colour"), sizeof(colour), colour);
    {
        test::LogCapture log;
        // Too few elements set nothing; the colour above stays.
        m_Device->SetComputeUniform(program, find("colour"), 12, tooMany);
        // 12 bytes are fewer than the 16 of a vec4, so the call is refused as a whole. The final
        // comparison would show 9s in the first elements if part of it had been taken.
        EXPECT_TRUE(log.Contains("Could not set uniform"));
    }
    m_Device->SetComputeUniform(program, find("offsets"), sizeof(offsets), offsets);
    m_Device->SetComputeUniform(program, find("transform"), sizeof(transform), transform);
    m_Device->SetComputeUniform(program, find("squeeze"), sizeof(squeeze), squeeze);
    m_Device->SetComputeUniform(program, find("cell"), sizeof(cell), cell);
    m_Device->SetComputeUniform(program, find("sizes"), sizeof(sizes), sizes);
    GfxBuffer* outs = MakeBuffer(kTargetRaw, 40 * 4, 4);
    Dispatch(program, DispatchResources().Out(outs, 0), 1);
    const std::vector<float> v = Read<float>(outs, 37);
    std::vector<float> expected(colour, colour + 4);
    expected.insert(expected.end(), offsets, offsets + 6);
    expected.insert(expected.end(), transform, transform + 16);
    expected.insert(expected.end(), squeeze, squeeze + 6);
    expected.insert(expected.end(), {-3.0f, 9.0f, 7.0f, 8.0f, 4000000.0f});
    // Exact comparison is possible because all values are small multiples of a quarter or integers
    // that a float holds exactly.
    EXPECT_EQ(v, expected);
}

TEST_F(ComputeOnGLTest, ConstantBuffersUploadWhenDirtyAndMoveToAnotherBufferWhileInUse)
{
    MORIX_REQUIRE_COMPUTE();
    ComputeProgramHandle program = MakeKernel("layout(local_size_x = 1) in;\n"
                                              "layout(std140) uniform First { vec4 a; };\n"
                                              "layout(std140) uniform Second { vec4 b; float c; };\n"
                                              "layout(std430, binding = 0) buffer Out { vec4 outs[]; };\n"
                                              "void main() { outs[0] = a; outs[1] = b; outs[2] = vec4(c); }\n");
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> constantBuffers;
    dynamic_array<ComputeShaderParam> loose;
    m_Device->ApplyComputeProgramResources(program, kernel, constantBuffers, loose, false);
    ASSERT_EQ(constantBuffers.size(), 2u);
    ASSERT_EQ(kernel.cbs.size(), 2u);
    // Finds a block by name and returns its bind point. The constant buffer list and kernel.cbs
    // are parallel, so one index serves both, and the name ids are compared to hold that up.
    auto bindPointOf = [&](const char* name) {
        for (size_t i = 0; i < constantBuffers.size(); ++i)
            if (std::strcmp(constantBuffers[i].name.GetName(), name) == 0)
            {
                EXPECT_EQ(kernel.cbs[i].name.GetId(), constantBuffers[i].name.GetId());
                EXPECT_EQ(kernel.cbs[i].generatedName.GetId(), -1);
                const bool second = std::strcmp(name, "Second") == 0;
                // Second needs 16 bytes for b and 4 for c. A driver may report the padded std140
                // size of 32, hence the lower bound instead of equality.
                EXPECT_GE(constantBuffers[i].byteSize, second ? 20 : 16);
                EXPECT_EQ(constantBuffers[i].params.size(), second ? 2u : 1u);
                return kernel.cbs[i].bindPoint;
            }
        ADD_FAILURE() << name;
        return -1;
    };

    // Entry 32 shares bit 0 of the dirty mask with entry 0; the entries between bind nothing.
    constexpr int kCount = 33;
    uint32_t sizes[kCount], offsets[kCount];
    int bindPoints[kCount];
    ConstantBufferHandle handles[kCount];
    for (int i = 0; i < kCount; ++i)
    {
        sizes[i] = 32;
        offsets[i] = 0;
        // -1 leaves an entry unbound. Those buffers are still created, as the check of the handles
        // shows.
        bindPoints[i] = -1;
    }
    bindPoints[0] = bindPointOf("First");
    bindPoints[32] = bindPointOf("Second");
    // Offsets are in bytes: Second's data starts at float 8 of the block, First's at float 0.
    offsets[32] = 32;
    m_Device->CreateComputeConstantBuffers(kCount, sizes, handles);
    for (int i = 0; i < kCount; ++i)
        ASSERT_NE(handles[i].object, 0u);
    // By entry: First gets a = 1, 2, 3, 4 from the start, Second gets b = 5, 6, 7, 8 and c = 9
    // from byte 32. The other zeros fill the 32 bytes of each entry.
    float block[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 0, 0, 0};
    GfxBuffer* outs = MakeBuffer(kTargetRaw, 48, 16);
    // The mask has one bit for every 32nd entry, so the value 1 uploads entry 0 and entry 32
    // alike.
    m_Device->UpdateComputeConstantBuffers(kCount, handles, 1u, reinterpret_cast<const uint8_t*>(block), sizes, offsets, bindPoints);
    Dispatch(program, DispatchResources().Out(outs, 0), 1);
    // The ninth float is the first component of the vec4 that repeats c.
    EXPECT_EQ(Read<float>(outs, 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Not dirty: the buffers keep what they had although the block changed.
    const GLuint usedName = m_Device->GetCompute().FindConstantBuffer(handles[0])->GetName();
    block[0] = 50;
    block[8] = 60;
    // With no bit set nothing is uploaded, but the call still has its use: the buffers are bound
    // for the dispatch that follows.
    m_Device->UpdateComputeConstantBuffers(kCount, handles, 0u, reinterpret_cast<const uint8_t*>(block), sizes, offsets, bindPoints);
    Dispatch(program, DispatchResources().Out(outs, 0), 1);
    EXPECT_EQ(Read<float>(outs, 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m_Device->GetCompute().FindConstantBuffer(handles[0])->GetName(), usedName);
    // Dirty while the GPU may still read: another buffer takes the upload.
    m_Device->UpdateComputeConstantBuffers(kCount, handles, 1u, reinterpret_cast<const uint8_t*>(block), sizes, offsets, bindPoints);
    // The handle stays the same while the GL buffer behind it changes. Code must therefore ask for
    // the name by handle each time and not keep it.
    EXPECT_NE(m_Device->GetCompute().FindConstantBuffer(handles[0])->GetName(), usedName);
    Dispatch(program, DispatchResources().Out(outs, 0), 1);
    EXPECT_EQ(Read<float>(outs, 9), (std::vector<float>{50, 2, 3, 4, 60, 6, 7, 8, 9}));
    // Destroying sets the handles to 0, so a copy is kept to ask afterwards whether the record is
    // gone.
    const ConstantBufferHandle first = handles[0];
    m_Device->DestroyComputeConstantBuffers(kCount, handles);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(handles[i].object, 0u);
    EXPECT_EQ(m_Device->GetCompute().FindConstantBuffer(first), nullptr);
}

TEST_F(ComputeOnGLTest, RebindingUpdatesBindingsByNameAndDropsBuffersNoLongerReflected)
{
    MORIX_REQUIRE_COMPUTE();
    ComputeProgramHandle program = MakeKernel("layout(local_size_x = 1) in;\n"
                                              "layout(std430, binding = 3) readonly buffer Source { uint source[]; };\n"
                                              "layout(std430, binding = 5) buffer Target { uint target[]; };\n"
                                              "void main() { target[0] = source[0]; }\n");
    // A stored table from another build of the kernel.
    ComputeShaderKernel kernel;
    // Three entries for the three cases: Source has a high half to be kept, Target a plain binding
    // to be replaced, and Gone names a block that the program does not have.
    ComputeShaderResource gone, source, target;
    gone.name.SetName("Gone");
    gone.bindPoint = 1;
    source.name.SetName("Source");
    source.bindPoint = 0x10009;
    target.name.SetName("Target");
    target.bindPoint = 9;
    kernel.inBuffers.push_back(source);
    kernel.inBuffers.push_back(gone);
    kernel.outBuffers.push_back(target);
    dynamic_array<ComputeShaderCB> buffers;
    dynamic_array<ComputeShaderParam> loose;
    // With true the given table is adapted: entries are matched by name and take the program's
    // binding, so Source goes from 9 to 3 and Target from 9 to 5 in the low bits.
    m_Device->ApplyComputeProgramResources(program, kernel, buffers, loose, true);
    // One input is left of two, Gone having been removed. A binding left in place for it would
    // claim point 1 for a buffer the kernel never reads.
    ASSERT_EQ(kernel.inBuffers.size(), 1u);
    EXPECT_STREQ(kernel.inBuffers[0].name.GetName(), "Source");
    EXPECT_EQ(kernel.inBuffers[0].bindPoint, 0x10003) << "the low 16 bits take the new binding";
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 5);
}

TEST_F(ComputeOnGLTest, TextsThatDoNotCompileOrLinkMakeNoProgram)
{
    // There is no skip in this test, as it also covers levels without compute, where even a valid
    // text must give a handle of 0. The expectations compare with m_HasCompute for that reason.
    test::LogCapture log;
    const std::string broken = ComputePrologue() + "layout(local_size_x = 1) in;\nvoid main() { undefined = 1; }\n";
    ComputeProgramHandle program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken.c_str()), broken.size());
    EXPECT_EQ(program.object, 0u);
    // Compiles, since a shader may lack main as long as it is not linked, and so reaches the link
    // step that the broken text does not get to.
    const std::string noMain = ComputePrologue() + "layout(local_size_x = 1) in;\nvoid helper() {}\n";
    program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(noMain.c_str()), noMain.size());
    EXPECT_EQ(program.object, 0u);
    // Without compute neither step is tried, so the message must be missing there.
    EXPECT_EQ(log.Contains("ERROR: Unable to link compute shader!"), m_HasCompute);
    const std::vector<std::string> messages = log.Messages();
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i] == "ERROR: Unable to link compute shader!")
        {
            // Guards the access to the message before this one.
            ASSERT_GT(i, 0u);
            EXPECT_NE(messages[i - 1].find("GLSL link error"), std::string::npos) << "the link log comes first";
        }
    const std::string valid = ComputePrologue() + "layout(local_size_x = 1) in;\nvoid main() {}\n";
    program = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(valid.c_str()), valid.size());
    EXPECT_EQ(program.object != 0, m_HasCompute);
    // On levels without compute this destroys a handle of 0, which has to be accepted as well.
    m_Device->DestroyComputeProgram(program);
    EXPECT_EQ(program.object, 0u);
    // Starts with a value other than 0, so that the check below shows the call itself reset the
    // handle.
    ConstantBufferHandle handle{99};
    const uint32_t size = 16;
    m_Device->CreateComputeConstantBuffers(1, &size, &handle);
    EXPECT_EQ(handle.object != 0, m_HasCompute) << "no constant buffers without compute";
    m_Device->DestroyComputeConstantBuffers(1, &handle);
}

TEST_F(ComputeOnGLTest, BuffersReadAndWrittenThroughTheirTextureBufferView)
{
    MORIX_REQUIRE_COMPUTE();
    if (!GLCaps().hasTextureBuffer)
        GTEST_SKIP() << "no texture buffers at this level";
    // The kernels are ES 3.1 texts, where texture buffers are an extension.
    std::string extension;
    if (Level().es)
    {
        // ES 3.1 has texture buffers in the shading language only through this extension, so the
        // capability checked above is not enough by itself.
        if (!Api().HasExtension("GL_OES_texture_buffer"))
            GTEST_SKIP() << "no texture buffers in ES 3.1 shaders";
        extension = "#extension GL_OES_texture_buffer : require\n";
    }
    ComputeProgramHandle program = MakeKernel("layout(local_size_x = 16) in;\n"
                                              "uniform highp samplerBuffer source;\n"
                                              "layout(r32f, binding = 2) writeonly uniform highp imageBuffer target;\n"
                                              "void main() {\n"
                                              "    int i = int(gl_GlobalInvocationID.x);\n"
                                              "    imageStore(target, i, vec4(texelFetch(source, i).x * 2.0 + 1.0));\n"
                                              "}\n",
                                              extension);
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> buffers;
    dynamic_array<ComputeShaderParam> loose;
    m_Device->ApplyComputeProgramResources(program, kernel, buffers, loose, false);
    ASSERT_EQ(kernel.inBuffers.size(), 1u);
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    // The top bit of an input's bind point says texture unit, the low bits which one. In an
    // output, 0x40000000 marks an image of a buffer, unlike the 0x80000000 that Image uses for a
    // texture.
    EXPECT_EQ(uint32_t(kernel.inBuffers[0].bindPoint), 0x80000000u) << "read on texture unit 0";
    EXPECT_EQ(uint32_t(kernel.outBuffers[0].bindPoint), 0x40000002u) << "an image of a buffer on unit 2";

    std::vector<float> values(64);
    // Halves are exact in a float, and so is what doubling and adding one makes of them, which
    // allows exact comparisons at the end.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.5f - 3.0f;
    GfxBuffer* first = MakeBuffer(kTargetRaw, 64 * 4, 4);
    GfxBuffer* second = MakeBuffer(kTargetRaw, 64 * 4, 4);
    GfxBuffer* third = MakeBuffer(kTargetRaw, 64 * 4, 4);
    // A size of 0 writes the whole buffer, as the 64 values read back through the kernel show.
    m_Device->SetComputeBufferData(first, values.data(), 0, 0);
    const uint32_t input = uint32_t(kernel.inBuffers[0].bindPoint), output = uint32_t(kernel.outBuffers[0].bindPoint);
    Dispatch(program, DispatchResources().In(first, input).Out(second, output), 4);
    // Read after the dispatch, because binding the buffer as an image is what creates the view.
    const TextureID view = GetComputeRecord(second)->textureView;
    EXPECT_NE(view, 0u);
    // What the image wrote is read through the texture unit: both kinds of barrier, in one call.
    m_Barriers.clear();
    Dispatch(program, DispatchResources().In(second, input).Out(third, output), 4);
    // 0x8 is GL's texture fetch bit. The read through the unit also depends on the storage bit
    // here, and the vector comparison demands one call with both.
    EXPECT_EQ(m_Barriers, std::vector<GLbitfield>{0x8 | kStorageBarrier});
    EXPECT_EQ(GetComputeRecord(second)->textureView, view) << "the view is made once";
    const std::vector<float> once = Read<float>(second, 64), twice = Read<float>(third, 64);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Element 10 starts as 2, becomes 5 in second and 11 in third.
        ASSERT_EQ(once[i], values[i] * 2.0f + 1.0f) << i;
        ASSERT_EQ(twice[i], (values[i] * 2.0f + 1.0f) * 2.0f + 1.0f) << i;
    }
}

TEST_F(ComputeOnGLTest, DataOperationsOutsideTheBufferAreRefused)
{
    MORIX_REQUIRE_COMPUTE();
    std::vector<uint32_t> words(64);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i * 11);
    GfxBuffer* buffer = MakeBuffer(kTargetAppend, 64 * 4, 4);
    m_Device->SetComputeBufferData(buffer, words.data(), 0, 0);
    const uint32_t junk[4] = {1, 2, 3, 4};
    {
        test::LogCapture log;
        // The end, offset plus size, wraps round to 5 and would look as if it were inside the 256
        // bytes. The check must therefore not rest on the plain sum.
        m_Device->SetComputeBufferData(buffer, junk, 8, SIZE_MAX - 2); // wraps in 64 bits
        // Starts inside at byte 244 but ends at 260, 4 bytes past the end. Such a write is refused
        // whole, not cut short.
        m_Device->SetComputeBufferData(buffer, junk, 16, 256 - 12);
        std::vector<uint32_t> out(4, 7);
        m_Device->GetComputeBufferData(buffer, out.data(), 16, 250);
        EXPECT_EQ(out, (std::vector<uint32_t>{7, 7, 7, 7})) << "nothing was read";
        // One message for each of the three refused calls.
        EXPECT_EQ(log.Records().size(), 3u);
    }
    EXPECT_EQ(Read<uint32_t>(buffer, 64), words);
    // A part of the buffer is written in place; the rest stays.
    m_Device->SetComputeBufferData(buffer, junk, 16, 256 - 16);
    // The last 16 bytes end exactly at the buffer's end, which is allowed: words 60 to 63 change
    // and the 60 before them do not.
    const std::vector<uint32_t> after = Read<uint32_t>(buffer, 64);
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + 60), std::vector<uint32_t>(words.begin(), words.begin() + 60));
    EXPECT_EQ(std::vector<uint32_t>(after.begin() + 60, after.end()), (std::vector<uint32_t>{1, 2, 3, 4}));

    // A count copied past the destination's end is refused.
    ComputeProgramHandle program = MakeKernel("layout(local_size_x = 4) in;\n"
                                              "layout(binding = 0, offset = 0) uniform atomic_uint Items_counter;\n"
                                              "void main() { atomicCounterIncrement(Items_counter); }\n");
    // kComputeBindNothing gives the buffer no storage binding while its counter is still bound, at
    // binding 0 and offset 0. The 4 invocations bring the count from 0 to 4.
    Dispatch(program, DispatchResources().In(buffer, kComputeBindNothing, {0, 0}), 1);
    GfxBuffer* target = MakeBuffer(kTargetRaw, 16, 4);
    {
        test::LogCapture log;
        // The count takes 4 bytes: from 13 it would end at 17 of 16 bytes, while from 12 it just
        // fits.
        m_Device->CopyComputeBufferCount(buffer, target, 13);
        EXPECT_TRUE(log.Contains("CopyComputeBufferCount"));
    }
    EXPECT_EQ(Read<uint32_t>(target, 4), (std::vector<uint32_t>{0, 0, 0, 0}));
    m_Device->CopyComputeBufferCount(buffer, target, 12);
    EXPECT_EQ(Read<uint32_t>(target, 4), (std::vector<uint32_t>{0, 0, 0, 4})) << "a counter-only binding counts";
}

// ---- Compute skinning: the device layer's SkinOnGpuCompute through hooks that stand in for the
// built-in skinning compute shader, with kernels written here for each channel set and bone
// count, dispatched on this device.

// Weights then indices per vertex (the index alone for one bone); bone matrices as 4x4
// column-major; vertices of position, then normal and tangent where skinned.
std::string SkinningKernelText(const std::string& prologue, uint32_t bones, bool normals, bool tangents)
{
    // Floats per vertex: 3 for a position, 6 with normals, 7 with tangents and 10 with both. A
    // tangent has a fourth component beside its direction.
    const uint32_t stride = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
    std::string text = prologue;
    // Group counts are rounded up, so the last group has invocations beyond the last vertex. The
    // early return keeps them from reading and writing outside the buffers.
    text += "layout(local_size_x = 64) in;\nuniform uint g_VertCount;\n"
            "layout(std430, binding = 0) readonly buffer g_mBones { mat4 bones[]; };\n"
            "layout(std430, binding = 1) readonly buffer g_SourceVBO { float source[]; };\n"
            "layout(std430, binding = 2) readonly buffer g_SourceSkin { uint skin[]; };\n"
            "layout(std430, binding = 3) writeonly buffer g_MeshVertsOut { float target[]; };\n"
            "void main() {\n"
            "    uint v = gl_GlobalInvocationID.x;\n"
            "    if (v >= g_VertCount) return;\n";
    if (bones == 1)
        text += "    mat4 m = bones[skin[v]];\n";
    else
    {
        // With 4 bones a vertex takes 8 words: weight k of vertex v is at v * 8 + k and its bone
        // index at v * 8 + 4 + k. Weights are float bits in a uint buffer, hence uintBitsToFloat.
        const std::string n = std::to_string(bones), skinStride = std::to_string(bones * 2);
        text += "    mat4 m = mat4(0.0);\n"
                "    for (uint k = 0u; k < " +
                n +
                "u; ++k)\n"
                "        m += bones[skin[v * " +
                skinStride + "u + " + n + "u + k]] * uintBitsToFloat(skin[v * " + skinStride + "u + k]);\n";
    }
    text += "    uint at = v * " + std::to_string(stride) +
            "u;\n"
            "    vec3 p = (m * vec4(source[at], source[at + 1u], source[at + 2u], 1.0)).xyz;\n"
            "    target[at] = p.x; target[at + 1u] = p.y; target[at + 2u] = p.z;\n";
    // Float offset of the next direction in the vertex. It is also part of the variable's name in
    // the text, d3 or d6, so the two directions do not clash.
    uint32_t next = 3;
    for (bool present : {normals, tangents})
    {
        if (!present)
            continue;
        const std::string o = std::to_string(next);
        // The fourth component is 0 here and 1 for the position, so directions are turned and
        // scaled but not moved by the matrix.
        text += "    vec3 d" + o + " = (m * vec4(source[at + " + o + "u], source[at + " + o + "u + 1u], source[at + " + o +
                "u + 2u], 0.0)).xyz;\n"
                "    target[at + " +
                o + "u] = d" + o + ".x; target[at + " + o + "u + 1u] = d" + o + ".y; target[at + " + o + "u + 2u] = d" + o + ".z;\n";
        next += 3;
    }
    // The tangent's last component is copied as it is. next then stands at 6 without normals or 9
    // with them, the last float of the vertex in both cases.
    if (tangents)
        text += "    target[at + " + std::to_string(next) + "u] = source[at + " + std::to_string(next) + "u];\n";
    text += "}\n";
    return text;
}

// The skinning shader as the hooks see it: one program per kernel index with its tables, and
// the buffers bound to each kernel by property name.
struct TestSkinningShader
{
    GfxDeviceGLES* device = nullptr;
    // 12 kernels: three bone counts, each with four combinations of normals and tangents. The same
    // index is used in all the arrays here.
    ComputeProgramHandle programs[12];
    ComputeShaderKernel kernels[12];
    dynamic_array<ComputeShaderCB> constantBuffers;
    dynamic_array<ComputeShaderParam> looseParams[12];
    // Keyed by the name's id, which is how the hook receives it. The binding points are known only
    // to the reflected tables and are looked up at the dispatch.
    std::map<int32_t, GfxBuffer*> bound[12];
    // How often and how wide the device layer dispatched, for the test to check.
    int dispatches = 0;
    int groupsX = 0;
};
// The load hook takes no argument, so it gets the shader from here. Null outside the skinning
// test.
TestSkinningShader* g_SkinningShader = nullptr;

// The device layer only passes this pointer back to the hooks, so it can be any type under the
// cast. The hooks below turn it back into a TestSkinningShader.
ComputeSkinningShader* LoadTestSkinningShader() { return reinterpret_cast<ComputeSkinningShader*>(g_SkinningShader); }
void SetTestSkinningValue(ComputeSkinningShader* shader, int32_t name, size_t size, const void* data)
{
    TestSkinningShader& s = *reinterpret_cast<TestSkinningShader*>(shader);
    // The hook names a value but no kernel, while a GL uniform belongs to one program. The value
    // is therefore set in each program that has a parameter of that name.
    for (int k = 0; k < 12; ++k)
        for (const ComputeShaderParam& param : s.looseParams[k])
            if (param.name.GetId() == name)
                s.device->SetComputeUniform(s.programs[k], param, size, data);
}
void SetTestSkinningBuffer(ComputeSkinningShader* shader, int kernel, int32_t name, GfxBuffer* buffer)
{
    // Only noted here. The binding happens at the dispatch, so the buffers of a kernel may be set
    // in any order before it.
    reinterpret_cast<TestSkinningShader*>(shader)->bound[kernel][name] = buffer;
}
void DispatchTestSkinningKernel(ComputeSkinningShader* shader, int kernel, int x, int y, int z)
{
    TestSkinningShader& s = *reinterpret_cast<TestSkinningShader*>(shader);
    DispatchResources resources;
    // Joins the reflected bind points with the buffers set by name. A name that was never set
    // yields null from the map, which In and Out turn into id 0.
    for (const ComputeShaderResource& input : s.kernels[kernel].inBuffers)
        resources.In(s.bound[kernel][input.name.GetId()], uint32_t(input.bindPoint), input.counter);
    for (const ComputeShaderResource& output : s.kernels[kernel].outBuffers)
        resources.Out(s.bound[kernel][output.name.GetId()], uint32_t(output.bindPoint), output.counter);
    s.device->UpdateComputeResources(resources.Get());
    s.device->DispatchComputeProgram(s.programs[kernel], x, y, z);
    ++s.dispatches;
    s.groupsX = x;
}

TEST_F(ComputeOnGLTest, ComputeSkinningThroughTheDeviceLayerMatchesCpuSkinning)
{
    MORIX_REQUIRE_COMPUTE();
    TestSkinningShader shader;
    shader.device = m_Device;
    for (uint32_t bones : {1u, 2u, 4u})
        for (bool normals : {false, true})
            for (bool tangents : {false, true})
            {
                const uint32_t mask =
                    kShaderChannelMaskVertex | (normals ? kShaderChannelMaskNormal : 0u) | (tangents ? kShaderChannelMaskTangent : 0u);
                // Maps a channel mask and bone count to an index. Both loops of this test ask for
                // the same combinations, so each finds the kernel that was written for it.
                const int kernel = GetComputeSkinningKernel(mask, bones);
                ASSERT_GE(kernel, 0);
                ASSERT_LT(kernel, 12);
                shader.programs[kernel] = MakeKernel(SkinningKernelText("", bones, normals, tangents));
                // The reflected table of each kernel is needed before any hook runs, as the hooks
                // find uniforms and bind points through it.
                m_Device->ApplyComputeProgramResources(shader.programs[kernel], shader.kernels[kernel], shader.constantBuffers,
                                                       shader.looseParams[kernel], false);
            }
    g_SkinningShader = &shader;
    GfxComputeSkinningHooks hooks;
    hooks.LoadSkinningShader = &LoadTestSkinningShader;
    hooks.SetValueParam = &SetTestSkinningValue;
    hooks.SetBufferParam = &SetTestSkinningBuffer;
    hooks.DispatchKernel = &DispatchTestSkinningKernel;
    SetGfxComputeSkinningHooks(&hooks);

    // 130 is no multiple of 64, so the last of the three groups has only 2 vertices to do and the
    // rest of its invocations must return.
    constexpr uint32_t kVertices = 130, kBones = 12;
    uint32_t seed = 99;
    // A small generator with a fixed seed, so every run sees the same data. The upper 24 bits
    // divided by 2 to the 23rd, less 1, give values from -1 up to but not including 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(double(seed >> 8) / double(1u << 23) - 1.0);
    };
    std::vector<Matrix4x4f> matrices(kBones);
    for (Matrix4x4f& m : matrices)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = next() * 2.0f;
        // In column-major order these four are the bottom row. Set to 0, 0, 0, 1 they make the
        // matrix affine, so w stays 1 for positions and needs no division.
        m[3] = m[7] = m[11] = 0.0f;
        m[15] = 1.0f;
    }
    GfxBuffer* boneBuffer = MakeBuffer(kTargetRaw, kBones * 64, 64);
    SkinBonePoses poses;
    poses.matrices = matrices.data();
    poses.boneCount = kBones;
    // The poses are uploaded once and shared by all twelve combinations.
    m_Device->UpdateSkinBonePosesCompute(boneBuffer, &poses);

    for (uint32_t bones : {1u, 2u, 4u})
        for (bool normals : {false, true})
            for (bool tangents : {false, true})
            {
                SCOPED_TRACE(std::to_string(bones) + " bones, normals " + std::to_string(normals) + ", tangents " +
                             std::to_string(tangents));
                const uint32_t stride = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
                std::vector<float> source(size_t(kVertices) * stride);
                for (float& f : source)
                    f = next() * 3.0f;
                const uint32_t skinWords = bones == 1 ? 1 : bones * 2;
                std::vector<uint32_t> skin(size_t(kVertices) * skinWords);
                // The CPU's blended matrix of each vertex, kept in double so that its rounding
                // does not add to the error being measured.
                std::vector<double> blended(size_t(kVertices) * 16, 0.0);
                for (uint32_t v = 0; v < kVertices; ++v)
                {
                    float weights[4] = {1, 0, 0, 0};
                    if (bones > 1)
                    {
                        float sum = 0;
                        for (uint32_t k = 0; k < bones; ++k)
                            sum += weights[k] = next() + 1.5f;
                        for (uint32_t k = 0; k < bones; ++k)
                            weights[k] /= sum;
                    }
                    for (uint32_t k = 0; k < bones; ++k)
                    {
                        // Steps of 3 give up to four different bones for one vertex: vertex 7 uses
                        // 11, 2, 5 and 8 out of 12.
                        const uint32_t index = (v * 5 + k * 3) % kBones;
                        if (bones == 1)
                            skin[v] = index;
                        else
                        {
                            // Copied as bits, not converted, to match uintBitsToFloat in the
                            // kernel. The layout is the one SkinningKernelText reads, weights
                            // first and then indices.
                            std::memcpy(&skin[size_t(v) * skinWords + k], &weights[k], 4);
                            skin[size_t(v) * skinWords + bones + k] = index;
                        }
                        for (int i = 0; i < 16; ++i)
                            blended[size_t(v) * 16 + size_t(i)] += double(weights[k]) * matrices[index][i];
                    }
                }
                // Vertex and skin strides are passed in bytes, 4 per float or word. The output has
                // the same size and layout as the source.
                GfxBuffer* sourceBuffer = MakeBuffer(kBufferTargetVertex | 0x04, source.size() * 4, int(stride * 4), source.data());
                GfxBuffer* skinBuffer = MakeBuffer(0x04, skin.size() * 4, int(skinWords * 4), skin.data());
                GfxBuffer* output = MakeBuffer(kBufferTargetVertex | 0x04, source.size() * 4, int(stride * 4));
                SkinOnGpuRecord record;
                record.sourceBuffer = sourceBuffer;
                record.destinationBuffer = output;
                record.boneBuffer = boneBuffer;
                record.skinBuffer = skinBuffer;
                record.vertexCount = kVertices;
                record.bonesPerVertex = bones;
                record.channelMask =
                    kShaderChannelMaskVertex | (normals ? kShaderChannelMaskNormal : 0u) | (tangents ? kShaderChannelMaskTangent : 0u);
                const int before = shader.dispatches;
                // From here the device layer picks the kernel and calls the hooks with names,
                // buffers and group counts.
                m_Device->SkinOnGpuCompute(record);
                // Checked before the results, so that a call that did nothing is reported as such
                // and not as wrong vertices.
                ASSERT_EQ(shader.dispatches, before + 1);
                EXPECT_EQ(shader.groupsX, 3) << "130 vertices in groups of 64";
                const std::vector<float> skinned = Read<float>(output, source.size());
                for (uint32_t v = 0; v < kVertices; ++v)
                {
                    const double* m = &blended[size_t(v) * 16];
                    const float* in = &source[size_t(v) * stride];
                    std::vector<double> expected;
                    for (int r = 0; r < 3; ++r)
                        expected.push_back(m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r]);
                    // A direction at float 3 is the normal, or the tangent if there are no
                    // normals. One at float 6 exists only when both are present.
                    for (uint32_t at : {3u, 6u})
                        if ((at == 3 && (normals || tangents)) || (at == 6 && normals && tangents))
                            for (int r = 0; r < 3; ++r)
                                expected.push_back(m[r] * in[at] + m[4 + r] * in[at + 1] + m[8 + r] * in[at + 2]);
                    if (tangents)
                        expected.push_back(in[stride - 1]);
                    ASSERT_EQ(expected.size(), stride);
                    for (uint32_t k = 0; k < stride; ++k)
                        ASSERT_NEAR(skinned[size_t(v) * stride + k], expected[k], 1e-5 * std::max(1.0, std::fabs(expected[k])))
                            << "vertex " << v << " component " << k;
                }
            }
    SetGfxComputeSkinningHooks(nullptr);
    g_SkinningShader = nullptr;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
