/*
 * Checks that an object class's single Transfer template serves writing, reading, type tree
 * building, tolerant reading, reference remapping and JSON, reached through the virtual entries
 * that the declaration macros add. The first group uses three registered classes, a base and two
 * derived from it, whose objects the fixture makes and deletes; it compares bytes, trees and
 * reference IDs. The second group takes two probe classes that count their runs and drives them
 * through the table of transfer kinds, with a KindRun specialisation saying how each is set up.
 * Registration has to come before the fixture makes objects.
 */
#include "Runtime/Serialization/TransferDeclaration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kDeclaredBaseClassID = 98101;
constexpr int32_t kDeclaredDerivedClassID = 98102;
constexpr int32_t kUndeclaredDerivedClassID = 98103;

// A base with fields of its own and a class derived from it, both declared with the macros
// the engine classes use.
class DeclaredBase : public Object
{
public:
    explicit DeclaredBase(MemoryLabel label) : Object(label) {}
    // Each class has a record of its own. The redeclaration in a derived class hides the base's,
    // so T::s_TypeRecord in the fixture's Make names the record of exactly T, and GetTypeRecord
    // gives the same one for an object seen through a base pointer.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_BaseValue = 0;
    PPtr<Object> m_Owner;
};

class DeclaredDerived : public DeclaredBase
{
public:
    explicit DeclaredDerived(MemoryLabel label) : DeclaredBase(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Needed again although the base has it: without entries of its own this class would run the
    // base's, and its three fields would be left out.
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_Weight = 0;
    dynamic_array<PPtr<DeclaredDerived>> m_Links;
    String m_Label;
};

// Adds no fields, so it declares no entries: its objects run the base's.
class UndeclaredDerived : public DeclaredBase
{
public:
    explicit UndeclaredDerived(MemoryLabel label) : DeclaredBase(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// Each routine passes on to its parent's first, so base fields come first in the stream and in the
// type tree. Changing the order of the calls changes the stored layout.
template<class TransferFunction>
void DeclaredBase::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
    transfer.Transfer(m_BaseValue, "m_BaseValue");
    // The two flags travel with the reference: the tree test finds them on the node and the remap
    // test gets them at the visit.
    transfer.Transfer(m_Owner, "m_Owner", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(DeclaredBase)

template<class TransferFunction>
void DeclaredDerived::Transfer(TransferFunction& transfer)
{
    DeclaredBase::Transfer(transfer);
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Links, "m_Links", kMetaFlagCollectedReference);
    transfer.Transfer(m_Label, "m_Label");
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(DeclaredDerived)

// An older stored layout of DeclaredDerived: the label first, no m_Weight, an extra field,
// the base's value last.
struct OlderDerivedLayout
{
    String m_Label;
    // Has no counterpart in the class, so the tolerant read has to step over its 4 bytes to reach
    // m_Owner.
    int32_t m_Retired = 0;
    PPtr<Object> m_Owner;
    dynamic_array<PPtr<DeclaredDerived>> m_Links;
    int32_t m_BaseValue = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_Retired, "m_Retired");
        transfer.Transfer(m_Owner, "m_Owner", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        transfer.Transfer(m_Links, "m_Links", kMetaFlagCollectedReference);
        transfer.Transfer(m_BaseValue, "m_BaseValue");
    }
};

template<class T>
Object* ProduceDeclared(MemoryLabel label, CreationMode mode)
{
    return ProduceObjectOfClass<T>(label, mode);
}

void RegisterDeclaredClasses()
{
    // A suite's set-up can run more than once in a process, for example when the tests are
    // repeated; the flag keeps the classes from being registered again.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(test::MakeClassDesc(&DeclaredBase::s_TypeRecord, &Object::s_TypeRecord, "DeclaredBase", kDeclaredBaseClassID,
                                              &ProduceDeclared<DeclaredBase>, -1, false));
    registry.RegisterType(test::MakeClassDesc(&DeclaredDerived::s_TypeRecord, &DeclaredBase::s_TypeRecord, "DeclaredDerived",
                                              kDeclaredDerivedClassID, &ProduceDeclared<DeclaredDerived>, -1, false));
    registry.RegisterType(test::MakeClassDesc(&UndeclaredDerived::s_TypeRecord, &DeclaredBase::s_TypeRecord, "UndeclaredDerived",
                                              kUndeclaredDerivedClassID, &ProduceDeclared<UndeclaredDerived>, -1, false));
    // Comes last, when the three classes are all in the registry; indices assigned earlier would
    // not cover them.
    registry.AssignTypeIndices();
}

using test::ReadObjectBytes;
using test::StoredLayoutImage;
using test::WriteObjectBytes;

// Appends the value's bytes in the machine's own order. Callers spell out T because a bare literal
// would be deduced as int: Append(expected, 0) would add 4 bytes where the reference's second part
// needs 8.
template<class T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

using test::RecordingRemap;

// Keeps a list of the objects a test makes, so that they are deleted even when an assertion ends
// the test early.
class TransferDeclarationTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterDeclaredClasses(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::DeleteWithoutStore(object);
    }

