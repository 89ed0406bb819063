/*
 * Checks how a PPtr travels through the binary transfers: 12 bytes, a 4-byte file ID followed by
 * an 8-byte path ID. Holder and ShapesHolder pass their fields to a transfer; Write and Read run
 * that transfer over a memory buffer, and Decode picks the raw bytes apart. With the file-local
 * option, the values are translated by hook functions that stand for an object store and note how
 * they were called in two globals. The hooks are process-wide state, so the fixture clears them
 * after each test.
 */
#include "Runtime/Serialization/ObjectReferenceTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The address of the function-local record serves as the identity of the class. OtherTarget has a
// record of its own, so comparing pointers tells which of the two a reference was declared with.
struct FixtureTarget
{
    static const TypeRecord* GetStaticTypeRecord()
    {
        static const TypeRecord record;
        return &record;
    }
};

struct Holder
{
    PPtr<FixtureTarget> m_Target;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Target, "m_Target");
    }
};

// CompleteWriting has to come before the bytes are used, as it ends the writing that InitWrite
// began on the cache.
dynamic_array<uint8_t> Write(Holder& holder, uint32_t flags)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(static_cast<TransferOptionFlags>(flags));
    transfer.GetCacheWriter().InitWrite(cache);
    holder.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// The reader is a template parameter so that the same steps can run with the byte-swapping
// transfer.
template<class ReadTransfer = BinaryReadTransfer>
InstanceID Read(const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    Holder holder;
    // -999 is an ID no test stores. A transfer that left the field untouched would return it
    // instead of passing for a correct 0.
    holder.m_Target.SetInstanceID(-999);
    MemoryStreamCacheReader cache(bytes);
    ReadTransfer transfer(static_cast<TransferOptionFlags>(flags));
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    holder.Transfer(transfer);
    // The end position shows that the whole reference was consumed: 4 + 8 = 12 bytes, whatever the
    // ID was translated to.
    EXPECT_EQ(transfer.GetCacheReader().EndReading(), 12u);
    return holder.m_Target.GetInstanceID();
}

// Reads the two parts in host byte order at offsets 0 and 4. They are copied one by one because
// the stored form has no padding between the 4-byte and the 8-byte part, which a struct in memory
// may have. With any other size the copy is skipped, so a failed expectation does not read past
// the buffer.
LocalReference Decode(const dynamic_array<uint8_t>& bytes)
{
    LocalReference reference;
    EXPECT_EQ(bytes.size(), 12u);
    if (bytes.size() == 12)
    {
        std::memcpy(&reference.m_FileID, bytes.data(), 4);
        std::memcpy(&reference.m_PathID, bytes.data() + 4, 8);
    }
    return reference;
}

// A store that knows instance ID 42 as {file 3, path 0x1122334455}.
bool g_LastLocked = false;
bool StoreToFile(InstanceID instanceID, LocalReference& reference)
{
    if (instanceID != 42)
        return false;
    reference.m_FileID = 3;
    reference.m_PathID = 0x1122334455;
    return true;
}
// Shared by both lookups; the flag tells the test which of them ran last. Every pair except the
// known one gives 0, so {0, 0} reads as no object.
InstanceID StoreToInstanceWith(const LocalReference& reference, bool lockedLookup)
{
    g_LastLocked = lockedLookup;
    return reference.m_FileID == 3 && reference.m_PathID == 0x1122334455 ? 42 : 0;
}

// The fields the locked lookups named, in the order of the reads.
std::vector<std::pair<std::string, const TypeRecord*>> g_NamedFields;

InstanceID StoreToInstance(const LocalReference& reference) { return StoreToInstanceWith(reference, false); }
InstanceID StoreToInstanceLocked(const LocalReference& reference, const StoredReferenceField* field)
{
    // A null field or a null name is recorded as "(none)", so a lookup without field information
    // shows up as a mismatch in the list and not as a crash.
    g_NamedFields.emplace_back(field != nullptr && field->name != nullptr ? field->name : "(none)",
                               field != nullptr ? field->expectedType : nullptr);
    return StoreToInstanceWith(reference, true);
}

