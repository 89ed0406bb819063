/*
 * Checks how ResourceBindingState turns bound resources into Vulkan descriptor set writes and
 * binds. The usual path is to apply a program layout, bind resources by a word that packs set,
 * binding and stages, then flush into the open command buffer. What the flush did is read back
 * from DescriptorLog, whose lists of writes, binds, pushes and allocations are counted and
 * compared. Those counts tell apart an unchanged set, a cached set bound again and a newly written
 * one. The lists grow through a test until it clears them, so most expected sizes are running
 * totals, not numbers per flush.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Tests/Bindings/DescriptorTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DescriptorLog;
using test::kVertexAndFragment;
using test::MakeLayoutDesc;

// Short form for the common case where both vertex and fragment stages read the slot. Tests that
// care about the stages, a texel kind or the random-write flag call MakeBindingWord themselves.
constexpr uint32_t Word(uint32_t set, uint32_t binding) { return MakeBindingWord(set, binding, kVertexAndFragment); }

// Holds one state, one program and one open recording per test. The state is used on its own, so a
// test sees exactly the slots it bound itself, plus whatever the flush fills in from a fallback
// table.
class ResourceBindingStateTest : public test::DescriptorTest
{
protected:
    // The base fixture comes up first because the buffers and the command buffer are made through
    // it. The recording is opened last and stays open, so a test can bind and flush straight away.
    void SetUp() override
    {
        test::DescriptorTest::SetUp();
        m_State.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
        m_Buffer = MakeVulkanBuffer(4096);
        m_OtherBuffer = MakeVulkanBuffer(4096);
        m_Recording = &Begin();
    }
    // Order matters: the recording is submitted before the buffers its descriptors name are
    // released, and the base fixture goes down last. The null checks let a test that has submitted
    // for itself, or a set-up that stopped early, pass through.
    void TearDown() override
    {
        if (m_Recording != nullptr)
            SubmitRecorded();
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        if (m_OtherBuffer != nullptr)
            m_OtherBuffer->Release();
        test::DescriptorTest::TearDown();
    }
    // Keeps a copy of the layout as well as applying it, because Flush takes the providers from
    // m_Program and the tests compare its pipelineLayout. Applying a layout without going through
    // here would leave the two out of step.
    void Use(const ProgramResourceLayout& layout)
    {
        m_Program = layout;
        m_State.ApplyProgramLayout(m_Program);
    }
    // Without a fallback table, a declared slot that nothing was bound to has no neutral resource
    // to take. Tests that need such slots filled pass their own table.
    void Flush(const DeviceNeutralResources* fallbacks = nullptr) { m_State.Flush(*m_Recording, m_Program.providers, fallbacks); }
    // The last argument, null here, is the pointer to the constant data in CPU memory, which
    // matters just for push constants. The offset is passed the same way for plain and dynamic
    // uniforms; the applied layout decides whether it becomes part of the set's contents or a
    // dynamic offset.
    void BindUniform(uint32_t word, VulkanBuffer* buffer, uint64_t offset, uint64_t range = 64)
    {
        m_State.BindConstantBuffer(word, VkDescriptorBufferInfo{buffer->GetBuffer(), offset, range}, nullptr);
    }
    static DescriptorSetLayoutDesc Uniform() { return MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}}); }
    static DescriptorSetLayoutDesc DynamicUniform() { return MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC}}); }

    ResourceBindingState m_State;
    ProgramResourceLayout m_Program;
    VulkanBuffer* m_Buffer = nullptr;
    VulkanBuffer* m_OtherBuffer = nullptr;
    // Set to null by a test that has already submitted, which tells TearDown not to submit a
    // second time.
    VKCommandBuffer* m_Recording = nullptr;
};

TEST_F(ResourceBindingStateTest, TheSameResourcesBindNothingAgain)
{
    Use(MakeProgramLayout({Uniform()}));
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 1u);
    const test::LoggedBind& bind = DescriptorLog::Binds()[0];
    EXPECT_EQ(bind.bindPoint, VK_PIPELINE_BIND_POINT_GRAPHICS);
    EXPECT_EQ(bind.layout, m_Program.pipelineLayout);
    EXPECT_EQ(bind.firstSet, 0u);
    EXPECT_EQ(bind.sets.size(), 1u);
    EXPECT_TRUE(bind.offsets.empty());
    ASSERT_EQ(DescriptorLog::Writes().size(), 1u);
    EXPECT_EQ(DescriptorLog::Writes()[0].buffer.buffer, m_Buffer->GetBuffer());

    // Same buffer, offset and range as before, so the slot compares equal and the set must stay
    // clean. The first flush covers a repeated bind, the second a flush with no bind in between;
    // neither may add to the one bind logged so far.
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    Flush();
    EXPECT_EQ(DescriptorLog::Binds().size(), 1u);
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetClean);
}

TEST_F(ResourceBindingStateTest, ChangedSetsBindInRunsOfConsecutiveSets)
{
    Use(MakeProgramLayout({Uniform(), Uniform(), Uniform()}));
    // Offsets 0, 256 and 512 give the three sets different contents. All three are dirty and
    // adjacent, so one bind call starting at set 0 carries them.
    for (uint32_t set = 0; set < 3; ++set)
        BindUniform(Word(set, 0), m_Buffer, 256 * set);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 1u);
    EXPECT_EQ(DescriptorLog::Binds()[0].firstSet, 0u);
    EXPECT_EQ(DescriptorLog::Binds()[0].sets.size(), 3u);

    // Cleared so that the indices below count just the binds of the next flush.
    DescriptorLog::Binds().clear();
    // Sets 0 and 2 change while set 1 stays clean. A Vulkan bind call covers consecutive sets from
    // firstSet, so skipping set 1 takes two calls, one starting at 0 and one at 2.
    BindUniform(Word(0, 0), m_OtherBuffer, 0);
    // Offset 512 is what set 2 had already; the other buffer alone makes its contents differ.
    BindUniform(Word(2, 0), m_OtherBuffer, 512);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    EXPECT_EQ(DescriptorLog::Binds()[0].firstSet, 0u);
    EXPECT_EQ(DescriptorLog::Binds()[0].sets, std::vector<VkDescriptorSet>{m_State.GetSet(0).cachedSet});
    EXPECT_EQ(DescriptorLog::Binds()[1].firstSet, 2u);
    EXPECT_EQ(DescriptorLog::Binds()[1].sets, std::vector<VkDescriptorSet>{m_State.GetSet(2).cachedSet});
}

TEST_F(ResourceBindingStateTest, AnUnusedSetSplitsTheRun)
{
    Use(MakeProgramLayout({Uniform(), Uniform(), Uniform()}));
    BindUniform(Word(0, 0), m_Buffer, 0);
    BindUniform(Word(2, 0), m_Buffer, 256);
    // Bits 0 and 2 are set. Set 1 is declared by the layout but has nothing bound, so it does not
    // count as used, and the flush below has to break its run there even though all the sets are
    // dirty.
    EXPECT_EQ(m_State.GetUsedSetMask(), 0b101u);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    EXPECT_EQ(DescriptorLog::Binds()[0].firstSet, 0u);
    EXPECT_EQ(DescriptorLog::Binds()[0].sets.size(), 1u);
    EXPECT_EQ(DescriptorLog::Binds()[1].firstSet, 2u);
    EXPECT_EQ(DescriptorLog::Binds()[1].sets.size(), 1u);
}

TEST_F(ResourceBindingStateTest, AnOffsetChangeRebindsTheCachedDynamicSet)
{
    Use(MakeProgramLayout({DynamicUniform()}));
    BindUniform(Word(0, 0), m_Buffer, 256);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 1u);
    // Offset 256 reaches the bind call as a dynamic offset, one entry for the one dynamic binding
    // in the set.
    EXPECT_EQ(DescriptorLog::Binds()[0].offsets, std::vector<uint32_t>{256});
    // The key holds offset 0; the offset goes as a dynamic offset.
    ASSERT_EQ(DescriptorLog::Writes().size(), 1u);
    EXPECT_EQ(DescriptorLog::Writes()[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    EXPECT_EQ(DescriptorLog::Writes()[0].buffer.offset, 0u);
    const VkDescriptorSet set = m_State.GetSet(0).cachedSet;

    // Same buffer and range, with the offset going from 256 to 1024. For a dynamic binding that
    // leaves the set's contents as they were, so the cached handle survives and the weaker dirty
    // state is enough: the flush binds the same set with a new offset and looks nothing up.
    BindUniform(Word(0, 0), m_Buffer, 1024);
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetOffsetsChanged);
    EXPECT_EQ(m_State.GetSet(0).cachedSet, set);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    EXPECT_EQ(DescriptorLog::Binds()[1].sets, std::vector<VkDescriptorSet>{set});
    EXPECT_EQ(DescriptorLog::Binds()[1].offsets, std::vector<uint32_t>{1024});
    // Still the single write from the first flush; a second one would mean the offset had leaked
    // into the set's contents.
    EXPECT_EQ(DescriptorLog::Writes().size(), 1u);

    // Found again by its contents, whatever the offset, after the set was made dirty.
    m_State.UnbindUniformBuffers();
    BindUniform(Word(0, 0), m_Buffer, 512);
    Flush();
    EXPECT_EQ(DescriptorLog::Binds().back().sets, std::vector<VkDescriptorSet>{set});
    EXPECT_EQ(DescriptorLog::Binds().back().offsets, std::vector<uint32_t>{512});
    EXPECT_EQ(DescriptorLog::Writes().size(), 1u);
    // Three binds at offsets 256, 1024 and 512 have been served by one allocated set.
    EXPECT_EQ(DescriptorLog::Allocations().size(), 1u);
}

TEST_F(ResourceBindingStateTest, TheSameRingBufferWithAnotherRangeGetsASetOfItsOwn)
{
    // Two programs' blocks in one ring buffer: a longer block of the next program at another
    // offset is not an offset change, or its reads past the first block's range find zeros.
    Use(MakeProgramLayout({DynamicUniform()}));
    BindUniform(Word(0, 0), m_Buffer, 256, 208);
    Flush();
    const VkDescriptorSet shorter = m_State.GetSet(0).cachedSet;
    // The range is part of a dynamic set's contents even though the offset is not. Were this taken
    // for an offset change, the old set would cover 208 bytes from 1024, up to 1232, while the
    // block needs 272, up to 1296, and its last 64 bytes would lie outside.
    BindUniform(Word(0, 0), m_Buffer, 1024, 272);
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetContentsChanged);
    Flush();
    EXPECT_NE(m_State.GetSet(0).cachedSet, shorter);
    ASSERT_EQ(DescriptorLog::Writes().size(), 2u);
    // The new set is written with the longer range, while 1024 still travels as the dynamic
    // offset.
    EXPECT_EQ(DescriptorLog::Writes()[1].buffer.range, 272u);
    EXPECT_EQ(DescriptorLog::Binds().back().offsets, std::vector<uint32_t>{1024});
}

TEST_F(ResourceBindingStateTest, AnOffsetChangeLooksAPlainSetUpAgain)
{
    Use(MakeProgramLayout({Uniform()}));
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    const VkDescriptorSet first = m_State.GetSet(0).cachedSet;
    // With a plain uniform buffer the offset is written into the descriptor, so going from 0 to
    // 256 needs another set. Compare the dynamic case, where the same kind of change keeps the
    // handle.
    BindUniform(Word(0, 0), m_Buffer, 256);
    Flush();
    const VkDescriptorSet second = m_State.GetSet(0).cachedSet;
    EXPECT_NE(second, first);
    ASSERT_EQ(DescriptorLog::Writes().size(), 2u);
    EXPECT_EQ(DescriptorLog::Writes()[1].buffer.offset, 256u);
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    // A plain binding takes no entry in the dynamic offsets; passing one would not match the
    // layout.
    EXPECT_TRUE(DescriptorLog::Binds()[1].offsets.empty());

    // Back at offset 0 the contents equal those of the first set, which must still be in the
    // cache: same handle, and the write count stays at two.
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    EXPECT_EQ(m_State.GetSet(0).cachedSet, first);
    EXPECT_EQ(DescriptorLog::Writes().size(), 2u);
}

TEST_F(ResourceBindingStateTest, PushConstantsCarryTheBytesOfFlushTime)
{
    // Names binding 7 of set 0, which the set layout does not declare. The program layout marks
    // this word as its push constant block of 16 bytes, so a bind to it is taken out of the
    // descriptor path.
    const uint32_t pushWord = Word(0, 7);
    Use(MakeProgramLayout({Uniform()}, pushWord, 16));
    uint8_t bytes[16] = {};
    // The state keeps the pointer and reads the bytes at the flush, so the array has to stay alive
    // until then. They are still zero here and are filled after the bind, which would show up if
    // they were copied at this point.
    m_State.BindConstantBuffer(pushWord, VkDescriptorBufferInfo{m_Buffer->GetBuffer(), 0, 16}, bytes);
    BindUniform(Word(0, 0), m_Buffer, 0);
    // Just bit 0, from the uniform buffer: the push constant block took no descriptor slot.
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0b1u);
    for (uint8_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(0xA0 + i);
    Flush();
    ASSERT_EQ(DescriptorLog::Pushes().size(), 1u);
    EXPECT_EQ(DescriptorLog::Pushes()[0].stages, VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
    EXPECT_EQ(DescriptorLog::Pushes()[0].offset, 0u);
    EXPECT_EQ(DescriptorLog::Pushes()[0].bytes, std::vector<uint8_t>(bytes, bytes + 16));

    // Changed in place with no new bind. The next flush must push the block again with the new
    // byte, while the descriptor set, which is clean, is not bound again: two pushes, one bind.
    bytes[3] = 0x42;
    Flush();
    ASSERT_EQ(DescriptorLog::Pushes().size(), 2u);
    EXPECT_EQ(DescriptorLog::Pushes()[1].bytes[3], 0x42);
    EXPECT_EQ(DescriptorLog::Binds().size(), 1u);
}

TEST_F(ResourceBindingStateTest, ANewPipelineLayoutDirtiesAllFourSets)
{
    Use(MakeProgramLayout({Uniform(), Uniform()}));
    BindUniform(Word(0, 0), m_Buffer, 0);
    BindUniform(Word(1, 0), m_Buffer, 256);
    Flush();
    // The same set layouts again: nothing changes.
    m_State.ApplyProgramLayout(m_Program);
    Flush();
    EXPECT_EQ(DescriptorLog::Binds().size(), 1u);

    // Kept to show later that the handle, dropped from the state by the layout change, comes back
    // from the cache.
    const VkDescriptorSet set0 = m_State.GetSet(0).cachedSet;
    // A second program with set layouts equal to the first one's but a pipeline layout of its own.
    Use(MakeProgramLayout({Uniform(), Uniform()}));
    // Runs over all the sets the state can hold, not just the two this program declares: sets 2
    // and 3 were never bound and must be marked as well, so nothing is carried over from the old
    // pipeline layout.
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
    {
        EXPECT_EQ(m_State.GetSet(set).dirty, kDescriptorSetContentsChanged) << set;
        EXPECT_EQ(m_State.GetSet(set).cachedSet, VK_NULL_HANDLE) << set;
    }
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    EXPECT_EQ(DescriptorLog::Binds()[1].layout, m_Program.pipelineLayout);
    // Sets 2 and 3 are dirty too but hold nothing, so the run stops after sets 0 and 1.
    EXPECT_EQ(DescriptorLog::Binds()[1].sets.size(), 2u);
    EXPECT_EQ(DescriptorLog::Binds()[1].sets[0], set0);
    // Same layouts, same contents: found in the cache, nothing written.
    EXPECT_EQ(DescriptorLog::Writes().size(), 2u);
}

TEST_F(ResourceBindingStateTest, RebindingAnUnboundResourceFindsTheCachedSet)
{
    Use(MakeProgramLayout({Uniform()}));
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    const VkDescriptorSet set = m_State.GetSet(0).cachedSet;
    // Empties the uniform slots, which clears their bits in boundMask. The set is no longer known
    // to match its old handle.
    m_State.UnbindUniformBuffers();
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0u);
    BindUniform(Word(0, 0), m_Buffer, 0);
    // Equal contents do not make the set clean again, because the slot was empty in between. The
    // flush has to do a full lookup, and the lookup finds the old set, so there is a second bind
    // but no second write.
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetContentsChanged);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    EXPECT_EQ(DescriptorLog::Binds()[1].sets, std::vector<VkDescriptorSet>{set});
    EXPECT_EQ(DescriptorLog::Writes().size(), 1u);
}

// A destroyed view leaves exactly the image slots that held it: the set is built again (the
// fallback where a sampler was), other views and buffers stay bound. Nothing is flushed here:
// the views are made-up handles.
TEST_F(ResourceBindingStateTest, AForgottenImageViewUnbindsTheSlotsThatHeldIt)
{
    const VkImageView gone = reinterpret_cast<VkImageView>(uintptr_t(0x1230));
    const VkImageView kept = reinterpret_cast<VkImageView>(uintptr_t(0x4560));
    // No program layout is applied in this test: slots fill from the words alone, and boundMask
    // shows them without a flush.
    BindUniform(Word(0, 0), m_Buffer, 0);
    m_State.BindInputAttachment(Word(0, 1), gone, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    m_State.BindInputAttachment(Word(0, 2), kept, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    m_State.BindInputAttachment(Word(2, 3), gone, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Bindings 0, 1 and 2 give 0b111 in set 0; binding 3 in set 2 gives 1 << 3, or 0b1000.
    ASSERT_EQ(m_State.GetSet(0).boundMask, 0b111u);
    ASSERT_EQ(m_State.GetSet(2).boundMask, 0b1000u);

    // A view that no slot holds must leave both masks alone.
    m_State.ForgetImageView(reinterpret_cast<VkImageView>(uintptr_t(0x7890)));
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0b111u);
    EXPECT_EQ(m_State.GetSet(2).boundMask, 0b1000u);

    // The view sits in two sets, so the search has to cover them all. Set 0 loses bit 1, going
    // from 0b111 to 0b101, and set 2 loses its single slot. Dropping the cached handle matters as
    // much as the bit, since that set still names the destroyed view.
    m_State.ForgetImageView(gone);
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0b101u);
    EXPECT_EQ(m_State.GetSet(2).boundMask, 0u);
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetContentsChanged);
    EXPECT_EQ(m_State.GetSet(0).cachedSet, VK_NULL_HANDLE);
    // A buffer is never taken for a view, whatever its handle's value.
    m_State.ForgetImageView(reinterpret_cast<VkImageView>(m_Buffer->GetBuffer()));
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0b101u);
    m_State.ForgetImageView(kept);
    // What remains is the uniform buffer in binding 0.
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0b1u);
}

TEST_F(ResourceBindingStateTest, ASetThatCannotBeHadIsNotBound)
{
    // Separate samplers get no room in any pool: set 0 cannot be had, set 1 still binds.
    Use(MakeProgramLayout({MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_SAMPLER}}), Uniform()}));
    // Gives set 0 a bound slot so that it counts as used and the flush tries to get a set for it.
    // The null view is of no consequence, since no set is ever written.
    m_State.BindInputAttachment(Word(0, 0), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL);
    BindUniform(Word(1, 0), m_Buffer, 0);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 1u);
    // The failed set breaks the run, so the single bind starts at set 1.
    EXPECT_EQ(DescriptorLog::Binds()[0].firstSet, 1u);
    EXPECT_EQ(m_State.GetSet(0).cachedSet, VK_NULL_HANDLE);
    // Left dirty with no handle, so the failure is not mistaken for a clean set by a later flush.
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetContentsChanged);
}

TEST_F(ResourceBindingStateTest, WordsOutsideTheTablesAreRefused)
{
    // Has to be in place before the binds, which report the refused words as they are made.
    test::LogCapture log;
    Use(MakeProgramLayout({Uniform()}));
    // Three words that fail in different ways: set 4 is the first one past the four sets, binding
    // 40 lies beyond the slots of a valid set, and set 9 goes through BindBuffer instead of the
    // uniform path. Each must be refused before it is used as an index, with one log record
    // apiece.
    BindUniform(MakeBindingWord(4, 0, kVertexAndFragment), m_Buffer, 0);
    BindUniform(MakeBindingWord(0, 40, kVertexAndFragment), m_Buffer, 0);
    m_State.BindBuffer(MakeBindingWord(9, 1, kVertexAndFragment), *m_Buffer, *m_Recording);
    EXPECT_EQ(m_State.GetUsedSetMask(), 0u);
    EXPECT_EQ(log.Records().size(), 3u);
    EXPECT_TRUE(log.Contains("names set 4, binding 0"));
    EXPECT_TRUE(log.Contains("names set 0, binding 40"));
    // With no set in use there is nothing to bind, although a layout is applied and its sets are
    // dirty.
    Flush();
    EXPECT_TRUE(DescriptorLog::Binds().empty());
}

TEST_F(ResourceBindingStateTest, BuffersAndTexelViewsStampTheirLastUse)
{
    // Ends the recording SetUp opened and starts another under the number 7, so the last-use stamp
    // has a known value to compare with. m_Recording stays non-null, so TearDown submits this
    // second recording.
    SubmitRecorded();
    m_Recorder->Reset(7);
    m_Recorder->Begin(VKCommandBufferMode::Primary);
    VulkanBuffer* storage = MakeVulkanBuffer(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT);
    m_State.BindBuffer(Word(0, 1), *storage, *m_Recording);
    // Stamped by the bind itself; no flush has run.
    EXPECT_EQ(*storage->GetLastUse(), 7u);
    const BindingSlot& plain = m_State.GetSet(0).slots[1];
    EXPECT_EQ(plain.type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    // A slot stores its info as raw bytes, and its type says which Vulkan struct they are. Copying
    // them out avoids reading those bytes through a pointer of another type.
    VkDescriptorBufferInfo info;
    std::memcpy(&info, plain.info, sizeof(info));
    EXPECT_EQ(info.buffer, storage->GetBuffer());
    // BindBuffer takes no offset or range, so the slot covers the whole 256-byte buffer.
    EXPECT_EQ(info.offset, 0u);
    EXPECT_EQ(info.range, 256u);
    EXPECT_EQ(plain.stages, uint32_t(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));

    // The word picks the kind of descriptor: with a signed texel kind the same buffer is bound
    // through a texel view instead of as a plain storage buffer. Its stage bits are zero, which
    // the slot records as the compute stage.
    m_State.BindBuffer(MakeBindingWord(0, 2, 0, kBindingTexelSigned, true), *storage, *m_Recording);
    const BindingSlot& texel = m_State.GetSet(0).slots[2];
    EXPECT_EQ(texel.type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER));
    EXPECT_EQ(texel.stages, uint32_t(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
    VkBufferView view;
    std::memcpy(&view, texel.info, sizeof(view));
    EXPECT_EQ(view, storage->GetView(2));
    storage->Release();
}

TEST_F(ResourceBindingStateTest, TexturesAreMovedToTheShaderReadLayoutAndWritten)
{
    VKImage* image = Keep(MakeTexture());
    ASSERT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_UNDEFINED);
    Use(MakeProgramLayout({MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER}})}));
    const VkSampler sampler = m_Images->GetDefaultSampler()->GetSampler();
    // The bind takes the recording because moving the image out of its undefined layout needs a
    // barrier there. The image's tracked layout changes at once, before any flush, so a later bind
    // can see there is nothing left to move.
    m_State.BindTexture(MakeBindingWord(0, 1, kBindingStageFragment), *image, sampler, *m_Recording);
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(m_State.GetSet(0).slots[1].stages, uint32_t(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    // Two writes in binding order: index 0 is the uniform buffer, index 1 the texture.
    ASSERT_EQ(DescriptorLog::Writes().size(), 2u);
    const test::LoggedWrite& write = DescriptorLog::Writes()[1];
    EXPECT_EQ(write.binding, 1u);
    EXPECT_EQ(write.image.sampler, sampler);
    EXPECT_EQ(write.image.imageView, image->GetMainView());
    EXPECT_EQ(write.image.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Bound again as it is: no change, no barrier.
    m_State.BindTexture(MakeBindingWord(0, 1, kBindingStageFragment), *image, sampler, *m_Recording);
    EXPECT_EQ(m_State.GetSet(0).dirty, kDescriptorSetClean);
}

// Slots nothing was bound to are written from the table the flush is given, and only from that
// one: two tables (two devices) never mix. Samplers read the view of their dimension (none, any
// and unknown dimensions the 2D one); random-write slots the zeroed storage of their kind. A set
// of nothing but such slots is bound all the same.
TEST_F(ResourceBindingStateTest, UnboundSlotsAreWrittenFromTheFlushingTable)
{
    const VkSampler sampler = m_Images->GetDefaultSampler()->GetSampler();
    // The tables share a sampler but have image views and buffers of their own, so a handle in a
    // write tells which table it came from.
    DeviceNeutralResources tables[2];
    // The tables hold plain Vulkan handles and own nothing, so the buffers are kept here to be
    // released at the end.
    VulkanBuffer* storage[2] = {};
    for (int t = 0; t < 2; ++t)
    {
        DeviceNeutralResources& table = tables[t];
        table.sampler = sampler;
        // All of these textures are made alike. What counts is that each dimension's entry holds a
        // different handle, so a write shows which entry was picked.
        for (TextureDimension dimension : {kTexDim2D, kTexDim3D, kTexDimCube, kTexDim2DArray, kTexDimCubeArray})
            table.views[dimension] = Keep(MakeTexture())->GetSampledView();
        table.storageImage = Keep(MakeTexture())->GetStorageView();
        storage[t] = MakeVulkanBuffer(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT);
        ASSERT_NE(storage[t], nullptr);
        table.storageBuffer = storage[t]->GetBuffer();
        table.storageBufferSize = 256;
        table.storageTexelView = storage[t]->GetView(1);
        ASSERT_NE(table.storageTexelView, VkBufferView(VK_NULL_HANDLE));
    }
    ProgramResourceLayout layout = MakeProgramLayout({MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                      {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                      {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                      {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                      {4, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                      {5, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
                                                                      {6, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
                                                                      {7, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
                                                                      {8, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER}})});
    // Binding -> the dimension the program declares there.
    const uint8_t declared[6] = {kTexDim2D, kTexDim3D, kTexDimCube, kTexDim2DArray, kTexDimCubeArray, kTexDimAny};
    // Fills the entries for set 0, bindings 0 to 5. The storage bindings 6 to 8 have no sampler
    // dimension to declare.
    std::memcpy(layout.samplerDimensions[0], declared, sizeof(declared));
    Use(layout);
    for (int table = 0; table < 2; ++table)
    {
        SCOPED_TRACE(table);
        DescriptorLog::Writes().clear();
        DescriptorLog::Binds().clear();
        // Nothing is bound between the two rounds, so the sets would look clean after the first
        // and the second table would never be read.
        m_State.MarkAllSetsDirty();
        Flush(&tables[table]);
        ASSERT_EQ(DescriptorLog::Binds().size(), 1u);
        // Six samplers and three storage slots. The second round must write all nine again: its
        // table has other handles, so the set cached in the first round does not match.
        ASSERT_EQ(DescriptorLog::Writes().size(), 9u);
        for (const test::LoggedWrite& write : DescriptorLog::Writes())
        {
            ASSERT_LT(write.binding, 9u);
            // The storage cases check themselves and continue with the next write of the outer
            // loop; the sampler bindings 0 to 5 fall out of the switch to the shared checks below.
            switch (write.binding)
            {
                case 6:
                    EXPECT_EQ(write.type, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
                    EXPECT_EQ(write.image.imageView, tables[table].storageImage);
                    EXPECT_EQ(write.image.imageLayout, VK_IMAGE_LAYOUT_GENERAL);
                    continue;
                case 7:
                    EXPECT_EQ(write.type, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
                    EXPECT_EQ(write.buffer.buffer, tables[table].storageBuffer);
                    EXPECT_EQ(write.buffer.offset, 0u);
                    EXPECT_EQ(write.buffer.range, 256u);
                    continue;
                case 8:
                    EXPECT_EQ(write.type, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER);
                    EXPECT_EQ(write.view, tables[table].storageTexelView);
                    continue;
                default: break;
            }
            // Binding 5 is declared as any dimension and is expected to read the 2D view, the same
            // one as binding 0.
            const uint32_t dimension = declared[write.binding] == kTexDimAny ? uint32_t(kTexDim2D) : declared[write.binding];
            EXPECT_EQ(write.type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
            EXPECT_EQ(write.image.imageView, tables[table].views[dimension]) << "binding " << write.binding;
            EXPECT_EQ(write.image.sampler, sampler);
            EXPECT_EQ(write.image.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
    }
    // Submitted here because the recorded set names the storage buffers, which are released just
    // after. Clearing m_Recording keeps TearDown from submitting again.
    SubmitRecorded();
    m_Recording = nullptr;
    for (VulkanBuffer* buffer : storage)
        buffer->Release();
}

// A random-write slot without a target takes the storage of its kind from the table it is given;
// no table, or a table without that kind (a device that could make none), binds nothing.
TEST_F(ResourceBindingStateTest, NeutralStorageIsBoundFromTheGivenTableOnly)
{
    // Just the storage image is filled in; the buffer handle keeps its default, which stands for a
    // device that could not make one.
    DeviceNeutralResources table;
    table.storageImage = Keep(MakeTexture())->GetStorageView();
    Use(MakeProgramLayout({MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}, {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}})}));
    const uint32_t imageWord = MakeBindingWord(0, 0, kBindingStageFragment);
    const uint32_t bufferWord = MakeBindingWord(0, 1, kBindingStageFragment, kBindingTexelNone, true);
    // The two calls that must bind nothing come first, while the mask is still zero, so a slot
    // bound by mistake cannot hide behind the one that succeeds.
    m_State.BindNeutralStorage(imageWord, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, nullptr);
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0u) << "no table";
    m_State.BindNeutralStorage(bufferWord, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &table);
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0u) << "no buffer in the table";
    m_State.BindNeutralStorage(imageWord, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, &table);
    const DescriptorSetState& set = m_State.GetSet(0);
    ASSERT_EQ(set.boundMask, 1u);
    EXPECT_EQ(set.slots[0].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE));
    VkDescriptorImageInfo info;
    std::memcpy(&info, set.slots[0].info, sizeof(info));
    EXPECT_EQ(info.imageView, table.storageImage);
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_GENERAL);
}

// A program whose layout declares a binding with another type than the slot still holds (a variant
// that stopped reading a texture, its other resources numbered into the freed binding) writes that
// binding as its layout says: the neutral resource of the type, or nothing, never the old slot's
// info read as another kind of descriptor. The slot is kept for a program that declares it again.
TEST_F(ResourceBindingStateTest, ASlotOfAnotherTypeThanTheLayoutDeclaresIsNotWritten)
{
    const VkSampler sampler = m_Images->GetDefaultSampler()->GetSampler();
    DeviceNeutralResources table;
    table.sampler = sampler;
    table.views[kTexDim2D] = Keep(MakeTexture())->GetSampledView();
    table.storageImage = Keep(MakeTexture())->GetStorageView();
    VKImage* texture = Keep(MakeTexture());
    VKImage* storageTexture = Keep(MakeTexture());
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(storageTexture, nullptr);

    // One change of program: binding 1 is bound as boundAs under the first layout, then declared
    // as declaredAfter by the second.
    struct Case
    {
        const char* name;
        VkDescriptorType boundAs;
        VkDescriptorType declaredAfter;
    };
    const Case cases[] = {
        {"texture, then a constant buffer", VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
        {"texture, then a storage image", VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {"constant buffer, then a texture", VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        {"storage image, then a texture", VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
    };
    uint64_t caseOffset = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case binds binding 0 at an offset of its own, so no case finds another's sets cached.
        caseOffset += 256;
        m_State.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
        // Both programs declare the uniform buffer at binding 0, which keeps set 0 in use whatever
        // becomes of binding 1. The two layouts differ in the type of binding 1 alone.
        const ProgramResourceLayout first =
            MakeProgramLayout({MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, c.boundAs}})});
        const ProgramResourceLayout second =
            MakeProgramLayout({MakeLayoutDesc({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER}, {1, c.declaredAfter}})});
        Use(first);
        BindUniform(Word(0, 0), m_Buffer, caseOffset);
        const uint32_t word = MakeBindingWord(0, 1, kBindingStageFragment);
        // Fills binding 1 with the kind of resource the first program declares, so its slot is
        // valid until the program changes.
        switch (c.boundAs)
        {
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
                m_State.BindTexture(word, *texture, sampler, *m_Recording);
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                m_State.BindStorageImage(word, *storageTexture, *m_Recording);
                break;
            default: BindUniform(Word(0, 1), m_OtherBuffer, 0); break;
        }
        Flush(&table);
        const VkDescriptorSet firstSet = m_State.GetSet(0).cachedSet;
        ASSERT_NE(firstSet, VkDescriptorSet(VK_NULL_HANDLE));

        // Cleared so that the loop below sees the second program's writes and not the first one's.
        DescriptorLog::Writes().clear();
        Use(second);
        Flush(&table);
        // The loop can check a write that was made but not one that is missing, so its presence is
        // recorded here and compared afterwards.
        bool wroteBinding1 = false;
        for (const test::LoggedWrite& write : DescriptorLog::Writes())
        {
            if (write.binding != 1)
                continue;
            wroteBinding1 = true;
            EXPECT_EQ(write.type, c.declaredAfter);
            if (write.hasBufferInfo)
            {
                // VkDescriptorImageInfo starts with its sampler and VkDescriptorBufferInfo with
                // its buffer. Image info read as buffer info would therefore show the sampler's
                // handle in the buffer field.
                EXPECT_NE(write.buffer.buffer, VkBuffer(sampler)) << "the old texture's sampler read as a buffer";
            }
            switch (c.declaredAfter)
            {
                case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
                    EXPECT_EQ(write.image.imageView, table.views[kTexDim2D]);
                    EXPECT_EQ(write.image.sampler, sampler);
                    EXPECT_EQ(write.image.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
                    break;
                case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                    EXPECT_EQ(write.image.imageView, table.storageImage);
                    EXPECT_EQ(write.image.imageLayout, VK_IMAGE_LAYOUT_GENERAL);
                    break;
                // The table has no neutral uniform buffer, so for this type the binding must be
                // left out of the writes.
                default: ADD_FAILURE() << "a constant-buffer binding with nothing bound to it was written"; break;
            }
        }
        // False for the first case, which ends as a uniform buffer, and true for the other three,
        // which end as a storage image or a texture.
        const bool neutralExists = c.declaredAfter == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || c.declaredAfter == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        EXPECT_EQ(wroteBinding1, neutralExists);

        // The first program again: the slot it bound is still held, so its set is found again.
        Use(first);
        Flush(&table);
        // Getting the same handle back shows that the slot kept its old info while the second
        // program was in use. Had it been emptied or replaced by the neutral resource, the
        // contents would differ and so would the set.
        EXPECT_EQ(m_State.GetSet(0).cachedSet, firstSet);
    }
}

TEST_F(ResourceBindingStateTest, InvalidateForgetsWhatTheCommandBufferHadBound)
{
    Use(MakeProgramLayout({Uniform()}, Word(0, 3), 16));
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    ResourceBindingState copy;
    // The copy takes over the cached sets and the pipeline layout, so it carries on from the same
    // point as its source without a lookup of its own.
    copy.CopyFrom(m_State);
    EXPECT_EQ(copy.GetSet(0).cachedSet, m_State.GetSet(0).cachedSet);
    EXPECT_EQ(copy.GetPipelineLayout(), m_Program.pipelineLayout);

    // Vulkan bindings do not carry over to another command buffer, so the state has to drop all it
    // believes is bound: slots, pipeline layout and push constant word. The cached sets themselves
    // live elsewhere and survive.
    m_State.Invalidate();
    EXPECT_EQ(m_State.GetUsedSetMask(), 0u);
    EXPECT_EQ(m_State.GetPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(m_State.GetPushConstantWord(), kBindingWordNone);
    for (uint32_t set = 0; set < kMaxDescriptorSets; ++set)
        EXPECT_EQ(m_State.GetSet(set).dirty, kDescriptorSetContentsChanged);
    // The next command buffer binds the same contents again, from the cache.
    m_State.ApplyProgramLayout(m_Program);
    BindUniform(Word(0, 0), m_Buffer, 0);
    Flush();
    ASSERT_EQ(DescriptorLog::Binds().size(), 2u);
    // Same handles as in the first bind and still one write: Invalidate costs a bind and a lookup,
    // not a new set.
    EXPECT_EQ(DescriptorLog::Binds()[1].sets, DescriptorLog::Binds()[0].sets);
    EXPECT_EQ(DescriptorLog::Writes().size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
