// ComputeShader on a recording device: the variant each device kind and OpenGL level takes, the
// calls and tables of a kernel build, constants written into the block and uploaded by the
// dispatches of the kernels that bind them, texture and buffer bindings, the dispatch's checks
// in their order, and the asset data the tables cannot hold.
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ComputeSpyDevice;
using test::ConstantBuffer;
using test::Kernel;
using test::MakeComputeShader;
using test::Param;
using test::Resource;
using test::ScopedComputeDevice;
using test::Variant;

// Renderer numbers as an asset's variants store them. In the cases below an OpenGLCore device
// matches kCore, OpenGLES3x matches kES3 and Vulkan matches kVulkan.
constexpr int32_t kCore = 17;
constexpr int32_t kES3 = 11;
constexpr int32_t kVulkan = 21;

// Reduces the captured records to their text, so that one comparison checks the wording, the count
// and the order of the messages together.
std::vector<std::string> Messages(const test::LogCapture& log)
{
    std::vector<std::string> messages;
    for (const test::CapturedRecord& record : log.Records())
        messages.push_back(record.message);
    return messages;
}

TEST(ComputeShaderClass, IsClass72OfTheCoreModule)
{
    const TypeRecord* type = FindTypeByName("ComputeShader");
    ASSERT_NE(type, nullptr);
    // Compares the pointers themselves: the lookup by name has to reach the very record the class
    // hands out, not an equal copy of it.
    EXPECT_EQ(type, ComputeShader::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 72);
    EXPECT_STREQ(type->module, "Core");
    EXPECT_EQ(type->base, NamedObject::GetStaticTypeRecord());
}

// ---- Variants.

struct VariantCase
{
    // The device kind and the OpenGL level in force while the variant is chosen.
    GfxDeviceRenderer device;
    int32_t level;
    // The asset's variants as pairs of renderer number and level, in stored order. The order
    // matters because ties go to the earlier entry.
    std::vector<std::pair<int32_t, int32_t>> stored;
    // The index of the variant taken; stored.size() for an appended one.
    size_t expected;
    // Renderer number and level the new variant must carry; read only when expected equals
    // stored.size(), so the other rows leave it empty.
    std::pair<int32_t, int32_t> appended;
};

TEST(ComputeShaderVariants, EachDeviceTakesItsVariant)
{
    // Worked through: at level 10, variants 5 and 8 are both below and 8 is nearer, giving index
    // 1. At level 6 the 8 is too high and 5 is taken, giving index 0. At level 6 with only an 8
    // stored nothing fits, so an empty variant {17, 6} is added behind it at index 1.
    const VariantCase cases[] = {
        // The exact level, else the highest below it within the family.
        {GfxDeviceRenderer::OpenGLCore, 10, {{kCore, 5}, {kCore, 8}}, 1, {}},
        {GfxDeviceRenderer::OpenGLCore, 6, {{kCore, 5}, {kCore, 8}}, 0, {}},
        {GfxDeviceRenderer::OpenGLCore, 8, {{kCore, 5}, {kCore, 8}}, 1, {}},
        {GfxDeviceRenderer::OpenGLCore, 8, {{kCore, 8}, {kCore, 5}}, 0, {}},
        // Nothing at or below: a new empty variant of the device's kind and level.
        {GfxDeviceRenderer::OpenGLCore, 6, {{kCore, 8}}, 1, {kCore, 6}},
        // The same pair twice: the first.
        {GfxDeviceRenderer::OpenGLCore, 8, {{kCore, 8}, {kCore, 8}}, 0, {}},
        // Of two below on the same level, the earlier; a higher one later wins.
        {GfxDeviceRenderer::OpenGLCore, 12, {{kCore, 6}, {kCore, 6}}, 0, {}},
        {GfxDeviceRenderer::OpenGLCore, 12, {{kCore, 6}, {kCore, 6}, {kCore, 9}}, 2, {}},
        // Levels of the other family do not count, nor other kinds.
        {GfxDeviceRenderer::OpenGLCore, 7, {{kCore, 3}, {kES3, 6}}, 2, {kCore, 7}},
        {GfxDeviceRenderer::OpenGLES3x, 3, {{kES3, 2}, {kES3, 5}, {kES3, 1}}, 0, {}},
        {GfxDeviceRenderer::OpenGLES3x, 4, {{kES3, 5}, {kCore, 3}}, 2, {kES3, 4}},
        // Other kinds take their first variant, whatever the level.
        {GfxDeviceRenderer::Vulkan, 9, {{kCore, 9}, {kVulkan, 3}, {kVulkan, 9}}, 1, {}},
        {GfxDeviceRenderer::Null, 9, {{kCore, 9}}, 1, {4, 0}},
    };
    for (const VariantCase& c : cases)
    {
        // Each case gets a new device, scope and shader, so a variant appended in one case cannot
        // be found by the next. The scope is declared after the device it points to and therefore
        // ends before it.
        ComputeSpyDevice device(c.device);
        ScopedComputeDevice scope(&device, true, c.level);
        std::vector<ComputeShaderVariant> variants;
        for (const auto& [renderer, level] : c.stored)
            variants.push_back(Variant(renderer, level));
        test::ComputeShaderPointer shader = MakeComputeShader("Variants", variants);
        // The choice may append to the variant list and so move its storage. The address is
        // therefore taken first and data() read afterwards, which keeps both pointers of the
        // subtraction in the same array.
        const ComputeShaderVariant* chosen = &shader->GetCurrentVariant();
        const size_t index = size_t(chosen - shader->GetVariants().data());
        EXPECT_EQ(index, c.expected) << int(c.device) << " at level " << c.level;
        // An index one past the stored variants marks a case in which nothing fitted and a variant
        // had to be appended.
        if (c.expected == c.stored.size())
        {
            ASSERT_EQ(shader->GetVariants().size(), c.stored.size() + 1);
            EXPECT_EQ(chosen->targetRenderer, c.appended.first);
            EXPECT_EQ(chosen->targetLevel, c.appended.second);
            EXPECT_TRUE(chosen->kernels.empty());
            // Asking again must return the variant just added. Without a match on the second call
            // the list would grow by one with each request.
            EXPECT_EQ(&shader->GetCurrentVariant(), &shader->GetVariants().back()) << "the appended variant is found again";
            EXPECT_EQ(shader->GetVariants().size(), c.stored.size() + 1);
        }
        else
            EXPECT_EQ(shader->GetVariants().size(), c.stored.size());
    }
}

