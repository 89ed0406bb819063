/*
 * Turns one stored sub-program entry, a range of little-endian words and padded bytes, into a
 * SerializedSubProgram. ReadSubProgramFromBlob creates the record, and ParseSubProgramEntry moves
 * one cursor through header, keywords, code, channel bindings, constant buffers and resources. A
 * section is found only by reading the one before it, so each reader must consume exactly its own
 * bytes. Reads check what is left, and a failure travels up as false until the record is deleted.
 * Apart from that, a table of built-in constant buffer names and sizes is filled at start-up for
 * lookup by index.
 */
#include "Runtime/GraphicsAssets/Shaders/SubProgramBlobReader.h"

#include <cstring>
#include <string_view>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
namespace
{
// Least sizes of the repeated records, for the checks of their counts.
constexpr size_t kBlobMinStringBytes = 4;
// An empty name still takes its 4-byte length, so a parameter is at least 4 + 24 = 28 bytes. These
// sizes must not exceed the smallest real record, or Count would refuse valid blobs.
constexpr size_t kBlobMinParameterBytes = kBlobMinStringBytes + 6 * 4;
constexpr size_t kBlobMinStructBytes = kBlobMinStringBytes + 4 * 4;
// Leaves out the struct count, which only newer versions store after the parameters.
constexpr size_t kBlobMinConstantBufferBytes = kBlobMinStringBytes + 2 * 4;
// Leaves out the extra word that textures carry in newer versions; a record of another kind ends
// after these 16 bytes.
constexpr size_t kBlobMinResourceBytes = kBlobMinStringBytes + 3 * 4;

// A forward-only reader over [begin, end) that does not own the bytes. m_Position stays between
// m_Begin and m_End, because each read compares its size with Left() before moving; this also
// keeps the subtraction in Left() from going negative.
class SubProgramBlobCursor
{
public:
    SubProgramBlobCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Position(begin), m_End(end) {}

    size_t Left() const { return static_cast<size_t>(m_End - m_Position); }
    size_t Offset() const { return static_cast<size_t>(m_Position - m_Begin); }

