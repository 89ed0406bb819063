#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"

#include <cstring>

#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/SpirvOpcodes.h"

namespace morix
{
namespace
{
using namespace spirv;
// The ID bound validators accept, and a bound far past what a module of this size can define:
// the passes keep a table entry per ID, so a hostile bound must not size it.
constexpr uint32_t kMaxIdBound = 0x3FFFFF;

constexpr char kInstancingPrefix[] = "MorixInstancing";
constexpr size_t kInstancingPrefixBytes = 15;
static_assert(sizeof(kInstancingPrefix) - 1 == kInstancingPrefixBytes);

constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t ReadLE32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

bool UsableBound(const dynamic_array<uint32_t>& module, uint32_t& bound)
{
    if (module.size() < kHeaderWords)
        return false;
    bound = module[kBoundWord];
    return bound <= kMaxIdBound && bound <= 4 * module.size() + 16;
}

uint32_t RoundUp16(uint32_t value) { return (value + 15u) & ~15u; }

// The walk both passes share: from word 5 until a word count of 0 or one running past the end.
template<class Visit>
void WalkInstructions(const dynamic_array<uint32_t>& module, Visit&& visit)
{
    size_t at = kHeaderWords;
    while (at < module.size())
    {
        const uint32_t wordCount = module[at] >> 16;
        if (wordCount == 0 || wordCount > module.size() - at)
            return;
        if (!visit(at, wordCount, module[at] & 0xFFFFu))
            return;
        at += wordCount;
    }
}

struct InstancingIdRecord
{
    uint32_t definition = kNone;
    uint32_t nameAt = kNone;
    uint32_t nameBytes = 0;
};

// Where the ID is defined by an instruction of the opcode (and word count, unless 0); kNone
// otherwise.
uint32_t DefinedBy(const dynamic_array<uint32_t>& module, const dynamic_array<InstancingIdRecord>& ids, uint32_t id, uint32_t opcode,
                   uint32_t wordCount)
{
    const uint32_t at = ids[id].definition;
    if (at == kNone || (module[at] & 0xFFFFu) != opcode || (wordCount != 0 && (module[at] >> 16) != wordCount))
        return kNone;
    return at;
}

// For the one-member struct at structAt: when it is named "MorixInstancing..." and its member
// is an array of structs of the 32-bit unsigned constant length 2, the array instruction and
// the length's integer type; arrayAt stays kNone for any other struct. False for an ID past the
// bound.
bool FindInstancingArray(const dynamic_array<uint32_t>& module, const dynamic_array<InstancingIdRecord>& ids, size_t structAt,
                         uint32_t& arrayAt, uint32_t& integerType)
{
    const uint32_t bound = uint32_t(ids.size());
    const InstancingIdRecord& name = ids[module[structAt + 1]];
    if (name.nameAt == kNone || name.nameBytes < kInstancingPrefixBytes ||
        std::memcmp(module.data() + name.nameAt, kInstancingPrefix, kInstancingPrefixBytes) != 0)
        return true;
    const uint32_t member = module[structAt + 2];
    if (member >= bound)
        return false;
    const uint32_t array = DefinedBy(module, ids, member, kOpTypeArray, 4);
    if (array == kNone)
        return true;
    const uint32_t element = module[array + 2];
    const uint32_t length = module[array + 3];
    if (element >= bound || length >= bound)
        return false;
    if (DefinedBy(module, ids, element, kOpTypeStruct, 0) == kNone)
        return true;
    const uint32_t constantAt = DefinedBy(module, ids, length, kOpConstant, 4);
    if (constantAt == kNone || module[constantAt + 3] != 2)
        return true;
    const uint32_t type = module[constantAt + 1];
    if (type >= bound)
        return false;
    const uint32_t typeAt = DefinedBy(module, ids, type, kOpTypeInt, 4);
    if (typeAt == kNone || module[typeAt + 2] != 32 || module[typeAt + 3] != 0)
        return true;
    arrayAt = array;
    integerType = type;
    return true;
}

// The push-constant pass, worked on a copy so that a module rejected half-way is left as it was.
// One walk sizes the types, notes the variables' decorations, turns the first uniform block that
// fits into push-constant storage and points the access chains into it at push-constant pointer
// types of their own; Finish drops the block's set and binding and adds those pointer types.
class PushConstantPass
{
public:
    PushConstantPass(const dynamic_array<uint32_t>& module, uint32_t bound, uint32_t byteLimit)
        : m_Bound(bound)
        , m_ByteLimit(byteLimit)
        , m_Patched(module, kMemTempAlloc)
        , m_Ids(kMemTempAlloc)
        , m_NewPointers(kMemTempAlloc)
        , m_NextId(bound)
    {
        m_Ids.resize_initialized(bound, IdRecord{});
    }

