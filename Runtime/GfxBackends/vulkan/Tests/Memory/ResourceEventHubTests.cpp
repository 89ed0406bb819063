/*
 * These tests check how the hub passes news of destroyed Vulkan objects to its listeners. A
 * listener registers with a set of kind bits, the hub keeps a list for each kind, and a Notify
 * call reaches the listeners in that kind's list. No device is needed, because the handles are
 * plain numbers that are passed along and compared. Listeners here are unregistered before they go
 * out of scope, since the hub calls them where they stand. The last test uses the hub from
 * GetResourceEventHub and has to leave it empty.
 */
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Turns a number into a handle that can be recognised in the log. It names no real object and must
// not reach a Vulkan call.
template<class Handle>
Handle FakeHandle(uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

// Writes what it hears into a shared log as "<name>:<event>:<handle>".
class RecordingListener final : public ResourceEventListener
{
public:
    RecordingListener(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    void OnDescriptorSetLayoutDestroyed(VkDescriptorSetLayout handle) override { Hear("layout", reinterpret_cast<uintptr_t>(handle)); }
    void OnBufferDestroyed(VkBuffer handle) override { Hear("buffer", reinterpret_cast<uintptr_t>(handle)); }
    void OnDescriptorBufferDestroyed(VkBuffer handle) override { Hear("descriptor buffer", reinterpret_cast<uintptr_t>(handle)); }
    void OnImageDestroyed(VkImage handle) override { Hear("image", reinterpret_cast<uintptr_t>(handle)); }
    void OnImageViewDestroyed(VkImageView handle) override { Hear("image view", reinterpret_cast<uintptr_t>(handle)); }
    // This event carries no handle, so it is logged with 0.
    void OnCollectionPoint() override { Hear("collection", 0); }
    void OnBufferViewDestroyed(VkBufferView handle) override { Hear("buffer view", reinterpret_cast<uintptr_t>(handle)); }

private:
    void Hear(const char* event, uintptr_t handle) { m_Log.push_back(m_Name + ":" + event + ":" + std::to_string(handle)); }
    std::string m_Name;
    // Shared between listeners, so that one vector shows the order in which they were called. It
    // has no lock and suits single-threaded tests.
    std::vector<std::string>& m_Log;
};

// Each handle is the kind's bit position plus one, so the number in the log identifies the kind. 6
// is missing because the collection point has no handle.
void AnnounceOneOfEach(ResourceEventHub& hub)
{
    hub.NotifyDescriptorSetLayoutDestroyed(FakeHandle<VkDescriptorSetLayout>(1));
    hub.NotifyBufferDestroyed(FakeHandle<VkBuffer>(2));
    hub.NotifyDescriptorBufferDestroyed(FakeHandle<VkBuffer>(3));
    hub.NotifyImageDestroyed(FakeHandle<VkImage>(4));
    hub.NotifyImageViewDestroyed(FakeHandle<VkImageView>(5));
    hub.NotifyCollectionPoint();
    hub.NotifyBufferViewDestroyed(FakeHandle<VkBufferView>(7));
}

TEST(ResourceEventHub, TheKindsAreTheBitsInSlotOrder)
{
    const uint32_t kinds[] = {kResourceEventDescriptorSetLayoutDestroyed, kResourceEventBufferDestroyed,
                              kResourceEventDescriptorBufferDestroyed,    kResourceEventImageDestroyed,
                              kResourceEventImageViewDestroyed,           kResourceEventCollectionPoint,
                              kResourceEventBufferViewDestroyed};
    for (int i = 0; i < kResourceEventKindCount; ++i)
        EXPECT_EQ(kinds[i], uint32_t(1) << i);
    ResourceEventHub hub;
    // The last slot's list carries a different memory label from the ones before it, so it is
    // checked on its own.
    for (int i = 0; i < kResourceEventKindCount - 1; ++i)
        EXPECT_EQ(hub.GetListLabelForTesting(i), kMemGfxDevice) << i;
    EXPECT_EQ(hub.GetListLabelForTesting(kResourceEventKindCount - 1), kMemDynamicArray);
}

TEST(ResourceEventHub, AListenerHearsOnlyTheKindsOfItsSet)
{
    ResourceEventHub hub;
    std::vector<std::string> log;
    RecordingListener descriptors("d", log);
    // 0x54 is binary 101 0100, so bits 2, 4 and 6 are set: descriptor buffers, image views and
    // buffer views, announced with handles 3, 5 and 7.
    hub.Register(descriptors, 0x54);
    EXPECT_EQ(descriptors.GetKinds(), 0x54u);
    AnnounceOneOfEach(hub);
    EXPECT_EQ(log, (std::vector<std::string>{"d:descriptor buffer:3", "d:image view:5", "d:buffer view:7"}));

    log.clear();
    RecordingListener all("a", log);
    hub.Register(all, 0xFFFFFFFF);
    EXPECT_EQ(all.GetKinds(), 0x7Fu) << "bits past the seven kinds are no kinds";
    AnnounceOneOfEach(hub);
    // The new listener hears all seven kinds, and the first one, still registered, hears its three
    // again.
    EXPECT_EQ(log.size(), 10u);
    hub.Unregister(all);
    hub.Unregister(descriptors);
    log.clear();
    AnnounceOneOfEach(hub);
    EXPECT_TRUE(log.empty());
}

TEST(ResourceEventHub, UnregisteringMovesTheLastListenerIntoTheGap)
{
    ResourceEventHub hub;
    std::vector<std::string> log;
    RecordingListener a("A", log), b("B", log), c("C", log);
    hub.Register(a, kResourceEventImageViewDestroyed);
    hub.Register(b, kResourceEventImageViewDestroyed);
    // This listener stands in two lists, so the test can see that taking out the first one leaves
    // the image list alone.
    hub.Register(c, kResourceEventImageViewDestroyed | kResourceEventImageDestroyed);
    hub.NotifyImageViewDestroyed(FakeHandle<VkImageView>(9));
    EXPECT_EQ(log, (std::vector<std::string>{"A:image view:9", "B:image view:9", "C:image view:9"}));
    hub.Unregister(a);
    log.clear();
    hub.NotifyImageViewDestroyed(FakeHandle<VkImageView>(9));
    hub.NotifyImageDestroyed(FakeHandle<VkImage>(8));
    // The list A, B, C becomes C, B when A leaves: the last entry fills the gap and nothing is
    // shifted. Listeners must therefore not rely on being called in the order they registered.
    EXPECT_EQ(log, (std::vector<std::string>{"C:image view:9", "B:image view:9", "C:image:8"}));
    EXPECT_EQ(hub.GetListenerCount(kResourceEventImageViewDestroyed), 2u);
    EXPECT_EQ(hub.GetListenerCount(kResourceEventImageDestroyed), 1u);
    hub.Unregister(b);
    hub.Unregister(c);
}

// Listeners come and go on one thread while another announces: the lists are guarded, so
// every announcement sees whole lists (the sanitizers check the rest).
class CountingListener final : public ResourceEventListener
{
public:
    // Relaxed order is enough, as the counter guards no other data.
    void OnBufferViewDestroyed(VkBufferView) override { heard.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> heard{0};
};

TEST(ResourceEventHub, RegistrationAndAnnouncementsFromDifferentThreads)
{
    ResourceEventHub& hub = GetResourceEventHub();
    CountingListener steady;
    hub.Register(steady, kResourceEventBufferViewDestroyed);
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (int i = 0; i < 500; ++i)
        {
            // Lives for one turn of the loop. Unregister must not return while a call to this
            // listener can still come, or the announcing thread would reach a destroyed object.
            CountingListener passing;
            hub.Register(passing, kResourceEventBufferViewDestroyed | kResourceEventBufferDestroyed);
            hub.Unregister(passing);
        }
        done = true;
    });
    int announced = 0;
    // Goes on until the other thread is done, and for at least 100 rounds, in case that thread
    // finishes before the announcements get going.
    while (!done.load() || announced < 100)
    {
        hub.NotifyBufferViewDestroyed(FakeHandle<VkBufferView>(1));
        ++announced;
    }
    churn.join();
    // The steady listener was registered before the first announcement and stays throughout, so it
    // must have heard each one exactly once, however the list changed around it.
    EXPECT_EQ(steady.heard.load(), announced);
    hub.Unregister(steady);
    EXPECT_EQ(hub.GetListenerCount(kResourceEventBufferViewDestroyed), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