    bool Word(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        // Put together byte by byte, so the result depends neither on the alignment of the
        // position nor on the byte order of the machine.
        value = uint32_t(m_Position[0]) | uint32_t(m_Position[1]) << 8 | uint32_t(m_Position[2]) << 16 | uint32_t(m_Position[3]) << 24;
        m_Position += 4;
        return true;
    }
    bool Skip(size_t bytes)
    {
        if (Left() < bytes)
            return false;
        m_Position += bytes;
        return true;
    }
    // A count whose records (each at least minBytes) could all still fit.
    bool Count(uint32_t& count, size_t minBytes)
    {
        // Left() is taken after the count word has been read. With 60 bytes left and 28-byte
        // records, a count of 2 passes and 3 fails, so a huge count is refused before its loop
        // starts.
        return Word(count) && (minBytes == 0 || count <= Left() / minBytes);
    }
    bool Text(String& text) { return ReadBlobString(m_Position, m_End, text); }
    // Padded bytes; data points at them.
    bool Bytes(uint32_t length, const uint8_t*& data)
    {
        // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8, 0 stays 0.
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        // Both tests are needed. Where size_t has 32 bits, a length of 0xFFFFFFFE wraps to a
        // padded size of 0, which only the first test refuses; a length of 5 with 6 bytes left
        // fails only the second.
        if (length > Left() || padded > Left())
            return false;
        data = m_Position;
        m_Position += padded;
        return true;
    }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Position;
    const uint8_t* m_End;
};

// Scratch for one parameter record. The readers reuse one object for many records, as
// ReadBlobParameter overwrites each field on success.
struct BlobParameter
{
    String name{kMemTempAlloc};
    uint32_t type = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t isMatrix = 0;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

// The reads are chained in stored order and stop at the first failure, which can leave the
// parameter half filled; callers then give up the whole entry.
bool ReadBlobParameter(SubProgramBlobCursor& cursor, BlobParameter& parameter)
{
    return cursor.Text(parameter.name) && cursor.Word(parameter.type) && cursor.Word(parameter.rows) && cursor.Word(parameter.columns) &&
           cursor.Word(parameter.isMatrix) && cursor.Word(parameter.arraySize) && cursor.Word(parameter.index);
}

// The name is passed separately because struct members go in under a combined name. Only one
// dimension is handed on: rows for a matrix, columns for a vector, so a vector stored with 1 row
// and 3 columns passes 3.
void AddBlobParameter(SerializedSubProgram& record, const char* name, const BlobParameter& parameter)
{
    if (parameter.isMatrix != 0)
        record.AddMatrixParam(name, int32_t(parameter.index), int32_t(parameter.arraySize), int32_t(parameter.type), int32_t(parameter.rows));
    else
        record.AddVectorParam(name, int32_t(parameter.index), int32_t(parameter.arraySize), int32_t(parameter.type),
                              int32_t(parameter.columns));
}

bool ReadBlobKeywords(SubProgramBlobCursor& cursor, SerializedSubProgram& record)
{
    uint32_t keywordCount = 0;
    if (!cursor.Count(keywordCount, kBlobMinStringBytes))
        return false;
    String keyword(kMemTempAlloc);
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        if (!cursor.Text(keyword))
            return false;
        // Stored as names and looked up here, so the blob does not depend on the keyword indices
        // of the running program.
        record.m_KeywordSet.Enable(GetOrCreateShaderKeyword(keyword.c_str(), keyword.length()));
    }
    return true;
}

// The program code; codeOffset is where it starts in the blob.
bool ReadBlobCode(SubProgramBlobCursor& cursor, SerializedSubProgram& record, size_t& codeOffset)
{
    uint32_t codeSize = 0;
    const uint8_t* code = nullptr;
    if (!cursor.Word(codeSize))
        return false;
    // Taken after the size word and before Bytes moves the cursor, so it marks the first code
    // byte. The caller's codeOffset is written only once the code is known to fit.
    const size_t offset = cursor.Offset();
    if (!cursor.Bytes(codeSize, code))
        return false;
    codeOffset = offset;
    // Copies codeSize bytes without the padding, so the record does not refer to the blob's
    // memory.
    record.m_Code.assign(code, code + codeSize);
    return true;
}

bool ReadBlobChannelBindings(SubProgramBlobCursor& cursor, SerializedSubProgram& record)
{
    uint32_t sourceMap = 0;
    uint32_t bindingCount = 0;
    // A binding is two words, hence the 8 bytes for the count check.
    if (!cursor.Word(sourceMap) || !cursor.Count(bindingCount, 8))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        uint32_t source = 0;
        uint32_t target = 0;
        if (!cursor.Word(source) || !cursor.Word(target))
            return false;
        // A source past the eight vertex channels or a target past the program inputs would
        // put bits outside the source map: the entry is not one we can trust.
        const int32_t signedTarget = int32_t(target);
        // The target is compared as a signed number: a stored 0xFFFFFFFF reads as -1 and is
        // accepted, 28 is refused.
        if (source > 7 || signedTarget < -1 || signedTarget > 27)
            return false;
        record.m_Channels.Bind(int32_t(source), signedTarget, false, nullptr);
    }
    // Combined by OR, so that bits already in the record's map are kept.
    record.m_Channels.m_SourceMap |= int32_t(sourceMap);
    return true;
}

// The structs of one constant buffer, their members named "struct.member".
bool ReadBlobStructs(SubProgramBlobCursor& cursor, SerializedSubProgram& record, BlobParameter& parameter)
{
    uint32_t structCount = 0;
    if (!cursor.Count(structCount, kBlobMinStructBytes))
        return false;
    String structName(kMemTempAlloc);
    String memberName(kMemTempAlloc);
    for (uint32_t s = 0; s < structCount; ++s)
    {
        uint32_t index = 0;
        uint32_t arraySize = 0;
        uint32_t structSize = 0;
        uint32_t memberCount = 0;
        if (!cursor.Text(structName) || !cursor.Word(index) || !cursor.Word(arraySize) || !cursor.Word(structSize) ||
            !cursor.Count(memberCount, kBlobMinParameterBytes))
            return false;
        // Added ahead of its members, and even when it has none.
        record.AddStructParam(structName.c_str(), int32_t(index), int32_t(arraySize), int32_t(structSize));
        for (uint32_t m = 0; m < memberCount; ++m)
        {
            if (!ReadBlobParameter(cursor, parameter))
                return false;
            // Built anew for each member: struct "Light" with member "color" gives "Light.color".
            memberName = structName;
            memberName += ".";
            memberName += parameter.name;
            AddBlobParameter(record, memberName.c_str(), parameter);
        }
    }
    return true;
}