    bool Prepared() const { return m_Ids.size() == m_Bound; }

    // False for a damaged module and for one without a block that fits.
    bool Walk()
    {
        WalkInstructions(m_Patched, [this](size_t at, uint32_t wordCount, uint32_t opcode) { return Visit(at, wordCount, opcode); });
        return m_Valid && m_Converted != kNone;
    }

    // Hands the patched module over and answers the block's packed binding word.
    int32_t Finish(dynamic_array<uint32_t>& module, uint32_t* blockSize)
    {
        if (m_InsertAt == kNone)
            m_InsertAt = m_Patched.size();
        m_Patched[kBoundWord] = m_NextId;
        DropBlockBinding();
        m_Patched.insert(m_Patched.begin() + m_InsertAt, m_NewPointers.begin(), m_NewPointers.end());
        module = std::move(m_Patched);
        if (blockSize != nullptr)
            *blockSize = m_ConvertedSize;
        return m_Result;
    }

private:
    struct IdRecord
    {
        uint32_t size = 0;
        uint32_t pointerAt = kNone;
        uint16_t set = 0xFFFF;
        uint16_t binding = 0xFFFF;
        uint32_t setAt = kNone;
        uint32_t bindingAt = kNone;
        int32_t lastMember = -1;
        uint32_t lastMemberOffset = 0;
        uint32_t replacementPointer = 0;
    };

    // Each step has checked the instruction's word count before it reads a word; false stops
    // the walk (a damaged module, or code reached before any block fitted).
    bool Visit(size_t at, uint32_t wordCount, uint32_t opcode)
    {
        uint32_t* words = m_Patched.data() + at;
        switch (opcode)
        {
            case kOpTypeInt:
            case kOpTypeFloat:
            case kOpTypeVector:
            case kOpTypeMatrix:
            case kOpTypeArray:
            case kOpTypeStruct: return Valid(SizeType(words, wordCount, opcode));
            case kOpTypePointer:
                if (wordCount < 4 || words[1] >= m_Bound)
                    return m_Valid = false;
                m_Ids[words[1]].pointerAt = uint32_t(at);
                return true;
            case kOpConstant:
                if (wordCount < 4 || words[2] >= m_Bound)
                    return m_Valid = false;
                m_Ids[words[2]].size = words[3];
                return true;
            case kOpDecorate: return Valid(NoteBinding(words, wordCount, at));
            case kOpMemberDecorate: return Valid(NoteMemberOffset(words, wordCount));
            case kOpVariable: return Valid(ConvertFittingBlock(words, wordCount));
            case kOpAccessChain: return Valid(RedirectAccessChain(words, wordCount));
            case kOpFunction:
                if (m_Converted == kNone)
                    return false;
                if (m_InsertAt == kNone)
                    m_InsertAt = at;
                return true;
            default: return true;
        }
    }

    bool Valid(bool stepValid)
    {
        if (!stepValid)
            m_Valid = false;
        return stepValid;
    }

    bool SizeOf(uint32_t id, uint32_t& size) const
    {
        if (id >= m_Bound)
            return false;
        size = m_Ids[id].size;
        return true;
    }

