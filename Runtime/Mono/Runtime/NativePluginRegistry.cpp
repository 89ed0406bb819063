/*
 * Keeps a record for each registered plug-in library and calls the entry points found in it.
 * RegisterNativePlugin appends under a lock, publishes through the count and then, with the lock
 * released, runs the new plug-in's load, device and extension steps in that order. Device events
 * and audio queries later read the same records without the lock, while render-event entries also
 * go into a second table that s_EventsRecord offers to the device layer. CreateTables must run
 * before a library can be registered, and DestroyTables empties both tables.
 */
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"

#include <dlfcn.h>

#include <atomic>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Plugins/GraphicsPluginInterface.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"
#include "Runtime/GfxDevice/Plugins/ShaderCompilerExtensionPlugins.h"

namespace morix
{
// The position of each name must match its NativePluginEntry value, because the loader stores
// addresses by this index and the calls below fetch them by the enum: kPluginLoad is 3, and index
// 3 is "MorixPluginLoad".
const char* const kNativePluginEntryNames[kNativePluginEntryCount] = {
    "MorixSetGraphicsDevice", "MorixRenderEvent",       "MorixGetAudioEffectDefinitions", "MorixPluginLoad",
    "MorixPluginUnload",      "MorixRenderingExtEvent", "MorixRenderingExtQuery",         "MorixShaderCompilerExtEvent"};

namespace
{
using SetGraphicsDeviceEntry = void (*)(void* device, int32_t renderer, int32_t event);
using PluginLoadEntry = void (*)(MorixPluginInterfaces* interfaces);

struct NativePlugin
{
    void* library;
    void* entries[kNativePluginEntryCount];
};

// Records live in blocks that never move, so that the dispatches read them without a lock while
// another thread appends: an append fills the record (and the block it needs) under the append
// lock and then publishes the count (release); a walk reads the count (acquire) before each
// record. Records are never changed once published.
constexpr size_t kPluginsPerBlock = 64;
constexpr size_t kPluginBlocks = 256;

// AppendRenderEntry checks no bound of its own. A record adds at most one render entry, so this
// assertion is what keeps its block index in range.
static_assert(PluginRenderEntryTable::kEntriesPerBlock * PluginRenderEntryTable::kBlocks >= kPluginsPerBlock * kPluginBlocks,
              "every plug-in's render entry has a place in the dispatch's table");

struct PluginBlock
{
    NativePlugin records[kPluginsPerBlock];
};

struct PluginTable
{
    Mutex appendMutex;
    std::atomic<size_t> count{0};
    PluginBlock* blocks[kPluginBlocks] = {};