// The constant buffers with their parameters; the first is the global one and adds no buffer.
bool ReadBlobConstantBuffers(SubProgramBlobCursor& cursor, SerializedSubProgram& record, uint32_t version)
{
    uint32_t bufferCount = 0;
    if (!cursor.Count(bufferCount, kBlobMinConstantBufferBytes))
        return false;
    BlobParameter parameter;
    String bufferName(kMemTempAlloc);
    for (uint32_t buffer = 0; buffer < bufferCount; ++buffer)
    {
        uint32_t size = 0;
        uint32_t parameterCount = 0;
        // The count check runs after the size has been read, so it measures the bytes that follow
        // this buffer's fixed fields.
        if (!cursor.Text(bufferName) || !cursor.Word(size) || !cursor.Count(parameterCount, kBlobMinParameterBytes))
            return false;
        // Must come before the parameters: the calls that add them name no buffer, so their order
        // is all that ties them to one here.
        if (buffer != 0)
            record.AddConstantBuffer(bufferName.c_str(), int32_t(size));
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            if (!ReadBlobParameter(cursor, parameter))
                return false;
            AddBlobParameter(record, parameter.name.c_str(), parameter);
        }
        // This limit is exclusive: a blob of exactly that version has no struct section, and
        // reading one would take the next buffer's bytes for a count. The multisampled limit in
        // ReadBlobResources is inclusive.
        if (version > kSubProgramBlobStructsAfterVersion && !ReadBlobStructs(cursor, record, parameter))
            return false;
    }
    return true;
}

// Textures, buffer bindings, buffers, random-write targets and samplers; kinds this reader does
// not know are passed over.
bool ReadBlobResources(SubProgramBlobCursor& cursor, SerializedSubProgram& record, uint32_t version)
{
    uint32_t resourceCount = 0;
    if (!cursor.Count(resourceCount, kBlobMinResourceBytes))
        return false;
    String resourceName(kMemTempAlloc);
    for (uint32_t i = 0; i < resourceCount; ++i)
    {
        uint32_t kind = 0;
        uint32_t index = 0;
        uint32_t extra = 0;
        if (!cursor.Text(resourceName) || !cursor.Word(kind) || !cursor.Word(index) || !cursor.Word(extra))
            return false;
        const char* name = resourceName.c_str();
        switch (kind)
        {
            case kSubProgramBlobTexture:
            {
                uint32_t multisampled = 0;
                // The word exists only from that version on. Reading it in an older blob would
                // shift every later record by 4 bytes; there the flag stays 0.
                if (version >= kSubProgramBlobMultisampledFromVersion && !cursor.Word(multisampled))
                    return false;
                // extra packs two values: the low 8 bits are passed on as they are, the upper 24
                // are the sampler index, with all bits set for none. 0x00000302 gives sampler 3
                // and low value 2; 0xFFFFFF02 gives sampler -1 and low value 2.
                const uint32_t samplerBits = extra >> 8;
                const int32_t samplerIndex = samplerBits == 0xFFFFFFu ? -1 : int32_t(samplerBits);
                record.AddTextureParam(name, int32_t(index), samplerIndex, multisampled != 0, int32_t(extra & 0xFFu));
                break;
            }
            case kSubProgramBlobConstantBufferBinding: record.AddConstantBufferBinding(name, int32_t(index)); break;
            case kSubProgramBlobBuffer: record.AddBufferParam(name, int32_t(index)); break;
            case kSubProgramBlobRandomWriteTarget: record.AddUAVParam(name, int32_t(index), int32_t(extra)); break;
            // Unlike the other kinds, the name is not used and extra comes first, before the
            // index.
            case kSubProgramBlobSampler: record.AddSampler(extra, int32_t(index)); break;
            // The name and three words have already been consumed, so the next record still starts
            // at the right place.
            default: break;
        }
    }
    return true;
}

bool ParseSubProgramEntry(SubProgramBlobCursor& cursor, SerializedSubProgram& record, size_t& codeOffset)
{
    uint32_t version = 0;
    uint32_t programType = 0;
    // The version limit itself is refused, only higher ones are read. The 16 bytes skipped after
    // the program type are not used, but must be present.
    if (!cursor.Word(version) || version <= kSubProgramBlobMinimumVersion || !cursor.Word(programType) || !cursor.Skip(16))
        return false;
    record.m_GpuProgramType = int32_t(programType);
    // The order of the calls is the order of the sections in the blob. && stops at the first
    // failure, so no reader starts from a wrong position.
    return ReadBlobKeywords(cursor, record) && ReadBlobCode(cursor, record, codeOffset) && ReadBlobChannelBindings(cursor, record) &&
           ReadBlobConstantBuffers(cursor, record, version) && ReadBlobResources(cursor, record, version);
}

