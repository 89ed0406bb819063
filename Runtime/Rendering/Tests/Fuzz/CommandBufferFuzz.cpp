// Command buffers over any bytes. The first byte picks the form: even, the rest is a raw stream
// the interpreter must refuse past its end; odd, the rest becomes recording calls (with instance
// IDs of objects that do not exist, and compute-buffer addresses and handles of none, among
// them). Either buffer runs twice on the null device,
// then its release step returns every temporary.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/RenderingLayer.h"

namespace
{
using namespace morix;

// Reads the fuzz input front to back and never past its end. Once the bytes run out every read
// gives zero, so a call whose arguments are cut short is still recorded, with zeros for the rest.
struct ByteReader
{
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    bool Empty() const { return offset >= size; }
    uint8_t Byte() { return offset < size ? data[offset++] : 0; }
    // Builds the value from the lowest byte up whatever the host's byte order, so a saved input
    // means the same everywhere: bytes 01 02 00 00 give 513. The widening to uint32_t keeps the
    // shift by 24 out of a signed int's sign bit.
    int32_t Int()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return static_cast<int32_t>(value);
    }
    // The remainder keeps the sign, so results lie strictly between -64 and 64 in steps of 1/64,
    // and are never NaN or infinite: 513 gives 8.015625.
    float Float() { return static_cast<float>(Int() % 4096) / 64.0f; }
};

// Takes six bytes. The braces matter: a braced list is evaluated left to right, so the kind, the
// name and the ID always come from the same bytes.
RenderTargetIdentifier Identifier(ByteReader& reader)
{
    // Kinds 0 to 21 and names -1 to 2: the built-in kinds, missing temporaries and absent IDs.
    return RenderTargetIdentifier{reader.Byte() % 22, static_cast<int32_t>(reader.Byte() % 4) - 1, reader.Int() % 64};
}

// A plug-in's blit that reads the whole record it is handed.
void IgnoredPluginBlit(int, void* data)
{
    // The volatile sink forces each byte to be really read, so a memory checker can notice a
    // record shorter than PluginCustomBlitParams.
    volatile uint8_t sink = 0;
    for (size_t i = 0; data != nullptr && i < sizeof(PluginCustomBlitParams); ++i)
        sink = sink + static_cast<const uint8_t*>(data)[i];
}

