// The sample's programs in the Vulkan family: every one compiles, its packed stages decode to
// its modules without their debug instructions, and the records read from the modules agree
// with what spirv-dis says of them.
#include "Tools/SampleGame/SampleGameShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramBlobReader.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The OpenGL text is reused with its prelude cut off, because the SPIR-V compilation puts a
// prelude of its own before the body. The check is an EXPECT since ASSERT cannot be used in a
// function that returns a value.
std::string SampleBody(SampleShader shader)
{
    const std::string text = GetSampleShaderProgramText(shader, GfxDeviceRenderer::OpenGLCore);
    const std::string prelude = GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{});
    EXPECT_EQ(text.compare(0, prelude.size(), prelude), 0);
    return text.substr(prelude.size());
}

// The module without OpSource, OpSourceExtension, OpName, OpMemberName and OpLine, but for the
// OpName of "MorixInstancing" blocks, which program creation looks for.
std::vector<uint32_t> WithoutDebug(const std::vector<uint32_t>& module)
{
    // A SPIR-V module opens with five header words, copied as they are; instructions start at word
    // 5.
    std::vector<uint32_t> kept(module.begin(), module.begin() + 5);
    // An instruction's first word holds its length in words in the high half and its opcode in the
    // low half: 0x00040047 is opcode 71, four words long, so the next one starts four words on.
    // The module must be well formed, as a length of zero would never advance.
    for (size_t at = 5; at < module.size(); at += module[at] >> 16)
    {
        const uint32_t opcode = module[at] & 0xFFFF;
        // Opcode 5 is OpName: word 1 is the id it names and the zero-terminated string starts at
        // word 2. Finding the prefix at position 0 accepts longer names such as
        // "MorixInstancing_PerDraw0".
        const bool instancingName = opcode == 5 && std::string(reinterpret_cast<const char*>(&module[at + 2])).rfind("MorixInstancing", 0) == 0;
        // Opcodes 3 to 6 and 8 are the dropped ones; 7, OpString, lies between them and is kept.
        if ((!(opcode >= 3 && opcode <= 6) && opcode != 8) || instancingName)
            kept.insert(kept.end(), module.begin() + at, module.begin() + at + (module[at] >> 16));
    }
    return kept;
}

// Goes through a file in a temporary folder that lasts until the tool's output has been read.
// Error output is merged in, so a failing tool shows up in the returned text.
std::string Disassemble(const std::vector<uint32_t>& module)
{
    test::TempFolder folder;
    const std::string path = folder.Join("module.spv");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // spirv-dis opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size() * 4));
    return test::CommandOutput(std::string(MORIX_SPIRV_DIS) + " " + path + " 2>&1");
}

// spirv-dis's "OpDecorate %<name> <decoration> <value>", or -1.
long Decoration(const std::string& text, const std::string& name, const std::string& decoration)
{
    std::smatch match;
    // The name goes into the pattern unescaped, so it must be a plain identifier. The closing line
    // break makes the digits end the line, which leaves no room for further operands.
    return std::regex_search(text, match, std::regex("OpDecorate %" + name + " " + decoration + " ([0-9]+)\n")) ? std::stol(match[1].str()) : -1;
}

// Walks the enumerators from kError to kCubeSky by number, so a program placed after kCubeSky is
// not covered until the bound moves.
TEST(SampleGameSPIRV, EverySampleProgramCompilesAndItsStagesDecodeToItsModules)
{
    for (int shader = int(SampleShader::kError); shader <= int(SampleShader::kCubeSky); ++shader)
    {
        SCOPED_TRACE(shader);
        SPIRVProgram program;
        std::string log;
        ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader(shader)), program, log)) << log;
        for (int stage = 0; stage < kProgramStageCount; ++stage)
        {
            dynamic_array<uint32_t> words;
            const ProgramStageCode code = DecodeProgramStage(program.blob.data(), program.blob.size(), stage, words);
            // Stage 0 is the vertex stage and stage 1 the fragment stage; the remaining slots have
            // to be reported as absent, not as failed to decode.
            if (stage > 1)
            {
                EXPECT_EQ(code, ProgramStageCode::Absent);
                continue;
            }
            ASSERT_EQ(code, ProgramStageCode::Decoded);
            const std::vector<uint32_t> decoded(words.begin(), words.end());
            // The blob carries stripped modules, while program.modules keep their names, so the
            // expectation is stripped in the same way before comparing.
            EXPECT_EQ(decoded, WithoutDebug(program.modules[stage]));
            // Validating the decoded words shows that the module still stands without its debug
            // instructions.
            EXPECT_TRUE(ValidateSPIRVModule(decoded, log)) << log;
        }
    }
}

