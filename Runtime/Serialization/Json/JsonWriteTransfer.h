#pragma once
// The JSON write transfer: runs a class's transfer routine and builds a JSON document of its
// fields, then gives the text, compact or indented by four blanks per level.
//
//     JsonWriteTransfer transfer;
//     value.Transfer(transfer);            // or object.VirtualTransfer(transfer)
//     String text;
//     transfer.OutputToString(text, false);
//
// The shape: the object written is a JSON object; each field is one member named by the field,
// in the order the routine visits them, and a name written twice gives two members; a declared
// version is a member "serializedVersion" holding the version as a decimal string; a nested
// structure is a nested object, an array a JSON array. Numbers: integers as integers, floats
// widened to double (0.1f prints 0.10000000149011612), NaN and the infinities as NaN, Infinity
// and -Infinity (strict JSON parsers refuse these); a UInt8 under meta flag 0x100 is true or
// false; a 64-bit value under meta flag 0x1000000 is 16 lower-case hexadecimal digits, least
// significant byte first. The engine value types have fixed forms (see WriteMember). Nothing
// written gives "{}".
//
// Each field pushes its meta flags (ORed with those in force) for its duration; with option
// 0x2 a field whose own meta flags hold 0x80000 is left out (so is it by the read). Routines may
// also nest by hand: PushNode(name) ... PopNode() opens a member object, SetCurrentString and
// SetCurrentArray replace the value being filled. A value added to something that is neither an
// object nor an array logs "Unexpected node type." and is dropped.
//
// The document lives in the calling thread's temporary memory: a transfer is made, filled,
// output and destroyed on one thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/Json/JsonTransferTraits.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace morix
{
struct JsonNode;
class JsonFileWriteStream;
struct StreamingInfo;

class JsonWriteTransfer : public TransferBase
{
public:
    // rootName is kept with the transfer (may be null); nothing reads it back.
    explicit JsonWriteTransfer(TransferOptionFlags flags = kTransferOptionNone, const char* rootName = nullptr, void* userData = nullptr);
    ~JsonWriteTransfer();
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool ConvertEndianess() { return false; }
    const String& GetRootName() const { return m_RootName; }

    // The member "serializedVersion" ("%d" of the version, as a string) in the current value.
    void SetVersion(int version);

    // The transfer convention.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        Transfer(data, name, metaFlags);
    }
    void Align() {}
    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        WriteMember(value, name, metaFlags);
    }
    // An object of "offset", "size" and "path" under the name; the bulk data is not written.
    void TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, const void* data, uint32_t size);

    // With option 0x2, a field whose own meta flags hold 0x80000 is not written.
    bool IsSkippedField(TransferMetaFlags metaFlags) const
    {
        return HasFlag(kTransferOptionSkipFlaggedFields) && HasAnyFlag(metaFlags, kMetaFlagSkipInJson);
    }

    // The meta-flag stack: a push stores the flags ORed with the top entry.
    void PushMetaFlags(TransferMetaFlags metaFlags);
    void PopMetaFlags();
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags.back(); }
    size_t GetMetaFlagDepth() const { return m_MetaFlags.size(); }

    // Nesting by hand: PushNode opens an empty object named name and makes it current; PopNode
    // moves it into the node below (or the root when it is the only one) under its name, or as
    // the next element when that is an array, and makes that current again.
    void PushNode(const char* name);
    void PopNode();
    // Replaces the current value by a copy of the text.
    void SetCurrentString(const char* text);
    // Replaces the current value by an empty array with room for capacity elements.
    void SetCurrentArray(uint32_t capacity);
    // The root becomes the value of its first member named name (its first member at all when
    // name is null); nothing changes when there is none.
    void PromoteMemberToRoot(const char* name);

    // The document as text (compact, or indented by four blanks per level); out gets exactly
    // that text and keeps its own label. Output does not change the document.
    void OutputToString(String& out, bool pretty) const;
    void OutputToStream(JsonFileWriteStream& stream, bool pretty) const;

    // One member of each value form under name, with the meta flags pushed while it is built.
    // The engine value types are objects of fixed members: vectors and quaternions "x", "y",
    // "z", "w"; integer vectors "x", "y", "z"; Rectf "serializedVersion" "2", "x", "y",
    // "width", "height"; RectInt "x", "y", "width", "height"; RectOffset "m_Left", "m_Right",
    // "m_Top", "m_Bottom"; colours "r", "g", "b", "a" (floats, or bytes as integers); AABB
    // "m_Center", "m_Extent"; BoundsInt "m_Position", "m_Size"; Matrix4x4f "e00" to "e33" row
    // by row (eRC is element C * 4 + R); BitField "serializedVersion" "2", "m_Bits"; Keyframe
    // "serializedVersion" "2", "time", "value", "inSlope", "outSlope"; AnimationCurve
    // "serializedVersion" "2", "m_Curve" (array of keys), "m_PreInfinity", "m_PostInfinity",
    // "m_RotationOrder"; Gradient "serializedVersion" "2", "key0" to "key7", "ctime0" to
    // "ctime7", "atime0" to "atime7", "m_Mode", "m_NumColorKeys", "m_NumAlphaKeys";
    // PropertyName "id"; GUIStyleState and GUIStyle the members of their routines, with the
    // textures and the font as {"instanceID"} (JsonWriteGUIStyle).
    void WriteMember(bool value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(int8_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(uint8_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(int16_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(uint16_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(int32_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(uint32_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(int64_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(uint64_t value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(float value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(double value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const String& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Vector2f& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Vector3f& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Vector4f& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Quaternionf& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Vector2Int& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Vector3Int& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Rectf& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const RectInt& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const RectOffset& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const ColorRGBA& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const ColorRGBA32& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const AABB& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const BoundsInt& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Matrix4x4f& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const BitField& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const KeyframeTpl<float>& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const AnimationCurveTpl<float>& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const Gradient& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const PropertyName& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const GUIStyleState& value, const char* name, TransferMetaFlags metaFlags);
    void WriteMember(const GUIStyle& value, const char* name, TransferMetaFlags metaFlags);
    // An object reference in the file form: {"m_FileID", "m_PathID"}, the file-local reference
    // with option 0x1 (both 0 for an object the store does not know), else the instance ID and 0.
    void WriteObjectReference(InstanceID instanceID, const char* name, TransferMetaFlags metaFlags);
    // An object reference in the "instanceID" form: {"instanceID": the instance ID}.
    void WriteInstanceIDObject(InstanceID instanceID, const char* name, TransferMetaFlags metaFlags);
    // A typeless block as an array of its bytes (numbers).
    void WriteMember(const TypelessData& value, const char* name, TransferMetaFlags metaFlags);

    // A nested member: BeginObjectMember or BeginArrayMember pushes the meta flags, adds an
    // empty object or array (with room for capacity elements) under the name to the current
    // value and makes it current (a member that cannot be added is filled apart and dropped);
    // EndMember pops and makes the value that was current current again.
    struct MemberScope
    {
        JsonNode* parent;
        JsonNode* value;
    };
    MemberScope BeginObjectMember(const char* name, TransferMetaFlags metaFlags);
    MemberScope BeginArrayMember(const char* name, TransferMetaFlags metaFlags, size_t capacity);
    void EndMember(const MemberScope& scope);

    // The value the next field goes into (for the script field handlers that fill it directly).
    JsonNode* GetCurrentValue() const { return m_Current; }
    void SetCurrentValue(JsonNode* value) { m_Current = value; }

private:
    struct Document;
    struct Node;

    template<class Array>
    void WriteArray(Array& data, const char* name, TransferMetaFlags metaFlags);
    template<class Number>
    void WriteNumberMember(Number value, const char* name, TransferMetaFlags metaFlags);

    dynamic_array<TransferMetaFlags> m_MetaFlags;
    JsonNode* m_Current;
    String m_RootName;
    Document* m_Document;
    dynamic_array<Node*> m_Nodes;
};

// Object references (PPtr fields) in the file form (WriteObjectReference), in the reference's
// own member.
void TransferObjectReference(JsonWriteTransfer& transfer, InstanceID& instanceID, const TypeRecord* expectedType);

// Adds the style's members to the current object in the order of its routine: "m_Name", the
// eight states ("m_Background" {"instanceID"}, "m_TextColor"), the four offsets, "m_Font"
// {"instanceID"}, "m_FontSize", "m_FontStyle", "m_Alignment", "m_WordWrap", "m_RichText",
// "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight",
// "m_StretchWidth", "m_StretchHeight".
void JsonWriteGUIStyle(const GUIStyle& style, JsonWriteTransfer& transfer);

template<class T>
void JsonWriteTransfer::Transfer(T& data, const char* name, TransferMetaFlags metaFlags)
{
    if (IsSkippedField(metaFlags))
        return;
    if constexpr (kIsTransferBasic<T>)
        WriteMember(static_cast<JsonNumberType<T>>(data), name, metaFlags);
    else if constexpr (kIsJsonInstanceIDReference<T>)
        WriteInstanceIDObject(data.instanceID, name, metaFlags);
    else if constexpr (kIsJsonValueForm<T> || std::is_same_v<T, TypelessData>)
        WriteMember(data, name, metaFlags);
    else if constexpr (kIsTransferArray<T>)
        WriteArray(data, name, metaFlags);
    else
    {
        const MemberScope scope = BeginObjectMember(name, metaFlags);
        data.Transfer(*this);
        EndMember(scope);
    }
}

template<class Array>
void JsonWriteTransfer::WriteArray(Array& data, const char* name, TransferMetaFlags metaFlags)
{
    const MemberScope scope = BeginArrayMember(name, metaFlags, data.size());
    // The element name is ignored for an array: the elements stand in order.
    for (auto& element : data)
        Transfer(element, "data");
    EndMember(scope);
}
} // namespace morix