    // A type's size in a block: three-component vectors take four, array elements start on 16
    // bytes, and a struct ends after its member of the highest offset.
    bool SizeType(const uint32_t* words, uint32_t wordCount, uint32_t opcode)
    {
        if (wordCount < 2 || words[1] >= m_Bound)
            return false;
        IdRecord& record = m_Ids[words[1]];
        switch (opcode)
        {
            case kOpTypeInt:
            case kOpTypeFloat:
                if (wordCount < 3)
                    return false;
                record.size = words[2] / 8;
                return true;
            case kOpTypeVector:
            case kOpTypeMatrix:
            {
                uint32_t componentSize = 0;
                if (wordCount < 4 || !SizeOf(words[2], componentSize))
                    return false;
                const uint32_t count = words[3] == 3 ? 4 : words[3];
                record.size = uint32_t(uint64_t(count) * componentSize);
                return true;
            }
            case kOpTypeArray:
            {
                uint32_t elementSize = 0;
                uint32_t length = 0;
                if (wordCount < 4 || !SizeOf(words[2], elementSize) || !SizeOf(words[3], length))
                    return false;
                record.size = uint32_t(uint64_t(RoundUp16(elementSize)) * length);
                return true;
            }
            default:
            {
                uint32_t lastSize = 0;
                if (record.lastMember >= 0 && wordCount >= 3 && !SizeOf(words[wordCount - 1], lastSize))
                    return false;
                record.size = record.lastMember < 0 ? 0 : record.lastMemberOffset + lastSize;
                return true;
            }
        }
    }

    bool NoteBinding(const uint32_t* words, uint32_t wordCount, size_t at)
    {
        if (wordCount != 4 || (words[2] != kDecorationBinding && words[2] != kDecorationDescriptorSet))
            return true;
        if (words[1] >= m_Bound)
            return false;
        IdRecord& record = m_Ids[words[1]];
        if (words[2] == kDecorationBinding)
        {
            record.binding = uint16_t(words[3]);
            record.bindingAt = uint32_t(at);
        }
        else
        {
            record.set = uint16_t(words[3]);
            record.setAt = uint32_t(at);
        }
        return true;
    }

    bool NoteMemberOffset(const uint32_t* words, uint32_t wordCount)
    {
        if (wordCount < 5 || words[3] != kDecorationOffset)
            return true;
        if (words[1] >= m_Bound || words[2] > 0x7FFFFFFFu)
            return false;
        IdRecord& record = m_Ids[words[1]];
        if (int32_t(words[2]) >= record.lastMember)
        {
            record.lastMember = int32_t(words[2]);
            record.lastMemberOffset = words[4];
        }
        return true;
    }

    // The first uniform variable whose block fits the limit (rounded up to 16 bytes) moves to
    // push-constant storage, and so does its pointer type.
    bool ConvertFittingBlock(uint32_t* words, uint32_t wordCount)
    {
        if (m_Converted != kNone || wordCount < 4 || words[3] != kStorageClassUniform)
            return true;
        if (words[1] >= m_Bound || words[2] >= m_Bound)
            return false;
        const uint32_t pointerAt = m_Ids[words[1]].pointerAt;
        if (pointerAt == kNone)
            return false;
        uint32_t size = 0;
        if (!SizeOf(m_Patched[pointerAt + 3], size))
            return false;
        if (size == 0 || RoundUp16(size) > m_ByteLimit || size > 0xFFFFFFF0u)
            return true;
        words[3] = kStorageClassPushConstant;
        m_Patched[pointerAt + 2] = kStorageClassPushConstant;
        m_Converted = words[2];
        m_ConvertedSize = RoundUp16(size);
        const IdRecord& variable = m_Ids[m_Converted];
        m_Result = int32_t(0x38000000u + (uint32_t(variable.set) & 0x7Fu) * 0x10000u + variable.binding);
        return true;
    }

    // A chain into the converted block takes a push-constant pointer to its member type, one
    // new pointer type for every uniform pointer type the chains use.
    bool RedirectAccessChain(uint32_t* words, uint32_t wordCount)
    {
        if (m_Converted == kNone || wordCount < 4 || words[3] != m_Converted)
            return true;
        if (words[1] >= m_Bound)
            return false;
        IdRecord& pointer = m_Ids[words[1]];
        if (pointer.pointerAt == kNone)
            return false;
        if (m_Patched[pointer.pointerAt + 2] == kStorageClassPushConstant)
            return true;
        if (pointer.replacementPointer == 0)
        {
            if (m_NextId >= kMaxIdBound)
                return false;
            pointer.replacementPointer = m_NextId++;
            const uint32_t instruction[4] = {(4u << 16) | kOpTypePointer, pointer.replacementPointer, kStorageClassPushConstant,
                                             m_Patched[pointer.pointerAt + 3]};
            m_NewPointers.append(instruction, 4);
        }
        words[1] = pointer.replacementPointer;
        return true;
    }