// Checks the reflection from three sides: against fixed numbers, against spirv-dis's text of the
// same modules, and against the entry built from it.
TEST(SampleGameSPIRV, TheLitProgramsRecordsAgreeWithItsModules)
{
    SPIRVProgram program;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader::kLitTexturedShadowed), program, log)) << log;
    // The unstripped modules are disassembled, because the searches below go by block, texture and
    // varying names.
    const std::string vertex = Disassemble(program.modules[0]);
    const std::string fragment = Disassemble(program.modules[1]);

    const SPIRVProgramReflection& reflection = program.reflection;
    // Guards the indexing that follows; the vertex block is expected first in the list.
    ASSERT_GE(reflection.constantBuffers.size(), 2u);
    const SPIRVConstantBufferDesc& globals = reflection.constantBuffers[0];
    EXPECT_EQ(globals.name, "VGlobals");
    // set 0, binding 0, the vertex stage's bit.
    EXPECT_EQ(globals.bindingWord, 1u << 26);
    // A mat4 takes 64 bytes and a vec4 16, so three matrices put _MainTex_ST at 192 and the shadow
    // matrix after it at 208. That matrix ends at 272, the block size checked below.
    const char* const names[] = {"morix_ObjectToWorld", "morix_WorldToObject", "morix_MatrixVP", "_MainTex_ST", "morix_WorldToShadow0"};
    const uint32_t offsets[] = {0, 64, 128, 192, 208};
    ASSERT_EQ(globals.members.size(), 5u);
    for (size_t member = 0; member < 5; ++member)
    {
        EXPECT_EQ(globals.members[member].name, names[member]);
        EXPECT_EQ(globals.members[member].offset, offsets[member]);
        // For member 3 this looks for "OpMemberDecorate %VGlobals 3 Offset 192"; the line break
        // keeps a longer number from matching.
        EXPECT_NE(vertex.find("OpMemberDecorate %VGlobals " + std::to_string(member) + " Offset " + std::to_string(offsets[member]) + "\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(globals.members[0].isMatrix);
    EXPECT_EQ(globals.members[0].rowCount, 4u);
    // The vector is described by its column count with isMatrix false, which is what later sorts
    // it in with the vectors and not the matrices.
    EXPECT_EQ(globals.members[3].columnCount, 4u);
    EXPECT_FALSE(globals.members[3].isMatrix);
    EXPECT_EQ(globals.size, 272u);

    // Without this flag a missing fragment block would pass, since the loop's check would never
    // run.
    bool sawFragmentGlobals = false;
    for (const SPIRVConstantBufferDesc& buffer : reflection.constantBuffers)
        if (buffer.name == "FGlobals")
        {
            sawFragmentGlobals = true;
            // Binding 16 in the low half and bit 27 for the fragment stage, next to the vertex
            // stage's bit 26. The shift binds tighter than the |, so no parentheses are needed.
            EXPECT_EQ(buffer.bindingWord, 16u | 1u << 27);
        }
    EXPECT_TRUE(sawFragmentGlobals);

    // Textures at their decorated bindings; no binding of set 0 is used twice.
    ASSERT_FALSE(reflection.textures.empty());
    // Gathers the bindings of both stages' blocks and of the textures in one list, since they
    // share set 0.
    std::vector<uint32_t> bindings;
    for (const SPIRVConstantBufferDesc& buffer : reflection.constantBuffers)
        bindings.push_back(buffer.bindingWord & 0xFFFF);
    for (const SPIRVTextureDesc& texture : reflection.textures)
    {
        SCOPED_TRACE(texture.name);
        EXPECT_EQ(long(texture.bindingWord & 0xFFFF), Decoration(fragment, texture.name, "Binding"));
        // Bits 16 to 22 lie above the binding and below the stage bits; they are zero for set 0.
        EXPECT_EQ(texture.bindingWord >> 16 & 0x7F, 0u);
        bindings.push_back(texture.bindingWord & 0xFFFF);
    }
    std::sort(bindings.begin(), bindings.end());
    // Sorting puts equal bindings side by side, so a neighbouring pair is a clash: 0, 16, 24
    // passes and 0, 16, 16 does not.
    EXPECT_EQ(std::adjacent_find(bindings.begin(), bindings.end()), bindings.end());

    // Vertex channels at the inputs' locations; the fragment stage reads what the vertex stage
    // writes at the same locations.
    EXPECT_EQ(reflection.vertexInputs[0], Decoration(vertex, "in_POSITION0", "Location"));
    EXPECT_EQ(reflection.vertexInputs[1], Decoration(vertex, "in_NORMAL0", "Location"));
    EXPECT_EQ(reflection.vertexInputs[3], Decoration(vertex, "in_TEXCOORD0", "Location"));
    // A channel the program does not read holds -1, the same value Decoration gives for a missing
    // name.
    EXPECT_EQ(reflection.vertexInputs[2], -1);
    for (const char* varying : {"vs_NORMAL0", "vs_TEXCOORD0", "vs_SHADOWCOORD0"})
    {
        SCOPED_TRACE(varying);
        // Needed before the comparison: a varying missing from both stages would give -1 twice and
        // count as equal.
        EXPECT_GE(Decoration(fragment, varying, "Location"), 0);
        EXPECT_EQ(Decoration(fragment, varying, "Location"), Decoration(vertex, varying, "Location"));
    }

    // The entry carries the blob, the records and the channels.
    const ShaderBlobEntryDesc entry = MakeSPIRVProgramEntry(program, {"SHADOWS_DEPTH"}, 0x0B);
    EXPECT_EQ(entry.gpuProgramType, 25u);
    EXPECT_EQ(entry.code, program.blob);
    // The entry has one constant buffer more than the reflection, and it comes first: VGlobals,
    // number 0 in the reflection, is number 1 here, and its member 4 is the shadow matrix at 208.
    EXPECT_EQ(entry.constantBuffers.size(), reflection.constantBuffers.size() + 1);
    EXPECT_EQ(entry.constantBuffers[1].parameters[4].index, 208u);
    // The pair is the channel's source and its target, which is 12 plus the input's location:
    // location 0 gives 12, location 3 would give 15.
    EXPECT_EQ(entry.bindings[0], std::make_pair(0u, 12u + uint32_t(reflection.vertexInputs[0])));
}

// The round trip: the entry is encoded to bytes, the engine's own reader parses them, and the
// record is compared with the reflection the entry was made from.
TEST(SampleGameSPIRV, TheEngineReadsTheLitProgramsEntryBackAsItsModulesDescribeIt)
{
    SPIRVProgram program;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader::kLitTexturedShadowed), program, log)) << log;
    const std::vector<uint8_t> bytes = EncodeShaderBlobEntry(MakeSPIRVProgramEntry(program, {}, 0x0B));
    size_t codeOffset = 0;
    SerializedSubProgram* record = ReadSubProgramFromBlob(bytes.data(), bytes.data() + bytes.size(), codeOffset);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_GpuProgramType, 25);
    // Has to hold before the comparison, which reads a whole blob's length from codeOffset on.
    ASSERT_LE(codeOffset + program.blob.size(), bytes.size());
    EXPECT_TRUE(std::equal(program.blob.begin(), program.blob.end(), bytes.begin() + codeOffset));

    // The vertex block: its matrices and its vector at their offsets, its binding word.
    ASSERT_FALSE(record->m_ConstantBuffers.empty());
    // VGlobals is number 0 again in the record read back, although the entry held it as number 1.
    const ConstantBuffer& globals = record->m_ConstantBuffers[0];
    EXPECT_STREQ(globals.m_Name.c_str(), "VGlobals");
    EXPECT_EQ(globals.m_Size, 272);
    std::vector<std::pair<std::string, int32_t>> matrices;
    for (const MatrixParameter& matrix : globals.m_MatrixParams)
        matrices.emplace_back(matrix.m_Name.c_str(), matrix.m_Index);
    // _MainTex_ST is missing on purpose: the record keeps vectors in a list of their own, so the
    // matrices jump from 128 to 208 over its place at 192.
    const std::vector<std::pair<std::string, int32_t>> expectedMatrices = {
        {"morix_ObjectToWorld", 0}, {"morix_WorldToObject", 64}, {"morix_MatrixVP", 128}, {"morix_WorldToShadow0", 208}};
    EXPECT_EQ(matrices, expectedMatrices);
    ASSERT_EQ(globals.m_VectorParams.size(), 1u);
    EXPECT_STREQ(globals.m_VectorParams[0].m_Name.c_str(), "_MainTex_ST");
    EXPECT_EQ(globals.m_VectorParams[0].m_Index, 192);
    bool boundGlobals = false;
    // Stays false if no binding carries the block's name, so a lost binding fails as well as a
    // wrong one.
    for (const BufferBinding& binding : record->m_ConstantBufferBindings)
        if (std::string(binding.m_Name.c_str()) == "VGlobals")
            boundGlobals = binding.m_Index == int32_t(1u << 26);
    EXPECT_TRUE(boundGlobals);

    // Textures with their binding words and dimensions; channels at their locations.
    ASSERT_EQ(record->m_TextureParams.size(), program.reflection.textures.size());
    for (size_t i = 0; i < record->m_TextureParams.size(); ++i)
    {
        EXPECT_STREQ(record->m_TextureParams[i].m_Name.c_str(), program.reflection.textures[i].name.c_str());
        EXPECT_EQ(uint32_t(record->m_TextureParams[i].m_Index), program.reflection.textures[i].bindingWord);
        EXPECT_EQ(uint32_t(record->m_TextureParams[i].m_Dim), program.reflection.textures[i].dimension);
    }
    bool positionBound = false;
    // Source 0 is the position channel; its target follows the same rule as in the entry, 12 plus
    // the location.
    for (const ShaderBindChannel& channel : record->m_Channels.m_Channels)
        if (channel.source == 0)
            positionBound = channel.target == 12 + program.reflection.vertexInputs[0];
    EXPECT_TRUE(positionBound);
    // The record belongs to the caller and is freed here, after the last use of the references
    // taken into it.
    MORIX_DELETE(record, kMemShader);
}

