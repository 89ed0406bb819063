#pragma once
// The JSON read transfer: parses a JSON text once, then fills an object's fields from it as
// the class's transfer routine asks for them, member by name.
//
//     JsonReadTransfer transfer(text);
//     if (transfer.HasParseError()) ...;   // the RapidJSON error code and offset
//     value.Transfer(transfer);            // or object.VirtualTransfer(transfer)
//
// The read is tolerant: a missing member leaves its field as it was (DidReadLastField is false
// afterwards), members nobody asks for are ignored, order does not matter, the first member of
// a name wins, and an old field name registered as a rename (the transfer's own table first,
// then the global one, each set in ascending byte order) is tried when the name is missing.
// Old names are looked up under the type name of the value being read ("int2_storage" for a
// Vector2Int, "PPtr<$>" for an object reference, "vector" for an array, a class's own name).
//
// A value of another JSON kind is converted: into integers, numbers that do not fit are
// truncated toward zero and keep the type's low bits (4294967295 into an int gives -1; beyond
// the 64-bit range they are taken as its ends first), strings give their leading decimal
// integer, anything else 0; a bool takes true, false, a string equal to "true" in any case or a
// non-zero number; floats take numbers and strings by the simple decimal parse (no exponent);
// strings take strings, true and false as text, integers as "%i", "%u", "%lli" or "%llu" and
// other numbers as "%f"; a UInt8 under meta flag 0x100 takes true and false as 1 and 0; a
// 64-bit field takes an integer, or under meta flag 0x1000000 a string of 16 hexadecimal
// digits, least significant byte first, and anything else as 0. An array field takes an array
// (resized to it) or null (emptied); anything else logs "Unexpected node type." and leaves it.
// A version asked for (GetDataVersion) is the member "serializedVersion" of the node being read
// or of the nodes opened with PushNode around it, innermost first, read as an integer; 1 when
// none has one.
//
// The text is parsed iteratively (nesting costs no stack), with NaN and the infinities
// accepted and invalid UTF-8 refused. After a failed parse, or when the root is not an object,
// every field keeps its value. The document lives in the calling thread's temporary memory: a
// transfer is made, read and destroyed on one thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/Json/JsonTransferTraits.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace morix
{
struct JsonNode;
class JsonFileReadStream;
class FieldRenameTable;
struct StreamingInfo;

class JsonReadTransfer : public TransferBase
{
public:
    // Parses the NUL-terminated UTF-8 text, which is only read.
    explicit JsonReadTransfer(const char* text, TransferOptionFlags flags = kTransferOptionNone, MemoryLabel label = kMemTempAlloc,
                              void* userData = nullptr);
    // With inSitu the text is parsed in place: the buffer is changed, must outlive the
    // transfer, and the document's strings point into it.
    JsonReadTransfer(char* text, TransferOptionFlags flags, MemoryLabel label, bool inSitu);
    JsonReadTransfer(JsonFileReadStream& stream, TransferOptionFlags flags, MemoryLabel label);
    ~JsonReadTransfer();
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool ConvertEndianess() { return false; }
    // The label the caller reads under, kept for the routines; the transfer allocates nothing with it.
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // The parse result: RapidJSON's error code (0 for none) and the offset of the error.
    int GetParseErrorCode() const { return m_ParseErrorCode; }
    size_t GetParseErrorOffset() const { return m_ParseErrorOffset; }
    bool HasParseError() const { return m_ParseErrorCode != 0; }
    bool IsRootObject() const;

    // An optional table of old field names consulted before the global one; not owned.
    void SetRenameTable(const FieldRenameTable* table) { m_RenameTable = table; }

    // The version the reading routine expects, and the version the data holds.
    void SetVersion(int version) { m_DeclaredVersion = version; }
    int GetDeclaredVersion() const { return m_DeclaredVersion; }
    int GetDataVersion();
    bool DidReadLastField() const { return m_DidReadLastField; }
    void SetDidReadLastField(bool didRead) { m_DidReadLastField = didRead; }

    // An object's entry for this kind: its routine over the current node, old field names
    // looked up under the name of the object's own class unless a type name is set already.
    template<class T>
    static void ObjectEntry(T& object, JsonReadTransfer& transfer);

    // The transfer convention.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        TransferWithTypeString(data, name, JsonReadTypeName<T>(), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kMetaFlagNone);
    void Align() {}
    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone) { Transfer(value, name, metaFlags); }
    // The object of "offset", "size" and "path" the write made; the bulk data is not read.
    void TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, void* data, uint32_t size);

    // The meta-flag stack, whose entries also cache the data version of the field read.
    void PushMetaFlags(TransferMetaFlags metaFlags);
    void PopMetaFlags();
    TransferMetaFlags GetMetaFlags() const { return m_Versions.back().metaFlags; }
    size_t GetMetaFlagDepth() const { return m_Versions.size(); }

    // Nodes. FindNode looks name up in node: an object's first member of that name, else the
    // old names of the rename tables; an array's next element. GetChild and FindInValue do the
    // same without renames. PushNode opens the member found (null when absent) as the current
    // node; PopNode goes back to the node around it.
    JsonNode* FindNode(JsonNode* node, const char* name);
    JsonNode* FindInValue(JsonNode* value, const char* name);
    JsonNode* GetChild(const char* name) { return FindInValue(m_Current, name); }
    void PushNode(const char* name);
    void PopNode();
    // The element count of the current node when it is an array, else 0.
    size_t GetArraySize() const;

    JsonNode* GetCurrentNode() const { return m_Current; }
    void SetCurrentNode(JsonNode* node) { m_Current = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }

    // Converts the current node into the value by the rules above. The value types read their
    // members by name from it (a member missing keeps that part); Rectf, Keyframe,
    // AnimationCurve, Gradient and BitField declare version 2; a BitField whose data version is
    // 1 and whose bit 0x20 is set takes the upper 16 bits as well; a Gradient of data version
    // below 2 reads its keys as byte colours through one scratch colour, so a key or channel
    // missing repeats the one before; curves and gradients are mended afterwards (caches
    // invalidated, two keys at least).
    void ReadValue(bool& value);
    void ReadValue(int8_t& value);
    void ReadValue(uint8_t& value);
    void ReadValue(int16_t& value);
    void ReadValue(uint16_t& value);
    void ReadValue(int32_t& value);
    void ReadValue(uint32_t& value);
    void ReadValue(int64_t& value);
    void ReadValue(uint64_t& value);
    void ReadValue(float& value);
    void ReadValue(double& value);
    void ReadValue(String& value);
    void ReadValue(Vector2f& value);
    void ReadValue(Vector3f& value);
    void ReadValue(Vector4f& value);
    void ReadValue(Quaternionf& value);
    void ReadValue(Vector2Int& value);
    void ReadValue(Vector3Int& value);
    void ReadValue(Rectf& value);
    void ReadValue(RectInt& value);
    void ReadValue(RectOffset& value);
    void ReadValue(ColorRGBA& value);
    void ReadValue(ColorRGBA32& value);
    void ReadValue(AABB& value);
    void ReadValue(BoundsInt& value);
    void ReadValue(Matrix4x4f& value);
    void ReadValue(BitField& value);
    void ReadValue(KeyframeTpl<float>& value);
    void ReadValue(AnimationCurveTpl<float>& value);
    void ReadValue(Gradient& value);
    void ReadValue(PropertyName& value);
    void ReadValue(GUIStyleState& value);
    void ReadValue(GUIStyle& value);
    // A typeless block from an array of byte numbers.
    void ReadValue(TypelessData& value);
    // An object reference in the file form {"m_FileID", "m_PathID"}: converted back from the
    // file-local reference with option 0x1, else "m_FileID" is the instance ID.
    void ReadObjectReference(InstanceID& instanceID);
    // An object reference in the "instanceID" form: 0 when the node is no object or lacks it.
    // The GUI style's textures and font read in this form.
    void ReadInstanceIDObject(InstanceID& instanceID);

    // One field: BeginField clears the did-read flag and, when the current node is an object
    // holding the member (or the current node is an array, whose next element is taken), makes
    // the member current under typeName with the meta flags pushed; EndField pops, restores and
    // sets the did-read flag. Returns false, changing nothing else, when there is no member, and
    // with option 0x2 for a field whose own meta flags hold 0x80000 (it is not read).
    struct FieldScope
    {
        JsonNode* node;
        const char* typeName;
    };
    bool BeginField(const char* name, const char* typeName, TransferMetaFlags metaFlags, FieldScope& scope);
    void EndField(const FieldScope& scope);
    // The current node as an array: its element count, 0 for null, -1 for anything else (which
    // logs "Unexpected node type.").
    int64_t GetArrayElementCount() const;
    // Makes element index of array current under typeName (no meta flags of its own).
    void EnterElement(JsonNode* array, size_t index, const char* typeName);

