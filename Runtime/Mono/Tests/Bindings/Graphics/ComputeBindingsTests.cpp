// MorixEngine.ComputeShader and MorixEngine.ComputeBuffer from C# scripts (ComputeScripts.cs) on
// a recording device with compute support: the 25 calls in their order, the exceptions each
// throws and what it checks first, values reaching the shader's constant block, textures and
// buffers reaching its tables, and the buffers' data ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ConstantBuffer;
using test::Kernel;
using test::Param;
using test::Resource;
using test::Variant;

// Fixture shared by the tests below. It holds one shader with two kernels, First at index 0 and
// Second at index 1, so 2 is the lowest kernel index that is out of range. Each test drives it
// through the static C# methods of ComputeScripts and then reads the result from the returned
// text, the shader's own state or the calls the device recorded.
class ComputeBindingsTest : public test::ObjectModelBindingTest
{
protected:
    ComputeBindingsTest()
    {
        // The pass context is global and may already exist. The flag makes the destructor take
        // down only a context that this fixture created.
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_MadeContext = true;
        }
        // First has exactly one entry of each kind, which is why the tests read textureIds[0],
        // inputBufferIds[0] and outputBufferIds[0].
        ComputeShaderKernel first = Kernel("First");
        first.cbs.push_back(Resource("Values", 0));
        first.textures.push_back(Resource("_Source", 1));
        first.inBuffers.push_back(Resource("Input", 2));
        first.outBuffers.push_back(Resource("Output", 3));
        // Three different sizes, so a swapped axis would show in the "8,4,1" the script returns.
        first.threadGroupSize[0] = 8;
        first.threadGroupSize[1] = 4;
        first.threadGroupSize[2] = 1;
        // The fields after the name start with the byte offset, followed by the array size and the
        // two dimensions. Arrays are laid out with 16 bytes per element: fs has 3 elements, so it
        // takes 96 to 144, and ma ends at 208 + 64 = 272, the size given to the constant buffer.
        // An offset changed here must be changed in the BlockValue calls too.
        std::vector<ComputeShaderParam> params = {
            Param("f", 0, 0, 1, 1),   Param("i", 4, 0, 1, 1),   Param("b", 8, 0, 1, 1),    Param("v", 16),
            Param("m", 32, 0, 4, 4),  Param("fs", 96, 3, 1, 1), Param("is", 144, 2, 1, 1), Param("va", 176, 2, 1, 4),
            Param("ma", 208, 0, 4, 4)};
        m_Shader =
            test::MakeComputeShader("Scripted", {Variant(21, 0, {first, Kernel("Second")}, {ConstantBuffer("Values", 272, params)})});
        m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    }
    ~ComputeBindingsTest() override
    {
        // The destructor body runs before the members are destroyed, so the scripts' buffers are
        // let go while the recording device is still there. The shader is reset by hand because it
        // would otherwise outlive the pass context destroyed below.
        test::CallTestMethod("ComputeScripts", "ReleaseBuffers");
        m_Shader.reset();
        if (m_MadeContext)
            DestroyGlobalShaderPassContext();
    }

    // Runs one ComputeScripts method and gives its outcome as text: "returned" or the value when
    // it succeeds, "ExceptionType|message" when it throws. Callers pass integers by address and
    // managed objects as they are.
    template<class... Arguments>
    static std::string Compute(const char* method, Arguments... arguments)
    {
        return ScriptOf("ComputeScripts", method, arguments...);
    }
    // A buffer made by a script, kept referenced by the scripts until the test ends.
    MonoObject* NewBuffer(int32_t count, int32_t stride, int32_t type = 0)
    {
        // The integers are handed over as addresses of the parameters, which is fine because the
        // call ends before this function returns.
        void* arguments[] = {&count, &stride, &type};
        return test::CallTestMethod("ComputeScripts", "NewBuffer", arguments, 3);
    }
    // Gives null once the script has released the buffer, so anything needed from the native
    // object, such as its id, has to be read before that.
    static ComputeBuffer* NativeBuffer(MonoObject* buffer) { return static_cast<ComputeBuffer*>(GetManagedObjectNativePointer(buffer)); }
    MonoObject* Shader() { return M(m_Shader.get()); }
    // The wrapper of a shader whose native object is gone.
    MonoObject* DeadShader()
    {
        // The wrapper must be taken while the native shader is alive; the reset then leaves the
        // managed object with nothing behind it. Calls on it throw a NullReferenceException with
        // an empty message, unlike a null or released buffer, whose message is "GetRef".
        test::ComputeShaderPointer doomed = test::MakeComputeShader("Doomed");
        MonoObject* wrapper = M(doomed.get());
        doomed.reset();
        return wrapper;
    }
    template<class T>
    T BlockValue(uint32_t offset) const
    {
        // Copying the bytes reads any type at any offset without alignment or aliasing trouble.
        // The offset is not checked, so offset plus sizeof(T) must stay within the block's 272
        // bytes.
        T value;
        std::memcpy(&value, m_Shader->GetConstantBlock() + offset, sizeof(T));
        return value;
    }
    // Tables of kernel 0, First. It returns a reference, so each use sees what the latest call
    // bound.
    const RuntimeComputeKernel& Tables() const { return *m_Shader->GetRuntimeKernel(0); }
    // Keeps the text and the order of the records. Tests compare the whole list, so an extra
    // message fails them as well as a missing one.
    static std::vector<std::string> Messages(const test::LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const test::CapturedRecord& record : log.Records())
            messages.push_back(record.message);
        return messages;
    }

    // Declaration order matters: members are destroyed in reverse, so the shader goes before the
    // scope and the scope before the device it points to.
    test::ComputeSpyDevice m_Device{GfxDeviceRenderer::Vulkan};
    test::ScopedComputeDevice m_Scope{&m_Device, true};
    test::ComputeShaderPointer m_Shader;
    bool m_MadeContext = false;
};

