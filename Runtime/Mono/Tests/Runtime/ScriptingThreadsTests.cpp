#include "Runtime/Mono/Runtime/ScriptingThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Foundation/Threads/Semaphore.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::SlotCounter;
using Attaches = SlotCounter<&ScriptingRuntimeFunctionTable::mono_thread_attach>;
using Detaches = SlotCounter<&ScriptingRuntimeFunctionTable::mono_thread_detach>;

class ScopedRuntimeVersion
{
public:
    explicit ScopedRuntimeVersion(int32_t version) : m_Saved(GetScriptingRuntimeVersion()) { SetScriptingRuntimeVersion(version); }
    ~ScopedRuntimeVersion() { SetScriptingRuntimeVersion(m_Saved); }

private:
    int32_t m_Saved;
};

// A worker that runs the steps it is given one at a time, in order, on its own thread.
class Worker
{
public:
    Worker()
        : m_Thread([this] {
            for (;;)
            {
                m_Go.WaitForSignal();
                if (!m_Step)
                    return;
                m_Step();
                m_Done.Signal();
            }
        })
    {
    }
    ~Worker()
    {
        m_Step = nullptr;
        m_Go.Signal();
        m_Thread.join();
    }
    void Run(std::function<void()> step)
    {
        m_Step = std::move(step);
        m_Go.Signal();
        m_Done.WaitForSignal();
    }

private:
    Semaphore m_Go;
    Semaphore m_Done;
    std::function<void()> m_Step;
    std::thread m_Thread;
};

// Under the latest runtime attachments are counted: the runtime attaches at the first and
// detaches at the last, per thread, and each thread has its own entry.
TEST(ScriptingThreads, LatestRuntimeCountsAttachmentsPerThread)
{
    ScopedRuntimeVersion latest(kScriptingRuntimeLatest);
    Attaches attaches;
    Detaches detaches;
    Worker first;
    Worker second;
    // Threads of the engine that earlier tests started (the loading thread) may be attached.
    const int32_t before = GetAttachedScriptingThreadCount();
    MonoDomain* domain = GetRootManagedDomain();
    first.Run([&] {
        AttachThreadToScripting(domain);
        AttachThreadToScripting(domain);
        EXPECT_NE(GetCurrentManagedThread(), nullptr);
        EXPECT_EQ(GetScriptingAttachmentCountOfCurrentThread(), 2);
        DetachThreadFromScripting();
        EXPECT_NE(GetCurrentManagedThread(), nullptr);
    });
    EXPECT_EQ(attaches.Calls(), 1);
    EXPECT_EQ(detaches.Calls(), 0);
    second.Run([&] {
        EXPECT_EQ(GetCurrentManagedThread(), nullptr);
        AttachThreadToScripting(domain);
        EXPECT_EQ(test::CallForString("Strings", "Empty"), "");
    });
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before + 2);
    first.Run([] {
        DetachThreadFromScripting();
        EXPECT_EQ(GetCurrentManagedThread(), nullptr);
        DetachThreadFromScripting(); // unbalanced: nothing
    });
    EXPECT_EQ(detaches.Calls(), 1);
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before + 1);
    second.Run([] {
        EXPECT_EQ(GetScriptingAttachmentCountOfCurrentThread(), 1);
        DetachThreadFromScripting();
    });
    EXPECT_EQ(attaches.Calls(), 2);
    EXPECT_EQ(detaches.Calls(), 2);
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before);
}

// A thread the runtime attached by other means (as it does its finalizer thread) keeps its
// attachment when a counted attachment on it closes.
TEST(ScriptingThreads, ThreadsAttachedByOthersStayAttached)
{
    ScopedRuntimeVersion latest(kScriptingRuntimeLatest);
    Worker worker;
    worker.Run([] { AttachManagedThread(GetRootManagedDomain()); });
    Attaches attaches;
    Detaches detaches;
    const int32_t before = GetAttachedScriptingThreadCount();
    worker.Run([] {
        AttachThreadToScripting(GetRootManagedDomain());
        EXPECT_EQ(GetScriptingAttachmentCountOfCurrentThread(), 1);
        DetachThreadFromScripting();
        EXPECT_NE(GetCurrentManagedThread(), nullptr);
        EXPECT_EQ(test::CallForString("Strings", "Empty"), "") << "managed code still runs here";
    });
    EXPECT_EQ(attaches.Calls(), 0);
    EXPECT_EQ(detaches.Calls(), 0);
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before);
    worker.Run([] { DetachManagedThread(GetCurrentManagedThread()); });
}

TEST(ScriptingThreads, MainThreadNeverAttaches)
{
    for (int32_t version : {kScriptingRuntimeLatest, kScriptingRuntimeLegacy})
    {
        ScopedRuntimeVersion chosen(version);
        Attaches attaches;
        Detaches detaches;
        const int32_t before = GetAttachedScriptingThreadCount();
        AttachThreadToScripting(GetRootManagedDomain());
        DetachThreadFromScripting();
        EXPECT_EQ(attaches.Calls(), 0);
        EXPECT_EQ(detaches.Calls(), 0);
        EXPECT_EQ(GetAttachedScriptingThreadCount(), before);
    }
}

// Under the legacy runtime a thread without a domain attaches once and never detaches.
TEST(ScriptingThreads, LegacyRuntimeAttachesOnceAndNeverDetaches)
{
    ScopedRuntimeVersion legacy(kScriptingRuntimeLegacy);
    Attaches attaches;
    Detaches detaches;
    Worker worker;
    const int32_t before = GetAttachedScriptingThreadCount();
    worker.Run([] {
        AttachThreadToScripting(GetRootManagedDomain());
        AttachThreadToScripting(GetRootManagedDomain());
        DetachThreadFromScripting();
        EXPECT_NE(GetCurrentManagedThread(), nullptr);
    });
    EXPECT_EQ(attaches.Calls(), 1);
    EXPECT_EQ(detaches.Calls(), 0);
    EXPECT_EQ(GetAttachedScriptingThreadCount(), before);
    // The worker leaves attached; it detaches itself from the runtime as it ends.
    worker.Run([] { DetachManagedThread(GetCurrentManagedThread()); });
}

// Script handles through the real runtime: a strong handle pins and caches its object, a
// weak one is asked each time.
TEST(ScriptingThreads, ScriptHandlesUseTheRuntimesHandles)
{
    MonoString* text = NewManagedString("held by a handle");
    ManagedObjectHandle strong;
    ManagedObjectHandle::AcquireStrong(strong, text);
    ASSERT_TRUE(strong.HasHandle());
    EXPECT_EQ(strong.cachedScriptObject, text);
    EXPECT_EQ(GetManagedObjectFromHandle(strong.handle), text);

    ManagedObjectHandle weak;
    ManagedObjectHandle::AcquireWeak(weak, text);
    ASSERT_TRUE(weak.HasHandle());
    EXPECT_EQ(weak.cachedScriptObject, nullptr);
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(weak), text);
    CollectManagedGarbage(GetManagedGCMaxGeneration());
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(weak), text) << "the strong handle keeps it";

    ManagedObjectHandle::Release(strong);
    ManagedObjectHandle::Release(weak);
    EXPECT_EQ(weak.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(weak.kind, ManagedObjectHandle::kNone);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
