// The animatable width of lines: the class's table as the animation module meets it (a stand-in
// module records what is registered and withdrawn), the getter that never allocates and the
// copy-on-write setter, which writes an unshared record in place and moves a renderer whose
// record a job holds to a private copy, the job then freeing the old record; and the setter
// racing four workers that drop the references jobs held.
#include "Runtime/Rendering/Lines/LineAnimationBindings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Tests/Fixtures/BinderStandInModule.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
LineRenderer* MakeLine()
{
    return static_cast<LineRenderer*>(ProduceObject(LineRenderer::GetStaticTypeRecord(), LineRenderer::GetStaticTypeRecord(), 0,
                                                    kMemBaseObject, CreationMode::kRegister));
}

// The line's width table made with the stand-in module in place, withdrawn at the end.
class LineWidthBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(LineRenderer::GetWidthPropertyTable(), nullptr) << "the rendering tests run without the animation module";
        LineRenderer::RegisterAnimatableProperties();
        line = MakeLine();
        ASSERT_NE(line, nullptr);
    }
    void TearDown() override
    {
        Object::Delete(line);
        LineRenderer::UnregisterAnimatableProperties();
    }

    test::BinderStandInModule module;
    LineRenderer* line = nullptr;
};

TEST(LineWidthBindingRegistration, WithoutTheAnimationModuleNothingIsMade)
{
    ASSERT_EQ(GetAnimationInterface(), nullptr);
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation);
    LineRenderer::RegisterAnimatableProperties();
    EXPECT_EQ(LineRenderer::GetWidthPropertyTable(), nullptr);
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemAnimation), before);
    LineRenderer::UnregisterAnimatableProperties();
    EXPECT_EQ(LineRenderer::GetWidthPropertyTable(), nullptr);
}

TEST_F(LineWidthBindingTest, TheTableHoldsOneFloatPropertyUnderKind29AndIsWithdrawnBeforeItIsFreed)
{
    AnimatablePropertyTable* table = LineRenderer::GetWidthPropertyTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetPropertyCount(), 1);
    EXPECT_STREQ(table->GetPath(0), "m_Parameters.widthMultiplier");
    EXPECT_EQ(table->GetKind(0), AnimatableValueKind::Float);
    ASSERT_EQ(module.events.size(), 1u);
    EXPECT_FALSE(module.events[0].withdrawal);
    EXPECT_EQ(module.events[0].type, LineRenderer::GetStaticTypeRecord());
    EXPECT_EQ(module.events[0].kind, kBoundPropertyLineRenderer);
    EXPECT_EQ(module.events[0].binder, table);

    // A clip's curve of the path binds to the line and reads and writes its multiplier.
    BoundProperty bound;
    const TypeRecord* type = nullptr;
    ASSERT_TRUE(module.Bind(*line, "m_Parameters.widthMultiplier", false, bound, nullptr, &type));
    EXPECT_EQ(type, &pseudo_types::kFloat);
    bound.binder->SetFloatValue(bound, 2.5f);
    EXPECT_EQ(line->GetParameters().widthMultiplier, 2.5f);
    EXPECT_EQ(bound.binder->GetFloatValue(bound), 2.5f);
    EXPECT_FALSE(module.Bind(*line, "m_Parameters.widthMultiplier", true, bound)) << "not as an object reference";

    LineRenderer::UnregisterAnimatableProperties();
    EXPECT_EQ(LineRenderer::GetWidthPropertyTable(), nullptr);
    ASSERT_EQ(module.events.size(), 2u);
    EXPECT_TRUE(module.events[1].withdrawal);
    EXPECT_EQ(module.events[1].kind, kBoundPropertyLineRenderer);
}

TEST_F(LineWidthBindingTest, AnUnsharedSetWritesInPlaceAndAllocatesNothing)
{
    const LineParameters* record = &line->GetParameters();
    const int64_t before = test::LiveAllocationCount();
    LineRenderer::SetWidthMultiplierProperty(*line, 3.0f);
    EXPECT_EQ(LineRenderer::GetWidthMultiplierProperty(*line), 3.0f);
    EXPECT_EQ(test::LiveAllocationCount(), before);
    EXPECT_EQ(&line->GetParameters(), record);
    EXPECT_EQ(line->GetParameters().widthMultiplier, 3.0f);
    // Stored as it comes: no clamping.
    LineRenderer::SetWidthMultiplierProperty(*line, -1.0f);
    EXPECT_EQ(line->GetParameters().widthMultiplier, -1.0f);
}

