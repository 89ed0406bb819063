#pragma once
// Value sets for the evaluation tests: constants of a given shape (optionally in a shuffled
// type order), value arrays, masks and weights made for them from one block allocator, random
// contents, the little-endian byte form the Python references read and write, and the run of
// a reference script; a recording allocator that refuses a request, and the check that every
// refusal gives back what was made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
struct ValueSetShape
{
    uint32_t positions = 0;
    uint32_t quaternions = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t ints = 0;
    uint32_t bools = 0;
};

inline std::vector<uint32_t> ValueTypesOf(const ValueSetShape& shape, std::mt19937* shuffle = nullptr)
{
    std::vector<uint32_t> types;
    types.insert(types.end(), shape.positions, kPositionType);
    types.insert(types.end(), shape.quaternions, kQuaternionType);
    types.insert(types.end(), shape.scales, kScaleType);
    types.insert(types.end(), shape.floats, kFloatType);
    types.insert(types.end(), shape.ints, kIntType);
    types.insert(types.end(), shape.bools, kBoolType);
    if (shuffle != nullptr)
        std::shuffle(types.begin(), types.end(), *shuffle);
    return types;
}

inline float4 RandomUnitQuat(std::mt19937& random)
{
    std::normal_distribution<float> component(0.0f, 1.0f);
    float4 q(component(random), component(random), component(random), component(random));
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The records of one value set; all freed with the allocator.
class ValueSets
{
public:
    explicit ValueSets(const ValueSetShape& shape, std::mt19937* shuffle = nullptr, MemoryLabel label = kMemTempAlloc) : m_Allocator(label)
    {
        const std::vector<uint32_t> types = ValueTypesOf(shape, shuffle);
        m_Constant = ValueArrayConstantAllocFromTypes(types.data(), static_cast<uint32_t>(types.size()), m_Allocator);
    }
    ValueSets(const ValueSets&) = delete;
    ValueSets& operator=(const ValueSets&) = delete;

    const ValueArrayConstant& Constant() const { return *m_Constant; }
    ValueArray& Values() { return *ValueArrayAlloc(*m_Constant, m_Allocator); }
    ValueArrayMask& Mask() { return *ValueArrayMaskAlloc(*m_Constant, m_Allocator); }
    ValueArrayWeight& Weights() { return *ValueArrayWeightAlloc(*m_Constant, m_Allocator); }
    BlobAllocator& Allocator() { return m_Allocator; }

private:
    BlockBlobAllocator m_Allocator;
    ValueArrayConstant* m_Constant = nullptr;
};

// A heap allocator that records every request and can refuse one of them: the creation
// routines' sizes and alignments, and what they give back when a request fails.
class RecordingBlobAllocator final : public BlobAllocator
{
public:
    struct Request
    {
        size_t size;
        size_t alignment;
        void* pointer;
    };

    // The request of this number (0 the first) gets null; -1 refuses none.
    void RefuseRequest(int number) { m_Refused = number; }
    void* Allocate(size_t size, size_t alignment) override
    {
        const int number = static_cast<int>(m_Requests.size());
        void* pointer = number == m_Refused ? nullptr : m_Heap.Allocate(size, alignment);
        m_Requests.push_back(Request{size, alignment, pointer});
        if (pointer != nullptr)
        {
            ++m_Live;
            m_LivePointers.insert(pointer);
        }
        return pointer;
    }
    // A block given back twice, or one this allocator never gave, is a failure (and kept).
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        if (m_LivePointers.erase(pointer) == 0)
        {
            ADD_FAILURE() << "a block was given back that is not live";
            return;
        }
        --m_Live;
        m_Heap.Deallocate(pointer);
    }
    const std::vector<Request>& Requests() const { return m_Requests; }
    int Live() const { return m_Live; }
    void Forget() { m_Requests.clear(); }

private:
    HeapBlobAllocator m_Heap{kMemTempAlloc};
    std::vector<Request> m_Requests;
    int m_Refused = -1;
    int m_Live = 0;
    std::set<void*> m_LivePointers;
};

// createAndDestroy makes a record and gives it back, answering whether it was made: made once
// with every request granted, then once with each of those requests refused in turn, where it
// must answer false; every run leaves nothing live. The name labels the failures.
inline void ExpectEveryRefusalGivesBack(const char* name, const std::function<bool(BlobAllocator&)>& createAndDestroy)
{
    RecordingBlobAllocator counting;
    EXPECT_TRUE(createAndDestroy(counting)) << name;
    EXPECT_EQ(counting.Live(), 0) << name;
    const int requests = static_cast<int>(counting.Requests().size());
    for (int refused = 0; refused < requests; ++refused)
    {
        RecordingBlobAllocator allocator;
        allocator.RefuseRequest(refused);
        EXPECT_FALSE(createAndDestroy(allocator)) << name << " " << refused;
        EXPECT_EQ(allocator.Live(), 0) << name << " " << refused;
    }
}