private:
    struct Document;
    struct VersionEntry
    {
        int32_t version; // -1 until looked up
        TransferMetaFlags metaFlags;
    };

    void Reset();
    void TakeParseResult();
    template<class T>
    void ReadCurrent(T& data);
    template<class Array>
    void ReadArray(Array& data);

    MemoryLabel m_Label;
    int32_t m_DeclaredVersion = 0;
    const char* m_CurrentTypeName = nullptr;
    bool m_DidReadLastField = false;
    JsonNode* m_Current = nullptr;
    dynamic_array<VersionEntry> m_Versions;
    dynamic_array<JsonNode*> m_NodeStack;
    const FieldRenameTable* m_RenameTable = nullptr;
    Document* m_Document = nullptr;
    int32_t m_ParseErrorCode = 0;
    size_t m_ParseErrorOffset = 0;
    dynamic_array<uint32_t> m_ArrayIndices;
};

// Object references (PPtr fields) in the file form (ReadObjectReference), from the reference's
// own member.
void TransferObjectReference(JsonReadTransfer& transfer, InstanceID& instanceID, const TypeRecord* expectedType);

// The style's members (JsonWriteGUIStyle's) read from the current node by name into the style:
// a member missing keeps its part, a current node that is no object reads nothing. A state's
// "m_Background" without "instanceID" (or no object) becomes 0; its colour reads channel by
// channel.
void JsonReadGUIStyle(GUIStyle& style, JsonReadTransfer& transfer);
void JsonReadGUIStyleState(GUIStyleState& state, JsonReadTransfer& transfer);

