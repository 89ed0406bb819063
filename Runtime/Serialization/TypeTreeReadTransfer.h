#pragma once
// The tolerant read: fills an object from data stored under an older or different layout,
// guided by the type tree stored with the data. Each field a class routine asks for is
// looked up by name among the stored children of the enclosing node (or under an old name
// of the rename tables), its stored position is found by walking the stored layout, and
// the value is read there. Fields missing from the stored data keep their values, stored
// fields nobody asks for are skipped, a field stored under another type is converted by a
// registered conversion routine, and option 0x200 byte-swaps every value read.
//
// Setting up (what the asset file does for one object):
//     TypeTreeReadTransfer transfer(storedRoot, start, size, flags, object.GetMemoryLabel());
//     transfer.GetCacheReader().InitRead(cache, start, size);
//     object.VirtualTransfer(transfer);          // the entry calls TransferRoot(object, class name)
//     consumed = transfer.GetCacheReader().EndReading() - start;
// ReadObjectWithTypeTree does exactly that.
//
// The stored tree and the stored bytes are outside input: every size, count and position
// taken from them is bounded by the bytes left in [start, start + size); a count that cannot
// fit there is refused (the reader reports the corrupted file and sets its out-of-bounds
// flag), and element loops stop once the reader went out of bounds.
//
// The work is bounded for any stored tree: a frame finds each child's position once (a
// field asked for out of order or missing walks no sibling twice), siblings and the fewest
// bytes of a node come from tables made once per read, and a subtree without arrays is
// skipped in one step once its size from each 4-byte phase is known.
//
// Begin calls that return non-zero pair with one end call; the frame stack is empty again
// once the root is ended. Made on the stack for one object; belongs to the thread that made
// it. The conversion registry and rename tables it consults are read without locks.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypelessData.h"

namespace morix
{
class CacheReaderBase;
class FieldRenameTable;
class ResourceImage;
struct StreamingInfo;

// Object references need nothing of their own: PPtr fields go through the byte-moving form
// of TransferObjectReference, which reads "m_FileID" and "m_PathID" by name. "Type*" fields
// (const TypeRecord*) are filled only by conversions from stored class IDs.
class TypeTreeReadTransfer : public TransferBase
{
public:
    // BeginTransfer's answers.
    static constexpr int kNotStored = 0;
    static constexpr int kSameVariable = 1; // same type, variable size or aligned
    static constexpr int kSameFixed = 2;    // same type, fixed size, no alignment
    static constexpr int kDifferentType = -1;
    using ConversionFunction = ::morix::ConversionFunction;

    // storedRoot: the root of the stored tree; basePosition/size: the object's stored bytes.
    TypeTreeReadTransfer(const TypeTreeCursor& storedRoot, uint64_t basePosition, uint64_t size, TransferOptionFlags flags,
                         MemoryLabel label, void* userData = nullptr);
    ~TypeTreeReadTransfer();
    TypeTreeReadTransfer(const TypeTreeReadTransfer&) = delete;
    TypeTreeReadTransfer& operator=(const TypeTreeReadTransfer&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    bool ConvertEndianess() const { return HasFlag(kTransferOptionSwapEndianess); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    BlockCacheReader& GetCacheReader() { return m_Reader; }
    uint64_t GetBasePosition() const { return m_BasePosition; }
    uint64_t GetSize() const { return m_Size; }
    // An optional table of old field names consulted before the global one; not owned.
    void SetRenameTable(const FieldRenameTable* table) { m_RenameTable = table; }

    // The class routine's entry: the stored root "Base" read into data.
    template<class T>
    void TransferRoot(T& data, const char* typeName);
    // An object's entry for this kind: the stored root read into it, old field names looked
    // up under the name of the object's own class.
    template<class T>
    static void ObjectEntry(T& object, TypeTreeReadTransfer& transfer);

    // The transfer convention.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kMetaFlagNone);
    // Reads the current field's stored bytes at its own width (swapped under 0x200).
    template<class T>
    void TransferBasicData(T& data);
    // Inside a container field's begin and end: "Array" with its "size" and "data".
    template<class Array>
    void TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags = kMetaFlagNone);
    // The stored data carries no padding of its own: positions come from the stored tree.
    void Align() {}
    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone) { Transfer(value, name, metaFlags); }
    // One 4-byte float (old fields an upgrade reads by name); a field that is not stored leaves the value.
    void TransferFloat(float& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone) { Transfer(value, name, metaFlags); }
    void TransferString(String& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    // A typeless block: the header leaves the reader at the stored bytes; a block that is
    // not stored gives size 0 (DidReadLastField false).
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    void TransferTypelessData(uint32_t size, void* buffer);
    void TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, void* data, uint32_t size);