    // A push-constant block has no set or binding: both decorations go, the farther first so
    // that the nearer stays where it was noted.
    void DropBlockBinding()
    {
        const IdRecord& variable = m_Ids[m_Converted];
        if (variable.setAt == kNone || variable.bindingAt == kNone)
            return;
        const uint32_t farther = variable.setAt > variable.bindingAt ? variable.setAt : variable.bindingAt;
        const uint32_t nearer = variable.setAt > variable.bindingAt ? variable.bindingAt : variable.setAt;
        for (uint32_t removeAt : {farther, nearer})
        {
            m_Patched.erase(m_Patched.begin() + removeAt, m_Patched.begin() + removeAt + 4);
            if (removeAt < m_InsertAt)
                m_InsertAt -= 4;
        }
    }

    const uint32_t m_Bound;
    const uint32_t m_ByteLimit;
    dynamic_array<uint32_t> m_Patched;
    dynamic_array<IdRecord> m_Ids;
    dynamic_array<uint32_t> m_NewPointers;
    uint32_t m_NextId;
    uint32_t m_Converted = kNone;
    uint32_t m_ConvertedSize = 0;
    int32_t m_Result = -1;
    size_t m_InsertAt = kNone;
    bool m_Valid = true;
};

// The base-instance input variable the module reads, or kNone: also when the module reads
// another draw parameter (the capability must then stay), decorates two variables as the
// input, or names an ID past the bound.
uint32_t FindBaseInstanceVariable(const dynamic_array<uint32_t>& module, uint32_t bound)
{
    uint32_t variable = kNone;
    bool otherParameters = false;
    bool valid = true;
    WalkInstructions(module, [&](size_t at, uint32_t wordCount, uint32_t opcode) {
        if (opcode == kOpDecorate && wordCount == 4 && module[at + 2] == kDecorationBuiltIn)
        {
            const uint32_t builtIn = module[at + 3];
            if (builtIn == kBuiltInBaseInstance)
            {
                if (module[at + 1] >= bound || (variable != kNone && variable != module[at + 1]))
                    return valid = false;
                variable = module[at + 1];
            }
            otherParameters = otherParameters || builtIn == kBuiltInBaseVertex || builtIn == kBuiltInDrawIndex;
        }
        return true;
    });
    return valid && !otherParameters ? variable : kNone;
}

// The walk into a new module without the base-instance input: the variable's pointer type gives
// the integer type of the constant 0 that replaces it, loads become copies of the constant, and
// the capability, the extension, the variable's decorations and its place in the entry points'
// interfaces go.
class BaseInstanceRewrite
{
public:
    BaseInstanceRewrite(const dynamic_array<uint32_t>& module, uint32_t variable)
        : m_Module(module)
        , m_Variable(variable)
        , m_Patched(kMemTempAlloc)
        , m_PointerTypes(kMemTempAlloc)
    {
        m_Patched.reserve(module.size());
        m_Patched.insert(m_Patched.end(), module.begin(), module.begin() + kHeaderWords);
    }

    // False when the module uses the input other than by loads or is damaged.
    bool Walk()
    {
        WalkInstructions(m_Module, [this](size_t at, uint32_t wordCount, uint32_t opcode) {
            const uint32_t* words = m_Module.data() + at;
            const Step step = Rewrite(words, wordCount, opcode);
            if (step == Step::Keep)
                m_Patched.insert(m_Patched.end(), words, words + wordCount);
            if (step == Step::Refuse)
                m_Valid = false;
            return step != Step::Refuse;
        });
        return m_Valid && m_Replaced;
    }

    void Finish(dynamic_array<uint32_t>& module) { module.swap(m_Patched); }

private:
    enum class Step
    {
        // The instruction goes into the new module as it was.
        Keep,
        // The instruction was dropped, or written anew.
        Done,
        Refuse,
    };

