/*
 * Hands out one state object for each distinct blend, depth, stencil or raster descriptor, and one
 * shared set of vertex declarations. A create call turns its descriptor into a zero-padded key and
 * looks that up in the map of its kind; on a miss it calls the real device or records a creation
 * command that carries the new object's address. Vertex declarations live in a single cache with a
 * user count, made by the first join and destroyed by the last leave. Lookups reach that cache
 * through an atomic pointer without taking the mutex, while joining, leaving and counting hold it.
 */
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// The client's state objects (one per distinct descriptor, for the client's life) and the
// vertex-declaration cache every client shares.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

namespace morix
{
namespace
{
static_assert(sizeof(GfxDepthState) == 2, "a depth descriptor is one 16-bit word");

// Compares from the last word to the first, and the first difference met decides. For {1, 5} and
// {2, 4} the last words 5 and 4 differ, so the left one is not less, although 1 < 2.
template<class Word, size_t Count>
bool WordsLessLastFirst(const Word (&left)[Count], const Word (&right)[Count])
{
    for (size_t i = Count; i > 0; --i)
    {
        if (left[i - 1] != right[i - 1])
            return left[i - 1] < right[i - 1];
    }
    // Equal arrays must give false both ways round, or a lookup would not recognise an equal key.
    return false;
}

// The bytes of a descriptor that its fields fill. The raster state ends in a byte, and the
// padding after it holds whatever the caller's stack did: keyed on, equal states would make
// objects of their own.
template<class Descriptor>
constexpr size_t kDescriptorFieldBytes = sizeof(Descriptor);
// Counts the bytes up to and including depthClip, 13 in all. A field added behind it needs this
// moved to that field, or two states differing only there would share one object.
template<>
constexpr size_t kDescriptorFieldBytes<GfxRasterState> = offsetof(GfxRasterState, depthClip) + sizeof(GfxRasterState::depthClip);
// These three are keyed on their whole size, which works only while equal values always have equal
// bytes. The trait also turns false for a float member.
static_assert(std::has_unique_object_representations_v<GfxBlendState> && std::has_unique_object_representations_v<GfxDepthState> &&
                  std::has_unique_object_representations_v<GfxStencilState>,
              "these descriptors have no padding");
static_assert(kDescriptorFieldBytes<GfxRasterState> == 3 * 4 + 1, "the raster state's fields end after its depth-clip byte");

// The key is cleared first because it may be larger than the descriptor, and a raster state fills
// just 13 bytes of it. Bytes left unset would take part in the comparison and split equal states.
template<class Key, class Descriptor>
Key ClientStateKey(const Descriptor& descriptor)
{
    static_assert(sizeof(Key) >= sizeof(Descriptor));
    Key key;
    std::memset(&key, 0, sizeof(Key));
    std::memcpy(&key, &descriptor, kDescriptorFieldBytes<Descriptor>);
    return key;
}

// One find-or-create for the four kinds: an equal descriptor answers the existing object;
// a new one gets the back end's object at once (forwarding) or when the render thread replays
// its creation (recording into stream).
template<class Map, class Key, class Descriptor, class BackendObject, class Record>
auto* FindOrCreateClientState(Map& map, const Descriptor& descriptor, GfxDevice* backend,
                              BackendObject (GfxDevice::*create)(const Descriptor&), CrossThreadStream* stream,
                              void (*record)(CrossThreadStream&, Record*))
{
    const Key key = ClientStateKey<Key>(descriptor);
    auto found = map.find(key);
    if (found != map.end())
        return &found->second;
    // This address goes to the caller and into the recorded command, so the map must keep its
    // elements in place when others are inserted.
    auto& object = map[key];
    object.sourceState = descriptor;
    if (stream != nullptr)
    {
        // Stays null until the creation is replayed; until then the pointer only identifies the
        // state.
        object.backend = nullptr;
        record(*stream, &object);
        return &object;
    }
    // Without a real device the object is still kept, with a null back end, and later equal
    // descriptors get that same object.
    object.backend = backend != nullptr ? (backend->*create)(descriptor) : nullptr;
    return &object;
}

class ClientVertexDeclarationCache final : public VertexDeclarationCache
{
public:
    // Clear has to run here, while the DestroyDeclaration override is still in force: in the base
    // destructor a virtual call no longer reaches this class.
    ~ClientVertexDeclarationCache() override { Clear(); }
    // Starts at one, so the join that makes the cache is already counted.
    std::atomic<int> users{1};

protected:
    // The returned pointer is a ClientVertexDeclaration under another type. It must be cast back
    // before its fields are read, as DestroyDeclaration does before deleting.
    VertexDeclaration* CreateDeclaration(const VertexDeclarationKey& key) override
    {
        ClientVertexDeclaration* declaration = MORIX_NEW(ClientVertexDeclaration, kMemGfxThread);
        declaration->key = key;
        return reinterpret_cast<VertexDeclaration*>(declaration);
    }
    void DestroyDeclaration(VertexDeclaration* declaration) override
    {
        MORIX_DELETE(reinterpret_cast<ClientVertexDeclaration*>(declaration), kMemGfxThread);
    }
};

// Null while no client has joined. The release store in the join pairs with the acquire loads, so
// a thread that sees the pointer also sees a fully built cache.
std::atomic<ClientVertexDeclarationCache*> s_ClientDeclarationCache{nullptr};
// Clients are made and destroyed on the main thread; the lock keeps the count and the
// pointer together for pool clients made elsewhere.
Mutex& ClientDeclarationCacheMutex()
{
    static Mutex mutex;
    return mutex;
}
} // namespace

bool GfxDeviceClient::BlendKey::operator<(const BlendKey& other) const { return WordsLessLastFirst(words, other.words); }
bool GfxDeviceClient::StencilKey::operator<(const StencilKey& other) const { return WordsLessLastFirst(words, other.words); }
bool GfxDeviceClient::RasterKey::operator<(const RasterKey& other) const { return WordsLessLastFirst(words, other.words); }

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return FindOrCreateClientState<decltype(m_BlendStateMap), BlendKey>(m_BlendStateMap, state, m_RealDevice, &GfxDevice::CreateBlendState, RecordingStream(), &WriteGfxCmd_CreateBlendState);
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateClientState<decltype(m_DepthStateMap), DepthKey>(m_DepthStateMap, state, m_RealDevice, &GfxDevice::CreateDepthState, RecordingStream(), &WriteGfxCmd_CreateDepthState);
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateClientState<decltype(m_StencilStateMap), StencilKey>(m_StencilStateMap, state, m_RealDevice,
                                                                            &GfxDevice::CreateStencilState, RecordingStream(), &WriteGfxCmd_CreateStencilState);
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateClientState<decltype(m_RasterStateMap), RasterKey>(m_RasterStateMap, state, m_RealDevice,
                                                                          &GfxDevice::CreateRasterState, RecordingStream(), &WriteGfxCmd_CreateRasterState);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexDeclarationKey& key)
{
    return reinterpret_cast<VertexDeclaration*>(GetClientVertexDeclaration(key));
}

