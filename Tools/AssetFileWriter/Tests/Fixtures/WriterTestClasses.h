/*
 * Supplies objects with known layouts and the means to create them. In each class one Transfer
 * template names the fields, so the order of its calls is both the order of the stored bytes and
 * the order of the fields in the type tree, and writing, reading and tree building share it.
 * RegisterWriterTestClasses ties each class's type record to its ID, factory and size.
 * ProducedObject then creates an object from that record and owns it, so registration belongs
 * before the first holder is made.
 */
#pragma once
// Registered classes whose objects the writer tests store and read back: every primitive
// (WriterPrimitives), arrays, nested classes, typeless data and a streaming info
// (WriterContainers), object references (WriterLink) and a class whose layout differs from
// WriterLink's, for reads through the stored tree (WriterLinkExtended), and packed colours
// beside plain words (WriterColors). Each runs one
// templated Transfer per kind, as engine classes do.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/TypelessData.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix::test
{
// These IDs must differ from one another, because each is registered with a type record of its
// own.
constexpr int32_t kWriterPrimitivesClassID = 910001;
constexpr int32_t kWriterContainersClassID = 910002;
constexpr int32_t kWriterLinkClassID = 910003;
constexpr int32_t kWriterLinkExtendedClassID = 910004;
constexpr int32_t kWriterColorsClassID = 910005;

// An alias adds no type of its own, so the constructors below can still initialize the base under
// the name TransferredTestClass.
template<class Derived>
using WriterTestObject = TransferredTestClass<Derived>;

// The fields ahead of m_Text take 4 + 4 + 12 + 24 = 44 bytes by their sizes. No Align call stands
// between them, so m_SignedLong begins at byte 20, which is not a multiple of eight: readers may
// not assume natural alignment.
class WriterPrimitives : public WriterTestObject<WriterPrimitives>
{
public:
    explicit WriterPrimitives(MemoryLabel label) : TransferredTestClass(label) {}

    bool m_Flag = false;
    int8_t m_SignedByte = 0;
    uint8_t m_UnsignedByte = 0;
    char m_Character = 0;
    int16_t m_SignedShort = 0;
    uint16_t m_UnsignedShort = 0;
    int32_t m_SignedInt = 0;
    uint32_t m_UnsignedInt = 0;
    float m_Single = 0;
    int64_t m_SignedLong = 0;
    uint64_t m_UnsignedLong = 0;
    double m_Real = 0;
    String m_Text;
    bool m_Last = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_SignedByte, "m_SignedByte");
        transfer.Transfer(m_UnsignedByte, "m_UnsignedByte");
        transfer.Transfer(m_Character, "m_Character");
        transfer.Transfer(m_SignedShort, "m_SignedShort");
        transfer.Transfer(m_UnsignedShort, "m_UnsignedShort");
        transfer.Transfer(m_SignedInt, "m_SignedInt");
        transfer.Transfer(m_UnsignedInt, "m_UnsignedInt");
        transfer.Transfer(m_Single, "m_Single");
        transfer.Transfer(m_SignedLong, "m_SignedLong");
        transfer.Transfer(m_UnsignedLong, "m_UnsignedLong");
        transfer.Transfer(m_Real, "m_Real");
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Last, "m_Last");
        // m_Last is a single byte; the padding after it makes the stored object end on a four-byte
        // boundary.
        transfer.Align();
    }

    // Gives each field a value other than its default, so a field that a read skipped shows up in
    // a comparison.
    void FillSample()
    {
        m_Flag = true;
        // Negative in the signed fields and above the signed maximum in the unsigned ones, so a
        // mixed-up sign is visible: the 200 below, read as int8_t, would be 200 - 256 = -56.
        m_SignedByte = -5;
        m_UnsignedByte = 200;
        m_Character = 'Z';
        // Stored as 0xFFFE; with its two bytes exchanged it would read as 0xFEFF, which is -257.
        m_SignedShort = -2;
        m_UnsignedShort = 0xBEEF;
        m_SignedInt = -123456;
        m_UnsignedInt = 0xDEADBEEF;
        // 1.5 and the 2.25 below are exact in binary, so tests can compare them for equality.
        m_Single = 1.5f;
        // Needs more than 32 bits, so a value cut to its low half would not compare equal.
        m_SignedLong = -1234567890123;
        m_UnsignedLong = 0x0123456789ABCDEFull;
        m_Real = 2.25;
        // Five characters, so the text's length is not a multiple of four.
        m_Text = "hello";
        m_Last = true;
    }
};

// The element type for an array of structures. It is not an Object, so it has no class ID or type
// record and supplies its type name through GetTypeString. The label makes elements differ in
// length, so an array of them cannot be crossed by a fixed stride.
struct WriterWaypoint
{
    static const char* GetTypeString() { return "WriterWaypoint"; }
    // Not an aggregate: the type-tree build's "Element element{}" then runs this constructor
    // instead of list-initializing the String member through its explicit constructor.
    WriterWaypoint() {}

    Vector3f position = Vector3f(0, 0, 0);
    String label;
    PPtr<Object> target;
    uint8_t weight = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(label, "label");
        transfer.Transfer(target, "target");
        transfer.Transfer(weight, "weight");
        // weight is one byte; without this padding the next element's position would begin off a
        // four-byte boundary.
        transfer.Align();
    }
};

class WriterContainers : public WriterTestObject<WriterContainers>
{
public:
    explicit WriterContainers(MemoryLabel label) : TransferredTestClass(label) {}

