/*
 * Compiles GLSL bodies into SPIR-V programs and packs them as the Vulkan family's blob. Each body
 * gives a vertex and a fragment module; the fragment inputs are then moved to the vertex outputs'
 * locations, both modules are validated, and only then are they kept in the cache, so a cached
 * pair goes straight to reflection. Reflection reads names from the full module and therefore
 * comes before the debug names are stripped and the module is packed. The cache folder and the
 * statistics live in one process-wide state that EnableSPIRVFamily fills; without a folder each
 * program is compiled anew.
 */
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <spirv-tools/libspirv.hpp>

#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/SpirvOpcodes.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Tools/ShaderBlobPacker/GlslangStageCompiler.h"

namespace morix
{
namespace
{
// Bindings of set 0 by stage: uniform blocks from 16 × stage (the default block first),
// samplers from 16 × stage + 8.
constexpr uint32_t kStageBindingBase = 16;
// The vertex stage thus has blocks at 0 to 7 and samplers at 8 to 15, the fragment stage blocks at
// 16 to 23 and samplers from 24. A ninth block in one stage would reach the samplers' range.
constexpr uint32_t kStageSamplerOffset = 8;
constexpr uint32_t kStageBitFirst = 26;
constexpr uint32_t kFirstTexCoordTarget = 12;

// The three tables are indexed by the stage's number, 0 for vertex and 1 for fragment, and must
// keep that order. These names also end the cache files' names, so changing one makes earlier
// files miss.
const char* const kStageNames[] = {"vert", "frag"};
const char* const kStageDefines[] = {"VERTEX", "FRAGMENT"};
const char* const kDefaultBlocks[] = {"VGlobals", "FGlobals"};

// The vertex channels by the names the programs give their inputs.
const char* const kChannelInputs[8] = {"in_POSITION0", "in_NORMAL0", "in_COLOR0", "in_TEXCOORD0", "in_TEXCOORD1", "in_TEXCOORD2",
    "in_TEXCOORD3", "in_TANGENT0"};

constexpr uint32_t kOpMemberName = 6;
constexpr uint32_t kOpTypeBool = 20;
constexpr uint32_t kOpTypeImage = 25;
constexpr uint32_t kOpTypeSampledImage = 27;
constexpr uint32_t kStorageClassUniformConstant = 0;
constexpr uint32_t kStorageClassInput = 1;
constexpr uint32_t kStorageClassOutput = 3;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationArrayStride = 6;
constexpr uint32_t kDecorationMatrixStride = 7;
constexpr uint32_t kDecorationBuiltIn = 11;

bool WriteFile(const std::string& path, const void* bytes, size_t size)
{
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(bytes), std::streamsize(size));
    return bool(file);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Decodes a literal string of the instruction at the given word, starting at its operand word
// firstWord. SPIR-V packs four characters to a word, the first in the low byte, and ends the
// string with a zero byte; a string without one stops at the instruction's end.
std::string ModuleString(const std::vector<uint32_t>& words, size_t at, uint32_t wordCount, uint32_t firstWord)
{
    std::string text;
    for (size_t index = at + firstWord; index < at + wordCount; ++index)
        for (int shift = 0; shift < 32; shift += 8)
        {
            const char character = char((words[index] >> shift) & 0xFFu);
            if (character == 0)
                return text;
            text += character;
        }
    return text;
}

// What the module says of one id, gathered from instructions scattered over it. Names and
// decorations stand before the types and variables they describe, so an entry can be partly filled
// while opcode is still 0; opcode 0 means that no handled definition was met.
struct IdInfo
{
    uint32_t opcode = 0;
    size_t at = 0;
    std::string name;
    std::vector<std::string> memberNames;
    std::vector<uint32_t> memberOffsets;
    std::vector<uint32_t> memberMatrixStrides;
    // -1 tells an absent decoration from a decorated 0, which is a valid set, binding or location.
    int64_t set = -1;
    int64_t binding = -1;
    int64_t location = -1;
    // Word index of the location's literal itself, so that MatchSPIRVStageInterfaces can overwrite
    // it in the module.
    size_t locationAt = 0;
    bool builtIn = false;
    uint32_t arrayStride = 0;
    uint32_t constantValue = 0;
};

// One pass over the module recording names, decorations and the defining instruction of every id.
bool IndexModule(const std::vector<uint32_t>& words, std::vector<IdInfo>& ids)
{
    // The ids array is sized by the header's bound, so a bound above 0x3FFFFF, SPIR-V's own limit,
    // is refused before anything is allocated from it.
    if (words.size() < spirv::kHeaderWords || words[0] != spirv::kMagic || words[spirv::kBoundWord] > 0x3FFFFF)
        return false;
    ids.assign(words[spirv::kBoundWord], IdInfo{});
    auto id = [&ids](uint32_t value) -> IdInfo* { return value < ids.size() ? &ids[value] : nullptr; };
    for (size_t at = spirv::kHeaderWords; at < words.size();)
    {
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFFu;
        // A zero count would keep the loop in place and an overlong one would read past the end.
        // The walk in ReflectSPIRVModule relies on this check and does not repeat it.
        if (wordCount == 0 || wordCount > words.size() - at)
            return false;
        // Operands an instruction does not have read as 0, so the cases below need no length
        // checks.
        auto word = [&](uint32_t index) { return index < wordCount ? words[at + index] : 0u; };
        IdInfo* target = nullptr;
        switch (opcode)
        {
            case spirv::kOpName:
                if ((target = id(word(1))) != nullptr)
                    target->name = ModuleString(words, at, wordCount, 2);
                break;
            case kOpMemberName:
                // Member numbers from 1024 on are ignored, which bounds how far a damaged module
                // can make the lists grow. The lists reach only to the highest member seen, so
                // readers must treat a missing index as having no name or offset.
                if ((target = id(word(1))) != nullptr && word(2) < 1024)
                {
                    if (target->memberNames.size() <= word(2))
                        target->memberNames.resize(word(2) + 1);
                    target->memberNames[word(2)] = ModuleString(words, at, wordCount, 3);
                }
                break;
            case spirv::kOpDecorate:
                if ((target = id(word(1))) == nullptr)
                    break;
                if (word(2) == spirv::kDecorationDescriptorSet)
                    target->set = word(3);
                else if (word(2) == spirv::kDecorationBinding)
                    target->binding = word(3);
                else if (word(2) == kDecorationLocation)
                {
                    target->location = word(3);
                    target->locationAt = at + 3;
                }
                else if (word(2) == kDecorationBuiltIn)
                    target->builtIn = true;
                else if (word(2) == kDecorationArrayStride)
                    target->arrayStride = word(3);
                break;
            case spirv::kOpMemberDecorate:
                if ((target = id(word(1))) == nullptr || word(2) >= 1024)
                    break;
                if (word(3) == spirv::kDecorationOffset || word(3) == kDecorationMatrixStride)
                {
                    std::vector<uint32_t>& list = word(3) == spirv::kDecorationOffset ? target->memberOffsets : target->memberMatrixStrides;
                    if (list.size() <= word(2))
                        list.resize(word(2) + 1, 0);
                    list[word(2)] = word(4);
                }
                else if (word(3) == kDecorationBuiltIn)
                    target->builtIn = true;
                break;
            case spirv::kOpConstant:
                if ((target = id(word(2))) != nullptr)
                {
                    target->opcode = opcode;
                    target->at = at;
                    target->constantValue = word(3);
                }
                break;
            case kOpTypeBool:
            case spirv::kOpTypeInt:
            case spirv::kOpTypeFloat:
            case spirv::kOpTypeVector:
            case spirv::kOpTypeMatrix:
            case kOpTypeImage:
            case kOpTypeSampledImage:
            case spirv::kOpTypeArray:
            case spirv::kOpTypeStruct:
            case spirv::kOpTypePointer:
                if ((target = id(word(1))) != nullptr)
                {
                    target->opcode = opcode;
                    target->at = at;
                }
                break;
            case spirv::kOpVariable:
                if ((target = id(word(2))) != nullptr)
                {
                    target->opcode = opcode;
                    target->at = at;
                }
                break;
            default: break;
        }
        at += wordCount;
    }
    return true;
}

// Answers questions about the types in an indexed module by following their ids. It keeps
// references, so the words and the ids must outlive it, and the ids must come from IndexModule
// over the same words, because the instruction positions are used unchecked.
class ModuleTypes
{
public:
    ModuleTypes(const std::vector<uint32_t>& words, const std::vector<IdInfo>& ids) : m_Words(words), m_Ids(ids) {}

