#pragma once
// Test classes for asset-file reading: AssetProbe carries one field of every primitive,
// a string, arrays, a nested struct and an array of structs; AssetProbeV2 is a later
// version of it (fields reordered, removed, added, widened and converted); AssetRowsObject
// wraps the layout rows whose byte images are known in both byte orders. Each class runs
// its routine for every transfer kind. RegisterAssetTestClasses adds them to the process's
// class registry once.
//
// Class IDs stay below 32768 because files before format version 16 store an object's
// class as 16 bits.

#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Tools/TestSupport/LayoutImages.h"

namespace morix::test
{
constexpr int32_t kAssetProbeClassID = 30301;
constexpr int32_t kAssetProbeV2ClassID = 30302;
constexpr int32_t kAssetRowsClassID = 30303;
// A class ID no class claims: its objects have no factory.
constexpr int32_t kUnclaimedClassID = 30399;

struct AssetInner
{
    int32_t count = 0;
    float weight = 0;

    static const char* GetTypeString() { return "AssetInner"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(weight, "m_Weight");
    }
};

// The later layout of AssetInner: fields swapped, the count widened, one field added.
struct AssetInnerV2
{
    float weight = 0;
    int64_t count = 0;
    int32_t extra = 5;

    static const char* GetTypeString() { return "AssetInner"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(weight, "m_Weight");
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(extra, "m_Extra");
    }
};

// Counts the layout descriptions made of the test classes (one per comparison).
inline int s_AssetLayoutBuilds = 0;

// The engine's entries, the type-tree build's counted.
#define MORIX_ASSET_TEST_TRANSFER_ENTRY(context, Kind, Declaration, Entry)                                                                 \
    void VirtualTransfer(::morix::Kind& transfer) override                                                                                 \
    {                                                                                                                                      \
        if constexpr (std::is_same_v<::morix::Kind, ::morix::TypeTreeBuildTransfer>)                                                       \
            ++s_AssetLayoutBuilds;                                                                                                         \
        ::morix::Entry(*this, transfer);                                                                                                   \
    }
#define MORIX_ASSET_TEST_CLASS_BODY(Name)                                                                                                  \
public:                                                                                                                                    \
    explicit Name(MemoryLabel label = kMemBaseObject) : Object(label) {}                                                                   \
    static TypeRecord s_TypeRecord;                                                                                                        \
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                                                             \
    MORIX_TRANSFER_KINDS(MORIX_ASSET_TEST_TRANSFER_ENTRY, )

class AssetProbe : public Object
{
    MORIX_ASSET_TEST_CLASS_BODY(AssetProbe)

    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Tiny, "m_Tiny");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_Char, "m_Char");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_ULong, "m_ULong");
        transfer.Transfer(m_Single, "m_Single");
        transfer.Transfer(m_Real, "m_Real");
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Inners, "m_Inners");
        transfer.Transfer(m_Names, "m_Names");
    }

    bool m_Flag = false;
    int8_t m_Tiny = 0;
    uint8_t m_Byte = 0;
    char m_Char = 0;
    int16_t m_Short = 0;
    uint16_t m_UShort = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt = 0;
    int64_t m_Long = 0;
    uint64_t m_ULong = 0;
    float m_Single = 0;
    double m_Real = 0;
    String m_Text;
    dynamic_array<int32_t> m_Values;
    AssetInner m_Inner;
    dynamic_array<AssetInner> m_Inners;
    dynamic_array<String> m_Names;
};

