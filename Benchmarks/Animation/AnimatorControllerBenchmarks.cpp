// A controller blob of 200 states (one layer and state machine; per state two transitions of two
// conditions and a 1D blend tree of a blending node and two clips; twelve values): its binary read
// into an allocator reserved for it beside a plain read of the same bytes into a fresh block of
// the same label (BlockCacheReader::ReadLarge, as the other blob benchmarks), and the check a read
// blob passes beside that read.

#include <benchmark/benchmark.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kStateCount = 200;
// Room for the read blob, found by reading it once.
constexpr size_t kReservation = 1u << 18;

struct ControllerPair
{
    uint32_t m_ControllerSize = kReservation;
    ControllerConstant* m_Controller = nullptr;
    LinearBlobAllocator* m_Allocator = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferControllerConstantPair(transfer, m_ControllerSize, m_Controller, *m_Allocator, kReservation);
    }
};

template<class T>
T* Array(BlobAllocator& allocator, BlobArray<T>& array, uint32_t count)
{
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    array.Assign(elements, count);
    return elements;
}

template<class T>
void Records(BlobAllocator& allocator, BlobArray<OffsetPtr<T>>& array, uint32_t count)
{
    OffsetPtr<T>* elements = Array(allocator, array, count);
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = allocator.Construct<T>(alignof(T));
}

struct Built
{
    LinearBlobAllocator allocator{kMemAnimation};
    dynamic_array<uint8_t> stream{kMemAnimation};
};

Built& GetBuilt()
{
    static Built& built = *new Built;
    static bool made = [] {
        BlobAllocator& a = built.allocator;
        ControllerConstant* controller = a.Construct<ControllerConstant>(8);
        Records(a, controller->m_LayerArray, 1);
        Records(a, controller->m_StateMachineArray, 1);
        StateMachineConstant& machine = *controller->m_StateMachineArray[0];
        machine.m_MotionSetCount = 1;
        Records(a, machine.m_StateConstantArray, kStateCount);
        for (uint32_t s = 0; s < kStateCount; ++s)
        {
            StateConstant& state = *machine.m_StateConstantArray[s];
            state.m_NameID = 0x1000 + s;
            Records(a, state.m_TransitionConstantArray, 2);
            for (const OffsetPtr<TransitionConstant>& transition : state.m_TransitionConstantArray)
            {
                transition->m_DestinationState = (s + 1) % kStateCount;
                Records(a, transition->m_ConditionConstantArray, 2);
            }
            Array(a, state.m_BlendTreeConstantIndexArray, 1)[0] = 0;
            Records(a, state.m_BlendTreeConstantArray, 1);
            BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
            Records(a, tree.m_NodeArray, 3);
            BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
            uint32_t* children = static_cast<uint32_t*>(a.Allocate(8, 4));
            children[0] = 1;
            children[1] = 2;
            root.m_ChildIndices = children;
            root.m_ChildCount = 2;
            root.m_Blend1dData = a.Construct<Blend1dDataConstant>(8);
            float* thresholds = Array(a, root.m_Blend1dData->m_ChildThresholdArray, 2);
            thresholds[0] = 0.0f;
            thresholds[1] = 1.0f;
            tree.m_NodeArray[1]->m_ClipID = 2 * s;
            tree.m_NodeArray[2]->m_ClipID = 2 * s + 1;
        }
        const uint32_t types[] = {1, 1, 1, 1, 3, 3, 4, 4, 9, 9, 1, 3};
        controller->m_Values = ValueArrayConstantAllocFromTypes(types, 12, a);
        controller->m_DefaultValues = ValueArrayAlloc(*controller->m_Values, a);
        LinearBlobAllocator* allocator = &built.allocator;
        ControllerPair pair{kReservation, controller, allocator};
        MemoryStreamCacheWriter cache(built.stream);
        BinaryWriteTransfer transfer(kTransferOptionNone, &built.allocator);
        transfer.GetCacheWriter().InitWrite(cache);
        pair.Transfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
        return true;
    }();
    (void)made;
    return built;
}

ControllerConstant* Read(const Built& built, MemoryStreamCacheReader& cache, LinearBlobAllocator& allocator)
{
    allocator.ReleaseAll();
    ControllerPair pair;
    pair.m_Allocator = &allocator;
    BinaryReadTransfer transfer(kTransferOptionNone, kMemAnimation, &allocator);
    transfer.GetCacheReader().InitRead(cache, 0, built.stream.size());
    pair.Transfer(transfer);
    transfer.GetCacheReader().EndReading();
    return pair.m_Controller;
}

void BM_AnimatorControllerReadMorix(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    LinearBlobAllocator allocator(kMemAnimation);
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(built, cache, allocator));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(built.stream.size()));
}
void BM_AnimatorControllerReadPeer(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    for (auto _ : state)
    {
        void* buffer = MORIX_MALLOC(kMemAnimation, kReservation);
        BlockCacheReader reader;
        reader.InitRead(cache, 0, built.stream.size());
        reader.ReadLarge(buffer, built.stream.size());
        reader.EndReading();
        benchmark::DoNotOptimize(buffer);
        MORIX_FREE(kMemAnimation, buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(built.stream.size()));
}

// The check over one read blob, beside the read that made it.
void BM_AnimatorControllerCheckMorix(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    LinearBlobAllocator allocator(kMemAnimation);
    ControllerConstant* controller = Read(built, cache, allocator);
    if (controller == nullptr || FindControllerConstantFault(*controller, allocator) != nullptr)
    {
        state.SkipWithError("the built controller does not pass the check");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FindControllerConstantFault(*controller, allocator));
}
void BM_AnimatorControllerCheckPeer(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    LinearBlobAllocator allocator(kMemAnimation);
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(built, cache, allocator));
}
} // namespace

BENCHMARK(BM_AnimatorControllerReadMorix)->Name("BM_AnimatorControllerRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerReadPeer)->Name("BM_AnimatorControllerRead/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerCheckMorix)->Name("BM_AnimatorControllerCheck/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerCheckPeer)->Name("BM_AnimatorControllerCheck/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