// The instanced lit program's per-instance array (two matrices per element in the
// "MorixInstancing_PerDraw0" block) becomes a structure parameter of that buffer, with the
// offsets and the stride spirv-dis shows, and the engine reads it back as one.
TEST(SampleGameSPIRV, TheInstancedProgramsPerInstanceArrayIsAStructureParameterOfItsBlock)
{
    SPIRVProgram program;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader::kLitTexturedInstanced), program, log)) << log;
    const std::string vertex = Disassemble(program.modules[0]);

    // Found by name, since the block's place in the list is not part of what is tested. The
    // pointer refers into the program's reflection and needs it alive.
    const SPIRVConstantBufferDesc* instancing = nullptr;
    for (const SPIRVConstantBufferDesc& buffer : program.reflection.constantBuffers)
        if (buffer.name == "MorixInstancing_PerDraw0")
            instancing = &buffer;
    ASSERT_NE(instancing, nullptr);
    // The block's content is one array of structures, so it must be listed under structs and not
    // as loose members too.
    EXPECT_TRUE(instancing->members.empty());
    ASSERT_EQ(instancing->structs.size(), 1u);
    const SPIRVStructDesc& instances = instancing->structs[0];
    EXPECT_EQ(instances.name, "morix_Instances");
    EXPECT_EQ(instances.offset, 0u);
    EXPECT_EQ(instances.arraySize, 2u);
    // std140: two column-major mat4 per element.
    EXPECT_EQ(instances.structSize, 128u);
    // Two elements of 128 bytes each.
    EXPECT_EQ(instancing->size, 256u);
    std::smatch stride;
    // The array type's name is generated, so the pattern fixes its beginning and leaves the ending
    // open.
    ASSERT_TRUE(std::regex_search(vertex, stride, std::regex("OpDecorate %_arr_InstanceData_[a-z0-9_]+ ArrayStride ([0-9]+)\n")));
    EXPECT_EQ(std::stoul(stride[1].str()), instances.structSize);
    const char* const names[] = {"morix_ObjectToWorldArray", "morix_WorldToObjectArray"};
    ASSERT_EQ(instances.members.size(), 2u);
    for (size_t member = 0; member < 2; ++member)
    {
        SCOPED_TRACE(names[member]);
        EXPECT_EQ(instances.members[member].name, names[member]);
        // Member offsets count from the start of an element: 0 and 64. In element 1 the second
        // matrix thus lies at 128 + 64 = 192 in the buffer.
        EXPECT_EQ(instances.members[member].offset, 64u * member);
        EXPECT_NE(vertex.find("OpMemberDecorate %InstanceData " + std::to_string(member) + " Offset " + std::to_string(64 * member) + "\n"),
                  std::string::npos);
        EXPECT_TRUE(instances.members[member].isMatrix);
        EXPECT_EQ(instances.members[member].rowCount, 4u);
        EXPECT_EQ(instances.members[member].columnCount, 4u);
        // Zero marks a single matrix; the array belongs to the enclosing structure.
        EXPECT_EQ(instances.members[member].arraySize, 0u);
    }

    // From here on the same facts are checked again on the record the engine reads from the
    // encoded entry.
    const std::vector<uint8_t> bytes = EncodeShaderBlobEntry(MakeSPIRVProgramEntry(program, {"INSTANCING_ON"}, 0x0B));
    size_t codeOffset = 0;
    SerializedSubProgram* record = ReadSubProgramFromBlob(bytes.data(), bytes.data() + bytes.size(), codeOffset);
    ASSERT_NE(record, nullptr);
    const ConstantBuffer* buffer = nullptr;
    for (const ConstantBuffer& candidate : record->m_ConstantBuffers)
        if (std::string(candidate.m_Name.c_str()) == "MorixInstancing_PerDraw0")
            buffer = &candidate;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_Size, 256);
    // If the matrices were listed here as well, they would be described twice, once without the
    // stride.
    EXPECT_TRUE(buffer->m_MatrixParams.empty());
    ASSERT_EQ(buffer->m_StructParams.size(), 1u);
    const StructParameter& structure = buffer->m_StructParams[0];
    EXPECT_STREQ(structure.m_Name.c_str(), "morix_Instances");
    EXPECT_EQ(structure.m_Index, 0);
    EXPECT_EQ(structure.m_ArraySize, 2);
    EXPECT_EQ(structure.m_StructSize, 128);
    std::vector<std::pair<std::string, int32_t>> members;
    for (const MatrixParameter& matrix : structure.m_MatrixMembers)
        members.emplace_back(matrix.m_Name.c_str(), matrix.m_Index);
    const std::vector<std::pair<std::string, int32_t>> expected = {{names[0], 0}, {names[1], 64}};
    EXPECT_EQ(members, expected);
    MORIX_DELETE(record, kMemShader);
}