    template<class T>
    T* Make()
    {
        // The cast below is valid because the registry makes the object with the function
        // registered for this record, which builds a T. T therefore has to be one of the
        // registered classes.
        Object* object = ProduceObject(nullptr, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        m_Made.push_back(object);
        return static_cast<T*>(object);
    }

    std::vector<Object*> m_Made;
};

TEST_F(TransferDeclarationTest, BinaryStreamHoldsBaseFieldsFirstAndReadsBack)
{
    DeclaredDerived* source = Make<DeclaredDerived>();
    DeclaredBase* owner = Make<DeclaredBase>();
    DeclaredDerived* link = Make<DeclaredDerived>();
    source->m_BaseValue = -77;
    source->m_Owner = owner;
    source->m_Weight = 2.5f;
    source->m_Links.push_back(PPtr<DeclaredDerived>(link));
    source->m_Label = "hi";

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*source);
    // Built up by hand: 4 bytes of value, 12 of owner, 4 of weight, a count of 4, one link of 12,
    // a length of 4 and the label's 2 characters with 2 bytes of padding, 44 in all. Each
    // reference is the instance ID in 4 bytes and a zero in 8.
    std::vector<uint8_t> expected;
    Append<int32_t>(expected, -77);
    Append<int32_t>(expected, owner->GetInstanceID());
    Append<int64_t>(expected, 0);
    Append<float>(expected, 2.5f);
    Append<int32_t>(expected, 1);
    Append<int32_t>(expected, link->GetInstanceID());
    Append<int64_t>(expected, 0);
    Append<int32_t>(expected, 2);
    expected.push_back('h');
    expected.push_back('i');
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    DeclaredDerived* copy = Make<DeclaredDerived>();
    // Reading all 44 bytes back shows that read and write agree on the padding as well.
    EXPECT_EQ(ReadObjectBytes(bytes, *copy), bytes.size());
    EXPECT_EQ(copy->m_BaseValue, -77);
    EXPECT_EQ(copy->m_Owner.GetInstanceID(), owner->GetInstanceID());
    EXPECT_EQ(copy->m_Weight, 2.5f);
    ASSERT_EQ(copy->m_Links.size(), 1u);
    EXPECT_EQ(copy->m_Links[0].GetInstanceID(), link->GetInstanceID());
    EXPECT_STREQ(copy->m_Label.c_str(), "hi");

    // The base's own entry moves only its fields.
    DeclaredBase* base = Make<DeclaredBase>();
    base->m_BaseValue = 9;
    // 4 bytes of m_BaseValue and 12 of m_Owner; a derived field would make it longer.
    EXPECT_EQ(WriteObjectBytes(*base).size(), 16u);
}