template<class T>
void JsonReadTransfer::ObjectEntry(T& object, JsonReadTransfer& transfer)
{
    const char* typeName = transfer.m_CurrentTypeName;
    if (typeName == nullptr)
        transfer.m_CurrentTypeName = object.GetTypeRecord()->className;
    object.Transfer(transfer);
    transfer.m_CurrentTypeName = typeName;
}

template<class T>
void JsonReadTransfer::TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags)
{
    FieldScope scope;
    if (!BeginField(name, typeName, metaFlags, scope))
        return;
    ReadCurrent(data);
    EndField(scope);
}

template<class T>
void JsonReadTransfer::ReadCurrent(T& data)
{
    if constexpr (kIsTransferBasic<T>)
    {
        if constexpr (std::is_same_v<T, JsonNumberType<T>>)
            ReadValue(data);
        else
        {
            JsonNumberType<T> value = static_cast<JsonNumberType<T>>(data);
            ReadValue(value);
            data = static_cast<T>(value);
        }
    }
    else if constexpr (kIsJsonInstanceIDReference<T>)
        ReadInstanceIDObject(data.instanceID);
    else if constexpr (kIsJsonValueForm<T> || std::is_same_v<T, TypelessData>)
        ReadValue(data);
    else if constexpr (kIsTransferArray<T>)
        ReadArray(data);
    else
        data.Transfer(*this);
}

template<class Array>
void JsonReadTransfer::ReadArray(Array& data)
{
    using Element = typename TransferArrayTraits<Array>::Element;
    const int64_t count = GetArrayElementCount();
    if (count < 0)
        return;
    data.resize(static_cast<size_t>(count));
    if (data.size() != static_cast<size_t>(count))
    {
        // The storage could not be had (reported by the memory system).
        data.clear();
        return;
    }
    const FieldScope scope{m_Current, m_CurrentTypeName};
    const char* elementTypeName = JsonReadTypeName<Element>();
    for (size_t i = 0; i < data.size(); ++i)
    {
        EnterElement(scope.node, i, elementTypeName);
        ReadCurrent(data[i]);
    }
    m_Current = scope.node;
    m_CurrentTypeName = scope.typeName;
}
} // namespace morix
