/*
 * Runs descriptor-set providers, and the layout cache that hands them out, against a log of the
 * Vulkan calls they make. A test describes a layout, takes a provider for it, asks that provider
 * for sets by key, and compares the log and the provider's counts with what it expects. Keys are
 * built by hand from live buffers, views and samplers, and a cached set lasts no longer than the
 * resources its key names: destroying one moves the set to the provider's free list, where the
 * next new key picks it up. Tests that call GetProvider directly own a reference and release it
 * themselves.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorPoolSet.h"
#include "Runtime/GfxBackends/vulkan/Tests/Bindings/DescriptorTestSupport.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DescriptorLog;
using test::MakeLayoutDesc;

// Counts the set-layout announcements while it is registered.
struct LayoutListener final : ResourceEventListener
{
    LayoutListener() { GetResourceEventHub().Register(*this, kResourceEventDescriptorSetLayoutDestroyed); }
    // The destructor body runs before the members are destroyed, so the listener has left the hub
    // by the time the vector goes.
    ~LayoutListener() override { GetResourceEventHub().Unregister(*this); }
    void OnDescriptorSetLayoutDestroyed(VkDescriptorSetLayout layout) override { announced.push_back(layout); }
    std::vector<VkDescriptorSetLayout> announced;
};

// The set of a key naming these resources by binding, built as the flush builds it.
DescriptorSetKey MakeKey(VkDescriptorSetLayout layout, uint32_t highestBinding,
                         std::initializer_list<std::pair<uint32_t, VkDescriptorType>> bindings,
                         std::initializer_list<VkDescriptorBufferInfo> buffers, std::initializer_list<VkDescriptorImageInfo> images = {},
                         std::initializer_list<VkBufferView> views = {})
{
    DescriptorSetKey key;
    // The loop below ORs bits into the mask, so the key has to start out cleared.
    key.Clear();
    key.layout = reinterpret_cast<uint64_t>(layout);
    // The length spans the slots from 0 to the highest binding, gaps included: highestBinding 2
    // gives three info sizes even when binding 1 is not named.
    key.compareLength = static_cast<uint16_t>(kDescriptorInfoSize * (highestBinding + 1));
    // One cursor per list, advanced only by bindings of its kind: the second buffer-typed binding
    // takes the second buffer, whatever images lie between. The caller must pass at least as many
    // infos as there are bindings of that kind, since the cursors are not checked against the end.
    auto buffer = buffers.begin();
    auto image = images.begin();
    auto view = views.begin();
    for (const auto& [binding, type] : bindings)
    {
        // One bit per binding, so the number must stay below 32; bindings 0 and 2 give 0b101.
        key.mask |= 1u << binding;
        key.types[binding] = static_cast<uint8_t>(type);
        // The type picks the list the info comes from. Whatever is neither one of the two image
        // types nor a texel buffer falls through to the buffers.
        if (type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE)
            key.SetInfo(binding, *image++);
        else if (type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER)
            key.SetInfo(binding, *view++);
        else
            key.SetInfo(binding, *buffer++);
    }
    return key;
}

using DescriptorSetProviderTest = test::DescriptorTest;

// The description gives the bindings as 3, 0, 1 and the layout must list them as 0, 1, 3, with
// type and stages moving along with their number.
TEST_F(DescriptorSetProviderTest, TheLayoutListsItsBindingsByNumber)
{
    VKDescriptorSetProvider* provider = Provider(MakeLayoutDesc({{3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, test::kVertexAndFragment},
                                                                 {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kBindingStageFragment},
                                                                 {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 0}}));
    ASSERT_EQ(DescriptorLog::Layouts().size(), 1u);
    const test::LoggedLayout& layout = DescriptorLog::Layouts()[0];
    EXPECT_EQ(layout.layout, provider->GetLayout());
    ASSERT_EQ(layout.bindings.size(), 3u);
    const uint32_t expectedBindings[] = {0, 1, 3};
    const VkDescriptorType expectedTypes[] = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                              VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER};
    // Binding 1 was described with a stage mask of 0, which has to come out as the compute stage.
    const VkShaderStageFlags expectedStages[] = {VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_COMPUTE_BIT,
                                                 VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(layout.bindings[i].binding, expectedBindings[i]);
        EXPECT_EQ(layout.bindings[i].descriptorType, expectedTypes[i]);
        EXPECT_EQ(layout.bindings[i].stageFlags, expectedStages[i]);
        EXPECT_EQ(layout.bindings[i].descriptorCount, 1u);
        EXPECT_EQ(layout.bindings[i].pImmutableSamplers, nullptr);
    }
}

TEST_F(DescriptorSetProviderTest, CountsDescriptorsByType)
{
    VKDescriptorSetProvider* provider = Provider(MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                 {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
                                                                 {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}}));
    // The index is the numeric VkDescriptorType: COMBINED_IMAGE_SAMPLER is 1 and UNIFORM_BUFFER is
    // 6, so bindings 0 and 2 make entry 1 a 2, and binding 1 makes entry 6 a 1.
    const uint32_t expected[kDescriptorTypeCount] = {0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
        EXPECT_EQ(provider->GetDescriptorCounts()[type], expected[type]) << type;
}

TEST_F(DescriptorSetProviderTest, EqualDescriptionsShareOneProviderUntilBothRelease)
{
    LayoutListener listener;
    const DescriptorSetLayoutDesc desc = MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}});
    VKDescriptorSetProvider* first = m_LayoutCache->GetProvider(desc);
    VKDescriptorSetProvider* second = m_LayoutCache->GetProvider(desc);
    EXPECT_EQ(first, second);
    // Both calls returned the same pointer and each added a reference, so it takes two releases to
    // end the provider.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_EQ(DescriptorLog::Layouts().size(), 1u);
    EXPECT_EQ(m_LayoutCache->GetSize(), 1u);
    // Copied now because the provider may not be touched after its second release, while the
    // handle is still needed for comparison.
    const VkDescriptorSetLayout layout = first->GetLayout();

    first->Release();
    EXPECT_EQ(m_LayoutCache->GetSize(), 1u);
    EXPECT_TRUE(listener.announced.empty());
    second->Release();
    EXPECT_EQ(m_LayoutCache->GetSize(), 0u);
    ASSERT_EQ(listener.announced.size(), 1u);
    EXPECT_EQ(listener.announced[0], layout);
    EXPECT_EQ(DescriptorLog::DestroyedLayouts(), std::vector<VkDescriptorSetLayout>{layout});

    // With the old provider gone from the cache, the same description makes a second layout: two
    // in the log, one entry in the cache.
    Provider(desc);
    EXPECT_EQ(DescriptorLog::Layouts().size(), 2u);
    EXPECT_EQ(m_LayoutCache->GetSize(), 1u);
}

TEST_F(DescriptorSetProviderTest, AFailedLayoutIsReportedAndGivesNoSets)
{
    test::ConsoleLineCapture console;
    // The failure has to be set before the provider is made, as that is when the layout is
    // created, and is lifted right after so that later calls succeed again.
    DescriptorLog::LayoutFailure() = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    VKDescriptorSetProvider* provider = Provider(MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}));
    DescriptorLog::LayoutFailure() = VK_SUCCESS;
    EXPECT_EQ(provider->GetLayout(), VK_NULL_HANDLE);
    ASSERT_EQ(console.Lines().size(), 1u);
    // rfind with position 0 answers 0 only when the line starts with this text; the number after
    // "line: " is left open.
    EXPECT_EQ(console.Lines()[0].rfind(
                  "Vulkan error VK_ERROR_OUT_OF_DEVICE_MEMORY (-2) file: Runtime/GfxDevice/vulkan/VKDescriptorSetProvider, line: ", 0),
              0u);
    // The key names a live buffer, so the missing layout is the reason for the null answer, and no
    // allocation may even be tried.
    VulkanBuffer* buffer = MakeVulkanBuffer(256);
    EXPECT_EQ(provider->AcquireDescriptorSet(
                  MakeKey(VK_NULL_HANDLE, 0, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}, {{buffer->GetBuffer(), 0, 64}})),
              VK_NULL_HANDLE);
    EXPECT_TRUE(DescriptorLog::Allocations().empty());
    buffer->Release();
}

TEST_F(DescriptorSetProviderTest, RefusesADescriptionNoLayoutCanHave)
{
    test::LogCapture log;
    DescriptorSetLayoutDesc desc;
    desc.Clear();
    // A binding count of 255 must be turned down before anything is made: the answer is null, the
    // count shows up in the log message, no layout is created and the cache gains no entry.
    desc.bindingCount = 0xFF;
    EXPECT_EQ(m_LayoutCache->GetProvider(desc), nullptr);
    EXPECT_TRUE(log.Contains("layout of 255 bindings"));
    EXPECT_TRUE(DescriptorLog::Layouts().empty());
    EXPECT_EQ(m_LayoutCache->GetSize(), 0u);
}

TEST_F(DescriptorSetProviderTest, WritesOneUpdatePerRecordedBinding)
{
    VKDescriptorSetProvider* provider = Provider(MakeLayoutDesc(
        {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}}));
    VulkanBuffer* buffer = MakeVulkanBuffer(256);
    VKImage* image = Keep(MakeTexture());
    const VkSampler sampler = m_Images->GetDefaultSampler()->GetSampler();
    // Binding 1 is in the layout but not recorded (mask 0b101): it is left unwritten.
    const DescriptorSetKey key =
        MakeKey(provider->GetLayout(), 2, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}},
                {{buffer->GetBuffer(), 64, 32}}, {{sampler, image->GetMainView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}});
    const VkDescriptorSet set = provider->AcquireDescriptorSet(key);
    ASSERT_NE(set, VK_NULL_HANDLE);
    // Two mask bits give two writes in ascending binding order. Each carries just the info its
    // type calls for: buffer info for the uniform buffer, image info for the sampler.
    ASSERT_EQ(DescriptorLog::Writes().size(), 2u);
    const test::LoggedWrite& first = DescriptorLog::Writes()[0];
    EXPECT_EQ(first.set, set);
    EXPECT_EQ(first.writeCount, 1u);
    EXPECT_EQ(first.binding, 0u);
    EXPECT_EQ(first.type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_TRUE(first.hasBufferInfo);
    EXPECT_FALSE(first.hasImageInfo);
    EXPECT_EQ(first.buffer.buffer, buffer->GetBuffer());
    EXPECT_EQ(first.buffer.offset, 64u);
    EXPECT_EQ(first.buffer.range, 32u);
    const test::LoggedWrite& second = DescriptorLog::Writes()[1];
    EXPECT_EQ(second.binding, 2u);
    EXPECT_EQ(second.type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_TRUE(second.hasImageInfo);
    EXPECT_FALSE(second.hasBufferInfo);
    EXPECT_EQ(second.image.imageView, image->GetMainView());
    EXPECT_EQ(second.image.sampler, sampler);

    // Seen before: no allocation, no write.
    EXPECT_EQ(provider->AcquireDescriptorSet(key), set);
    EXPECT_EQ(DescriptorLog::Writes().size(), 2u);
    EXPECT_EQ(DescriptorLog::Allocations().size(), 1u);
    buffer->Release();
}

TEST_F(DescriptorSetProviderTest, ADestroyedBufferFreesItsSetForTheNextNewKey)
{
    VKDescriptorSetProvider* provider = Provider(MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}));
    VulkanBuffer* doomed = MakeVulkanBuffer(256);
    VulkanBuffer* kept = MakeVulkanBuffer(256);
    const VkDescriptorSet doomedSet = provider->AcquireDescriptorSet(
        MakeKey(provider->GetLayout(), 0, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}, {{doomed->GetBuffer(), 0, 64}}));
    const DescriptorSetKey keptKey =
        MakeKey(provider->GetLayout(), 0, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}, {{kept->GetBuffer(), 0, 64}});
    const VkDescriptorSet keptSet = provider->AcquireDescriptorSet(keptKey);
    ASSERT_NE(doomedSet, VK_NULL_HANDLE);
    ASSERT_EQ(DescriptorLog::Allocations().size(), 2u);

    doomed->Release();
    // Two sets were cached. Destroying one buffer takes its set out of the cache and puts it on
    // the free list, leaving one of each, while the other key still finds its set.
    EXPECT_EQ(provider->GetFreeSetCount(), 1u);
    EXPECT_EQ(provider->GetSetCache().GetSize(), 1u);
    EXPECT_EQ(provider->AcquireDescriptorSet(keptKey), keptSet);

    // Vulkan may give a new buffer the handle value of a destroyed one. The checks below hold even
    // then, because the old key has left the cache and the set must be written again.
    VulkanBuffer* next = MakeVulkanBuffer(256);
    DescriptorLog::Writes().clear();
    EXPECT_EQ(provider->AcquireDescriptorSet(
                  MakeKey(provider->GetLayout(), 0, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}, {{next->GetBuffer(), 0, 64}})),
              doomedSet);
    // Still the two allocations from before: the third key was served by rewriting the freed set,
    // which empties the free list.
    EXPECT_EQ(DescriptorLog::Allocations().size(), 2u);
    ASSERT_EQ(DescriptorLog::Writes().size(), 1u);
    EXPECT_EQ(DescriptorLog::Writes()[0].buffer.buffer, next->GetBuffer());
    EXPECT_EQ(provider->GetFreeSetCount(), 0u);
    kept->Release();
    next->Release();
}

TEST_F(DescriptorSetProviderTest, OnlyAViewASetNamesTakesTheSetAway)
{
    VKDescriptorSetProvider* provider =
        Provider(MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER}}));
    VKImage* named = MakeTexture();
    VKImage* unrelated = MakeTexture();
    VulkanBuffer* texels = MakeVulkanBuffer(256, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT);
    ASSERT_NE(texels->GetView(1), VK_NULL_HANDLE);
    const VkSampler sampler = m_Images->GetDefaultSampler()->GetSampler();
    const DescriptorSetKey key =
        MakeKey(provider->GetLayout(), 1, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}, {1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER}},
                {}, {{sampler, named->GetMainView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}}, {texels->GetView(1)});
    const VkDescriptorSet set = provider->AcquireDescriptorSet(key);
    ASSERT_NE(set, VK_NULL_HANDLE);

    // Destroying an image view that no key names must leave the cached set where it is.
    unrelated->Release();
    EXPECT_EQ(provider->GetFreeSetCount(), 0u);
    // Find looks the key up in the cache without making a set, so it can also prove below that the
    // key is gone.
    EXPECT_EQ(provider->GetSetCache().Find(key), set);

    // The texel buffer's views go with it (and so does the set).
    texels->Release();
    EXPECT_EQ(provider->GetFreeSetCount(), 1u);
    EXPECT_EQ(provider->GetSetCache().Find(key), VK_NULL_HANDLE);

    // A set naming the image alone goes with its view.
    const DescriptorSetKey imageOnly = MakeKey(provider->GetLayout(), 1, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}}, {},
                                               {{sampler, named->GetMainView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}});
    // The set freed with the texel buffer is taken again, this time with binding 1 unrecorded, and
    // returns to the free list when the image it names is released.
    EXPECT_EQ(provider->AcquireDescriptorSet(imageOnly), set);
    named->Release();
    EXPECT_EQ(provider->GetFreeSetCount(), 1u);
    EXPECT_EQ(provider->GetSetCache().GetSize(), 0u);
}

TEST_F(DescriptorSetProviderTest, ATornDownCacheLeavesHeldProvidersToTheirLastRelease)
{
    LayoutListener listener;
    VKDescriptorSetProvider* held = m_LayoutCache->GetProvider(MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}));
    const VkDescriptorSetLayout layout = held->GetLayout();
    // Destroying the cache while a reference is out destroys and announces the layout at once. The
    // provider itself stays alive with its one reference and a null layout until the holder lets
    // go.
    m_LayoutCache.reset();
    EXPECT_EQ(DescriptorLog::DestroyedLayouts(), std::vector<VkDescriptorSetLayout>{layout});
    EXPECT_EQ(listener.announced, std::vector<VkDescriptorSetLayout>{layout});
    EXPECT_EQ(held->GetLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    // Freed here, with nothing left to destroy (the sanitizers watch the cache's memory).
    held->Release();
    EXPECT_EQ(DescriptorLog::DestroyedLayouts().size(), 1u);
    // Gives the fixture a cache again, as it had when the test began.
    m_LayoutCache.emplace(m_Device);
}

TEST_F(DescriptorSetProviderTest, ThreadsTakingAndReleasingOneDescriptionNeverMeetAFreedProvider)
{
    const DescriptorSetLayoutDesc desc = MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}});
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> ready{0};
    std::atomic<int> layoutless{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++ready;
            // Holds the threads until all eight are running, so that their rounds overlap and last
            // releases collide with new requests.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
            {
                VKDescriptorSetProvider* provider = m_LayoutCache->GetProvider(desc);
                // Runs while this thread holds a reference, so the layout must exist and the count
                // must be at least 1, whatever the other threads release meanwhile.
                if (provider->GetLayout() == VK_NULL_HANDLE || provider->GetReferenceCount() < 1)
                    ++layoutless;
                provider->Release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(layoutless, 0);
    EXPECT_EQ(m_LayoutCache->GetSize(), 0u);
    // How many layouts get made depends on the interleaving, at most 8 * 200 = 1600, so the test
    // can only demand that as many were destroyed as created.
    EXPECT_EQ(DescriptorLog::Layouts().size(), DescriptorLog::DestroyedLayouts().size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