    // The node protocol the operations above are made of. A field is looked up by name (or
    // an old name) among the current node's stored children; the answer is kNotStored (no
    // end call follows), kSameVariable, kSameFixed or kDifferentType, with *conversion then
    // holding the registered routine or null. acceptAnyType skips the type comparison
    // (structs, strings, containers).
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool acceptAnyType);
    void EndTransfer();
    // False when the array is not stored; count is the stored count (bounded by the bytes
    // left), or keeps the caller's value when "size" is not stored.
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();
    // The element index of the innermost array: the next "data" begin locates that element.
    void SetArrayElementIndex(int32_t index);
    int32_t GetArrayElementIndex() const;

    // Versions: the routine declares the version it expects and asks what was stored.
    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;
    // Cleared by every begin, set by every end: whether the last field asked for was stored.
    bool DidReadLastField() const { return m_DidReadLastField; }
    // Renames and conversions of the current node's children are looked up under this name.
    void SetCurrentTypeName(const char* typeName);
    const char* GetCurrentTypeName() const;
    // The fast path over an array of fixed-size elements: the current "data" frame moves onto
    // element index, at firstPosition + index x elementSize.
    void MoveToFixedElement(uint64_t firstPosition, int32_t elementSize, int32_t index);

    // The stored name of the current field (an array's elements go by the array's name): what
    // an object reference read now is stored in.
    const char* GetReferenceFieldName() const;
    // The stored node and data position of the current field (the top frame).
    TypeTreeCursor GetCurrentStoredNode() const;
    uint64_t GetCurrentDataPosition() const;
    int64_t GetCurrentNodeByteSize() const { return GetCurrentStoredNode().Node().byteSize; }
    // Reads size bytes at the current field's data position (no swapping).
    void ReadCurrentBytes(void* buffer, size_t size);
    // The current field's stored value of type T, swapped under 0x200.
    template<class T>
    T ReadCurrentValue()
    {
        T value{};
        ReadCurrentBytes(&value, sizeof(T));
        if (ConvertEndianess())
            value = SwapTransferBytes(value);
        return value;
    }