// A pair named outright gets no fallback to a lower level, unlike the choice made for the current
// device.
TEST(ComputeShaderVariants, AnExplicitOpenGLPairMustMatchExactly)
{
    ComputeSpyDevice device(GfxDeviceRenderer::OpenGLCore);
    ScopedComputeDevice scope(&device, true, 10);
    test::ComputeShaderPointer shader = MakeComputeShader("Explicit", {Variant(kCore, 5), Variant(kCore, 8), Variant(kVulkan, 2)});
    EXPECT_EQ(&shader->FindVariant(kCore, 8), &shader->GetVariants()[1]);
    EXPECT_EQ(&shader->FindVariant(kVulkan, 7), &shader->GetVariants()[2]) << "the level of another kind is not looked at";
    // With the current-renderer number the level argument 0 is not used: the device runs at level
    // 10, so the highest variant not above it is level 8 at index 1.
    EXPECT_EQ(&shader->FindVariant(kComputeVariantCurrentRenderer, 0), &shader->GetVariants()[1]) << "24: the device's choice";
    // Level 5 lies below 7 and would serve the device's own choice, but an explicit pair does not
    // settle for it and a fourth variant is added. The reference points into the variant list, so
    // it holds only until the list next grows.
    ComputeShaderVariant& appended = shader->FindVariant(kCore, 7);
    ASSERT_EQ(shader->GetVariants().size(), 4u);
    EXPECT_EQ(&appended, &shader->GetVariants()[3]);
    EXPECT_EQ(appended.targetLevel, 7);
}

// ---- Building.

// Two kernels on a Vulkan device (which keeps the stored constant buffers): every table as the
// stored lists say, the calls in order.
class ComputeShaderBuild : public testing::Test
{
protected:
    // Only prepares the shader; each test calls AwakeFromLoad itself, since the build is what it
    // observes.
    void SetUp() override
    {
        // The three bytes are the kernel's code, and their number returns as the size in
        // CreateComputeProgram(ptr, 3).
        ComputeShaderKernel first = Kernel("First", {9, 8, 7});
        first.cbs.push_back(Resource("Globals", 3));
        // No constant buffer of the variant has this name, so its bind point 5 must not turn up
        // anywhere in the kernel's table.
        first.cbs.push_back(Resource("Missing", 5));
        first.textures.push_back(Resource("_Input", 2));
        // The same texture name at a second bind point. Both entries get their own slot in the
        // table rather than being merged.
        first.textures.push_back(Resource("_Input", 6));
        ComputeShaderBuiltinSampler sampler;
        sampler.sampler = 0x21;
        sampler.bindPoint = 4;
        first.builtinSamplers.push_back(sampler);
        // The last two arguments are the counter's bind point 7 and offset 12, which the build
        // packs into one 64-bit value.
        first.inBuffers.push_back(Resource("Points", 1, 7, 12));
        // A bind point stored with its top bit set, to show that the build drops the bit, and a
        // counter bind point of -1, to show how that is packed.
        first.outBuffers.push_back(Resource("Result", int32_t(0x80000005u), -1, 0));
        first.outBuffers.push_back(Resource("Result", 9));
        first.threadGroupSize[0] = 64;
        first.threadGroupSize[1] = 2;
        first.threadGroupSize[2] = 1;
        ComputeShaderKernel second = Kernel("Second");
        second.cbs.push_back(Resource("Extra", 0));
        m_Shader = MakeComputeShader("Blur", {Variant(kVulkan, 0, {first, second},
                                                      {ConstantBuffer("Globals", 48, {Param("scale", 0, 0, 1, 1), Param("tint", 16)}),
                                                       ConstantBuffer("Extra", 32, {Param("tint", 0), Param("offsets", 16, 2)})})});
    }

    // Members are destroyed in reverse order: the shader goes first and gives its programs and
    // buffers back while the scope and the device still exist.
    ComputeSpyDevice m_Device{GfxDeviceRenderer::Vulkan};
    ScopedComputeDevice m_Scope{&m_Device, true};
    test::ComputeShaderPointer m_Shader;
};

// The build goes kernel by kernel: create the program, name it, then resolve its resources. The
// constant buffers follow once, after the last kernel, because resolving may still change their
// list, as the OpenGL test shows.
TEST_F(ComputeShaderBuild, MakesAProgramPerKernelNamedAfterTheAssetAndTheKernel)
{
    m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(m_Device.Log(),
              (std::vector<std::string>{"CreateComputeProgram(ptr, 3)", "SetComputeProgramName({}, Blur.First)",
                                        "ApplyComputeProgramResources({}, {}, {}, {}, false)", "CreateComputeProgram(ptr, 1)",
                                        "SetComputeProgramName({}, Blur.Second)", "ApplyComputeProgramResources({}, {}, {}, {}, false)",
                                        "CreateComputeConstantBuffers(2, ptr, ptr)"}));
    ASSERT_EQ(m_Shader->GetKernelCount(), 2);
    // The spy numbers programs from 1 in the order they are created, so these values also prove
    // which program went to which kernel.
    EXPECT_EQ(m_Shader->GetRuntimeKernel(0)->program.object, 1u);
    EXPECT_EQ(m_Shader->GetRuntimeKernel(1)->program.object, 2u);
    EXPECT_EQ(m_Device.createdSizes, (std::vector<uint32_t>{48, 32}));
    // The spy's constant buffer handles start at 101, so the second buffer, Extra, holds 102.
    EXPECT_EQ(m_Shader->GetDeviceConstantBuffer(1).object, 102u);
}

