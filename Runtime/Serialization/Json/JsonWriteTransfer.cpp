/*
 * Collects transferred fields as a RapidJSON tree in temporary memory and prints the tree as JSON
 * text afterwards. A scalar write pushes its meta flags, builds a value in the document's pool,
 * adds it to the node in m_Current and pops the flags. A composite write opens a member with
 * BeginObjectMember or BeginArrayMember, which makes it current, lets nested writes fill it and
 * closes it with EndMember. Nodes from PushNode are built apart from the tree and join it only in
 * PopNode, so they must be popped before the output routines run if they are to appear in the
 * text.
 */
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <cstring>
#include <new>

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
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/Json/JsonDocument.h"
#include "Runtime/Serialization/Json/JsonFileStreams.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

namespace morix
{
namespace
{
// Initial room for the meta flag stack and the node stack alike.
constexpr size_t kWriteReservedStackEntries = 64;
// The version of the value types that declare one, as "serializedVersion" writes it.
constexpr int kWriteValueTypeVersion = 2;
// The meta flags the value types put on what they write; they change no text, nested fields
// inherit them through the stack.
constexpr TransferMetaFlags kColorChannelMetaFlags = kMetaFlagHiddenPart;
constexpr TransferMetaFlags kWriteCurveMemberMetaFlags = kMetaFlagHiddenPart;
constexpr TransferMetaFlags kWriteReferencePartMetaFlags = kMetaFlagHiddenPart | kMetaFlagNotAnimatable;

// The text of a write: a growable byte array in temporary memory whose capacity doubles from one
// byte. The writer reserves room for a run of bytes and then puts them one by one.
class JsonOutputBuffer
{
public:
    using Ch = char;
    // The array's size serves as the capacity here, while m_Used is the length of the text.
    void Reserve(size_t count)
    {
        if (m_Used + count > m_Bytes.size())
            Grow(m_Used + count);
    }
    // Bounded all the same: room that could not be had (reported by the memory system) ends the text.
    void PutUnsafe(char c)
    {
        if (m_Used < m_Bytes.size())
            m_Bytes[m_Used++] = c;
    }
    // Single characters reserve their own room; runs of characters come in through the RapidJSON
    // hooks below, which reserve once for the whole run.
    void Put(char c)
    {
        Reserve(1);
        PutUnsafe(c);
    }
    // Part of the interface RapidJSON expects of an output stream; the text is already in memory,
    // so there is nothing to pass on.
    void Flush() {}
    // The text has no terminating NUL, so it has to be read together with size().
    const char* data() const { return m_Bytes.data(); }
    size_t size() const { return m_Used; }

private:
    // Doubles until the text fits: with 8 bytes of room and 11 needed the capacity becomes 16.
    void Grow(size_t needed)
    {
        // An empty array starts from 1, because doubling 0 would never end the loop.
        size_t capacity = m_Bytes.empty() ? 1 : m_Bytes.size();
        while (capacity < needed)
            capacity *= 2;
        // The bytes already written have to survive the resize, as m_Used stays as it is and
        // writing goes on behind them.
        m_Bytes.resize_uninitialized(capacity, true);
    }

    dynamic_array<char> m_Bytes{kMemTempAlloc};
    // Never beyond m_Bytes.size(): PutUnsafe advances it only while there is room.
    size_t m_Used = 0;
};

// Walks the document once and sends its events to a writer, indented or compact. The stream is a
// template parameter so that the memory buffer and the file stream share this code.
template<class Stream>
void WriteDocument(const JsonDocument& document, Stream& stream, bool pretty)
{
    // Backs the writer's own stack of nesting levels. It is declared ahead of the writer so that
    // it is destroyed after it.
    JsonAllocator stackAllocator;
    if (pretty)
    {
        JsonPrettyWriter<Stream> writer(stream, &stackAllocator);
        document.Accept(writer);
    }
    else
    {
        JsonCompactWriter<Stream> writer(stream, &stackAllocator);
        document.Accept(writer);
    }
}

// The eight bytes in memory order, two lower-case digits each.
void FormatHexadecimal64(uint64_t value, char (&digits)[17])
{
    uint8_t bytes[8];
    // Copies the bytes as they lie in memory, so on a little-endian machine the value 1 becomes
    // "0100000000000000" rather than the usual reading order.
    std::memcpy(bytes, &value, sizeof(bytes));
    BytesToHexString(bytes, sizeof(bytes), digits);
    // Sixteen digits fill indices 0 to 15, which leaves the last of the 17 characters for the NUL.
    digits[16] = '\0';
}
} // namespace
} // namespace morix

