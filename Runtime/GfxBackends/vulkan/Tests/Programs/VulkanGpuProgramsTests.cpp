/*
 * Checks how a shader blob and its parameter record become a Vulkan program, and how a value
 * stream then fills its uniform buffers and its expression mask. Compiled GLSL or hand-made
 * parameters go into a GpuProgramCreateInfo, from which GpuProgramVKTest::Create makes a program
 * that the fixture deletes in TearDown. StreamWriter builds the bytes that ApplyParameters reads,
 * and Buffers sets up the slots it writes to. The order matters: creation leaves the final
 * parameters in createInfo.layout, Buffers takes its sizes from them, and only then can a stream
 * be applied. Results are compared with spirv-dis output, hand-computed bytes and recorded calls.
 */
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/Base64.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsStateRecord.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"
#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Buffer sizes are rounded up to this in the ring and in the expected totals, so a 96-byte buffer
// takes up 256 bytes.
constexpr uint32_t kAlignment = 256;
// Holds the capabilities that the unsupported-program test takes away one at a time, so a refusal
// there has a single cause.
constexpr uint32_t kAllStageCaps = kShaderRequireCubeArray | kShaderRequireGeometry | kShaderRequireTessellation;

int32_t Id(const char* name) { return FastPropertyName(name).GetId(); }

// Null when the program binds no such name, so callers check the pointer before they use it.
const ExpressionVariableBinding* FindBinding(const GpuProgramVK& program, const char* name)
{
    for (const ExpressionVariableBinding& binding : program.GetVariableBindings())
        if (binding.propertyId == Id(name))
            return &binding;
    return nullptr;
}

// The name a value parameter carries for an expression source: base64 with "+", "/" and "="
// escaped as "XA", "XB" and "XC", and "X" itself as "XX".
std::string EncodeExpression(const char* source)
{
    // "~~~" is "fn5+" in base64 and leaves here as "fn5XA". The loop reads the base64 text and
    // writes to another string, so the X of an escape is not escaped a second time.
    String base64;
    Base64Encode(source, std::strlen(source), base64, 0, String());
    std::string escaped;
    for (char c : std::string(base64.c_str()))
        escaped += c == '+' ? "XA" : c == '/' ? "XB" : c == '=' ? "XC" : c == 'X' ? "XX" : std::string(1, c);
    return escaped;
}

// The offset is in bytes from the start of the buffer. Matrices are described with 4 rows and a
// flag, scalars and vectors with 1 row and their component count in columns.
ValueParameterInfo Member(const char* name, int32_t offset, int32_t valueType, uint8_t columns, bool matrix = false)
{
    ValueParameterInfo member;
    member.name = Id(name);
    member.index = offset;
    member.valueType = valueType;
    member.rows = matrix ? 4 : 1;
    member.columns = columns;
    member.flags = matrix ? kValueParamMatrix : kValueParamNone;
    return member;
}

// The result refers to the element just added. A later AddBuffer may move the elements, so the
// members are pushed before the next buffer is added.
ConstantBufferInfo& AddBuffer(GpuProgramParameters& parameters, const char* name, int32_t size, uint32_t word)
{
    ConstantBufferInfo& buffer = parameters.constantBuffers.emplace_back();
    buffer.name = Id(name);
    buffer.size = size;
    buffer.bindPoint = static_cast<int32_t>(word);
    return buffer;
}

void AddTexture(GpuProgramParameters& parameters, const char* name, uint32_t word, TextureDimension dimension = kTexDim2D)
{
    TextureParameterInfo texture;
    texture.name = Id(name);
    texture.index = static_cast<int32_t>(word);
    texture.dimension = dimension;
    parameters.textures.push_back(texture);
}

// An expression travels as an ordinary value parameter: the source is encoded in the name, while
// the index is a binding word whose binding is the slot and whose stage bits name the stages that
// use it. With no stage bits the slot exists but feeds no stage.
void AddExpression(GpuProgramParameters& parameters, const char* source, uint32_t slot, uint32_t stageBits)
{
    ValueParameterInfo value;
    value.name = Id(EncodeExpression(source).c_str());
    value.index = static_cast<int32_t>(MakeBindingWord(0, slot, stageBits));
    parameters.values.push_back(value);
}

// A blob of the given SMOL-V stages under a flags word; an empty stream is an absent stage.
std::vector<uint8_t> Blob(GpuProgramVKBlobFlags flags, const std::vector<std::vector<uint8_t>>& stages)
{
    // The header is the flags word followed by an offset and a size for each stage: stage 0 at
    // bytes 4 and 8, stage 1 at 12 and 16. Offsets count from the start of the blob, header
    // included, and absent stages keep zeros in both fields. There must be no more stages than the
    // header has room for.
    std::vector<uint8_t> blob(kProgramBlobHeaderBytes, 0);
    std::memcpy(blob.data(), &flags, 4);
    for (size_t stage = 0; stage < stages.size(); ++stage)
    {
        if (stages[stage].empty())
            continue;
        const uint32_t offset = static_cast<uint32_t>(blob.size());
        const uint32_t size = static_cast<uint32_t>(stages[stage].size());
        std::memcpy(blob.data() + 4 + 8 * stage, &offset, 4);
        std::memcpy(blob.data() + 8 + 8 * stage, &size, 4);
        blob.insert(blob.end(), stages[stage].begin(), stages[stage].end());
    }
    return blob;
}

std::vector<uint8_t> FixtureStage(const char* name)
{
    // The blob carries SMOL-V and not plain SPIR-V, so the module is packed here the way a
    // program's stage is expected to arrive, without its debug information.
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    const std::string code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> packed(kMemTempAlloc);
    EXPECT_TRUE(SmolEncode(code.data(), code.size(), packed, kSmolEncodeStripDebugInfo)) << name;
    return std::vector<uint8_t>(packed.begin(), packed.end());
}

// The program's parameter record as the shaders layer makes it from the packer's records.
void FillFromReflection(const SPIRVProgramReflection& reflection, GpuProgramCreateInfo& createInfo)
{
    // Fills the embedded record only; the tests read the layout pointer after the creation has set
    // it.
    GpuProgramParameters& parameters = createInfo.embeddedLayout;
    for (const SPIRVConstantBufferDesc& source : reflection.constantBuffers)
    {
        ConstantBufferInfo& buffer = AddBuffer(parameters, source.name.c_str(), static_cast<int32_t>(source.size), source.bindingWord);
        for (const SPIRVMemberDesc& member : source.members)
            buffer.values.push_back(Member(member.name.c_str(), static_cast<int32_t>(member.offset), static_cast<int32_t>(member.type),
                                           static_cast<uint8_t>(member.columnCount), member.isMatrix));
    }
    for (const SPIRVTextureDesc& texture : reflection.textures)
        AddTexture(parameters, texture.name.c_str(), texture.bindingWord, static_cast<TextureDimension>(texture.dimension));
    // Copied as they are, negative values included: the lit test counts a channel as used only
    // when its entry is 0 or more.
    for (int channel = 0; channel < 8; ++channel)
        createInfo.channelMap[channel] = reflection.vertexInputs[channel];
}

// The bindings spirv-dis shows in a module: binding number to its variable's storage class.
std::map<uint32_t, std::string> DisassembledBindings(const std::vector<uint32_t>& module)
{
    test::TempFolder folder;
    const std::string path = folder.Join("module.spv");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before spirv-dis opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size() * 4));
    // Raw IDs keep the names numeric, which the two patterns below rely on. Error output is merged
    // in, so a failing run shows up in the text.
    const std::string text = test::CommandOutput(std::string(MORIX_SPIRV_DIS) + " --raw-id " + path + " 2>&1");
    std::map<uint32_t, std::string> bindings;
    const std::regex decoration("OpDecorate %([0-9]+) Binding ([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), decoration), end; it != end; ++it)
    {
        std::smatch variable;
        const std::string id = (*it)[1].str();
        // A second search finds the variable behind the ID: "OpDecorate %12 Binding 3" and "%12 =
        // OpVariable %11 Uniform" give 3 mapped to "Uniform". The percent sign and the space
        // around the ID keep %1 from matching %12. Descriptor sets are not looked at, so bindings
        // with one number in two sets would fall together.
        EXPECT_TRUE(std::regex_search(text, variable, std::regex("%" + id + " = OpVariable %[0-9]+ ([A-Za-z]+)"))) << id;
        bindings[uint32_t(std::stoul((*it)[2].str()))] = variable[1].str();
    }
    return bindings;
}

