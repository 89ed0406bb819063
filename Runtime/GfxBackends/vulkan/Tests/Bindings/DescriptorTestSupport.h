/*
 * While a DescriptorLog exists, calls through g_Vulkan to the hooked functions land in static
 * functions that copy the arguments into records and pass the call on to the saved driver
 * pointers. A Vulkan entry point carries no user pointer, so records and driver pointers are
 * static and shared by all tests of the program: one log at a time, and no hooked calls from two
 * threads at once. DescriptorTest opens the log before the layout cache and closes it after, so
 * the cache's own calls are recorded too. Its helpers lead from binding lists to descriptions,
 * providers and a pipeline layout, and keep what TearDown has to give back.
 */
#pragma once
// Test support of the descriptor tests: a log of the descriptor entry points (layouts, pools,
// set allocations, descriptor writes, set binds and push constants; each forwarded to the
// driver), hand-made set layouts through the device's set-layout cache, and binding words.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"

namespace morix::test
{
struct LoggedLayout
{
    VkDescriptorSetLayout layout;
    // A copy, since the array passed to the driver belongs to the caller and may be gone when a
    // test looks.
    std::vector<VkDescriptorSetLayoutBinding> bindings;
};
struct LoggedPool
{
    VkDescriptorPool pool;
    uint32_t maxSets;
    uint32_t flags;
    std::vector<VkDescriptorPoolSize> sizes;
};
// One record per set: a call that allocates three sets leaves three records with the same pool.
struct LoggedAllocation
{
    VkDescriptorPool pool;
    VkDescriptorSetLayout layout;
    VkDescriptorSet set;
};
// One record per VkWriteDescriptorSet. Of an array write only the first element is kept.
struct LoggedWrite
{
    VkDescriptorSet set;
    uint32_t binding;
    VkDescriptorType type;
    // The number of writes in the whole call, the same in each of its records. Three records with
    // 3 here were one batch; three with 1 were separate calls.
    uint32_t writeCount;
    // The three flags tell which pointers were given; the info of a missing one stays zero.
    bool hasImageInfo;
    bool hasBufferInfo;
    bool hasTexelView;
    VkDescriptorImageInfo image;
    VkDescriptorBufferInfo buffer;
    VkBufferView view;
};
struct LoggedBind
{
    VkPipelineBindPoint bindPoint;
    VkPipelineLayout layout;
    uint32_t firstSet;
    std::vector<VkDescriptorSet> sets;
    // The dynamic offsets, empty when the call passed none.
    std::vector<uint32_t> offsets;
};
struct LoggedPush
{
    VkShaderStageFlags stages;
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// The overrides belong to the object, but the records are static: they outlive it and stay until
// the next Clear.
class DescriptorLog
{
public:
    DescriptorLog()
    {
        // The static records may still hold the calls of the test before.
        Clear();
        Real() = {};
        // The driver's function is known only once the override is in place, so each pointer is
        // saved right after its emplace. A call to the entry point between the two lines would
        // find a null pointer in Real().
        m_CreateLayout.emplace(g_Vulkan.vkCreateDescriptorSetLayout, &CreateLayout);
        Real().createLayout = m_CreateLayout->Original();
        m_DestroyLayout.emplace(g_Vulkan.vkDestroyDescriptorSetLayout, &DestroyLayout);
        Real().destroyLayout = m_DestroyLayout->Original();
        m_CreatePool.emplace(g_Vulkan.vkCreateDescriptorPool, &CreatePool);
        Real().createPool = m_CreatePool->Original();
        m_Allocate.emplace(g_Vulkan.vkAllocateDescriptorSets, &Allocate);
        Real().allocate = m_Allocate->Original();
        m_Update.emplace(g_Vulkan.vkUpdateDescriptorSets, &Update);
        Real().update = m_Update->Original();
        m_Bind.emplace(g_Vulkan.vkCmdBindDescriptorSets, &Bind);
        Real().bind = m_Bind->Original();
        m_Push.emplace(g_Vulkan.vkCmdPushConstants, &Push);
        Real().push = m_Push->Original();
    }
    // The overrides change the one global function table, so a second copy of them would make no
    // sense.
    DescriptorLog(const DescriptorLog&) = delete;
    DescriptorLog& operator=(const DescriptorLog&) = delete;

    // Empties the records only; the hooks and LayoutFailure stay as they are. A test can call it
    // after its setup to look at later calls alone.
    static void Clear()
    {
        Layouts().clear();
        DestroyedLayouts().clear();
        Pools().clear();
        Allocations().clear();
        Writes().clear();
        Binds().clear();
        Pushes().clear();
    }
    // The next layout creations answer this result without calling the driver.
    static VkResult& LayoutFailure()
    {
        // VK_SUCCESS means off. Any other value stays in force for each creation until it is set
        // back, which DescriptorTest::TearDown does.
        static VkResult result = VK_SUCCESS;
        return result;
    }