    // Null for an id out of range or one whose definition IndexModule does not record, such as a
    // runtime-sized array or a function.
    const IdInfo* Get(uint32_t id) const { return id < m_Ids.size() && m_Ids[id].opcode != 0 ? &m_Ids[id] : nullptr; }
    uint32_t Word(const IdInfo& info, uint32_t index) const
    {
        const uint32_t wordCount = m_Words[info.at] >> 16;
        return index < wordCount ? m_Words[info.at + index] : 0u;
    }
    uint32_t WordCount(const IdInfo& info) const { return m_Words[info.at] >> 16; }

    // The std140 size of a type in a block (matrices by their stride, arrays by theirs).
    uint32_t Size(uint32_t id, uint32_t matrixStride = 16, int depth = 0) const
    {
        const IdInfo* info = Get(id);
        // The depth limit ends the recursion for types that refer to themselves in a damaged
        // module; an unknown type counts 0 bytes.
        if (info == nullptr || depth > 16)
            return 0;
        switch (info->opcode)
        {
            case kOpTypeBool: return 4;
            case spirv::kOpTypeInt:
            case spirv::kOpTypeFloat: return Word(*info, 2) / 8;
            case spirv::kOpTypeVector: return Word(*info, 3) * Size(Word(*info, 2), matrixStride, depth + 1);
            case spirv::kOpTypeMatrix: return Word(*info, 3) * (matrixStride != 0 ? matrixStride : 16);
            case spirv::kOpTypeArray:
            {
                const IdInfo* length = Get(Word(*info, 3));
                const uint32_t count = length != nullptr ? length->constantValue : 0;
                const uint32_t stride = info->arrayStride != 0 ? info->arrayStride : Size(Word(*info, 2), matrixStride, depth + 1);
                return count * stride;
            }
            case spirv::kOpTypeStruct:
            {
                // The size is the furthest end of any member, not a sum, so gaps between offsets
                // count: a mat4 at 0 and a vec3 at 64 give 76, which ReflectSPIRVModule rounds to
                // 80.
                uint32_t size = 0;
                for (uint32_t member = 0; member + 2 < WordCount(*info); ++member)
                {
                    const uint32_t offset = member < info->memberOffsets.size() ? info->memberOffsets[member] : 0;
                    const uint32_t stride = member < info->memberMatrixStrides.size() ? info->memberMatrixStrides[member] : 16;
                    const uint32_t end = offset + Size(Word(*info, 2 + member), stride, depth + 1);
                    size = end > size ? end : size;
                }
                return size;
            }
            default: return 0;
        }
    }