TEST_F(TransferDeclarationTest, TypeTreeRootIsBaseTypedWithTheObjectsClassName)
{
    struct Case
    {
        Object* object;
        const char* typeName;
        std::vector<std::string> fields;
    };
    // UndeclaredDerived is the case to watch: the base's entry runs, so the root's name can't come
    // from the routine that ran and has to be taken from the object's own type record.
    const Case cases[] = {
        {Make<DeclaredBase>(), "DeclaredBase", {"m_BaseValue", "m_Owner"}},
        {Make<DeclaredDerived>(), "DeclaredDerived", {"m_BaseValue", "m_Owner", "m_Weight", "m_Links", "m_Label"}},
        // Described by the base's entry, under its own name.
        {Make<UndeclaredDerived>(), "UndeclaredDerived", {"m_BaseValue", "m_Owner"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.typeName);
        TypeTree tree;
        GenerateTypeTree(*entry.object, tree, kTransferOptionNone);
        const TypeTreeCursor root = tree.Root();
        EXPECT_STREQ(root.FieldName(), "Base");
        EXPECT_STREQ(root.TypeName(), entry.typeName);
        std::vector<std::string> fields;
        for (TypeTreeCursor child = root.FirstChild(); child.IsValid(); child = child.NextSibling())
            fields.emplace_back(child.FieldName());
        EXPECT_EQ(fields, entry.fields);
        const TypeTreeCursor owner = root.FindByPath("m_Owner");
        EXPECT_STREQ(owner.TypeName(), "PPtr<Object>");
        EXPECT_EQ(owner.Node().metaFlags, 0x41u);
        if (entry.fields.size() > 2)
        {
            EXPECT_STREQ(root.FindByPath("m_Links").ArrayData().TypeName(), "PPtr<DeclaredDerived>");
        }
    }
}

TEST_F(TransferDeclarationTest, TolerantReadFollowsTheStoredLayout)
{
    DeclaredBase* owner = Make<DeclaredBase>();
    DeclaredDerived* link = Make<DeclaredDerived>();
    OlderDerivedLayout older;
    older.m_Label = "older label, longer than fifteen";
    older.m_Retired = 1234;
    older.m_Owner = owner;
    older.m_Links.push_back(PPtr<DeclaredDerived>(link));
    older.m_Links.push_back(PPtr<DeclaredDerived>());
    older.m_BaseValue = 31;

    // The references below point into this image, so it has to stay alive through the read.
    const StoredLayoutImage stored(older, "DeclaredDerived");
    const TypeTree& tree = stored.tree;
    const dynamic_array<uint8_t>& bytes = stored.bytes;

    DeclaredDerived* target = Make<DeclaredDerived>();
    // Not the default, so that keeping the value can be told apart from resetting it to 0.
    target->m_Weight = 7.0f;
    MemoryStreamCacheReader cache(bytes);
    bool outOfBounds = true;
    ReadObjectWithTypeTree(*target, cache, 0, bytes.size(), tree.Root(), kTransferOptionNone, &outOfBounds);
    EXPECT_FALSE(outOfBounds);
    EXPECT_EQ(target->m_BaseValue, 31);
    EXPECT_EQ(target->m_Owner.GetInstanceID(), owner->GetInstanceID());
    EXPECT_EQ(target->m_Weight, 7.0f) << "a field the stored layout lacks keeps its value";
    ASSERT_EQ(target->m_Links.size(), 2u);
    EXPECT_EQ(target->m_Links[0].GetInstanceID(), link->GetInstanceID());
    EXPECT_EQ(target->m_Links[1].GetInstanceID(), 0);
    EXPECT_STREQ(target->m_Label.c_str(), "older label, longer than fifteen");

    // The layout the class describes now is not the stored one, so the plain read must not be used.
    EXPECT_FALSE(StoredLayoutEqualsCurrent(*target, tree.Root(), kTransferOptionNone));
    // The tree generated from the object itself is the counter-check: it has to compare equal, or
    // the refusal above would prove nothing.
    TypeTree current;
    GenerateTypeTree(*target, current, kTransferOptionNone);
    EXPECT_TRUE(StoredLayoutEqualsCurrent(*target, current.Root(), kTransferOptionNone));
}

// The base's value stored under an old name.
struct RenamedBaseLayout
{
    int32_t m_OldValue = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OldValue, "m_OldValue");
    }
};