    String m_Name;
    dynamic_array<int32_t> m_Ints;
    // Single-byte elements: a swapping walk turns the count but leaves the contents as they are.
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<String> m_Names;
    dynamic_array<WriterWaypoint> m_Waypoints;
    // This field and m_StreamData are the two kinds of node that the walker's RecordBulkDataSpans
    // reports.
    TypelessData m_Blob;
    StreamingInfo m_StreamData;
    Vector3f m_Center = Vector3f(0, 0, 0);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHiddenPart);
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Waypoints, "m_Waypoints");
        transfer.Transfer(m_Blob, "m_Blob");
        transfer.TransferStreamingInfo(0, "m_StreamData", m_StreamData, nullptr, 0);
        // A fixed-size field behind the variable-length ones: it comes back right only if a reader
        // consumed exactly the bytes of those before it.
        transfer.Transfer(m_Center, "m_Center");
    }
};

// The walker tests rely on this exact layout: m_Value at byte 0, m_Target at 4, m_Other at 16, the
// list's count at 28 and its first reference at 32. A field added or moved here shifts the offsets
// they expect.
class WriterLink : public WriterTestObject<WriterLink>
{
public:
    explicit WriterLink(MemoryLabel label) : TransferredTestClass(label) {}

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    PPtr<Object> m_Other;
    dynamic_array<PPtr<Object>> m_List;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Target, "m_Target", kMetaFlagCollectedReference);
        transfer.Transfer(m_Other, "m_Other", kMetaFlagCollectedReference);
        // Passed without kMetaFlagCollectedReference, unlike the two single references above.
        transfer.Transfer(m_List, "m_List");
    }
};

// WriterLink's fields in another order, one more field, one field of WriterLink missing.
class WriterLinkExtended : public WriterTestObject<WriterLinkExtended>
{
public:
    explicit WriterLinkExtended(MemoryLabel label) : TransferredTestClass(label) {}

    PPtr<Object> m_Target;
    // WriterLink data has no such field. The nonzero start value lets a test tell a member that
    // was left alone from one that was zeroed.
    float m_Added = 7.5f;
    int32_t m_Value = 0;
    dynamic_array<PPtr<Object>> m_List;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Comes first here but second in WriterLink. Reading WriterLink's bytes straight in this
        // order would take m_Value for the file ID, so the fields have to be matched through the
        // stored tree.
        transfer.Transfer(m_Target, "m_Target", kMetaFlagCollectedReference);
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_List, "m_List");
    }
};

// A 32-bit colour alone, in an array, and a plain word of the same four bytes beside them.
class WriterColors : public WriterTestObject<WriterColors>
{
public:
    explicit WriterColors(MemoryLabel label) : TransferredTestClass(label) {}

    ColorRGBA32 m_Tint;
    // Swapped like other integers, while m_Tint is not: the bytes 11 22 33 44 become 44 33 22 11
    // here and stay 11 22 33 44 in the colour.
    uint32_t m_Word = 0;
    // Here the swap has to turn the count and still leave the elements alone, so colours must be
    // recognized inside arrays too.
    dynamic_array<ColorRGBA32> m_Palette;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tint, "m_Tint");
        transfer.Transfer(m_Word, "m_Word");
        transfer.Transfer(m_Palette, "m_Palette");
    }
};

// Registers each class directly under Object. The record, name, ID, factory and size in one call
// must belong to the same class, or the record would produce objects of another type. Nothing here
// checks for an earlier run; calling it once is left to the caller.
inline void RegisterWriterTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeClassDesc(&WriterPrimitives::s_TypeRecord, &Object::s_TypeRecord, "WriterPrimitives",
                                        kWriterPrimitivesClassID, &ProduceObjectOfClass<WriterPrimitives>, sizeof(WriterPrimitives),
                                        false));
    registry.RegisterType(MakeClassDesc(&WriterContainers::s_TypeRecord, &Object::s_TypeRecord, "WriterContainers",
                                        kWriterContainersClassID, &ProduceObjectOfClass<WriterContainers>, sizeof(WriterContainers),
                                        false));
    registry.RegisterType(MakeClassDesc(&WriterLink::s_TypeRecord, &Object::s_TypeRecord, "WriterLink", kWriterLinkClassID,
                                        &ProduceObjectOfClass<WriterLink>, sizeof(WriterLink), false));
    registry.RegisterType(MakeClassDesc(&WriterLinkExtended::s_TypeRecord, &Object::s_TypeRecord, "WriterLinkExtended",
                                        kWriterLinkExtendedClassID, &ProduceObjectOfClass<WriterLinkExtended>, sizeof(WriterLinkExtended),
                                        false));
    registry.RegisterType(MakeClassDesc(&WriterColors::s_TypeRecord, &Object::s_TypeRecord, "WriterColors", kWriterColorsClassID,
                                        &ProduceObjectOfClass<WriterColors>, sizeof(WriterColors), false));
}

// Made through the class factory and registered under a run-time instance ID; deleted with
// the holder.
template<class T>
class ProducedObject
{
public:
    // The cast is unchecked; it holds because the record passed to the factory is T's own.
    ProducedObject() : m_Object(static_cast<T*>(ProduceObject(nullptr, &T::s_TypeRecord, 0, kMemDefault, CreationMode::kRegister))) {}
    // Objects from the factory go back through Object::Delete, not a plain delete. A null result
    // of the factory is skipped.
    ~ProducedObject()
    {
        if (m_Object != nullptr)
            Object::Delete(m_Object);
    }
    // A copy would delete the same object a second time. Declaring these also suppresses the
    // implicit moves, so a holder stays where it was made.
    ProducedObject(const ProducedObject&) = delete;
    ProducedObject& operator=(const ProducedObject&) = delete;

    // Neither operator tests for null; use Get when creation may have failed. A const holder still
    // gives write access to its object.
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    T* Get() const { return m_Object; }

private:
    // Owned by this holder; a pointer obtained through Get must not be used after the holder is
    // gone.
    T* m_Object;
};
} // namespace morix::test
