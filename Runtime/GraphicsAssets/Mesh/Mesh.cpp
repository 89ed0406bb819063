/*
 * Holds the runtime side of a mesh: its shared data and buffer blocks, its submesh queries, and
 * the objects told about changes. Both blocks are reference counted and copied on write, so code
 * that changes one first unshares it. Edits go through the Mark methods or the bounds setters,
 * which set dirty flags or drop derived data as needed and then send messages to the linked users.
 * MainThreadCleanup undoes the links and gives back the resources before the destructor runs.
 */
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <algorithm>

#include "Foundation/Containers/VersionedIndexPool.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/GraphicsAssets/Mesh/MeshIndexAccess.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Mesh);

namespace
{
// Null before the startup entry runs and after cleanup; AllocateMeshID then returns 0 and
// FreeMeshID does nothing.
VersionedIndexPool* s_MeshIDGenerator = nullptr;

void CreateMeshIDGenerator(void*)
{
    s_MeshIDGenerator = MORIX_NEW(VersionedIndexPool, kMemGeometry, kMemGeometry);
    s_MeshIDGenerator->Init(kMemGeometry);
}

void DestroyMeshIDGenerator(void*)
{
    if (s_MeshIDGenerator != nullptr)
        MORIX_DELETE(s_MeshIDGenerator, kMemGeometry);
    s_MeshIDGenerator = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MeshIDGeneratorEntry(&CreateMeshIDGenerator, &DestroyMeshIDGenerator);

// The plain read of a block's count in the writers is sound only while no other thread adds
// references, so acquisitions stay on the main thread.
void AssertMeshAcquireOnMainThread()
{
#if !defined(NDEBUG)
    // Until a main thread has been recorded the check passes on any thread.
    MORIX_ASSERT(!IsMainThreadRecorded() || CurrentThreadIsMainThread());
#endif
}
} // namespace

uint32_t AllocateMeshID() { return s_MeshIDGenerator != nullptr ? s_MeshIDGenerator->AllocateHandle() : 0; }

// 0 stands for no ID, so it is ignored.
void FreeMeshID(uint32_t meshID)
{
    if (s_MeshIDGenerator != nullptr && meshID != 0)
        s_MeshIDGenerator->FreeHandle(meshID);
}

Mesh::Mesh(MemoryLabel label)
    : NamedObject(label), m_BoneNameHashes(label), m_CachedBonesBounds(label)
{
    m_SharedData = CreateMeshSharedData(label);
    m_Buffers = CreateMeshBuffers(label);
    if (m_SharedData != nullptr)
        m_SharedData->subMeshes.push_back(SubMesh());
}

// Only forgets the list heads and sends nothing. Nodes still linked would keep pointing at the
// dead mesh, so MainThreadCleanup has to come first for a mesh with users or listeners; it leaves
// both block pointers null.
Mesh::~Mesh()
{
    ReleaseCollisionMeshes();
    m_FirstUser = m_LastUser = nullptr;
    m_FirstListener = m_LastListener = nullptr;
    m_CachedBonesBounds.ReleaseStorage();
    m_BoneNameHashes.ReleaseStorage();
    m_Shapes.Clear();
    // Cleanup drops both blocks; an object destroyed without it must not leak them.
    ReleaseMeshSharedData(m_SharedData);
    ::morix::ReleaseMeshBuffers(m_Buffers);
}

// Tells everyone while the mesh still has its data, and only then lets go of it. Users get the
// delete message first, then their nodes are cleared, then the listeners follow in the same way.
void Mesh::MainThreadCleanup()
{
    NotifyUsers(kOnDidModifyMeshDeleteMessage);
    for (MeshUserNode* node = m_FirstUser; node != nullptr;)
    {
        // Read before the links are cleared, or the walk would stop after one node.
        MeshUserNode* next = node->next;
        node->previous = node->next = nullptr;
        node->mesh = nullptr;
        node = next;
    }
    m_FirstUser = m_LastUser = nullptr;
    for (MeshListenerNode* node = m_FirstListener; node != nullptr;)
    {
        // OnMeshDeleted may remove its own node, so the next one is fetched before the call. Nodes
        // that stay linked are cleared by the loop after this one, once all listeners have been
        // called.
        MeshListenerNode* next = node->next;
        node->listener->OnMeshDeleted(*this);
        node = next;
    }
    for (MeshListenerNode* node = m_FirstListener; node != nullptr;)
    {
        MeshListenerNode* next = node->next;
        node->previous = node->next = nullptr;
        node->mesh = nullptr;
        node = next;
    }
    m_FirstListener = m_LastListener = nullptr;
    ReleaseCollisionMeshes();
    if (m_Buffers != nullptr)
        ReleaseMeshBuffers();
    // Needed when there is no buffer block; otherwise ReleaseMeshBuffers has already nulled these
    // pointers and this finds nothing to delete.
    ReleaseSkinBuffers();
    // Gives up this mesh's reference only; holders from AcquireSharedData still have theirs.
    ReleaseMeshSharedData(m_SharedData);
    m_SharedData = nullptr;
    ::morix::ReleaseMeshBuffers(m_Buffers);
    m_Buffers = nullptr;
    if (m_MeshID != 0)
    {
        FreeMeshID(m_MeshID);
        m_MeshID = 0;
    }
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    m_CollisionCache.OnMeshAwake();
    NamedObject::AwakeFromLoad(awakeMode);
    UploadMeshData(!m_IsReadable);
    // A mesh that awakes again, as ReloadForDevice makes it do, keeps the ID it has.
    if (m_MeshID == 0)
        m_MeshID = AllocateMeshID();
}

// The shared physics forms the usage flags ask for, cooked while the mesh is not yet in use.
void Mesh::AwakeFromLoadThreaded() { m_CollisionCache.CreateRequestedForms(*this); }

// Marks both buffers stale, then rebuilds them from memory if the vertex data is still there, and
// otherwise reads the whole object from disk again. Without an object store only the flags are
// set.
void Mesh::ReloadForDevice()
{
    m_DirtyFlags |= kMeshDirtyVertices | kMeshDirtyIndices;
    if (m_IsReadable || m_SharedData->vertexData.GetDataPtr() != nullptr)
    {
        AwakeFromLoad(kAwakeModeDefault);
        return;
    }
    if (ObjectStore* store = GetObjectStorePtr())
        store->ReloadObjectFromDisk(this);
}

// The caller receives a reference of its own and has to release it. While it is held the count is
// above 1, so UnshareDataIfShared gives the mesh a private copy and the caller's view stays as it
// was.
MeshSharedData* Mesh::AcquireSharedData()
{
    AssertMeshAcquireOnMainThread();
    RetainMeshSharedData(m_SharedData);
    return m_SharedData;
}

MeshBuffers* Mesh::AcquireMeshBuffers()
{
    AssertMeshAcquireOnMainThread();
    RetainMeshBuffers(m_Buffers);
    return m_Buffers;
}

// To be called before writing to m_SharedData. It may replace the block, so pointers and
// references into the old one must be fetched again afterwards.
void Mesh::UnshareDataIfShared()
{
    if (m_SharedData->GetReferenceCount() != 1)
        UnshareData();
}

void Mesh::UnshareData()
{
    // Copied before the old reference is dropped, so on failure the mesh still has a valid block,
    // though a shared one.
    MeshSharedData* copy = CopyMeshSharedData(*m_SharedData);
    if (copy == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate a private copy of the mesh data");
        return;
    }
    ReleaseMeshSharedData(m_SharedData);
    m_SharedData = copy;
}

void Mesh::UnshareMeshBuffersIfShared()
{
    if (m_Buffers->GetReferenceCount() != 1)
        UnshareMeshBuffers();
}

// The new block takes over the handles of the old one, and no buffer contents are copied here. If
// no block can be created, the mesh stays on the shared one.
void Mesh::UnshareMeshBuffers()
{
    MeshBuffers* copy = CreateMeshBuffers(GetMemoryLabel());
    if (copy == nullptr)
        return;
    copy->CopyHandlesFrom(*m_Buffers);
    ::morix::ReleaseMeshBuffers(m_Buffers);
    m_Buffers = copy;
}

// Unshares first so that ReleaseAll clears the mesh's own block and not one that another holder
// reads. Both dirty flags are set because the buffers no longer hold the data. This member hides
// the namespace function of the same name, which is why calls to that one are written with
// ::morix::.
void Mesh::ReleaseMeshBuffers()
{
    UnshareMeshBuffersIfShared();
    m_Buffers->ReleaseAll();
    ReleaseSkinBuffers();
    m_DirtyFlags |= kMeshDirtyVertices | kMeshDirtyIndices;
}

void Mesh::ReleaseSkinBuffers()
{
    GfxDevice* device = CurrentGfxDevice();
    // Taken by reference to the pointer, so the null is stored in the array; it is stored even
    // when there is no device to delete through.
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr && device != nullptr)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Null for a submesh number out of range, for a mesh without index bytes in memory, and for a
// range that starts at or past their end.
const uint8_t* Mesh::GetSubMeshIndexPointer(uint32_t subMesh) const
{
    const dynamic_array<uint8_t>& bytes = m_SharedData->indexBuffer;
    if (subMesh >= GetSubMeshCount() || bytes.empty())
        return nullptr;
    const uint32_t firstByte = m_SharedData->subMeshes[subMesh].firstByte;
    return firstByte < bytes.size() ? bytes.data() + firstByte : nullptr;
}

// Limits the submesh's count to what the index bytes really hold, so readers can loop up to it.
// With 100 bytes, firstByte 40 and 2-byte indices, 30 fit, so an indexCount of 36 gives 30.
uint32_t Mesh::GetSubMeshStoredIndexCount(uint32_t subMesh) const
{
    if (subMesh >= GetSubMeshCount())
        return 0;
    const SubMesh& entry = m_SharedData->subMeshes[subMesh];
    const uint64_t size = m_SharedData->indexBuffer.size();
    if (entry.firstByte >= size)
        return 0;
    const uint64_t available = (size - entry.firstByte) / m_SharedData->GetIndexSize();
    return static_cast<uint32_t>(std::min<uint64_t>(available, entry.indexCount));
}

// Tells whether the whole range is present, where GetSubMeshStoredIndexCount would shorten it. The
// submesh number is not checked, so it must be valid.
bool Mesh::IsSubMeshRangeStored(uint32_t subMesh) const
{
    const SubMesh& entry = m_SharedData->subMeshes[subMesh];
    // Computed in 64 bits, as a large indexCount times the index size can pass 32 bits and wrap to
    // a small end.
    const uint64_t end = uint64_t(entry.firstByte) + uint64_t(entry.indexCount) * m_SharedData->GetIndexSize();
    return end <= m_SharedData->indexBuffer.size();
}

// Values come out as stored, widened to 32 bits, without baseVertex added. The output is replaced,
// and is left empty when nothing is stored.
void Mesh::GetSubMeshIndices(uint32_t subMesh, dynamic_array<uint32_t>& out) const
{
    const uint32_t count = GetSubMeshStoredIndexCount(subMesh);
    out.resize_uninitialized(count);
    if (count == 0)
        return;
    const uint8_t* bytes = m_SharedData->indexBuffer.data() + m_SharedData->subMeshes[subMesh].firstByte;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = ReadMeshIndex(bytes, m_SharedData->indexFormat, i);
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool mapStrips) const
{
    const SubMesh& entry = m_SharedData->subMeshes[subMesh];
    DrawBuffersRange range;
    range.topology = static_cast<GfxPrimitiveType>(entry.topology);
    range.firstIndexByte = entry.firstByte;
    range.indexCount = entry.indexCount;
    range.baseVertex = entry.baseVertex;
    range.firstVertex = entry.firstVertex;
    range.vertexCount = entry.vertexCount;
    // Just one topology is swapped for its triangle list per call: strips with mapStrips, quads
    // without it. A quad submesh asked for with mapStrips set therefore keeps its own topology and
    // range. The vertex fields stay the same either way.
    const MeshTopology mapped = mapStrips ? kMeshTopologyTriangleStrip : kMeshTopologyQuads;
    if (entry.topology == mapped)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = entry.listFirstByte;
        range.indexCount = entry.listIndexCount;
    }
    return range;
}