// Each pass takes one byte for the name and one for the call, then whatever arguments that call
// wants. It ends for any input, since a pass starts only with a byte left and uses it up. A call
// byte of 45 gives 45 % 31 = 14, a global texture.
void Record(RenderingCommandBuffer& buffer, ByteReader& reader)
{
    // With only three names, calls often meet on the same one: a temporary can be requested twice,
    // or released without having been requested.
    const int32_t names[] = {ShaderPropertyNameToID("_FuzzA"), ShaderPropertyNameToID("_FuzzB"), ShaderPropertyNameToID("_FuzzC")};
    while (!reader.Empty())
    {
        const int32_t name = names[reader.Byte() % 3];
        switch (reader.Byte() % 31)
        {
            case 0: buffer.AddSetGlobalFloat(name, reader.Float()); break;
            case 1: buffer.AddSetGlobalVector(name, Vector4f(reader.Float(), reader.Float(), 0, 1)); break;
            case 2: buffer.AddSetGlobalMatrix(name, Matrix4x4f::identity); break;
            // The index runs from -299 to 299, so negative ones are recorded too.
            case 3: buffer.AddSetShaderKeyword(reader.Int() % 300, (reader.Byte() & 1) != 0); break;
            case 4: buffer.AddSetGlobalDepthBias(reader.Float(), reader.Float()); break;
            case 5:
                // Both sizes are 1 to 16, never zero, which keeps the temporaries small however
                // many an input asks for.
                buffer.AddGetTemporaryRT(name, 1 + reader.Byte() % 16, 1 + reader.Byte() % 16, reader.Byte() % 32,
                                         static_cast<TextureFilterMode>(reader.Byte() % 3), 0, reader.Byte() % 3, 1, false,
                                         kRTMemorylessNone, false);
                break;
            case 6: buffer.AddReleaseTemporaryRT(name); break;
            case 7: buffer.AddSetRenderTarget(Identifier(reader), 0, -1, 0); break;
            case 8: buffer.AddBlit(Identifier(reader), Identifier(reader), Vector2f(1, 1), Vector2f(0, 0)); break;
            case 9: buffer.AddClearRenderTarget(true, true, ColorRGBA(reader.Float(), 0, 0, 1), 1.0f); break;
            case 10: buffer.AddSetViewport(Rectf(0, 0, reader.Float(), reader.Float())); break;
            // Mesh and material IDs that name nothing (or something else) at execution.
            case 11:
                // The casts keep the low 16 bits, so the last two arguments can be any int16_t,
                // negative ones included.
                buffer.AddDrawMesh(reader.Int() % 64, Matrix4x4f::identity, reader.Int() % 64, static_cast<int16_t>(reader.Int()),
                                   static_cast<int16_t>(reader.Int()));
                break;
            case 12: buffer.AddBlitWithMaterial(Identifier(reader), Identifier(reader), reader.Int() % 64, reader.Int()); break;
            case 13:
            {
                // The count is 0 to 16, so it always fits the array.
                float values[16] = {};
                const uint32_t count = reader.Byte() % 17;
                for (uint32_t i = 0; i < count; ++i)
                    values[i] = reader.Float();
                const uint8_t kind = reader.Byte() % 3;
                // The count is in floats, and the divisions drop an incomplete tail: 15 floats
                // make three vectors but no matrix. Only a count of 16 gives a matrix, so empty
                // arrays are recorded as well.
                if (kind == 0)
                    buffer.AddSetGlobalFloatArray(name, values, count);
                else if (kind == 1)
                    buffer.AddSetGlobalVectorArray(name, reinterpret_cast<const Vector4f*>(values), count / 4);
                else
                    buffer.AddSetGlobalMatrixArray(name, reinterpret_cast<const Matrix4x4f*>(values), count / 16);
                break;
            }
            case 14: buffer.AddSetGlobalTexture(name, Identifier(reader)); break;
            case 15:
            {
                const Matrix4x4f scaled = Matrix4x4f::identity;
                const uint8_t which = reader.Byte() % 3;
                // 0 passes only the first matrix, 1 only the second and 2 both; the call never
                // gets two nulls. The matrix lives only until the end of this case, while the
                // buffer runs after Record has returned.
                buffer.AddSetViewProjection(which != 1 ? &scaled : nullptr, which != 0 ? &scaled : nullptr);
                break;
            }
            // Compute shaders and buffers that name nothing, stale buffer addresses among them.
            case 16:
            {
                // Left uninitialized: only the first count bytes, 0 to 8 of them, are filled and
                // handed on.
                uint8_t bytes[8];
                const uint32_t count = reader.Byte() % 9;
                for (uint32_t i = 0; i < count; ++i)
                    bytes[i] = reader.Byte();
                buffer.AddSetComputeParam(reader.Int() % 64, name, bytes, count);
                break;
            }
            case 17: buffer.AddSetComputeTextureParam(reader.Int() % 64, reader.Int(), name, Identifier(reader)); break;
            case 18: buffer.AddSetComputeBufferParam(reader.Int() % 64, reader.Int(), name, static_cast<uint32_t>(reader.Int())); break;
            // The last three arguments are single bytes, so they stay within 0 to 255, zero
            // included.
            case 19: buffer.AddDispatchCompute(reader.Int() % 64, reader.Int(), reader.Byte(), reader.Byte(), reader.Byte()); break;
            case 20:
                buffer.AddDispatchComputeIndirect(reader.Int() % 64, reader.Int(), static_cast<uint32_t>(reader.Int()),
                                                  static_cast<uint32_t>(reader.Int()));
                break;
            case 21:
                // Going through uint32_t stops a negative value from being sign-extended. The
                // shift makes the address a multiple of 16, and a value of 0 gives null.
                buffer.AddCopyCounterValue(reinterpret_cast<ComputeBuffer*>(uintptr_t(uint32_t(reader.Int())) << 4), nullptr,
                                           static_cast<uint32_t>(reader.Int()));
                break;
            case 22: buffer.AddSetGlobalBuffer(name, static_cast<uint32_t>(reader.Int())); break;
            case 23: buffer.AddGenerateMips(reader.Int() % 64); break;
            // Renderer, mesh, material and argument-buffer IDs that name nothing, or something else.
            case 24: buffer.AddDrawRenderer(reader.Int() % 64, reader.Int() % 64, reader.Int(), reader.Int()); break;
            case 25:
                // The remainders keep the sign, so the two numbers after the primitive type can be
                // zero or negative: -63 to 63 and -3 to 3.
                buffer.AddDrawProcedural(Matrix4x4f::identity, reader.Int() % 64, reader.Int(),
                                         static_cast<GfxPrimitiveType>(reader.Byte() % 6), reader.Int() % 64, reader.Int() % 4, nullptr);
                break;
            case 26:
                buffer.AddDrawProceduralIndirect(Matrix4x4f::identity, reader.Int() % 64, reader.Int(),
                                                 static_cast<GfxPrimitiveType>(reader.Byte() % 6), uint32_t(reader.Int()),
                                                 uint32_t(reader.Int()), nullptr);
                break;
            case 27:
            {
                const Matrix4x4f matrices[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
                // The count is 0 to 3 and must not exceed the length of the matrices array above.
                buffer.AddDrawMeshInstanced(reader.Int() % 64, reader.Int(), reader.Int() % 64, reader.Int(), matrices, reader.Byte() % 4,
                                            nullptr);
                break;
            }
            case 28:
                buffer.AddDrawMeshInstancedIndirect(reader.Int() % 64, reader.Int(), reader.Int() % 64, reader.Int(),
                                                    uint32_t(reader.Int()), uint32_t(reader.Int()), nullptr);
                break;
            case 29:
                // Unlike the made-up IDs and addresses, this is a real function, so running the
                // command can call it.
                buffer.AddIssuePluginCustomBlit(reinterpret_cast<void*>(&IgnoredPluginBlit), uint32_t(reader.Int()), Identifier(reader),
                                                Identifier(reader), uint32_t(reader.Int()), uint32_t(reader.Int()));
                break;
            // Only 30 gets here. Recording goes on afterwards, so a buffer is also filled again
            // after a Clear.
            default: buffer.Clear(); break;
        }
    }
}
} // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    // A pool that already exists after startup is kept.
    if (TempRenderTexturePool::Instance() == nullptr)
        TempRenderTexturePool::CreateInstance();
    return 0;
}

