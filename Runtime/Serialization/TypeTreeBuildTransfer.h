#pragma once
// The type-tree build: runs a class's transfer routine without moving any bytes and
// describes every field as a node of a TypeTree: type name, field name, byte size, version,
// meta flags, a running index and, for fields inside the described object, the byte offset.
// Children inherit their parent's meta flags (0x8000 excepted); an alignment request marks
// the last child 0x4000 and the current node 0x8000; arrays and strings are variable (-1).
//
// Begin and end calls must pair exactly: every end moves the cursor to the parent. The
// outermost begin describes the root of a fresh tree (one root node).
//
// Routines see a kind that is neither reading nor writing values. Made on the stack for one
// walk; belongs to the thread that made it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"
#include "Runtime/Serialization/TransferTypeName.h"
#include "Runtime/Serialization/TypeTree.h"

namespace morix
{
struct StreamingInfo;

class TypeTreeBuildTransfer : public TransferBase
{
public:
    // objectBase/objectSize: the native object whose field addresses become byte offsets;
    // secondBase/secondSize: a script object, whose offsets are stored with bit 31 set.
    explicit TypeTreeBuildTransfer(TypeTree& tree, TransferOptionFlags flags = kTransferOptionNone, const void* objectBase = nullptr,
                                   size_t objectSize = 0, const void* secondBase = nullptr, size_t secondSize = 0,
                                   void* userData = nullptr);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool ConvertEndianess() { return false; }

    TypeTree& GetTypeTree() { return m_Tree; }
    // Empty until the root is begun and again after it is closed.
    TypeTreeCursor GetCurrent() const { return m_Current; }

    // An object's entry for this kind: its routine inside the root "Base" typed with the name
    // of the object's own class, so a derived class that adds no fields and so declares no
    // entries of its own is still described under its name.
    template<class T>
    static void ObjectEntry(T& object, TypeTreeBuildTransfer& transfer);

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kMetaFlagNone);
    // Sets the byte size of the current (primitive) node.
    template<class T>
    void TransferBasicData(T&)
    {
        SetCurrentByteSize(static_cast<int32_t>(sizeof(T)));
    }
    template<class Array>
    void TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags = kMetaFlagNone);

    void BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    void Align();
    void SetVersion(int version);
    void SetCurrentByteSize(int32_t size);
    // The second object (a script instance beside its native component), for the fields
    // described from here on; its offsets are stored with bit 31 set.
    void SetSecondObject(const void* base, size_t size)
    {
        m_SecondBase = static_cast<const uint8_t*>(base);
        m_SecondSize = size;
    }

    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    // Adds nothing: the header described the block.
    void TransferTypelessData(uint32_t, const void*) {}
    void TransferString(String& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    void TransferStreamingInfo(int32_t resourceKind, const char* name, StreamingInfo& info, const void* data, uint32_t size);

private:
    TypeTreeCursor BeginNode(const char* name, const char* typeName, TransferMetaFlags metaFlags);
    void RecordByteOffset(const TypeTreeCursor& node, const void* address);
    void BeginPrimitive(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags, int32_t byteSize);

    // The open nodes from the root down to the current one, each with its last child so far:
    // closing a field and aligning after its last child then take no walk back over the
    // nodes already built (wide classes made those walks quadratic). Deeper than a node's
    // level can count, the cursor's own walks answer instead.
    struct OpenNode
    {
        int32_t position;
        int32_t lastChild;
    };
    static constexpr int32_t kOpenNodeCapacity = 256;
    TypeTreeCursor ParentOfCurrent() const;

    TypeTree& m_Tree;
    TypeTreeCursor m_Current;
    OpenNode m_OpenNodes[kOpenNodeCapacity];
    int32_t m_OpenCount = 0;
    const uint8_t* m_ObjectBase;
    size_t m_ObjectSize;
    const uint8_t* m_SecondBase;
    size_t m_SecondSize;
    int32_t m_RunningIndex = 0;
    bool m_RootClosed = false;
};

// Object references are described as {"m_FileID" int, "m_PathID" SInt64}, both flagged 0x1.
void TransferObjectReference(TypeTreeBuildTransfer& transfer, InstanceID& instanceID, const TypeRecord* expectedType);

// Describes the object's current layout into a fresh tree (one root node, nothing else),
// through the object's type-tree-build operation; byte offsets are those of fields inside
// the instance size of the object's class. A tree that was already filled is refused with
// an error and left as it is.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferOptionFlags flags);

template<class T>
void TypeTreeBuildTransfer::ObjectEntry(T& object, TypeTreeBuildTransfer& transfer)
{
    transfer.BeginTransfer("Base", object.GetTypeRecord()->className, &object, kMetaFlagNone);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

template<class T>
void TypeTreeBuildTransfer::TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags)
{
    if constexpr (std::is_same_v<T, String>)
        TransferString(data, name, metaFlags);
    else if constexpr (kIsTransferArray<T>)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        TransferSTLStyleArray(data, kMetaFlagNone);
        EndTransfer();
    }
    else if constexpr (kIsTransferBasic<T>)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        TransferBasicData(data);
        EndTransfer();
    }
    else
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        data.Transfer(*this);
        EndTransfer();
    }
}

template<class T>
void TypeTreeBuildTransfer::Transfer(T& data, const char* name, TransferMetaFlags metaFlags)
{
    if constexpr (std::is_same_v<T, String>)
        TransferString(data, name, metaFlags);
    else if constexpr (std::is_same_v<T, TypelessData>)
    {
        // The block is the field itself, not a struct around it.
        int32_t size = 0;
        TransferTypelessDataHeader(size, name, metaFlags);
    }
    else if constexpr (kIsTransferArray<T>)
        TransferWithTypeString(data, name, "vector", metaFlags);
    else if constexpr (std::is_enum_v<T>)
        TransferWithTypeString(data, name, TransferTypeName<std::underlying_type_t<T>>::Get(), metaFlags);
    else if constexpr (requires { T::kIsObjectReference; })
    {
        // "PPtr<ClassName>", interned by the tree.
        String typeName("PPtr<");
        typeName += T::GetReferencedTypeRecord()->className;
        typeName += ">";
        TransferWithTypeString(data, name, typeName.c_str(), metaFlags);
    }
    else if constexpr (requires { T::kTypeMetaFlags; })
    {
        // A type whose every node carries flags of its own (vectors shown in flow style).
        TransferWithTypeString(data, name, TransferTypeName<T>::Get(), metaFlags | T::kTypeMetaFlags);
    }
    else
        TransferWithTypeString(data, name, TransferTypeName<T>::Get(), metaFlags);
}

template<class Array>
void TypeTreeBuildTransfer::TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags)
{
    using Element = typename TransferArrayTraits<Array>::Element;
    BeginArrayTransfer("Array", "Array", nullptr, metaFlags);
    // One element describes them all, whatever the count.
    if constexpr (std::is_default_constructible_v<Element>)
    {
        // Value-initialised, not list-initialised: members with explicit default constructors (String) are fine.
        Element element = Element();
        Transfer(element, "data");
    }
    else
    {
        if (data.size() > 0)
            Transfer(data[0], "data");
    }
    EndArrayTransfer();
    Align();
}
} // namespace morix