    // Advances position over one stored node's data (reading array counts as it goes).
    void SkipStoredNode(const TypeTreeCursor& node, uint64_t& position, bool swap);
    // The stored nodes stepped over so far (one per node or array element a skip visits):
    // the work a read took, whatever the stored tree.
    uint64_t GetSkippedNodeCount() const { return m_SkippedNodes; }
    // Where the stored root's data ends as its layout describes it (every stored field walked,
    // read or not), once the root is ended; 0 when that is not known (the reader went out of
    // bounds, or the walk's tables could not be had).
    uint64_t GetStoredEnd() const { return m_StoredEnd; }

private:
    struct NodeFrame
    {
        TypeTreeCursor node;
        const char* typeName;
        uint64_t dataPosition;
        int32_t expectedVersion;
        // The last child matched and its position.
        TypeTreeCursor scanCursor;
        uint64_t scanPosition;
        // Every child up to the frontier has its position recorded under this frame's serial.
        uint32_t serial;
        TypeTreeCursor frontier;
        uint64_t frontierPosition;
        // The element index this frame was located as inside its array; -1 for a field.
        int32_t locatedIndex;
        // Where the node's data ends (its alignment applied), once the read has shown it.
        bool endKnown;
        uint64_t endPosition;
        // Whether the rename tables know the frame's type at all, asked once per type name
        // and table the frame reads under (a rescan then skips the look-ups of each name).
        const char* renamesCheckedType = nullptr;
        const FieldRenameTable* renamesCheckedTable = nullptr;
        bool typeHasRenames = false;
    };
    // What the walks need of one stored node, made for the whole tree on the first lookup.
    struct StoredNodeWalk
    {
        int32_t nextSibling;
        bool containsArray;
        // The frame serial under which childPosition holds; 0 for none.
        uint32_t positionSerial;
        uint64_t childPosition;
        uint64_t minimumSize;
        // For a walked subtree without arrays: the bytes a skip from a position of each
        // remainder modulo 4 takes (alignment makes it depend on that alone); kUnknownSize until walked.
        uint64_t skipSize[4];
    };
    struct ArrayFrame
    {
        int32_t elementIndex;
        int64_t cachedPosition;
        int32_t cachedIndex;
        // The node frames on the stack while this array's own frame is the top one.
        size_t frameDepth;
        // The stored count as a skip reads it and the first element's position, when the
        // stored "size" is the plain int a skip reads (otherwise the array's end is not told).
        bool countKnown;
        int32_t count;
        uint64_t firstPosition;
    };

    NodeFrame* Top() { return m_NodeFrames.empty() ? nullptr : &m_NodeFrames.back(); }
    const NodeFrame* Top() const { return m_NodeFrames.empty() ? nullptr : &m_NodeFrames.back(); }
    bool PushFrame(const TypeTreeCursor& node, const char* typeName, uint64_t position);
    bool FindStoredChild(NodeFrame& frame, const char* name, TypeTreeCursor& match, uint64_t& position);
    uint64_t ChildPosition(NodeFrame& frame, const TypeTreeCursor& child);
    void StartFrameWalk(NodeFrame& frame);
    bool EnsureWalkTables();
    StoredNodeWalk* WalkOf(const TypeTreeCursor& node);
    TypeTreeCursor NextStoredSibling(const TypeTreeCursor& node);
    TypeTreeCursor StoredArrayElement(const TypeTreeCursor& arrayNode);
    uint64_t MinimumStoredSize(const TypeTreeCursor& node);
    void SkipChildren(const TypeTreeCursor& node, uint64_t& position, bool swap);
    void PopFrame();
    void FinishStoredRoot(NodeFrame& root, bool endKnown, uint64_t knownEnd);
    uint64_t LocateElement(const TypeTreeCursor& element, uint64_t firstPosition);
    int32_t BoundCount(int32_t count, const TypeTreeCursor& element, uint64_t firstPosition);
    void ReadBytesAt(uint64_t position, void* buffer, size_t size);
    int32_t ReadStoredCount(uint64_t position, bool swap);
    void TransferStringBody(String& data);

    template<class T>
    void TransferFieldBody(T& data);
    template<class T>
    static const char* ElementTypeName(String& scratch);

    MemoryLabel m_Label;
    BlockCacheReader m_Reader;
    uint64_t m_BasePosition;
    uint64_t m_Size;
    TypeTreeCursor m_StoredRoot;
    dynamic_array<NodeFrame> m_NodeFrames;
    dynamic_array<ArrayFrame> m_ArrayFrames;
    dynamic_array<StoredNodeWalk> m_Walk;
    StoredNodeWalk* m_WalkNodes = nullptr;
    const TypeTree* m_WalkTree = nullptr;
    uint32_t m_FrameSerial = 0;
    uint64_t m_SkippedNodes = 0;
    // One past the last stored byte any read looked at.
    uint64_t m_FurthestRead = 0;
    uint64_t m_StoredEnd = 0;
    bool m_WalkTablesTried = false;
    uint64_t m_TypelessPosition = 0;
    bool m_DidReadLastField = false;
    const FieldRenameTable* m_RenameTable = nullptr;
};