TEST_F(ComputeBindingsTest, RegistersItsCallsInOrder)
{
    // The list is compared by order as well as by name, so adding, removing or moving a binding
    // means editing it here at the same place.
    test::ExpectRegisteredOnceInOrder({
        "MorixEngine.ComputeShader::FindKernel",
        "MorixEngine.ComputeShader::HasKernel",
        "MorixEngine.ComputeShader::GetKernelThreadGroupSizes",
        "MorixEngine.ComputeShader::SetFloat",
        "MorixEngine.ComputeShader::SetInt",
        "MorixEngine.ComputeShader::INTERNAL_CALL_SetVector",
        "MorixEngine.ComputeShader::SetVectorArray",
        "MorixEngine.ComputeShader::INTERNAL_CALL_SetMatrix",
        "MorixEngine.ComputeShader::SetMatrixArray",
        "MorixEngine.ComputeShader::Internal_SetFloats",
        "MorixEngine.ComputeShader::Internal_SetInts",
        "MorixEngine.ComputeShader::SetTexture",
        "MorixEngine.ComputeShader::SetTextureFromGlobal",
        "MorixEngine.ComputeShader::SetBuffer",
        "MorixEngine.ComputeShader::Dispatch",
        "MorixEngine.ComputeShader::Internal_DispatchIndirect",
        "MorixEngine.ComputeBuffer::InitBuffer",
        "MorixEngine.ComputeBuffer::DestroyBuffer",
        "MorixEngine.ComputeBuffer::get_count",
        "MorixEngine.ComputeBuffer::get_stride",
        "MorixEngine.ComputeBuffer::InternalSetData",
        "MorixEngine.ComputeBuffer::InternalGetData",
        "MorixEngine.ComputeBuffer::SetCounterValue",
        "MorixEngine.ComputeBuffer::CopyCount",
        "MorixEngine.ComputeBuffer::INTERNAL_CALL_GetNativeBufferPtr",
    });
}

TEST_F(ComputeBindingsTest, FindKernelThrowsAfterTheNativeMessage)
{
    EXPECT_EQ(Compute("FindKernel", Shader(), S("Second")), "1");
    EXPECT_EQ(Compute("HasKernel", Shader(), S("Nope")), "False");
    // Capturing starts after the HasKernel call, so the list can only hold what FindKernel logs.
    // That failure is reported twice, once in the log and once as the exception.
    test::LogCapture log;
    EXPECT_EQ(Compute("FindKernel", Shader(), S("Nope")), "MorixEngine.MorixException|FindKernel failed");
    EXPECT_EQ(Messages(log), std::vector<std::string>{"Kernel 'Nope' not found"});
}