    // A block member's record: its scalar type, rows and columns as the engine counts them.
    bool Describe(uint32_t typeId, SPIRVMemberDesc& member) const
    {
        // The recursion goes down to the scalar, which sets the type, and the enclosing vector or
        // matrix adds its rows and columns. A structure or an unrecorded type ends in false,
        // though arraySize may have been set by then, so a caller should use the record's shape
        // only after true.
        const IdInfo* info = Get(typeId);
        if (info == nullptr)
            return false;
        if (info->opcode == spirv::kOpTypeArray)
        {
            const IdInfo* length = Get(Word(*info, 3));
            member.arraySize = length != nullptr ? length->constantValue : 0;
            return Describe(Word(*info, 2), member);
        }
        switch (info->opcode)
        {
            case kOpTypeBool: member.type = 2; return true;
            case spirv::kOpTypeInt: member.type = Word(*info, 3) != 0 ? 1 : 5; return true;
            case spirv::kOpTypeFloat: member.type = 0; return true;
            case spirv::kOpTypeVector:
                if (!Describe(Word(*info, 2), member))
                    return false;
                member.columnCount = Word(*info, 3);
                member.rowCount = 1;
                return true;
            case spirv::kOpTypeMatrix:
            {
                const IdInfo* column = Get(Word(*info, 2));
                if (column == nullptr || column->opcode != spirv::kOpTypeVector)
                    return false;
                if (!Describe(Word(*column, 2), member))
                    return false;
                // GLSL's mat3x4, three columns of vec4, gives 3 columns and 4 rows; a plain vec3
                // above is one row of 3 columns.
                member.columnCount = Word(*info, 3);
                member.rowCount = Word(*column, 3);
                member.isMatrix = true;
                return true;
            }
            default: return false;
        }
    }