// Vectors with a random fourth component (which xyz operations must keep), unit quaternions,
// floats and ints.
inline void FillRandom(ValueArray& values, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    std::uniform_int_distribution<int32_t> integer(-50, 50);
    for (float3& p : values.m_PositionValues)
        p = float3(unit(random), unit(random), unit(random), unit(random));
    for (float4& q : values.m_QuaternionValues)
        q = RandomUnitQuat(random);
    for (float3& s : values.m_ScaleValues)
        s = float3(unit(random), unit(random), unit(random), unit(random));
    for (float& f : values.m_FloatValues)
        f = unit(random);
    for (int32_t& i : values.m_IntValues)
        i = integer(random);
    for (bool& b : values.m_BoolValues)
        b = (random() & 1) != 0;
}

inline void FillRandom(ValueArrayMask& mask, std::mt19937& random, double probability)
{
    std::bernoulli_distribution set(probability);
    for (BlobArray<bool>* array :
         {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
        for (bool& entry : *array)
            entry = set(random);
}

// The byte form of the references: int32 and float32 little-endian, vectors as four floats,
// masks one byte an entry, kinds in the order positions, quaternions, scales, floats, ints.
class ReferenceBytes
{
public:
    ReferenceBytes& Int(int32_t value) { return Raw(&value, 4); }
    ReferenceBytes& Float(float value) { return Raw(&value, 4); }
    ReferenceBytes& Shape(const ValueArray& values)
    {
        return Int(int32_t(values.m_PositionValues.size()))
            .Int(int32_t(values.m_QuaternionValues.size()))
            .Int(int32_t(values.m_ScaleValues.size()))
            .Int(int32_t(values.m_FloatValues.size()))
            .Int(int32_t(values.m_IntValues.size()));
    }
    ReferenceBytes& Values(const ValueArray& values)
    {
        Raw(values.m_PositionValues.data(), 16 * values.m_PositionValues.size());
        Raw(values.m_QuaternionValues.data(), 16 * values.m_QuaternionValues.size());
        Raw(values.m_ScaleValues.data(), 16 * values.m_ScaleValues.size());
        Raw(values.m_FloatValues.data(), 4 * values.m_FloatValues.size());
        return Raw(values.m_IntValues.data(), 4 * values.m_IntValues.size());
    }
    ReferenceBytes& Mask(const ValueArrayMask& mask)
    {
        for (const BlobArray<bool>* array :
             {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
            for (bool entry : *array)
                m_Bytes.push_back(entry ? 1 : 0);
        return *this;
    }
    ReferenceBytes& Weights(const ValueArrayWeight& weights)
    {
        for (const BlobArray<float>* array :
             {&weights.m_PositionValues, &weights.m_QuaternionValues, &weights.m_ScaleValues, &weights.m_FloatValues, &weights.m_IntValues})
            Raw(array->data(), 4 * array->size());
        return *this;
    }
    ReferenceBytes& Raw(const void* data, size_t size)
    {
        if (size != 0)
            m_Bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    const std::string& Bytes() const { return m_Bytes; }

private:
    std::string m_Bytes;
};

// Reads what a reference wrote, in the same form.
class ReferenceReader
{
public:
    explicit ReferenceReader(std::string bytes) : m_Bytes(std::move(bytes)) {}

    bool Read(void* data, size_t size)
    {
        if (m_At + size > m_Bytes.size())
        {
            ADD_FAILURE() << "the reference wrote " << m_Bytes.size() << " bytes, fewer than the results need";
            m_At = m_Bytes.size();
            std::memset(data, 0, size);
            return false;
        }
        if (size != 0)
            std::memcpy(data, m_Bytes.data() + m_At, size);
        m_At += size;
        return true;
    }
    // Into records of the same shape as the ones written.
    void Values(ValueArray& values)
    {
        Read(values.m_PositionValues.data(), 16 * values.m_PositionValues.size());
        Read(values.m_QuaternionValues.data(), 16 * values.m_QuaternionValues.size());
        Read(values.m_ScaleValues.data(), 16 * values.m_ScaleValues.size());
        Read(values.m_FloatValues.data(), 4 * values.m_FloatValues.size());
        Read(values.m_IntValues.data(), 4 * values.m_IntValues.size());
    }
    void Mask(ValueArrayMask& mask)
    {
        for (BlobArray<bool>* array :
             {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
            for (bool& entry : *array)
            {
                uint8_t byte = 0;
                Read(&byte, 1);
                entry = byte != 0;
            }
    }
    void Weights(ValueArrayWeight& weights)
    {
        for (BlobArray<float>* array :
             {&weights.m_PositionValues, &weights.m_QuaternionValues, &weights.m_ScaleValues, &weights.m_FloatValues, &weights.m_IntValues})
            Read(array->data(), 4 * array->size());
    }
    bool AtEnd() const { return m_At == m_Bytes.size(); }

private:
    std::string m_Bytes;
    size_t m_At = 0;
};

// Runs "python3 <script> <mode> <input file> <output file>" and returns what it wrote to the
// output file; a failure of the script is a test failure with its messages.
inline std::string RunReference(const char* script, const std::string& mode, const std::string& input)
{
    TempFolder folder;
    const std::string in = folder.WriteFile("input", input);
    const std::string out = folder.Join("output");
    const std::string messages =
        CommandOutput(std::string("/usr/bin/python3 ") + script + " " + mode + " " + in + " " + out + " 2>&1; echo \"status $?\"");
    EXPECT_NE(messages.find("status 0"), std::string::npos) << messages;
    return TempFolder::ReadFile(out);
}
} // namespace morix::test