// Works from index counts alone, so unlike GetTriangleCount it does not look for degenerate
// triangles in strips.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t count = 0;
    for (const SubMesh& entry : m_SharedData->subMeshes)
        count += GetPrimitiveCountForTopology(entry.topology, entry.indexCount);
    return count;
}

// Counts triangle lists and strips; other topologies add nothing. Strip indices are read because
// degenerate positions must not count: 0 1 2 2 3 4 has four positions but two triangles.
uint32_t Mesh::GetTriangleCount() const
{
    uint32_t count = 0;
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
    {
        const SubMesh& entry = m_SharedData->subMeshes[i];
        if (entry.topology == kMeshTopologyTriangles)
            count += entry.indexCount / 3;
        else if (entry.topology == kMeshTopologyTriangleStrip)
        {
            GetSubMeshIndices(i, strip);
            count += CountStripTriangles(strip.data(), static_cast<uint32_t>(strip.size()));
        }
    }
    return count;
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    for (const SubMesh& entry : m_SharedData->subMeshes)
    {
        // Shifting a 32-bit value by 32 or more is undefined, so larger topology values are left
        // out.
        if (static_cast<uint32_t>(entry.topology) < 32)
            mask |= 1u << entry.topology;
    }
    return mask;
}

// Requires 16-bit indices, no base vertex and at most 300 vertices in each submesh: 300 passes and
// 301 does not. A mesh without submeshes passes.
bool Mesh::HasOnlySmallSubMeshes() const
{
    if (m_SharedData->indexFormat != kMeshIndexFormat16)
        return false;
    constexpr uint32_t kSmallSubMeshVertexCount = 300;
    for (const SubMesh& entry : m_SharedData->subMeshes)
    {
        if (entry.baseVertex != 0 || entry.vertexCount > kSmallSubMeshVertexCount)
            return false;
    }
    return true;
}