void GfxDeviceClient::FlushVertexDeclarationCache() { FlushClientVertexDeclarationCache(); }

// Takes no lock here, so the caller's join must last for the whole call. Gives null before the
// first join and after the last leave.
ClientVertexDeclaration* GetClientVertexDeclaration(const VertexDeclarationKey& key)
{
    ClientVertexDeclarationCache* cache = s_ClientDeclarationCache.load(std::memory_order_acquire);
    return cache != nullptr ? reinterpret_cast<ClientVertexDeclaration*>(cache->Get(key)) : nullptr;
}

void FlushClientVertexDeclarationCache()
{
    if (ClientVertexDeclarationCache* cache = s_ClientDeclarationCache.load(std::memory_order_acquire))
        cache->MergePending();
}

// Without the lock two first joiners could both find null and each make a cache.
void JoinClientVertexDeclarationCache()
{
    MutexLock lock(ClientDeclarationCacheMutex());
    if (ClientVertexDeclarationCache* cache = s_ClientDeclarationCache.load(std::memory_order_acquire))
    {
        cache->users.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    s_ClientDeclarationCache.store(MORIX_NEW(ClientVertexDeclarationCache, kMemGfxDevice), std::memory_order_release);
}

// Every join needs exactly one leave. After two joins the count is 2: the first leave reads 2 and
// keeps the cache, the second reads 1 and deletes it.
void LeaveClientVertexDeclarationCache()
{
    MutexLock lock(ClientDeclarationCacheMutex());
    ClientVertexDeclarationCache* cache = s_ClientDeclarationCache.load(std::memory_order_acquire);
    if (cache == nullptr)
        return;
    cache->MergePending();
    if (cache->users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Cleared before the delete, so a lookup that starts later finds null instead of freed memory.
    s_ClientDeclarationCache.store(nullptr, std::memory_order_release);
    MORIX_DELETE(cache, kMemGfxDevice);
}

// The lock keeps a last leave from deleting the cache between loading the pointer and reading its
// count.
int GetClientVertexDeclarationCacheUsers()
{
    MutexLock lock(ClientDeclarationCacheMutex());
    ClientVertexDeclarationCache* cache = s_ClientDeclarationCache.load(std::memory_order_acquire);
    return cache != nullptr ? cache->users.load(std::memory_order_acquire) : 0;
}
} // namespace morix
