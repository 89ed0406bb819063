// A controller blob of 200 states (one layer and state machine; per state two transitions of two
// conditions and a 1D blend tree of a blending node and two clips; twelve values): its binary read
// into an allocator reserved for it beside a plain decoder of the same stream doing the work the
// stored form asks (checked to read the same controller), with one copy of the stream's bytes
// into a fresh block of the same label (BlockCacheReader::ReadLarge) for scale; and the check a
// read blob passes beside that read.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// States also form a ring of transitions of this length, and each one refers to two clip ids, 400
// in all.
constexpr uint32_t kStateCount = 200;
// Room for the read blob, found by reading it once.
constexpr size_t kReservation = 1u << 18;

// The stored unit, a size followed by the controller, used for writing as well as reading. The
// allocator is borrowed and has to be set before Transfer, which dereferences it.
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

// Allocate returns raw storage, so the elements are constructed in place before the array takes
// them. The returned pointer lets the caller fill them directly.
template<class T>
T* Array(BlobAllocator& allocator, BlobArray<T>& array, uint32_t count)
{
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    array.Assign(elements, count);
    return elements;
}

// Builds an array of pointers and gives each a default-constructed record from the same allocator,
// so that callers can dereference any element at once.
template<class T>
void Records(BlobAllocator& allocator, BlobArray<OffsetPtr<T>>& array, uint32_t count)
{
    OffsetPtr<T>* elements = Array(allocator, array, count);
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = allocator.Construct<T>(alignof(T));
}

// The allocator holds the source controller, the stream its written form. The benchmarks read the
// stream and leave both unchanged.
struct Built
{
    LinearBlobAllocator allocator{kMemAnimation};
    dynamic_array<uint8_t> stream{kMemAnimation};
};

Built& GetBuilt()
{
    // Never deleted, so the benchmarks can hold references to it until the process ends.
    static Built& built = *new Built;
    // The initializer of a function-local static runs once, on the first call; later calls return
    // the finished controller and stream.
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
                // Both transitions of a state lead to the next state, and state 199 wraps round to
                // 0, so destinations stay within the array.
                transition->m_DestinationState = (s + 1) % kStateCount;
                Records(a, transition->m_ConditionConstantArray, 2);
            }
            // With one motion set there is one index per state, and its value 0 selects the single
            // blend tree made next.
            Array(a, state.m_BlendTreeConstantIndexArray, 1)[0] = 0;
            Records(a, state.m_BlendTreeConstantArray, 1);
            BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
            Records(a, tree.m_NodeArray, 3);
            BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
            // Eight bytes at alignment 4 hold two indices into the tree's node array: node 0
            // blends nodes 1 and 2.
            uint32_t* children = static_cast<uint32_t*>(a.Allocate(8, 4));
            children[0] = 1;
            children[1] = 2;
            root.m_ChildIndices = children;
            root.m_ChildCount = 2;
            root.m_Blend1dData = a.Construct<Blend1dDataConstant>(8);
            // One threshold per child, in rising order, so their count has to follow m_ChildCount.
            float* thresholds = Array(a, root.m_Blend1dData->m_ChildThresholdArray, 2);
            thresholds[0] = 0.0f;
            thresholds[1] = 1.0f;
            // Gives the leaves clip ids of their own: state 7 uses 14 and 15, and the last state
            // 398 and 399.
            tree.m_NodeArray[1]->m_ClipID = 2 * s;
            tree.m_NodeArray[2]->m_ClipID = 2 * s + 1;
        }
        const uint32_t types[] = {1, 1, 1, 1, 3, 3, 4, 4, 9, 9, 1, 3};
        // The count has to match the length of the list above. The default values are laid out
        // from this constant, so it has to exist first.
        controller->m_Values = ValueArrayConstantAllocFromTypes(types, 12, a);
        controller->m_DefaultValues = ValueArrayAlloc(*controller->m_Values, a);
        LinearBlobAllocator* allocator = &built.allocator;
        // Aggregate initialization follows the member order of ControllerPair: size, controller,
        // allocator.
        ControllerPair pair{kReservation, controller, allocator};
        MemoryStreamCacheWriter cache(built.stream);
        BinaryWriteTransfer transfer(kTransferOptionNone, &built.allocator);
        transfer.GetCacheWriter().InitWrite(cache);
        pair.Transfer(transfer);
        // The writing has to be completed before the stream is used, since the readers take its
        // data and size as final.
        transfer.GetCacheWriter().CompleteWriting();
        return true;
    }();
    (void)made;
    return built;
}