// Bit 0 of the first byte picks the form and bit 1 the queue type: 0 is a raw stream on the
// graphics queue, 3 is recorded calls with queue type 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte is read below without a further check.
    if (size == 0)
        return 0;
    // Built at the first input that is not empty and kept for the process, so the device is shared
    // by later inputs.
    static NullGfxDevice s_Device(GfxDeviceRenderer::Null);
    SetCurrentGfxDevice(&s_Device);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    if ((data[0] & 1) == 0)
    {
        // With a lone first byte, or when no space is reserved, nothing is copied and the buffer
        // still runs.
        if (size > 1)
            if (uint8_t* bytes = buffer->GetStreamForWriting().ReserveBytes(size - 1))
                std::memcpy(bytes, data + 1, size - 1);
    }
    else
    {
        ByteReader reader{data + 1, size - 1};
        Record(*buffer, reader);
    }
    // Lent to the parameters by pointer, so it has to outlive both runs.
    ShaderPassContext context(kMemTempAlloc);
    CommandBufferExecutionParameters parameters;
    parameters.context = &context;
    parameters.queueType = (data[0] & 2) != 0 ? 0 : kCommandBufferGraphicsQueue;
    // Releasing inside the loop lets the second run start without the first one's temporaries, and
    // checks that a buffer can be executed again.
    for (int run = 0; run < 2; ++run)
    {
        ExecuteCommandBuffer(*buffer, parameters);
        buffer->ReleaseTemporaries();
    }
    // The buffer is released while the device is still current; only then is the device unset.
    buffer->Release();
    SetCurrentGfxDevice(nullptr);
    return 0;
}