    static std::vector<LoggedLayout>& Layouts() { return Get<LoggedLayout>(); }
    static std::vector<VkDescriptorSetLayout>& DestroyedLayouts() { return Get<VkDescriptorSetLayout>(); }
    static std::vector<LoggedPool>& Pools() { return Get<LoggedPool>(); }
    static std::vector<LoggedAllocation>& Allocations() { return Get<LoggedAllocation>(); }
    static std::vector<LoggedWrite>& Writes() { return Get<LoggedWrite>(); }
    static std::vector<LoggedBind>& Binds() { return Get<LoggedBind>(); }
    static std::vector<LoggedPush>& Pushes() { return Get<LoggedPush>(); }

private:
    // The record type is the key: each type has exactly one list. Two lists of the same type would
    // share their storage, so a new list needs a record type of its own.
    template<class Record>
    static std::vector<Record>& Get()
    {
        static std::vector<Record> records;
        return records;
    }
    struct RealFunctions
    {
        PFN_vkCreateDescriptorSetLayout createLayout = nullptr;
        PFN_vkDestroyDescriptorSetLayout destroyLayout = nullptr;
        PFN_vkCreateDescriptorPool createPool = nullptr;
        PFN_vkAllocateDescriptorSets allocate = nullptr;
        PFN_vkUpdateDescriptorSets update = nullptr;
        PFN_vkCmdBindDescriptorSets bind = nullptr;
        PFN_vkCmdPushConstants push = nullptr;
    };
    static RealFunctions& Real()
    {
        static RealFunctions real;
        return real;
    }