struct OtherTarget
{
    static const TypeRecord* GetStaticTypeRecord()
    {
        static const TypeRecord record;
        return &record;
    }
};

struct NestedHolder
{
    PPtr<OtherTarget> m_Inner;

    static const char* GetTypeString() { return "NestedHolder"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Inner, "m_Inner");
    }
};

// A reference of each shape a class stores: a field, the elements of an array and a field of a
// struct, after fields of other kinds.
struct ShapesHolder
{
    PPtr<FixtureTarget> m_Target;
    float m_Scale = 0;
    dynamic_array<PPtr<FixtureTarget>> m_List;
    NestedHolder m_Nested;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_List, "m_List");
        transfer.Transfer(m_Nested, "m_Nested");
    }
};

class ObjectReferenceTransferTest : public testing::Test
{
protected:
    // The hooks point at objects of single tests, and the test without a store depends on none
    // being set.
    void TearDown() override { SetObjectStoreHooks(nullptr); }
};

TEST_F(ObjectReferenceTransferTest, WithoutFileLocalOptionTheInstanceIDTravelsWithPathZero)
{
    // Covers none, a positive, a negative and a nearly maximal ID. For -7 the file ID part holds
    // -7 and the path ID stays 0, so the sign must survive the 4-byte field.
    for (InstanceID id : {0, 42, -7, 0x7FFFFFFE})
    {
        SCOPED_TRACE(id);
        Holder holder;
        holder.m_Target.SetInstanceID(id);
        const dynamic_array<uint8_t> bytes = Write(holder, 0);
        const LocalReference stored = Decode(bytes);
        EXPECT_EQ(stored.m_FileID, id);
        EXPECT_EQ(stored.m_PathID, 0);
        EXPECT_EQ(Read(bytes, 0), id);
    }
}