TEST_F(TransferDeclarationTest, TolerantReadLooksOldNamesUpUnderTheObjectsClass)
{
    // Registered under the class name of the object being read, while the field belongs to the
    // base. The lookup has to use the object's class and not the class that declares the field, or
    // the first case would miss.
    RegisterFieldRename("UndeclaredDerived", "m_OldValue", "m_BaseValue");
    RenamedBaseLayout renamed;
    renamed.m_OldValue = 404;
    const StoredLayoutImage stored(renamed, "UndeclaredDerived");
    const TypeTree& tree = stored.tree;
    const dynamic_array<uint8_t>& bytes = stored.bytes;
    struct Case
    {
        DeclaredBase* object;
        int32_t expected;
    };
    // The rename was registered for the derived class only.
    const Case cases[] = {{Make<UndeclaredDerived>(), 404}, {Make<DeclaredBase>(), -1}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.object->GetTypeRecord()->className);
        // Neither the stored 404 nor the default 0, so a field left alone can be recognised.
        entry.object->m_BaseValue = -1;
        MemoryStreamCacheReader cache(bytes);
        ReadObjectWithTypeTree(*entry.object, cache, 0, bytes.size(), tree.Root(), kTransferOptionNone);
        EXPECT_EQ(entry.object->m_BaseValue, entry.expected);
    }
}

TEST_F(TransferDeclarationTest, RemapReachesBaseAndDerivedReferences)
{
    DeclaredDerived* holder = Make<DeclaredDerived>();
    DeclaredBase* oldOwner = Make<DeclaredBase>();
    DeclaredBase* newOwner = Make<DeclaredBase>();
    DeclaredDerived* oldLink = Make<DeclaredDerived>();
    DeclaredDerived* newLink = Make<DeclaredDerived>();
    DeclaredBase* notALink = Make<DeclaredBase>();
    holder->m_Owner = oldOwner;
    // The same link is added twice and a null one after it, to show that a visit is made for each
    // element, without merging duplicates or passing over null.
    holder->m_Links.push_back(PPtr<DeclaredDerived>(oldLink));
    holder->m_Links.push_back(PPtr<DeclaredDerived>(oldLink));
    holder->m_Links.push_back(PPtr<DeclaredDerived>());

    RecordingRemap remap;
    remap.mapping = {{oldOwner->GetInstanceID(), newOwner->GetInstanceID()}, {oldLink->GetInstanceID(), newLink->GetInstanceID()}};
    {
        // The last argument says whether answers are stored. With false the remap is only asked,
        // so holder is still in its first state for the applying run below.
        PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
        holder->VirtualTransfer(transfer);
        constexpr TransferMetaFlags kOwner = kMetaFlagCollectedReference | kMetaFlagHiddenPart;
        constexpr TransferMetaFlags kLink = kMetaFlagCollectedReference;
        const std::vector<std::pair<InstanceID, TransferMetaFlags>> expected = {// clang-format off
            {oldOwner->GetInstanceID(), kOwner}, {oldLink->GetInstanceID(), kLink}, {oldLink->GetInstanceID(), kLink}, {0, kLink}};
        // clang-format on
        EXPECT_EQ(remap.visits, expected);
        EXPECT_EQ(holder->m_Owner.GetInstanceID(), oldOwner->GetInstanceID()) << "nothing is stored without applying";
        // A depth of 1 after the whole object shows that flags added for a field were taken off
        // again and can't leak into the next.
        EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    }

    // Applied: the answers are stored where they name an object of the reference's class.
    remap.visits.clear();
    // Gives null an answer of the wrong class. The third link may hold only a DeclaredDerived, so
    // the ID of a DeclaredBase is turned down and the link stays 0.
    remap.mapping.push_back({0, notALink->GetInstanceID()});
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    holder->VirtualTransfer(transfer);
    EXPECT_EQ(holder->m_Owner.GetInstanceID(), newOwner->GetInstanceID());
    EXPECT_EQ(holder->m_Links[0].GetInstanceID(), newLink->GetInstanceID());
    EXPECT_EQ(holder->m_Links[1].GetInstanceID(), newLink->GetInstanceID());
    EXPECT_EQ(holder->m_Links[2].GetInstanceID(), 0) << "a DeclaredBase is no DeclaredDerived";
}

// Runs of a probe's routine, by the kind it ran with.
template<class Kind>
int s_KindProbeRuns = 0;
// Counted beside the per-kind number because that one can't see a run with another kind; both
// rising by 1 rules out a second run of any sort.
int s_KindProbeRunsOfAnyKind = 0;

template<class TransferFunction>
void CountKindProbeRun()
{
    ++s_KindProbeRuns<TransferFunction>;
    ++s_KindProbeRunsOfAnyKind;
}