TEST_F(ComputeBindingsTest, ABadKernelIndexLeavesZeroSizesBeforeThrowing)
{
    int32_t good = 0;
    // Kernels 0 and 1 exist, so 2 is the first bad index. The script adds the three sizes after
    // the exception's message, which shows they were set to 0.
    int32_t bad = 2;
    EXPECT_EQ(Compute("ThreadGroupSizes", Shader(), &good), "returned 8,4,1");
    EXPECT_EQ(Compute("ThreadGroupSizes", Shader(), &bad), "MorixEngine.MorixException|Invalid kernel index passed. 0,0,0");
}

TEST_F(ComputeBindingsTest, ValuesReachTheConstantBlockWithTheirByteCounts)
{
    ASSERT_EQ(Compute("SetValues", Shader()), "returned");
    EXPECT_EQ(BlockValue<float>(0), 1.5f);
    EXPECT_EQ(BlockValue<int32_t>(4), -3);
    EXPECT_EQ(BlockValue<int32_t>(8), 1);
    // The vector starts at 16, and its fourth float lies 12 bytes further on.
    EXPECT_EQ(BlockValue<float>(16 + 12), 4.0f);
    // Matrices are stored column by column: m03 is row 0 of column 3, so its index is 3 * 4 + 0 =
    // 12 and its byte offset 48. Offset 60 below is m33, the last float.
    EXPECT_EQ(BlockValue<float>(32 + 48), 7.0f) << "m03 is the matrix's 13th float";
    EXPECT_EQ(BlockValue<float>(32 + 60), 1.0f);
    // Arrays are copied as given, not spread over 16-byte slots.
    EXPECT_EQ(BlockValue<float>(96 + 8), 7.0f);
    // Three floats are 12 bytes, so the fourth float of the range stays 0. In the same way the
    // second int sits at 144 + 4 and not at 144 + 16.
    EXPECT_EQ(BlockValue<float>(96 + 12), 0.0f);
    EXPECT_EQ(BlockValue<int32_t>(144 + 4), 9);
    // Vectors fill 16 bytes each, so 28 is the fourth float of the second one: 16 + 12.
    EXPECT_EQ(BlockValue<float>(176 + 28), 17.0f);
    EXPECT_EQ(BlockValue<float>(208 + 60), 1.0f);
    // The shader has a single constant buffer, so bit 0 is the only one that can be set.
    EXPECT_EQ(m_Shader->GetDirtyMask(), 1u);
}

// Null arrays pass no bytes: the buffer is marked dirty and nothing is written.
TEST_F(ComputeBindingsTest, NullArraysPassNoBytes)
{
    ASSERT_EQ(Compute("SetNullArrays", Shader()), "returned");
    EXPECT_EQ(m_Shader->GetDirtyMask(), 1u);
    const uint8_t* block = m_Shader->GetConstantBlock();
    // The full 272 bytes are compared, so a stray write to any parameter would be noticed, not
    // just one to the arrays.
    EXPECT_EQ(std::vector<uint8_t>(block, block + m_Shader->GetConstantBlockSize()), std::vector<uint8_t>(272, 0));
}

TEST_F(ComputeBindingsTest, SetTextureChecksTheTextureFirstAndThrowsForABadKernel)
{
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0));
    int32_t kernel = 0;
    int32_t bad = 5;
    EXPECT_EQ(Compute("SetTexture", DeadShader(), &kernel, S("_Source"), static_cast<MonoObject*>(nullptr)),
              "System.NullReferenceException|");
    EXPECT_EQ(Compute("SetTexture", DeadShader(), &kernel, S("_Source"), M(texture)), "System.NullReferenceException|");
    test::LogCapture log;
    EXPECT_EQ(Compute("SetTexture", Shader(), &bad, S("_Source"), M(texture)), "MorixEngine.MorixException|SetTexture failed");
    // A bad kernel gives an exception and no log message here, whereas SetBuffer and Dispatch log
    // a message and return normally.
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(Compute("SetTexture", Shader(), &kernel, S("_Source"), M(texture)), "returned");
    EXPECT_EQ(Tables().textureIds[0], texture->GetTextureID());
    EXPECT_EQ(Tables().textureDimensions[0], kTexDim2D);
    // The fixture does not own this texture, so the test deletes it itself, after the last use of
    // its id.
    Object::Delete(texture);
}