TEST_F(ComputeShaderBuild, FillsTheTablesFromTheStoredLists)
{
    m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    const RuntimeComputeKernel& kernel = *m_Shader->GetRuntimeKernel(0);
    // The table is indexed by the variant's constant buffer, not by the kernel's own list: entry 0
    // is Globals, and its value is the bind point 3 stored in the kernel.
    EXPECT_EQ(kernel.cbBindPoints[0], 3) << "matched by name";
    // -1 means that the kernel does not bind the buffer. This covers Extra, which only the second
    // kernel uses, and the unused entries up to the table's end.
    for (int c = 1; c < kMaxComputeBindings; ++c)
        EXPECT_EQ(kernel.cbBindPoints[c], -1) << c;
    EXPECT_EQ(m_Shader->GetRuntimeKernel(1)->cbBindPoints[1], 0) << "the second kernel binds the second buffer";
    EXPECT_EQ(m_Shader->GetRuntimeKernel(1)->cbBindPoints[0], -1);
    ASSERT_EQ(kernel.textureCount, 2u);
    EXPECT_EQ(kernel.textureBindPoints[1], 6);
    EXPECT_EQ(kernel.textureIds[1], 0u);
    // Before a texture is set the slot holds id 0 and dimension 2.
    EXPECT_EQ(kernel.textureDimensions[0], 2);
    ASSERT_EQ(kernel.samplerCount, 1u);
    // The sampler value goes in the upper 16 bits and the bind point in the lower: 0x21 << 16 is
    // 0x210000, and bind point 4 makes it 0x210004.
    EXPECT_EQ(kernel.builtinSamplers[0], 0x210004u);
    ASSERT_EQ(kernel.inputCount, 1u);
    EXPECT_EQ(kernel.inputCounters[0], (uint64_t(12) << 32) | 7u) << "bind point low, offset high";
    ASSERT_EQ(kernel.outputCount, 2u);
    // 0x80000005 without its top bit is 5.
    EXPECT_EQ(kernel.outputBindPoints[0], 5u) << "bit 31 starts clear";
    // A bind point of -1 with offset 0 fills only the low half. If -1 were sign-extended into 64
    // bits, it would also overwrite the offset in the upper half.
    EXPECT_EQ(kernel.outputCounters[0], 0xFFFFFFFFull);
    EXPECT_EQ(kernel.outputTextureDimensions[1], 2);
    // The block: both buffers back to back, zero-filled, nothing dirty.
    EXPECT_EQ(m_Shader->GetConstantBufferCount(), 2);
    // Each buffer begins where the previous one ends: Globals takes bytes 0 to 47, Extra starts at
    // 48, and 48 + 32 gives the block of 80 bytes.
    EXPECT_EQ(m_Shader->GetConstantBufferOffset(1), 48u);
    EXPECT_EQ(m_Shader->GetConstantBufferSize(1), 32u);
    ASSERT_EQ(m_Shader->GetConstantBlockSize(), 80u);
    EXPECT_EQ(std::vector<uint8_t>(m_Shader->GetConstantBlock(), m_Shader->GetConstantBlock() + 80), std::vector<uint8_t>(80, 0));
    EXPECT_EQ(m_Shader->GetDirtyMask(), 0u);
    uint32_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(m_Shader->GetKernelThreadGroupSize(0, x, y, z));
    EXPECT_EQ(std::vector<uint32_t>({x, y, z}), std::vector<uint32_t>({64, 2, 1}));
    // There are two kernels, so index 2 is the first one out of range and the call answers false.
    EXPECT_FALSE(m_Shader->GetKernelThreadGroupSize(2, x, y, z));
}

// The OpenGL devices rebuild the constant buffers: the stored ones are emptied first and the
// device's appear, with their bind points taken from the kernel's (device-written) list.
TEST(ComputeShaderBuildOnOpenGL, TheDeviceRebuildsTheConstantBuffers)
{
    for (const GfxDeviceRenderer kind : {GfxDeviceRenderer::OpenGLCore, GfxDeviceRenderer::OpenGLES3x, GfxDeviceRenderer::OpenGLES20})
    {
        ComputeSpyDevice device(kind);
        ScopedComputeDevice scope(&device, true, 1);
        std::vector<size_t> seenBuffers;
        // Plays the device's part in resolving a program: it records how many buffers it was
        // given, adds one of its own, replaces the kernel's bind list and thread group size, and
        // reports a loose parameter. It captures by reference, so seenBuffers has to outlive the
        // build.
        device.resolver = [&](ComputeProgramHandle, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& buffers,
                              dynamic_array<ComputeShaderParam>& loose, bool resolved) {
            EXPECT_TRUE(resolved);
            seenBuffers.push_back(buffers.size());
            buffers.push_back(ConstantBuffer("Reflected", 16, {Param("gain", 0)}));
            kernel.cbs.clear();
            kernel.cbs.push_back(Resource("Reflected", 7));
            kernel.threadGroupSize[0] = 32;
            loose.push_back(Param("count", 0, 0, 1, 1));
        };
        // The variant has to carry this device's own number and the scope's level 1. Otherwise an
        // empty variant would be chosen, which has no kernel to resolve.
        const int32_t renderer = RendererNumber(kind);
        ComputeShaderVariant variant = Variant(renderer, 1, {Kernel("Main")}, {ConstantBuffer("Stored", 64), ConstantBuffer("More", 16)});
        variant.resourcesResolved = true;
        test::ComputeShaderPointer shader = MakeComputeShader("Reflect", {variant});
        shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        // The variant stores two buffers and has one kernel, so there is one entry and it must be
        // 0, not 2. Leftover stored buffers would otherwise stand beside the device's.
        EXPECT_EQ(seenBuffers, std::vector<size_t>{0}) << "emptied before the device saw them";
        ASSERT_EQ(shader->GetConstantBufferCount(), 1);
        EXPECT_EQ(shader->GetConstantBufferSize(0), 16u);
        // Bind point 7 appears only in the list written by the resolver, so the table must be
        // filled after the device has resolved the kernel.
        EXPECT_EQ(shader->GetRuntimeKernel(0)->cbBindPoints[0], 7);
        EXPECT_EQ(shader->GetRuntimeKernel(0)->looseParameters.size(), 1u);
        uint32_t x = 0, y = 0, z = 0;
        shader->GetKernelThreadGroupSize(0, x, y, z);
        // The group size too is read after resolving: the resolver's 32 replaces what the kernel
        // had stored.
        EXPECT_EQ(x, 32u);
    }
}