    Step Rewrite(const uint32_t* words, uint32_t wordCount, uint32_t opcode)
    {
        switch (opcode)
        {
            case kOpCapability: return wordCount == 2 && words[1] == kCapabilityDrawParameters ? Step::Done : Step::Keep;
            case kOpExtension:
            {
                constexpr char kName[] = "SPV_KHR_shader_draw_parameters";
                const bool drawParameters = (wordCount - 1) * 4 >= sizeof(kName) && std::memcmp(words + 1, kName, sizeof(kName)) == 0;
                return drawParameters ? Step::Done : Step::Keep;
            }
            case kOpEntryPoint: WriteEntryPointWithoutVariable(words, wordCount); return Step::Done;
            case kOpDecorate:
            case kOpMemberDecorate:
                if (wordCount >= 2 && words[1] == m_Variable)
                    return opcode == kOpDecorate ? Step::Done : Step::Refuse;
                return Step::Keep;
            case kOpTypePointer:
                if (wordCount == 4)
                {
                    m_PointerTypes.push_back(words[1]);
                    m_PointerTypes.push_back(words[3]);
                }
                return Step::Keep;
            case kOpVariable: return wordCount >= 4 && words[2] == m_Variable ? ReplaceVariable(words, wordCount) : Step::Keep;
            case kOpLoad:
            {
                if (wordCount < 4 || words[3] != m_Variable)
                    return Step::Keep;
                if (!m_Replaced)
                    return Step::Refuse;
                const uint32_t copy[4] = {(4u << 16) | kOpCopyObject, words[1], words[2], m_Variable};
                m_Patched.insert(m_Patched.end(), copy, copy + 4);
                return Step::Done;
            }
            case kOpFunctionCall:
            case kOpStore:
            case kOpCopyMemory:
            case kOpAccessChain:
            case kOpInBoundsAccessChain:
            case kOpPtrAccessChain:
                // Uses of the pointer itself (all their operands are ids) have no constant form.
                for (uint32_t i = 1; i < wordCount; ++i)
                    if (words[i] == m_Variable)
                        return Step::Refuse;
                return Step::Keep;
            default: return Step::Keep;
        }
    }

    // Word 3 starts the name, a nul-terminated string; the interface ids follow it.
    void WriteEntryPointWithoutVariable(const uint32_t* words, uint32_t wordCount)
    {
        size_t nameWords = 0;
        while (3 + nameWords < wordCount)
        {
            const uint32_t word = words[3 + nameWords++];
            if ((word >> 24) == 0)
                break;
        }
        const size_t start = m_Patched.size();
        m_Patched.insert(m_Patched.end(), words, words + 3 + nameWords);
        for (size_t i = 3 + nameWords; i < wordCount; ++i)
            if (words[i] != m_Variable)
                m_Patched.push_back(words[i]);
        m_Patched[start] = (uint32_t(m_Patched.size() - start) << 16) | kOpEntryPoint;
    }

    Step ReplaceVariable(const uint32_t* words, uint32_t wordCount)
    {
        uint32_t integerType = kNone;
        for (size_t i = 0; i + 1 < m_PointerTypes.size(); i += 2)
            if (m_PointerTypes[i] == words[1])
                integerType = m_PointerTypes[i + 1];
        if (integerType == kNone || wordCount != 4)
            return Step::Refuse;
        const uint32_t constant[4] = {(4u << 16) | kOpConstant, integerType, m_Variable, 0};
        m_Patched.insert(m_Patched.end(), constant, constant + 4);
        m_Replaced = true;
        return Step::Done;
    }