    static VKAPI_ATTR VkResult VKAPI_CALL CreateLayout(VkDevice device, const VkDescriptorSetLayoutCreateInfo* info,
                                                       const VkAllocationCallbacks* callbacks, VkDescriptorSetLayout* layout)
    {
        // A simulated failure leaves no record, so Layouts() holds only calls that reached the
        // driver.
        if (LayoutFailure() != VK_SUCCESS)
        {
            *layout = VK_NULL_HANDLE;
            return LayoutFailure();
        }
        const VkResult result = Real().createLayout(device, info, callbacks, layout);
        // Recorded after the call, which fills in the handle. pImmutableSamplers inside the copied
        // bindings still points to the caller's memory. A layout without bindings gives an empty
        // list.
        Layouts().push_back({*layout, std::vector<VkDescriptorSetLayoutBinding>(info->pBindings, info->pBindings + info->bindingCount)});
        return result;
    }
    static VKAPI_ATTR void VKAPI_CALL DestroyLayout(VkDevice device, VkDescriptorSetLayout layout, const VkAllocationCallbacks* callbacks)
    {
        DestroyedLayouts().push_back(layout);
        Real().destroyLayout(device, layout, callbacks);
    }
    static VKAPI_ATTR VkResult VKAPI_CALL CreatePool(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                                                     const VkAllocationCallbacks* callbacks, VkDescriptorPool* pool)
    {
        const VkResult result = Real().createPool(device, info, callbacks, pool);
        // Recorded whatever the result is, so a test that counts pools counts attempts to create
        // one.
        Pools().push_back({*pool, info->maxSets, info->flags,
                           std::vector<VkDescriptorPoolSize>(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount)});
        return result;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL Allocate(VkDevice device, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* sets)
    {
        const VkResult result = Real().allocate(device, info, sets);
        // Runs after the driver call because that call writes the handles; layout i belongs to set
        // i.
        for (uint32_t i = 0; i < info->descriptorSetCount; ++i)
            Allocations().push_back({info->descriptorPool, info->pSetLayouts[i], sets[i]});
        return result;
    }
    static VKAPI_ATTR void VKAPI_CALL Update(VkDevice device, uint32_t writeCount, const VkWriteDescriptorSet* writes, uint32_t copyCount,
                                             const VkCopyDescriptorSet* copies)
    {
        for (uint32_t i = 0; i < writeCount; ++i)
        {
            const VkWriteDescriptorSet& write = writes[i];
            // Zeroed, so an info that was not given reads as null handles.
            LoggedWrite logged = {};
            logged.set = write.dstSet;
            logged.binding = write.dstBinding;
            logged.type = write.descriptorType;
            logged.writeCount = writeCount;
            logged.hasImageInfo = write.pImageInfo != nullptr;
            logged.hasBufferInfo = write.pBufferInfo != nullptr;
            logged.hasTexelView = write.pTexelBufferView != nullptr;
            // Goes by the pointer, not by the descriptor type. The driver ignores pointers that do
            // not fit the type, but here each non-null one is read, so it must point to at least
            // one valid element.
            if (write.pImageInfo != nullptr)
                logged.image = *write.pImageInfo;
            if (write.pBufferInfo != nullptr)
                logged.buffer = *write.pBufferInfo;
            if (write.pTexelBufferView != nullptr)
                logged.view = *write.pTexelBufferView;
            Writes().push_back(logged);
        }
        // Copies between sets are passed on but not recorded.
        Real().update(device, writeCount, writes, copyCount, copies);
    }
    static VKAPI_ATTR void VKAPI_CALL Bind(VkCommandBuffer cb, VkPipelineBindPoint bindPoint, VkPipelineLayout layout, uint32_t firstSet,
                                           uint32_t setCount, const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
    {
        // Both arrays are copied, as they need to live only for the length of the call.
        Binds().push_back({bindPoint, layout, firstSet, std::vector<VkDescriptorSet>(sets, sets + setCount),
                           offsets != nullptr ? std::vector<uint32_t>(offsets, offsets + offsetCount) : std::vector<uint32_t>()});
        Real().bind(cb, bindPoint, layout, firstSet, setCount, sets, offsetCount, offsets);
    }
    static VKAPI_ATTR void VKAPI_CALL Push(VkCommandBuffer cb, VkPipelineLayout layout, VkShaderStageFlags stages, uint32_t offset,
                                           uint32_t size, const void* values)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(values);
        // The first stored byte is the one at offset: a push of 4 bytes at offset 16 gives offset
        // 16 and 4 bytes, not 20.
        Pushes().push_back({stages, offset, std::vector<uint8_t>(bytes, bytes + size)});
        Real().push(cb, layout, stages, offset, size, values);
    }

    // Optional, so that the constructor body can install the overrides one by one after it has
    // reset Real().
    std::optional<VulkanEntryPointOverride<PFN_vkCreateDescriptorSetLayout>> m_CreateLayout;
    std::optional<VulkanEntryPointOverride<PFN_vkDestroyDescriptorSetLayout>> m_DestroyLayout;
    std::optional<VulkanEntryPointOverride<PFN_vkCreateDescriptorPool>> m_CreatePool;
    std::optional<VulkanEntryPointOverride<PFN_vkAllocateDescriptorSets>> m_Allocate;
    std::optional<VulkanEntryPointOverride<PFN_vkUpdateDescriptorSets>> m_Update;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdBindDescriptorSets>> m_Bind;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdPushConstants>> m_Push;
};

constexpr uint32_t kVertexAndFragment = kBindingStageVertex | kBindingStageFragment;

struct LayoutBinding
{
    uint32_t binding;
    VkDescriptorType type;
    // With this default, {binding, type} is enough for a resource used by both stages.
    uint32_t stages = kVertexAndFragment;
};

// The description of these bindings in this order.
inline DescriptorSetLayoutDesc MakeLayoutDesc(std::initializer_list<LayoutBinding> bindings)
{
    DescriptorSetLayoutDesc desc;
    // Descriptions are compared byte by byte, so unused entries need the fixed content Clear gives
    // them.
    desc.Clear();
    // Set 0 is only a valid filler here: the entries hold no set number, so the result fits any
    // set. A refused binding fails the test but leaves the rest in place.
    for (const LayoutBinding& binding : bindings)
        EXPECT_TRUE(desc.AddBinding(MakeBindingWord(0, binding.binding, binding.stages), binding.type));
    return desc;
}

// The device's set-layout cache and the log, over the image fixture (buffers, images, a
// recorder); providers taken through Provider() are released at the end of the test.
class DescriptorTest : public ImageTest
{
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        // Before the cache, so that the log sees each layout the cache creates.
        m_Log.emplace();
        m_LayoutCache.emplace(m_Device);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp got no device; the lists below are then empty.
        if (m_Device != VK_NULL_HANDLE)
            g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        for (VkPipelineLayout layout : m_PipelineLayouts)
            g_Vulkan.vkDestroyPipelineLayout(m_Device, layout, nullptr);
        // One Release for each Provider() call, and before the cache that handed the providers out
        // is gone.
        for (VKDescriptorSetProvider* provider : m_Providers)
            provider->Release();
        m_Providers.clear();
        m_LayoutCache.reset();
        // After the cache, so that layouts destroyed with it still reach DestroyedLayouts().
        m_Log.reset();
        // This static outlives the log; left set, it would make layout creations fail in the next
        // test.
        DescriptorLog::LayoutFailure() = VK_SUCCESS;
        ImageTest::TearDown();
    }

