/*
 * Runs the SPIR-V passes and the program blob decoder on fixture modules and on small modules
 * assembled word by word. A typical test loads a module, copies its words, lets a pass edit it in
 * place, then checks the returned value together with the exact words, the disassembly or the
 * validator's answer. Refusals matter as much as successes: a module that a pass turns down is
 * compared word for word with the copy taken just before the call. Operands are addressed by their
 * position in the instruction, so the tests depend on the SPIR-V layout of a five-word header
 * followed by instructions that carry their own length.
 */
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/Tests/Fixtures/SpirvModules.h"

namespace morix
{
namespace
{
dynamic_array<uint32_t> Module(const char* name)
{
    const std::vector<uint32_t> words = test::LoadFixtureModule(name);
    // The SPIR-V header alone is five words. The tests read the bound at word 3 and start their
    // walks at word 5, so a fixture that failed to load would make them index past the end.
    EXPECT_GT(words.size(), 5u) << name;
    return dynamic_array<uint32_t>(words.data(), words.data() + words.size());
}

// The passes edit the module in place, so a test needs this separate copy to compare against
// afterwards.
std::vector<uint32_t> Words(const dynamic_array<uint32_t>& module) { return std::vector<uint32_t>(module.begin(), module.end()); }

std::string Disassemble(const dynamic_array<uint32_t>& module) { return test::DisassembleModule(module.data(), module.size()); }

// An empty string means the module is valid; otherwise the text is what the failed expectation
// prints.
std::string Validate(const dynamic_array<uint32_t>& module) { return test::ValidateModule(module.data(), module.size()); }

// The raw id spirv-dis gives the variable named so in the original module.
std::string IdNamed(const std::string& disassembly, const std::string& name)
{
    std::smatch match;
    // The match keeps the percent sign, as in "%12", so it can be pasted into searches of the
    // disassembly; callers that need the number drop the first character. The name goes into the
    // pattern unescaped and must hold no regex operators. An unknown name gives an empty string.
    const std::regex pattern("OpName (%[0-9]+) \"" + name + "\"");
    return std::regex_search(disassembly, match, pattern) ? match[1].str() : std::string();
}

TEST(SpirvPatches, InstancingArrayOfTwoGetsALengthConstantOfItsOwnBeforeTheArray)
{
    dynamic_array<uint32_t> module = Module("instancing2.vert.spv");
    // Header word 3 is the bound, and every id in a valid module is below it. The old bound is
    // therefore the first free id, the one the new constant is expected to take.
    const uint32_t bound = module[3];
    const std::vector<uint32_t> before = Words(module);
    // The result is the word index of the new constant's literal, which lets a caller write
    // another length later without searching the module again.
    const int32_t index = PatchInstancingArrayLength(module);
    ASSERT_GE(index, 0);
    ASSERT_LT(size_t(index), module.size());
    EXPECT_EQ(module.size(), before.size() + 4);
    EXPECT_EQ(module[3], bound + 1);
    // The constant {OpConstant, uint, new id, 2} right before the array that now uses it.
    const size_t constantAt = size_t(index) - 3;
    // An instruction's first word holds its word count in the high half and its opcode in the low
    // half; 43 is OpConstant. With index 103 the constant starts at 100, its id is at 102, and the
    // array instruction starts at 104.
    EXPECT_EQ(module[constantAt], (4u << 16) | 43u);
    EXPECT_EQ(module[constantAt + 2], bound);
    EXPECT_EQ(module[index], 2u);
    EXPECT_EQ(module[constantAt + 4], (4u << 16) | 28u) << "the array follows the constant";
    // OpTypeArray is laid out as opcode, result id, element type, length id, so the length sits
    // three words after the array's start: constantAt + 4 + 3.
    EXPECT_EQ(module[constantAt + 7], bound) << "the array's length is the new constant";
    // Everything before the constant is as it was.
    EXPECT_TRUE(std::equal(before.begin() + 4, before.begin() + constantAt, module.begin() + 4));

    // Writing through the returned index must change the constant and still leave a valid module,
    // which shows that the index addresses the literal and not a neighbouring word.
    module[index] = 7;
    EXPECT_EQ(Validate(module), "");
    const std::string text = Disassemble(module);
    EXPECT_NE(text.find("%" + std::to_string(bound) + " = OpConstant %"), std::string::npos);
    EXPECT_NE(text.find(" 7\n"), std::string::npos);
}

TEST(SpirvPatches, InstancingPassLeavesOtherLengthsAndModulesAlone)
{
    for (const char* name : {"instancing3.vert.spv", "lit.vert.spv"})
    {
        SCOPED_TRACE(name);
        dynamic_array<uint32_t> module = Module(name);
        std::vector<uint32_t> expected = Words(module);
        // The pass raises the bound by one even when it finds no array to patch, so an unpatched
        // module still differs from its copy in word 3.
        expected[3] += 1;
        EXPECT_EQ(PatchInstancingArrayLength(module), -1);
        EXPECT_EQ(Words(module), expected) << "only the bound grows";
    }
}

TEST(SpirvPatches, InstancingPassRejectsIdsPastTheBound)
{
    dynamic_array<uint32_t> module = Module("instancing2.vert.spv");
    // The block's array operand moved past the bound: nothing is patched.
    const std::string text = Disassemble(module);
    const std::string block = IdNamed(text, "MorixInstancingProps");
    ASSERT_FALSE(block.empty());
    // The first character is the percent sign; the rest is the decimal id as it stands in the
    // words.
    const uint32_t blockId = uint32_t(std::stoul(block.substr(1)));
    size_t structAt = 0;
    // Each step adds the instruction's own word count. The match wants a three-word OpTypeStruct
    // (opcode 30), that is, a struct with a single member. Zero can mean "not found" because no
    // instruction starts inside the header.
    for (size_t at = 5; at < module.size(); at += module[at] >> 16)
        if (module[at] == ((3u << 16) | 30u) && module[at + 1] == blockId)
            structAt = at;
    ASSERT_NE(structAt, 0u);
    // Word 2 of the struct is its only member's type id. Five past the bound can name nothing in
    // the module.
    module[structAt + 2] = module[3] + 5;
    // Copied after the damage is done, so the comparison covers what the pass itself changes: the
    // bound and nothing else.
    std::vector<uint32_t> expected = Words(module);
    expected[3] += 1;
    EXPECT_EQ(PatchInstancingArrayLength(module), -1);
    EXPECT_EQ(Words(module), expected);
}

struct PushBlockCase
{
    // One row of the push-constant table: the fixture, the size limit given to the pass, and what
    // should come back. A successful result is 0x38000000 plus set * 0x10000 plus binding, so set
    // 1 binding 3 gives 0x38010003. That stays positive as an int32_t, which leaves negative
    // values free for "none".
    const char* module;
    uint32_t limit;
    // -1: nothing converted.
    int32_t expectedWord;
    uint32_t expectedSize;
    const char* convertedBlock;
};

// Without the draw-parameters extension the first instance reads as the constant 0: the module
// then needs neither the capability nor the extension, and validates without them.
TEST(SpirvPatches, BaseInstancePassTurnsTheFirstInstanceIntoZeroAndDropsTheCapability)
{
    dynamic_array<uint32_t> module = Module("firstinstance.vert.spv");
    const std::string before = Disassemble(module);
    // Checked first because the later expectations look for absence, and they would pass for
    // nothing on a fixture that never had the capability.
    ASSERT_NE(before.find("OpCapability DrawParameters"), std::string::npos);
    const std::string base = IdNamed(before, "gl_BaseInstanceARB");
    ASSERT_FALSE(base.empty());
    ASSERT_TRUE(PatchBaseInstanceToZero(module));
    EXPECT_EQ(Validate(module), "");
    const std::string after = Disassemble(module);
    EXPECT_EQ(after.find("DrawParameters"), std::string::npos) << after;
    EXPECT_EQ(after.find("SPV_KHR_shader_draw_parameters"), std::string::npos);
    EXPECT_EQ(after.find("BuiltIn BaseInstance"), std::string::npos);
    // The constant takes over the variable's id, so the instructions that refer to that id need no
    // renumbering.
    EXPECT_NE(after.find(base + " = OpConstant %"), std::string::npos);
    // A constant is a value and not a pointer, so it cannot be loaded; the pass leaves an
    // OpCopyObject of it instead.
    EXPECT_TRUE(std::regex_search(after, std::regex(" = OpCopyObject %[0-9]+ " + base + "\n"))) << after;
    // The instance index is still read and the entry point lists it, not the first instance.
    const std::regex entry("OpEntryPoint Vertex %[0-9]+ \"main\"([^\n]*)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(after, match, entry));
    EXPECT_EQ(match[1].str().find(base + " "), std::string::npos);
    EXPECT_NE(after.find("BuiltIn InstanceIndex"), std::string::npos);
}

TEST(SpirvPatches, BaseInstancePassLeavesModulesWithoutItOrWithOtherDrawParametersAlone)
{
    for (const char* name : {"lit.vert.spv", "instancing2.vert.spv", "basevertex.vert.spv"})
    {
        SCOPED_TRACE(name);
        dynamic_array<uint32_t> module = Module(name);
        const std::vector<uint32_t> before = Words(module);
        EXPECT_FALSE(PatchBaseInstanceToZero(module));
        EXPECT_EQ(Words(module), before);
    }
    dynamic_array<uint32_t> cut = Module("firstinstance.vert.spv");
    // Four words are fewer than the header, so the pass has to give up before it reads any
    // instruction, and it must leave the size alone.
    cut.resize_uninitialized(4);
    EXPECT_FALSE(PatchBaseInstanceToZero(cut));
    EXPECT_EQ(cut.size(), 4u);
}

// A use of the input the pass cannot rewrite, met after the variable was already replaced,
// refuses the whole module rather than answering the part written so far.
TEST(SpirvPatches, BaseInstancePassRefusesAMemberDecorationOfTheInputAfterItsVariable)
{
    dynamic_array<uint32_t> module = Module("firstinstance.vert.spv");
    const std::string base = IdNamed(Disassemble(module), "gl_BaseInstanceARB");
    ASSERT_FALSE(base.empty());
    const uint32_t baseId = uint32_t(std::stoul(base.substr(1)));
    size_t afterVariable = 0;
    // OpVariable (opcode 59) is opcode, result type, result id, storage class, which puts the id
    // at word 2. The position kept is that of the instruction after the variable.
    for (size_t at = 5; at < module.size(); at += module[at] >> 16)
        if ((module[at] & 0xFFFFu) == 59u && (module[at] >> 16) >= 4 && module[at + 2] == baseId)
            afterVariable = at + (module[at] >> 16);
    ASSERT_NE(afterVariable, 0u);
    // OpMemberDecorate %base 0 Offset 0.
    const uint32_t decoration[5] = {(5u << 16) | 72u, baseId, 0, 35, 0};
    module.insert(module.begin() + afterVariable, decoration, decoration + 5);
    // Taken with the inserted decoration in place: equality then shows that a pass which fails
    // halfway leaves none of its earlier edits behind.
    const std::vector<uint32_t> before = Words(module);
    EXPECT_FALSE(PatchBaseInstanceToZero(module));
    EXPECT_EQ(Words(module), before);
}

TEST(SpirvPatches, PushConstantPassConvertsTheFirstBlockThatFits)
{
    // The limit is inclusive, as 96 bytes fit a limit of 96, and it is compared with the size
    // rounded up to 16 bytes. That is why the 100-byte block is refused at 111 and accepted at
    // 112, and why the reported size is 112.
    const PushBlockCase cases[] = {
        // FGlobals, 96 bytes at set 1 binding 3.
        {"pushblocks.frag.spv", 128, 0x38000000 + 0x10000 + 3, 96, "FGlobals"},
        {"pushblocks.frag.spv", 96, 0x38000000 + 0x10000 + 3, 96, "FGlobals"},
        // FGlobals does not fit: the later, smaller FSmall (set 1 binding 4) is taken.
        {"pushblocks.frag.spv", 64, 0x38000000 + 0x10000 + 4, 16, "FSmall"},
        {"pushblocks.frag.spv", 15, -1, 0, nullptr},
        // 100 bytes count as 112.
        {"block100.frag.spv", 112, 0x38000000 + 2, 112, "FBlock"},
        {"block100.frag.spv", 111, -1, 0, nullptr},
        // A vertex module's matrices block (144 bytes) against a large limit.
        {"lit.vert.spv", 256, 0x38000000, 144, "VGlobals"},
    };
    for (const PushBlockCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.module) + " limit " + std::to_string(test.limit));
        dynamic_array<uint32_t> module = Module(test.module);
        const std::vector<uint32_t> before = Words(module);
        const std::string original = Disassemble(module);
        // A value no row expects, so the check also proves that the pass writes the size when it
        // converts nothing; it must then be 0.
        uint32_t size = 1234;
        const int32_t word = PatchPushConstantBlock(module, test.limit, &size);
        EXPECT_EQ(word, test.expectedWord);
        EXPECT_EQ(size, test.expectedSize);
        if (test.expectedWord < 0)
        {
            EXPECT_EQ(Words(module), before);
            continue;
        }
        EXPECT_EQ(Validate(module), "");
        const std::string text = Disassemble(module);
        // The block's variable has no set or binding any more and lives in push-constant storage.
        const std::string block = IdNamed(original, test.convertedBlock);
        // The id comes from the disassembly made before the pass and is looked up in the one made
        // after it, so this relies on the struct keeping its id.
        ASSERT_FALSE(block.empty());
        std::smatch match;
        // The variable is found by following ids: struct to pointer type, pointer type to
        // variable. The newline that closes each pattern keeps an id such as %1 from matching the
        // start of %12.
        ASSERT_TRUE(std::regex_search(text, match, std::regex("(%[0-9]+) = OpTypePointer PushConstant " + block + "\n")));
        const std::string pointer = match[1].str();
        ASSERT_TRUE(std::regex_search(text, match, std::regex("(%[0-9]+) = OpVariable " + pointer + " PushConstant\n")));
        const std::string variable = match[1].str();
        EXPECT_EQ(text.find("OpDecorate " + variable + " DescriptorSet"), std::string::npos);
        EXPECT_EQ(text.find("OpDecorate " + variable + " Binding"), std::string::npos);
        // An equal count shows that the variable was changed where it stood, with no second one
        // added beside it.
        EXPECT_EQ(test::CountOccurrences(text, "OpVariable"), test::CountOccurrences(original, "OpVariable"));
    }
}

TEST(SpirvPatches, AccessChainsSharingAPointerTypeShareOneNewPointer)
{
    dynamic_array<uint32_t> module = Module("pushblocks.frag.spv");
    const uint32_t bound = module[3];
    // The size argument is optional and is left out here.
    ASSERT_GE(PatchPushConstantBlock(module, 128), 0);
    const std::string text = Disassemble(module);
    // The block's own pointer plus one vec4 and one mat4 member pointer; FSmall keeps its
    // uniform pointers.
    EXPECT_EQ(test::CountOccurrences(text, "OpTypePointer PushConstant"), 3u) << text;
    // Three push-constant pointer types exist but only two ids were added: the block's own pointer
    // type keeps its id, while the vec4 and mat4 member pointers are new ones.
    EXPECT_EQ(module[3], bound + 2);
    EXPECT_GE(test::CountOccurrences(text, "OpAccessChain"), 3u);
}

TEST(SpirvPatches, PushConstantPassLeavesModulesWithIdsPastTheBoundAlone)
{
    dynamic_array<uint32_t> module = Module("block100.frag.spv");
    // Opcode 72 is OpMemberDecorate and word 1 is the struct it decorates. Sending just the first
    // one past the bound is enough for the whole module to be refused.
    for (size_t at = 5; at < module.size(); at += module[at] >> 16)
        if ((module[at] & 0xFFFF) == 72u)
        {
            module[at + 1] = module[3] + 100;
            break;
        }
    const std::vector<uint32_t> before = Words(module);
    EXPECT_EQ(PatchPushConstantBlock(module, 256), -1);
    EXPECT_EQ(Words(module), before);

    // A module cut in its header.
    dynamic_array<uint32_t> cut(module.data(), module.data() + 4);
    EXPECT_EQ(PatchPushConstantBlock(cut, 256), -1);
    EXPECT_EQ(PatchInstancingArrayLength(cut), -1);
    EXPECT_EQ(cut.size(), 4u);
}

// A blob of the flags word, five offset/size pairs and the stages' bytes.
std::vector<uint8_t> Blob(const std::vector<std::pair<int, std::vector<uint8_t>>>& stages)
{
    // Stage n keeps its offset at byte 4 + 8 * n and its size at 8 + 8 * n, so stage 1 uses bytes
    // 12 and 16. Stages that are not passed in keep zeros in both, which the decoder reports as
    // absent.
    std::vector<uint8_t> blob(kProgramBlobHeaderBytes, 0);
    auto put = [&blob](size_t at, uint32_t value) {
        // Writes the lowest byte first, so the header is little-endian whatever the host's own
        // byte order is.
        for (int shift = 0; shift < 32; shift += 8)
            blob[at + shift / 8] = uint8_t(value >> shift);
    };
    for (const auto& [stage, bytes] : stages)
    {
        // The offset has to be taken before the insert below, while the blob's size is still the
        // place where this stage's bytes will begin.
        put(4 + 8 * stage, uint32_t(blob.size()));
        put(8 + 8 * stage, uint32_t(bytes.size()));
        blob.insert(blob.end(), bytes.begin(), bytes.end());
    }
    return blob;
}

TEST(SpirvPatches, DecodesStagesOutOfTheBlobAndTellsDamagedFromAbsent)
{
    const std::vector<uint32_t> vertex = test::LoadFixtureModule("lit.vert.spv");
    dynamic_array<uint8_t> encoded;
    ASSERT_TRUE(SmolEncode(vertex.data(), vertex.size() * 4, encoded));
    const std::vector<uint8_t> smol(encoded.begin(), encoded.end());
    std::vector<uint8_t> blob = Blob({{0, smol}});

    dynamic_array<uint32_t> words;
    EXPECT_EQ(DecodeProgramStage(blob.data(), blob.size(), 0, words), ProgramStageCode::Decoded);
    EXPECT_EQ(Words(words), vertex);
    // The buffer still holds the vertex stage on the first round, so finding it empty shows that
    // the decoder clears its output for an absent stage.
    for (int stage = 1; stage < kProgramStageCount; ++stage)
    {
        EXPECT_EQ(DecodeProgramStage(blob.data(), blob.size(), stage, words), ProgramStageCode::Absent);
        EXPECT_TRUE(words.empty());
    }

    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
    };
    std::vector<uint8_t> pastEnd = blob;
    // Stage 0 is the last thing in the blob, so a size one larger than its code reaches exactly
    // one byte past the end.
    const uint32_t oneTooMany = uint32_t(smol.size() + 1);
    std::memcpy(pastEnd.data() + 8, &oneTooMany, 4);
    std::vector<uint8_t> hugeOffset = blob;
    // Byte 7 is the top byte of stage 0's offset, which moves the offset to 0xFF000000 or beyond.
    hugeOffset[7] = 0xFF;
    std::vector<uint8_t> notSmol = smol;
    notSmol[0] ^= 0xFF;
    // The blob built from these bytes records the shortened size, so its offsets are consistent
    // and the damage can only be noticed while decoding the code itself.
    std::vector<uint8_t> cut(smol.begin(), smol.end() - 3);
    const Case cases[] = {
        {"size past the blob's end", pastEnd},
        {"offset far past the end", hugeOffset},
        {"no SMOL-V magic", Blob({{0, notSmol}})},
        {"code cut short", Blob({{0, cut}})},
        {"blob shorter than its header", std::vector<uint8_t>(blob.begin(), blob.begin() + 20)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(DecodeProgramStage(test.blob.data(), test.blob.size(), 0, words), ProgramStageCode::Damaged);
        EXPECT_TRUE(words.empty());
    }
}
// A module of a float type and one image type of the given dim (0 1D, 1 2D), arrayed flag and
// sampled operand (1 with a sampler, 2 storage), cut to `keep` words when that is smaller.
dynamic_array<uint32_t> ImageTypeModule(uint32_t dim, uint32_t arrayed, uint32_t sampled, size_t keep = ~size_t(0))
{
    // Five header words, a three-word OpTypeFloat (%1) and a nine-word OpTypeImage (%2) make 17
    // words. Keeping 16 cuts off the image's last word, and keeping 5 leaves the bare header.
    const std::vector<uint32_t> words = {0x07230203u, 0x00010000u, 0, 4, 0, (3u << 16) | 22u, 1, 32,
                                         (9u << 16) | 25u, 2, 1, dim, 0, arrayed, 0, sampled, 0};
    const size_t size = std::min(keep, words.size());
    return dynamic_array<uint32_t>(words.data(), words.data() + size);
}

TEST(SpirvPatches, OneDimensionalSampledImagesAreFoundAndNothingElse)
{
    struct Case
    {
        const char* name;
        dynamic_array<uint32_t> module;
        bool found;
    };
    const Case cases[] = {
        {"sampler1D", ImageTypeModule(0, 0, 1), true},
        {"sampler1DArray", ImageTypeModule(0, 1, 1), true},
        {"1D, sampling not known until run time", ImageTypeModule(0, 0, 0), true},
        {"storage image1D", ImageTypeModule(0, 0, 2), false},
        {"sampler2D", ImageTypeModule(1, 0, 1), false},
        {"1D image cut short", ImageTypeModule(0, 0, 1, 16), false},
        {"header only", ImageTypeModule(0, 0, 1, 5), false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(DeclaresOneDimensionalSampledImage(test.module), test.found) << test.name;
    // The glslang fixtures declare none.
    EXPECT_FALSE(DeclaresOneDimensionalSampledImage(Module("instancing2.vert.spv")));
}

// A module declaring one sampler variable %5 (set 2, binding 3): element type %1 (an integer of
// the given signedness, or a float), image %2 (multisampled flag, sampled operand), sampled
// image %3, pointer %4 of the given storage class. `arrayed` puts an array of 4 (%7 of
// constant %6 of integer type %8) between the sampled image and the pointer.
struct SamplerModuleOptions
{
    int element = 0; // 0 float, 1 signed, 2 unsigned integer
    uint32_t multisampled = 0;
    uint32_t sampled = 1;
    // Storage class 0 is UniformConstant, where samplers live.
    uint32_t storageClass = 0;
    bool arrayed = false;
    bool decorated = true;
    // The highest id used is %8, so 9 is the smallest bound that covers the module.
    uint32_t bound = 9;
};
dynamic_array<uint32_t> SamplerModule(const SamplerModuleOptions& options)
{
    std::vector<uint32_t> words = {0x07230203u, 0x00010000u, 0, options.bound, 0};
    // Decorations come before the types and variables they refer to, as the SPIR-V module layout
    // demands. Decoration 34 is the descriptor set and 33 the binding.
    if (options.decorated)
        words.insert(words.end(), {(4u << 16) | 71u, 5, 34, 2, (4u << 16) | 71u, 5, 33, 3});
    if (options.element == 0)
        words.insert(words.end(), {(3u << 16) | 22u, 1, 32});
    else
        words.insert(words.end(), {(4u << 16) | 21u, 1, 32, options.element == 1 ? 1u : 0u});
    words.insert(words.end(), {(9u << 16) | 25u, 2, 1, 1, 0, 0, options.multisampled, options.sampled, 0});
    words.insert(words.end(), {(3u << 16) | 27u, 3, 2});
    uint32_t pointee = 3;
    if (options.arrayed)
    {
        // Declared in order of use: integer type %8, constant %6 with the value 4, then array %7
        // of %3 with length %6. The pointer then has to name the array instead of the sampled
        // image.
        words.insert(words.end(), {(4u << 16) | 21u, 8, 32, 0, (4u << 16) | 43u, 8, 6, 4, (4u << 16) | 28u, 7, 3, 6});
        pointee = 7;
    }
    words.insert(words.end(), {(4u << 16) | 32u, 4, options.storageClass, pointee});
    words.insert(words.end(), {(4u << 16) | 59u, 4, 5, options.storageClass});
    return dynamic_array<uint32_t>(words.data(), words.data() + words.size());
}

TEST(SpirvPatches, IntegerAndMultisampledSamplersAreListedWithTheirSetAndBinding)
{
    struct Case
    {
        const char* name;
        SamplerModuleOptions options;
        // -1: none listed.
        int kind;
    };
    const Case cases[] = {
        {"isampler2D", {.element = 1}, kSampledImageSignedInt},
        {"usampler2D", {.element = 2}, kSampledImageUnsignedInt},
        {"sampler2DMS", {.multisampled = 1}, kSampledImageMultisampled},
        {"usampler2DMS", {.element = 2, .multisampled = 1}, kSampledImageUnsignedInt | kSampledImageMultisampled},
        {"isampler2D[4]", {.element = 1, .arrayed = true}, kSampledImageSignedInt},
        {"sampler2D", {}, -1},
        {"integer storage image", {.element = 1, .sampled = 2}, -1},
        {"integer image outside uniform constants", {.element = 1, .storageClass = 2}, -1},
        {"integer sampler without a binding", {.element = 1, .decorated = false}, -1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        dynamic_array<SampledImageBinding> found;
        // The return value tells whether the module could be walked, not whether something was
        // listed: it is true for the rows that expect an empty list as well.
        EXPECT_TRUE(CollectSampledImageKinds(SamplerModule(test.options), found));
        if (test.kind < 0)
        {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].set, 2u);
        EXPECT_EQ(found[0].binding, 3u);
        EXPECT_EQ(found[0].kind, test.kind);
    }

    // IDs at or past the bound (and a bound the module cannot hold) list nothing.
    for (uint32_t bound : {5u, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(bound);
        dynamic_array<SampledImageBinding> found;
        EXPECT_FALSE(CollectSampledImageKinds(SamplerModule({.element = 1, .bound = bound}), found));
        EXPECT_TRUE(found.empty());
    }
    // Cut short inside the variable: the walk stops there, nothing read past the end.
    dynamic_array<uint32_t> cut = SamplerModule({.element = 1});
    // The variable is the last instruction and has four words, so two of them remain while its
    // first word still announces four.
    cut.resize(cut.size() - 2);
    dynamic_array<SampledImageBinding> found;
    EXPECT_TRUE(CollectSampledImageKinds(cut, found));
    EXPECT_TRUE(found.empty());
    // The glslang fixtures sample float images only.
    EXPECT_TRUE(CollectSampledImageKinds(Module("instancing2.vert.spv"), found));
    EXPECT_TRUE(found.empty());
}
} // namespace
} // namespace morix