StreamLayout Mesh::GetStreamsLayout() const
{
    if (!m_SharedData->skin.empty() || !m_Shapes.channels.empty())
        return SkinnedStreamLayout;
    StreamLayout layout;
    uint32_t otherStreams = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        layout[stream] = m_SharedData->vertexData.GetStream(stream).channelMask;
        if (stream > 0)
            otherStreams |= layout[stream];
    }
    // Replaces the mask stored by the loop. Stream 0 takes every channel that no later stream
    // holds, including those the mesh lacks: if stream 1 holds only bit 3, stream 0 gets all the
    // others.
    layout[0] = kShaderChannelMaskAll & ~otherStreams;
    return layout;
}

// Links a node owned by the caller, without allocating, so it must stay alive until it is
// unlinked. A node is in one list at a time: adding it again, even to the same mesh, first removes
// it and so moves it. The first node in the list is the first to be notified.
void Mesh::AddUser(MeshUserNode& node, MeshUserPlacement placement)
{
    if (node.mesh != nullptr)
        node.mesh->RemoveUser(node);
    node.mesh = this;
    if (placement == MeshUserPlacement::kFirst)
    {
        node.previous = nullptr;
        node.next = m_FirstUser;
        if (m_FirstUser != nullptr)
            m_FirstUser->previous = &node;
        else
            m_LastUser = &node;
        m_FirstUser = &node;
        return;
    }
    node.previous = m_LastUser;
    node.next = nullptr;
    if (m_LastUser != nullptr)
        m_LastUser->next = &node;
    else
        m_FirstUser = &node;
    m_LastUser = &node;
}