// The vertex stage reads gl_InstanceID from the draw's first instance on (as OpenGL counts it);
// only whole tokens change, and the fragment stage's text is the body as given.
TEST(SampleGameSPIRV, TheVertexStageCountsInstancesFromTheDrawsFirstInstance)
{
    // The third case holds the token inside longer identifiers, before, after and on both kinds of
    // edge, and must come through unchanged; the others have it next to operators, brackets and a
    // semicolon.
    const struct
    {
        const char* body;
        const char* vertexBody;
    } cases[] = {
        {"int i = gl_InstanceID;", "int i = MORIX_INSTANCE_ID;"},
        {"gl_InstanceID+gl_InstanceID", "MORIX_INSTANCE_ID+MORIX_INSTANCE_ID"},
        {"gl_InstanceIDs my_gl_InstanceID gl_InstanceID2", "gl_InstanceIDs my_gl_InstanceID gl_InstanceID2"},
        {"float(gl_InstanceID)", "float(MORIX_INSTANCE_ID)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        // Comparing the whole text also pins the order, prelude first and body after it, with
        // nothing in between.
        EXPECT_EQ(SPIRVStageText(c.body, SPIRVStage::Vertex), GetSPIRVPrelude(SPIRVStage::Vertex) + c.vertexBody);
        EXPECT_EQ(SPIRVStageText(c.body, SPIRVStage::Fragment), GetSPIRVPrelude(SPIRVStage::Fragment) + c.body);
    }
    SPIRVProgram program;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader::kLitTexturedInstanced), program, log)) << log;
    const std::string vertex = Disassemble(program.modules[0]);
    // Vulkan's InstanceIndex includes the draw's first instance, where OpenGL's gl_InstanceID
    // starts at zero. Subtracting BaseInstance makes up for that: a draw starting at instance 5
    // sees 5 and 6, which become 0 and 1.
    EXPECT_NE(vertex.find("BuiltIn InstanceIndex"), std::string::npos);
    EXPECT_NE(vertex.find("BuiltIn BaseInstance"), std::string::npos);
    EXPECT_NE(vertex.find("OpISub"), std::string::npos);
    // BaseInstance needs the DrawParameters capability, and the fragment stage, which does not use
    // it, must not ask for it.
    EXPECT_EQ(Disassemble(program.modules[1]).find("DrawParameters"), std::string::npos);
}

