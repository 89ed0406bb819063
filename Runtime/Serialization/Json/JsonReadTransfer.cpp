/*
 * Parses JSON into a RapidJSON document and lets transfer routines pull their fields out of it by
 * name. The constructors set up the state and parse at once; after that m_Current is the node
 * being read. BeginField moves it to a member and EndField moves it back, while the ReadValue
 * overloads convert the node there or run a value type's own routine, which comes back through the
 * same fields. PushNode and PopNode do the same walk by hand. Version and meta flags live on a
 * stack beside the node, and a field missing from the text is reported through DidReadLastField.
 */
#include "Runtime/Serialization/Json/JsonReadTransfer.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/BoundsInt.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Math/VectorInt.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PropertyName.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/Json/JsonDocument.h"
#include "Runtime/Serialization/Json/JsonFileStreams.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

namespace morix
{
namespace
{
constexpr size_t kReservedStackEntries = 64;
constexpr int kValueTypeVersion = 2;
// The version a node without "serializedVersion" has.
constexpr int kVersionWithoutMember = 1;
constexpr TransferMetaFlags kCurveMemberMetaFlags = kMetaFlagHiddenPart;
constexpr TransferMetaFlags kReferencePartMetaFlags = kMetaFlagHiddenPart | kMetaFlagNotAnimatable;
// A layer mask of the first version held 16 layers; bit 5 set widens it to all upper layers.
constexpr uint32_t kOldLayerMaskBit = 0x20;
constexpr uint32_t kUpperLayerBits = 0xFFFF0000u;

const char* const kUnexpectedNodeType = "Unexpected node type.";

// The first member of an object whose name has the same length and bytes. Names of one object
// often share their length and their start ("m_..."), so the last byte is compared first.
JsonValue* ScanMembers(JsonValue& object, const char* name, size_t length)
{
    // An empty name has no last byte to compare, so it gets a loop of its own that looks at
    // lengths alone.
    if (length == 0)
    {
        for (JsonValue::MemberIterator member = object.MemberBegin(); member < object.MemberEnd(); ++member)
            if (member->name.GetStringLength() == 0)
                return &member->value;
        return nullptr;
    }
    const char last = name[length - 1];
    for (JsonValue::MemberIterator member = object.MemberBegin(); member < object.MemberEnd(); ++member)
    {
        // The length must match before the last byte is looked at: with equal lengths, index
        // length - 1 lies inside both names.
        if (member->name.GetStringLength() != length)
            continue;
        const char* memberName = member->name.GetString();
        if (memberName[length - 1] == last && std::memcmp(memberName, name, length) == 0)
            return &member->value;
    }
    return nullptr;
}

// Lengths are compared first, so memcmp stays within both names; names holding a NUL byte compare
// correctly too.
bool SameName(const JsonValue& memberName, const char* name, size_t length)
{
    return memberName.GetStringLength() == length && std::memcmp(memberName.GetString(), name, length) == 0;
}

// 32-bit FNV-1a over the bytes of the name. MemberIndex places and finds names with it, so both
// sides must keep using the same function.
uint32_t HashName(const char* name, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(name[i])) * 16777619u;
    return hash;
}

// Objects of this many members or more are searched through an index of their names, made on
// their first lookup: a routine reading every field of a large object would otherwise compare
// each name with every member before it.
constexpr uint32_t kIndexedMemberCount = 16;

// Open addressing over a power-of-two table of member positions + 1 (0 empty); each name
// keeps the position of its first member, so the first member of a name still wins.
class MemberIndex
{
public:
    explicit MemberIndex(JsonValue& object) : m_Slots(kMemTempAlloc)
    {
        const uint32_t count = object.MemberCount();
        uint32_t capacity = 1;
        // At least twice as many slots as members: 16 members give 32 slots, 20 give 64. The table
        // is thus at most half full, and a probe for an absent name ends at an empty slot instead
        // of circling forever.
        while (capacity < count * 2)
            capacity *= 2;
        m_Slots.resize_initialized(capacity, 0);
        // A table that could not be made leaves the constructor here; FindMember asks IsBuilt
        // before it uses the index.
        if (m_Slots.size() != capacity)
            return;
        m_Mask = capacity - 1;
        JsonValue::MemberIterator members = object.MemberBegin();
        for (uint32_t i = 0; i < count; ++i)
        {
            const JsonValue& memberName = members[i].name;
            for (uint32_t slot = HashName(memberName.GetString(), memberName.GetStringLength()) & m_Mask;; slot = (slot + 1) & m_Mask)
            {
                if (m_Slots[slot] == 0)
                {
                    // Stored one higher than the position, because 0 marks an empty slot: member 0
                    // is stored as 1.
                    m_Slots[slot] = i + 1;
                    break;
                }
                // A duplicate name stops here without being stored. A different name that shares
                // the slot falls through to the next one.
                if (SameName(members[m_Slots[slot] - 1].name, memberName.GetString(), memberName.GetStringLength()))
                    break;
            }
        }
    }