// Does nothing for a node of another mesh or of none, so a second call is harmless. At either end
// of the list, the head or tail pointer is updated in place of the missing neighbour.
void Mesh::RemoveUser(MeshUserNode& node)
{
    if (node.mesh != this)
        return;
    (node.previous != nullptr ? node.previous->next : m_FirstUser) = node.next;
    (node.next != nullptr ? node.next->previous : m_LastUser) = node.previous;
    node.previous = node.next = nullptr;
    node.mesh = nullptr;
}

// Appends, so listeners are called in the order they were added; a node still on some mesh is
// unlinked there first.
void Mesh::AddListener(MeshListenerNode& node)
{
    if (node.mesh != nullptr)
        node.mesh->RemoveListener(node);
    node.mesh = this;
    node.previous = m_LastListener;
    node.next = nullptr;
    if (m_LastListener != nullptr)
        m_LastListener->next = &node;
    else
        m_FirstListener = &node;
    m_LastListener = &node;
}

// Clearing node.mesh lets a repeated call return at the first test.
void Mesh::RemoveListener(MeshListenerNode& node)
{
    if (node.mesh != this)
        return;
    (node.previous != nullptr ? node.previous->next : m_FirstListener) = node.next;
    (node.next != nullptr ? node.next->previous : m_LastListener) = node.previous;
    node.previous = node.next = nullptr;
    node.mesh = nullptr;
}