    // An array of structures of plain members: element count, stride (the array's stride, else
    // the structure's std140 size rounded to 16) and the members at their offsets in an element.
    // False for anything else (a single structure, nested structures, a runtime-sized array).
    bool DescribeStructArray(uint32_t typeId, SPIRVStructDesc& structure) const
    {
        const IdInfo* array = Get(typeId);
        if (array == nullptr || array->opcode != spirv::kOpTypeArray)
            return false;
        const uint32_t elementId = Word(*array, 2);
        const IdInfo* element = Get(elementId);
        const IdInfo* length = Get(Word(*array, 3));
        if (element == nullptr || element->opcode != spirv::kOpTypeStruct || length == nullptr || length->constantValue == 0)
            return false;
        structure.arraySize = length->constantValue;
        // Adding 15 and clearing the low four bits rounds up to 16: an element of 20 bytes takes
        // 32.
        structure.structSize = array->arrayStride != 0 ? array->arrayStride : (Size(elementId) + 15u) & ~15u;
        for (uint32_t member = 0; member + 2 < WordCount(*element); ++member)
        {
            SPIRVMemberDesc desc;
            desc.name = member < element->memberNames.size() ? element->memberNames[member] : std::string();
            desc.offset = member < element->memberOffsets.size() ? element->memberOffsets[member] : 0;
            // One member that is itself an array or a structure rejects the whole array, which is
            // why MakeSPIRVProgramEntry can write 0 for these members' array size. Members pushed
            // before that stay in the record, so after false it has to be dropped.
            if (!Describe(Word(*element, 2 + member), desc) || desc.arraySize != 0)
                return false;
            structure.members.push_back(desc);
        }
        return !structure.members.empty();
    }

private:
    const std::vector<uint32_t>& m_Words;
    const std::vector<IdInfo>& m_Ids;
};

// Packs where a resource is bound into one word: the binding in bits 0 to 15, the set in bits 16
// to 22 and the stage's bit from 26 on. A missing decoration counts as 0. A fragment sampler at
// set 0, binding 24 gives 0x08000018.
uint32_t BindingWord(const IdInfo& variable, SPIRVStage stage)
{
    return (uint32_t(variable.set < 0 ? 0 : variable.set) & 0x7Fu) << 16 | (uint32_t(variable.binding < 0 ? 0 : variable.binding) & 0xFFFFu) |
           1u << (kStageBitFirst + uint32_t(stage));
}

// Turns the image's SPIR-V Dim (1 is 2D, 2 is 3D, 3 is Cube) and its arrayed operand into the
// engine's number: a 2D array gives 5, a cube 4, a cube array 6. Other dims count as plain 2D.
uint32_t EngineTextureDimension(const ModuleTypes& types, const IdInfo& image)
{
    const uint32_t dim = types.Word(image, 3);
    const bool arrayed = types.Word(image, 5) != 0;
    switch (dim)
    {
        case 1: return arrayed ? 5 : 2;
        case 2: return 3;
        case 3: return arrayed ? 6 : 4;
        default: return 2;
    }
}

// The module without its debug instructions (OpSource, OpSourceExtension, OpName, OpMemberName,
// OpLine), but for the names of the instancing blocks: program creation finds the per-instance
// array it sizes by that name. False when an instruction runs past the end.
bool StripDebugKeepingInstancingNames(const std::vector<uint32_t>& module, std::vector<uint32_t>& kept)
{
    static constexpr char kInstancingPrefix[] = "MorixInstancing";
    constexpr size_t kPrefixBytes = sizeof(kInstancingPrefix) - 1;
    constexpr size_t kHeaderWords = 5;
    kept.clear();
    if (module.size() < kHeaderWords)
        return false;
    kept.assign(module.begin(), module.begin() + kHeaderWords);
    for (size_t at = kHeaderWords; at < module.size();)
    {
        const uint32_t wordCount = module[at] >> 16;
        const uint32_t opcode = module[at] & 0xFFFFu;
        if (wordCount == 0 || wordCount > module.size() - at)
            return false;
        const bool debug = (opcode >= 3 && opcode <= 6) || opcode == 8;
        // The least count of 3 comes first because wordCount - 2 is unsigned and would wrap. The
        // prefix has 15 characters, so a name needs 4 words to match, and longer names that start
        // with it are kept too. Member names, opcode 6, go even for these blocks.
        const bool instancingName = opcode == 5 && wordCount >= 3 && (wordCount - 2) * 4 >= kPrefixBytes &&
                                    std::memcmp(module.data() + at + 2, kInstancingPrefix, kPrefixBytes) == 0;
        if (!debug || instancingName)
            kept.insert(kept.end(), module.begin() + at, module.begin() + at + wordCount);
        at += wordCount;
    }
    return true;
}

// Writes four bytes, low byte first whatever the host's order; the vector must already reach at +
// 4.
void PutBlobWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes[at + shift / 8] = uint8_t(value >> shift);
}

// The instance index counted from the draw's first instance, as OpenGL's gl_InstanceID counts it:
// Vulkan's gl_InstanceIndex starts at the first instance, which indirect draws may set.
constexpr char kInstanceIdToken[] = "gl_InstanceID";
constexpr char kInstanceIdMacro[] = "MORIX_INSTANCE_ID";

bool IsIdentifierCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The body with every gl_InstanceID token (not a longer identifier containing it) read through
// the prelude's macro.
std::string WithInstanceIdMacro(const std::string& body)
{
    const size_t tokenLength = sizeof(kInstanceIdToken) - 1;
    std::string out;
    size_t from = 0;
    for (size_t at = body.find(kInstanceIdToken); at != std::string::npos; at = body.find(kInstanceIdToken, at + tokenLength))
    {
        // Looks at the character on each side, so gl_InstanceIDs or my_gl_InstanceID stay as they
        // are. Skipping leaves "from" where it was, and the next append copies the skipped text
        // along.
        const bool startsToken = at == 0 || !IsIdentifierCharacter(body[at - 1]);
        const bool endsToken = at + tokenLength == body.size() || !IsIdentifierCharacter(body[at + tokenLength]);
        if (!startsToken || !endsToken)
            continue;
        out.append(body, from, at - from);
        out += kInstanceIdMacro;
        from = at + tokenLength;
    }
    if (from == 0)
        return body;
    out.append(body, from, std::string::npos);
    return out;
}
} // namespace

std::string SPIRVStageText(const std::string& body, SPIRVStage stage)
{
    // Only the vertex prelude defines MORIX_INSTANCE_ID, so the fragment stage gets its body
    // unchanged.
    return GetSPIRVPrelude(stage) + (stage == SPIRVStage::Vertex ? WithInstanceIdMacro(body) : body);
}

