// One writer and one reader thread move 64 MB in 64-byte items through a 64 KB ring: the
// cross-thread stream against a ring guarded by a mutex and two condition variables. Both
// publish in batches of 16 items.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/CrossThreadStream.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Each pass of either benchmark starts a reader thread, writes a numbered sequence of items from
// the benchmark's own thread, and joins the reader before the next pass. One side hands items over
// through a stream that gives the reader a pointer to each; the other copies whole batches in and
// out of LockedRing. The stream and the ring outlive the passes, so a pass has to read exactly
// what it wrote.
constexpr uint32_t kRingSize = 64 * 1024;
constexpr uint32_t kItemSize = 64;
constexpr uint32_t kTotalBytes = 64 * 1024 * 1024;
constexpr uint32_t kItems = kTotalBytes / kItemSize;
// 64 MB in 64-byte items is 1,048,576 items, or 65,536 batches of 1,024 bytes. The peer's loops
// step by whole batches, so kItems must stay a multiple of kBatch.
constexpr uint32_t kBatch = 16;

struct Item
{
    // Eight words fill the 64 bytes, so words[0] and words[7], which the readers add up, are the
    // two ends of an item.
    uint64_t words[kItemSize / 8];
};

Item MakeItem(uint32_t index)
{
    Item item;
    for (uint64_t& word : item.words)
        word = index;
    return item;
}

void BM_CrossThreadStreamMorix(benchmark::State& state)
{
    using namespace morix;
    CrossThreadStream stream(CrossThreadStream::kModeRing, kRingSize, kMemDefault);
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        std::thread reader([&] {
            uint64_t sum = 0;
            for (uint32_t i = 0; i < kItems; ++i)
            {
                const Item* item = static_cast<const Item*>(stream.ReadBytes(sizeof(Item), 8));
                // The words are used before the release below gives the batch's space back to the
                // writer.
                sum += item->words[0] + item->words[7];
                if ((i + 1) % kBatch == 0)
                    stream.ReadReleaseData();
            }
            stream.ReadReleaseData();
            // The sum stays local until the thread's end, so the reader shares no counter with the
            // writer while items flow. The join orders this write before the main thread's read.
            checksum += sum;
        });
        for (uint32_t i = 0; i < kItems; ++i)
        {
            stream.WriteValue(MakeItem(i));
            if ((i + 1) % kBatch == 0)
                stream.WriteSubmitData();
        }
        // With 1,048,576 items the loop's last step has already submitted the final batch; this
        // call matters if the count stops being a multiple of 16, since the reader would then wait
        // for unsubmitted items.
        stream.WriteSubmitData();
        reader.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotalBytes);
}

// A byte ring of the same size; each side holds the lock while it copies a batch.
class LockedRing
{
public:
    LockedRing() : m_Buffer(kRingSize) {}

    void Write(const uint8_t* bytes, uint32_t size)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The two positions are running totals that never wrap, so their difference is the fill.
        // With 65,536 written and 1,024 read, 1,024 bytes are free and one more batch fits. A size
        // above kRingSize would wait forever.
        m_NotFull.wait(lock, [&] { return kRingSize - (m_Written - m_Read) >= size; });
        for (uint32_t done = 0; done < size;)
        {
            const uint32_t at = static_cast<uint32_t>(m_Written % kRingSize);
            // A piece stops at the buffer's end and the next one continues at offset 0. Batches of
            // 1,024 bytes divide the ring evenly, so here one piece is enough.
            const uint32_t piece = std::min(size - done, kRingSize - at);
            std::memcpy(m_Buffer.data() + at, bytes + done, piece);
            done += piece;
            m_Written += piece;
        }
        // Waking one thread is enough because there is a single reader, and on the other side a
        // single writer.
        m_NotEmpty.notify_one();
    }

    void Read(uint8_t* bytes, uint32_t size)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_NotEmpty.wait(lock, [&] { return m_Written - m_Read >= size; });
        for (uint32_t done = 0; done < size;)
        {
            const uint32_t at = static_cast<uint32_t>(m_Read % kRingSize);
            const uint32_t piece = std::min(size - done, kRingSize - at);
            std::memcpy(bytes + done, m_Buffer.data() + at, piece);
            done += piece;
            m_Read += piece;
        }
        m_NotFull.notify_one();
    }

private:
    std::vector<uint8_t> m_Buffer;
    uint64_t m_Written = 0;
    uint64_t m_Read = 0;
    std::mutex m_Mutex;
    std::condition_variable m_NotFull;
    std::condition_variable m_NotEmpty;
};

void BM_CrossThreadStreamPeer(benchmark::State& state)
{
    LockedRing ring;
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        std::thread reader([&] {
            Item batch[kBatch];
            uint64_t sum = 0;
            for (uint32_t i = 0; i < kItems; i += kBatch)
            {
                ring.Read(reinterpret_cast<uint8_t*>(batch), sizeof(batch));
                for (const Item& item : batch)
                    sum += item.words[0] + item.words[7];
            }
            checksum += sum;
        });
        Item batch[kBatch];
        for (uint32_t i = 0; i < kItems; i += kBatch)
        {
            for (uint32_t k = 0; k < kBatch; ++k)
                batch[k] = MakeItem(i + k);
            ring.Write(reinterpret_cast<const uint8_t*>(batch), sizeof(batch));
        }
        reader.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotalBytes);
}
} // namespace

// Wall time is the measure because the work is spread over two threads.
BENCHMARK(BM_CrossThreadStreamMorix)->Name("CrossThreadStream64MB/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossThreadStreamPeer)->Name("CrossThreadStream64MB/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