    VKDescriptorSetProvider* Provider(const DescriptorSetLayoutDesc& desc)
    {
        VKDescriptorSetProvider* provider = m_LayoutCache->GetProvider(desc);
        // Listed once per call, even if the cache answers an equal description with the same
        // provider, so that each reference taken is given back.
        m_Providers.push_back(provider);
        return provider;
    }
    // A program's layout of these sets (null: no such set), their pipeline layout and an
    // optional push-constant block of pushSize bytes for the vertex and fragment stages.
    ProgramResourceLayout MakeProgramLayout(std::initializer_list<std::optional<DescriptorSetLayoutDesc>> sets,
                                            uint32_t pushWord = kBindingWordNone, uint32_t pushSize = 0)
    {
        ProgramResourceLayout layout;
        layout.Init(m_Device);
        std::vector<VkDescriptorSetLayout> handles;
        // The position in the list is the set number: {a, nullopt, b} gives sets 0, 1 and 2, with
        // set 1 empty.
        uint32_t set = 0;
        for (const std::optional<DescriptorSetLayoutDesc>& desc : sets)
        {
            // Marks each binding of the set as unused first, since the entries below fill only
            // those they name.
            for (int32_t& type : layout.types[set])
                type = kNoDescriptorType;
            if (desc)
            {
                layout.providers[set] = Provider(*desc);
                for (uint32_t i = 0; i < desc->bindingCount; ++i)
                {
                    const uint32_t entry = desc->entries[i];
                    const uint32_t binding = DescriptorSetLayoutDesc::EntryBinding(entry);
                    // Indexed by binding number, not by position: entries for bindings 3 and 0
                    // fill types[3] and types[0] and give a highest binding of 3 with a count of
                    // 2.
                    layout.types[set][binding] = static_cast<int32_t>(DescriptorSetLayoutDesc::EntryType(entry));
                    layout.highestBinding[set] = std::max(layout.highestBinding[set], binding);
                    ++layout.bindingCount[set];
                }
                handles.push_back(layout.providers[set]->GetLayout());
            }
            else
            {
                // A pipeline layout needs a valid handle at each set index, so a gap gets a layout
                // without bindings. No provider is stored for it.
                handles.push_back(EmptySetLayout());
            }
            ++set;
        }
        layout.setCount = set;
        VkPushConstantRange range = {VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, pushSize};
        VkPipelineLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = static_cast<uint32_t>(handles.size());
        info.pSetLayouts = handles.data();
        // Vulkan does not allow a push-constant range of size 0, so without a block the count is 0
        // and the range goes unread.
        info.pushConstantRangeCount = pushSize != 0 ? 1 : 0;
        info.pPushConstantRanges = &range;
        EXPECT_EQ(g_Vulkan.vkCreatePipelineLayout(m_Device, &info, nullptr, &layout.pipelineLayout), VK_SUCCESS);
        // TearDown destroys it; the returned structure only borrows the handle.
        m_PipelineLayouts.push_back(layout.pipelineLayout);
        // Stored as given. The word and the size are not checked against each other, so a test
        // with a block passes both.
        layout.pushConstantWord = pushWord;
        return layout;
    }
    VkDescriptorSetLayout EmptySetLayout()
    {
        DescriptorSetLayoutDesc empty;
        empty.Clear();
        // Goes through Provider(), so each use takes a reference that TearDown releases.
        return Provider(empty)->GetLayout();
    }
    // A host-visible buffer of the usage, released at the end of the test unless taken back.
    VulkanBuffer* MakeVulkanBuffer(uint64_t size, VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)
    {
        VulkanBuffer* buffer = Manager().CreateBuffer(size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        // ASSERT_NE cannot be used in a function that returns a value, so after a failure the
        // caller still gets the null pointer.
        EXPECT_NE(buffer, nullptr);
        return buffer;
    }
    // A sampled 4 x 4 RGBA8 texture image with its views.
    VKImage* MakeTexture()
    {
        VKImage* image =
            m_Images->CreateImage(VK_FORMAT_R8G8B8A8_UNORM, kImageDimension2D, 1, {4, 4, 1}, VK_IMAGE_TILING_OPTIMAL,
                                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 1);
        EXPECT_NE(image, nullptr);
        // The expectation above does not stop the function, so null has to be skipped here.
        if (image != nullptr)
            image->CreateViews(m_Device, {}, VK_FORMAT_R8G8B8A8_UNORM);
        return image;
    }

    // Declared before the cache: members are destroyed in reverse order, so the log outlives the
    // cache even without TearDown.
    std::optional<DescriptorLog> m_Log;
    std::optional<DescriptorSetLayoutCache> m_LayoutCache;
    std::vector<VKDescriptorSetProvider*> m_Providers;
    std::vector<VkPipelineLayout> m_PipelineLayouts;
};
} // namespace morix::test