// The global texture's id is bound as a 2D texture whatever it is; a name without a global
// texture fails.
TEST_F(ComputeBindingsTest, SetTextureFromGlobalTakesTheGlobalTexturesIdAsATwoDTexture)
{
    int32_t kernel = 0;
    // The kernel is valid here, so the missing global name alone causes the failure. A bad kernel
    // further down gives the same message, so the text does not tell the two apart.
    EXPECT_EQ(Compute("SetTextureFromGlobal", Shader(), &kernel, S("_Source"), S("_NoSuchGlobal")),
              "MorixEngine.MorixException|SetTexture failed");
    // The id is stored as a cube on purpose: the table must then show 77 with the 2D dimension,
    // which proves that the stored dimension is not carried over.
    GetGlobalShaderPropertyStore()->SetTextureId(FastPropertyName("_GlobalCube").GetId(), 77, kTexDimCube, 0);
    EXPECT_EQ(Compute("SetTextureFromGlobal", Shader(), &kernel, S("_Source"), S("_GlobalCube")), "returned");
    EXPECT_EQ(Tables().textureIds[0], 77u);
    EXPECT_EQ(Tables().textureDimensions[0], kTexDim2D);
    int32_t bad = 9;
    EXPECT_EQ(Compute("SetTextureFromGlobal", Shader(), &bad, S("_Source"), S("_GlobalCube")),
              "MorixEngine.MorixException|SetTexture failed");
    EXPECT_EQ(Compute("SetTextureFromGlobal", DeadShader(), &kernel, S("_Source"), S("_GlobalCube")), "System.NullReferenceException|");
}

TEST_F(ComputeBindingsTest, SetBufferChecksTheBufferFirstAndOnlyLogsABadKernel)
{
    int32_t kernel = 0;
    int32_t bad = 3;
    // Both the shader and the buffer are bad here. The message "GetRef" belongs to the buffer, so
    // it shows which of the two is looked at first; with a good buffer, the next call gets the
    // shader's empty message.
    EXPECT_EQ(Compute("SetBuffer", DeadShader(), &kernel, S("Input"), static_cast<MonoObject*>(nullptr)),
              "System.NullReferenceException|GetRef");
    MonoObject* buffer = NewBuffer(4, 16);
    EXPECT_EQ(Compute("SetBuffer", DeadShader(), &kernel, S("Input"), buffer), "System.NullReferenceException|");
    {
        test::LogCapture log;
        EXPECT_EQ(Compute("SetBuffer", Shader(), &bad, S("Input"), buffer), "returned");
        EXPECT_EQ(Messages(log), std::vector<std::string>{"Kernel index (3) out of range"});
    }
    EXPECT_EQ(Compute("SetBuffer", Shader(), &kernel, S("Input"), buffer), "returned");
    EXPECT_EQ(Compute("SetBuffer", Shader(), &kernel, S("Output"), buffer), "returned");
    // The same buffer is bound under both names, and the name decides which table receives its id.
    EXPECT_EQ(Tables().inputBufferIds[0], NativeBuffer(buffer)->GetBufferId());
    EXPECT_EQ(Tables().outputBufferIds[0], NativeBuffer(buffer)->GetBufferId());
}

TEST_F(ComputeBindingsTest, DispatchesReportThroughTheLogAndIndirectNeedsItsBuffer)
{
    int32_t kernel = 0;
    int32_t bad = 2;
    int32_t offset = 12;
    {
        test::LogCapture log;
        EXPECT_EQ(Compute("Dispatch", Shader(), &bad), "returned");
        EXPECT_EQ(Messages(log), std::vector<std::string>{"Kernel index (2) out of range"});
    }
    // Cleared so that the last entry of the log can only come from the dispatch that follows.
    m_Device.ClearCalls();
    EXPECT_EQ(Compute("Dispatch", Shader(), &kernel), "returned");
    EXPECT_EQ(m_Device.Log().back(), "DispatchComputeProgram({}, 2, 3, 4)");
    // As with SetBuffer, "GetRef" in the message shows that the null buffer is found before the
    // dead shader.
    EXPECT_EQ(Compute("DispatchIndirect", DeadShader(), &kernel, static_cast<MonoObject*>(nullptr), &offset),
              "System.NullReferenceException|GetRef");
    MonoObject* arguments = NewBuffer(3, 4, kComputeBufferIndirectArguments);
    m_Device.ClearCalls();
    EXPECT_EQ(Compute("DispatchIndirect", Shader(), &kernel, arguments, &offset), "returned");
    // The script's offset of 12 reaches the device unchanged.
    EXPECT_EQ(m_Device.Log().back(), "DispatchComputeProgramIndirect({}, ptr, 12)");
    EXPECT_EQ(Compute("FindKernel", DeadShader(), S("First")), "System.NullReferenceException|");
}