    const dynamic_array<uint32_t>& m_Module;
    const uint32_t m_Variable;
    dynamic_array<uint32_t> m_Patched;
    // Pairs of a pointer type's ID and its pointee type.
    dynamic_array<uint32_t> m_PointerTypes;
    bool m_Replaced = false;
    bool m_Valid = true;
};
} // namespace

ProgramStageCode DecodeProgramStage(const void* blob, size_t blobSize, int stageIndex, dynamic_array<uint32_t>& words)
{
    words.clear();
    if (blob == nullptr || stageIndex < 0 || stageIndex >= kProgramStageCount || blobSize < kProgramBlobHeaderBytes)
        return ProgramStageCode::Damaged;
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    const uint32_t offset = ReadLE32(bytes + 4 + 8 * stageIndex);
    const uint32_t size = ReadLE32(bytes + 8 + 8 * stageIndex);
    if (offset == 0 || size == 0)
        return ProgramStageCode::Absent;
    if (offset > blobSize || size > blobSize - offset)
        return ProgramStageCode::Damaged;
    const size_t decodedSize = SmolDecodedSize(bytes + offset, size);
    // One SMOL-V byte yields at most six bytes of SPIR-V (a compact shuffle: nine words from
    // six bytes), so a larger announcement is damage, and must not size the array.
    if (decodedSize == 0 || decodedSize % 4 != 0 || decodedSize > 20 + 6 * size_t(size))
        return ProgramStageCode::Damaged;
    words.resize_uninitialized(decodedSize / 4, true);
    if (words.size() != decodedSize / 4 || !SmolDecode(bytes + offset, size, words.data(), decodedSize))
    {
        words.clear();
        return ProgramStageCode::Damaged;
    }
    return ProgramStageCode::Decoded;
}

int32_t PatchInstancingArrayLength(dynamic_array<uint32_t>& module)
{
    uint32_t bound = 0;
    if (!UsableBound(module, bound))
        return -1;
    const uint32_t newId = bound;
    module[kBoundWord] = bound + 1;

    dynamic_array<InstancingIdRecord> ids(kMemTempAlloc);
    ids.resize_initialized(bound, InstancingIdRecord{});
    if (ids.size() != bound)
        return -1;

    // Array instructions to patch, collected first so that a module rejected half-way is left as it was.
    dynamic_array<uint32_t> arrays(kMemTempAlloc);
    uint32_t integerType = 0;
    bool valid = true;
    WalkInstructions(module, [&](size_t at, uint32_t wordCount, uint32_t opcode) {
        switch (opcode)
        {
        case kOpName:
            if (wordCount >= 3)
            {
                const uint32_t target = module[at + 1];
                if (target >= bound)
                    return valid = false;
                ids[target].nameAt = uint32_t(at + 2);
                ids[target].nameBytes = (wordCount - 2) * 4;
            }
            return true;
        case kOpConstant:
            if (wordCount >= 3)
            {
                if (module[at + 2] >= bound)
                    return valid = false;
                ids[module[at + 2]].definition = uint32_t(at);
            }
            return true;
        case kOpTypeInt:
        case kOpTypeArray:
        case kOpTypeStruct:
            break;
        default:
            return true;
        }
        if (wordCount < 2)
            return true;
        const uint32_t result = module[at + 1];
        if (result >= bound)
            return valid = false;
        ids[result].definition = uint32_t(at);
        if (opcode != kOpTypeStruct || wordCount != 3)
            return true;
        uint32_t arrayAt = kNone;
        uint32_t type = 0;
        if (!FindInstancingArray(module, ids, at, arrayAt, type))
            return valid = false;
        if (arrayAt == kNone)
            return true;
        bool known = false;
        for (uint32_t seen : arrays)
            known = known || seen == arrayAt;
        if (!known)
        {
            if (arrays.empty())
                integerType = type;
            arrays.push_back(arrayAt);
        }
        return true;
    });
    if (!valid || arrays.empty())
        return -1;
    for (uint32_t arrayAt : arrays)
        module[arrayAt + 3] = newId;
    const uint32_t insertAt = arrays[0];
    const uint32_t constant[4] = {(4u << 16) | kOpConstant, integerType, newId, 2};
    module.insert(module.begin() + insertAt, constant, constant + 4);
    return int32_t(insertAt + 3);
}

int32_t PatchPushConstantBlock(dynamic_array<uint32_t>& module, uint32_t byteLimit, uint32_t* blockSize)
{
    if (blockSize != nullptr)
        *blockSize = 0;
    uint32_t bound = 0;
    if (!UsableBound(module, bound))
        return -1;
    PushConstantPass pass(module, bound, byteLimit);
    if (!pass.Prepared() || !pass.Walk())
        return -1;
    return pass.Finish(module, blockSize);
}

bool PatchBaseInstanceToZero(dynamic_array<uint32_t>& module)
{
    uint32_t bound = 0;
    if (!UsableBound(module, bound))
        return false;
    const uint32_t variable = FindBaseInstanceVariable(module, bound);
    if (variable == kNone)
        return false;
    BaseInstanceRewrite rewrite(module, variable);
    if (!rewrite.Walk())
        return false;
    rewrite.Finish(module);
    return true;
}

bool DeclaresOneDimensionalSampledImage(const dynamic_array<uint32_t>& module)
{
    bool found = false;
    WalkInstructions(module, [&](size_t at, uint32_t wordCount, uint32_t opcode) {
        // OpTypeImage: result, sampled type, dim, depth, arrayed, multisampled, sampled, format.
        if (opcode == kOpTypeImage && wordCount >= 9 && module[at + 3] == kDim1D && module[at + 7] != kImageSampledStorage)
            found = true;
        return !found;
    });
    return found;
}

bool CollectSampledImageKinds(const dynamic_array<uint32_t>& module, dynamic_array<SampledImageBinding>& found)
{
    uint32_t bound = 0;
    if (!UsableBound(module, bound))
        return false;
    // Per ID: the kind its type carries (bit 7 set once known), its integer type's sign (bits 4
    // and 5), and its set and binding decorations.
    constexpr uint8_t kKnown = 0x80, kIntSigned = 0x20, kIntUnsigned = 0x10, kKindBits = 0x07;
    dynamic_array<uint8_t> kinds(kMemTempAlloc);
    dynamic_array<uint32_t> sets(kMemTempAlloc);
    dynamic_array<uint32_t> bindings(kMemTempAlloc);
    kinds.resize_initialized(bound, uint8_t(0));
    sets.resize_initialized(bound, kNone);
    bindings.resize_initialized(bound, kNone);
    dynamic_array<SampledImageBinding> listed(kMemTempAlloc);
    bool valid = true;
    const auto inBound = [&](uint32_t id) { return id < bound ? true : (valid = false); };
    WalkInstructions(module, [&](size_t at, uint32_t wordCount, uint32_t opcode) {
        const uint32_t* words = module.data() + at;
        switch (opcode)
        {
            case kOpDecorate:
                if (wordCount == 4 && (words[2] == kDecorationBinding || words[2] == kDecorationDescriptorSet) && inBound(words[1]))
                    (words[2] == kDecorationBinding ? bindings : sets)[words[1]] = words[3];
                break;
            case kOpTypeInt:
                if (wordCount == 4 && inBound(words[1]))
                    kinds[words[1]] = words[3] != 0 ? kIntSigned : kIntUnsigned;
                break;
            case kOpTypeImage:
                // Result, sampled type, dim, depth, arrayed, multisampled, sampled, format.
                if (wordCount >= 9 && inBound(words[1]) && inBound(words[2]) && words[7] != kImageSampledStorage)
                {
                    const uint8_t element = kinds[words[2]];
                    uint8_t kind = element == kIntSigned ? kSampledImageSignedInt : element == kIntUnsigned ? kSampledImageUnsignedInt : 0;
                    if (words[6] != 0)
                        kind |= kSampledImageMultisampled;
                    kinds[words[1]] = uint8_t(kKnown | kind);
                }
                break;
            case kOpTypeSampledImage:
            case kOpTypeRuntimeArray:
                if (wordCount == 3 && inBound(words[1]) && inBound(words[2]) && (kinds[words[2]] & kKnown) != 0)
                    kinds[words[1]] = kinds[words[2]];
                break;
            case kOpTypeArray:
                if (wordCount == 4 && inBound(words[1]) && inBound(words[2]) && (kinds[words[2]] & kKnown) != 0)
                    kinds[words[1]] = kinds[words[2]];
                break;
            case kOpTypePointer:
                if (wordCount == 4 && inBound(words[1]) && inBound(words[3]) && words[2] == kStorageClassUniformConstant &&
                    (kinds[words[3]] & kKnown) != 0)
                    kinds[words[1]] = kinds[words[3]];
                break;
            case kOpVariable:
                if (wordCount >= 4 && inBound(words[1]) && inBound(words[2]) && words[3] == kStorageClassUniformConstant)
                {
                    const uint8_t kind = kinds[words[1]];
                    if ((kind & kKnown) != 0 && (kind & kKindBits) != 0)
                        listed.push_back(SampledImageBinding{sets[words[2]] == kNone ? 0 : sets[words[2]], bindings[words[2]],
                                                             uint8_t(kind & kKindBits)});
                }
                break;
            default: break;
        }
        return valid;
    });
    if (!valid)
        return false;
    for (const SampledImageBinding& binding : listed)
        if (binding.binding != kNone)
            found.push_back(binding);
    return true;
}
} // namespace morix