TEST_F(LineWidthBindingTest, ASharedSetGivesAPrivateCopyAndTheJobFreesTheOldRecord)
{
    LineParameters& original = line->GetWritableParameters();
    original.numCapVertices = 4;
    original.widthMultiplier = 0.5f;
    LineParameters* held = line->RetainParameters(); // a geometry job's reference
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemBaseObject);
    LineRenderer::SetWidthMultiplierProperty(*line, 2.0f);
    ASSERT_NE(&line->GetParameters(), held);
    EXPECT_EQ(line->GetParameters().widthMultiplier, 2.0f);
    EXPECT_EQ(line->GetParameters().numCapVertices, 4) << "every field copied";
    EXPECT_EQ(line->GetParameters().GetRefCount(), 1);
    EXPECT_EQ(line->GetParameters().GetLabel(), held->GetLabel());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&line->GetParameters()) % 16, 0u);
    EXPECT_EQ(line->GetParameters().widthCurve.GetKeys().capacity(), 1u) << "keys of exactly the count";
    EXPECT_EQ(held->widthMultiplier, 0.5f) << "the job reads the old value";
    EXPECT_EQ(held->GetRefCount(), 1) << "the line's reference was dropped";
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemBaseObject), before + 2) << "a record and its keys";
    held->Release();
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemBaseObject), before) << "the job's release freed the old record";
}

TEST_F(LineWidthBindingTest, ASharedRecordWithoutKeysIsCopiedWithoutKeyStorage)
{
    line->GetWritableParameters().widthCurve.ResizeKeys(0);
    LineParameters* held = line->RetainParameters();
    const int64_t before = test::LiveAllocationCountOfLabelWithSmallBlocks(kMemBaseObject);
    LineRenderer::SetWidthMultiplierProperty(*line, 2.0f);
    EXPECT_EQ(line->GetParameters().widthCurve.GetKeyCount(), 0);
    EXPECT_EQ(line->GetParameters().widthCurve.GetKeys().data(), nullptr);
    EXPECT_EQ(test::LiveAllocationCountOfLabelWithSmallBlocks(kMemBaseObject), before + 1) << "the record alone";
    held->Release();
}

TEST_F(LineWidthBindingTest, SetsRacingWorkersThatDropJobReferencesFreeEveryRecordOnce)
{
    // Blocks freed on the workers go back to their heaps later, so no count is compared here: a
    // record freed twice, or read after its last holder freed it, fails under the address
    // sanitizer; a race on the count shows under the thread sanitizer.
    std::mutex mutex;
    std::vector<LineParameters*> pending;
    pending.reserve(1024);
    std::atomic<bool> done{false};
    std::atomic<int> released{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (;;)
            {
                LineParameters* record = nullptr;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!pending.empty())
                    {
                        record = pending.back();
                        pending.pop_back();
                    }
                }
                if (record != nullptr)
                {
                    // A job reads what it holds, then lets go.
                    volatile float read = record->widthMultiplier;
                    (void)read;
                    record->Release();
                    released.fetch_add(1, std::memory_order_relaxed);
                }
                else if (done.load(std::memory_order_acquire))
                    return;
                else
                    std::this_thread::yield();
            }
        });
    for (int i = 0; i < 1000; ++i)
    {
        // Every other set finds its record shared with a job.
        if (i % 2 == 0)
        {
            LineParameters* job = line->RetainParameters();
            std::lock_guard<std::mutex> lock(mutex);
            pending.push_back(job);
        }
        LineRenderer::SetWidthMultiplierProperty(*line, static_cast<float>(i));
        EXPECT_EQ(line->GetParameters().widthMultiplier, static_cast<float>(i));
    }
    done.store(true, std::memory_order_release);
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(released.load(), 500);
    EXPECT_EQ(line->GetParameters().GetRefCount(), 1);
    EXPECT_EQ(line->GetParameters().widthMultiplier, 999.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