TEST_F(ComputeBindingsTest, AReleasedBufferThrowsGetRefAndReleasesOnce)
{
    MonoObject* buffer = NewBuffer(6, 12);
    EXPECT_EQ(Compute("Count", buffer), "6");
    EXPECT_EQ(Compute("Stride", buffer), "12");
    // The id is kept now because the native object cannot be reached after the release. The spy
    // device makes up its native pointer as 0x10000 plus this id, so id 5 would read as 65541.
    const uint32_t id = NativeBuffer(buffer)->GetBufferId();
    int32_t value = 1;
    EXPECT_EQ(Compute("NativePointer", buffer), std::to_string(0x10000 + id));
    EXPECT_EQ(m_Device.LiveBufferCount(), 1u);
    EXPECT_EQ(Compute("Release", buffer), "returned");
    EXPECT_EQ(NativeBuffer(buffer), nullptr) << "the native pointer is cleared";
    EXPECT_EQ(m_Device.LiveBufferCount(), 0u);
    EXPECT_EQ(Compute("Release", buffer), "returned") << "a second release does nothing";
    for (const char* call : {"Count", "Stride", "NativePointer"})
        EXPECT_EQ(Compute(call, buffer), "System.NullReferenceException|GetRef") << call;
    EXPECT_EQ(Compute("SetCounterValue", buffer, &value), "System.NullReferenceException|GetRef");
    int32_t length = 4, start = 0, count = 1;
    // One int from index 0 of a 4-int array is a valid range, so the exception can only come from
    // the released buffer. The variable start serves as both array start and buffer start.
    EXPECT_EQ(Compute("SetInts", buffer, &length, &start, &start, &count), "System.NullReferenceException|GetRef");
    // CopyCount takes a null and a released buffer without throwing, unlike the calls above.
    EXPECT_EQ(Compute("CopyCount", static_cast<MonoObject*>(nullptr), buffer, &start), "returned") << "null buffers are passed on as null";
}

// A buffer let go on another thread (the collector's finalizer thread among them) is gone for
// the script at once and deleted, device buffer and all, on the main thread afterwards.
TEST_F(ComputeBindingsTest, ABufferReleasedOnAnotherThreadIsDeletedOnTheMainThread)
{
    ASSERT_NE(GetDeferredReleaseQueues(), nullptr);
    MonoObject* buffer = NewBuffer(2, 4);
    ASSERT_EQ(m_Device.LiveBufferCount(), 1u);
    m_Device.ClearCalls();
    void* arguments[] = {buffer};
    test::CallTestMethod("ComputeScripts", "ReleaseOnAnotherThread", arguments, 1);
    // The script's link to the native object is cut on the other thread, before the object is
    // deleted. The wrapper is therefore unusable while the device still counts one live buffer.
    EXPECT_EQ(NativeBuffer(buffer), nullptr);
    EXPECT_EQ(Compute("Count", buffer), "System.NullReferenceException|GetRef");
    EXPECT_EQ(m_Device.LiveBufferCount(), 1u) << "not deleted on the releasing thread";
    // Runs the waiting deletions on the calling thread, here the test's own, which the thread id
    // of the recorded DeleteBuffer call confirms.
    ProcessDeferredReleases();
    EXPECT_EQ(m_Device.LiveBufferCount(), 0u);
    const std::vector<test::SpyCall> calls = m_Device.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().name, "DeleteBuffer");
    EXPECT_EQ(calls.back().thread, Thread::CurrentId());
}