namespace rapidjson
{
// RapidJSON's general versions of these two hooks reserve nothing and fall back to Put. The
// specialisations let its writer reserve once for a run and then skip the check for growth on each
// character. They have to be declared before WriteDocument is instantiated for this buffer, which
// happens in OutputToString.
template<>
inline void PutReserve(morix::JsonOutputBuffer& stream, size_t count)
{
    stream.Reserve(count);
}
template<>
inline void PutUnsafe(morix::JsonOutputBuffer& stream, char c)
{
    stream.PutUnsafe(c);
}
} // namespace rapidjson

namespace morix
{
// Moves the value into the parent and returns where it now lives, or null if the parent is neither
// object nor array. RapidJSON leaves the moved value null. The returned pointer holds only until
// the parent takes another member, since that can relocate its storage. Names are not checked for
// duplicates: writing one twice gives two members.
JsonValue* JsonAddObjectMember(JsonValue& parent, const char* name, JsonValue& value, JsonPoolAllocator& allocator)
{
    if (parent.IsObject())
    {
        // Building the key with the allocator copies the name, so the caller's text need not
        // outlive the call.
        JsonValue key(name != nullptr ? name : "", allocator);
        parent.AddMember(key, value, allocator);
        return &(parent.MemberEnd() - 1)->value;
    }
    if (parent.IsArray())
    {
        // Elements have no names, so the name passed in is dropped.
        parent.PushBack(value, allocator);
        return &parent[parent.Size() - 1];
    }
    // The value was not moved in this case and still belongs to the caller.
    MORIX_LOG_ERROR("Unexpected node type.");
    return nullptr;
}

// The tree with the memory it lives in. Members are destroyed in reverse order, so the document
// goes before the pool and the pool before the allocator that feeds it; reordering them would
// break that.
struct JsonWriteTransfer::Document
{
    JsonAllocator allocator;
    JsonPoolAllocator pool{kJsonPoolChunkSize, &allocator};
    JsonDocument document{&pool, kJsonParseStackCapacity, &allocator};