    bool IsBuilt() const { return !m_Slots.empty(); }

    // The object must be the one the index was built from, with its members unchanged, since the
    // slots hold positions and not pointers. The probe follows the same path as the build: it
    // starts at the hash and steps by one, wrapping at the mask, until the name or an empty slot
    // turns up.
    JsonValue* Find(JsonValue& object, const char* name, size_t length) const
    {
        JsonValue::MemberIterator members = object.MemberBegin();
        for (uint32_t slot = HashName(name, length) & m_Mask;; slot = (slot + 1) & m_Mask)
        {
            const uint32_t position = m_Slots[slot];
            if (position == 0)
                return nullptr;
            if (SameName(members[position - 1].name, name, length))
                return &members[position - 1].value;
        }
    }

private:
    dynamic_array<uint32_t> m_Slots;
    uint32_t m_Mask = 0;
};

using MemberIndices = IntHashMap<const JsonValue*, MemberIndex*>;

// A double truncated toward zero, kept within the 64-bit range; NaN gives 0.
int64_t TruncateDouble(double value)
{
    // NaN and values out of range are caught before the cast, which is undefined for them in C++.
    // The upper bound is 2^63 itself, because INT64_MAX has no exact double.
    if (std::isnan(value))
        return 0;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    return static_cast<int64_t>(value);
}

// Numbers that do not fit are truncated toward zero and keep their low 32 bits (4294967295
// gives -1), as the narrower integers keep their low 16 or 8.
int32_t ConvertToInt32(const JsonValue& value)
{
    // The tests go from narrow to wide, so a value that fits is returned unchanged. Unsigned
    // values from 2^63 up are the ones that reach the IsUint64 test.
    if (value.IsInt())
        return value.GetInt();
    if (value.IsInt64())
        return static_cast<int32_t>(static_cast<uint32_t>(value.GetInt64()));
    if (value.IsUint64())
        return static_cast<int32_t>(static_cast<uint32_t>(value.GetUint64()));
    // 2.9 gives 2 and -2.9 gives -2; 3000000000.0 is first truncated to 64 bits and then keeps its
    // low 32, giving -1294967296.
    if (value.IsNumber())
        return static_cast<int32_t>(static_cast<uint32_t>(TruncateDouble(value.GetDouble())));
    if (value.IsString())
        return ParseInt32(value.GetString());
    // Booleans end here as well as null, arrays and objects, so true read as an integer is 0.
    return 0;
}

// Values up to 4294967295 come back as they are. The rest take the signed route and are
// reinterpreted: -1 gives 4294967295.
uint32_t ConvertToUInt32(const JsonValue& value)
{
    if (value.IsUint())
        return value.GetUint();
    return static_cast<uint32_t>(ConvertToInt32(value));
}

// A string is true for "true" in any letter case, so "1" and "yes" are false. A number is true
// when it is not zero, fractions included: 0.5 is true, although it would truncate to 0 as an
// integer.
bool ConvertToBool(const JsonValue& value)
{
    if (value.IsBool())
        return value.GetBool();
    if (value.IsString())
        return value.GetStringLength() == 4 && CompareIgnoreCaseN(value.GetString(), "true", 4) == 0;
    if (value.IsNumber())
        return value.IsUint64() ? value.GetUint64() != 0 : (value.IsInt64() ? value.GetInt64() != 0 : value.GetDouble() != 0.0);
    return false;
}

// Strings: sign, digits and a fraction, no exponent, at float precision.
double ConvertToDouble(const JsonValue& value)
{
    if (value.IsNumber())
        return value.GetDouble();
    if (value.IsString())
        return ParseSimpleFloat(value.GetString());
    return 0.0;
}

// Strings, booleans and null follow ConvertToDouble; only the narrowing to float is added.
float ConvertToFloat(const JsonValue& value) { return static_cast<float>(ConvertToDouble(value)); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The eight bytes in memory order from 16 hexadecimal digits; any other text gives 0.
uint64_t ParseHexadecimal64(const JsonValue& value)
{
    if (!value.IsString() || value.GetStringLength() != 16)
        return 0;
    const char* digits = value.GetString();
    // One bad digit refuses the whole text, so the digits are checked before anything is
    // converted.
    for (int i = 0; i < 16; ++i)
        if (!IsHexDigit(digits[i]))
            return 0;
    uint8_t bytes[8];
    ParseHexBytes(digits, sizeof(bytes), bytes);
    uint64_t result = 0;
    std::memcpy(&result, bytes, sizeof(result));
    return result;
}

// An integer node's 64 bits (a negative one as its two's complement); anything else 0.
uint64_t ConvertToBits64(const JsonValue& value)
{
    // Unlike the 32-bit conversion, this one neither truncates doubles nor parses strings: 5 gives
    // 5, but 5.0 and "5" give 0.
    if (value.IsUint64())
        return value.GetUint64();
    if (value.IsInt64())
        return static_cast<uint64_t>(value.GetInt64());
    return 0;
}

// The integer tests overlap (5 passes each of them), so they run from narrow to wide and the first
// match formats the number. Strings are copied by length rather than up to a NUL. Null, arrays and
// objects leave the string empty.
void ConvertToString(const JsonValue& value, String& out)
{
    if (value.IsString())
        out.AssignChars(value.GetString(), value.GetStringLength());
    else if (value.IsBool())
        out = value.GetBool() ? "true" : "false";
    else if (value.IsInt())
        out = FormatInt32(value.GetInt());
    else if (value.IsUint())
        out = FormatUInt32(value.GetUint());
    else if (value.IsInt64())
        out = FormatInt64(value.GetInt64());
    else if (value.IsUint64())
        out = FormatUInt64(value.GetUint64());
    else if (value.IsNumber())
        out = FormatFloat(value.GetDouble());
    else
        out.clear();
}
} // namespace

// Owns the parsed tree and the name indices made for it. The order of the members matters: the
// pool draws on the allocator and the document on both, so they are constructed in this order and
// destroyed in reverse.
struct JsonReadTransfer::Document
{
    JsonAllocator allocator;
    JsonPoolAllocator pool{kJsonPoolChunkSize, &allocator};
    JsonDocument document{&pool, kJsonParseStackCapacity, &allocator};
    MemberIndices indices{kMemTempAlloc};