const TypeRecord* KindProbeRecord()
{
    // Made once, on first use, and shared by both probe classes. Only the class name is filled in;
    // it's what the type tree root and the rename lookup go by.
    static const TypeRecord record = [] {
        TypeRecord made;
        made.className = "KindProbe";
        return made;
    }();
    return &record;
}

// One field, entries declared and defined out of line with the macros the engine classes use.
class KindProbe : public Object
{
public:
    KindProbe() : Object(kMemBaseObject) {}
    const TypeRecord* GetTypeRecord() const override { return KindProbeRecord(); }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_Value = 0;
};

template<class TransferFunction>
void KindProbe::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
    CountKindProbeRun<TransferFunction>();
    transfer.Transfer(m_Value, "m_Value");
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(KindProbe)

// The same with the entries defined in the class body.
class InClassKindProbe : public Object
{
public:
    InClassKindProbe() : Object(kMemBaseObject) {}
    const TypeRecord* GetTypeRecord() const override { return KindProbeRecord(); }

    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Object::Transfer(transfer);
        CountKindProbeRun<TransferFunction>();
        transfer.Transfer(m_Value, "m_Value");
    }

    int32_t m_Value = 0;
};

// The object's entry for the transfer's kind, called through Object, runs the routine once,
// with that kind.
template<class Kind>
void ExpectEntryRunsRoutineOnce(Object& object, Kind& transfer)
{
    // The counters are never reset, as they grow over both probe classes, so the check is on the
    // difference.
    const int runsBefore = s_KindProbeRuns<Kind>;
    const int anyBefore = s_KindProbeRunsOfAnyKind;
    object.VirtualTransfer(transfer);
    EXPECT_EQ(s_KindProbeRuns<Kind>, runsBefore + 1);
    EXPECT_EQ(s_KindProbeRunsOfAnyKind, anyBefore + 1);
}

// Four different bytes, so the order shows: little-endian it's stored as 4, 3, 2, 1. In decimal
// it's 16909060, the number in the JSON cases: 1 * 16777216 + 2 * 65536 + 3 * 256 + 4.
constexpr int32_t kKindProbeValue = 0x01020304;

// How the test runs each kind over a probe and what the kind must have done.
template<class Kind>
struct KindRun
{
    // The condition depends on Kind, so it's checked only when this general template is
    // instantiated, which happens for a kind with no specialisation below. A plain false could
    // fail the build on its own.
    static_assert(sizeof(Kind) == 0, "a new transfer kind: say here how the test runs it and what it does");
};

// Specialisations have to be declared before RunEveryKindOfTheTable is instantiated. Each has a
// Run that takes the probe as a template argument, so both probe classes go through the same
// check.
template<>
struct KindRun<BinaryWriteTransfer>
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        probe.m_Value = kKindProbeValue;
        dynamic_array<uint8_t> bytes;
        MemoryStreamCacheWriter cache(bytes);
        BinaryWriteTransfer transfer;
        transfer.GetCacheWriter().InitWrite(cache);
        ExpectEntryRunsRoutineOnce(probe, transfer);
        transfer.GetCacheWriter().CompleteWriting();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{4, 3, 2, 1}));
    }
};

// Shared by the two binary reads. The same value is laid out as 1, 2, 3, 4 for the swapping one
// and as 4, 3, 2, 1 for the other, so reading with the wrong order gives 0x04030201.
template<bool kSwapBytes>
struct BinaryReadKindRun
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        dynamic_array<uint8_t> bytes;
        for (uint8_t byte : kSwapBytes ? std::vector<uint8_t>{1, 2, 3, 4} : std::vector<uint8_t>{4, 3, 2, 1})
            bytes.push_back(byte);
        MemoryStreamCacheReader cache(bytes);
        BasicBinaryReadTransfer<kSwapBytes> transfer;
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        ExpectEntryRunsRoutineOnce(probe, transfer);
        EXPECT_EQ(transfer.GetCacheReader().EndReading(), 4u);
        EXPECT_EQ(probe.m_Value, kKindProbeValue);
    }
};
template<>
struct KindRun<BinaryReadTransfer> : BinaryReadKindRun<false>
{
};
template<>
struct KindRun<SwappedBinaryReadTransfer> : BinaryReadKindRun<true>
{
};