// The same read without the transfer layer, the fair peer of the engine's: what the stored form
// asks of any reader of it, written as one plain decoder over the stream's bytes. Every record is
// carved from one block of the stored size, in stream order, and given its defaults; every array
// is a count bounded by the bytes left, storage at its element's alignment, its elements and the
// padding to 4; number arrays and records of 4-byte numbers are one copy. A stream that runs out
// fails the read (null), as the engine's reader stops.
class PlainControllerReader
{
public:
    // Borrows the stream, which has to stay alive during Read. The records are copied out of it,
    // so the result does not point into it.
    PlainControllerReader(const uint8_t* stream, size_t size) : m_Begin(stream), m_Cursor(stream), m_End(stream + size) {}
    // The controller returned by Read lies inside this block, so it is valid only as long as the
    // reader is.
    ~PlainControllerReader() { MORIX_FREE(kMemAnimation, m_Block); }
    // A copy would share the block, and both destructors would free it.
    PlainControllerReader(const PlainControllerReader&) = delete;
    PlainControllerReader& operator=(const PlainControllerReader&) = delete;

    // Meant to be called once per reader, as the block it allocates is freed only by the
    // destructor. The order of the calls below is the order of the stream, so moving one shifts
    // everything read after it.
    ControllerConstant* Read()
    {
        // The first word is the stored blob size. It is capped at kReservation, 262,144 bytes, so
        // a damaged size cannot ask for a larger block.
        const size_t size = std::min<size_t>(Word(), kReservation);
        m_Block = static_cast<uint8_t*>(MORIX_MALLOC(kMemAnimation, size));
        m_Used = 0;
        // If the block could not be had, a capacity of 0 makes the first Allocate fail instead of
        // handing out an address based on null.
        m_Capacity = m_Block != nullptr ? size : 0;
        ControllerConstant* controller = Construct<ControllerConstant>();
        if (controller == nullptr)
            return nullptr;
        Records(controller->m_LayerArray, [this](LayerConstant& layer) { ReadLayer(layer); });
        Records(controller->m_StateMachineArray, [this](StateMachineConstant& machine) { ReadMachine(machine); });
        ValueArrayConstant* values = Target(controller->m_Values);
        if (values != nullptr)
            Words(values->m_ValueArray.m_Data, values->m_ValueArray.m_Count);
        ValueArray* defaults = Target(controller->m_DefaultValues);
        if (defaults != nullptr)
        {
            Vectors3(defaults->m_PositionValues);
            Words(defaults->m_QuaternionValues.m_Data, defaults->m_QuaternionValues.m_Count);
            Vectors3(defaults->m_ScaleValues);
            Words(defaults->m_FloatValues.m_Data, defaults->m_FloatValues.m_Count);
            Words(defaults->m_IntValues.m_Data, defaults->m_IntValues.m_Count);
            Bools(defaults->m_BoolValues);
            Align();
        }
        // Failure is checked here once rather than after each field. A failed read may leave
        // records half filled, and null keeps the caller from seeing them.
        return m_Failed ? nullptr : controller;
    }

private:
    uint32_t Word()
    {
        // With fewer than four bytes left the result stays 0, so callers go on with a harmless
        // value until m_Failed is looked at.
        uint32_t value = 0;
        if (m_End - m_Cursor >= 4)
        {
            std::memcpy(&value, m_Cursor, 4);
            m_Cursor += 4;
        }
        else
            Fail();
        return value;
    }
    float Float()
    {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    bool Bool()
    {
        if (m_Cursor == m_End)
        {
            Fail();
            return false;
        }
        // A flag takes one byte and is not padded by itself, so the callers follow a run of flags
        // with Align.
        return *m_Cursor++ != 0;
    }
    void Align()
    {
        const size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        // Rounds the offset from the start of the stream, not the address: 13 becomes 16 and 12
        // stays 12. The limit keeps the cursor from passing the end when the last padding is cut
        // off, so 13 in a stream of 14 bytes becomes 14.
        m_Cursor = m_Begin + std::min<size_t>((offset + 3) & ~size_t(3), static_cast<size_t>(m_End - m_Begin));
    }
    void Fail()
    {
        m_Failed = true;
        // With the cursor at the end, later words read as 0 and later counts as empty, so the
        // remaining calls run out quickly without touching the stream.
        m_Cursor = m_End;
    }
    // A count whose elements of at least elementBytes each fit in the bytes left; 0 otherwise.
    uint32_t Count(size_t elementBytes)
    {
        const int32_t count = static_cast<int32_t>(Word());
        // The product is taken in 64 bits so that it cannot wrap. With 40 bytes left and 12 per
        // element, a count of 3 needs 36 and passes, while 4 needs 48 and fails; a word with the
        // top bit set is negative and fails too.
        if (count < 0 || static_cast<uint64_t>(count) * elementBytes > static_cast<uint64_t>(m_End - m_Cursor))
        {
            Fail();
            return 0;
        }
        return static_cast<uint32_t>(count);
    }
    void* Allocate(size_t size, size_t alignment)
    {
        // Rounds up to the alignment, which has to be a power of two: with 20 bytes used and
        // alignment 8, the start is 24.
        const size_t start = (m_Used + alignment - 1) & ~(alignment - 1);
        // Compares against the room left instead of adding start and size, since the sum could
        // wrap for a huge size.
        if (start > m_Capacity || size > m_Capacity - start)
        {
            Fail();
            return nullptr;
        }
        m_Used = start + size;
        return m_Block + start;
    }
    template<class T>
    T* Construct()
    {
        void* storage = Allocate(sizeof(T), alignof(T));
        return storage != nullptr ? new (storage) T() : nullptr;
    }
    // A pointer's target: made with its defaults when null, as every reader of the form does.
    template<class T>
    T* Target(OffsetPtr<T>& pointer)
    {
        // Looks at the pointer before writing it, so the pointer has to be default-constructed or
        // zeroed beforehand. The result is null only when the block has no room left.
        if (pointer.IsNull())
            pointer = Construct<T>();
        return pointer.Get();
    }
    // Storage for count elements at their alignment, stored in the array (null for 0).
    template<class T>
    T* Elements(OffsetPtr<T>& data, uint32_t& count, uint32_t stored)
    {
        // Emptied first, and the count is set after the storage, so a failed allocation leaves an
        // empty array and never a count without data. The elements are raw storage, and the caller
        // has to fill or construct them all.
        count = 0;
        data = nullptr;
        if (stored == 0)
            return nullptr;
        T* elements = static_cast<T*>(Allocate(sizeof(T) * stored, alignof(T)));
        if (elements == nullptr)
            return nullptr;
        data = elements;
        count = stored;
        return elements;
    }
    // Numbers and records of 4-byte numbers: one copy.
    template<class T>
    void Words(OffsetPtr<T>& data, uint32_t& count)
    {
        // Works only where the stored element has the same size and layout as T. Count has already
        // checked that the bytes are there, so the copy needs no check of its own.
        const uint32_t stored = Count(sizeof(T));
        if (T* elements = Elements(data, count, stored))
        {
            std::memcpy(static_cast<void*>(elements), m_Cursor, sizeof(T) * stored);
            m_Cursor += sizeof(T) * stored;
        }
        Align();
    }
    template<class T>
    void Words(BlobArray<T>& array)
    {
        Words(array.m_Data, array.m_Count);
    }
    // float3 values: x, y, z on the stream, w zero.
    void Vectors3(BlobArray<float3>& array)
    {
        // The stored element has 12 bytes, but the one in memory also has a w, so a single copy
        // would not fit and the values are read one at a time.
        const uint32_t stored = Count(12);
        if (float3* elements = Elements(array.m_Data, array.m_Count, stored))
            for (uint32_t i = 0; i < stored; ++i)
            {
                // Separate declarators are read from left to right. As arguments of one call, the
                // three reads could happen in any order and mix up the components.
                const float x = Float(), y = Float(), z = Float();
                elements[i] = float3(x, y, z);
            }
        Align();
    }
    void Bools(BlobArray<bool>& array)
    {
        const uint32_t stored = Count(1);
        // Bytes go through Bool one by one, so that any nonzero byte becomes a proper true;
        // copying them raw could leave a bool with an invalid value.
        if (bool* elements = Elements(array.m_Data, array.m_Count, stored))
            for (uint32_t i = 0; i < stored; ++i)
                elements[i] = Bool();
        Align();
    }
    // An array of pointers to records: the pointers zeroed, then each record made with its
    // defaults and read in place, depth first.
    template<class T, class ReadRecord>
    void Records(BlobArray<OffsetPtr<T>>& array, ReadRecord read)
    {
        // Records vary in stored size, so the count is held to at least one byte each. That is a
        // loose bound, and the reads inside the records do their own checks.
        const uint32_t stored = Count(1);
        if (OffsetPtr<T>* pointers = Elements(array.m_Data, array.m_Count, stored))
        {
            // Elements returns raw storage, and Target must find null there in order to make a
            // record.
            std::memset(static_cast<void*>(pointers), 0, sizeof(OffsetPtr<T>) * stored);
            for (uint32_t i = 0; i < stored && !m_Failed; ++i)
                if (T* record = Target(pointers[i]))
                    read(*record);
        }
        Align();
    }
    // Takes the pointer and count separately because selector transitions keep them as two plain
    // members, while state transitions have them in an array.
    void ReadConditions(OffsetPtr<OffsetPtr<ConditionConstant>>& data, uint32_t& count)
    {
        const uint32_t stored = Count(1);
        if (OffsetPtr<ConditionConstant>* pointers = Elements(data, count, stored))
        {
            std::memset(static_cast<void*>(pointers), 0, sizeof(OffsetPtr<ConditionConstant>) * stored);
            for (uint32_t i = 0; i < stored && !m_Failed; ++i)
                if (ConditionConstant* condition = Target(pointers[i]))
                {
                    // Count(1) promised just one byte per condition, so the 16 are checked here.
                    // With two conditions stored and 20 bytes left, the first is copied and the
                    // second fails with 4 remaining.
                    if (m_End - m_Cursor < 16)
                    {
                        Fail();
                        break;
                    }
                    std::memcpy(static_cast<void*>(condition), m_Cursor, 16);
                    m_Cursor += 16;
                }
        }
        Align();
    }
    void ReadLayer(LayerConstant& layer)
    {
        layer.m_StateMachineIndex = Word();
        layer.m_StateMachineMotionSetIndex = Word();
        layer.m_BodyMask.word0 = Word();
        layer.m_BodyMask.word1 = Word();
        layer.m_BodyMask.word2 = Word();
        if (SkeletonMask* mask = Target(layer.m_SkeletonMask))
            Words(mask->m_Data);
        layer.m_Binding = Word();
        layer.m_LayerBlendingMode = static_cast<LayerBlendingMode>(Word());
        layer.m_DefaultWeight = Float();
        layer.m_IKPass = Bool();
        layer.m_SyncedLayerAffectsTiming = Bool();
        // Two flags are followed by two bytes of padding; without this step the next layer would
        // start two bytes early.
        Align();
    }
    // Serves the transitions of states and the any-state transitions of the machine, which share
    // one stored form.
    void ReadTransition(TransitionConstant& transition)
    {
        ReadConditions(transition.m_ConditionConstantArray.m_Data, transition.m_ConditionConstantArray.m_Count);
        transition.m_DestinationState = Word();
        transition.m_FullPathID = Word();
        transition.m_ID = Word();
        transition.m_UserID = Word();
        transition.m_TransitionDuration = Float();
        transition.m_TransitionOffset = Float();
        transition.m_ExitTime = Float();
        transition.m_HasExitTime = Bool();
        transition.m_HasFixedDuration = Bool();
        // The word that follows starts at a multiple of 4, so both pairs of flags in this record
        // need their own padding step.
        Align();
        transition.m_InterruptionSource = static_cast<TransitionInterruptionSource>(Word());
        transition.m_OrderedInterruption = Bool();
        transition.m_CanTransitionToSelf = Bool();
        Align();
    }
    void ReadNode(BlendTreeNodeConstant& node)
    {
        node.m_BlendType = Word();
        node.m_BlendEventID = Word();
        node.m_BlendEventYID = Word();
        Words(node.m_ChildIndices, node.m_ChildCount);
        // All three kinds of blend data are read whatever the blend type is, because the stream
        // carries them for every node. A clip leaf simply has empty arrays in them.
        if (Blend1dDataConstant* data = Target(node.m_Blend1dData))
            Words(data->m_ChildThresholdArray);
        if (Blend2dDataConstant* data = Target(node.m_Blend2dData))
        {
            Words(data->m_ChildPositionArray);
            Words(data->m_ChildMagnitudeArray);
            Words(data->m_ChildPairVectorArray);
            Words(data->m_ChildPairAvgMagInvArray);
            // A list holds at least its own count word, hence four bytes as the smallest element.
            const uint32_t stored = Count(4);
            // The lists are constructed one by one before reading, because Elements gives raw
            // storage and the list's own array members are then assigned.
            if (MotionNeighborList* lists = Elements(data->m_ChildNeighborListArray.m_Data, data->m_ChildNeighborListArray.m_Count, stored))
                for (uint32_t i = 0; i < stored; ++i)
                    Words((new (lists + i) MotionNeighborList())->m_NeighborArray);
            Align();
        }
        if (BlendDirectDataConstant* data = Target(node.m_BlendDirectData))
        {
            Words(data->m_ChildBlendEventIDArray);
            data->m_NormalizedBlendValues = Bool();
            Align();
        }
        node.m_ClipID = Word();
        node.m_Duration = Float();
        node.m_CycleOffset = Float();
        node.m_Mirror = Bool();
        Align();
    }
    void ReadState(StateConstant& state)
    {
        Records(state.m_TransitionConstantArray, [this](TransitionConstant& transition) { ReadTransition(transition); });
        Words(state.m_BlendTreeConstantIndexArray);
        Records(state.m_BlendTreeConstantArray,
                [this](BlendTreeConstant& tree) { Records(tree.m_NodeArray, [this](BlendTreeNodeConstant& node) { ReadNode(node); }); });
        // The eight ids are listed in stream order, so this order must not be changed to match the
        // struct or the alphabet.
        uint32_t* ids[] = {&state.m_NameID,       &state.m_PathID,        &state.m_FullPathID,         &state.m_TagID,
                           &state.m_SpeedParamID, &state.m_MirrorParamID, &state.m_CycleOffsetParamID, &state.m_TimeParamID};
        for (uint32_t* id : ids)
            *id = Word();
        state.m_Speed = Float();
        state.m_CycleOffset = Float();
        // Four flags fill exactly one word, so the padding step after them moves nothing in a
        // complete stream.
        state.m_IKOnFeet = Bool();
        state.m_WriteDefaultValues = Bool();
        state.m_Loop = Bool();
        state.m_Mirror = Bool();
        Align();
    }
    void ReadMachine(StateMachineConstant& machine)
    {
        Records(machine.m_StateConstantArray, [this](StateConstant& state) { ReadState(state); });
        Records(machine.m_AnyStateTransitionConstantArray, [this](TransitionConstant& transition) { ReadTransition(transition); });
        Records(machine.m_SelectorStateConstantArray, [this](SelectorStateConstant& selector) {
            Records(selector.m_TransitionConstantArray, [this](SelectorTransitionConstant& transition) {
                transition.m_Destination = Word();
                // The destination comes before the conditions here, the reverse of a state's
                // transition.
                ReadConditions(transition.m_ConditionConstantArray, transition.m_ConditionCount);
            });
            selector.m_FullPathID = Word();
            selector.m_IsEntry = Bool();
            Align();
        });
        machine.m_DefaultState = Word();
        machine.m_MotionSetCount = Word();
    }

    const uint8_t* m_Begin;
    // Stays between m_Begin and m_End; the reads check the distance to the end before they advance
    // it.
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    uint8_t* m_Block = nullptr;
    size_t m_Used = 0;
    size_t m_Capacity = 0;
    // Never cleared, so one failure anywhere makes the whole read return null.
    bool m_Failed = false;
};

ControllerConstant* Read(const Built& built, MemoryStreamCacheReader& cache, LinearBlobAllocator& allocator)
{
    // Discards the blob of the previous read, so a controller returned earlier from the same
    // allocator is no longer valid. This also keeps memory from growing over the iterations.
    allocator.ReleaseAll();
    ControllerPair pair;
    // Set before the transfer, which reads through this pointer; the controller starts as null and
    // is filled in by the transfer.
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
    {
        // The peer reads what the engine reads, field for field.
        MemoryStreamCacheReader cache(built.stream);
        LinearBlobAllocator allocator(kMemAnimation);
        // The comparison sits in a scope of its own ahead of the timed loop, so its allocator and
        // reader are gone when timing starts.
        const ControllerConstant* engine = Read(built, cache, allocator);
        PlainControllerReader reader(built.stream.data(), built.stream.size());
        const ControllerConstant* plain = reader.Read();
        // The null tests come first, because the dumps dereference both controllers.
        if (engine == nullptr || plain == nullptr || test::DumpControllerConstant(*engine, 0) != test::DumpControllerConstant(*plain, 0))
        {
            state.SkipWithError("the plain reader does not read what the engine reads");
            return;
        }
    }
    for (auto _ : state)
    {
        // A new reader per iteration puts the allocation and the release of its block into the
        // measured time.
        PlainControllerReader reader(built.stream.data(), built.stream.size());
        benchmark::DoNotOptimize(reader.Read());
    }
    // All three read rows count the stream's size as their bytes, not the size of the blob, so
    // their throughputs compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(built.stream.size()));
}
// The physical limit, for scale: one copy of the stream's bytes into a fresh block of the label.
void BM_AnimatorControllerReadCopy(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    for (auto _ : state)
    {
        // Allocates the full 262,144 bytes of the reservation, as the readers may, not just the
        // stream's size. The stream has to fit in it, since the copy below is as long as the
        // stream.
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
    // Read once outside the loop. The controller lives in this allocator, so the allocator must
    // not be passed to Read again while the check runs.
    ControllerConstant* controller = Read(built, cache, allocator);
    // A null result from the check means that no fault was found. Testing it here keeps the loop
    // from timing a check that stops early at a fault.
    if (controller == nullptr || FindControllerConstantFault(*controller, allocator) != nullptr)
    {
        state.SkipWithError("the built controller does not pass the check");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FindControllerConstantFault(*controller, allocator));
}
// Times the same read as the first row of the read group, so the ratio of this pair gives the cost
// of the check as a share of the read.
void BM_AnimatorControllerCheckPeer(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    LinearBlobAllocator allocator(kMemAnimation);
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(built, cache, allocator));
}
} // namespace

// The part before the slash is common to the rows that belong together, and the part after it
// tells them apart.
BENCHMARK(BM_AnimatorControllerReadMorix)->Name("BM_AnimatorControllerRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerReadPeer)->Name("BM_AnimatorControllerRead/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerReadCopy)->Name("BM_AnimatorControllerRead/Copy")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerCheckMorix)->Name("BM_AnimatorControllerCheck/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorControllerCheckPeer)->Name("BM_AnimatorControllerCheck/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