TEST_F(ObjectReferenceTransferTest, FileLocalReferencesGoThroughTheStore)
{
    // Static, so the address given to SetObjectStoreHooks is still valid when TearDown runs after
    // the body.
    static ObjectStoreHooks hooks;
    hooks.instanceIDToLocalReference = &StoreToFile;
    hooks.localReferenceToInstanceID = &StoreToInstance;
    hooks.lockedLocalReferenceToInstanceID = &StoreToInstanceLocked;
    SetObjectStoreHooks(&hooks);

    struct Case
    {
        InstanceID id;
        int32_t fileID;
        int64_t pathID;
        InstanceID readBack;
    };
    const Case cases[] = {
        {42, 3, 0x1122334455, 42},
        // Unknown to the store: {0, 0}, which reads back as none.
        {8, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Holder holder;
        holder.m_Target.SetInstanceID(c.id);
        const dynamic_array<uint8_t> bytes = Write(holder, kTransferOptionFileLocalReferences);
        const LocalReference stored = Decode(bytes);
        EXPECT_EQ(stored.m_FileID, c.fileID);
        EXPECT_EQ(stored.m_PathID, c.pathID);
        EXPECT_EQ(Read(bytes, kTransferOptionFileLocalReferences), c.readBack);
        // Without the locked option the read must go through StoreToInstance, which sets the flag
        // to false.
        EXPECT_FALSE(g_LastLocked);
    }
    Holder holder;
    holder.m_Target.SetInstanceID(42);
    const dynamic_array<uint8_t> bytes = Write(holder, kTransferOptionFileLocalReferences);
    // The locked option matters only when reading, so the bytes are written without it. The result
    // is again 42, but it comes through StoreToInstanceLocked.
    EXPECT_EQ(Read(bytes, kTransferOptionFileLocalReferences | kTransferOptionLockedReferenceLookup), 42);
    EXPECT_TRUE(g_LastLocked);
}

TEST_F(ObjectReferenceTransferTest, LockedReadsNameTheFieldAndTheClassOfEachReference)
{
    static ObjectStoreHooks hooks;
    hooks.instanceIDToLocalReference = &StoreToFile;
    // The unlocked lookup is left unset because both reads below carry the locked option.
    hooks.lockedLocalReferenceToInstanceID = &StoreToInstanceLocked;
    SetObjectStoreHooks(&hooks);
    ShapesHolder written;
    written.m_Target.SetInstanceID(42);
    written.m_List.resize(2);
    written.m_List[0].SetInstanceID(42);
    written.m_List[1].SetInstanceID(42);
    written.m_Nested.m_Inner.SetInstanceID(42);
    const TransferOptionFlags flags = kTransferOptionFileLocalReferences | kTransferOptionLockedReferenceLookup;
    dynamic_array<uint8_t> bytes;
    {
        MemoryStreamCacheWriter cache(bytes);
        BinaryWriteTransfer write(kTransferOptionFileLocalReferences);
        write.GetCacheWriter().InitWrite(cache);
        written.Transfer(write);
        write.GetCacheWriter().CompleteWriting();
    }
    // The tree is built from the same Transfer method that wrote the bytes, so it describes
    // exactly their layout.
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree);
        build.TransferWithTypeString(written, "Base", "ShapesHolder");
    }
    // One entry per reference, in the order of the reads. The two array elements both report the
    // array's name, the nested one reports its own field and not "m_Nested", and the float adds
    // nothing: 1 + 2 + 1 = 4 entries.
    const std::vector<std::pair<std::string, const TypeRecord*>> expected = {
        {"m_Target", FixtureTarget::GetStaticTypeRecord()},
        {"m_List", FixtureTarget::GetStaticTypeRecord()},
        {"m_List", FixtureTarget::GetStaticTypeRecord()},
        {"m_Inner", OtherTarget::GetStaticTypeRecord()},
    };
    for (const bool guided : {false, true})
    {
        SCOPED_TRACE(guided ? "tolerant read" : "binary read");
        // Both passes append to the same global list, so the second would otherwise find eight
        // entries.
        g_NamedFields.clear();
        ShapesHolder read;
        MemoryStreamCacheReader cache(bytes);
        if (guided)
            ReadWithTypeTree(read, "ShapesHolder", cache, 0, bytes.size(), tree.Root(), flags, kMemDefault);
        else
        {
            BinaryReadTransfer transfer(flags);
            transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
            read.Transfer(transfer);
            transfer.GetCacheReader().EndReading();
        }
        EXPECT_EQ(g_NamedFields, expected);
        // Asserted, since the next line indexes element 1.
        ASSERT_EQ(read.m_List.size(), 2u);
        EXPECT_EQ(read.m_List[1].GetInstanceID(), 42);
        EXPECT_EQ(read.m_Nested.m_Inner.GetInstanceID(), 42);
    }
}

TEST_F(ObjectReferenceTransferTest, WithoutAStoreFileLocalWritesNoneAndReadsNone)
{
    Holder holder;
    holder.m_Target.SetInstanceID(42);
    // With no hooks set, 42 cannot be translated, so {0, 0} is stored and the original ID is lost.
    const dynamic_array<uint8_t> bytes = Write(holder, kTransferOptionFileLocalReferences);
    EXPECT_EQ(Decode(bytes).m_FileID, 0);
    EXPECT_EQ(Decode(bytes).m_PathID, 0);
    EXPECT_EQ(Read(bytes, kTransferOptionFileLocalReferences), 0);
}

TEST_F(ObjectReferenceTransferTest, BigEndianReferenceReadsSwapped)
{
    // The file ID is 00 00 00 2A with the high byte first, which is 42. Read without swapping on a
    // little-endian machine it would be 0x2A000000. The options are 0, so the number is the
    // instance ID itself.
    const uint8_t image[] = {0x00, 0x00, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0};
    const dynamic_array<uint8_t> bytes(image, image + sizeof(image));
    EXPECT_EQ(Read<SwappedBinaryReadTransfer>(bytes, 0), 42);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