// lavapipe compiles a stage that branches on a uniform for the value of its block's first word:
// the probe volume's flag is that word wherever the fragment stage reads it (so that its branch
// folds away), and the shadow casters' vertex stages, whose blocks start with the turning
// object's matrix, do not branch (or the stage would be compiled anew every frame).
TEST(SampleGameSPIRV, UniformBranchesReadTheirBlocksFirstWordAndTheCastersHaveNone)
{
    // Counts the blocks in which the flag was found; without it, a renamed member would leave the
    // loop with nothing to check and the test would still pass.
    int flagged = 0;
    for (int shader = int(SampleShader::kError); shader <= int(SampleShader::kCubeSky); ++shader)
    {
        SCOPED_TRACE(shader);
        SPIRVProgram program;
        std::string log;
        ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader(shader)), program, log)) << log;
        for (const SPIRVConstantBufferDesc& buffer : program.reflection.constantBuffers)
            for (const SPIRVMemberDesc& member : buffer.members)
                if (member.name == "morix_ProbeVolumeParams")
                {
                    EXPECT_EQ(buffer.name, "FGlobals");
                    EXPECT_EQ(member.offset, 0u);
                    ++flagged;
                }
    }
    // The forward base passes of the lit shader, shadowed and not, instanced and not.
    EXPECT_GE(flagged, 4);
    for (SampleShader caster : {SampleShader::kShadowCaster, SampleShader::kShadowCasterCube, SampleShader::kShadowCasterInstanced,
                                SampleShader::kShadowCasterCubeInstanced})
    {
        SCOPED_TRACE(int(caster));
        SPIRVProgram program;
        std::string log;
        ASSERT_TRUE(CompileSPIRVProgram(SampleBody(caster), program, log)) << log;
        // Module 0 is the vertex stage, the one whose block changes with the object; the casters'
        // fragment stages are not looked at.
        EXPECT_EQ(Disassemble(program.modules[0]).find("OpBranchConditional"), std::string::npos);
    }
}