// MORIX_INSTANCE_ID (vertex stage): the instance index from the draw's first instance on; the
// body's gl_InstanceID reads it, so that direct and indirect draws index per-instance data as
// on OpenGL. The draw-parameters capability it needs appears only in modules that use it.
// MORIX_REVERSED_Z: the Vulkan device's depth runs from 1 at the near plane to 0 at the far one
// (its comparisons mirrored), so bodies that read depth values themselves turn them around.
// MORIX_UV_STARTS_AT_TOP: clip space and gl_FragCoord start at the target's first row, which is
// the top of the view on the back buffer and its bottom in a render texture drawn flipped
// ("_ProjectionParams".x -1); bodies that sample a screen-space texture at their own screen
// position turn v round when the projection is not flipped.
std::string GetSPIRVPrelude(SPIRVStage stage)
{
    // GLSL wants #version ahead of everything else and #extension before the code, so these lines
    // open the text; the stage's define after them picks which section of the body is compiled.
    // The text is part of the cache key, so editing it makes earlier cached modules miss.
    const std::string version = stage == SPIRVStage::Vertex ? "#version 450\n#extension GL_ARB_shader_draw_parameters : enable\n"
                                                            "#define MORIX_INSTANCE_ID (gl_InstanceIndex - gl_BaseInstanceARB)\n"
                                                          : "#version 450\n";
    return version + "#define " + kStageDefines[int(stage)] +
           "\n"
           "#define MORIX_REVERSED_Z 1\n"
           "#define MORIX_UV_STARTS_AT_TOP 1\n"
           "#define MORIX_ATTRIBUTE in\n"
           "#define MORIX_VARYING_OUT out\n"
           "#define MORIX_VARYING_IN in\n"
           "#define MORIX_FRAGMENT_OUTPUT layout(location = 0) out vec4 SV_Target0;\n"
           "#define MORIX_TEXTURE2D texture\n"
           "#define MORIX_SHADOW_SAMPLER sampler2DShadow\n"
           "#define MORIX_SAMPLE_SHADOW(map, coord) texture(map, coord)\n";
}

bool CompileSPIRVStage(const std::string& body, SPIRVStage stage, std::vector<uint32_t>& words, std::string& log)
{
    const int index = int(stage);
    GlslangStageOptions options;
    options.fragment = stage == SPIRVStage::Fragment;
    options.defaultBlock = kDefaultBlocks[index];
    // Vertex gets 0 for blocks and 8 for samplers, fragment 16 and 24, so that both stages'
    // resources share set 0 without meeting.
    options.uniformBlockBase = kStageBindingBase * uint32_t(index);
    options.samplerBase = options.uniformBlockBase + kStageSamplerOffset;
    // The options hold only a pointer, so the string must live until the compile returns.
    const std::string name = std::string("stage.") + kStageNames[index];
    options.sourceName = name.c_str();
    if (!CompileGlslangStage(options, SPIRVStageText(body, stage), words, log))
        return false;
    if (words.size() < 5)
    {
        log += "glslang wrote no module\n";
        return false;
    }
    return true;
}

bool ValidateSPIRVModule(const std::vector<uint32_t>& words, std::string& log)
{
    // spirv-val's own library, with the options "spirv-val --target-env vulkan1.0" gives it, and
    // its messages as spirv-val prints them.
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    tools.SetMessageConsumer([&log](spv_message_level_t level, const char*, const spv_position_t& position, const char* message) {
        const char* kind = level <= SPV_MSG_ERROR ? "error" : level == SPV_MSG_WARNING ? "warning" : "info";
        log += std::string(kind) + ": line " + std::to_string(position.index) + ": " + message + "\n";
    });
    return tools.Validate(words.data(), words.size(), spvtools::ValidatorOptions());
}

// Adds what one stage uses to the program's record: constant buffers, sampled textures and, for
// the vertex stage, channel inputs. It appends, so calling it for both stages in turn collects the
// whole program, vertex resources first. It needs the module with its names. False means the
// module could not be followed; records added before that stay.
bool ReflectSPIRVModule(const std::vector<uint32_t>& words, SPIRVStage stage, SPIRVProgramReflection& reflection)
{
    std::vector<IdInfo> ids;
    if (!IndexModule(words, ids))
        return false;
    const ModuleTypes types(words, ids);
    // The ids some instruction of the code uses (a word that only happens to equal an id counts
    // too, which keeps a resource listed as it was).
    std::vector<bool> mentioned(ids.size(), false);
    for (size_t at = spirv::kHeaderWords; at < words.size();)
    {
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFFu;
        // These refer to a variable without reading it: the entry point lists inputs and outputs,
        // and names, decorations and the definition exist for unused variables too. Counting them
        // would make an unused sampler look used.
        const bool declaration = opcode == spirv::kOpName || opcode == kOpMemberName || opcode == spirv::kOpDecorate ||
                                 opcode == spirv::kOpMemberDecorate || opcode == spirv::kOpVariable || opcode == spirv::kOpEntryPoint;
        for (uint32_t index = 1; !declaration && index < wordCount; ++index)
            if (words[at + index] < mentioned.size())
                mentioned[words[at + index]] = true;
        at += wordCount;
    }
    // The position in ids is the id itself, so resources are recorded in the order of their
    // variables' ids.
    for (const IdInfo& variable : ids)
    {
        if (variable.opcode != spirv::kOpVariable)
            continue;
        const uint32_t storage = types.Word(variable, 3);
        const IdInfo* pointer = types.Get(types.Word(variable, 1));
        if (pointer == nullptr || pointer->opcode != spirv::kOpTypePointer)
            return false;
        const uint32_t pointeeId = types.Word(*pointer, 3);
        const IdInfo* pointee = types.Get(pointeeId);
        if (pointee == nullptr)
            return false;
        if (storage == spirv::kStorageClassUniform && pointee->opcode == spirv::kOpTypeStruct)
        {
            SPIRVConstantBufferDesc buffer;
            // The name is that of the block's type, not of the variable; for loose uniforms it is
            // the default block, VGlobals or FGlobals.
            buffer.name = pointee->name;
            buffer.size = (types.Size(pointeeId) + 15u) & ~15u;
            buffer.bindingWord = BindingWord(variable, stage);
            for (uint32_t member = 0; member + 2 < types.WordCount(*pointee); ++member)
            {
                SPIRVMemberDesc desc;
                desc.name = member < pointee->memberNames.size() ? pointee->memberNames[member] : std::string();
                desc.offset = member < pointee->memberOffsets.size() ? pointee->memberOffsets[member] : 0;
                const uint32_t memberType = types.Word(*pointee, 2 + member);
                if (types.Describe(memberType, desc))
                    buffer.members.push_back(desc);
                else
                {
                    // An array of structures (the instance data of an instancing block) becomes a
                    // structure parameter whose plain members the instancing code fills per element.
                    SPIRVStructDesc structure;
                    structure.name = desc.name;
                    structure.offset = desc.offset;
                    if (types.DescribeStructArray(memberType, structure))
                        buffer.structs.push_back(structure);
                }
            }
            reflection.constantBuffers.push_back(buffer);
        }
        else if (storage == kStorageClassUniformConstant && pointee->opcode == kOpTypeSampledImage)
        {
            const IdInfo* image = types.Get(types.Word(*pointee, 2));
            if (image == nullptr || image->opcode != kOpTypeImage)
                return false;
            // A sampler the stage never reads keeps no binding of its own (glslang maps the live
            // ones only, leaving the rest at 0): listed, it would take the constant buffer's slot.
            if (!mentioned[size_t(&variable - ids.data())])
                continue;
            reflection.textures.push_back(SPIRVTextureDesc{variable.name, BindingWord(variable, stage), EngineTextureDimension(types, *image)});
        }
        else if (storage == kStorageClassInput && stage == SPIRVStage::Vertex && !variable.builtIn && variable.location >= 0)
        {
            // Inputs are matched by name, since their locations may be assigned by glslang; a name
            // outside the table gets no channel.
            for (int channel = 0; channel < 8; ++channel)
                if (variable.name == kChannelInputs[channel])
                    reflection.vertexInputs[channel] = int32_t(variable.location);
        }
    }
    return true;
}