// Reads one object's stored bytes [position, position + size) of the cache through the
// object's tolerant-read operation, guided by the stored tree from storedRoot, with the
// option flags and the object's memory label. Returns the bytes consumed (the reader's end
// position minus position); *outOfBounds tells whether the reader went outside the range, and
// *storedBytes the bytes the stored layout describes (GetStoredEnd, 0 when not known).
// The images, when given, are handed to the reader as the binary read does.
uint64_t ReadObjectWithTypeTree(Object& object, CacheReaderBase& cache, uint64_t position, uint64_t size, const TypeTreeCursor& storedRoot,
                                TransferOptionFlags flags, bool* outOfBounds = nullptr, ResourceImage* const* resourceImages = nullptr,
                                uint64_t* storedBytes = nullptr);

// Whether the object's current layout (its type-tree build with the flags) equals the stored
// tree: when it does the plain binary read may be used. Meant to be asked once per stored
// type and kept by the caller.
bool StoredLayoutEqualsCurrent(Object& object, const TypeTreeCursor& storedRoot, TransferOptionFlags buildFlags);

// The same read for a value that is not an Object (a struct with a Transfer member).
template<class T>
uint64_t ReadWithTypeTree(T& value, const char* typeName, CacheReaderBase& cache, uint64_t position, uint64_t size,
                          const TypeTreeCursor& storedRoot, TransferOptionFlags flags, MemoryLabel label, bool* outOfBounds = nullptr)
{
    TypeTreeReadTransfer transfer(storedRoot, position, size, flags, label);
    transfer.GetCacheReader().InitRead(cache, position, size);
    transfer.TransferRoot(value, typeName);
    const uint64_t end = transfer.GetCacheReader().EndReading();
    if (outOfBounds != nullptr)
        *outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    return end >= position ? end - position : 0;
}

template<class T>
void TypeTreeReadTransfer::TransferRoot(T& data, const char* typeName)
{
    if (BeginTransfer("Base", typeName, nullptr, true) == kNotStored)
        return;
    data.Transfer(*this);
    EndTransfer();
}

template<class T>
void TypeTreeReadTransfer::ObjectEntry(T& object, TypeTreeReadTransfer& transfer)
{
    transfer.TransferRoot(object, object.GetTypeRecord()->className);
}

template<class T>
const char* TypeTreeReadTransfer::ElementTypeName(String& scratch)
{
    if constexpr (std::is_same_v<T, String>)
        return "string";
    else if constexpr (kIsTransferArray<T>)
        return "vector";
    else if constexpr (std::is_enum_v<T>)
        return TransferTypeName<std::underlying_type_t<T>>::Get();
    else if constexpr (requires { T::kIsObjectReference; })
    {
        scratch = "PPtr<";
        scratch += T::GetReferencedTypeRecord()->className;
        scratch += ">";
        return scratch.c_str();
    }
    else if constexpr (std::is_same_v<T, const TypeRecord*>)
        return "Type*";
    else
        return TransferTypeName<T>::Get();
}

template<class T>
void TypeTreeReadTransfer::Transfer(T& data, const char* name, TransferMetaFlags metaFlags)
{
    if constexpr (std::is_same_v<T, String>)
        TransferString(data, name, metaFlags);
    else if constexpr (std::is_same_v<T, TypelessData>)
    {
        // The block is the field itself; one that is not stored keeps its bytes.
        int32_t size = 0;
        TransferTypelessDataHeader(size, name, metaFlags);
        if (!DidReadLastField())
            return;
        dynamic_array<uint8_t>& bytes = data.GetData();
        bytes.resize_uninitialized(static_cast<size_t>(size));
        if (bytes.size() != static_cast<size_t>(size))
        {
            // The storage could not be had (reported by the memory system).
            bytes.clear();
            return;
        }
        TransferTypelessData(static_cast<uint32_t>(size), bytes.data());
    }
    else
    {
        String scratch;
        TransferWithTypeString(data, name, ElementTypeName<T>(scratch), metaFlags);
    }
}