// A refused body is collected as a message and does not stop the packing; the platform still comes
// back with data.
TEST(SampleGameSPIRV, ABodyGlslangRefusesLeavesAnEmptyEntryAndItsLog)
{
    std::vector<std::string> failures;
    // The vertex stage calls a function that is declared nowhere, so the compiler's message must
    // contain that name.
    const ShaderBlobPlatform platform = PackSPIRVPrograms({GLSLProgramVariant{"#ifdef VERTEX\nvoid main() { undeclared(); }\n#endif\n", {}, 1}}, &failures);
    EXPECT_EQ(platform.platform, 18u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("undeclared"), std::string::npos) << failures[0];
    EXPECT_FALSE(platform.unpacked.empty());
}

// The stages are compiled by glslang's library in the process: each must be, byte for byte, the
// module glslang's validator makes of the same text with the options the family stands for.
TEST(SampleGameSPIRV, EachStageIsTheModuleGlslangsValidatorMakes)
{
    struct StageCase
    {
        SPIRVStage stage;
        const char* extension;
        const char* options;
    };
    // The shifts keep the stages apart within one set: uniform blocks start at 0 for the vertex
    // stage and 16 for the fragment stage, textures and samplers at 8 and 24. The 16 is the
    // FGlobals binding expected in the lit program's test.
    const StageCase cases[] = {
        {SPIRVStage::Vertex, "vert", "--sdub VGlobals 0 0 --sub vert 0 --stb vert 8 --ssb vert 8"},
        {SPIRVStage::Fragment, "frag", "--sdub FGlobals 0 0 --sub frag 16 --stb frag 24 --ssb frag 24"},
    };
    for (SampleShader shader : {SampleShader::kLitTexturedShadowed, SampleShader::kLitTexturedInstanced})
        for (const StageCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.extension) + " of sample program " + std::to_string(int(shader)));
            const std::string body = SampleBody(shader);
            std::vector<uint32_t> words;
            std::string log;
            ASSERT_TRUE(CompileSPIRVStage(body, c.stage, words, log)) << log;

            test::TempFolder folder;
            // The validator takes the stage from the file's extension, so "vert" and "frag" have
            // to stay as they are.
            const std::string source = folder.Join(std::string("stage.") + c.extension);
            const std::string output = folder.Join("stage.spv");
            const std::string text = SPIRVStageText(body, c.stage);
            std::ofstream(source, std::ios::binary).write(text.data(), std::streamsize(text.size()));
            // The tool's output is kept to explain a failure; the module itself is read from the
            // output file.
            const std::string report = test::CommandOutput(std::string(MORIX_GLSLANG_VALIDATOR) +
                                                           " -V --target-env vulkan1.0 -R --aml --amb " + c.options + " -o " + output +
                                                           " " + source + " 2>&1");
            std::ifstream file(output, std::ios::binary);
            // If the validator wrote no file, this gives an empty string and the size check below
            // fails with the tool's report. The extra parentheses keep the line from being parsed
            // as a function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // Must stop the test on a mismatch, since memcmp reads the same number of bytes from
            // both sides. Words are four bytes each.
            ASSERT_EQ(bytes.size(), words.size() * 4) << report;
            EXPECT_EQ(std::memcmp(bytes.data(), words.data(), bytes.size()), 0);
        }
}

TEST(SampleGameSPIRV, AModuleWithIdsPastItsBoundFailsValidationWithAMessage)
{
    SPIRVProgram program;
    std::string log;
    ASSERT_TRUE(CompileSPIRVProgram(SampleBody(SampleShader::kLitTexturedShadowed), program, log)) << log;
    // Emptied so that the check after the validation sees what the validator added and not what
    // the compilation left.
    log.clear();
    EXPECT_TRUE(ValidateSPIRVModule(program.modules[0], log)) << log;
    EXPECT_TRUE(log.empty()) << log;
    std::vector<uint32_t> broken = program.modules[0];
    // Header word 3 is the bound that each id must stay below; with 2, id 1 is the highest
    // allowed, so a real module breaks the rule at once.
    broken[3] = 2;
    EXPECT_FALSE(ValidateSPIRVModule(broken, log));
    // The message must begin with "error: ", not just contain it.
    EXPECT_EQ(log.rfind("error: ", 0), 0u) << log;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