// Gives each fragment input the location of the vertex output with the same name. The stages are
// compiled apart and each has its locations assigned on its own, so equal names can differ: if
// vs_TEXCOORD0 is written at 1 and read at 0, the fragment's word at locationAt becomes 1. Both
// modules must still hold their names. On failure some inputs may already be changed, and
// CompileSPIRVProgram then gives the modules up.
bool MatchSPIRVStageInterfaces(const std::vector<uint32_t>& vertex, std::vector<uint32_t>& fragment, std::string& log)
{
    std::vector<IdInfo> vertexIds;
    std::vector<IdInfo> fragmentIds;
    if (!IndexModule(vertex, vertexIds) || !IndexModule(fragment, fragmentIds))
    {
        log += "a stage's module cannot be read\n";
        return false;
    }
    std::map<std::string, int64_t> outputs;
    const ModuleTypes vertexTypes(vertex, vertexIds);
    // Outputs without a location, such as built-ins, are left out here and inputs likewise below.
    // An output that the fragment stage does not read is no error.
    for (const IdInfo& variable : vertexIds)
        if (variable.opcode == spirv::kOpVariable && vertexTypes.Word(variable, 3) == kStorageClassOutput && variable.location >= 0)
            outputs[variable.name] = variable.location;
    const ModuleTypes fragmentTypes(fragment, fragmentIds);
    for (const IdInfo& variable : fragmentIds)
    {
        if (variable.opcode != spirv::kOpVariable || fragmentTypes.Word(variable, 3) != kStorageClassInput || variable.location < 0)
            continue;
        const auto output = outputs.find(variable.name);
        if (output == outputs.end())
        {
            log += "the fragment stage reads \"" + variable.name + "\", which the vertex stage does not write\n";
            return false;
        }
        fragment[variable.locationAt] = uint32_t(output->second);
    }
    return true;
}

// Lays out a header and then the stages' streams. Word 0 holds the flags; stage s has its offset
// at byte 4 + 8s and its size at 8 + 8s, so the fragment stage's pair is at 12 and 16. An empty
// stage keeps 0 for both. Five pairs end at byte 44, which the header size must cover.
std::vector<uint8_t> BuildSPIRVProgramBlob(SPIRVProgramBlobFlags flags, const std::vector<std::vector<uint8_t>>& stages)
{
    std::vector<uint8_t> blob(kProgramBlobHeaderBytes, 0);
    PutBlobWord(blob, 0, flags);
    for (size_t stage = 0; stage < stages.size() && stage < 5; ++stage)
    {
        if (stages[stage].empty())
            continue;
        PutBlobWord(blob, 4 + 8 * stage, uint32_t(blob.size()));
        PutBlobWord(blob, 8 + 8 * stage, uint32_t(stages[stage].size()));
        blob.insert(blob.end(), stages[stage].begin(), stages[stage].end());
    }
    return blob;
}