// ---- Constants.

struct CapacityCase
{
    // The parameter's declared shape, the number of bytes handed to SetValueParam and the number
    // that must arrive in the block.
    const char* what;
    int32_t arraySize;
    int32_t rowCount;
    int32_t colCount;
    size_t written;
    size_t copied;
};

TEST(ComputeShaderConstants, AWriteCopiesUpToTheParametersCapacity)
{
    // The expected numbers fit 16 bytes for each row of each element, with an array size of 0
    // counting as one element. Ten scalars hold 10 * 16 = 160 bytes, and three matrices of four
    // rows hold 3 * 4 * 16 = 192. A shorter write copies just what it was given.
    const CapacityCase cases[] = {
        {"a scalar", 0, 1, 1, 4, 4},
        {"a vector given a matrix", 0, 1, 4, 64, 16},
        {"a 10-element array", 10, 1, 1, 200, 160},
        {"a 4x4 matrix", 0, 4, 4, 100, 64},
        {"3 matrices", 3, 4, 4, 250, 192},
        {"a 3-column matrix", 0, 3, 3, 64, 48},
        {"less than the capacity", 10, 1, 4, 20, 20},
    };
    for (const CapacityCase& c : cases)
    {
        ComputeSpyDevice device;
        ScopedComputeDevice scope(&device, true);
        test::ComputeShaderPointer shader = MakeComputeShader(
            "Capacity", {Variant(kVulkan, 0, {Kernel("Main")},
                                 {ConstantBuffer("Values", 512, {Param("value", 16, c.arraySize, c.rowCount, c.colCount)})})});
        shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        std::vector<uint8_t> pattern(c.written);
        // The bytes run from 1 to at most 250, so no copied byte is 0 and none can be mistaken for
        // the block's zero fill. A row writing more than 255 bytes would wrap round to 0.
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = uint8_t(i + 1);
        EXPECT_TRUE(shader->SetValueParam(FastPropertyName("value").GetId(), pattern.size(), pattern.data()));
        const uint8_t* block = shader->GetConstantBlock();
        // The parameter sits at offset 16, and the whole block of 512 bytes is compared, so bytes
        // written in front of it or past its capacity would also show.
        std::vector<uint8_t> expected(512, 0);
        std::copy(pattern.begin(), pattern.begin() + long(c.copied), expected.begin() + 16);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 512), expected) << c.what;
        EXPECT_EQ(shader->GetDirtyMask(), 1u) << c.what;
    }
}

// The buffers are searched in stored order and the search ends at the first match: B receives the
// value, and C keeps its zeros although it declares the same name.
TEST(ComputeShaderConstants, OnlyTheFirstBufferDeclaringANameIsWritten)
{
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    test::ComputeShaderPointer shader = MakeComputeShader(
        "Twice", {Variant(kVulkan, 0, {Kernel("Main")},
                          {ConstantBuffer("A", 16, {Param("other", 0)}), ConstantBuffer("B", 16, {Param("shared", 4, 0, 1, 1)}),
                           ConstantBuffer("C", 16, {Param("shared", 8, 0, 1, 1)})})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    const float value = 2.5f;
    shader->SetValueParam(FastPropertyName("shared").GetId(), sizeof(value), &value);
    // Bit n of the mask stands for constant buffer n: 2 is bit 1, buffer B.
    EXPECT_EQ(shader->GetDirtyMask(), 2u);
    float read = 0.0f;
    // B begins at byte 16 of the block, after A, and the parameter lies 4 bytes into it, at byte
    // 20. The one in C would lie at 32 + 8 = 40.
    std::memcpy(&read, shader->GetConstantBlock() + 16 + 4, 4);
    EXPECT_EQ(read, 2.5f);
    std::memcpy(&read, shader->GetConstantBlock() + 32 + 8, 4);
    EXPECT_EQ(read, 0.0f);
}

// A name no constant buffer declares goes to the kernels' loose parameters of that name, in
// kernel order; an unknown one changes nothing; both answer true.
TEST(ComputeShaderConstants, NamesOutsideTheBuffersGoToTheLooseParameters)
{
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    // Runs once per program, so the first kernel gets one parameter named count and the second
    // gets two.
    device.resolver = [](ComputeProgramHandle program, ComputeShaderKernel&, dynamic_array<ComputeShaderCB>&,
                         dynamic_array<ComputeShaderParam>& loose, bool) {
        loose.push_back(Param("count", 0, 0, 1, 1));
        if (program.object == 2)
            loose.push_back(Param("count", 4, 0, 1, 1));
    };
    test::ComputeShaderPointer shader =
        MakeComputeShader("Loose", {Variant(kVulkan, 0, {Kernel("A"), Kernel("B")}, {ConstantBuffer("Values", 16, {Param("scale", 0)})})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    const int32_t count = 7;
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("count").GetId(), 4, &count));
    // Each entry reads program, name, byte count. The second program appears twice because both of
    // its parameters are set, unlike a name in the constant buffers, where only the first match
    // counts.
    EXPECT_EQ(device.uniforms, (std::vector<std::string>{"1:count:4", "2:count:4", "2:count:4"}));
    // Loose parameters go to the device at once, as no dispatch has taken place here. They leave
    // the block alone, so no buffer becomes dirty.
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("neverDeclared").GetId(), 4, &count));
    EXPECT_EQ(device.uniforms.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(shader->GetConstantBlock(), shader->GetConstantBlock() + 16), std::vector<uint8_t>(16, 0));
}

