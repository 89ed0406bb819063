#include "Runtime/Serialization/ObjectReferenceTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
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

template<class ReadTransfer = BinaryReadTransfer>
InstanceID Read(const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    Holder holder;
    holder.m_Target.SetInstanceID(-999);
    MemoryStreamCacheReader cache(bytes);
    ReadTransfer transfer(static_cast<TransferOptionFlags>(flags));
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    holder.Transfer(transfer);
    EXPECT_EQ(transfer.GetCacheReader().EndReading(), 12u);
    return holder.m_Target.GetInstanceID();
}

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
InstanceID StoreToInstanceWith(const LocalReference& reference, bool lockedLookup)
{
    g_LastLocked = lockedLookup;
    return reference.m_FileID == 3 && reference.m_PathID == 0x1122334455 ? 42 : 0;
}

InstanceID StoreToInstance(const LocalReference& reference) { return StoreToInstanceWith(reference, false); }
InstanceID StoreToInstanceLocked(const LocalReference& reference) { return StoreToInstanceWith(reference, true); }

class ObjectReferenceTransferTest : public testing::Test
{
protected:
    void TearDown() override { SetObjectStoreHooks(nullptr); }
};

TEST_F(ObjectReferenceTransferTest, WithoutFileLocalOptionTheInstanceIDTravelsWithPathZero)
{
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
        EXPECT_FALSE(g_LastLocked);
    }
    Holder holder;
    holder.m_Target.SetInstanceID(42);
    const dynamic_array<uint8_t> bytes = Write(holder, kTransferOptionFileLocalReferences);
    EXPECT_EQ(Read(bytes, kTransferOptionFileLocalReferences | kTransferOptionLockedReferenceLookup), 42);
    EXPECT_TRUE(g_LastLocked);
}

TEST_F(ObjectReferenceTransferTest, WithoutAStoreFileLocalWritesNoneAndReadsNone)
{
    Holder holder;
    holder.m_Target.SetInstanceID(42);
    const dynamic_array<uint8_t> bytes = Write(holder, kTransferOptionFileLocalReferences);
    EXPECT_EQ(Decode(bytes).m_FileID, 0);
    EXPECT_EQ(Decode(bytes).m_PathID, 0);
    EXPECT_EQ(Read(bytes, kTransferOptionFileLocalReferences), 0);
}

TEST_F(ObjectReferenceTransferTest, BigEndianReferenceReadsSwapped)
{
    const uint8_t image[] = {0x00, 0x00, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0};
    const dynamic_array<uint8_t> bytes(image, image + sizeof(image));
    EXPECT_EQ(Read<SwappedBinaryReadTransfer>(bytes, 0), 42);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