std::string SampleBody(SampleShader shader)
{
    // The prelude is cut off by its length, so it has to be generated for the same renderer and
    // with the same precision as the one at the head of the text.
    const std::string text = GetSampleShaderProgramText(shader, GfxDeviceRenderer::OpenGLCore);
    const std::string prelude = GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{});
    return text.substr(prelude.size());
}

std::string SampleLitBody() { return SampleBody(SampleShader::kLitTexturedShadowed); }

// Owns the programs, the layout cache and the uniform ring of a test. m_ProgramDevice describes
// what the device offers, and tests change its fields before they call Create to act out weaker
// devices; starting from full support keeps other tests independent of the driver's own limits.
class GpuProgramVKTest : public test::BufferTest
{
protected:
    void SetUp() override
    {
        test::BufferTest::SetUp();
        m_Cache.emplace(m_Device);
        m_ProgramDevice.device = m_Device;
        m_ProgramDevice.setLayoutCache = &*m_Cache;
        m_ProgramDevice.shaderCaps = kAllStageCaps;
        m_ProgramDevice.shaderClipDistance = true;
        m_ProgramDevice.maxPushConstantsSize = 128;
        m_ProgramDevice.minUniformBufferOffsetAlignment = kAlignment;
    }
    void TearDown() override
    {
        // Programs go first, since their resource layouts point to providers of m_Cache. The ring
        // comes from Manager, so it is released before the base class takes its own state down.
        for (GpuProgram* program : m_Programs)
            MORIX_DELETE(program, kMemGfxDevice);
        m_Ring.reset();
        m_Cache.reset();
        test::BufferTest::TearDown();
    }

    GpuProgramVK* Create(const std::vector<uint8_t>& blob, GpuProgramCreateInfo& createInfo)
    {
        // A program object is expected even when the device cannot run it; callers tell by
        // IsSupported. createInfo is an output as well, because its layout pointer is set on
        // success and is null after a refusal.
        GpuProgram* program = CreateGpuProgramVK(m_ProgramDevice, blob.data(), blob.size(), createInfo);
        EXPECT_NE(program, nullptr);
        m_Programs.push_back(program);
        return static_cast<GpuProgramVK*>(program);
    }
    // A program with no stages over the parameters.
    GpuProgramVK* CreateStageless(GpuProgramCreateInfo& createInfo) { return Create(Blob(kProgramBlobNoFlags, {}), createInfo); }

    ConstantBufferSet& Buffers(const GpuProgramParameters& parameters)
    {
        // The ring is made once, at the first call, and reused by later ones, while the slots
        // below are set up anew for the given parameters.
        if (!m_Ring)
        {
            m_Ring.emplace(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, kAlignment, RingMemoryMode::HostVisible, nullptr);
            m_Buffers.Init(&*m_Ring, kAlignment);
        }
        std::vector<ConstantBufferDesc> descs;
        uint32_t total = 0;
        for (const ConstantBufferInfo& buffer : parameters.constantBuffers)
        {
            descs.push_back({buffer.name, uint32_t(buffer.size), uint32_t(buffer.bindPoint)});
            // Rounds up to the alignment: 32 and 144 both become 256, and 257 would become 512.
            // The descriptions keep the order of constantBuffers, so slot 0 is the first buffer of
            // the record.
            total += (uint32_t(buffer.size) + kAlignment - 1) / kAlignment * kAlignment;
        }
        m_Buffers.SetupForProgram(1, descs.data(), descs.size(), total);
        return m_Buffers;
    }

    std::optional<DescriptorSetLayoutCache> m_Cache;
    VulkanProgramDevice m_ProgramDevice;
    std::vector<GpuProgram*> m_Programs;
    std::optional<VKRingBuffer> m_Ring;
    ConstantBufferSet m_Buffers;
};

// The value stream of a program: the sections, then the empty texture block, buffer pairs and
// sampler block (unless the caller adds its own).
class StreamWriter
{
public:
    // The member is its index within the buffer's values. Payloads in these tests hold one float
    // per scalar element, four per vector element whatever its width, and 16 for a matrix. The
    // count is not checked against the values, which lets a test write a stream that promises more
    // than it holds.
    StreamWriter& Entry(int16_t member, const std::vector<float>& values, uint16_t count)
    {
        Put(&member, 2);
        Put(&count, 2);
        Put(values.data(), values.size() * 4);
        return *this;
    }
    StreamWriter& EndSection()
    {
        // A member of -1 ends a section, so it cannot be a valid index. The zero count keeps the
        // marker at the 4 bytes of an entry's head.
        const int16_t end = -1;
        const uint16_t zero = 0;
        Put(&end, 2);
        Put(&zero, 2);
        return *this;
    }
    StreamWriter& Word(uint32_t word)
    {
        Put(&word, 4);
        return *this;
    }
    std::vector<uint8_t> Finish()
    {
        // A texture count of 0, the marker that ends the buffer pairs, and an empty sampler block:
        // 12 bytes in all. They are appended to the stream itself, so this is called once, after
        // the last section.
        Word(0);
        Word(0xFFFFFFFFu);
        Word(0);
        return bytes;
    }
    void Put(const void* data, size_t size)
    {
        const uint8_t* at = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), at, at + size);
    }
    std::vector<uint8_t> bytes;
};

TEST(DecodeExpressionSource, UnescapesThenDecodesBase64)
{
    struct Case
    {
        const char* name;
        const char* source;
    };
    // "XXXXXXXX" unescapes to "XXXX". X is 23, or 010111, and four of them give 01011101 01110101
    // 11010111, the bytes 5D 75 D7, which are "]u" and D7.
    const Case cases[] = {
        {"fn5XA", "~~~"},    // "fn5+"
        {"Pz8XB", "???"},    // "Pz8/"
        {"YQXCXC", "a"},     // "YQ=="
        {"XXXXXXXX", "]u\xd7"}, // "XXXX"
        {"YWJj", "abc"},
        // A "=" after one character drops it and decoding goes on.
        {"QXCQUJD", "ABC"},
        // Characters outside the alphabet are skipped.
        {"Y W\nJj", "abc"},
        // A "=" after two characters ends the decoding with one byte.
        {"YWXCYWJj", "a"},
    };
    for (const Case& c : cases)
    {
        // The encoded name is passed with its length, and the result is compared over its full
        // length too, so text after an embedded zero would not go unnoticed.
        const String source = DecodeExpressionSource(c.name, std::strlen(c.name));
        EXPECT_EQ(std::string(source.c_str(), source.length()), c.source) << c.name;
    }
    // The two encoded temporaries live until the whole expression ends, so the pointer into the
    // first one stays valid during the decoding.
    EXPECT_EQ(std::string(DecodeExpressionSource(EncodeExpression("equals(x, 1)").c_str(), EncodeExpression("equals(x, 1)").size()).c_str()),
              "equals(x, 1)");
}