namespace
{
struct SPIRVFamilyState
{
    bool enabled = false;
    std::string cacheFolder;
    SmolStats* stats = nullptr;
};

SPIRVFamilyState& FamilyState()
{
    static SPIRVFamilyState state;
    return state;
}

// FNV-1a over the texts a compile depends on.
std::string CacheKey(const std::string& body)
{
    // The 0xFF byte mixed in after each text keeps their borders apart: "ab" then "c" and "a" then
    // "bc" hash different bytes. UTF-8 text never holds that byte. The preludes and the compiler's
    // version are in the key, so a change to either leads to new files.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](const std::string& text) {
        for (unsigned char character : text)
            hash = (hash ^ character) * 0x100000001b3ull;
        hash = (hash ^ 0xFFu) * 0x100000001b3ull;
    };
    add(GetSPIRVPrelude(SPIRVStage::Vertex));
    add(GetSPIRVPrelude(SPIRVStage::Fragment));
    add(GlslangCompilerVersion());
    add(body);
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// True only when both stages' files are there. A file must hold at least the 20 bytes of a SPIR-V
// header and whole words. When the fragment file fails, the vertex module is already filled in;
// the compile that follows a miss clears it.
bool ReadCachedModules(const std::string& key, std::vector<uint32_t> (&modules)[2])
{
    const std::string& folder = FamilyState().cacheFolder;
    if (folder.empty())
        return false;
    for (int stage = 0; stage < 2; ++stage)
    {
        const std::string bytes = ReadFile(folder + "/" + key + "." + kStageNames[stage] + ".spv");
        if (bytes.size() < 20 || bytes.size() % 4 != 0)
            return false;
        modules[stage].resize(bytes.size() / 4);
        std::memcpy(modules[stage].data(), bytes.data(), bytes.size());
    }
    return true;
}

// Written under a name of this process and then renamed, so that builders running side by side
// never read a half-written module.
void KeepCachedModules(const std::string& key, const std::vector<uint32_t> (&modules)[2])
{
    const std::string& folder = FamilyState().cacheFolder;
    if (folder.empty())
        return;
    for (int stage = 0; stage < 2; ++stage)
    {
        const std::string path = folder + "/" + key + "." + kStageNames[stage] + ".spv";
        const std::string partial = path + "." + std::to_string(getpid());
        // rename replaces the target in one step on POSIX systems. A failed write removes the
        // partial file and is otherwise ignored: the program is complete without the cache.
        if (WriteFile(partial, modules[stage].data(), modules[stage].size() * 4))
            std::rename(partial.c_str(), path.c_str());
        else
            unlink(partial.c_str());
    }
}
} // namespace

void EnableSPIRVFamily(const std::string& cacheFolder, bool collectStats)
{
    SPIRVFamilyState& state = FamilyState();
    state.enabled = true;
    state.cacheFolder = cacheFolder;
    std::error_code error;
    // With the error code given, a folder that cannot be made raises no exception; reads then miss
    // and writes fail, and programs are compiled each time.
    if (!cacheFolder.empty())
        std::filesystem::create_directories(cacheFolder, error);
    if (collectStats && state.stats == nullptr)
        state.stats = SmolStatsCreate();
}

bool IsSPIRVFamilyEnabled() { return FamilyState().enabled; }

// Prints and ends the collection: afterwards programs add no figures until EnableSPIRVFamily asks
// for them again, and a second call does nothing.
void PrintSPIRVFamilyStats()
{
    SPIRVFamilyState& state = FamilyState();
    if (state.stats == nullptr)
        return;
    SmolStatsPrint(state.stats);
    SmolStatsDestroy(state.stats);
    state.stats = nullptr;
}

// Makes the modules, the reflection and the packed blob of one body. False leaves the program
// partly filled, with the reason appended to the log, so it must not be used.
bool CompileSPIRVProgram(const std::string& body, SPIRVProgram& program, std::string& log)
{
    program = SPIRVProgram{};
    const std::string key = CacheKey(body);
    // A hit skips matching and validation, which the modules passed before they were written.
    const bool cached = ReadCachedModules(key, program.modules);
    if (!cached)
    {
        // Both stages are compiled (and then checked) even when the first fails, so that the
        // log holds every stage's messages.
        const bool vertexCompiled = CompileSPIRVStage(body, SPIRVStage::Vertex, program.modules[0], log);
        const bool fragmentCompiled = CompileSPIRVStage(body, SPIRVStage::Fragment, program.modules[1], log);
        // Matching goes before validation so that the patched fragment module is the one checked
        // and cached.
        if (!vertexCompiled || !fragmentCompiled || !MatchSPIRVStageInterfaces(program.modules[0], program.modules[1], log))
            return false;
        const bool vertexValid = ValidateSPIRVModule(program.modules[0], log);
        const bool fragmentValid = ValidateSPIRVModule(program.modules[1], log);
        if (!vertexValid || !fragmentValid)
            return false;
        KeepCachedModules(key, program.modules);
    }
    // One stream per stage slot of the blob's header; the three slots after vertex and fragment
    // stay empty.
    std::vector<std::vector<uint8_t>> streams(5);
    for (SPIRVStage stage : {SPIRVStage::Vertex, SPIRVStage::Fragment})
    {
        const std::vector<uint32_t>& module = program.modules[int(stage)];
        // Reads the module with all its names; the stripped copy below would leave the reflection
        // without them.
        if (!ReflectSPIRVModule(module, stage, program.reflection))
        {
            log += "a stage's module cannot be read\n";
            return false;
        }
        std::vector<uint32_t> stripped;
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        if (!StripDebugKeepingInstancingNames(module, stripped) || !SmolEncode(stripped.data(), stripped.size() * 4, stream))
        {
            log += "the module cannot be packed\n";
            return false;
        }
        streams[int(stage)].assign(stream.begin(), stream.end());
        if (SmolStats* stats = FamilyState().stats)
        {
            SmolStatsAddSpirv(stats, module.data(), module.size() * 4);
            SmolStatsAddSmol(stats, stream.data(), stream.size());
        }
    }
    program.blob = BuildSPIRVProgramBlob(kSPIRVProgramBlobNoFlags, streams);
    return true;
}

