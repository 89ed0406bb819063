/*
 * Converts SPIR-V modules to a smaller SMOL byte stream and back, and gathers size statistics on
 * both forms. A table built at compile time tells, per opcode, which operands are stored as
 * differences from a recent id and which as varints or raw words. Encoder and decoder walk the
 * operands in the same order and update the same two running values, the last result id and the
 * last decoration target, so a change to order, table or opcode swap on one side must be matched
 * on the other. The statistics reuse the decoder with a sink that only counts.
 */
#include "Runtime/ShaderPrograms/Programs/SmolV.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/ShaderPrograms/Programs/SpirvOpcodes.h"

namespace morix
{
namespace
{
constexpr uint32_t kSmolMagic = 0x534D4F4Cu;
using spirv::kOpAccessChain;
using spirv::kOpDecorate;
using spirv::kOpLoad;
using spirv::kOpMemberDecorate;
using spirv::kOpVectorShuffle;
constexpr uint32_t kSpirvMagic = spirv::kMagic;
// Six words: the SMOL magic, the four SPIR-V header words after its own magic, and the decoded
// size in bytes at offset 20.
constexpr size_t kSmolHeaderBytes = 24;
constexpr size_t kSpirvHeaderWords = 5;
// Opcodes 0 to 330 have a row; RowOf gives larger ones a neutral row.
constexpr uint32_t kKnownOpCount = 331;

// Not a SPIR-V opcode: a vector shuffle of up to four components 0..3, in one byte.
constexpr uint32_t kOpVectorShuffleCompact = 13;

// How the operands of one opcode are stored. The sign of deltaOperands picks the coding: positive
// means plain unsigned differences, negative means zigzag differences, and the magnitude is the
// largest number of operands treated so.
struct OpRow
{
    bool hasResult;
    bool hasType;
    int8_t deltaOperands;
    bool varintRest;
    bool debugInfo;
};

// Both ends are inclusive, so a single opcode is written as {n, n}.
struct OpRange
{
    uint16_t first;
    uint16_t last;
};

constexpr OpRange kHasResult[] = {{1, 1}, {9, 9}, {11, 13}, {18, 38}, {40, 55}, {57, 61}, {65, 70}, {73, 73}, {76, 98},
    {100, 217}, {222, 223}, {226, 227}, {229, 245}, {248, 248}, {258, 259}, {261, 279}, {282, 286}, {289, 296},
    {299, 300}, {303, 316}, {318, 318}, {320, 328}, {330, 330}};
constexpr OpRange kHasType[] = {{1, 1}, {9, 9}, {12, 13}, {18, 18}, {40, 55}, {57, 61}, {65, 70}, {76, 98}, {100, 217},
    {222, 223}, {226, 227}, {229, 245}, {258, 259}, {261, 279}, {282, 286}, {289, 296}, {299, 300}, {303, 316},
    {318, 318}, {320, 328}, {330, 330}};
// Operands left after the differences are varints for these opcodes and raw four-byte words for
// the others. Raw suits words with high bits set: opcode 43, a constant, may carry the float bits
// 0x3F800000, which would take five bytes as a varint.
constexpr OpRange kVarintRest[] = {{3, 3}, {8, 8}, {12, 17}, {19, 39}, {45, 45}, {54, 54}, {59, 59}, {61, 62}, {65, 65},
    {71, 72}, {77, 79}, {81, 82}, {87, 99}, {123, 123}, {246, 247}, {250, 250}, {305, 315}, {328, 329}};
// None of these opcodes is in kHasResult, so the encoder can drop them without disturbing the
// running result id that later differences build on.
constexpr OpRange kDebugInfo[] = {{3, 6}, {8, 8}};

// Slots of ranges that a row leaves out are zero-filled and read as {0, 0}. MakeOpTable skips them
// by last == 0, so opcode 0 cannot be given a count here.
struct DeltaRanges
{
    int8_t count;
    OpRange ranges[24];
};

// The negative rows hold branches, merges and barriers. A branch names labels that usually come
// later, so its differences go below zero and zigzag keeps them short: with last result 30 and
// label 31 the difference is -1, stored as 1, where the plain form would need five bytes.
constexpr DeltaRanges kDeltaCounts[] = {
    {-3, {{224, 224}, {250, 250}}},
    {-2, {{225, 225}, {246, 246}, {329, 329}}},
    {-1, {{247, 247}, {249, 249}}},
    {1, {{61, 61}, {77, 77}, {81, 81}, {83, 83}, {100, 102}, {104, 104}, {106, 107}, {109, 124}, {126, 127}, {154, 160},
            {168, 168}, {200, 200}, {204, 205}, {316, 316}}},
    {2, {{13, 13}, {62, 62}, {78, 79}, {82, 82}, {87, 88}, {91, 92}, {95, 95}, {98, 98}, {103, 103}, {105, 105},
            {128, 152}, {161, 167}, {170, 191}, {194, 199}, {305, 306}, {309, 310}, {313, 313}}},
    {3, {{89, 90}, {93, 94}, {96, 97}, {99, 99}, {169, 169}, {202, 203}, {307, 308}, {311, 312}, {314, 315}}},
    {4, {{201, 201}}},
    {9, {{44, 44}, {51, 51}, {57, 57}, {80, 80}}},
};

// Linear search, used while the table is built; a lookup at run time goes through RowOf instead.
template<size_t N>
constexpr bool InRanges(const OpRange (&ranges)[N], uint32_t op)
{
    for (const OpRange& range : ranges)
        if (op >= range.first && op <= range.last)
            return true;
    return false;
}

struct OpTable
{
    OpRow rows[kKnownOpCount];
};

// Flattens the range lists into one row per opcode. Being constexpr, it runs in the compiler, so
// the table costs no start-up work and the static_asserts below can check it.
constexpr OpTable MakeOpTable()
{
    OpTable table{};
    for (uint32_t op = 0; op < kKnownOpCount; ++op)
    {
        OpRow& row = table.rows[op];
        row.hasResult = InRanges(kHasResult, op);
        row.hasType = InRanges(kHasType, op);
        row.varintRest = InRanges(kVarintRest, op);
        row.debugInfo = InRanges(kDebugInfo, op);
        row.deltaOperands = 0;
        // A later match overwrites an earlier one, so an opcode listed under two counts would take
        // the last.
        for (const DeltaRanges& delta : kDeltaCounts)
            for (const OpRange& range : delta.ranges)
                if (range.last != 0 && op >= range.first && op <= range.last)
                    row.deltaOperands = delta.count;
    }
    return table;
}

constexpr OpTable kOpTable = MakeOpTable();
constexpr OpRow kUnknownOpRow = {false, false, 0, false, false};

// Spot checks on the range lists: a load has a type, a result and one difference, its pointer.
static_assert(kOpTable.rows[61].hasResult && kOpTable.rows[61].hasType && kOpTable.rows[61].deltaOperands == 1);
static_assert(kOpTable.rows[224].deltaOperands == -3 && kOpTable.rows[80].deltaOperands == 9);

// An opcode past the table gets no type, no result and no differences, so its operands travel as
// raw words. Encoder and decoder both come through here and therefore agree on it.
const OpRow& RowOf(uint32_t op) { return op < kKnownOpCount ? kOpTable.rows[op] : kUnknownOpRow; }

// The SPIR-V opcode names (without "Op") for the statistics; empty where no opcode is defined.
constexpr const char* kOpNames[kKnownOpCount] = {"Nop", "Undef", "SourceContinued", "Source", "SourceExtension", "Name",
    "MemberName", "String", "Line", "", "Extension", "ExtInstImport", "ExtInst", "", "MemoryModel", "EntryPoint",
    "ExecutionMode", "Capability", "", "TypeVoid", "TypeBool", "TypeInt", "TypeFloat", "TypeVector", "TypeMatrix",
    "TypeImage", "TypeSampler", "TypeSampledImage", "TypeArray", "TypeRuntimeArray", "TypeStruct", "TypeOpaque",
    "TypePointer", "TypeFunction", "TypeEvent", "TypeDeviceEvent", "TypeReserveId", "TypeQueue", "TypePipe",
    "TypeForwardPointer", "", "ConstantTrue", "ConstantFalse", "Constant", "ConstantComposite", "ConstantSampler",
    "ConstantNull", "", "SpecConstantTrue", "SpecConstantFalse", "SpecConstant", "SpecConstantComposite",
    "SpecConstantOp", "", "Function", "FunctionParameter", "FunctionEnd", "FunctionCall", "", "Variable",
    "ImageTexelPointer", "Load", "Store", "CopyMemory", "CopyMemorySized", "AccessChain", "InBoundsAccessChain",
    "PtrAccessChain", "ArrayLength", "GenericPtrMemSemantics", "InBoundsPtrAccessChain", "Decorate", "MemberDecorate",
    "DecorationGroup", "GroupDecorate", "GroupMemberDecorate", "", "VectorExtractDynamic", "VectorInsertDynamic",
    "VectorShuffle", "CompositeConstruct", "CompositeExtract", "CompositeInsert", "CopyObject", "Transpose", "",
    "SampledImage", "ImageSampleImplicitLod", "ImageSampleExplicitLod", "ImageSampleDrefImplicitLod",
    "ImageSampleDrefExplicitLod", "ImageSampleProjImplicitLod", "ImageSampleProjExplicitLod",
    "ImageSampleProjDrefImplicitLod", "ImageSampleProjDrefExplicitLod", "ImageFetch", "ImageGather", "ImageDrefGather",
    "ImageRead", "ImageWrite", "Image", "ImageQueryFormat", "ImageQueryOrder", "ImageQuerySizeLod", "ImageQuerySize",
    "ImageQueryLod", "ImageQueryLevels", "ImageQuerySamples", "", "ConvertFToU", "ConvertFToS", "ConvertSToF",
    "ConvertUToF", "UConvert", "SConvert", "FConvert", "QuantizeToF16", "ConvertPtrToU", "SatConvertSToU",
    "SatConvertUToS", "ConvertUToPtr", "PtrCastToGeneric", "GenericCastToPtr", "GenericCastToPtrExplicit", "Bitcast", "",
    "SNegate", "FNegate", "IAdd", "FAdd", "ISub", "FSub", "IMul", "FMul", "UDiv", "SDiv", "FDiv", "UMod", "SRem", "SMod",
    "FRem", "FMod", "VectorTimesScalar", "MatrixTimesScalar", "VectorTimesMatrix", "MatrixTimesVector",
    "MatrixTimesMatrix", "OuterProduct", "Dot", "IAddCarry", "ISubBorrow", "UMulExtended", "SMulExtended", "", "Any",
    "All", "IsNan", "IsInf", "IsFinite", "IsNormal", "SignBitSet", "LessOrGreater", "Ordered", "Unordered",
    "LogicalEqual", "LogicalNotEqual", "LogicalOr", "LogicalAnd", "LogicalNot", "Select", "IEqual", "INotEqual",
    "UGreaterThan", "SGreaterThan", "UGreaterThanEqual", "SGreaterThanEqual", "ULessThan", "SLessThan",
    "ULessThanEqual", "SLessThanEqual", "FOrdEqual", "FUnordEqual", "FOrdNotEqual", "FUnordNotEqual", "FOrdLessThan",
    "FUnordLessThan", "FOrdGreaterThan", "FUnordGreaterThan", "FOrdLessThanEqual", "FUnordLessThanEqual",
    "FOrdGreaterThanEqual", "FUnordGreaterThanEqual", "", "", "ShiftRightLogical", "ShiftRightArithmetic",
    "ShiftLeftLogical", "BitwiseOr", "BitwiseXor", "BitwiseAnd", "Not", "BitFieldInsert", "BitFieldSExtract",
    "BitFieldUExtract", "BitReverse", "BitCount", "", "DPdx", "DPdy", "Fwidth", "DPdxFine", "DPdyFine", "FwidthFine",
    "DPdxCoarse", "DPdyCoarse", "FwidthCoarse", "", "", "EmitVertex", "EndPrimitive", "EmitStreamVertex",
    "EndStreamPrimitive", "", "", "ControlBarrier", "MemoryBarrier", "", "AtomicLoad", "AtomicStore", "AtomicExchange",
    "AtomicCompareExchange", "AtomicCompareExchangeWeak", "AtomicIIncrement", "AtomicIDecrement", "AtomicIAdd",
    "AtomicISub", "AtomicSMin", "AtomicUMin", "AtomicSMax", "AtomicUMax", "AtomicAnd", "AtomicOr", "AtomicXor", "", "",
    "Phi", "LoopMerge", "SelectionMerge", "Label", "Branch", "BranchConditional", "Switch", "Kill", "Return",
    "ReturnValue", "Unreachable", "LifetimeStart", "LifetimeStop", "", "GroupAsyncCopy", "GroupWaitEvents", "GroupAll",
    "GroupAny", "GroupBroadcast", "GroupIAdd", "GroupFAdd", "GroupFMin", "GroupUMin", "GroupSMin", "GroupFMax",
    "GroupUMax", "GroupSMax", "", "", "ReadPipe", "WritePipe", "ReservedReadPipe", "ReservedWritePipe",
    "ReserveReadPipePackets", "ReserveWritePipePackets", "CommitReadPipe", "CommitWritePipe", "IsValidReserveId",
    "GetNumPipePackets", "GetMaxPipePackets", "GroupReserveReadPipePackets", "GroupReserveWritePipePackets",
    "GroupCommitReadPipe", "GroupCommitWritePipe", "", "", "EnqueueMarker", "EnqueueKernel",
    "GetKernelNDrangeSubGroupCount", "GetKernelNDrangeMaxSubGroupSize", "GetKernelWorkGroupSize",
    "GetKernelPreferredWorkGroupSizeMultiple", "RetainEvent", "ReleaseEvent", "CreateUserEvent", "IsValidEvent",
    "SetUserEventStatus", "CaptureEventProfilingInfo", "GetDefaultQueue", "BuildNDRange",
    "ImageSparseSampleImplicitLod", "ImageSparseSampleExplicitLod", "ImageSparseSampleDrefImplicitLod",
    "ImageSparseSampleDrefExplicitLod", "ImageSparseSampleProjImplicitLod", "ImageSparseSampleProjExplicitLod",
    "ImageSparseSampleProjDrefImplicitLod", "ImageSparseSampleProjDrefExplicitLod", "ImageSparseFetch",
    "ImageSparseGather", "ImageSparseDrefGather", "ImageSparseTexelsResident", "NoLine", "AtomicFlagTestAndSet",
    "AtomicFlagClear", "ImageSparseRead", "SizeOf", "TypePipeStorage", "ConstantPipeStorage",
    "CreatePipeFromPipeStorage", "GetKernelLocalSizeForSubgroupCount", "GetKernelMaxNumSubgroups", "TypeNamedBarrier",
    "NamedBarrierInitialize", "MemoryNamedBarrier", "ModuleProcessed"};

// The frequent opcodes trade places with the small codes; every other value maps to itself.
uint32_t SwapOpcode(uint32_t op)
{
    // No value occurs twice in these pairs, so the swap is its own inverse and serves both
    // directions. Codes below 16 leave the high opcode bits of the head empty: a four-word load,
    // opcode 61, becomes code 1 with length 0, and its head is the single byte 0x01.
    static constexpr uint32_t kPairs[][2] = {{0, 71}, {1, 61}, {2, 62}, {3, 65}, {4, 79}, {7, 72}, {8, 248}, {9, 59},
        {10, 133}, {11, 129}, {14, 32}, {15, 127}};
    for (const auto& pair : kPairs)
    {
        if (op == pair[0])
            return pair[1];
        if (op == pair[1])
            return pair[0];
    }
    return op;
}

// Words of a SPIR-V instruction beyond the head's length field + 1.
uint32_t ExtraWords(uint32_t spirvOp, bool compactShuffle)
{
    // These amounts are the usual minimum operand counts, taken off the stored length so that it
    // stays small. A shuffle of two selectors has 7 words and is stored as 7 - 1 - 4 = 2. The
    // encoder refuses an instruction too short for the subtraction.
    if (compactShuffle || spirvOp == kOpVectorShuffle)
        return 4;
    if (spirvOp == kOpDecorate)
        return 2;
    if (spirvOp == kOpLoad || spirvOp == kOpAccessChain)
        return 3;
    return 0;
}

bool IsAcceptedVersion(uint32_t version) { return version >= 0x00010000u && version <= 0x000101FFu && (version & 0xFFu) == 0; }

uint32_t ReadWordAt(const uint8_t* data)
{
    // Assembles the word byte by byte, so the data needs no alignment and is read as little-endian
    // on any host.
    return uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
}

// Folds the sign into the lowest bit so that small differences either way stay small: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint32_t Zigzag(uint32_t difference) { return (difference << 1) ^ uint32_t(int32_t(difference) >> 31); }
// Undoes Zigzag: 3 gives 1 ^ 0xFFFFFFFF, which is -2 in 32-bit wraparound.
uint32_t Unzigzag(uint32_t value) { return (value >> 1) ^ (0u - (value & 1u)); }

// Reads seven bits per byte, lowest group first, while the top bit is set: 0xAC 0x02 gives 0x2C +
// (2 << 7) = 300. Fails at the end of the data or when a fifth byte still asks for more. On
// failure value and byteCount are untouched, but data has moved past the bytes read.
bool ReadVarint(const uint8_t*& data, const uint8_t* dataEnd, uint32_t& value, int* byteCount = nullptr)
{
    uint32_t result = 0;
    for (int index = 0; index < 5; ++index)
    {
        if (data >= dataEnd)
            return false;
        const uint8_t byte = *data++;
        // At the fifth byte the shift is 28, so just its low four bits reach the result and the
        // rest fall off.
        result |= uint32_t(byte & 0x7Fu) << (7 * index);
        if ((byte & 0x80u) == 0)
        {
            value = result;
            if (byteCount != nullptr)
                *byteCount = index + 1;
            return true;
        }
    }
    return false;
}

bool ReadRawWord(const uint8_t*& data, const uint8_t* dataEnd, uint32_t& value)
{
    // Compares the remaining distance rather than forming data + 4, which could point beyond the
    // buffer.
    if (dataEnd - data < 4)
        return false;
    value = ReadWordAt(data);
    data += 4;
    return true;
}

struct SmolHeader
{
    uint32_t version;
    uint32_t generator;
    uint32_t bound;
    uint32_t schema;
    uint32_t decodedSize;
};

// Accepts at least 24 bytes with the SMOL magic and a supported version. The decoded size is
// passed on as stored; SmolDecode does its own checks on it. The version is tested last, so header
// may be filled in even when the result is false.
bool ReadSmolHeader(const void* smolData, size_t smolSize, SmolHeader& header)
{
    if (smolData == nullptr || smolSize < kSmolHeaderBytes)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(smolData);
    if (ReadWordAt(bytes) != kSmolMagic)
        return false;
    header.version = ReadWordAt(bytes + 4);
    header.generator = ReadWordAt(bytes + 8);
    header.bound = ReadWordAt(bytes + 12);
    header.schema = ReadWordAt(bytes + 16);
    header.decodedSize = ReadWordAt(bytes + 20);
    return IsAcceptedVersion(header.version);
}

// Row index of the varintLengths tables. The last kind gathers decoration targets, differences and
// remaining operands alike; raw words and the shuffle's selector byte are not varints and are not
// counted.
enum VarintKind
{
    kVarintOp,
    kVarintType,
    kVarintResult,
    kVarintOther,
    kVarintKindCount
};

// Receives every decoded word and every varint's byte length. The decoder writes into the
// caller's buffer; the statistics only count.
class WordSink
{
public:
    // A null output turns the sink into a pure counter that still honours the capacity. The buffer
    // stays the caller's.
    WordSink(uint32_t* output, size_t capacityWords) : m_Output(output), m_Capacity(capacityWords) {}
    // False means the sink is full, and then neither the buffer nor the count changes.
    bool Put(uint32_t word)
    {
        if (m_Count >= m_Capacity)
            return false;
        if (m_Output != nullptr)
            m_Output[m_Count] = word;
        ++m_Count;
        return true;
    }
    size_t Count() const { return m_Count; }

private:
    uint32_t* m_Output;
    size_t m_Capacity;
    size_t m_Count = 0;
};

struct InstructionCounts
{
    uint64_t (*varintLengths)[6] = nullptr;
    uint32_t spirvOp = 0;
};

// Decodes the instructions after the 24-byte header. Every read is checked against the end of
// the stream and every write against the sink's capacity.
bool DecodeInstructions(const uint8_t* data, const uint8_t* dataEnd, WordSink& sink, uint64_t (*varintLengths)[6],
    uint64_t* smolBytesPerOp, uint64_t* instructionsPerOp)
{
    // Both running values start at 0, as in SmolEncode; the first result id is thus stored as its
    // difference from 0.
    uint32_t previousResult = 0;
    uint32_t previousDecorateTarget = 0;
    int byteCount = 0;
    // The byte count is 1 to 5, which is why the statistics rows have six columns and column 0
    // stays empty.
    auto readVarint = [&](VarintKind kind, uint32_t& value) {
        if (!ReadVarint(data, dataEnd, value, &byteCount))
            return false;
        if (varintLengths != nullptr)
            ++varintLengths[kind][byteCount];
        return true;
    };
    // Succeeds only if the last instruction ends exactly at dataEnd, since a read that runs out
    // inside an instruction returns false.
    while (data < dataEnd)
    {
        const uint8_t* instructionStart = data;
        uint32_t head = 0;
        if (!readVarint(kVarintOp, head))
            return false;
        // The head interleaves both numbers: bits 0-3 and 8-19 hold the opcode, bits 4-7 and 20-31
        // the length. With a code below 16 and a length below 8 the value is under 128 and fits in
        // one byte.
        const uint32_t encodedOp = (head & 0xFu) | ((head >> 4) & 0xFFF0u);
        const uint32_t length = ((head >> 4) & 0xFu) | ((head >> 20) << 4);
        const bool compact = encodedOp == kOpVectorShuffleCompact;
        // The compact code is turned back into an ordinary shuffle here, so the table row and the
        // emitted head are those of the real opcode.
        const uint32_t spirvOp = compact ? kOpVectorShuffle : SwapOpcode(encodedOp);
        const uint64_t wordCount = uint64_t(length) + 1 + ExtraWords(spirvOp, compact);
        // SPIR-V keeps the word count in the upper 16 bits of the head, and a larger one would be
        // cut off by the shift below.
        if (wordCount > 0xFFFFu)
            return false;
        if (!sink.Put(uint32_t(wordCount << 16) | spirvOp))
            return false;
        const OpRow& row = RowOf(spirvOp);
        const bool decorates = spirvOp == kOpDecorate || spirvOp == kOpMemberDecorate;
        const uint32_t fixedWords = 1 + (row.hasType ? 1 : 0) + (row.hasResult ? 1 : 0) + (decorates ? 1 : 0);
        // The type, result and target steps below do not test the word count themselves. Without
        // this check, an instruction of one word whose row has a type and a result would emit
        // three.
        if (fixedWords > wordCount)
            return false;
        uint32_t written = 1;
        uint32_t value = 0;
        if (row.hasType)
        {
            if (!readVarint(kVarintType, value) || !sink.Put(value))
                return false;
            ++written;
        }
        if (row.hasResult)
        {
            if (!readVarint(kVarintResult, value))
                return false;
            // Updated before the operands are read, because their differences are taken from this
            // instruction's own result, not from the previous one.
            previousResult += Unzigzag(value);
            if (!sink.Put(previousResult))
                return false;
            ++written;
        }
        if (decorates)
        {
            if (!readVarint(kVarintOther, value))
                return false;
            // Ordinary and member decorations share this value. The sum wraps at 32 bits, so a
            // target lower than the last one also comes back right, at the price of a long varint.
            previousDecorateTarget += value;
            if (!sink.Put(previousDecorateTarget))
                return false;
            ++written;
        }
        const int deltas = row.deltaOperands < 0 ? -row.deltaOperands : row.deltaOperands;
        // The count is an upper limit and the word count ends the loop first when there are fewer
        // operands. Opcode 80 allows nine differences, but with 6 words it has just three after
        // type and result.
        for (int index = 0; index < deltas && written < wordCount; ++index, ++written)
        {
            if (!readVarint(kVarintOther, value))
                return false;
            if (row.deltaOperands < 0)
                value = Unzigzag(value);
            // With result 20 a stored 2 gives operand 18. An id above the result wraps around when
            // encoded and wraps back here.
            if (!sink.Put(previousResult - value))
                return false;
        }
        if (compact)
        {
            // One byte holds at most four selectors.
            if (wordCount > 9 || data >= dataEnd)
                return false;
            // The first selector sits in the top two bits: 0x1B yields 0, 1, 2, 3. The byte is
            // consumed even when the shuffle has no selectors, as the encoder writes it in that
            // case too.
            const uint8_t selectors = *data++;
            for (uint32_t component = 0; written < wordCount; ++component, ++written)
                if (!sink.Put((selectors >> (6 - 2 * component)) & 3u))
                    return false;
        }
        for (; written < wordCount; ++written)
        {
            if (row.varintRest ? !readVarint(kVarintOther, value) : !ReadRawWord(data, dataEnd, value))
                return false;
            if (!sink.Put(value))
                return false;
        }
        // Both arrays are stepped together under one null test, so a caller passing smolBytesPerOp
        // must pass instructionsPerOp as well. Opcodes past the table have no slot and are left
        // out.
        if (smolBytesPerOp != nullptr && spirvOp < kKnownOpCount)
        {
            smolBytesPerOp[spirvOp] += uint64_t(data - instructionStart);
            ++instructionsPerOp[spirvOp];
        }
    }
    return true;
}

// A walk over the instructions of a SPIR-V module that the encoder and the statistics accept.
bool CheckSpirvHeader(const void* spirvData, size_t spirvSize)
{
    if (spirvData == nullptr || spirvSize < kSpirvHeaderWords * 4)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(spirvData);
    // The magic is compared after a little-endian read, so a module in the opposite byte order is
    // refused.
    return ReadWordAt(bytes) == kSpirvMagic && IsAcceptedVersion(ReadWordAt(bytes + 4));
}
} // namespace

// Reads the head of one instruction in its stored form: opcode is the code before SwapOpcode, and
// length leaves out the head word and the amount ExtraWords adds back. data advances past the
// head; on failure length and opcode keep their old values.
bool SmolReadLengthOp(const uint8_t*& data, const uint8_t* dataEnd, uint32_t& length, uint32_t& opcode)
{
    uint32_t head = 0;
    if (!ReadVarint(data, dataEnd, head))
        return false;
    opcode = (head & 0xFu) | ((head >> 4) & 0xFFF0u);
    length = ((head >> 4) & 0xFu) | ((head >> 20) << 4);
    return true;
}

void SmolWriteWord(dynamic_array<uint8_t>& output, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    output.append(bytes, 4);
}

// Counterpart of ReadVarint. Five bytes are enough for any 32-bit value, and 0 still takes one
// byte: 300 is written as 0xAC 0x02.
void SmolWriteVarint(dynamic_array<uint8_t>& output, uint32_t value)
{
    uint8_t bytes[5];
    size_t count = 0;
    while (value > 0x7Fu)
    {
        bytes[count++] = uint8_t((value & 0x7Fu) | 0x80u);
        value >>= 7;
    }
    bytes[count++] = uint8_t(value);
    output.append(bytes, count);
}

// The size in bytes that SmolDecode needs for its output, as the header states it, or 0 if the
// header is refused. The instructions are not looked at.
size_t SmolDecodedSize(const void* smolData, size_t smolSize)
{
    SmolHeader header;
    if (!ReadSmolHeader(smolData, smolSize, header))
        return 0;
    return header.decodedSize;
}

// Rebuilds the whole module or returns false; after a failure part of the output may already be
// written.
bool SmolDecode(const void* smolData, size_t smolSize, uint32_t* spirvOutput, size_t spirvOutputBytes)
{
    SmolHeader header;
    if (spirvOutput == nullptr || !ReadSmolHeader(smolData, smolSize, header))
        return false;
    // The size must fill whole words and fit the caller's buffer, since the sink below takes its
    // capacity from the header and not from spirvOutputBytes.
    if (header.decodedSize == 0 || header.decodedSize > spirvOutputBytes || header.decodedSize % 4 != 0)
        return false;
    WordSink sink(spirvOutput, header.decodedSize / 4);
    const uint32_t headerWords[kSpirvHeaderWords] = {kSpirvMagic, header.version, header.generator, header.bound, header.schema};
    for (uint32_t word : headerWords)
        if (!sink.Put(word))
            return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(smolData);
    if (!DecodeInstructions(bytes + kSmolHeaderBytes, bytes + smolSize, sink, nullptr, nullptr, nullptr))
        return false;
    // The sink already prevents too many words; this catches a stream that ends with fewer than
    // the header promised.
    return sink.Count() * 4 == header.decodedSize;
}

// Appends to output, which need not be empty. A false return may leave a partial stream behind the
// earlier contents, because the module is checked while it is being written.
bool SmolEncode(const void* spirvData, size_t spirvSize, dynamic_array<uint8_t>& output, SmolEncodeFlags flags)
{
    if (!CheckSpirvHeader(spirvData, spirvSize))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(spirvData);
    const size_t wordCount = spirvSize / 4;
    auto word = [bytes](size_t index) { return ReadWordAt(bytes + index * 4); };
    // The decoded size is stored in 32 bits.
    if (spirvSize > 0xFFFFFFFFu)
        return false;

    output.reserve(output.size() + spirvSize / 2);
    // Kept as an index, since appending may move the storage before the size is patched at the
    // end.
    const size_t headerAt = output.size();
    SmolWriteWord(output, kSmolMagic);
    for (size_t index = 1; index < kSpirvHeaderWords; ++index)
        SmolWriteWord(output, word(index));
    SmolWriteWord(output, uint32_t(wordCount * 4));

    const bool strip = (flags & kSmolEncodeStripDebugInfo) != 0;
    uint32_t previousResult = 0;
    uint32_t previousDecorateTarget = 0;
    size_t strippedWords = 0;
    size_t at = kSpirvHeaderWords;
    while (at < wordCount)
    {
        const uint32_t head = word(at);
        const uint32_t instructionWords = head >> 16;
        const uint32_t op = head & 0xFFFFu;
        // A count of zero would never advance the walk, and one above the remaining words would
        // read past the module.
        if (instructionWords == 0 || instructionWords > wordCount - at)
            return false;
        const OpRow& row = RowOf(op);
        if (strip && row.debugInfo)
        {
            // The running values stay as they are here, because the decoder never sees a dropped
            // instruction.
            strippedWords += instructionWords;
            at += instructionWords;
            continue;
        }
        bool compact = false;
        if (op == kOpVectorShuffle && instructionWords >= 5 && instructionWords <= 9)
        {
            compact = true;
            // Two bits per selector cover 0 to 3; a single larger one, including the 0xFFFFFFFF
            // that marks an undefined component, sends the shuffle through the ordinary form.
            for (uint32_t index = 5; index < instructionWords; ++index)
                compact = compact && word(at + index) <= 3;
        }
        const bool decorates = op == kOpDecorate || op == kOpMemberDecorate;
        const uint32_t extra = ExtraWords(op, compact);
        const uint32_t fixedWords = 1 + (row.hasType ? 1 : 0) + (row.hasResult ? 1 : 0) + (decorates ? 1 : 0);
        // Keeps the subtraction below from wrapping and the type, result and target reads inside
        // the instruction. A load of 3 words is refused, since ExtraWords counts on at least 4.
        if (instructionWords < 1 + extra || instructionWords < fixedWords)
            return false;
        const uint32_t length = instructionWords - 1 - extra;
        const uint32_t encodedOp = compact ? kOpVectorShuffleCompact : SwapOpcode(op);
        // Same bit layout as DecodeInstructions takes apart. Length has at most 16 bits, so its
        // upper 12 fit exactly into bits 20-31.
        SmolWriteVarint(output, (encodedOp & 0xFu) | ((length & 0xFu) << 4) | ((encodedOp & 0xFFF0u) << 4) | ((length >> 4) << 20));

        // Counts words within the instruction from just after the head; each step below takes up
        // where the one before stopped.
        uint32_t index = 1;
        if (row.hasType)
            SmolWriteVarint(output, word(at + index++));
        if (row.hasResult)
        {
            const uint32_t result = word(at + index++);
            SmolWriteVarint(output, Zigzag(result - previousResult));
            previousResult = result;
        }
        if (decorates)
        {
            const uint32_t target = word(at + index++);
            // Stored without zigzag, which is shortest when targets rise or repeat.
            SmolWriteVarint(output, target - previousDecorateTarget);
            previousDecorateTarget = target;
        }
        const int deltas = row.deltaOperands < 0 ? -row.deltaOperands : row.deltaOperands;
        for (int delta = 0; delta < deltas && index < instructionWords; ++delta, ++index)
        {
            // previousResult already holds this instruction's own result if it has one; otherwise
            // it is the result of an earlier instruction.
            const uint32_t difference = previousResult - word(at + index);
            SmolWriteVarint(output, row.deltaOperands < 0 ? Zigzag(difference) : difference);
        }
        if (compact)
        {
            uint8_t selectors = 0;
            for (uint32_t component = 0; component < 4; ++component)
            {
                // Absent selectors are stored as zero bits. The decoder never reads them, as it
                // stops at the word count.
                const uint32_t value = index + component < instructionWords ? word(at + index + component) : 0;
                selectors |= uint8_t(value << (6 - 2 * component));
            }
            output.push_back(selectors);
            // The selectors are done, so the loop for the remaining operands must not run.
            index = instructionWords;
        }
        for (; index < instructionWords; ++index)
        {
            if (row.varintRest)
                SmolWriteVarint(output, word(at + index));
            else
                SmolWriteWord(output, word(at + index));
        }
        at += instructionWords;
    }
    // wordCount was rounded down, so trailing bytes that form no whole word are refused here.
    if (at != wordCount || spirvSize % 4 != 0)
        return false;
    if (strippedWords != 0)
    {
        // The header promised the full size; SmolDecode compares that field with the words it
        // produced, so it must shrink by what was dropped. From 1000 words with 40 dropped it
        // becomes 960 * 4 = 3840.
        const uint32_t decodedSize = uint32_t((wordCount - strippedWords) * 4);
        const uint8_t sizeBytes[4] = {uint8_t(decodedSize), uint8_t(decodedSize >> 8), uint8_t(decodedSize >> 16), uint8_t(decodedSize >> 24)};
        std::memcpy(output.data() + headerAt + 20, sizeBytes, 4);
    }
    return true;
}

// Running totals over all added modules. The op arrays are indexed by SPIR-V opcode, the varint
// table by VarintKind and then by byte length.
struct SmolStats
{
    uint64_t opCounts[kKnownOpCount];
    uint64_t opSpirvWords[kKnownOpCount];
    uint64_t opSmolBytes[kKnownOpCount];
    uint64_t varintLengths[kVarintKindCount][6];
    uint64_t totalInstructions;
    uint64_t totalSpirvWords;
    uint64_t totalSmolBytes;
    uint64_t moduleCount;
};
// 3 * 331 for the op arrays, 4 * 6 for the varint lengths and 4 totals make 1021. A new field or
// opcode row has to change this number.
static_assert(sizeof(SmolStats) == 1021 * sizeof(uint64_t));

// Returns zeroed totals, or null when the allocation fails. Release them with SmolStatsDestroy,
// which frees under the same memory label.
SmolStats* SmolStatsCreate()
{
    SmolStats* stats = static_cast<SmolStats*>(MORIX_MALLOC(kMemGfxDevice, sizeof(SmolStats)));
    if (stats != nullptr)
        std::memset(stats, 0, sizeof(SmolStats));
    return stats;
}

void SmolStatsDestroy(SmolStats* stats)
{
    if (stats != nullptr)
        MORIX_FREE(kMemGfxDevice, stats);
}

bool SmolStatsAddSpirv(SmolStats* stats, const void* spirvData, size_t spirvSize)
{
    if (stats == nullptr || !CheckSpirvHeader(spirvData, spirvSize) || spirvSize % 4 != 0)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(spirvData);
    const size_t wordCount = spirvSize / 4;
    // Checked whole before anything is counted.
    for (size_t at = kSpirvHeaderWords; at < wordCount;)
    {
        const uint32_t instructionWords = ReadWordAt(bytes + at * 4) >> 16;
        if (instructionWords == 0 || instructionWords > wordCount - at)
            return false;
        at += instructionWords;
    }
    for (size_t at = kSpirvHeaderWords; at < wordCount;)
    {
        const uint32_t head = ReadWordAt(bytes + at * 4);
        const uint32_t op = head & 0xFFFFu;
        const uint32_t instructionWords = head >> 16;
        // Opcodes past the table count in the totals but get no entry of their own.
        if (op < kKnownOpCount)
        {
            ++stats->opCounts[op];
            stats->opSpirvWords[op] += instructionWords;
        }
        ++stats->totalInstructions;
        at += instructionWords;
    }
    // Includes the five header words, so the shares printed per opcode add up to slightly less
    // than 100%.
    stats->totalSpirvWords += wordCount;
    ++stats->moduleCount;
    return true;
}

// Adds the encoded form of a module. Module and instruction counts come from SmolStatsAddSpirv
// alone, so feed both forms of the same modules to get matching figures.
bool SmolStatsAddSmol(SmolStats* stats, const void* smolData, size_t smolSize)
{
    SmolHeader header;
    if (stats == nullptr || !ReadSmolHeader(smolData, smolSize, header))
        return false;
    // Collected locally and merged after the decode succeeds, so a broken stream leaves stats
    // unchanged.
    uint64_t varintLengths[kVarintKindCount][6] = {};
    uint64_t smolBytes[kKnownOpCount] = {};
    uint64_t instructions[kKnownOpCount] = {};
    // Nothing is stored; the capacity merely stops a stream that yields more words than its header
    // states.
    WordSink counter(nullptr, header.decodedSize / 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(smolData);
    if (!DecodeInstructions(bytes + kSmolHeaderBytes, bytes + smolSize, counter, varintLengths, smolBytes, instructions))
        return false;
    for (int kind = 0; kind < kVarintKindCount; ++kind)
        for (int length = 0; length < 6; ++length)
            stats->varintLengths[kind][length] += varintLengths[kind][length];
    for (uint32_t op = 0; op < kKnownOpCount; ++op)
        stats->opSmolBytes[op] += smolBytes[op];
    stats->totalSmolBytes += smolSize;
    return true;
}

namespace
{
// Prints the 30 opcodes with the largest sizes, their share of total and their average size per
// instruction. Zero totals and zero counts print as 0 instead of dividing.
void PrintSizeList(const uint64_t* sizes, const uint64_t* counts, uint64_t total)
{
    uint32_t order[kKnownOpCount];
    for (uint32_t op = 0; op < kKnownOpCount; ++op)
        order[op] = op;
    // Sorts opcode numbers rather than the sizes, so the same index still finds name and count;
    // being stable, it lists ties in opcode order.
    std::stable_sort(order, order + kKnownOpCount, [sizes](uint32_t a, uint32_t b) { return sizes[a] > sizes[b]; });
    for (int rank = 0; rank < 30; ++rank)
    {
        const uint32_t op = order[rank];
        const double share = total != 0 ? 100.0 * double(sizes[op]) / double(total) : 0.0;
        const double average = counts[op] != 0 ? double(sizes[op]) / double(counts[op]) : 0.0;
        std::printf(" #%2i: %-20s %4i (%4.1f%%) avg len %.1f\n", rank, kOpNames[op], int(sizes[op]), share, average);
    }
}
} // namespace

// Writes the report to standard output and does nothing for null. Values are narrowed to int for
// the format strings.
void SmolStatsPrint(const SmolStats* stats)
{
    if (stats == nullptr)
        return;
    std::printf("Stats for %i SPIR-V inputs, total size %i words (%.1fKB):\n", int(stats->moduleCount),
        int(stats->totalSpirvWords), double(stats->totalSpirvWords) * 4.0 / 1024.0);

    uint32_t order[kKnownOpCount];
    for (uint32_t op = 0; op < kKnownOpCount; ++op)
        order[op] = op;
    std::stable_sort(order, order + kKnownOpCount, [stats](uint32_t a, uint32_t b) { return stats->opCounts[a] > stats->opCounts[b]; });
    std::printf("Most occuring ops:\n");
    for (int rank = 0; rank < 30; ++rank)
    {
        const uint32_t op = order[rank];
        const double share = stats->totalInstructions != 0 ? 100.0 * double(stats->opCounts[op]) / double(stats->totalInstructions) : 0.0;
        std::printf(" #%2i: %4i %-20s %4i (%4.1f%%)\n", rank, int(op), kOpNames[op], int(stats->opCounts[op]), share);
    }

    uint64_t spirvBytes[kKnownOpCount];
    for (uint32_t op = 0; op < kKnownOpCount; ++op)
        spirvBytes[op] = stats->opSpirvWords[op] * 4;
    std::printf("Largest total size of ops:\n");
    PrintSizeList(spirvBytes, stats->opCounts, stats->totalSpirvWords * 4);

    std::printf("SMOL varint encoding counts per byte length:\n");
    std::printf("  B: %6s %6s %6s %6s\n", "Op", "Type", "Result", "Other");
    // Starts at 1 because no varint has length 0.
    for (int length = 1; length <= 5; ++length)
        std::printf("  %i: %6i %6i %6i %6i\n", length, int(stats->varintLengths[kVarintOp][length]),
            int(stats->varintLengths[kVarintType][length]), int(stats->varintLengths[kVarintResult][length]),
            int(stats->varintLengths[kVarintOther][length]));

    std::printf("Largest total size of ops in SMOL:\n");
    // The averages divide SMOL bytes by the instruction counts gathered from the SPIR-V inputs, so
    // they hold only if both forms of each module were added.
    PrintSizeList(stats->opSmolBytes, stats->opCounts, stats->totalSmolBytes);
}
} // namespace morix