// A kernel's dispatch uploads and binds only the buffers it binds, and only those become clean.
TEST(ComputeShaderConstants, ABufferStaysDirtyUntilAKernelThatBindsItRuns)
{
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    ComputeShaderKernel first = Kernel("First");
    first.cbs.push_back(Resource("A", 0));
    ComputeShaderKernel second = Kernel("Second");
    second.cbs.push_back(Resource("B", 2));
    test::ComputeShaderPointer shader =
        MakeComputeShader("Dirty", {Variant(kVulkan, 0, {first, second},
                                            {ConstantBuffer("A", 16, {Param("a", 0)}), ConstantBuffer("B", 16, {Param("b", 0)}),
                                             ConstantBuffer("Unbound", 16, {Param("u", 0)})})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    const float four[4] = {1, 2, 3, 4};
    for (const char* name : {"a", "b", "u"})
        shader->SetValueParam(FastPropertyName(name).GetId(), sizeof(four), four);
    // Three buffers written, bits 0, 1 and 2: 1 + 2 + 4 = 7.
    EXPECT_EQ(shader->GetDirtyMask(), 7u);

    ASSERT_TRUE(shader->DispatchKernel(1, 1, 1, 1));
    ASSERT_EQ(device.constantUpdates.size(), 1u);
    const ComputeSpyDevice::ConstantUpdate& update = device.constantUpdates[0];
    EXPECT_EQ(update.count, 3);
    // The device receives all three buffers and the full mask, not a list cut down to this kernel.
    // The bind points say which to use: only entry 1 differs from -1.
    EXPECT_EQ(update.dirtyMask, 7u);
    EXPECT_EQ(update.bindPoints, (std::vector<int>{-1, 2, -1}));
    EXPECT_EQ(update.offsets, (std::vector<uint32_t>{0, 16, 32}));
    EXPECT_EQ(update.buffers[2].object, 103u);
    EXPECT_EQ(update.uploads[1].size(), 16u);
    // Only bit 1 is cleared, 7 - 2 = 5. Clearing the whole mask would lose the values of A, whose
    // kernel has not run yet.
    EXPECT_EQ(shader->GetDirtyMask(), 5u) << "A and the unbound buffer stay dirty";

    ASSERT_TRUE(shader->DispatchKernel(0, 1, 1, 1));
    EXPECT_EQ(device.constantUpdates[1].dirtyMask, 5u);
    // The first kernel binds A, so bit 0 goes and 4 remains for the buffer neither kernel binds.
    EXPECT_EQ(shader->GetDirtyMask(), 4u);
    ASSERT_TRUE(shader->DispatchKernel(0, 1, 1, 1));
    EXPECT_EQ(device.constantUpdates[2].dirtyMask, 4u) << "nothing this kernel binds is dirty";
}

// ---- Bindings.

class ComputeShaderBindings : public testing::Test
{
protected:
    // Names are repeated on purpose: _Source fills texture slots 0 and 2, Target names two
    // outputs, and Data names two inputs and one output. This separates setters that reach every
    // match from those that stop at the first.
    void SetUp() override
    {
        ComputeShaderKernel kernel = Kernel("Main");
        kernel.textures.push_back(Resource("_Source", 0));
        kernel.textures.push_back(Resource("_Other", 1));
        kernel.textures.push_back(Resource("_Source", 2));
        kernel.inBuffers.push_back(Resource("Data", 0));
        kernel.inBuffers.push_back(Resource("Data", 1));
        kernel.outBuffers.push_back(Resource("Target", 3));
        kernel.outBuffers.push_back(Resource("Target", 4));
        kernel.outBuffers.push_back(Resource("Data", 5));
        m_Shader = MakeComputeShader("Bind", {Variant(kVulkan, 0, {kernel})});
        m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    }
    // Looks the tables up anew on each use, so a test that awakens the shader again does not read
    // through an old pointer.
    const RuntimeComputeKernel& Tables() const { return *m_Shader->GetRuntimeKernel(0); }

    ComputeSpyDevice m_Device;
    ScopedComputeDevice m_Scope{&m_Device, true};
    test::ComputeShaderPointer m_Shader;
};

TEST_F(ComputeShaderBindings, ATextureGoesToEveryTextureSlotAndTheFirstOutputOfItsName)
{
    const int32_t source = FastPropertyName("_Source").GetId();
    EXPECT_TRUE(m_Shader->SetTextureParam(0, source, 40, kTexDim3D));
    EXPECT_EQ(Tables().textureIds[0], 40u);
    // Slot 1 belongs to _Other and must be passed over while the search goes on to slot 2.
    EXPECT_EQ(Tables().textureIds[1], 0u);
    EXPECT_EQ(Tables().textureIds[2], 40u);
    EXPECT_EQ(Tables().textureDimensions[2], kTexDim3D);
    const int32_t target = FastPropertyName("Target").GetId();
    EXPECT_TRUE(m_Shader->SetTextureParam(0, target, 41, kTexDimCube));
    EXPECT_EQ(Tables().outputTextureIds[0], 41u);
    EXPECT_EQ(Tables().outputTextureDimensions[0], kTexDimCube);
    // The bind point 3 stays readable below the bit that marks the output as holding a texture.
    EXPECT_EQ(Tables().outputBindPoints[0], 3u | kComputeOutputTextureBit);
    EXPECT_EQ(Tables().outputTextureIds[1], 0u) << "only the first output of the name";
    EXPECT_EQ(Tables().outputBindPoints[1], 4u);
    EXPECT_TRUE(m_Shader->SetTextureParam(0, source, 0, kTexDim2D)) << "id 0 unbinds";
    EXPECT_EQ(Tables().textureIds[0], 0u);
}

// A memoryless render texture must not be bound: the call answers true and keeps what was bound.
TEST_F(ComputeShaderBindings, ATextureThatMustNotBeBoundNowLeavesThePreviousOne)
{
    RenderTexture* memoryless = static_cast<RenderTexture*>(ProduceObject(
        RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    memoryless->SetMemorylessMode(kRTMemorylessColor);
    ASSERT_TRUE(memoryless->IsUnbindable());
    ASSERT_NE(GetTextureObjectIdMap(), nullptr);
    // SetTextureParam is given only an id, so the texture has to be in this map before its
    // memoryless mode can have an effect. Ids such as 40 that are not entered here are bound as
    // they are.
    GetTextureObjectIdMap()->Insert(memoryless->GetTextureID(), memoryless);
    const int32_t source = FastPropertyName("_Source").GetId();
    ASSERT_TRUE(m_Shader->SetTextureParam(0, source, 40, kTexDim2D));
    // The call asks for another id and another dimension, and both must be ignored together. A
    // slot with the old id and the new dimension would describe no texture that was ever set.
    EXPECT_TRUE(m_Shader->SetTextureParam(0, source, memoryless->GetTextureID(), kTexDim3D));
    EXPECT_EQ(Tables().textureIds[0], 40u);
    EXPECT_EQ(Tables().textureDimensions[0], kTexDim2D);
    memoryless->SetMemorylessMode(kRTMemorylessNone);
    EXPECT_TRUE(m_Shader->SetTextureParam(0, source, memoryless->GetTextureID(), kTexDim2D));
    EXPECT_EQ(Tables().textureIds[0], memoryless->GetTextureID()) << "bindable again";
    // Taken out of the map before the object is deleted, so that no entry is left pointing at
    // freed memory.
    GetTextureObjectIdMap()->Erase(memoryless->GetTextureID());
    Object::Delete(memoryless);
}

// The output slot holds whichever came last.
TEST_F(ComputeShaderBindings, TextureThenBufferLeavesABufferAndBufferThenTextureATexture)
{
    const int32_t target = FastPropertyName("Target").GetId();
    m_Shader->SetTextureParam(0, target, 41, kTexDim2D);
    EXPECT_TRUE(m_Shader->SetBufferParam(0, target, 9));
    // Setting a buffer clears the texture mark, leaving the plain bind point 3.
    EXPECT_EQ(Tables().outputBindPoints[0], 3u);
    EXPECT_EQ(Tables().outputBufferIds[0], 9u);
    m_Shader->SetTextureParam(0, target, 42, kTexDim2D);
    EXPECT_EQ(Tables().outputBindPoints[0], 3u | kComputeOutputTextureBit);
    EXPECT_EQ(Tables().outputBufferIds[0], 9u) << "the buffer id stays; the bit says which is bound";
}

// Unlike textures, which fill every input slot of their name, a buffer stops at the first input.
// It then also goes to an output of the same name, so one call can serve both lists.
TEST_F(ComputeShaderBindings, ABufferGoesToTheFirstInputAndTheFirstOutputOfItsName)
{
    EXPECT_TRUE(m_Shader->SetBufferParam(0, FastPropertyName("Data").GetId(), 12));
    EXPECT_EQ(Tables().inputBufferIds[0], 12u);
    EXPECT_EQ(Tables().inputBufferIds[1], 0u);
    // Data is the third output of the kernel, hence index 2.
    EXPECT_EQ(Tables().outputBufferIds[2], 12u);
    ASSERT_TRUE(m_Shader->DispatchKernel(0, 1, 1, 1));
    ASSERT_EQ(m_Device.resources.size(), 1u);
    const ComputeSpyDevice::Resources& sent = m_Device.resources[0];
    EXPECT_EQ(sent.textureBindPoints, (std::vector<uint32_t>{0, 1, 2}));
    // The dispatch passes unset slots along too, with id 0, so the positions in the id and bind
    // point lists keep matching.
    EXPECT_EQ(sent.bufferIds, (std::vector<uint32_t>{12, 0}));
    EXPECT_EQ(sent.bufferBindPoints, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(sent.outputBufferIds, (std::vector<uint32_t>{0, 0, 12}));
    EXPECT_EQ(sent.outputBindPoints, (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(sent.outputDimensions, (std::vector<uint32_t>{2, 2, 2}));
}

TEST_F(ComputeShaderBindings, ABadKernelIndexFailsSilentlyForTexturesAndLoudlyForBuffers)
{
    test::LogCapture log;
    EXPECT_FALSE(m_Shader->SetTextureParam(1, FastPropertyName("_Source").GetId(), 40, kTexDim2D));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_FALSE(m_Shader->SetBufferParam(1, FastPropertyName("Data").GetId(), 12));
    // The index is unsigned, so -1 becomes the largest value and fails the range check, yet the
    // message prints it as a signed -1.
    EXPECT_FALSE(m_Shader->SetBufferParam(uint32_t(-1), FastPropertyName("Data").GetId(), 12));
    EXPECT_EQ(Messages(log), (std::vector<std::string>{"Kernel index (1) out of range", "Kernel index (-1) out of range"}));
    // The error names the shader as its object, so it can be traced back to the asset.
    EXPECT_EQ(log.Records()[0].instanceID, m_Shader->GetInstanceID());
    EXPECT_EQ(log.Records()[0].type, kLogTypeError);
}

// An awake builds everything again: values, textures and buffers set before are gone.
TEST_F(ComputeShaderBindings, AnotherAwakeForgetsWhatWasSet)
{
    m_Shader->SetBufferParam(0, FastPropertyName("Data").GetId(), 12);
    m_Shader->SetTextureParam(0, FastPropertyName("_Source").GetId(), 40, kTexDim3D);
    // Forgets the calls of the first build, so that the list below contains only the second.
    m_Device.ClearCalls();
    m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // The old program is destroyed before its replacement is created. No constant buffer calls
    // appear because this variant has no constant buffers.
    EXPECT_EQ(m_Device.Names(), (std::vector<std::string>{"DestroyComputeProgram", "CreateComputeProgram", "SetComputeProgramName",
                                                          "ApplyComputeProgramResources"}));
    EXPECT_EQ(Tables().inputBufferIds[0], 0u);
    EXPECT_EQ(Tables().textureIds[0], 0u);
    EXPECT_EQ(Tables().textureDimensions[0], kTexDim2D);
    // The spy does not hand out number 1 again, which tells a rebuilt program from one that was
    // kept.
    EXPECT_EQ(Tables().program.object, 2u) << "a new program";
}

// ---- Dispatch.

TEST(ComputeShaderDispatch, ChecksSupportThenTheIndexThenTheProgram)
{
    ComputeSpyDevice device;
    // Declared outside the block so that the shader built there stays in use under the scopes that
    // follow, each with its own compute support setting.
    test::ComputeShaderPointer shader;
    {
        ScopedComputeDevice scope(&device, true);
        // The second kernel has no code. It still takes index 1, but it ends up without a program
        // that can be dispatched.
        shader = MakeComputeShader("Checks", {Variant(kVulkan, 0, {Kernel("Good"), Kernel("Broken", {})})});
        shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    }
    struct Case
    {
        bool compute;
        uint32_t kernel;
        const char* message;
    };
    // The first row shows the order: kernel 7 is out of range as well, yet the missing platform
    // support is reported. Kernel 1 passes the first two checks and fails at its program.
    const Case cases[] = {
        {false, 7, "Platform does not support compute shaders"},
        {false, 0, "Platform does not support compute shaders"},
        {true, 2, "Kernel index (2) out of range"},
        {true, 1, "Kernel at index (1) is invalid"},
    };
    for (const Case& c : cases)
    {
        ScopedComputeDevice scope(&device, c.compute);
        device.ClearCalls();
        test::LogCapture log;
        EXPECT_FALSE(shader->DispatchKernel(c.kernel, 1, 1, 1)) << c.message;
        // The indirect form shares the checks and their messages. The null argument buffer does no
        // harm here because each case is refused before anything reaches the device.
        EXPECT_FALSE(shader->DispatchKernelIndirect(c.kernel, nullptr, 0)) << c.message;
        EXPECT_EQ(Messages(log), (std::vector<std::string>{c.message, c.message}));
        EXPECT_TRUE(device.Calls().empty()) << c.message << ": nothing reaches the device";
    }
    ScopedComputeDevice scope(&device, true);
    device.ClearCalls();
    EXPECT_TRUE(shader->DispatchKernel(0, 4, 5, 6));
    // Constants and resources have to be in place before the dispatch reads them. The constant
    // update is called even for a variant without constant buffers, with a count and a mask of 0.
    EXPECT_EQ(device.Log(),
              (std::vector<std::string>{"PrepareComputeProgram({})", "UpdateComputeConstantBuffers(0, ptr, 0, null, ptr, ptr, ptr)",
                                        "UpdateComputeResources({})", "DispatchComputeProgram({}, 4, 5, 6)"}));
    device.ClearCalls();
    GfxBuffer arguments;
    EXPECT_TRUE(shader->DispatchKernelIndirect(0, &arguments, 16));
    EXPECT_EQ(device.Names().back(), "DispatchComputeProgramIndirect");
    EXPECT_EQ(device.Log().back(), "DispatchComputeProgramIndirect({}, ptr, 16)");
}

// The null device's capabilities claim no compute.
TEST(ComputeShaderDispatch, TheNullDeviceSupportsNoComputeShaders)
{
    GraphicsCapabilities nullCaps;
    FillNullGraphicsCapabilities(nullCaps);
    EXPECT_EQ(nullCaps.shaderCaps, 227u);
    NullGfxDevice device;
    ScopedComputeDevice scope(&device, true);
    // The scope was asked for compute support, so the null device's own capability bits are put
    // over that setting afterwards. In the opposite order the scope could replace them.
    GraphicsCapabilitiesInstance().shaderCaps = nullCaps.shaderCaps;
    // The pair 4 and 0 is what the variant table above expects for the null device, so the kernel
    // does exist and the refusal comes from the missing support alone.
    test::ComputeShaderPointer shader = MakeComputeShader("Headless", {Variant(4, 0, {Kernel("Main")})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    test::LogCapture log;
    EXPECT_FALSE(shader->DispatchKernel(0, 1, 1, 1));
    EXPECT_EQ(Messages(log), std::vector<std::string>{"Platform does not support compute shaders"});
}

TEST(ComputeShaderKernels, FindKernelLogsAMissingNameAndHasKernelDoesNot)
{
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    test::ComputeShaderPointer shader = MakeComputeShader("Find", {Variant(kVulkan, 0, {Kernel("Alpha"), Kernel("Beta"), Kernel("Beta")})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    test::LogCapture log;
    // Two kernels are named Beta, and the lower index wins.
    EXPECT_EQ(shader->FindKernel(FastPropertyName("Beta").GetId()), 1);
    EXPECT_TRUE(shader->HasKernel(FastPropertyName("Alpha").GetId()));
    EXPECT_FALSE(shader->HasKernel(FastPropertyName("Gamma").GetId()));
    // Checked before FindKernel is given the missing name, which shows that HasKernel's negative
    // answer for Gamma was silent.
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(shader->FindKernel(FastPropertyName("Gamma").GetId()), -1);
    // The lookup takes a property id, but the message shows the name behind it.
    EXPECT_EQ(Messages(log), std::vector<std::string>{"Kernel 'Gamma' not found"});
    EXPECT_EQ(log.Records()[0].instanceID, shader->GetInstanceID());
}

// Before destruction the programs and the device constant buffers go back.
TEST(ComputeShaderKernels, DestructionReleasesTheDeviceObjects)
{
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    test::ComputeShaderPointer shader =
        MakeComputeShader("Gone", {Variant(kVulkan, 0, {Kernel("A"), Kernel("B")}, {ConstantBuffer("Values", 16)})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    device.ClearCalls();
    // Destroyed while the scope is still active, so the release calls reach the spy. There is one
    // call per program, then a single call for the constant buffers.
    shader.reset();
    EXPECT_EQ(device.Names(),
              (std::vector<std::string>{"DestroyComputeProgram", "DestroyComputeProgram", "DestroyComputeConstantBuffers"}));
}

// ---- Data the tables and the block cannot hold.

// A parameter's stored offset and size could reach past its buffer and the block: the write is
// cut at the buffer's end (one error for the asset) and still answers true.
TEST(ComputeShaderInvalidData, AWriteIsCutAtTheEndOfItsBuffer)
{
    // What each parameter may write of its 64 bytes: late starts at 24 in a buffer of 32 and has 8
    // left; outside starts far past the end and has none; negative starts before the buffer and is
    // dropped whole, not shifted or trimmed to fit; wide has a column count of -1 and therefore no
    // capacity.
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    test::ComputeShaderPointer shader = MakeComputeShader(
        "Overrun",
        {Variant(kVulkan, 0, {Kernel("Main")},
                 {ConstantBuffer("First", 32,
                                 {Param("late", 24), Param("outside", 4000, 100), Param("negative", -8), Param("wide", 0, 0, 4, -1)}),
                  ConstantBuffer("Second", 16, {Param("next", 0)})})});
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    test::LogCapture log;
    const std::vector<uint8_t> value(64, 0xAB);
    for (const char* name : {"late", "outside", "negative", "wide"})
        EXPECT_TRUE(shader->SetValueParam(FastPropertyName(name).GetId(), value.size(), value.data())) << name;
    // The block is 32 + 16 = 48 bytes, and only 24 to 31 may change. The next byte, 32, already
    // belongs to the second buffer.
    std::vector<uint8_t> expected(48, 0);
    std::fill(expected.begin() + 24, expected.begin() + 32, 0xAB);
    EXPECT_EQ(std::vector<uint8_t>(shader->GetConstantBlock(), shader->GetConstantBlock() + 48), expected)
        << "the second buffer is untouched";
    // Several values were refused or cut, but the error is logged once, so a value set every frame
    // does not flood the log.
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message,
              "Compute shader 'Overrun': a parameter runs past the end of its constant buffer; the value is cut there");
    EXPECT_EQ(log.Records()[0].instanceID, shader->GetInstanceID());
}

TEST(ComputeShaderInvalidData, MoreThanSixteenOfAKindAreReportedAndLeftOut)
{
    ComputeSpyDevice device;
    ScopedComputeDevice scope(&device, true);
    ComputeShaderKernel kernel = Kernel("Crowded");
    std::vector<ComputeShaderCB> buffers;
    // Eighteen constant buffers and eighteen textures, two more of each than the tables hold.
    // Every buffer has its own parameter name, so one that was left out can be asked for later.
    for (int i = 0; i < 18; ++i)
    {
        const std::string name = "Buffer" + std::to_string(i);
        buffers.push_back(ConstantBuffer(name.c_str(), 16, {Param(("value" + std::to_string(i)).c_str(), 0)}));
        kernel.cbs.push_back(Resource(name.c_str(), i));
        kernel.textures.push_back(Resource(("_Texture" + std::to_string(i)).c_str(), i));
    }
    test::ComputeShaderPointer shader = MakeComputeShader("Crowded", {Variant(kVulkan, 0, {kernel}, buffers)});
    test::LogCapture log;
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Both the constant buffers and the textures run over, yet they share a single message.
    ASSERT_EQ(log.Records().size(), 1u) << "one report per build";
    EXPECT_EQ(log.Records()[0].type, kLogTypeError);
    EXPECT_EQ(shader->GetConstantBufferCount(), 16);
    // Only the 16 buffers that were kept count towards the block: 16 * 16 = 256 bytes, not 288.
    EXPECT_EQ(shader->GetConstantBlockSize(), 256u);
    EXPECT_EQ(device.createdSizes.size(), 16u);
    EXPECT_EQ(shader->GetRuntimeKernel(0)->textureCount, 16u);
    // The last buffer kept is number 15, and its bind point is still matched by name.
    EXPECT_EQ(shader->GetRuntimeKernel(0)->cbBindPoints[15], 15);
    // A value of a left-out buffer is nowhere: the loose parameters have none either.
    const float four[4] = {1, 2, 3, 4};
    // value17 is declared only by the eighteenth buffer, which was left out. The name is then
    // treated like an unknown one: the call answers true and no buffer becomes dirty.
    EXPECT_TRUE(shader->SetValueParam(FastPropertyName("value17").GetId(), sizeof(four), four));
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
    ASSERT_TRUE(shader->DispatchKernel(0, 1, 1, 1));
    // The dispatch sends the 16 textures in the table and does not go back to the kernel's stored
    // list of 18.
    EXPECT_EQ(device.resources.back().textureIds.size(), 16u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