// Filled by InitBuiltinConstantBufferDescs and indexed by BuiltinConstantBuffer, so the rows below
// must keep the order of that enumeration.
BuiltinConstantBufferDesc s_BuiltinConstantBuffers[kBuiltinConstantBufferCount];

struct BuiltinConstantBufferRow
{
    const char* name;
    int32_t size;
};
constexpr BuiltinConstantBufferRow kBuiltinConstantBufferRows[kBuiltinConstantBufferCount] = {
    {"MorixStereoGlobals", 1088}, {"MorixStereoGlobals_LeftRight", 1088}, {"MorixStereoEyeIndex", 16},
    {"MorixEyeIndex_Left", 16},   {"MorixEyeIndex_Right", 16},            {"MorixStereoEyeIndices", 32},
    {"MorixStereoEyeIndices_LeftRight", 32}, {"MorixDrawCallInfo", 16},
};

void InitBuiltinConstantBufferDescsEntry(void*) { InitBuiltinConstantBufferDescs(); }

// Runs the fill during runtime initialization, after the default order; there is no cleanup step.
// Lookups before that point see entries not yet filled.
RegisterRuntimeInitializeAndCleanup s_BuiltinConstantBufferDescs(&InitBuiltinConstantBufferDescsEntry, nullptr,
                                                                  kRuntimeInitializeOrderAfterDefault);
} // namespace

// Reads a 4-byte length, the characters and padding to a multiple of 4: a length of 5 moves
// position by 4 + 8 = 12. On failure neither position nor target changes, and a null or reversed
// range counts as failure.
bool ReadBlobString(const uint8_t*& position, const uint8_t* end, String& target)
{
    if (position == nullptr || end < position || size_t(end - position) < 4)
        return false;
    const size_t left = size_t(end - position) - 4;
    const uint32_t length = uint32_t(position[0]) | uint32_t(position[1]) << 8 | uint32_t(position[2]) << 16 | uint32_t(position[3]) << 24;
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (length > left || padded > left)
        return false;
    target.AssignChars(reinterpret_cast<const char*>(position + 4), length);
    position += 4 + padded;
    return true;
}

// The caller owns the returned record, allocated under kMemShader. Null means a missing or
// reversed range or an entry that did not parse; codeOffset then keeps its old value. On success
// it counts from begin.
SerializedSubProgram* ReadSubProgramFromBlob(const uint8_t* begin, const uint8_t* end, size_t& codeOffset)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    SerializedSubProgram* record = MORIX_NEW(SerializedSubProgram, kMemShader);
    // These three fields are not read from the blob, so they get fixed starting values here.
    record->m_ShaderHardwareTier = kShaderHardwareTierAll;
    record->m_ShaderRequirements = 0;
    record->m_BlobIndex = kNoShaderBlobIndex;
    SubProgramBlobCursor cursor(begin, end);
    size_t offset = 0;
    if (!ParseSubProgramEntry(cursor, *record, offset))
    {
        MORIX_DELETE(record, kMemShader);
        return nullptr;
    }
    codeOffset = offset;
    return record;
}

// Reads just the first two words, so a non-zero type does not mean that the rest of the entry
// would parse. 0 stands for a null, reversed or too short range and for a version that
// ReadSubProgramFromBlob would refuse.
uint32_t PeekBlobGpuProgramType(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin || end - begin < 8)
        return 0;
    SubProgramBlobCursor cursor(begin, end);
    uint32_t version = 0;
    uint32_t type = 0;
    // The results can be ignored because the 8 bytes for both words were checked above.
    cursor.Word(version);
    cursor.Word(type);
    return version > kSubProgramBlobMinimumVersion ? type : 0;
}

void InitBuiltinConstantBufferDescs()
{
    for (int i = 0; i < kBuiltinConstantBufferCount; ++i)
    {
        s_BuiltinConstantBuffers[i].name.SetName(kBuiltinConstantBufferRows[i].name);
        s_BuiltinConstantBuffers[i].expectedSize = kBuiltinConstantBufferRows[i].size;
    }
}

// Indexes the table directly, so the argument must be below kBuiltinConstantBufferCount. The
// reference stays valid, as the table is static.
const BuiltinConstantBufferDesc& GetBuiltinConstantBufferDesc(BuiltinConstantBuffer which) { return s_BuiltinConstantBuffers[which]; }
} // namespace morix