    // The index must be below the published count, since a block beyond it may still be null.
    // Index 130, for example, is record 2 of block 2 (130 / 64 = 2, remainder 2).
    const NativePlugin& At(size_t index) const { return blocks[index / kPluginsPerBlock]->records[index % kPluginsPerBlock]; }
};

PluginTable* s_Table = nullptr;
// The render-event entries alone, appended with their records (the dispatch's table); static so
// that the installed record never points at freed storage.
constinit PluginRenderEntryTable s_RenderEntries;
constinit UpCallSlot<const PluginGraphicsDevice*> s_Device;

void CreateTables(void*) { s_Table = MORIX_NEW(PluginTable, kMemManager); }

// Calls no entry point and closes no library: plug-ins stay loaded until the process ends.
void DestroyTables(void*)
{
    for (PluginBlock* block : s_Table->blocks)
    {
        if (block != nullptr)
            MORIX_DELETE(block, kMemManager);
    }
    MORIX_DELETE(s_Table, kMemManager);
    s_Table = nullptr;
    // This table is static and outlives the clean-up, so it is reset by hand: the count goes to
    // zero before the blocks are freed, and the null pointers make AppendRenderEntry allocate
    // again if the tables are created anew.
    s_RenderEntries.count.store(0, std::memory_order_release);
    for (PluginRenderEntryTable::Block*& block : s_RenderEntries.blocks)
    {
        if (block != nullptr)
            MORIX_DELETE(block, kMemManager);
        block = nullptr;
    }
}

RegisterRuntimeInitializeAndCleanup s_TableRegistration(&CreateTables, &DestroyTables, kRuntimeInitializeOrderDefault);

bool HasDevice(const PluginGraphicsDevice* device)
{
    // A device record without the hasMainDevice function counts as no device.
    return device != nullptr && device->hasMainDevice != nullptr && device->hasMainDevice();
}

// Borrows the device for the scope when the calling thread does not own it.
class BorrowedDevice
{
public:
    // m_Device stays null when there is no device, when the thread owns it, or when ownership
    // cannot be asked; both borrow and giveBack are then skipped.
    explicit BorrowedDevice(const PluginGraphicsDevice* device)
        : m_Device(device != nullptr && device->isOwnerThread != nullptr && !device->isOwnerThread() ? device : nullptr)
    {
        if (m_Device != nullptr && m_Device->borrow != nullptr)
            m_Device->borrow();
    }
    ~BorrowedDevice()
    {
        if (m_Device != nullptr && m_Device->giveBack != nullptr)
            m_Device->giveBack();
    }
    // A copy would give the device back a second time.
    BorrowedDevice(const BorrowedDevice&) = delete;
    BorrowedDevice& operator=(const BorrowedDevice&) = delete;

private:
    const PluginGraphicsDevice* m_Device;
};

// The entry of the plug-in at the index; null past the end (the count read now).
void* EntryAt(size_t index, NativePluginEntry entry, bool& pastEnd)
{
    // Null alone cannot end a walk, since a plug-in without this export gives null too; pastEnd
    // tells the two apart. The acquire pairs with the release in RegisterNativePlugin, so a record
    // below the count is seen complete.
    pastEnd = index >= s_Table->count.load(std::memory_order_acquire);
    return pastEnd ? nullptr : s_Table->At(index).entries[entry];
}

// The device layer's render-event dispatch walks the plug-ins through this; the lock is not
// held while a plug-in runs (it may load another library).
void VisitPluginRenderEventEntries(void (*visit)(PluginEventFunction entry, void* context), void* context)
{
    if (s_Table == nullptr || visit == nullptr)
        return;
    bool pastEnd = false;
    for (size_t i = 0;; ++i)
    {
        void* entry = EntryAt(i, kPluginRenderEvent, pastEnd);
        if (pastEnd)
            return;
        if (entry != nullptr)
            visit(reinterpret_cast<PluginEventFunction>(entry), context);
    }
}

// The back ends announce their devices without a device pointer.
void SendBackendDeviceEvent(GfxDeviceRenderer renderer, PluginDeviceEvent event) { PluginsSetGraphicsDevice(nullptr, renderer, event); }

// Appends a render-event entry to the dispatch's table (under the append lock).
void AppendRenderEntry(PluginEventFunction entry)
{
    // Relaxed is enough here because the append lock admits one writer at a time. This count runs
    // apart from the record index: if the second of three plug-ins has no render entry, the third
    // one's entry takes place 1, not 2.
    const size_t count = s_RenderEntries.count.load(std::memory_order_relaxed);
    PluginRenderEntryTable::Block*& block = s_RenderEntries.blocks[count / PluginRenderEntryTable::kEntriesPerBlock];
    if (block == nullptr)
        block = MORIX_NEW(PluginRenderEntryTable::Block, kMemManager);
    block->entries[count % PluginRenderEntryTable::kEntriesPerBlock] = entry;
    // Stored after the entry and its block pointer, so a reader that sees the new count can follow
    // both.
    s_RenderEntries.count.store(count + 1, std::memory_order_release);
}

const NativePluginEvents s_EventsRecord = {&VisitPluginRenderEventEntries, &SendBackendDeviceEvent, &s_RenderEntries};
} // namespace

void InstallNativePluginEvents() { SetNativePluginEvents(&s_EventsRecord); }
void RemoveNativePluginEvents()
{
    // A record that someone else has installed since is left in place.
    if (GetNativePluginEvents() == &s_EventsRecord)
        SetNativePluginEvents(nullptr);
}

MorixPluginInterfaces* GetPluginInterfaceRegistry() { return GetPluginInterfaceTable(); }

void SetPluginGraphicsDevice(const PluginGraphicsDevice* device) { s_Device.Set(device); }
const PluginGraphicsDevice* GetPluginGraphicsDevice() { return s_Device.Get(); }

void RegisterNativePlugin(void* library, void* const entries[kNativePluginEntryCount])
{
    if (s_Table == nullptr || library == nullptr)
        return;
    {
        // The duplicate search and the append share one lock, so two threads opening the same
        // library cannot both add it, and the later one returns without a second load call. The
        // scope ends before any entry point runs: a plug-in that loads another library from its
        // load call comes back to this mutex.
        MutexLock lock(s_Table->appendMutex);
        const size_t count = s_Table->count.load(std::memory_order_relaxed);
        for (size_t i = 0; i < count; ++i)
        {
            if (s_Table->At(i).library == library)
                return;
        }
        // At 16,384 records the next block index would be 256, one past the array. The refused
        // library gets none of the calls below.
        if (count == kPluginsPerBlock * kPluginBlocks)
        {
            MORIX_LOG_ERROR("Plugins: the library at %p is not registered: %u plug-ins are loaded already", library,
                            static_cast<unsigned>(count));
            return;
        }
        PluginBlock*& block = s_Table->blocks[count / kPluginsPerBlock];
        if (block == nullptr)
            block = MORIX_NEW(PluginBlock, kMemManager);
        NativePlugin& plugin = block->records[count % kPluginsPerBlock];
        plugin.library = library;
        for (int i = 0; i < kNativePluginEntryCount; ++i)
            plugin.entries[i] = entries[i];
        // The record must be complete before this store, since readers take the count as their
        // only sign that it may be read.
        s_Table->count.store(count + 1, std::memory_order_release);
        if (entries[kPluginRenderEvent] != nullptr)
            AppendRenderEntry(reinterpret_cast<PluginEventFunction>(entries[kPluginRenderEvent]));
    }

    const PluginGraphicsDevice* device = s_Device.Get();
    if (void* load = entries[kPluginLoad])
    {
        const bool hasDevice = HasDevice(device);
        // One borrow spans the load call and the forgetting of cached state; without a device it
        // is given null and does nothing.
        BorrowedDevice borrowed(hasDevice ? device : nullptr);
        reinterpret_cast<PluginLoadEntry>(load)(GetPluginInterfaceTable());
        // A plug-in can change OpenGL state behind the engine's back while it loads, so the cached
        // copy may no longer match the context.
        if (hasDevice && device->renderer != nullptr && IsOpenGLRenderer(device->renderer()) && device->forgetCachedState != nullptr)
            device->forgetCachedState();
    }
    // The device is asked for again because the load call has run in between. Only the new plug-in
    // is told: going through PluginsSetGraphicsDevice would initialise the earlier ones a second
    // time.
    if (void* setDevice = entries[kPluginSetGraphicsDevice]; setDevice != nullptr && HasDevice(device))
    {
        BorrowedDevice borrowed(device);
        // Device functions that are not set fall back to a null pointer and the Null renderer, and
        // the announcement is still made.
        void* native = device->nativeDevice != nullptr ? device->nativeDevice() : nullptr;
        const GfxDeviceRenderer renderer = device->renderer != nullptr ? device->renderer() : GfxDeviceRenderer::Null;
        reinterpret_cast<SetGraphicsDeviceEntry>(setDevice)(native, RendererNumber(renderer), kPluginDeviceInitialize);
    }
    // After the device announcement: rendering extensions, then the shader compiler's, which
    // receives its configuration event now.
    if (entries[kPluginRenderingExtEvent] != nullptr || entries[kPluginRenderingExtQuery] != nullptr)
        RegisterRenderingExtension(library, reinterpret_cast<RenderingExtEventFunction>(entries[kPluginRenderingExtEvent]),
                                   reinterpret_cast<RenderingExtQueryFunction>(entries[kPluginRenderingExtQuery]));
    if (void* compilerEvent = entries[kPluginShaderCompilerExtEvent])
        RegisterShaderCompilerExtension(library, reinterpret_cast<ShaderCompilerExtEventFunction>(compilerEvent));
}

void PluginsSetGraphicsDevice(void* device, GfxDeviceRenderer renderer, int32_t event)
{
    // Other events leave the kind alone, so after a shutdown GetPluginDeviceType still answers the
    // last initialised renderer.
    if (event == kPluginDeviceInitialize)
        SetGraphicsPluginDeviceKind(renderer);
    // Comes before the table check, so the engine's own callbacks hear the event even while no
    // plug-in table exists.
    GetEngineCallbacks().graphicsDeviceEvent.Invoke(event);
    if (s_Table == nullptr)
        return;
    bool pastEnd = false;
    for (size_t i = 0;; ++i)
    {
        void* entry = EntryAt(i, kPluginSetGraphicsDevice, pastEnd);
        if (pastEnd)
            return;
        if (entry != nullptr)
            reinterpret_cast<SetGraphicsDeviceEntry>(entry)(device, RendererNumber(renderer), event);
    }
}

uint64_t GetNativePluginCount()
{
    if (s_Table == nullptr)
        return 0;
    return s_Table->count.load(std::memory_order_acquire);
}

int64_t GetPluginAudioEffectDefinitions(uint64_t index, void*** definitions)
{
    if (definitions != nullptr)
        *definitions = nullptr;
    if (s_Table == nullptr || definitions == nullptr)
        return 0;
    bool pastEnd = false;
    // A null entry covers both an index past the end and a missing export, so pastEnd is not
    // looked at.
    void* entry = EntryAt(static_cast<size_t>(index), kPluginGetAudioEffectDefinitions, pastEnd);
    if (entry == nullptr)
        return 0;
    return reinterpret_cast<int32_t (*)(void***)>(entry)(definitions);
}

GfxDeviceRenderer GetPluginDeviceType() { return GetGraphicsPluginDeviceKind(); }

// The null test on the library matters: with glibc a null handle is RTLD_DEFAULT, and dlsym would
// search the whole process instead of failing.
void* LookupPluginSymbol(void* library, const char* name) { return library != nullptr && name != nullptr ? dlsym(library, name) : nullptr; }
} // namespace morix