// Passes the mesh as the message's parameter to each user whose type has a handler, in list order.
// Only the following node is remembered during a call, so a handler must not unlink or free that
// one.
void Mesh::NotifyUsers(const MessageId& message)
{
    const MessageHandlerTable* table = GetMessageHandlerTablePtr();
    if (table == nullptr || message.messageIndex < 0)
        return;
    const MessageData data{message.parameterType, reinterpret_cast<intptr_t>(this), 0};
    for (MeshUserNode* node = m_FirstUser; node != nullptr;)
    {
        // The handler may unlink its own node.
        MeshUserNode* next = node->next;
        Object* user = node->user;
        if (user != nullptr)
        {
            const uint32_t typeIndex = user->GetCachedTypeIndex();
            if (table->HasHandler(typeIndex, message.messageIndex))
                table->InvokeHandler(typeIndex, user, message.messageIndex, data);
        }
        node = next;
    }
}

// A channel mask of 0 leaves the vertices clean. Users are notified in every case.
void Mesh::MarkModified(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_DirtyFlags |= kMeshDirtyVertices;
    if (indicesChanged)
        m_DirtyFlags |= kMeshDirtyIndices;
    // Collision forms and bone bounds are dropped only when positions or indices change, so an
    // edit to other channels, such as colours, keeps them.
    if (indicesChanged || (channelMask & kShaderChannelMaskVertex) != 0)
    {
        InvalidateCollisionMeshes();
        m_CachedBonesBounds.ReleaseStorage();
    }
    NotifyUsers(kOnDidModifyMeshMessage);
}

// The variant for callers without a channel mask: it always drops the collision forms and bone
// bounds.
void Mesh::MarkIndicesModified(bool alsoVertices)
{
    if (alsoVertices)
        m_DirtyFlags |= kMeshDirtyVertices;
    m_DirtyFlags |= kMeshDirtyIndices;
    InvalidateCollisionMeshes();
    m_CachedBonesBounds.ReleaseStorage();
    NotifyUsers(kOnDidModifyMeshMessage);
}

// Marks existing data dirty along with the flag, so it will be uploaded again; a mesh that is
// already dynamic returns early and avoids that.
void Mesh::MarkDynamic()
{
    if ((m_DirtyFlags & kMeshDynamic) != 0)
        return;
    m_DirtyFlags |= kMeshDynamic;
    // Without any vertex channel there is nothing to upload, so only the indices are marked.
    if (m_SharedData->vertexData.GetChannelMask() != 0)
        m_DirtyFlags |= kMeshDirtyVertices;
    m_DirtyFlags |= kMeshDirtyIndices;
    InvalidateCollisionMeshes();
    m_CachedBonesBounds.ReleaseStorage();
    NotifyUsers(kOnDidModifyMeshMessage);
}

void Mesh::CallListenersBoundsChanged()
{
    for (MeshListenerNode* node = m_FirstListener; node != nullptr;)
    {
        // Fetched first because the listener may remove its own node during the call.
        MeshListenerNode* next = node->next;
        node->listener->OnMeshBoundsChanged(*this);
        node = next;
    }
}

// Stores the new box before telling users and then listeners, so both read the new value.
void Mesh::SetBounds(const AABB& aabb)
{
    m_LocalAABB = aabb;
    NotifyUsers(kOnDidModifyMeshBoundsMessage);
    CallListenersBoundsChanged();
}

void Mesh::SetSubMeshBounds(uint32_t subMesh, const AABB& aabb)
{
    if (subMesh >= GetSubMeshCount())
        return;
    // Must come before the write, so that holders of the shared block keep the old bounds. The
    // mesh's own m_LocalAABB is not recomputed here.
    UnshareDataIfShared();
    m_SharedData->subMeshes[subMesh].localAABB = aabb;
    NotifyUsers(kOnDidModifyMeshBoundsMessage);
    CallListenersBoundsChanged();
}

void Mesh::InvalidateCollisionMeshes() { m_CollisionCache.NotifyMeshModified(); }
void Mesh::ReleaseCollisionMeshes() { m_CollisionCache.ReleaseForms(); }
void* Mesh::GetBakedTriangleCollisionMesh() { return m_CollisionCache.GetTriangleForm(*this); }
void* Mesh::GetBakedConvexCollisionMesh() { return m_CollisionCache.GetConvexForm(*this); }

void RegisterClass_Mesh()
{
    RegisterClass<Mesh>({.className = "Mesh", .classID = 43, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Mesh);
} // namespace morix
