/*
 * Checks the default vertex buffers a device holds for two kinds of element: their contents, when
 * a request replaces them, and when they are deleted. BufferKeepingSpy stores what each buffer was
 * created with and counts the live ones, while its base class lists the calls made. The fixture
 * switches hasDefaultVertexBuffers, which decides whether a request may grow the buffer or just
 * returns the stored one. Tests call ClearCalls right before the step they examine, so that Names
 * shows that step alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The spy with buffers of its own: CreateBuffer keeps the description and a copy of the initial
// bytes, DeleteBuffer frees them, so the tests see what each default buffer was made of.
struct KeptBuffer : GfxBuffer
{
    // Stays empty when a buffer is created without initial data, which the size check in
    // ExpectFilledWith then reports.
    std::vector<uint8_t> bytes;
};

class BufferKeepingSpy : public test::SpyGfxDevice
{
public:
    ~BufferKeepingSpy() override
    {
        // The release has to happen here: once this destructor has finished, virtual calls no
        // longer reach the DeleteBuffer below, and the KeptBuffers would be neither freed nor
        // counted.
        ReleaseDeviceResources();
        EXPECT_EQ(m_Live, 0) << "every default buffer is deleted through DeleteBuffer";
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        // Called to get the creation into the list of calls. Its result is not used, since the
        // caller receives a KeptBuffer instead.
        test::SpyGfxDevice::CreateBuffer(desc, initialData);
        KeptBuffer* buffer = new KeptBuffer;
        buffer->desc = desc;
        if (initialData != nullptr)
            buffer->bytes.assign(static_cast<const uint8_t*>(initialData), static_cast<const uint8_t*>(initialData) + desc.size);
        ++m_Live;
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        test::SpyGfxDevice::DeleteBuffer(buffer);
        // A null buffer is passed to the base class but not counted, so m_Live stays equal to the
        // number of KeptBuffers in existence.
        if (buffer == nullptr)
            return;
        --m_Live;
        // The cast relies on each buffer given to this device having come from its own
        // CreateBuffer.
        delete static_cast<KeptBuffer*>(buffer);
    }
    int m_Live = 0;
};

// The capabilities are global, so they are saved by value before a test and put back after it.
// Tests start with hasDefaultVertexBuffers off, the setting in which requests can grow a buffer.
class DefaultVertexBuffers : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().hasDefaultVertexBuffers = false;
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    void TearDown() override { GraphicsCapabilitiesInstance() = m_Saved; }
    GraphicsCapabilities m_Saved;
};

// The element bytes written out from the values the buffers stand for.
std::vector<uint8_t> ExpectedElementBytes(DefaultVertexBufferKind kind)
{
    std::vector<uint8_t> bytes;
    if (kind == kDefaultVertexBufferBytes)
    {
        // Four words make an element of 16 bytes. They are copied as words, so the expected bytes
        // follow the byte order of the machine.
        const uint32_t words[4] = {0x00FF0000u, 0x000000FFu, 0xFFFFFFFFu, 0u};
        bytes.resize(sizeof(words));
        std::memcpy(bytes.data(), words, sizeof(words));
    }
    else
    {
        // Seven floats make an element of 28 bytes.
        const float values[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
        bytes.resize(sizeof(values));
        std::memcpy(bytes.data(), values, sizeof(values));
    }
    return bytes;
}

// Checks that the buffer is exactly the given number of copies of one element: 8 float elements
// are 8 * 28 = 224 bytes. A failed ASSERT leaves just this helper, and the calling test goes on.
void ExpectFilledWith(const GfxBuffer* buffer, DefaultVertexBufferKind kind, uint64_t elements)
{
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> element = ExpectedElementBytes(kind);
    const KeptBuffer& kept = *static_cast<const KeptBuffer*>(buffer);
    ASSERT_EQ(kept.desc.size, element.size() * elements) << "kind " << kind;
    EXPECT_EQ(kept.desc.target, 1);
    EXPECT_EQ(kept.desc.usage, 0);
    EXPECT_EQ(kept.desc.stride, 1);
    EXPECT_EQ(kept.desc.flags, 0);
    EXPECT_EQ(kept.desc.reserved, 0);
    ASSERT_EQ(kept.bytes.size(), kept.desc.size);
    for (uint64_t i = 0; i < elements; ++i)
        EXPECT_EQ(std::memcmp(kept.bytes.data() + i * element.size(), element.data(), element.size()), 0)
            << "kind " << kind << " element " << i;
}

TEST_F(DefaultVertexBuffers, CreateMakesBothKindsWithOneElementEach)
{
    BufferKeepingSpy device;
    device.CreateDefaultVertexBuffers();
    // With the flag off, the requests for 100 vertices below would grow each buffer to 128
    // elements and hide what CreateDefaultVertexBuffers had made.
    GraphicsCapabilitiesInstance().hasDefaultVertexBuffers = true; // read back as stored
    ExpectFilledWith(device.GetDefaultVertexBuffer(kDefaultVertexBufferBytes, 100), kDefaultVertexBufferBytes, 1);
    ExpectFilledWith(device.GetDefaultVertexBuffer(kDefaultVertexBufferFloats, 100), kDefaultVertexBufferFloats, 1);
    // Values just outside the two kinds, on either side, are answered with null.
    EXPECT_EQ(device.GetDefaultVertexBuffer(static_cast<DefaultVertexBufferKind>(2), 1), nullptr);
    EXPECT_EQ(device.GetDefaultVertexBuffer(static_cast<DefaultVertexBufferKind>(-1), 1), nullptr);
}

// The growth sequence on one kind: a request keeps the buffer while it is large enough, else the
// buffer is deleted and replaced by one of the next power of two.
TEST_F(DefaultVertexBuffers, GrowToTheNextPowerOfTwoAndKeepWhatIsLargeEnough)
{
    // One row of a sequence run on a single device, so each row depends on the rows of the same
    // kind before it. The elements field is the size expected after the request, and replaced says
    // whether a new buffer must have been made.
    struct Step
    {
        DefaultVertexBufferKind kind;
        int count;
        uint64_t elements;
        bool replaced;
    };
    constexpr DefaultVertexBufferKind kBytes = kDefaultVertexBufferBytes, kFloats = kDefaultVertexBufferFloats;
    // Counts of zero or less still give one element. A count that is itself a power of two is not
    // raised: 8 keeps the buffer of 8, while 9 needs 16. The two kinds grow apart from each other,
    // so the byte kind starts at 1 although the float kind has reached 16.
    const Step steps[] = {
        {kFloats, 0, 1, true},      {kFloats, 5, 8, true},       {kFloats, 3, 8, false},        {kFloats, 8, 8, false},
        {kFloats, 9, 16, true},     {kBytes, -4, 1, true},       {kBytes, 1, 1, false},         {kBytes, 2, 2, true},
        {kBytes, 1000, 1024, true}, {kBytes, 1025, 2048, true}, // 2048 x 16 bytes: past the stack scratch
    };
    BufferKeepingSpy device;
    for (const Step& step : steps)
    {
        // Asking for one element returns the current buffer without growing it. This is left out
        // for replaced rows, because on a kind with no buffer yet the question itself would create
        // one, ahead of the calls being examined.
        GfxBuffer* before = step.replaced ? nullptr : device.GetDefaultVertexBuffer(step.kind, 1);
        device.ClearCalls();
        GfxBuffer* buffer = device.GetDefaultVertexBuffer(step.kind, step.count);
        SCOPED_TRACE("kind " + std::to_string(step.kind) + " count " + std::to_string(step.count));
        ExpectFilledWith(buffer, step.kind, step.elements);
        const std::vector<std::string> names = device.Names();
        if (step.replaced)
            EXPECT_NE(std::find(names.begin(), names.end(), "CreateBuffer"), names.end());
        else
        {
            // Keeping the buffer means the same pointer and no creation, even for a smaller
            // request: 3 after 5 still gets the buffer of 8.
            EXPECT_EQ(buffer, before);
            EXPECT_EQ(std::find(names.begin(), names.end(), "CreateBuffer"), names.end());
        }
    }
}

TEST_F(DefaultVertexBuffers, AReplacedBufferIsDeletedFirst)
{
    BufferKeepingSpy device;
    device.GetDefaultVertexBuffer(kDefaultVertexBufferFloats, 0);
    device.ClearCalls();
    device.GetDefaultVertexBuffer(kDefaultVertexBufferFloats, 5);
    // The whole list is compared, so both the order and the absence of further calls are checked.
    // Deleting first means the two sizes never exist side by side.
    EXPECT_EQ(device.Names(), (std::vector<std::string>{"GetDefaultVertexBuffer", "DeleteBuffer", "CreateBuffer"}));
    EXPECT_EQ(device.m_Live, 1);
}

// Such a back end feeds one element to every vertex: the stored buffer is answered as it is.
TEST_F(DefaultVertexBuffers, WithDeviceDefaultsTheStoredBufferIsAnsweredUnchanged)
{
    BufferKeepingSpy device;
    GraphicsCapabilitiesInstance().hasDefaultVertexBuffers = true;
    EXPECT_EQ(device.GetDefaultVertexBuffer(kDefaultVertexBufferFloats, 5), nullptr) << "nothing stored, nothing made";
    device.CreateDefaultVertexBuffers();
    GfxBuffer* stored = device.GetDefaultVertexBuffer(kDefaultVertexBufferFloats, 1);
    device.ClearCalls();
    // 5000 vertices would need 8192 elements if the buffer could grow. Here the one stored element
    // has to do.
    EXPECT_EQ(device.GetDefaultVertexBuffer(kDefaultVertexBufferFloats, 5000), stored);
    ExpectFilledWith(stored, kDefaultVertexBufferFloats, 1);
    EXPECT_EQ(device.Names(), (std::vector<std::string>{"GetDefaultVertexBuffer"}));
}

TEST_F(DefaultVertexBuffers, ReleaseDeviceResourcesDeletesBoth)
{
    BufferKeepingSpy device;
    device.CreateDefaultVertexBuffers();
    device.ClearCalls();
    device.ReleaseDeviceResources();
    EXPECT_EQ(device.Names(), (std::vector<std::string>{"DeleteBuffer", "DeleteBuffer"}));
    EXPECT_EQ(device.m_Live, 0);
    // With the flag on, a request cannot make a buffer, so the null below shows that the stored
    // pointer was cleared along with the deletion. The spy's destructor releases a second time and
    // must find nothing left to delete.
    GraphicsCapabilitiesInstance().hasDefaultVertexBuffers = true;
    EXPECT_EQ(device.GetDefaultVertexBuffer(kDefaultVertexBufferBytes, 1), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