// Translates a compiled program into the blob's entry format. The first constant buffer record is
// left unnamed and empty, as in the entries PackSPIRVPrograms makes itself; the named buffers
// follow it, each with a resource record that carries its binding.
ShaderBlobEntryDesc MakeSPIRVProgramEntry(const SPIRVProgram& program, const std::vector<std::string>& keywords, uint32_t channels)
{
    ShaderBlobEntryDesc entry;
    entry.gpuProgramType = kSPIRVGpuProgramType;
    entry.keywords = keywords;
    entry.code = program.blob;
    entry.sourceMap = channels;
    // Each channel the vertex stage reads is paired with 12 plus its location: in_TEXCOORD0,
    // channel 3, at location 1 gives the pair 3, 13.
    for (int channel = 0; channel < 8; ++channel)
        if (program.reflection.vertexInputs[channel] >= 0)
            entry.bindings.emplace_back(uint32_t(channel), kFirstTexCoordTarget + uint32_t(program.reflection.vertexInputs[channel]));
    entry.constantBuffers.emplace_back();
    for (const SPIRVConstantBufferDesc& buffer : program.reflection.constantBuffers)
    {
        ShaderBlobConstantBufferDesc& target = entry.constantBuffers.emplace_back();
        target.name = buffer.name;
        target.size = buffer.size;
        for (const SPIRVMemberDesc& member : buffer.members)
            target.parameters.push_back(ShaderBlobParameterDesc{member.name, member.type, member.rowCount, member.columnCount,
                uint32_t(member.isMatrix ? 1 : 0), member.arraySize, member.offset});
        for (const SPIRVStructDesc& structure : buffer.structs)
        {
            ShaderBlobStructDesc& record = target.structs.emplace_back();
            record.name = structure.name;
            // The index carries the structure array's byte offset in the buffer, while the
            // members' offsets count from the start of one element.
            record.index = structure.offset;
            record.arraySize = structure.arraySize;
            record.structSize = structure.structSize;
            for (const SPIRVMemberDesc& member : structure.members)
                record.members.push_back(ShaderBlobParameterDesc{member.name, member.type, member.rowCount, member.columnCount,
                    uint32_t(member.isMatrix ? 1 : 0), 0, member.offset});
        }
        entry.resources.push_back(ShaderBlobResourceDesc{buffer.name, 1, buffer.bindingWord, 0, 0});
    }
    // Resource kind 0 is a texture, 1 above a constant buffer. The upper 24 bits of the next word
    // are all set and its low byte is the dimension, so a 2D texture has 0xFFFFFF02.
    for (const SPIRVTextureDesc& texture : program.reflection.textures)
        entry.resources.push_back(ShaderBlobResourceDesc{texture.name, 0, texture.bindingWord, 0xFFFFFFu << 8 | texture.dimension, 0});
    return entry;
}

// Writes two entries for each variant, in order, so variant i stays at entries 2i and 2i + 1 even
// when an earlier one fails to compile. A failed variant gets an entry with its keywords and no
// code, and its log goes to failures when the caller passed a list.
ShaderBlobPlatform PackSPIRVPrograms(const std::vector<GLSLProgramVariant>& variants, std::vector<std::string>* failures)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const GLSLProgramVariant& variant : variants)
    {
        SPIRVProgram program;
        std::string log;
        ShaderBlobEntryDesc entry;
        if (CompileSPIRVProgram(variant.body, program, log))
            entry = MakeSPIRVProgramEntry(program, variant.keywords, variant.channels);
        else
        {
            entry.gpuProgramType = kSPIRVGpuProgramType;
            entry.keywords = variant.keywords;
            entry.constantBuffers.emplace_back();
            if (failures != nullptr)
                failures->push_back(log);
        }
        // The second entry has no code of its own, since the first one's blob holds both stages.
        ShaderBlobEntryDesc fragment;
        fragment.gpuProgramType = kSPIRVGpuProgramType;
        fragment.keywords = variant.keywords;
        fragment.constantBuffers.emplace_back();
        entries.push_back(EncodeShaderBlobEntry(entry));
        entries.push_back(EncodeShaderBlobEntry(fragment));
    }
    return ShaderBlobPlatform{kSPIRVBlobPlatform, BuildShaderBlob(entries)};
}
} // namespace morix
