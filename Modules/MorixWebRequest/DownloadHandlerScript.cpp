/*
 * Passes a downloaded body from the transfer thread to a managed script on the main thread.
 * OnReceiveData copies bytes into the tail of a linked list of ring buffers and blocks when there
 * is no room; PumpMainThread copies them out at the head, calls the script and frees drained
 * rings. The writer advances written and the reader advances read, while m_QueuedBytes bounds the
 * total and the semaphore wakes the writer. m_Closed stops both sides, and m_Completed ends the
 * pumping after the script's completion callback.
 */
#include "Modules/MorixWebRequest/DownloadHandlerScript.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Modules/MorixWebRequest/WebRequestScriptingCache.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"

namespace morix
{
namespace
{
// 65536 stays 65536 and 65537 becomes 131072. The stop at 2^31 matters: one more shift would make
// power 0 and the loop would never end for a larger value.
uint32_t PowerOfTwoNotBelow(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < (1u << 31))
        power <<= 1;
    return power;
}
} // namespace

// Head and tail start on the same ring and are not null from here on, so reader and writer use
// them without a test.
DownloadHandlerScript::DownloadHandlerScript() { m_Head = m_Tail = NewChunk(PowerOfTwoNotBelow(kFirstChunkSize)); }

DownloadHandlerScript* DownloadHandlerScript::Create(MonoObject* managed)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerScript), 16);
    auto* handler = new (memory) DownloadHandlerScript;
    handler->OnBindScriptingObject(managed);
    return handler;
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    if (m_ScriptingObject.HasHandle())
        OnUnbindScriptingObject();
    // Unlisting comes before the rings are freed, because the pump reads them through m_Head.
    Unlist();
    ManagedObjectHandle::Release(m_ScriptingObject);
    ManagedObjectHandle::Release(m_PreallocatedBuffer);
    for (ScriptChunk* chunk = m_Head; chunk != nullptr;)
    {
        ScriptChunk* next = chunk->next.load(std::memory_order_acquire);
        FreeChunk(chunk);
        chunk = next;
    }
}

ScriptChunk* DownloadHandlerScript::NewChunk(uint32_t capacity)
{
    auto* chunk = new ScriptChunk;
    chunk->data = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemWebRequest, capacity, 16));
    chunk->capacity = capacity;
    m_ChunkCapacityTotal.fetch_add(capacity, std::memory_order_acq_rel);
    return chunk;
}

void DownloadHandlerScript::FreeChunk(ScriptChunk* chunk)
{
    MORIX_FREE(kMemWebRequest, chunk->data);
    delete chunk;
}

// The exchange lets one caller do the removal, so unbinding followed by destruction removes the
// handler once.
void DownloadHandlerScript::Unlist()
{
    if (!m_Listed.exchange(false, std::memory_order_acq_rel))
        return;
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->RemoveMainThreadHandler(this);
}

// Clearing the methods stops further script calls. Closing makes OnReceiveData return 0 at its
// next check and PumpMainThread report that it is finished.
void DownloadHandlerScript::OnUnbindScriptingObject()
{
    m_ReceiveData = m_GetProgress = m_ReceiveContentLength = m_CompleteContent = nullptr;
    m_Closed.store(1, std::memory_order_release);
    Unlist();
    ManagedObjectHandle::Release(m_ScriptingObject);
}

void DownloadHandlerScript::OnBindScriptingObject(void* managedObject)
{
    if (managedObject == nullptr)
    {
        MORIX_LOG_WARNING("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        OnUnbindScriptingObject();
        return;
    }
    ManagedObjectHandle::Release(m_ScriptingObject);
    // Held weakly because the managed object owns a reference to this handler; a strong handle
    // would let the two keep each other alive.
    ManagedObjectHandle::AcquireWeak(m_ScriptingObject, managedObject);
    MonoObject* object = static_cast<MonoObject*>(managedObject);
    const WebRequestScriptingCache& cache = WebRequestScriptingCache::Get();
    // The overrides of the object's own class (the base's method when it has none).
    const auto resolve = [object](MonoMethod* base) { return base != nullptr ? GetVirtualMethodOfObject(object, base) : nullptr; };
    m_ReceiveData = resolve(cache.receiveData);
    m_ReceiveContentLength = resolve(cache.receiveContentLength);
    m_CompleteContent = resolve(cache.completeContent);
    m_GetProgress = resolve(cache.getProgress);
    // The system is tested before the exchange, so a bind without a system leaves m_Listed false
    // and a later bind can still list the handler. Binding again while listed adds nothing.
    if (WebRequestSystem* system = GetWebRequestSystem(); system != nullptr && !m_Listed.exchange(true, std::memory_order_acq_rel))
        system->AddMainThreadHandler(this);
}

// Callers test the result for null, since a weak handle does not keep its target alive.
MonoObject* DownloadHandlerScript::BoundObject() const
{
    return static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(m_ScriptingObject));
}

