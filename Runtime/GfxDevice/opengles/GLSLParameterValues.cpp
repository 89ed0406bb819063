/*
 * Decodes the byte stream of values a GLSL program receives and puts each value where the program
 * reads it. A bounds-checked reader feeds one template walk, which uses the parameter lists to
 * learn how long each record is and hands the records to a visitor. The program's own visitor
 * sends global values to the uniform cache and the others to the constant buffer announced just
 * before them, converting and repacking words on the way. The stream carries no sizes or types for
 * its values, so it must have been written for the same parameter lists that are used to read it.
 */
#include "Runtime/GfxDevice/opengles/GLSLParameterValues.h"

#include <cstring>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferSetGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"

namespace morix
{
namespace
{
// Reads of the stream, each checked against its end.
class StreamReader
{
public:
    // A null stream gets size 0, so the first Read32 fails and the pointer is not followed.
    StreamReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(data != nullptr ? size : 0) {}
    bool Read32(uint32_t& value)
    {
        // m_Position never passes m_Size, so this unsigned subtraction cannot wrap. Comparing
        // m_Position + 4 with the size instead could overflow.
        if (m_Size - m_Position < 4)
            return false;
        std::memcpy(&value, m_Data + m_Position, 4);
        m_Position += 4;
        return true;
    }
    const uint8_t* Take(uint64_t bytes)
    {
        // The length stays 64-bit until it is known to fit, so a huge count taken from the stream
        // cannot be cut down to a small one. Zero bytes succeed and return the current position.
        if (bytes > m_Size - m_Position)
            return nullptr;
        const uint8_t* at = m_Data + m_Position;
        m_Position += size_t(bytes);
        return at;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// The walk is one template for both kinds of visitor: the program's own sink is called
// directly (and inlined), other visitors through their interface.
template <typename Visitor>
bool WalkValueSection(StreamReader& reader, const dynamic_array<ValueParameterInfo>& list, int32_t constantBuffer, Visitor& visitor)
{
    for (;;)
    {
        uint32_t header = 0;
        if (!reader.Read32(header))
        {
            MORIX_LOG_ERROR("GLSL: parameter values end inside a value section");
            return false;
        }
        // The low half is the index and the high half the count: 0x00020003 means two elements for
        // parameter 3. The end mark is recognised by its low half alone, so its count is ignored.
        const int16_t index = int16_t(header & 0xFFFFu);
        const uint16_t count = uint16_t(header >> 16);
        if (index == -1)
            return true;
        // Negative indices other than -1 are errors. The sign is tested first because the cast to
        // size_t would turn it into a huge number.
        if (index < 0 || size_t(index) >= list.size())
        {
            MORIX_LOG_ERROR("GLSL: parameter value index %d is outside its list of %u", int(index), unsigned(list.size()));
            return false;
        }
        const ValueParameterInfo& parameter = list[size_t(index)];
        // The element size comes from the parameter, not the stream, so a wrong list would
        // misplace every later record. Two 4x4 matrices take 2 * 64 = 128 bytes.
        const uint8_t* data = reader.Take(uint64_t(count) * ValueRecordElementSize(parameter));
        if (data == nullptr)
        {
            MORIX_LOG_ERROR("GLSL: parameter values run past the end of their stream");
            return false;
        }
        visitor.OnValue(constantBuffer, uint32_t(index), parameter, data, count);
    }
}

// Conversion space: on the stack below 2,000 bytes, temporary memory above.
class ScratchWords
{
public:
    explicit ScratchWords(size_t count)
    {
        // Exactly 500 words still fit inline, that is 125 four-word slots; 126 slots go to the
        // heap. Both paths zero the words, and the array setters rely on that for the padding they
        // leave unwritten.
        if (count > kInlineWords)
        {
            m_Heap.resize_initialized(count, 0u);
            m_Words = m_Heap.data();
        }
        else
            std::memset(m_Inline, 0, count * 4);
    }
    uint32_t* data() { return m_Words; }

private:
    static constexpr size_t kInlineWords = 500;
    uint32_t m_Inline[kInlineWords];
    // While the inline array is in use this points into the object itself, so an instance has to
    // stay where it was built.
    uint32_t* m_Words = m_Inline;
    dynamic_array<uint32_t> m_Heap{kMemTempAlloc};
};

// Copies the word out, so data needs no particular alignment. There is no bounds check here:
// WalkValueSection has already taken the whole record from the reader.
uint32_t WordAt(const uint8_t* data, size_t word)
{
    uint32_t value;
    std::memcpy(&value, data + word * 4, 4);
    return value;
}

// Float to integer, truncating toward zero; values beyond the 32-bit range saturate.
uint32_t ConvertWord(uint32_t bits, bool toInteger)
{
    if (!toInteger)
        return bits;
    float value;
    std::memcpy(&value, &bits, 4);
    // Only NaN differs from itself. It becomes 0, because casting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // The literal rounds to 2147483648.0f, so this catches everything from 2^31 up. The largest
    // float below it, 2147483520, still converts exactly.
    if (value >= 2147483647.0f)
        return 0x7FFFFFFFu;
    if (value <= -2147483648.0f)
        return 0x80000000u;
    // The range checks above keep this cast defined. The signed step preserves negative values:
    // -1.75 becomes -1, stored as 0xFFFFFFFF.
    return uint32_t(int32_t(value));
}

// Column-major 4x4 to the upper-left 3x3.
constexpr int kMatrix3Elements[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

// Lives for one application of a stream and owns none of what it points to. Constant buffer values
// depend on the preceding OnConstantBufferSection call, which selects the entry they are written
// to.
class ProgramValueSink final : public ParameterStreamVisitor
{
public:
    ProgramValueSink(UniformCache& cache, ConstantBufferSetGLES* buffers, GfxDevice* device, uint64_t stamp, bool full)
        : m_Cache(cache), m_Buffers(buffers), m_Device(device), m_Stamp(stamp), m_Full(full)
    {
    }

    void OnConstantBufferSection(int32_t, const ConstantBufferInfo& buffer) override
    {
        // The buffer is looked up by an id made from its size and name, so the position of the
        // section in the stream plays no part in the lookup.
        m_Entry = m_Buffers != nullptr ? m_Buffers->Find(ConstantBufferSetGLES::MakeId(uint32_t(buffer.size), buffer.name)) : -1;
        // Binding points are set only by a full application; a partial one changes values and
        // leaves the bindings as they are.
        if (m_Full && m_Buffers != nullptr)
            m_Buffers->SetBindingIndex(m_Entry, buffer.bindPoint);
    }

    void OnValue(int32_t constantBuffer, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count) override
    {
        // An empty record has no data behind it, yet SetScalar's single-value branch would read
        // word 0, so it has to stop here.
        if (count == 0)
            return;
        const bool plain = constantBuffer < 0;
        const bool toInteger = parameter.valueType != kShaderParamFloat;
        // Plain float scalars, four-column vectors and 4x4 matrices are the stream's own words:
        // stored straight from it, here, without the general setters.
        if (plain && !toInteger)
        {
            if (parameter.IsMatrix())
            {
                if (parameter.rows == 4 && parameter.columns == 4)
                {
                    StorePlain(index, data, size_t(count) * 16, count == 1);
                    return;
                }
            }
            else if (parameter.columns == 1)
            {
                StorePlain(index, data, count, count <= 16);
                return;
            }
            else if (parameter.columns == 4)
            {
                StorePlain(index, data, size_t(count) * 4, size_t(count) * 4 <= 16);
                return;
            }
        }
        if (parameter.IsMatrix())
            SetMatrix(plain, index, parameter, data, count);
        else if (parameter.columns == 1)
            SetScalar(plain, index, parameter, data, count, toInteger);
        else
            SetVector(plain, index, parameter, data, count, toInteger);
    }

    void OnTextures(uint32_t count, const GfxTextureBinding* bindings) override
    {
        // All bindings go to stage 1 in one call. Without a device the section is still consumed
        // but binds nothing.
        if (count != 0 && m_Device != nullptr)
            m_Device->SetTextures(ShaderStage(1), int(count), bindings);
    }

    // Compute buffers are bound by the compute back end, which this device does not have yet.
    void OnBuffer(uint32_t, uint32_t) override {}

private:
    void StorePlain(uint32_t index, const void* words, size_t count, bool compare)
    {
        // The fourth argument is the word count when compare is set and 0xFFFFFFFF otherwise.
        // Callers set it for at most 16 words: one matrix, four 4-vectors or sixteen scalars.
        m_Cache.Store(index, words, uint32_t(count), compare ? uint32_t(count) : 0xFFFFFFFFu, m_Stamp);
    }
    void WriteBuffer(const ValueParameterInfo& parameter, const void* bytes, size_t size)
    {
        // The stream's index only selects the list entry; the parameter's own index is the place
        // in the buffer. A negative one means nothing is written.
        if (m_Buffers != nullptr && parameter.index >= 0)
            m_Buffers->Write(m_Entry, size_t(parameter.index), bytes, size);
    }

    void SetScalar(bool plain, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count, bool toInteger)
    {
        if (plain)
        {
            // Float elements are the stream's own words: stored straight from it.
            if (!toInteger)
            {
                StorePlain(index, data, count, count <= 16);
                return;
            }
            ScratchWords words(count);
            for (uint32_t i = 0; i < count; ++i)
                words.data()[i] = ConvertWord(WordAt(data, i), toInteger);
            StorePlain(index, words.data(), count, count <= 16);
            return;
        }
        // A lone scalar writes just its 4 bytes, so other members sharing its 16-byte slot keep
        // their values.
        if (count < 2)
        {
            const uint32_t word = ConvertWord(WordAt(data, 0), toInteger);
            WriteBuffer(parameter, &word, 4);
            return;
        }
        // In a constant buffer each array element starts a 16-byte slot. Three scalars fill words
        // 0, 4 and 8 of 12, and all 48 bytes are written, zero padding included.
        ScratchWords slots(size_t(count) * 4);
        for (uint32_t i = 0; i < count; ++i)
            slots.data()[i * 4] = ConvertWord(WordAt(data, i), toInteger);
        WriteBuffer(parameter, slots.data(), size_t(count) * 16);
    }

    void SetVector(bool plain, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count, bool toInteger)
    {
        // A vector element holds four words in the stream, so a larger column count must not read
        // into the next element.
        const uint32_t columns = parameter.columns > 4 ? 4 : parameter.columns;
        if (plain)
        {
            if (!toInteger && columns == 4)
            {
                StorePlain(index, data, size_t(count) * 4, size_t(count) * 4 <= 16);
                return;
            }
            // Stream elements are four words apart whatever their width, while plain uniforms are
            // packed tightly. For two 3-vectors, the last component moves from word 1 * 4 + 2 = 6
            // to word 1 * 3 + 2 = 5.
            ScratchWords words(size_t(count) * columns);
            for (uint32_t i = 0; i < count; ++i)
                for (uint32_t c = 0; c < columns; ++c)
                    words.data()[i * columns + c] = ConvertWord(WordAt(data, size_t(i) * 4 + c), toInteger);
            StorePlain(index, words.data(), size_t(count) * columns, size_t(count) * columns <= 16);
            return;
        }
        if (toInteger)
        {
            ScratchWords slots(size_t(count) * 4);
            for (uint32_t i = 0; i < count; ++i)
                for (uint32_t c = 0; c < columns; ++c)
                    slots.data()[i * 4 + c] = ConvertWord(WordAt(data, size_t(i) * 4 + c), true);
            // A single vector writes only its own columns, 12 bytes for three, and spares what
            // follows in the slot. An array writes whole slots, with zeros in the unused columns.
            WriteBuffer(parameter, slots.data(), count == 1 ? columns * 4u : size_t(count) * 16);
            return;
        }
        // Float elements already have the 16-byte spacing of buffer slots, so they are written
        // without a copy. In arrays of narrower vectors the stream's unused words go along.
        WriteBuffer(parameter, data, count == 1 ? columns * 4u : size_t(count) * 16);
    }

    void SetMatrix(bool plain, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count)
    {
        if (parameter.rows == 4 && parameter.columns == 4)
        {
            // OnValue stores plain float matrices itself, so a plain one arrives here only with
            // another value type. Matrix words are never converted, whatever that type is.
            if (plain)
                StorePlain(index, data, size_t(count) * 16, count == 1);
            else
                WriteBuffer(parameter, data, size_t(count) * 64);
            return;
        }
        if (parameter.rows == 3 && parameter.columns == 3)
        {
            // Drops the fourth row and column of each matrix. In the second one, element 3 (the
            // top of its second column) moves from word 16 + 4 = 20 to word 9 + 3 = 12.
            ScratchWords words(size_t(count) * 9);
            for (uint32_t i = 0; i < count; ++i)
                for (int e = 0; e < 9; ++e)
                    words.data()[i * 9 + uint32_t(e)] = WordAt(data, size_t(i) * 16 + size_t(kMatrix3Elements[e]));
            if (plain)
                StorePlain(index, words.data(), size_t(count) * 9, count == 1);
            else
                WriteBuffer(parameter, words.data(), size_t(count) * 36);
        }
        // Other shapes are consumed and change nothing.
    }

    UniformCache& m_Cache;
    ConstantBufferSetGLES* m_Buffers;
    GfxDevice* m_Device;
    uint64_t m_Stamp;
    bool m_Full;
    // Entry of the current constant buffer section, replaced at each new section; -1 until the
    // first one or without a buffer set.
    int m_Entry = -1;
};
} // namespace

template <typename Visitor> static bool WalkStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, Visitor& visitor)
{
    StreamReader reader(stream, size);
    if (!WalkValueSection(reader, params.values, -1, visitor))
        return false;
    for (size_t b = 0; b < params.constantBuffers.size(); ++b)
    {
        const ConstantBufferInfo& buffer = params.constantBuffers[b];
        // The announcement must come before the section's values, since a visitor may choose their
        // destination from it. It is made even when the section holds no values.
        visitor.OnConstantBufferSection(int32_t(b), buffer);
        if (!WalkValueSection(reader, buffer.values, int32_t(b), visitor))
            return false;
    }
    uint32_t textureCount = 0;
    const uint8_t* textures = nullptr;
    if (!reader.Read32(textureCount) || (textures = reader.Take(uint64_t(textureCount) * sizeof(GfxTextureBinding))) == nullptr)
    {
        MORIX_LOG_ERROR("GLSL: parameter values end inside the texture section");
        return false;
    }
    // The bindings are passed as a pointer into the stream itself, so they are valid only as long
    // as the stream's memory is.
    if (textureCount != 0)
        visitor.OnTextures(textureCount, reinterpret_cast<const GfxTextureBinding*>(textures));
    for (;;)
    {
        uint32_t parameter = 0, id = 0;
        if (!reader.Read32(parameter))
        {
            MORIX_LOG_ERROR("GLSL: parameter values end inside the buffer section");
            return false;
        }
        // The end mark is a single word with no id after it, so it has to be tested before the id
        // is read.
        if (parameter == 0xFFFFFFFFu)
            break;
        if (!reader.Read32(id))
        {
            MORIX_LOG_ERROR("GLSL: parameter values end inside the buffer section");
            return false;
        }
        // The index is checked even when the id is 0: with three buffers in the list, the pair {5,
        // 0} fails the walk instead of being skipped.
        if (parameter >= params.buffers.size())
        {
            MORIX_LOG_ERROR("GLSL: buffer parameter index %u is outside its list of %u", parameter, unsigned(params.buffers.size()));
            return false;
        }
        if (id != 0)
            visitor.OnBuffer(parameter, id);
    }
    // The last section: this device reads none of its entries, only skips them.
    uint32_t extraCount = 0;
    if (!reader.Read32(extraCount) || reader.Take(uint64_t(extraCount) * 8) == nullptr)
    {
        MORIX_LOG_ERROR("GLSL: parameter values end inside their last section");
        return false;
    }
    // Bytes left over after the last section are not looked at and do not make the walk fail.
    return true;
}

bool WalkParameterValueStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, ParameterStreamVisitor& visitor)
{
    return WalkStream(params, stream, size, visitor);
}

bool GpuProgramGLSL::ApplyParameters(uint64_t stamp, const GpuProgramParameters& params, const uint8_t* stream, size_t size, bool full)
{
    // Without variants the stream is not read at all, so even a malformed one gives true here.
    if (m_Variants.empty())
        return true;
    ProgramValueSink sink(m_UniformCache, m_Context.constantBuffers, m_Context.device, stamp, full);
    return WalkStream(params, stream, size, sink);
}
} // namespace morix