TEST_F(GpuProgramVKTest, TheSampleLitProgramGetsSetZeroWithItsBuffersAndSamplersAsTheModulesDeclareThem)
{
    SPIRVProgram compiled;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(SampleLitBody(), compiled, log)) << log;
    GpuProgramCreateInfo createInfo;
    FillFromReflection(compiled.reflection, createInfo);
    // Compiling alone is not enough: the modules come from the blob, but the buffers and samplers
    // are known only through the record filled above.
    GpuProgramVK* program = Create(compiled.blob, createInfo);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_FALSE(program->IsInvalid());
    ASSERT_NE(createInfo.layout, nullptr);
    EXPECT_EQ(createInfo.layout->constantBuffers.size(), compiled.reflection.constantBuffers.size());

    // Stage 0 is the vertex stage and 1 the fragment stage. The stages this program lacks must
    // stay null, which the loop checks up to the stage count.
    EXPECT_NE(program->GetModule(0), VkShaderModule(VK_NULL_HANDLE));
    EXPECT_NE(program->GetModule(1), VkShaderModule(VK_NULL_HANDLE));
    for (int stage = 2; stage < kGpuProgramVKStageCount; ++stage)
        EXPECT_EQ(program->GetModule(stage), VkShaderModule(VK_NULL_HANDLE));
    EXPECT_EQ(program->GetStage(0).stage, VK_SHADER_STAGE_VERTEX_BIT);
    EXPECT_EQ(program->GetStage(1).stage, VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_STREQ(program->GetStage(1).pName, "main");
    EXPECT_EQ(program->GetStage(1).pSpecializationInfo, nullptr);

    // What spirv-dis says the two modules bind in set 0.
    std::map<uint32_t, std::string> declared = DisassembledBindings(compiled.modules[0]);
    // The fragment module's bindings are laid over the vertex module's. A binding that both stages
    // use is counted once, as it is in the set layout.
    for (const auto& [binding, storage] : DisassembledBindings(compiled.modules[1]))
        declared[binding] = storage;
    const ProgramResourceLayout& layout = program->GetResourceLayout();
    ASSERT_EQ(layout.setCount, 1u);
    EXPECT_NE(layout.pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
    ASSERT_NE(layout.providers[0], nullptr);
    EXPECT_EQ(layout.bindingCount[0], declared.size());
    int uniformBuffers = 0;
    for (uint32_t binding = 0; binding < kMaxBindingsPerSet; ++binding)
    {
        // The expected type follows from the disassembly alone: no variable means no descriptor,
        // Uniform storage means a dynamic uniform buffer, and what is left in this program is a
        // combined sampler. The loop visits unused bindings too, so a descriptor too many is found
        // as well.
        const auto found = declared.find(binding);
        const int32_t expected = found == declared.end()          ? kNoDescriptorType
                                 : found->second == "Uniform"     ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                                                                  : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        EXPECT_EQ(layout.types[0][binding], expected) << binding;
        uniformBuffers += expected == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    }
    EXPECT_EQ(uniformBuffers, 2);
    // The counts by descriptor type have to agree with the types above: two uniform buffers, and
    // samplers for the rest of the declared bindings.
    const uint32_t* counts = layout.SetLayoutCounts(0);
    EXPECT_EQ(counts[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC], 2u);
    EXPECT_EQ(counts[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], declared.size() - 2);
    // No buffer of this program was moved to push constants.
    EXPECT_EQ(layout.pushConstantWord, kBindingWordNone);

    uint32_t total = 0;
    // The buffers are rounded one by one before they are summed, because each starts at an aligned
    // offset: 100 and 300 bytes would need 256 + 512 = 768, not 512.
    for (const SPIRVConstantBufferDesc& buffer : compiled.reflection.constantBuffers)
        total += (buffer.size + kAlignment - 1) / kAlignment * kAlignment;
    EXPECT_EQ(program->GetTotalUniformSize(), total);
    // One bit for each channel the vertex shader reads: channels 0 and 3 would give 1 | 8 = 9.
    uint32_t channels = 0;
    for (int channel = 0; channel < 8; ++channel)
        channels |= compiled.reflection.vertexInputs[channel] >= 0 ? 1u << channel : 0u;
    EXPECT_NE(channels, 0u);
    EXPECT_EQ(program->GetVertexChannelMask(), channels);
}

TEST_F(GpuProgramVKTest, EverySampleProgramBecomesAProgramWithItsPipelineLayout)
{
    // Relies on the enumerators running without gaps from kError to kCubeSky; a shader placed
    // outside that range is not covered.
    for (int shader = int(SampleShader::kError); shader <= int(SampleShader::kCubeSky); ++shader)
    {
        SCOPED_TRACE(shader);
        SPIRVProgram compiled;
        std::string log;
        ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader(shader)), compiled, log)) << log;
        GpuProgramCreateInfo createInfo;
        FillFromReflection(compiled.reflection, createInfo);
        GpuProgramVK* program = Create(compiled.blob, createInfo);
        ASSERT_TRUE(program->IsSupported());
        EXPECT_NE(program->GetModule(0), VkShaderModule(VK_NULL_HANDLE));
        EXPECT_NE(program->GetModule(1), VkShaderModule(VK_NULL_HANDLE));
        EXPECT_NE(program->GetResourceLayout().pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
        // The program's buffers and textures get one binding each in set 0, so the two lists must
        // not share a binding number.
        EXPECT_EQ(program->GetResourceLayout().bindingCount[0], compiled.reflection.constantBuffers.size() + compiled.reflection.textures.size());
    }
}

// The SPIR-V words of every shader module made while it lives.
class ShaderModuleCapture
{
public:
    // The replacement is a plain function without user data, so the original pointer and the
    // recorded modules are static and only one capture may live at a time. No module may be
    // created between the override and this assignment, since Capture calls through s_Original.
    ShaderModuleCapture() : m_Override(g_Vulkan.vkCreateShaderModule, &Capture) { s_Original = m_Override.Original(); }
    ~ShaderModuleCapture() { s_Modules.clear(); }
    static const std::vector<std::vector<uint32_t>>& Modules() { return s_Modules; }

private:
    static VkResult VKAPI_CALL Capture(VkDevice device, const VkShaderModuleCreateInfo* info, const VkAllocationCallbacks* allocator,
                                       VkShaderModule* module)
    {
        // The words are copied before the call is forwarded, because the caller's code need only
        // stay valid during the call. codeSize is in bytes, hence the division by 4.
        s_Modules.emplace_back(info->pCode, info->pCode + info->codeSize / 4);
        return s_Original(device, info, allocator, module);
    }
    static inline PFN_vkCreateShaderModule s_Original = nullptr;
    static inline std::vector<std::vector<uint32_t>> s_Modules;
    test::VulkanEntryPointOverride<PFN_vkCreateShaderModule> m_Override;
};

std::string Disassemble(const std::vector<uint32_t>& module)
{
    test::TempFolder folder;
    const std::string path = folder.Join("module.spv");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size() * 4));
    // No raw IDs here, unlike in DisassembledBindings: the friendly names show a constant's value,
    // so an array length of 5 can be read as %uint_5.
    return test::CommandOutput(std::string(MORIX_SPIRV_DIS) + " " + path + " 2>&1");
}

// Plays the analysis that decides the instance count. Five differs from the compiled length of 2,
// so the two cases can be told apart in the module.
int32_t FiveInstances(const GpuProgramParameters&) { return 5; }

TEST_F(GpuProgramVKTest, EveryTestKitProgramBecomesAProgramAndInstancingArraysTakeTheAnalysedLength)
{
    const test::GLTestLevelInfo& level = test::GetGLTestLevelInfo(test::GLTestLevel::kCore32);
    const std::pair<const char*, std::string> programs[] = {
        {"unlit", test::KitUnlitColorProgram(level)},
        {"instance row", test::KitUnlitColorInstanceRowProgram(level)},
        {"colour plus global", test::KitColorPlusGlobalProgram(level, "_GlobalTint")},
        {"vertex colour", test::KitVertexColorProgram(level)},
        {"solid", test::KitSolidColorProgram(level, test::GLTestColor{10, 20, 30, 255})},
        {"forward base", test::KitForwardBaseProgram(level)},
        {"prepass base", test::KitPrepassBaseProgram(level)},
        {"prepass final", test::KitPrepassFinalProgram(level, true)},
        {"forward add", test::KitForwardAddProgram(level)},
        {"gbuffer", test::KitGBufferProgram(level, false)},
        {"deferred final", test::KitDeferredFinalProgram(level)},
        {"deferred directional", test::KitDeferredDirectionalLightProgram(level)},
        {"deferred reflection", test::KitDeferredReflectionProgram(level)},
        {"reflection composite", test::KitDeferredReflectionCompositeProgram(level)},
    };
    // The kit's texts open with a version line, while the SPIR-V compiler is given the body alone.
    // The line's length depends on the level, so it is taken from the kit and not written out.
    const size_t versionLength = test::KitVersionLine(level).size();
    for (const auto& [name, text] : programs)
    {
        SCOPED_TRACE(name);
        SPIRVProgram compiled;
        std::string log;
        ASSERT_TRUE(CompileSPIRVProgram(text.substr(versionLength), compiled, log)) << log;
        GpuProgramCreateInfo createInfo;
        FillFromReflection(compiled.reflection, createInfo);
        GpuProgramVK* program = Create(compiled.blob, createInfo);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_NE(program->GetResourceLayout().pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
    }

    // The instanced program's per-instance array is compiled with 2 elements; asked for the
    // instancing pass, its module gets the analysis's count (the compiled one without analysis).
    SPIRVProgram instanced;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(test::KitInstancedColorProgram(level).substr(versionLength), instanced, log)) << log;
    // The hooks are shared by the process, so the earlier ones are remembered here and put back
    // after each creation.
    const InstancingSupportHooks* saved = GetInstancingSupportHooks();
    for (const bool analysed : {false, true})
    {
        SCOPED_TRACE(analysed);
        // Lives for one pass of the loop only, so the saved hooks must be set again before it goes
        // out of scope. That happens ahead of the assertion below, whose early return would
        // otherwise leave a dangling pointer registered.
        const InstancingSupportHooks hooks{nullptr, &FiveInstances};
        SetInstancingSupportHooks(analysed ? &hooks : nullptr);
        // Made before Create, because a module created earlier would not be recorded.
        ShaderModuleCapture capture;
        GpuProgramCreateInfo createInfo;
        FillFromReflection(instanced.reflection, createInfo);
        // Asks for the instancing variant, the one in which the array length may be replaced.
        createInfo.flags |= kGpuProgramCreateInstancingPatch;
        EXPECT_TRUE(Create(instanced.blob, createInfo)->IsSupported());
        SetInstancingSupportHooks(saved);
        // One vertex and one fragment module, recorded in the order of their creation, so index 0
        // is the vertex module with the instance array.
        ASSERT_EQ(ShaderModuleCapture::Modules().size(), 2u);
        const std::vector<uint32_t>& vertex = ShaderModuleCapture::Modules()[0];
        // The patched words must still be valid SPIR-V: a length changed in the wrong place could
        // pass the driver unnoticed.
        EXPECT_TRUE(ValidateSPIRVModule(vertex, log)) << log;
        const std::string text = Disassemble(vertex);
        EXPECT_TRUE(std::regex_search(text, std::regex(std::string("OpTypeArray %\\S+ %uint_") + (analysed ? "5" : "2")))) << text;
    }
}