TEST_F(ComputeBindingsTest, ABufferMustHaveAPositiveCountAndStrideWithinTheLimit)
{
    // Zero and negative values are tried on each side. The last pair is positive, but 65536 *
    // 65536 is 4294967296, which would wrap to 0 in 32 bits.
    const std::pair<int32_t, int32_t> refused[] = {{0, 4}, {-1, 4}, {4, 0}, {4, -16}, {65536, 65536}};
    for (const auto& [count, stride] : refused)
    {
        int32_t c = count, s = stride;
        const std::string outcome = Compute("MakeBuffer", &c, &s);
        // rfind with position 0 tests whether the text starts with the exception's type, so the
        // wording of the message is left open.
        EXPECT_EQ(outcome.rfind("System.ArgumentException|", 0), 0u) << count << " x " << stride << ": " << outcome;
    }
    EXPECT_EQ(m_Device.LiveBufferCount(), 0u) << "no native buffer was made";
    // The smallest buffer allowed: one element of one byte, so the stride need not be a multiple
    // of 4.
    int32_t count = 1, stride = 1;
    EXPECT_EQ(Compute("MakeBuffer", &count, &stride), "returned");
}

// The buffer byte offset is the buffer start times the element size, so it must fall on the
// buffer's stride for anything to move; ranges past the array are refused first.
TEST_F(ComputeBindingsTest, DataRangesAreCheckedAgainstTheArrayAndTheStride)
{
    MonoObject* buffer = NewBuffer(16, 8);
    // Counted in ints: buffer start 2 is byte 8, the start of element 1. Three ints are 12 bytes,
    // of which only 12 / 8 = 1 whole element is sent, so the third int is dropped.
    int32_t length = 8, arrayStart = 0, bufferStart = 2, count = 3;
    EXPECT_EQ(Compute("SetInts", buffer, &length, &arrayStart, &bufferStart, &count), "returned");
    ASSERT_EQ(m_Device.setData.size(), 1u);
    EXPECT_EQ(m_Device.setData[0].size, 8u) << "one whole element of the 12 bytes";
    EXPECT_EQ(m_Device.setData[0].offset, 8u);
    // The range fits the array, so the call returns normally, yet nothing reaches the device and
    // no exception tells the script so.
    bufferStart = 1;
    EXPECT_EQ(Compute("SetInts", buffer, &length, &arrayStart, &bufferStart, &count), "returned");
    EXPECT_EQ(m_Device.setData.size(), 1u) << "byte 4 is not on the stride";

    struct Refused
    {
        int32_t length, arrayStart, bufferStart, count;
    };
    // In turn: 6 + 3 runs past 8, then a negative array start, buffer start and count. In the last
    // case the start 9 is past the end, which is refused even with a count of 0. Reads and writes
    // must refuse the same ranges.
    for (const Refused r : {Refused{8, 6, 0, 3}, Refused{8, -1, 0, 2}, Refused{8, 0, -2, 2}, Refused{8, 0, 0, -1}, Refused{8, 9, 0, 0}})
    {
        int32_t l = r.length, a = r.arrayStart, b = r.bufferStart, c = r.count;
        const std::string outcome = Compute("SetInts", buffer, &l, &a, &b, &c);
        EXPECT_EQ(outcome.rfind("System.ArgumentException|", 0), 0u) << a << "+" << c << " of " << l << ": " << outcome;
        const std::string read = Compute("GetIntsRange", buffer, &l, &a, &b, &c);
        EXPECT_EQ(read.rfind("System.ArgumentException|", 0), 0u) << read;
    }
    // None of the refused writes got as far as the device.
    EXPECT_EQ(m_Device.setData.size(), 1u);
    EXPECT_EQ(Compute("SetStrings", buffer).rfind("System.ArgumentException|", 0), 0u);

    // 16 elements of 8 bytes are 128 bytes, or 32 ints, so this reads the whole buffer. Only ints
    // 2 and 3 are set, with the 1 and 2 of the single accepted write.
    int32_t all = 32;
    EXPECT_EQ(Compute("GetInts", buffer, &all), "0,0,1,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    // The arguments are array length, array start, buffer start and count, so from is the position
    // in the array and at the one in the buffer. Ints 2 and 3 of the buffer (1 and 2) land at
    // indices 1 and 2 of the array, and its other entries stay 0.
    int32_t shortLength = 4, from = 1, at = 2, two = 2;
    EXPECT_EQ(Compute("GetIntsRange", buffer, &shortLength, &from, &at, &two), "returned 0,1,2,0");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