// Queues the block in one or more runs, blocking the transfer thread while there is no room.
// Closing during the copy returns 0 even if part of the block was already queued.
size_t DownloadHandlerScript::OnReceiveData(const void* bytes, size_t count)
{
    if (count == 0 || bytes == nullptr)
        return 0;
    m_WrittenTotal += count;
    // With this test fault in effect, the block that reaches the announced length is reported as
    // taken but is not queued.
    if (m_AnnouncedLength != 0 && m_WrittenTotal >= m_AnnouncedLength && TestFaultTakesEffect(kTestFaultScriptHandlerDropsLastChunk))
        return count;
    const uint32_t total = static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX));
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t copied = 0;
    while (copied < total)
    {
        if (m_Closed.load(std::memory_order_acquire) != 0)
            return 0;
        ScriptChunk* tail = m_Tail;
        const uint32_t written = tail->written.load(std::memory_order_relaxed);
        // The counters run on without being reset, and unsigned subtraction stays right when they
        // wrap. With capacity 65536, written 70000 and read 60000, held is 10000 and position is
        // 70000 - 65536 = 4464.
        const uint32_t held = written - tail->read.load(std::memory_order_acquire);
        const uint32_t position = written & (tail->capacity - 1);
        const uint32_t queued = m_QueuedBytes.load(std::memory_order_acquire);
        // Three limits apply: the space under the queue's cap, the free space in this ring, and
        // the run up to the ring's end. In the example above with a nearly empty queue, the free
        // space of 55536 is the smallest.
        const uint32_t room =
            std::min({kMaxQueuedBytes - std::min(queued, kMaxQueuedBytes), tail->capacity - held, tail->capacity - position});
        const uint32_t n = std::min(room, total - copied);
        // A signal may be left over from an earlier pass, so waking proves nothing: the loop
        // checks for closing and computes the room again.
        if (n == 0)
        {
            m_WriterWaits.fetch_add(1, std::memory_order_acq_rel);
            m_Semaphore.WaitForSignal();
            continue;
        }
        std::memcpy(tail->data + position, source + copied, n);
        // The release publishes the copied bytes to the reader. It comes before the m_QueuedBytes
        // update, so bytes counted as queued can already be read.
        tail->written.fetch_add(n, std::memory_order_release);
        m_QueuedBytes.fetch_add(n, std::memory_order_acq_rel);
        copied += n;
        // A ring is added when this write filled the tail and the queue is still under its cap. If
        // the reader frees none, the rings grow as 64, 64, 128, 256 and 512 KiB, which together
        // make exactly the cap of 1 MiB.
        if (held + n == tail->capacity && m_QueuedBytes.load(std::memory_order_acquire) < kMaxQueuedBytes)
        {
            // Linked before the tail moves, so the reader always finds the next chunk.
            ScriptChunk* added = NewChunk(PowerOfTwoNotBelow(m_ChunkCapacityTotal.load(std::memory_order_acquire)));
            tail->next.store(added, std::memory_order_release);
            m_Tail = added;
        }
    }
    return count;
}

void DownloadHandlerScript::OnReceiveContentLength(uint64_t length)
{
    // The script's callback takes an int: a longer body announces the largest int, not a
    // truncated (wrong, or absent) length.
    m_AnnouncedLength = length;
    m_PendingContentLength.store(static_cast<uint32_t>(std::min<uint64_t>(length, INT32_MAX)), std::memory_order_release);
}

void DownloadHandlerScript::OnCompleteContent()
{
    if (m_Closed.load(std::memory_order_acquire) != 0)
        return;
    MonoObject* object = BoundObject();
    if (m_CompleteContent == nullptr || object == nullptr)
        return;
    ManagedMethodCall call;
    call.InitInstance(object, m_CompleteContent);
    call.InvokeNoResult();
    // Set after the script's callback, so the next PumpMainThread returns true without delivering
    // more.
    m_Completed.store(1, std::memory_order_release);
}

float DownloadHandlerScript::GetProgress()
{
    MonoObject* object = BoundObject();
    if (m_GetProgress == nullptr || object == nullptr)
        return 0.0f;
    ManagedMethodCall call;
    call.InitInstance(object, m_GetProgress);
    MonoException* exception = nullptr;
    const float progress = call.InvokeForFloat(&exception);
    // Written as a negated comparison so that NaN from the script also becomes 0.
    if (exception != nullptr || !(progress > 0.0f))
        return 0.0f;
    return std::min(progress, 1.0f);
}

void DownloadHandlerScript::OnAbort()
{
    // Closed is stored before the signal; otherwise a woken writer could find the handler open and
    // wait again.
    m_Closed.store(1, std::memory_order_release);
    m_Semaphore.Signal();
}

bool DownloadHandlerScript::HasPendingData()
{
    if (m_Closed.load(std::memory_order_acquire) != 0)
        return false;
    return m_QueuedBytes.load(std::memory_order_acquire) != 0;
}