TEST_F(GpuProgramVKTest, LayoutsFollowTheParameterLists)
{
    {
        SCOPED_TRACE("no stages, no resources");
        GpuProgramCreateInfo createInfo;
        // A program without stages is allowed, which lets the layout rules be tested from
        // parameter lists with no shader behind them.
        GpuProgramVK* program = CreateStageless(createInfo);
        ASSERT_TRUE(program->IsSupported());
        for (int stage = 0; stage < kGpuProgramVKStageCount; ++stage)
            EXPECT_EQ(program->GetModule(stage), VkShaderModule(VK_NULL_HANDLE));
        EXPECT_EQ(program->GetResourceLayout().setCount, 0u);
        EXPECT_NE(program->GetResourceLayout().pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
    }
    {
        SCOPED_TRACE("set 2 only");
        GpuProgramCreateInfo createInfo;
        AddTexture(createInfo.embeddedLayout, "_Far", MakeBindingWord(2, 5, kBindingStageFragment));
        GpuProgramVK* program = CreateStageless(createInfo);
        const ProgramResourceLayout& layout = program->GetResourceLayout();
        // The count is the highest set used plus one: a lone texture in set 2 gives three sets.
        ASSERT_EQ(layout.setCount, 3u);
        for (uint32_t set = 0; set < 2; ++set)
        {
            // Vulkan finds a set layout by its position in the pipeline layout, so sets 0 and 1
            // need real layouts even though they hold no binding.
            ASSERT_NE(layout.providers[set], nullptr) << set;
            EXPECT_NE(layout.providers[set]->GetLayout(), VkDescriptorSetLayout(VK_NULL_HANDLE));
            EXPECT_EQ(layout.bindingCount[set], 0u);
            for (uint32_t binding = 0; binding < kMaxBindingsPerSet; ++binding)
                EXPECT_EQ(layout.types[set][binding], kNoDescriptorType);
        }
        // The two empty sets share one layout of the cache.
        EXPECT_EQ(layout.providers[0], layout.providers[1]);
        EXPECT_EQ(layout.types[2][5], VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
        // The highest binding number and not a count: one texture at binding 5 gives 5.
        EXPECT_EQ(layout.highestBinding[2], 5u);
        EXPECT_NE(layout.pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
    }
    {
        SCOPED_TRACE("buffers, random-write targets and input attachments");
        GpuProgramCreateInfo createInfo;
        GpuProgramParameters& parameters = createInfo.embeddedLayout;
        const uint32_t stage = kBindingStageFragment;
        // The binding word decides the descriptor type. A read-only buffer with a texel kind
        // becomes a uniform texel buffer, one without becomes a storage buffer.
        parameters.buffers.push_back({Id("_Texel"), int32_t(MakeBindingWord(0, 1, stage, kBindingTexelFloat)), -1, -1});
        parameters.buffers.push_back({Id("_Storage"), int32_t(MakeBindingWord(0, 2, stage)), -1, -1});
        // Random-write targets have three outcomes: a texel kind gives a storage texel buffer, the
        // buffer flag a storage buffer, and neither a storage image. The last number is the
        // target's own index, deliberately not its place in the list.
        parameters.uavs.push_back({Id("_RWTexel"), int32_t(MakeBindingWord(1, 0, stage, kBindingTexelSigned)), 3});
        parameters.uavs.push_back({Id("_RWBuffer"), int32_t(MakeBindingWord(1, 1, stage, kBindingTexelNone, true)), 0});
        parameters.uavs.push_back({Id("_RWImage"), int32_t(MakeBindingWord(1, 2, stage)), 1});
        // These go in as ordinary textures. The fbinput part of the name is what turns their type
        // into an input attachment.
        AddTexture(parameters, "_CameraGBuffer_hlslcc_fbinput_0", MakeBindingWord(0, 3, stage));
        AddTexture(parameters, "hlslcc_fbinput_0", MakeBindingWord(0, 4, stage));
        AddTexture(parameters, "hlslcc_fbinput_1", MakeBindingWord(0, 6, stage) | 0x80000000u);
        GpuProgramVK* program = CreateStageless(createInfo);
        const ProgramResourceLayout& layout = program->GetResourceLayout();
        ASSERT_EQ(layout.setCount, 2u);
        EXPECT_EQ(layout.types[0][1], VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
        EXPECT_EQ(layout.types[0][2], VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
        EXPECT_EQ(layout.types[0][3], VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
        EXPECT_EQ(layout.types[0][4], VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
        EXPECT_EQ(layout.types[0][6], VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
        EXPECT_EQ(layout.types[1][0], VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER);
        EXPECT_EQ(layout.types[1][1], VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
        EXPECT_EQ(layout.types[1][2], VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
        // Looked up by the target's own index: index 3 finds the entry that was added first.
        EXPECT_EQ(program->GetRandomWriteWord(3), MakeBindingWord(1, 0, stage, kBindingTexelSigned));
        EXPECT_EQ(program->GetRandomWriteWord(0), MakeBindingWord(1, 1, stage, kBindingTexelNone, true));
        EXPECT_EQ(program->GetRandomWriteWord(1), MakeBindingWord(1, 2, stage));
        // The first name's digit stands at 30, not 15: it is an input attachment without an index.
        ASSERT_EQ(program->GetInputAttachmentWords().size(), 2u);
        EXPECT_EQ(program->GetInputAttachmentWords()[0], MakeBindingWord(0, 4, stage));
        EXPECT_EQ(program->GetPipelineProgram().inputAttachmentCount, 2u);
        EXPECT_EQ(program->GetPipelineProgram().inputAttachmentWords[1], MakeBindingWord(0, 6, stage) | 0x80000000u);
        // Fragment stage: flag bit 2; the binding in the high half; word bit 31 in bit 0.
        EXPECT_EQ(program->GetInputAttachmentRecord(0), (4u << 16) | (1u << 2));
        // That is 0x60005: binding 6, the fragment flag, and the lowest bit taken over from bit 31
        // of the word.
        EXPECT_EQ(program->GetInputAttachmentRecord(1), (6u << 16) | (1u << 2) | 1u);
    }
}

TEST_F(GpuProgramVKTest, ProgramsTheDeviceCannotRunAreUnsupported)
{
    const std::vector<uint8_t> vertex = FixtureStage("lit.vert.spv");
    struct Case
    {
        const char* what;
        uint32_t caps;
        bool clipDistance;
        GpuProgramVKBlobFlags flags;
        int stage;
        bool cubeArray;
    };
    // Rows take one ability from a device that otherwise has them all and name a program that
    // needs it, through a texture's dimension, a blob flag or a filled stage slot.
    const Case cases[] = {
        {"cube array without cube-array support", kAllStageCaps & ~kShaderRequireCubeArray, true, kProgramBlobNoFlags, 0, true},
        {"clip distance without the feature", kAllStageCaps, false, kProgramBlobNeedsClipDistance, 0, false},
        {"a geometry stage without geometry shaders", kAllStageCaps & ~kShaderRequireGeometry, true, kProgramBlobNoFlags, 4, false},
        {"a hull stage without tessellation", kAllStageCaps & ~kShaderRequireTessellationStages, true, kProgramBlobNoFlags, 2, false},
        {"a domain stage without tessellation", kAllStageCaps & ~kShaderRequireTessellationStages, true, kProgramBlobNoFlags, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_ProgramDevice.shaderCaps = c.caps;
        m_ProgramDevice.shaderClipDistance = c.clipDistance;
        std::vector<std::vector<uint8_t>> stages(5);
        stages[0] = vertex;
        // The vertex stream also fills the slot under test: 4 for geometry, 2 for hull, 3 for
        // domain. A filled slot is enough to need the ability, so no real geometry or tessellation
        // module is required. For slot 0 this changes nothing.
        stages[c.stage] = vertex;
        GpuProgramCreateInfo createInfo;
        if (c.cubeArray)
            AddTexture(createInfo.embeddedLayout, "_Probes", MakeBindingWord(0, 2, kBindingStageFragment), kTexDimCubeArray);
        GpuProgramVK* program = Create(Blob(c.flags, stages), createInfo);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_TRUE(program->IsInvalid());
        // A refused program is left without a device, and the create info without a layout, so
        // callers have to check IsSupported before they read either.
        EXPECT_EQ(program->GetDevice(), VkDevice(VK_NULL_HANDLE));
        EXPECT_EQ(createInfo.layout, nullptr);
    }
    // The same programs on a device that has it all.
    m_ProgramDevice.shaderCaps = kAllStageCaps;
    m_ProgramDevice.shaderClipDistance = true;
    GpuProgramCreateInfo createInfo;
    AddTexture(createInfo.embeddedLayout, "_Probes", MakeBindingWord(0, 2, kBindingStageFragment), kTexDimCubeArray);
    // One program with both the cube array texture and the clip-distance flag, so the refusals
    // above came from the device's description and not from the blob or the parameters.
    EXPECT_TRUE(Create(Blob(kProgramBlobNeedsClipDistance, {vertex}), createInfo)->IsSupported());
}

TEST_F(GpuProgramVKTest, AStageThatDoesNotDecodeMakesTheProgramUnsupported)
{
    std::vector<uint8_t> vertex = FixtureStage("lit.vert.spv");
    test::LogCapture log;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
    };
    // Half a stream still begins correctly and then ends too early. It is used as stage 1 below,
    // after a vertex stage that decodes, so one good stage must not save the program.
    std::vector<uint8_t> cut = vertex;
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> pastEnd = Blob(kProgramBlobNoFlags, {vertex});
    const uint32_t hugeSize = 0x7FFFFFF0u;
    // Byte 8 holds the size of stage 0. The offset stays right, but offset plus size reaches far
    // past the end of the blob.
    std::memcpy(pastEnd.data() + 8, &hugeSize, 4);
    const Case cases[] = {{"cut stream", Blob(kProgramBlobNoFlags, {vertex, cut})}, {"size past the blob", pastEnd}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GpuProgramCreateInfo createInfo;
        EXPECT_FALSE(Create(c.blob, createInfo)->IsSupported());
    }
    // Checked once for both cases, so it shows that at least one of them was reported.
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(GpuProgramVKTest, ARMFragmentBlockBecomesThePushConstantBlockAndLavapipeAcceptsTheLayout)
{
    // pushblocks.frag: a 96-byte block at set 1 binding 3, a 16-byte one at binding 4, a sampler
    // at set 0 binding 0.
    m_ProgramDevice.armProgramWorkaround = 1;
    const std::vector<uint8_t> blob = Blob(kProgramBlobNoFlags, {FixtureStage("lit.vert.spv"), FixtureStage("pushblocks.frag.spv")});
    const uint32_t fragment = kBindingStageFragment;
    // 128 holds either fragment block and 64 only the small one, so the same blob gives two
    // different layouts.
    for (uint32_t limit : {128u, 64u})
    {
        SCOPED_TRACE(limit);
        m_ProgramDevice.maxPushConstantsSize = limit;
        GpuProgramCreateInfo createInfo;
        // Takes index 0 of the buffers. With 144 bytes it is larger than both limits, so the
        // fragment blocks are the ones that can be chosen.
        AddBuffer(createInfo.embeddedLayout, "VGlobals", 144, MakeBindingWord(0, 1, kBindingStageVertex));
        AddBuffer(createInfo.embeddedLayout, "FGlobals", 96, MakeBindingWord(1, 3, fragment));
        AddBuffer(createInfo.embeddedLayout, "FSmall", 16, MakeBindingWord(1, 4, fragment));
        AddTexture(createInfo.embeddedLayout, "_MainTex", MakeBindingWord(0, 0, fragment));
        GpuProgramVK* program = Create(blob, createInfo);
        ASSERT_TRUE(program->IsSupported());
        const ProgramResourceLayout& layout = program->GetResourceLayout();
        EXPECT_NE(layout.pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
        ASSERT_EQ(layout.setCount, 2u);
        EXPECT_EQ(layout.bindingCount[1], 1u);
        // The first block that fits: the 96-byte one at 128, the 16-byte one at 64.
        const uint32_t pushed = limit == 128 ? 3 : 4;
        const uint32_t kept = limit == 128 ? 4 : 3;
        // An index into the record's buffer list, where FGlobals is 1 and FSmall is 2, and not a
        // binding number.
        EXPECT_EQ(layout.pushConstantBufferIndex, limit == 128 ? 1 : 2);
        EXPECT_EQ(layout.pushConstantWord, MakeBindingWord(1, pushed, fragment));
        // A pushed block must leave the descriptor set, which is why set 1 holds a single binding
        // above.
        EXPECT_EQ(layout.types[1][pushed], kNoDescriptorType);
        EXPECT_EQ(layout.types[1][kept], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    }
}

TEST_F(GpuProgramVKTest, ExpressionSlotsGiveEachStageItsSpecializationEntries)
{
    GpuProgramCreateInfo createInfo;
    GpuProgramParameters& parameters = createInfo.embeddedLayout;
    // The three slots cover the cases: slot 0 for the fragment stage, slot 2 for both stages, and
    // slot 1 for none. They are added out of order, so the slot number and not the list position
    // has to count.
    AddExpression(parameters, "equals(_Mode, 1)", 0, kBindingStageFragment);
    AddExpression(parameters, "equals(_Mode, 2)", 2, kBindingStageVertex | kBindingStageFragment);
    AddExpression(parameters, "_Other", 1, 0);
    GpuProgramVK* program = CreateStageless(createInfo);
    EXPECT_EQ(program->GetExpressionSlotCount(), 3u);
    for (size_t slot = 0; slot < 3; ++slot)
        ASSERT_NE(program->GetExpression(slot), nullptr) << slot;
    EXPECT_EQ(std::string(program->GetExpression(2)->GetSource().c_str()), "equals(_Mode, 2)");
    // Bit n stands for slot n. The vertex stage uses slot 2 alone, so 0b100; the fragment stage
    // uses 0 and 2, so 0b101.
    EXPECT_EQ(program->GetStageMask(0), 0b100u);
    EXPECT_EQ(program->GetStageMask(1), 0b101u);
    for (int stage = 2; stage < kGpuProgramVKStageCount; ++stage)
        EXPECT_EQ(program->GetStageMask(stage), 0u);

    const VkSpecializationInfo* fragment = program->GetStage(1).pSpecializationInfo;
    ASSERT_NE(fragment, nullptr);
    ASSERT_EQ(fragment->mapEntryCount, 2u);
    // The data covers the three slots at 4 bytes each, although this stage maps only two of them.
    // An entry's offset is its slot times 4, so slot 2 lies at byte 8 whether or not slot 1 is
    // mapped.
    EXPECT_EQ(fragment->dataSize, 12u);
    // The stage points at the program's own words, so a call of SetSpecializationData shows in the
    // stage infos without rebuilding them.
    EXPECT_EQ(fragment->pData, program->GetSpecializationData().data());
    EXPECT_EQ(fragment->pMapEntries[0].constantID, 0u);
    EXPECT_EQ(fragment->pMapEntries[0].offset, 0u);
    EXPECT_EQ(fragment->pMapEntries[1].constantID, 2u);
    EXPECT_EQ(fragment->pMapEntries[1].offset, 8u);
    EXPECT_EQ(fragment->pMapEntries[1].size, 4u);
    ASSERT_NE(program->GetStage(0).pSpecializationInfo, nullptr);
    EXPECT_EQ(program->GetStage(0).pSpecializationInfo->mapEntryCount, 1u);
    // A stage without slots gets no specialization info at all, not an empty one.
    EXPECT_EQ(program->GetStage(2).pSpecializationInfo, nullptr);

    // Every name the programs use gets a binding; "equals" is a function, bound to nothing.
    std::vector<std::string> names;
    for (size_t i = 0; i < program->GetVariableNames().size(); ++i)
        names.push_back(program->GetVariableNames()[i].c_str());
    // Sorted so that the comparison does not depend on the order in which the names were found.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_Mode", "_Other", "equals"}));
    ASSERT_EQ(program->GetVariableBindings().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const ExpressionVariableBinding& binding = program->GetVariableBindings()[i];
        // Bindings run parallel to the variable names, so position i names variable i.
        EXPECT_EQ(binding.variable, int32_t(i));
        EXPECT_EQ(binding.propertyId, Id(program->GetVariableNames()[i].c_str()));
        // This program has no constant buffers, so nothing can supply a value: the names stay
        // unbound with -1 for buffer and offset, and have no type.
        EXPECT_EQ(binding.bufferIndex, -1);
        EXPECT_EQ(binding.offset, -1);
        EXPECT_EQ(binding.type, ExpressionType::None);
        // The filter may let a foreign name through but must not miss one of the program's own; a
        // miss would mean that its value is not picked up.
        EXPECT_TRUE(program->NameFilterMayHold(binding.propertyId));
    }
}

// Sets up one program whose mask bit 0 is the result of equals(_Mode, 1). _Tint lies in the same
// buffer but in no expression, so changing it must not change the mask.
class GpuProgramVKMaskTest : public GpuProgramVKTest
{
protected:
    void SetUp() override
    {
        GpuProgramVKTest::SetUp();
        GpuProgramParameters& parameters = m_CreateInfo.embeddedLayout;
        AddExpression(parameters, "equals(_Mode, 1)", 0, kBindingStageFragment);
        ConstantBufferInfo& buffer = AddBuffer(parameters, "FGlobals", 32, MakeBindingWord(0, 1, kBindingStageFragment));
        buffer.values.push_back(Member("_Mode", 0, kShaderParamFloat, 1));
        buffer.values.push_back(Member("_Tint", 16, kShaderParamFloat, 4));
        m_Program = CreateStageless(m_CreateInfo);
        ASSERT_NE(m_CreateInfo.layout, nullptr);
    }
    // The mask starts with all bits set, so a result of exactly 1 or 0 shows that the bits past
    // the program's one slot were cleared too. ApplyParameters changes the local copy, which is
    // then returned.
    uint64_t Apply(float mode, float tint, uint64_t mask = ~uint64_t(0))
    {
        const GpuProgramParameters& parameters = *m_CreateInfo.layout;
        ConstantBufferSet& buffers = Buffers(parameters);
        StreamWriter stream;
        // The first section is left empty and the second holds the buffer's values. Entry 0 is
        // _Mode with one float and entry 1 is _Tint with four.
        stream.EndSection().Entry(0, {mode}, 1).Entry(1, {tint, tint, tint, 1}, 1).EndSection();
        const std::vector<uint8_t> bytes = stream.Finish();
        m_Program->ApplyParameters(parameters, buffers, 1, bytes.data(), bytes.size(), nullptr, mask);
        return mask;
    }

    GpuProgramCreateInfo m_CreateInfo;
    GpuProgramVK* m_Program = nullptr;
};

TEST_F(GpuProgramVKMaskTest, EqualsOverAFloatMemberSetsAndClearsItsBit)
{
    ASSERT_NE(FindBinding(*m_Program, "_Mode"), nullptr);
    const ExpressionVariableBinding& mode = *FindBinding(*m_Program, "_Mode");
    EXPECT_EQ(mode.bufferIndex, 0);
    EXPECT_EQ(mode.offset, 0);
    EXPECT_EQ(mode.type, ExpressionType::Float);
    EXPECT_EQ(mode.wordCount, 1u);

    const uint64_t on = Apply(1.0f, 0.25f);
    EXPECT_EQ(on, 1u);
    // The mask and the specialization words are separate steps: evaluating the expressions gives
    // the bits, and this call spreads them over one 32-bit word per slot.
    m_Program->SetSpecializationData(on);
    EXPECT_EQ(m_Program->GetSpecializationData()[0], 1u);
    // Compared at float precision: a value next to 1 is not 1.
    EXPECT_EQ(Apply(1.0000001f, 0.25f), 0u);
    const uint64_t off = Apply(0.0f, 0.25f);
    EXPECT_EQ(off, 0u);
    m_Program->SetSpecializationData(off);
    EXPECT_EQ(m_Program->GetSpecializationData()[0], 0u);
    // Bits past the slots set no word.
    m_Program->SetSpecializationData(~uint64_t(1));
    // Bits 1 to 63 were set and bit 0 was clear, so the only word must be 0.
    EXPECT_EQ(m_Program->GetSpecializationData()[0], 0u);
}

TEST_F(GpuProgramVKMaskTest, FramesWithOtherValuesButTheSameResultsGiveTheSameMask)
{
    // The mask depends on the expression's result and not on the values behind it: both sides give
    // 1 here and 0 in the next line. Frames that only animate a value can so stay with one
    // pipeline variant.
    EXPECT_EQ(Apply(1.0f, 0.25f), Apply(1.0f, 0.75f));
    EXPECT_EQ(Apply(2.0f, 0.25f), Apply(3.0f, 0.5f));
}

TEST_F(GpuProgramVKTest, AProgramWithoutIdentifiersKeepsTheMask)
{
    GpuProgramCreateInfo createInfo;
    // Names no variable, so no value in a stream could change its result.
    AddExpression(createInfo.embeddedLayout, "1 == 1", 0, kBindingStageFragment);
    GpuProgramVK* program = CreateStageless(createInfo);
    ConstantBufferSet& buffers = Buffers(*createInfo.layout);
    StreamWriter stream;
    const std::vector<uint8_t> bytes = stream.EndSection().Finish();
    // An arbitrary pattern. The expression is true, so evaluating it would set bit 0 and clear the
    // bits above; an unchanged value shows that the evaluation was skipped.
    uint64_t mask = 0xABCDu;
    program->ApplyParameters(*createInfo.layout, buffers, 1, bytes.data(), bytes.size(), nullptr, mask);
    EXPECT_EQ(mask, 0xABCDu);
}

TEST_F(GpuProgramVKTest, LaterSlotsSeeAssignmentsOfEarlierOnesAndBoolMembersReadTheirLowBytes)
{
    GpuProgramCreateInfo createInfo;
    GpuProgramParameters& parameters = createInfo.embeddedLayout;
    // The expressions run in slot order and share their variables: slot 0 stores _Flags.y in y,
    // and slot 1 reads it back. Swapping the slots would leave y without a value at its first use.
    AddExpression(parameters, "y = _Flags.y", 0, kBindingStageFragment);
    AddExpression(parameters, "y", 1, kBindingStageFragment);
    AddExpression(parameters, "equals(_Count, 3)", 2, kBindingStageFragment);
    ConstantBufferInfo& buffer = AddBuffer(parameters, "FGlobals", 32, MakeBindingWord(0, 1, kBindingStageFragment));
    buffer.values.push_back(Member("_Flags", 0, kShaderParamBool, 2));
    buffer.values.push_back(Member("_Count", 16, kShaderParamInt, 1));
    GpuProgramVK* program = CreateStageless(createInfo);
    ConstantBufferSet& buffers = Buffers(*createInfo.layout);
    StreamWriter stream;
    // Bool and int members get the stream's floats truncated: 1.0 is 1, 3.7 is 3.
    const std::vector<uint8_t> bytes = stream.EndSection().Entry(0, {0, 1, 0, 0}, 1).Entry(1, {3.7f}, 1).EndSection().Finish();
    // Starts at 0 so that all three bits have to be set by the evaluation: y is true in slots 0
    // and 1, and 3.7 truncated to 3 makes slot 2 true.
    uint64_t mask = 0;
    program->ApplyParameters(*createInfo.layout, buffers, 1, bytes.data(), bytes.size(), nullptr, mask);
    EXPECT_EQ(mask, 0b111u);
}

TEST(ExpressionBuiltins, EqualsAndVectorConstructors)
{
    const ExpressionValue none = ExpressionValue::Cleared(ExpressionType::None, 1);
    EqualsFunction equals;
    // The values {1, 5} as floats against {1, 2, 5, 5} as ints: the last component of the shorter
    // one is repeated, so the pairs are 1 and 1, 5 and 2, 5 and 5, 5 and 5.
    ExpressionValue two = ExpressionValue::Cleared(ExpressionType::Float, 2);
    two.SetFloat(0, 1.0f);
    two.SetFloat(1, 5.0f);
    ExpressionValue four = ExpressionValue::Cleared(ExpressionType::Int, 4);
    const int32_t values[] = {1, 2, 5, 5};
    for (int i = 0; i < 4; ++i)
        four.SetInt(size_t(i), values[i]);
    // The shorter value's second component meets the third and fourth; compared as floats.
    const ExpressionValue result = equals.Call({two, four, none, none});
    EXPECT_EQ(result.type, ExpressionType::Bool);
    EXPECT_EQ(result.count, 4u);
    // Bool results take one byte per component, so the four answers are the first four bytes of
    // data.
    EXPECT_EQ(std::vector<int>(result.data, result.data + 4), (std::vector<int>{1, 0, 1, 1}));
    // Untyped arguments: the first argument unchanged.
    ExpressionValue odd = ExpressionValue::Cleared(ExpressionType::None, 3);
    odd.data[0] = 7;
    // The second argument has a type, yet the first one without a type is enough to have it handed
    // back.
    const ExpressionValue unchanged = equals.Call({odd, four, none, none});
    EXPECT_EQ(unchanged.type, ExpressionType::None);
    EXPECT_EQ(unchanged.data[0], 7);

    // Component 0 of each argument byte for byte, no conversion: a float's bits into an int.
    VectorConstructorFunction ivec3(ExpressionType::Int, 3);
    // The constructor takes three arguments and ignores the fourth. 1.0f has the bits 0x3F800000,
    // and the int receives them as they stand instead of the number 1; component 3 stays 0.
    const ExpressionValue made = ivec3.Call({ExpressionValue::FromFloat(1.0f), ExpressionValue::FromInt(-4), ExpressionValue::FromInt(9), four});
    EXPECT_EQ(made.type, ExpressionType::Int);
    EXPECT_EQ(made.count, 3u);
    EXPECT_EQ(made.GetInt(0), 0x3F800000);
    EXPECT_EQ(made.GetInt(1), -4);
    EXPECT_EQ(made.GetInt(2), 9);
    EXPECT_EQ(made.GetInt(3), 0);
    VectorConstructorFunction bvec2(ExpressionType::Bool, 2);
    // A bool component is one byte wide, so 0x102 is cut to its low byte 2 and is not turned into
    // 1.
    const ExpressionValue flags = bvec2.Call({ExpressionValue::FromBool(true), ExpressionValue::FromInt(0x102), none, none});
    EXPECT_EQ(flags.type, ExpressionType::Bool);
    EXPECT_EQ(std::vector<int>(flags.data, flags.data + 4), (std::vector<int>{1, 2, 0, 0}));
}

// Shows which bytes a single entry touches by comparing the whole buffer, not just the member, so
// a write that runs too long is caught as well.
class ConstantBufferWriterTest : public GpuProgramVKTest
{
protected:
    // One 96-byte buffer prefilled with 0xAA, the entry written, the buffer's bytes back.
    std::vector<uint8_t> WriteOne(const ValueParameterInfo& member, const std::vector<float>& payload, uint16_t count)
    {
        GpuProgramCreateInfo createInfo;
        ConstantBufferInfo& buffer = AddBuffer(createInfo.embeddedLayout, "FGlobals", 96, MakeBindingWord(0, 1, kBindingStageFragment));
        buffer.values.push_back(member);
        GpuProgramVK* program = CreateStageless(createInfo);
        ConstantBufferSet& buffers = Buffers(*createInfo.layout);
        const std::vector<uint8_t> fill(96, 0xAA);
        // Filled before the stream is applied, so bytes that still read 0xAA afterwards are those
        // the entry left alone. Zeros would not do, since the writer itself puts zeros between
        // array elements.
        buffers.Write(1, 0, fill.data(), fill.size(), 0, true);
        StreamWriter stream;
        const std::vector<uint8_t> bytes = stream.EndSection().Entry(0, payload, count).EndSection().Finish();
        uint64_t mask = 0;
        program->ApplyParameters(*createInfo.layout, buffers, 1, bytes.data(), bytes.size(), nullptr, mask);
        const ConstantBufferSlot& slot = buffers.GetSlot(0);
        // Copied out of the slot, so the result does not depend on what later happens to the
        // ring's memory.
        return std::vector<uint8_t>(slot.cpu, slot.cpu + 96);
    }
};

// The expected image: 96 bytes of the fill value with the pieces laid over it at their byte
// positions. A piece has to end within the 96 bytes.
std::vector<uint8_t> Bytes(std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> pieces)
{
    std::vector<uint8_t> bytes(96, 0xAA);
    for (const auto& [at, piece] : pieces)
        std::memcpy(bytes.data() + at, piece.data(), piece.size());
    return bytes;
}

template<class T>
std::vector<uint8_t> Of(std::initializer_list<T> values)
{
    // Works for types of 4 bytes only, since the size is the element count times 4.
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// An array's elements lie 16 bytes apart, and the last one is written only as far as its own
// components reach: (count - 1) * 16 + columns * 4. A 3-vector array so carries the fourth float
// of its first element along but drops that of the last.
TEST_F(ConstantBufferWriterTest, EntriesWriteTheirLengthsAtTheMembersOffsets)
{
    // An int 3-vector array of 2 at 16: 16 + 12 = 28 bytes, truncated toward zero.
    EXPECT_EQ(WriteOne(Member("_Ints", 16, kShaderParamInt, 3), {1.9f, -2.7f, 3.5f, 99.0f, 4.2f, 5.8f, -6.1f, 77.0f}, 2),
              Bytes({{16, Of<int32_t>({1, -2, 3, 99, 4, 5, -6})}}));
    // A float scalar array of 3 at 0: 36 bytes, elements at 0, 16 and 32, zeros between.
    EXPECT_EQ(WriteOne(Member("_Floats", 0, kShaderParamFloat, 1), {1.5f, 2.5f, 3.5f}, 3),
              Bytes({{0, Of<float>({1.5f, 0, 0, 0, 2.5f, 0, 0, 0, 3.5f})}}));
    // One float: its 4 bytes only.
    EXPECT_EQ(WriteOne(Member("_One", 8, kShaderParamFloat, 1), {6.5f}, 1), Bytes({{8, Of<float>({6.5f})}}));
    // An unsigned scalar of count 1: 4 bytes, truncated.
    EXPECT_EQ(WriteOne(Member("_UInt", 4, kShaderParamUInt, 1), {7.9f}, 1), Bytes({{4, Of<int32_t>({7})}}));
    // A float 2-vector: 8 bytes, the rest of its 16 untouched.
    EXPECT_EQ(WriteOne(Member("_Pair", 32, kShaderParamFloat, 2), {1, 2, 3, 4}, 1), Bytes({{32, Of<float>({1, 2})}}));
    // A matrix: 64 bytes as they are.
    std::vector<float> matrix(16);
    // Sixteen different values with fractions, so swapped elements or a conversion to int would
    // show.
    for (size_t i = 0; i < 16; ++i)
        matrix[i] = float(i) + 0.5f;
    std::vector<uint8_t> matrixBytes(64);
    std::memcpy(matrixBytes.data(), matrix.data(), 64);
    EXPECT_EQ(WriteOne(Member("_Matrix", 16, kShaderParamFloat, 4, true), matrix, 1), Bytes({{16, matrixBytes}}));
}

TEST_F(ConstantBufferWriterTest, StreamsCutShortOrNamingUnknownMembersStopWithAnError)
{
    GpuProgramCreateInfo createInfo;
    ConstantBufferInfo& buffer = AddBuffer(createInfo.embeddedLayout, "FGlobals", 32, MakeBindingWord(0, 1, kBindingStageFragment));
    buffer.values.push_back(Member("_Tint", 0, kShaderParamFloat, 4));
    GpuProgramVK* program = CreateStageless(createInfo);
    ConstantBufferSet& buffers = Buffers(*createInfo.layout);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> stream;
    };
    StreamWriter unknown;
    // The buffer has one member, so index 5 names nothing. The payload is complete, and the bad
    // index alone has to stop the reading.
    unknown.EndSection().Entry(5, {1, 2, 3, 4}, 1);
    StreamWriter cut;
    // A count of 2 for a float 4-vector calls for 32 bytes, but only 16 follow.
    cut.EndSection().Entry(0, {1, 2, 3, 4}, 2);
    StreamWriter headless;
    // A single byte where the 4 bytes of an entry's member and count should stand.
    headless.EndSection().Put("\x00", 1);
    // The raw bytes are used and not Finish, whose closing words would be read as more of the
    // broken section.
    const Case cases[] = {{"unknown member", unknown.bytes}, {"payload cut", cut.bytes}, {"entry cut", headless.bytes}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        uint64_t mask = 5;
        // One program and one set of buffers serve the three streams in turn, so an error must
        // leave them usable for the next stream.
        program->ApplyParameters(*createInfo.layout, buffers, 1, c.stream.data(), c.stream.size(), nullptr, mask);
        EXPECT_FALSE(log.Messages().empty());
        // After an error the caller's mask keeps the value it came with.
        EXPECT_EQ(mask, 5u);
    }
}

// Takes the place of the code that binds resources and notes what the program hands over, so that
// order and arguments can be compared afterwards.
class RecordingBindingTarget final : public ProgramBindingTarget
{
public:
    uint64_t GetFrameValue() const override { return 1; }
    void SetTextures(const uint8_t* block) override
    {
        // Copied out byte by byte because a block inside a byte stream need not be aligned for a
        // 32-bit read. Only the count at its start is looked at.
        uint32_t count;
        std::memcpy(&count, block, 4);
        textureCounts.push_back(count);
    }
    void BindBuffer(uint32_t word, uint32_t id) override { buffers.emplace_back(word, id); }
    std::vector<uint32_t> textureCounts;
    std::vector<std::pair<uint32_t, uint32_t>> buffers;
};

TEST_F(GpuProgramVKTest, TexturesAndBuffersOfTheStreamReachTheTarget)
{
    GpuProgramCreateInfo createInfo;
    const uint32_t storage = MakeBindingWord(0, 2, kBindingStageFragment);
    const uint32_t texel = MakeBindingWord(0, 3, kBindingStageFragment, kBindingTexelFloat);
    createInfo.embeddedLayout.buffers.push_back({Id("_A"), int32_t(storage), -1, -1});
    createInfo.embeddedLayout.buffers.push_back({Id("_B"), int32_t(texel), -1, -1});
    GpuProgramVK* program = CreateStageless(createInfo);
    ConstantBufferSet& buffers = Buffers(*createInfo.layout);
    StreamWriter stream;
    // The texture block is the count followed by that many bindings, so the 2 here and the two
    // elements put in below have to agree; otherwise the buffer pairs would be read from the wrong
    // place.
    stream.EndSection().Word(2);
    GfxTextureBinding textures[2] = {};
    stream.Put(textures, sizeof(textures));
    // Parameter 1 to buffer 40, parameter 7 (not the program's) to 41, parameter 0 to 42.
    stream.Word(1).Word(40).Word(7).Word(41).Word(0).Word(42).Word(0xFFFFFFFFu).Word(0);
    RecordingBindingTarget target;
    uint64_t mask = 0;
    program->ApplyParameters(*createInfo.layout, buffers, 1, stream.bytes.data(), stream.bytes.size(), &target, mask);
    EXPECT_EQ(target.textureCounts, (std::vector<uint32_t>{2}));
    // The calls follow the order of the stream and carry the binding word of the parameter, not
    // its index: parameter 1 gives the texel word with 40, and parameter 0 the storage word with
    // 42. The pair for parameter 7 is dropped without ending the list.
    EXPECT_EQ(target.buffers, (std::vector<std::pair<uint32_t, uint32_t>>{{texel, 40}, {storage, 42}}));
}
TEST_F(GpuProgramVKMaskTest, ThePipelineRecordNamesTheProgramAndItsHooksBindIt)
{
    const PipelineProgram& record = m_Program->GetPipelineProgram();
    EXPECT_EQ(record.resourceLayout, &m_Program->GetResourceLayout());
    ASSERT_EQ(record.constantBufferCount, 1u);
    EXPECT_EQ(record.constantBuffers[0].nameId, Id("FGlobals"));
    EXPECT_EQ(record.constantBuffers[0].size, 32u);
    EXPECT_EQ(record.constantBuffers[0].bindingWord, MakeBindingWord(0, 1, kBindingStageFragment));
    // The 32-byte buffer counts with its aligned size.
    EXPECT_EQ(record.totalUniformSize, kAlignment);
    // The hooks are plain function pointers, so they get the program back through owner, which is
    // passed to them as the first argument below.
    EXPECT_EQ(record.owner, m_Program);
    EXPECT_FALSE(record.HasStage(kPipelineStageVertex));

    ConstantBufferSet& buffers = Buffers(*m_CreateInfo.layout);
    StreamWriter stream;
    const std::vector<uint8_t> bytes = stream.EndSection().Entry(0, {1.0f}, 1).EndSection().Finish();
    // This path goes through the record's hooks alone, as a caller would that knows only the
    // PipelineProgram and not the class behind it.
    RecordingBindingTarget target;
    uint64_t mask = 0;
    ASSERT_NE(record.applyParameters, nullptr);
    record.applyParameters(record.owner, buffers, bytes.data(), bytes.size(), &mask, &target);
    EXPECT_EQ(mask, 1u);
    float written = 0;
    // _Mode lies at offset 0 of the only buffer, so the first 4 bytes of slot 0 must hold the
    // value from the stream.
    std::memcpy(&written, buffers.GetSlot(0).cpu, 4);
    EXPECT_EQ(written, 1.0f);
    ASSERT_NE(record.setSpecializationData, nullptr);
    record.setSpecializationData(record.owner, mask);
    EXPECT_EQ(m_Program->GetSpecializationData()[0], 1u);
}
TEST_F(GpuProgramVKMaskTest, TheStateRecordsProgramBindingPutsTheMaskIntoThePipelineKey)
{
    // Called for its side effect: it creates m_Ring, which the record's own constant buffers are
    // given below.
    Buffers(*m_CreateInfo.layout);
    GraphicsStateRecord record;
    record.Init(kAlignment, true);
    // The record has a buffer set of its own beside the fixture's; both draw on the same ring,
    // with the same alignment.
    record.GetConstantBuffers().Init(&*m_Ring, kAlignment);
    RecordingBindingTarget target;
    // Goes to 0 and back to 1, so a mask that is only ever added to, or kept from the first call,
    // would fail in the second or third pass.
    for (const float mode : {1.0f, 0.0f, 1.0f})
    {
        SCOPED_TRACE(mode);
        StreamWriter stream;
        const std::vector<uint8_t> bytes = stream.EndSection().Entry(0, {mode}, 1).EndSection().Finish();
        record.SetProgram(&m_Program->GetPipelineProgram(), m_CreateInfo.layout, bytes.data(), bytes.size(), 1, &target);
        EXPECT_EQ(record.GetPipelineState().key.program, &m_Program->GetPipelineProgram());
        // The key carries the mask itself, so the two results of the expression name two
        // pipelines, and the third pass returns to the variant of the first.
        EXPECT_EQ(record.GetPipelineState().key.variantMask, mode == 1.0f ? 1u : 0u);
        ASSERT_EQ(record.GetConstantBuffers().GetSlotCount(), 1u);
        // Starts at -1, which is none of the modes, so the comparison cannot pass on a value left
        // over from the initialisation.
        float written = -1;
        std::memcpy(&written, record.GetConstantBuffers().GetSlot(0).cpu, 4);
        EXPECT_EQ(written, mode);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