template<>
struct KindRun<PPtrRemapTransfer>
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        test::RecordingRemap remap;
        PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
        ExpectEntryRunsRoutineOnce(probe, transfer);
        EXPECT_TRUE(remap.visits.empty()) << "the probe holds no references";
    }
};

template<>
struct KindRun<TypeTreeBuildTransfer>
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        TypeTree tree;
        TypeTreeBuildTransfer transfer(tree);
        ExpectEntryRunsRoutineOnce(probe, transfer);
        EXPECT_STREQ(tree.Root().FieldName(), "Base");
        EXPECT_STREQ(tree.Root().TypeName(), "KindProbe");
        EXPECT_STREQ(tree.Root().FirstChild().FieldName(), "m_Value");
    }
};

// The probe's field stored second and under an old name: only a read that walks the stored
// root and looks names up under the object's own class finds it.
struct OldKindProbeLayout
{
    // Sits at offset 0, where a read that ignored the stored layout would take its 4 bytes as
    // m_Value and give 7.
    int32_t m_Dropped = 7;
    int32_t m_OldValue = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Dropped, "m_Dropped");
        transfer.Transfer(m_OldValue, "m_OldValue");
    }
};

template<>
struct KindRun<TypeTreeReadTransfer>
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        // Runs for each probe class, so the same rename is registered more than once and
        // registration has to accept a repeat.
        RegisterFieldRename("KindProbe", "m_OldValue", "m_Value");
        OldKindProbeLayout old;
        old.m_OldValue = kKindProbeValue;
        const StoredLayoutImage stored(old, "KindProbe");
        MemoryStreamCacheReader cache(stored.bytes);
        TypeTreeReadTransfer transfer(stored.tree.Root(), 0, stored.bytes.size(), kTransferOptionNone, kMemBaseObject);
        transfer.GetCacheReader().InitRead(cache, 0, stored.bytes.size());
        ExpectEntryRunsRoutineOnce(probe, transfer);
        EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
        EXPECT_EQ(probe.m_Value, kKindProbeValue);
    }
};

template<>
struct KindRun<JsonWriteTransfer>
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        probe.m_Value = kKindProbeValue;
        JsonWriteTransfer transfer;
        ExpectEntryRunsRoutineOnce(probe, transfer);
        String text;
        transfer.OutputToString(text, false);
        EXPECT_STREQ(text.c_str(), R"({"m_Value":16909060})");
    }
};

// The member under an old name: the read looks names up under the object's class too.
template<>
struct KindRun<JsonReadTransfer>
{
    template<class Probe>
    static void Run(Probe& probe)
    {
        RegisterFieldRename("KindProbe", "m_OldValue", "m_Value");
        // The unknown m_Dropped comes first here too and has to be passed over.
        JsonReadTransfer transfer(R"({"m_Dropped":7,"m_OldValue":16909060})");
        ExpectEntryRunsRoutineOnce(probe, transfer);
        EXPECT_EQ(probe.m_Value, kKindProbeValue);
    }
};

template<class Probe>
void RunEveryKindOfTheTable(){
// Expanded once for each row of the kinds' table; it uses only the row's kind and leaves the other
// parameters alone. The braces give each kind a fresh probe with m_Value at 0, so that a value
// written for one kind can't satisfy the read of another.
#define MORIX_RUN_TRANSFER_KIND(context, Kind, Declaration, Entry)                                                                         \
    {                                                                                                                                      \
        SCOPED_TRACE(#Kind);                                                                                                               \
        Probe probe;                                                                                                                       \
        KindRun<::morix::Kind>::Run(probe);                                                                                                \
    }
    MORIX_TRANSFER_KINDS(MORIX_RUN_TRANSFER_KIND, )
#undef MORIX_RUN_TRANSFER_KIND
}

// Every kind of the kinds' table reaches, through Object's entry for it, the routine of a
// class declared with the macros, in both forms; a kind added to the table fails to build
// here until the test knows how to run it.
TEST(TransferKinds, EveryKindOfTheTableRunsTheRoutineOfAClassDeclaredWithTheMacros)
{
    RunEveryKindOfTheTable<KindProbe>();
    RunEveryKindOfTheTable<InClassKindProbe>();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