    ~Document()
    {
        // The map holds plain pointers, so the indices have to be deleted one by one.
        for (auto& entry : indices)
            MORIX_DELETE(entry.value(), kMemTempAlloc);
    }

    // Indices are keyed by the address of the object node, which relies on the tree staying as it
    // was parsed: moving a node or adding members would leave an index stale. If an index cannot
    // be made, the lookup falls back to the scan, which finds the same member more slowly.
    JsonValue* FindMember(JsonValue& object, const char* name, size_t length)
    {
        if (object.MemberCount() < kIndexedMemberCount)
            return ScanMembers(object, name, length);
        MemberIndex*& index = indices[&object];
        if (index == nullptr)
            index = MORIX_NEW(MemberIndex, kMemTempAlloc, object);
        if (index == nullptr || !index->IsBuilt())
            return ScanMembers(object, name, length);
        return index->Find(object, name, length);
    }
};

// The text is only read, and the document keeps its own copies of the strings, so the caller may
// release it afterwards. A null text is parsed as an empty one and ends in a parse error.
JsonReadTransfer::JsonReadTransfer(const char* text, TransferOptionFlags flags, MemoryLabel label, void* userData)
    : TransferBase(flags, userData)
    , m_Label(label)
    , m_Versions(kMemTempAlloc)
    , m_NodeStack(kMemTempAlloc)
    , m_ArrayIndices(kMemTempAlloc)
{
    Reset();
    m_Document->document.Parse<kJsonParseFlags>(text != nullptr ? text : "");
    TakeParseResult();
}

// With inSitu the parser rewrites the caller's buffer and its strings point into it, so the buffer
// must be writable and outlive this transfer. Without it the text is left alone, as in the
// constructor above.
JsonReadTransfer::JsonReadTransfer(char* text, TransferOptionFlags flags, MemoryLabel label, bool inSitu)
    : TransferBase(flags, nullptr)
    , m_Label(label)
    , m_Versions(kMemTempAlloc)
    , m_NodeStack(kMemTempAlloc)
    , m_ArrayIndices(kMemTempAlloc)
{
    Reset();
    static char empty[1] = {'\0'};
    if (text == nullptr)
        m_Document->document.Parse<kJsonParseFlags>(empty);
    else if (inSitu)
        m_Document->document.ParseInsitu<kJsonParseFlags>(text);
    else
        m_Document->document.Parse<kJsonParseFlags>(text);
    TakeParseResult();
}

// The whole stream is consumed here and is not kept. A file that did not open gives a NUL at once,
// which parses as an empty document.
JsonReadTransfer::JsonReadTransfer(JsonFileReadStream& stream, TransferOptionFlags flags, MemoryLabel label)
    : TransferBase(flags, nullptr)
    , m_Label(label)
    , m_Versions(kMemTempAlloc)
    , m_NodeStack(kMemTempAlloc)
    , m_ArrayIndices(kMemTempAlloc)
{
    Reset();
    m_Document->document.ParseStream<kJsonParseFlags>(stream);
    TakeParseResult();
}

JsonReadTransfer::~JsonReadTransfer() { MORIX_DELETE(m_Document, kMemTempAlloc); }

// Puts the reading position back to the root with empty stacks. The document is made on the first
// call and kept on later ones. One entry each is left in m_Versions and m_ArrayIndices, so that
// back() is valid even outside any field.
void JsonReadTransfer::Reset()
{
    m_DeclaredVersion = 0;
    m_CurrentTypeName = nullptr;
    m_DidReadLastField = false;
    m_Versions.clear();
    m_Versions.reserve(kReservedStackEntries);
    // Version -1 means not looked up yet; GetDataVersion fills it in on demand.
    m_Versions.push_back(VersionEntry{-1, kMetaFlagNone});
    m_NodeStack.clear();
    m_NodeStack.reserve(kReservedStackEntries);
    m_ArrayIndices.clear();
    m_ArrayIndices.push_back(0);
    if (m_Document == nullptr)
        m_Document = MORIX_NEW(Document, kMemTempAlloc);
    // The document is itself the root value, so this address can be taken before the parse and
    // still names the root after it.
    m_Current = AsNode(static_cast<JsonValue*>(&m_Document->document));
}

void JsonReadTransfer::TakeParseResult()
{
    m_ParseErrorCode = static_cast<int32_t>(m_Document->document.GetParseError());
    m_ParseErrorOffset = m_Document->document.GetErrorOffset();
}

bool JsonReadTransfer::IsRootObject() const { return m_Document->document.IsObject(); }

// Flags are inherited: the new entry joins its own flags with those of the entry below, so a flag
// given to a field also holds for the fields nested in it. The version starts unknown, as the new
// node may carry its own.
void JsonReadTransfer::PushMetaFlags(TransferMetaFlags metaFlags)
{
    m_Versions.push_back(VersionEntry{-1, metaFlags | m_Versions.back().metaFlags});
}

void JsonReadTransfer::PopMetaFlags()
{
    // The entry made at construction stays.
    if (m_Versions.size() > 1)
        m_Versions.pop_back();
}

// Looks for "serializedVersion" in the current node, then outwards through the nodes saved by
// PushNode, and takes the nearest. Nodes left through BeginField are not on that stack and are not
// searched. The answer is kept in the top entry, so the search runs once per entry.
int JsonReadTransfer::GetDataVersion()
{
    VersionEntry& top = m_Versions.back();
    if (top.version != -1)
        return top.version;
    static constexpr const char kVersionName[] = "serializedVersion";
    const JsonValue* found = nullptr;
    JsonValue* current = AsValue(m_Current);
    if (current != nullptr && current->IsObject())
        found = m_Document->FindMember(*current, kVersionName, sizeof(kVersionName) - 1);
    for (size_t i = m_NodeStack.size(); found == nullptr && i > 0; --i)
    {
        JsonValue* enclosing = AsValue(m_NodeStack[i - 1]);
        if (enclosing != nullptr && enclosing->IsObject())
            found = m_Document->FindMember(*enclosing, kVersionName, sizeof(kVersionName) - 1);
    }
    top.version = found != nullptr ? ConvertToInt32(*found) : kVersionWithoutMember;
    return top.version;
}

// In an object this is a lookup by name. In an array the name is ignored and the call takes the
// next element, moving the cursor of the innermost PushNode: on [7, 8] three calls give 7, 8 and
// null. A lookup in an array is therefore not repeatable.
JsonNode* JsonReadTransfer::FindInValue(JsonNode* node, const char* name)
{
    JsonValue* value = AsValue(node);
    if (value == nullptr)
        return nullptr;
    if (value->IsObject())
        return name != nullptr ? AsNode(m_Document->FindMember(*value, name, std::strlen(name))) : nullptr;
    if (value->IsArray())
    {
        uint32_t& index = m_ArrayIndices.back();
        if (index >= value->Size())
            return nullptr;
        return AsNode(&(*value)[index++]);
    }
    return nullptr;
}

// The current name wins. Failing that, the former names of the field are tried, first from this
// transfer's own table and then from the global one. m_CurrentTypeName must still be the type that
// holds the field, not the type of the field itself.
JsonNode* JsonReadTransfer::FindNode(JsonNode* node, const char* name)
{
    JsonNode* found = FindInValue(node, name);
    if (found != nullptr || m_CurrentTypeName == nullptr || name == nullptr)
        return found;
    const FieldRenameTable* tables[2] = {m_RenameTable, GetGlobalFieldRenames()};
    for (const FieldRenameTable* table : tables)
    {
        const FieldRenameSet* renames = FindFieldRenames(table, m_CurrentTypeName, name);
        if (renames == nullptr)
            continue;
        for (const char* oldName : renames->oldNames)
        {
            found = FindInValue(node, oldName);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

// The position is saved even when the name is not found; m_Current is then null and lookups below
// it fail, so a PopNode is due either way.
void JsonReadTransfer::PushNode(const char* name)
{
    m_NodeStack.push_back(m_Current);
    // The lookup comes before the new cursor is pushed, because inside an array it has to advance
    // the cursor of the enclosing level.
    m_Current = FindNode(m_Current, name);
    m_ArrayIndices.push_back(0);
}

void JsonReadTransfer::PopNode()
{
    if (m_NodeStack.empty())
        return;
    m_Current = m_NodeStack.back();
    m_NodeStack.pop_back();
    // The bottom cursor belongs to the root and stays.
    if (m_ArrayIndices.size() > 1)
        m_ArrayIndices.pop_back();
}

// Anything but an array counts as 0 without a message; GetArrayElementCount is the variant that
// tells the cases apart.
size_t JsonReadTransfer::GetArraySize() const
{
    const JsonValue* value = AsValue(m_Current);
    return value != nullptr && value->IsArray() ? value->Size() : 0;
}

// Moves to the field and saves the old position in scope. On false nothing was moved or pushed, so
// EndField must be called only after true. A named field needs an object, which keeps it from
// using up an array element; a null name takes the next element of an array.
bool JsonReadTransfer::BeginField(const char* name, const char* typeName, TransferMetaFlags metaFlags, FieldScope& scope)
{
    m_DidReadLastField = false;
    if (HasFlag(kTransferOptionSkipFlaggedFields) && HasAnyFlag(metaFlags, kMetaFlagSkipInJson))
        return false;
    const JsonValue* current = AsValue(m_Current);
    if (current == nullptr || (name != nullptr && !current->IsObject()))
        return false;
    JsonNode* member = FindNode(m_Current, name);
    if (member == nullptr)
        return false;
    // Saved and replaced only after the lookup, which needs the type name of the enclosing object
    // to find renamed fields.
    scope.node = m_Current;
    scope.typeName = m_CurrentTypeName;
    m_Current = member;
    m_CurrentTypeName = typeName;
    PushMetaFlags(metaFlags);
    return true;
}

// Undoes BeginField and then marks the field as read. The mark comes last because nested fields
// change it too: a nested field that was missing leaves it false, although this field was there.
void JsonReadTransfer::EndField(const FieldScope& scope)
{
    PopMetaFlags();
    m_Current = scope.node;
    m_CurrentTypeName = scope.typeName;
    m_DidReadLastField = true;
}

// Null and a missing node count as an empty array. Any other kind of node logs an error and gives
// -1, which callers take as a sign to leave their value alone.
int64_t JsonReadTransfer::GetArrayElementCount() const
{
    const JsonValue* value = AsValue(m_Current);
    if (value == nullptr || value->IsNull())
        return 0;
    if (value->IsArray())
        return value->Size();
    MORIX_LOG_ERROR("%s", kUnexpectedNodeType);
    return -1;
}

// Steps straight to an element without touching the cursor or pushing flags. The index is not
// checked and must be below the array's size. The caller puts m_Current back itself; the type name
// is restored by the EndField of the surrounding field.
void JsonReadTransfer::EnterElement(JsonNode* array, size_t index, const char* typeName)
{
    m_Current = AsNode(&(*AsValue(array))[static_cast<rapidjson::SizeType>(index)]);
    m_CurrentTypeName = typeName;
}

// Only the name and the info matter to JSON; the other arguments are ignored.
void JsonReadTransfer::TransferStreamingInfo(int32_t, const char* name, StreamingInfo& info, void*, uint32_t)
{
    TransferWithTypeString(info, name, "StreamingInfo");
}

// The plain values.

void JsonReadTransfer::ReadValue(bool& value) { value = ConvertToBool(*AsValue(m_Current)); }
// Out-of-range numbers keep their low 8 bits: 300 gives 44 and 200 gives -56.
void JsonReadTransfer::ReadValue(int8_t& value) { value = static_cast<int8_t>(ConvertToInt32(*AsValue(m_Current))); }

// A field flagged as an enabled toggle may be written as true or false. Without the flag a boolean
// goes through the integer conversion and gives 0.
void JsonReadTransfer::ReadValue(uint8_t& value)
{
    const JsonValue& node = *AsValue(m_Current);
    if (node.IsBool() && HasAnyFlag(GetMetaFlags(), kMetaFlagEnabledToggle))
        value = node.GetBool() ? 1 : 0;
    else
        value = static_cast<uint8_t>(ConvertToUInt32(node));
}

void JsonReadTransfer::ReadValue(int16_t& value) { value = static_cast<int16_t>(ConvertToInt32(*AsValue(m_Current))); }
void JsonReadTransfer::ReadValue(uint16_t& value) { value = static_cast<uint16_t>(ConvertToUInt32(*AsValue(m_Current))); }
void JsonReadTransfer::ReadValue(int32_t& value) { value = ConvertToInt32(*AsValue(m_Current)); }
void JsonReadTransfer::ReadValue(uint32_t& value) { value = ConvertToUInt32(*AsValue(m_Current)); }

// Shares the unsigned overload, hexadecimal form included, and reinterprets the bits, so negative
// numbers come through intact.
void JsonReadTransfer::ReadValue(int64_t& value)
{
    uint64_t bits = 0;
    ReadValue(bits);
    value = static_cast<int64_t>(bits);
}

// The flag decides the form expected: with it a plain number gives 0, without it a string of
// digits does.
void JsonReadTransfer::ReadValue(uint64_t& value)
{
    const JsonValue& node = *AsValue(m_Current);
    value = HasAnyFlag(GetMetaFlags(), kMetaFlagHexadecimalInJson) ? ParseHexadecimal64(node) : ConvertToBits64(node);
}

void JsonReadTransfer::ReadValue(float& value) { value = ConvertToFloat(*AsValue(m_Current)); }
void JsonReadTransfer::ReadValue(double& value) { value = ConvertToDouble(*AsValue(m_Current)); }
void JsonReadTransfer::ReadValue(String& value) { ConvertToString(*AsValue(m_Current), value); }

// Bytes are an array of numbers, each cut to its low 8 bits (256 gives 0). Null empties the data,
// and a node of another kind leaves it as it was.
void JsonReadTransfer::ReadValue(TypelessData& value)
{
    const int64_t count = GetArrayElementCount();
    if (count < 0)
        return;
    dynamic_array<uint8_t>& bytes = value.GetData();
    bytes.resize_uninitialized(static_cast<size_t>(count));
    // If the memory was not obtained, the data is left empty rather than partly filled.
    if (bytes.size() != static_cast<size_t>(count))
    {
        bytes.clear();
        return;
    }
    const JsonValue& array = *AsValue(m_Current);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(ConvertToUInt32(array[static_cast<rapidjson::SizeType>(i)]));
}

// Object references.

void JsonReadTransfer::ReadObjectReference(InstanceID& instanceID)
{
    const bool fileLocal = HasFlag(kTransferOptionFileLocalReferences);
    LocalReference reference;
    if (!fileLocal)
        reference.m_FileID = instanceID;
    Transfer(reference.m_FileID, "m_FileID", kReferencePartMetaFlags);
    // Taken at once, because the next Transfer overwrites the answer.
    bool found = DidReadLastField();
    if (!fileLocal)
    {
        if (found)
            instanceID = reference.m_FileID;
        return;
    }
    Transfer(reference.m_PathID, "m_PathID", kReferencePartMetaFlags);
    found = found || DidReadLastField();
    if (found)
        instanceID = FileReferenceToInstanceID(reference, HasFlag(kTransferOptionLockedReferenceLookup));
}

void TransferObjectReference(JsonReadTransfer& transfer, InstanceID& instanceID, const TypeRecord*)
{
    transfer.ReadObjectReference(instanceID);
}

// Cleared first, so a missing member gives 0, where ReadObjectReference would keep the old ID.
void JsonReadTransfer::ReadInstanceIDObject(InstanceID& instanceID)
{
    instanceID = 0;
    TransferWithTypeString(instanceID, "instanceID", "int");
}

// The value types. Most read the members of their own transfer routine by name; Keyframe
// declares the version its routine leaves to the type trees.

void JsonReadTransfer::ReadValue(Vector2f& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(Vector3f& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(Vector4f& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(Quaternionf& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(Vector2Int& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(Vector3Int& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(RectInt& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(RectOffset& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(ColorRGBA& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(AABB& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(BoundsInt& value) { value.Transfer(*this); }
// Row by row: "eRC" is element C * 4 + R of the columns.
void JsonReadTransfer::ReadValue(Matrix4x4f& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(PropertyName& value) { value.Transfer(*this); }
void JsonReadTransfer::ReadValue(GUIStyleState& value) { JsonReadGUIStyleState(value, *this); }
void JsonReadTransfer::ReadValue(GUIStyle& value) { JsonReadGUIStyle(value, *this); }

void JsonReadGUIStyle(GUIStyle& style, JsonReadTransfer& transfer) { style.Transfer(transfer); }
void JsonReadGUIStyleState(GUIStyleState& state, JsonReadTransfer& transfer) { state.Transfer(transfer); }

void JsonReadTransfer::ReadValue(Rectf& value) { value.Transfer(*this); }

// A byte colour's routine reads one packed word; JSON has a number per channel.
void JsonReadTransfer::ReadValue(ColorRGBA32& value)
{
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
}

// The widening applies only to bits that came from the text. With no version found the data counts
// as version 1, so bits 0x21 become 0xFFFF0021, while 0x01 stays as it is.
void JsonReadTransfer::ReadValue(BitField& value)
{
    value.Transfer(*this);
    if (DidReadLastField() && GetDataVersion() == 1 && (value.m_Bits & kOldLayerMaskBit) != 0)
        value.m_Bits |= kUpperLayerBits;
}

void JsonReadTransfer::ReadValue(KeyframeTpl<float>& value)
{
    SetVersion(kValueTypeVersion);
    value.Transfer(*this);
}

// The keys are read by hand, element by element; the remaining fields go through locals, since the
// curve offers them by getter and setter.
void JsonReadTransfer::ReadValue(AnimationCurveTpl<float>& value)
{
    SetVersion(kValueTypeVersion);
    FieldScope scope;
    if (BeginField("m_Curve", "vector", kCurveMemberMetaFlags, scope))
    {
        // Null empties the keys, an array resizes them (new keys zero), anything else is logged.
        JsonNode* keys = m_Current;
        const int64_t count = GetArrayElementCount();
        if (count >= 0)
        {
            value.ResizeKeys(static_cast<int>(count));
            // The loop is bounded by the keys the curve really has after the resize, not by the
            // count asked for.
            for (int i = 0; i < value.GetKeyCount(); ++i)
            {
                EnterElement(keys, static_cast<size_t>(i), KeyframeTpl<float>::kTypeName);
                ReadValue(value.GetKey(i));
            }
            // Back from the last element to the array, before EndField returns to the curve
            // itself.
            m_Current = keys;
        }
        EndField(scope);
    }
    // Started from the present values, so that a field missing from the text is set back to what
    // it was.
    int32_t preInfinity = value.GetPreInfinity();
    int32_t postInfinity = value.GetPostInfinity();
    int32_t rotationOrder = value.GetRotationOrder();
    Transfer(preInfinity, "m_PreInfinity", kCurveMemberMetaFlags);
    Transfer(postInfinity, "m_PostInfinity", kCurveMemberMetaFlags);
    Transfer(rotationOrder, "m_RotationOrder", kCurveMemberMetaFlags);
    value.SetPreInfinity(static_cast<CurveWrapMode>(preInfinity));
    value.SetPostInfinity(static_cast<CurveWrapMode>(postInfinity));
    value.SetRotationOrder(rotationOrder);
    // Done last, once the keys and modes have changed, so nothing cached from the old curve is
    // used.
    value.InvalidateCache();
}

void JsonReadTransfer::ReadValue(Gradient& value)
{
    SetVersion(Gradient::kTypeVersion);
    // A gradient with no version on it or on the nodes searched counts as version 1, which decides
    // how its keys are read.
    if (GetDataVersion() >= Gradient::kTypeVersion)
    {
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            Transfer(value.KeySlot(i), Gradient::kKeyNames[i], Gradient::kKeyMetaFlags);
    }
    else
    {
        // The keys were byte colours. One scratch colour serves them all, so a key, or a channel
        // of one, that the text lacks repeats the one before; it starts from the first key.
        ColorRGBA32 scratch(value.KeySlot(0));
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            // After a key of (10, 20, 30, 255), a key that holds only "r": 40 gives (40, 20, 30,
            // 255).
            Transfer(scratch, Gradient::kKeyNames[i], Gradient::kKeyMetaFlags);
            value.KeySlot(i) = scratch.ToColorRGBA();
        }
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.ColorTimeSlot(i), Gradient::kColorTimeNames[i], kCurveMemberMetaFlags);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.AlphaTimeSlot(i), Gradient::kAlphaTimeNames[i], kCurveMemberMetaFlags);
    Transfer(value.ModeSlot(), "m_Mode", kCurveMemberMetaFlags);
    Transfer(value.ColorKeyCountSlot(), "m_NumColorKeys", kCurveMemberMetaFlags);
    Transfer(value.AlphaKeyCountSlot(), "m_NumAlphaKeys", kCurveMemberMetaFlags);
    // Counts from a text are trusted no further than the slots go.
    if (value.ColorKeyCountSlot() > Gradient::kMaxKeys)
        value.ColorKeyCountSlot() = Gradient::kMaxKeys;
    if (value.AlphaKeyCountSlot() > Gradient::kMaxKeys)
        value.AlphaKeyCountSlot() = Gradient::kMaxKeys;
    // These come after the clamps, so they start from counts no larger than kMaxKeys.
    value.EnsureTwoColorKeys();
    value.EnsureTwoAlphaKeys();
}

} // namespace morix