class AssetProbeV2 : public Object
{
    MORIX_ASSET_TEST_CLASS_BODY(AssetProbeV2)

    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Align();
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_ULong, "m_ULong");
        transfer.Transfer(m_Single, "m_Single");
        transfer.Transfer(m_Real, "m_Real");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Inners, "m_Inners");
        transfer.Transfer(m_Names, "m_Names");
    }

    String m_Text;
    bool m_Flag = false;
    uint8_t m_Byte = 0;
    int16_t m_Short = 0;
    int32_t m_UShort = 0; // was UInt16
    float m_Int = 0;      // was int
    int32_t m_Added = 77; // not stored by the first layout
    uint32_t m_UInt = 0;
    int64_t m_Long = 0;
    uint64_t m_ULong = 0;
    double m_Single = 0; // was float
    double m_Real = 0;
    dynamic_array<int32_t> m_Values;
    AssetInnerV2 m_Inner;
    dynamic_array<AssetInnerV2> m_Inners;
    dynamic_array<String> m_Names;
};

class AssetRowsObject : public Object
{
    MORIX_ASSET_TEST_CLASS_BODY(AssetRowsObject)

    template<class T>
    void Transfer(T& transfer)
    {
        m_Rows.Transfer(transfer);
    }

    LayoutRows m_Rows;
};
#undef MORIX_ASSET_TEST_CLASS_BODY
#undef MORIX_ASSET_TEST_TRANSFER_ENTRY

inline TypeRecord AssetProbe::s_TypeRecord;
inline TypeRecord AssetProbeV2::s_TypeRecord;
inline TypeRecord AssetRowsObject::s_TypeRecord;

template<class T>
Object* ProduceAssetTestObject(MemoryLabel label, CreationMode mode)
{
    return ProduceObjectOfClass<T>(label, mode);
}

// Once per process: the classes and the tolerant read's conversions.
inline void RegisterAssetTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    TypeRegistry& registry = GetTypeRegistry();
    struct Row
    {
        TypeRecord* record;
        const char* name;
        int32_t classID;
        ObjectFactory factory;
        int32_t size;
    };
    const Row rows[] = {
        {&AssetProbe::s_TypeRecord, "AssetProbe", kAssetProbeClassID, &ProduceAssetTestObject<AssetProbe>, int32_t(sizeof(AssetProbe))},
        {&AssetProbeV2::s_TypeRecord, "AssetProbeV2", kAssetProbeV2ClassID, &ProduceAssetTestObject<AssetProbeV2>,
         int32_t(sizeof(AssetProbeV2))},
        {&AssetRowsObject::s_TypeRecord, "AssetRowsObject", kAssetRowsClassID, &ProduceAssetTestObject<AssetRowsObject>,
         int32_t(sizeof(AssetRowsObject))},
    };
    for (const Row& row : rows)
    {
        TypeRegistrationDesc desc;
        desc.type = row.record;
        desc.init.base = &Object::s_TypeRecord;
        desc.init.factory = row.factory;
        desc.init.className = row.name;
        desc.init.classID = row.classID;
        desc.init.size = row.size;
        registry.RegisterType(desc);
    }
    // Type indices are left to whoever numbers the registry: the reader needs records and
    // factories only, and renumbering here would move indices other tests have resolved.
    RegisterTypeConversions();
}

inline void FillProbe(AssetProbe& probe)
{
    probe.m_Flag = true;
    probe.m_Tiny = -7;
    probe.m_Byte = 200;
    probe.m_Char = 'Q';
    probe.m_Short = -1234;
    probe.m_UShort = 60000;
    probe.m_Int = -123456789;
    probe.m_UInt = 0xCAFEBABE;
    probe.m_Long = -9876543210123LL;
    probe.m_ULong = 0xFEDCBA9876543210ull;
    probe.m_Single = 2.5f;
    probe.m_Real = -0.125;
    probe.m_Text = "a text longer than fifteen characters";
    for (int32_t value : {3, -1, 42, 7})
        probe.m_Values.push_back(value);
    probe.m_Inner = AssetInner{11, 0.5f};
    probe.m_Inners.push_back(AssetInner{1, 1.5f});
    probe.m_Inners.push_back(AssetInner{-2, 2.5f});
    probe.m_Inners.push_back(AssetInner{3, -3.5f});
    probe.m_Names.push_back(String("first"));
    probe.m_Names.push_back(String(""));
    probe.m_Names.push_back(String("third name"));
}
} // namespace morix::test