template<class T>
void TypeTreeReadTransfer::TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags)
{
    if constexpr (std::is_same_v<T, String>)
    {
        if (BeginTransfer(name, typeName, nullptr, true) == kNotStored)
            return;
        TransferStringBody(data);
        EndTransfer();
    }
    else if constexpr (kIsTransferBasic<T> || std::is_pointer_v<T>)
    {
        ConversionFunction conversion = nullptr;
        const int result = BeginTransfer(name, typeName, &conversion, false);
        if (result == kNotStored)
            return;
        if (result > 0)
            TransferFieldBody(data);
        else if (conversion != nullptr)
            conversion(&data, *this);
        EndTransfer();
    }
    else
    {
        // Containers and structs are read child by child whatever their stored type name.
        if (BeginTransfer(name, typeName, nullptr, true) == kNotStored)
            return;
        TransferFieldBody(data);
        EndTransfer();
    }
}

template<class T>
void TypeTreeReadTransfer::TransferFieldBody(T& data)
{
    if constexpr (std::is_same_v<T, String>)
        TransferStringBody(data);
    else if constexpr (kIsTransferArray<T>)
        TransferSTLStyleArray(data);
    else if constexpr (kIsTransferBasic<T>)
        TransferBasicData(data);
    else if constexpr (std::is_pointer_v<T>)
        (void)data; // "Type*" has no stored form of its own; only conversions fill it
    else
        data.Transfer(*this);
}

template<class T>
void TypeTreeReadTransfer::TransferBasicData(T& data)
{
    if constexpr (std::is_same_v<T, bool>)
        data = ReadCurrentValue<uint8_t>() != 0;
    else
        data = ReadCurrentValue<T>();
}

template<class Array>
void TypeTreeReadTransfer::TransferSTLStyleArray(Array& data, TransferMetaFlags)
{
    using Element = typename TransferArrayTraits<Array>::Element;
    int32_t count = static_cast<int32_t>(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    data.resize(static_cast<size_t>(count));
    if (data.size() != static_cast<size_t>(count))
    {
        // The storage could not be had (reported by the memory system).
        data.clear();
        EndArrayTransfer();
        return;
    }
    String scratch;
    const char* elementType = ElementTypeName<Element>(scratch);
    constexpr bool kElementAcceptsAnyType = !(kIsTransferBasic<Element> || std::is_pointer_v<Element>);
    const int first = BeginTransfer("data", elementType, nullptr, kElementAcceptsAnyType);
    SetArrayElementIndex(0);
    if (first == kSameFixed)
    {
        const uint64_t firstPosition = GetCurrentDataPosition();
        const int32_t elementSize = GetCurrentStoredNode().Node().byteSize;
        if constexpr (kIsTransferBlockElement<Element>)
        {
            if (elementSize == static_cast<int32_t>(sizeof(Element)) && count > 0)
            {
                ReadCurrentBytes(data.data(), data.size() * sizeof(Element));
                if constexpr (sizeof(Element) > 1)
                {
                    if (ConvertEndianess())
                        for (Element& element : data)
                            element = SwapTransferBytes(element);
                }
                EndTransfer();
                EndArrayTransfer();
                return;
            }
        }
        for (int32_t i = 0; i < count && !m_Reader.IsOutOfBounds(); ++i)
        {
            MoveToFixedElement(firstPosition, elementSize, i);
            TransferFieldBody(data[static_cast<size_t>(i)]);
        }
        EndTransfer();
    }
    else
    {
        if (first != kNotStored)
            EndTransfer();
        for (int32_t i = 0; i < count && first != kNotStored && !m_Reader.IsOutOfBounds(); ++i)
        {
            Element& element = data[static_cast<size_t>(i)];
            ConversionFunction conversion = nullptr;
            const int result = BeginTransfer("data", elementType, kElementAcceptsAnyType ? nullptr : &conversion, kElementAcceptsAnyType);
            if (result == kNotStored)
                continue;
            if (result > 0)
                TransferFieldBody(element);
            else if (conversion != nullptr)
                conversion(&element, *this);
            EndTransfer();
        }
    }
    EndArrayTransfer();
}
} // namespace morix