void DownloadHandlerScript::SetPreallocatedBuffer(MonoArray* buffer)
{
    ManagedObjectHandle::Release(m_PreallocatedBuffer);
    m_PreallocatedLength = 0;
    const int32_t length = buffer != nullptr ? ManagedArrayLength(buffer) : 0;
    if (length <= 0)
        return;
    // A strong handle keeps the array alive even if the script drops its own reference.
    ManagedObjectHandle::AcquireStrong(m_PreallocatedBuffer, buffer);
    m_PreallocatedLength = static_cast<uint32_t>(length);
}

// With 100000 bytes left and a 4096-byte buffer, piece is 4096; without a buffer a new array of
// 100000 is made. The ring may supply fewer bytes than that, so the script is also told the count
// that is valid.
MonoArray* DownloadHandlerScript::DeliveryArray(uint32_t length, uint32_t& piece)
{
    piece = length;
    if (m_PreallocatedLength != 0)
    {
        piece = std::min(length, m_PreallocatedLength);
        if (void* buffer = ManagedObjectHandle::GetScriptObject(m_PreallocatedBuffer))
            return static_cast<MonoArray*>(buffer);
    }
    const CorlibClassTable* corlib = GetCorlibClassTable();
    return corlib != nullptr && corlib->byteClass != nullptr ? NewManagedArray(corlib->byteClass, 1, piece) : nullptr;
}

bool DownloadHandlerScript::PumpMainThread()
{
    if (m_Closed.load(std::memory_order_acquire) != 0 || m_Completed.load(std::memory_order_acquire) != 0)
        return true;
    MonoObject* object = BoundObject();
    // The bytes queued are read before the length: a length announced before them is then seen
    // with them, never a frame after the first piece.
    const bool queued = HasPendingData();
    // The exchange takes the length, so it is announced once; 0 means nothing is pending.
    const uint32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0 && m_ReceiveContentLength != nullptr && object != nullptr)
    {
        ManagedMethodCall call;
        call.InitInstance(object, m_ReceiveContentLength);
        call.Arguments().AddInt(static_cast<int32_t>(length));
        MonoException* exception = nullptr;
        call.InvokeNoResult(&exception);
        if (exception != nullptr)
        {
            m_Closed.store(1, std::memory_order_release);
            return true;
        }
    }
    if (!queued)
        return false;
    // A snapshot: bytes queued during this pass wait for the next one, so a fast transfer cannot
    // keep the main thread here.
    uint32_t left = m_QueuedBytes.load(std::memory_order_acquire);
    while (left != 0)
    {
        uint32_t piece = 0;
        MonoArray* array = DeliveryArray(left, piece);
        // Nothing has been taken from the ring yet, so the bytes stay queued for a later pass.
        if (array == nullptr)
            return false;
        ScriptChunk* head = m_Head;
        const uint32_t read = head->read.load(std::memory_order_relaxed);
        const uint32_t held = head->written.load(std::memory_order_acquire) - read;
        const uint32_t position = read & (head->capacity - 1);
        // With capacity 65536, read 60000 and written 70000, the first piece is the 5536 bytes up
        // to the ring's end and the next is the 4464 from its start, given a large enough array.
        const uint32_t n = std::min({piece, held, head->capacity - position});
        std::memcpy(ManagedArrayElementAddress(array, 0, 1), head->data + position, n);
        // Advanced after the copy, because from here the writer may overwrite these bytes.
        head->read.fetch_add(n, std::memory_order_release);
        const uint32_t before = m_QueuedBytes.fetch_sub(n, std::memory_order_acq_rel);
        // Loaded before written is checked again. A linked next means the writer has left this
        // ring, so written is final and equality proves the ring drained.
        ScriptChunk* next = head->next.load(std::memory_order_acquire);
        if (read + n == head->written.load(std::memory_order_acquire) && next != nullptr)
        {
            m_ChunkCapacityTotal.fetch_sub(head->capacity, std::memory_order_acq_rel);
            m_Head = next;
            FreeChunk(head);
        }
        // Leaving the cap wakes the writer before the script runs, so it can refill during the
        // callback.
        if (before == kMaxQueuedBytes)
            m_Semaphore.Signal();
        left -= n;
        // Without a method or object to call, the bytes are discarded and not counted as received,
        // which still frees room in the queue.
        if (m_ReceiveData == nullptr || object == nullptr)
            continue;
        AddReceivedBytes(n);
        ManagedMethodCall call;
        call.InitInstance(object, m_ReceiveData);
        call.Arguments().AddObject(reinterpret_cast<MonoObject*>(array));
        call.Arguments().AddInt(static_cast<int32_t>(n));
        MonoException* exception = nullptr;
        const bool more = call.InvokeForBool(&exception);
        if (!more || exception != nullptr)
        {
            OnAbort();
            return true;
        }
    }
    // A writer can also be stuck on a full tail ring while the queue is under its cap, since rings
    // are added right after a write. This signal lets it retry once the pass has drained that
    // ring.
    m_Semaphore.Signal();
    return false;
}
} // namespace morix