    // A RapidJSON document starts as null. Making it an object lets the first member be added, and
    // a write without members prints "{}".
    Document() { document.SetObject(); }
};

// A node opened with PushNode and not yet part of the tree. The name waits here because the key is
// only made when PopNode attaches the value.
struct JsonWriteTransfer::Node
{
    JsonValue value{rapidjson::kObjectType};
    String name{kMemString};
};

JsonWriteTransfer::JsonWriteTransfer(TransferOptionFlags flags, const char* rootName, void* userData)
    : TransferBase(flags, userData)
    , m_MetaFlags(kMemTempAlloc)
    , m_Current(nullptr)
    , m_RootName(kMemString)
    , m_Document(MORIX_NEW(Document, kMemTempAlloc))
    , m_Nodes(kMemTempAlloc)
{
    m_MetaFlags.reserve(kWriteReservedStackEntries);
    // The bottom entry keeps back() valid for PushMetaFlags and GetMetaFlags when no member is
    // open.
    m_MetaFlags.push_back(kMetaFlagNone);
    m_Nodes.reserve(kWriteReservedStackEntries);
    if (rootName != nullptr)
        m_RootName = rootName;
    // The root is the current node until a member or node is opened.
    m_Current = AsNode(&m_Document->document);
}

JsonWriteTransfer::~JsonWriteTransfer()
{
    // Nodes still open were never attached, so their contents are dropped. They go before the
    // document because their values use storage from its pool.
    for (Node* node : m_Nodes)
        MORIX_DELETE(node, kMemTempAlloc);
    MORIX_DELETE(m_Document, kMemTempAlloc);
}

// Joins the new flags with those on top, so a flag set on an outer member also holds for
// everything nested in it. Each push needs one pop.
void JsonWriteTransfer::PushMetaFlags(TransferMetaFlags metaFlags) { m_MetaFlags.push_back(metaFlags | m_MetaFlags.back()); }

void JsonWriteTransfer::PopMetaFlags()
{
    // The entry pushed at construction stays.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
}

// Adds the version to the current node as a string, so version 2 reads "serializedVersion":"2".
// The node should be an object, as an array would take the text as an element. Members print in
// the order they were added, so a call made before the other members puts the version first.
void JsonWriteTransfer::SetVersion(int version)
{
    // The longest int, "-2147483648", takes 11 characters and the NUL.
    char text[16];
    FormatToBuffer(text, sizeof(text), "%d", version);
    // The pool keeps a copy, as the buffer ends with this call.
    JsonValue value(text, m_Document->pool);
    JsonAddObjectMember(*AsValue(m_Current), "serializedVersion", value, m_Document->pool);
}

// The common path of the number and bool overloads. The static type of the number decides the
// form, so callers choose it by the cast they make or leave out.
template<class Number>
void JsonWriteTransfer::WriteNumberMember(Number number, const char* name, TransferMetaFlags metaFlags)
{
    // Pushed before the value is made, so that the flag tests below see the member's own flags and
    // the inherited ones together.
    PushMetaFlags(metaFlags);
    JsonValue value;
    if constexpr (std::is_same_v<Number, uint8_t>)
    {
        // A byte that holds a toggle is true or false.
        if (HasAnyFlag(GetMetaFlags(), kMetaFlagEnabledToggle))
            value.SetBool(number != 0);
        else
            value.SetUint(number);
    }
    else if constexpr (std::is_same_v<Number, int64_t> || std::is_same_v<Number, uint64_t>)
    {
        // Only 64-bit numbers take the hexadecimal form; narrower ones under the same flag stay
        // plain numbers.
        if (HasAnyFlag(GetMetaFlags(), kMetaFlagHexadecimalInJson))
        {
            char digits[17];
            FormatHexadecimal64(static_cast<uint64_t>(number), digits);
            // The length is given without the NUL, and the digits are copied into the pool because
            // the array is local.
            value.SetString(digits, 16, m_Document->pool);
        }
        else
            value = JsonValue(number);
    }
    else
        value = JsonValue(number);
    JsonAddObjectMember(*AsValue(m_Current), name, value, m_Document->pool);
    PopMetaFlags();
}

void JsonWriteTransfer::WriteMember(bool value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(int8_t value, const char* name, TransferMetaFlags metaFlags)
{
    // Widened to a type RapidJSON can hold; the sign is kept, so -1 stays -1.
    WriteNumberMember(static_cast<int32_t>(value), name, metaFlags);
}
void JsonWriteTransfer::WriteMember(uint8_t value, const char* name, TransferMetaFlags metaFlags)
{
    // Passed on without widening: WriteNumberMember recognises a toggle by the type uint8_t, and a
    // widened one would be written as 1 instead of true.
    WriteNumberMember(value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(int16_t value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(static_cast<int32_t>(value), name, metaFlags);
}
void JsonWriteTransfer::WriteMember(uint16_t value, const char* name, TransferMetaFlags metaFlags)
{
    // Widened as unsigned, so 65535 stays 65535.
    WriteNumberMember(static_cast<uint32_t>(value), name, metaFlags);
}
void JsonWriteTransfer::WriteMember(int32_t value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(uint32_t value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(int64_t value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(uint64_t value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(value, name, metaFlags);
}
// Widened to double: the writer prints the shortest text that reads back as that double.
void JsonWriteTransfer::WriteMember(float value, const char* name, TransferMetaFlags metaFlags)
{
    // For example, 0.1f is written as 0.10000000149011612, the digits of the widened value.
    WriteNumberMember(static_cast<double>(value), name, metaFlags);
}
void JsonWriteTransfer::WriteMember(double value, const char* name, TransferMetaFlags metaFlags)
{
    WriteNumberMember(value, name, metaFlags);
}

void JsonWriteTransfer::WriteMember(const String& value, const char* name, TransferMetaFlags metaFlags)
{
    PushMetaFlags(metaFlags);
    // Passing the length keeps a NUL inside the string from cutting it short. The characters are
    // copied into the pool.
    JsonValue json(value.c_str(), static_cast<rapidjson::SizeType>(value.length()), m_Document->pool);
    JsonAddObjectMember(*AsValue(m_Current), name, json, m_Document->pool);
    PopMetaFlags();
}

// Adds an empty object to the current node and makes it current, so the writes that follow land
// inside it. The returned scope remembers the parent and has to be handed to EndMember.
JsonWriteTransfer::MemberScope JsonWriteTransfer::BeginObjectMember(const char* name, TransferMetaFlags metaFlags)
{
    PushMetaFlags(metaFlags);
    JsonValue empty(rapidjson::kObjectType);
    MemberScope scope{m_Current, nullptr};
    // The member is placed first and filled in place; its parent takes no other member until
    // it is done. Where it cannot be placed it is filled apart and dropped.
    JsonValue* stored = JsonAddObjectMember(*AsValue(m_Current), name, empty, m_Document->pool);
    // The failed add was already logged. A spare object from the pool gives the nested writes a
    // valid target; nothing in the tree points to it, and its memory goes with the pool.
    if (stored == nullptr)
        stored = new (m_Document->pool.Malloc(sizeof(JsonValue))) JsonValue(rapidjson::kObjectType);
    scope.value = AsNode(stored);
    m_Current = scope.value;
    return scope;
}

// Opens the member as an object and then turns that same value into an array, so it is closed with
// EndMember too. Writes made while it is current append elements in order.
JsonWriteTransfer::MemberScope JsonWriteTransfer::BeginArrayMember(const char* name, TransferMetaFlags metaFlags, size_t capacity)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    // With room for all elements up front the array does not have to move while it is filled;
    // capacity is a size hint, and the array can still grow past it.
    AsValue(scope.value)->SetArray().Reserve(static_cast<rapidjson::SizeType>(capacity), m_Document->pool);
    return scope;
}

// Scopes must be closed innermost first: the flags are popped from the top of the stack, while the
// current node comes from the scope passed in.
void JsonWriteTransfer::EndMember(const MemberScope& scope)
{
    PopMetaFlags();
    m_Current = scope.parent;
}

// Opens a separate object that becomes current. PushNode("a"), PushNode("b") and two pops give
// {"a":{"b":{}}}. The node that was current before is not remembered: PopNode goes to the node
// below on the stack, or to the root.
void JsonWriteTransfer::PushNode(const char* name)
{
    Node* node = MORIX_NEW(Node, kMemTempAlloc);
    node->name = name != nullptr ? name : "";
    m_Nodes.push_back(node);
    m_Current = AsNode(&node->value);
}

void JsonWriteTransfer::PopNode()
{
    // A pop without an open node changes nothing.
    if (m_Nodes.empty())
        return;
    Node* node = m_Nodes.back();
    m_Nodes.pop_back();
    // The node is already off the stack, so back() is the one around it; with none left the parent
    // is the root.
    JsonValue& parent = m_Nodes.empty() ? static_cast<JsonValue&>(m_Document->document) : m_Nodes.back()->value;
    // Moves the value into its parent. Its contents stay in the pool, so the node itself can be
    // deleted below.
    JsonAddObjectMember(parent, node->name.c_str(), node->value, m_Document->pool);
    m_Current = AsNode(&parent);
    MORIX_DELETE(node, kMemTempAlloc);
}

// Replaces whatever the current node held. Once it is a string it takes no members, and adding one
// logs an error.
void JsonWriteTransfer::SetCurrentString(const char* text) { AsValue(m_Current)->SetString(text != nullptr ? text : "", m_Document->pool); }

// Drops what the current node held and leaves an empty array; later writes append to it and their
// names are ignored.
void JsonWriteTransfer::SetCurrentArray(uint32_t capacity) { AsValue(m_Current)->SetArray().Reserve(capacity, m_Document->pool); }

// Makes one member the whole document: {"a":{"x":1},"b":2} with name "a" becomes {"x":1}. A null
// name takes the first member. An empty root, a root that is no object or a name not found leaves
// the document unchanged. The old siblings are gone and the root becomes current, so no member
// scope should be open across this call.
void JsonWriteTransfer::PromoteMemberToRoot(const char* name)
{
    JsonValue& root = m_Document->document;
    if (!root.IsObject() || root.MemberCount() == 0)
        return;
    JsonValue::MemberIterator member = root.MemberBegin();
    if (name != nullptr)
    {
        // Lengths are compared first, so "ab" does not match "abc" and memcmp stays within both
        // names. The first of several equal names is taken.
        const size_t length = std::strlen(name);
        // rapidjson's iterator equality is ambiguous under C++20's reversed operators; its ordering is not.
        for (; member < root.MemberEnd(); ++member)
            if (member->name.GetStringLength() == length && std::memcmp(member->name.GetString(), name, length) == 0)
                break;
        if (!(member < root.MemberEnd()))
            return;
    }
    // Moved out, then in: the pool keeps the old root's storage until the document goes.
    JsonValue promoted;
    // RapidJSON's assignment moves, leaving the source null. Going through a local value detaches
    // the member before the root that contains it is overwritten.
    promoted = member->value;
    root = promoted;
    m_Current = AsNode(&root);
}

// Leaves the tree as it is, so it can be called again, also with the other layout or after more
// writes.
void JsonWriteTransfer::OutputToString(String& out, bool pretty) const
{
    JsonOutputBuffer buffer;
    WriteDocument(m_Document->document, buffer, pretty);
    // The length goes along because the buffer is not NUL-terminated.
    out.AssignChars(buffer.data(), buffer.size());
}

void JsonWriteTransfer::OutputToStream(JsonFileWriteStream& stream, bool pretty) const
{
    WriteDocument(m_Document->document, stream, pretty);
    stream.Flush();
}

// Only the description in info is written, as an ordinary field. The resource kind, the data
// pointer and the size are ignored, so the bulk bytes do not reach the JSON.
void JsonWriteTransfer::TransferStreamingInfo(int32_t, const char* name, StreamingInfo& info, const void*, uint32_t)
{
    Transfer(info, name);
}

void JsonWriteTransfer::WriteMember(const TypelessData& value, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginArrayMember(name, metaFlags, value.GetData().size());
    JsonValue& array = *AsValue(scope.value);
    // Bytes are appended directly as numbers, so 00 ff gives [0,255]; a toggle flag in force does
    // not turn them into true and false as it would through WriteMember.
    for (uint8_t byte : value.GetData())
        array.PushBack(JsonValue(static_cast<uint32_t>(byte)), m_Document->pool);
    EndMember(scope);
}

void JsonWriteTransfer::WriteObjectReference(InstanceID instanceID, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    TransferObjectReference(*this, instanceID, nullptr);
    EndMember(scope);
}

// Writes the two parts into the current node, so the caller opens the object first. With the
// file-local option the ID is converted to a file reference; without it "m_FileID" carries the
// instance ID itself and "m_PathID" keeps the value a new LocalReference has.
void TransferObjectReference(JsonWriteTransfer& transfer, InstanceID& instanceID, const TypeRecord*)
{
    LocalReference reference;
    if (transfer.HasFlag(kTransferOptionFileLocalReferences))
        reference = InstanceIDToFileReference(instanceID);
    else
        reference.m_FileID = instanceID;
    transfer.WriteMember(reference.m_FileID, "m_FileID", kWriteReferencePartMetaFlags);
    transfer.WriteMember(reference.m_PathID, "m_PathID", kWriteReferencePartMetaFlags);
}

// The short reference form: ID 42 gives {"instanceID":42}. An ID of 0 is still written as an
// object.
void JsonWriteTransfer::WriteInstanceIDObject(InstanceID instanceID, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    WriteMember(static_cast<int32_t>(instanceID), "instanceID", kMetaFlagNone);
    EndMember(scope);
}

// The value types: one object each. Most write the members of their own transfer routine;
// Keyframe adds the version its routine leaves to the type trees.

namespace
{
// Opens an object, runs the value's own transfer routine in it and closes it. The value is taken
// by copy because the routine may be non-const. A version other than 0 is written before the
// members; 0 writes none here.
template<class Value>
void WriteThroughRoutine(JsonWriteTransfer& transfer, Value value, const char* name, TransferMetaFlags metaFlags, int version = 0)
{
    const JsonWriteTransfer::MemberScope scope = transfer.BeginObjectMember(name, metaFlags);
    if (version != 0)
        transfer.SetVersion(version);
    value.Transfer(transfer);
    transfer.EndMember(scope);
}
} // namespace

void JsonWriteTransfer::WriteMember(const Vector2f& value, const char* name, TransferMetaFlags metaFlags)
{
    // The vector flag is added to the caller's flags and reaches the components through the stack.
    // The same holds for the overloads down to ColorRGBA.
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const Vector3f& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const Vector4f& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const Quaternionf& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const Vector2Int& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const Vector3Int& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const ColorRGBA& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags | kMetaFlagVectorField);
}
void JsonWriteTransfer::WriteMember(const Rectf& value, const char* name, TransferMetaFlags metaFlags)
{
    // From here on the value goes out under the caller's flags alone.
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const RectInt& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const RectOffset& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const AABB& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const BoundsInt& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
// Row by row: "eRC" is element C * 4 + R of the columns.
void JsonWriteTransfer::WriteMember(const Matrix4x4f& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const BitField& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const KeyframeTpl<float>& value, const char* name, TransferMetaFlags metaFlags)
{
    // The key's own routine declares its version.
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const PropertyName& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const GUIStyleState& value, const char* name, TransferMetaFlags metaFlags)
{
    WriteThroughRoutine(*this, value, name, metaFlags);
}
void JsonWriteTransfer::WriteMember(const GUIStyle& value, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    // The members come from a function of their own, which opens no object, so a style can also be
    // written straight into a node that is already current.
    JsonWriteGUIStyle(value, *this);
    EndMember(scope);
}

void JsonWriteGUIStyle(const GUIStyle& style, JsonWriteTransfer& transfer)
{
    // The routine serves the reading kinds too: it runs over a copy.
    GUIStyle copy = style;
    copy.Transfer(transfer);
}

// A byte colour's routine writes one packed word; JSON has a number per channel.
void JsonWriteTransfer::WriteMember(const ColorRGBA32& value, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    // Each channel goes through the uint8_t overload, so opaque red gives
    // {"r":255,"g":0,"b":0,"a":255}.
    WriteMember(value.r, "r", kColorChannelMetaFlags);
    WriteMember(value.g, "g", kColorChannelMetaFlags);
    WriteMember(value.b, "b", kColorChannelMetaFlags);
    WriteMember(value.a, "a", kColorChannelMetaFlags);
    EndMember(scope);
}

void JsonWriteTransfer::WriteMember(const AnimationCurveTpl<float>& value, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    SetVersion(kWriteValueTypeVersion);
    // The key array is a scope inside the curve's scope. It has to be closed before the infinities
    // and the rotation order are written, or they would become elements of the array.
    const MemberScope keys = BeginArrayMember("m_Curve", kWriteCurveMemberMetaFlags, value.GetKeys().size());
    // The name "data" does not show in the text, because the current node is an array.
    for (const KeyframeTpl<float>& key : value.GetKeys())
        WriteMember(key, "data", kMetaFlagNone);
    EndMember(keys);
    WriteMember(value.GetPreInfinity(), "m_PreInfinity", kWriteCurveMemberMetaFlags);
    WriteMember(value.GetPostInfinity(), "m_PostInfinity", kWriteCurveMemberMetaFlags);
    WriteMember(value.GetRotationOrder(), "m_RotationOrder", kWriteCurveMemberMetaFlags);
    EndMember(scope);
}

void JsonWriteTransfer::WriteMember(const Gradient& value, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginObjectMember(name, metaFlags);
    SetVersion(Gradient::kTypeVersion);
    // Every key slot is written, whatever the number in use, and the same goes for both sets of
    // times below. The counts at the end tell how many colour and alpha keys apply.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        WriteMember(value.GetKey(i), Gradient::kKeyNames[i], Gradient::kKeyMetaFlags | kWriteCurveMemberMetaFlags);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        WriteMember(value.GetColorTime(i), Gradient::kColorTimeNames[i], kWriteCurveMemberMetaFlags);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        WriteMember(value.GetAlphaTime(i), Gradient::kAlphaTimeNames[i], kWriteCurveMemberMetaFlags);
    // The cast selects the int32_t overload, so the mode is written as a number.
    WriteMember(static_cast<int32_t>(value.GetMode()), "m_Mode", kWriteCurveMemberMetaFlags);
    // Both counts are narrowed to a byte, so they have to stay within 255.
    WriteMember(static_cast<uint8_t>(value.GetColorKeyCount()), "m_NumColorKeys", kWriteCurveMemberMetaFlags);
    WriteMember(static_cast<uint8_t>(value.GetAlphaKeyCount()), "m_NumAlphaKeys", kWriteCurveMemberMetaFlags);
    EndMember(scope);
}

} // namespace morix
