/*
 * Decodes a serialized stream of shader parameter values and stores its contents for a GLSL
 * program. The stream is read strictly in order: global values, one value section per constant
 * buffer, textures, buffers, then a last section that is skipped. Global values go to the
 * program's uniform cache, later ones to constant buffers or the device. The global section is
 * replayed from a plan of steps recorded by earlier calls; at the first entry that differs, the
 * general walk takes over and records the rest. Values are stored as they are read, so a malformed
 * stream returns false with its earlier entries already applied.
 */
#include "Runtime/GfxBackends/opengles/Programs/GLSLParameterValues.h"

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/opengles/Buffers/ConstantBufferSetGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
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
    // A null stream counts as empty, so the first read fails instead of touching the pointer.
    StreamReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(data != nullptr ? size : 0) {}
    bool Read32(uint32_t& value)
    {
        // The position stays at or below the size, so this subtraction cannot wrap. A failed read
        // leaves the position where it was.
        if (m_Size - m_Position < 4)
            return false;
        std::memcpy(&value, m_Data + m_Position, 4);
        m_Position += 4;
        return true;
    }
    size_t Position() const { return m_Position; }
    // Only to a position an earlier read of the same stream reached.
    void SetPosition(size_t position) { m_Position = position; }
    const uint8_t* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }
    const uint8_t* Take(uint64_t bytes)
    {
        // The byte count is 64-bit so that a 32-bit count times a record size arrives here
        // unwrapped. Zero bytes of a non-null stream still give a valid pointer, so an entry
        // without elements is not mistaken for the end.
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
template<typename Visitor>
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
        // The low half is the signed list index, the high half the element count: 0x00020003 is
        // index 3 with two elements. An index half of 0xFFFF ends the section, whatever the other
        // half holds.
        const int16_t index = int16_t(header & 0xFFFFu);
        const uint16_t count = uint16_t(header >> 16);
        if (index == -1)
            return true;
        if (index < 0 || size_t(index) >= list.size())
        {
            MORIX_LOG_ERROR("GLSL: parameter value index %d is outside its list of %u", int(index), unsigned(list.size()));
            return false;
        }
        const ValueParameterInfo& parameter = list[size_t(index)];
        // The data is taken before the visitor is called, so a visitor that ignores a value still
        // leaves the reader at the next header.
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
    // The words handed out start at zero on both paths. The setters that fill only some words of a
    // 16-byte slot rely on this for the padding.
    explicit ScratchWords(size_t count)
    {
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
    // Points into the object itself for small counts, so a copied or moved instance would go on
    // using the old one's words.
    uint32_t* m_Words = m_Inline;
    dynamic_array<uint32_t> m_Heap{kMemTempAlloc};
};

// Goes through memcpy because a position in a byte stream carries no promise of 4-byte alignment.
uint32_t WordAt(const uint8_t* data, size_t word)
{
    uint32_t value;
    std::memcpy(&value, data + word * 4, 4);
    return value;
}

// Float to integer, truncating toward zero; values beyond the 32-bit range saturate.
uint32_t ConvertWord(uint32_t bits, bool toInteger)
{
    // Takes and returns raw bits, so both outcomes fit the same word arrays: -2.7 as an integer
    // comes back as 0xFFFFFFFE, which is -2.
    if (!toInteger)
        return bits;
    float value;
    std::memcpy(&value, &bits, 4);
    // NaN is unequal to itself. It would pass both range tests below and reach a cast that is
    // undefined for it, so it becomes 0 here.
    if (!(value == value))
        return 0;
    // As a float this literal rounds to 2147483648. The largest float below that is 2147483520, so
    // whatever gets past both tests fits the cast.
    if (value >= 2147483647.0f)
        return 0x7FFFFFFFu;
    if (value <= -2147483648.0f)
        return 0x80000000u;
    return uint32_t(int32_t(value));
}

// Column-major 4x4 to the upper-left 3x3.
constexpr int kMatrix3Elements[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

// The parameter fields a plain store is decided by (value type, rows, columns, flags), read
// as one word: the planned walk checks them for every entry.
static_assert(std::endian::native == std::endian::little);
// ShapeKey copies eight bytes starting at the value type: bytes 0 to 3 are the type, 4 the rows, 5
// the columns, 6 the flags. The build stops here if these fields move apart or the copy would run
// past the struct.
static_assert(offsetof(ValueParameterInfo, rows) == offsetof(ValueParameterInfo, valueType) + 4 &&
              offsetof(ValueParameterInfo, columns) == offsetof(ValueParameterInfo, rows) + 1 &&
              offsetof(ValueParameterInfo, flags) == offsetof(ValueParameterInfo, columns) + 1 &&
              offsetof(ValueParameterInfo, valueType) + 8 <= sizeof(ValueParameterInfo));
// In little-endian order the eighth byte copied is the top byte of the word. It is no part of the
// shape, and left in it could make equal shapes compare as different.
constexpr uint64_t kShapeBytesMask = 0x00FFFFFFFFFFFFFFull;
uint64_t ShapeKey(const ValueParameterInfo& parameter)
{
    uint64_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const uint8_t*>(&parameter) + offsetof(ValueParameterInfo, valueType), 8);
    return bytes & kShapeBytesMask;
}

// The compared stores of the common sizes (a float, a vector, a matrix): true when the words
// changed, which are then copied.
bool CopyIfChanged1(uint32_t* into, const uint8_t* words)
{
    // Words are compared as bits, not as floats: going from 0.0 to -0.0 is a change, while a NaN
    // with the same bits is not.
    uint32_t word;
    std::memcpy(&word, words, 4);
    if (word == *into)
        return false;
    *into = word;
    return true;
}
bool CopyIfChanged4(uint32_t* into, const uint8_t* words)
{
    const __m128i incoming = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
    const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into));
    // The mask has one bit per byte, so 0xFFFF means all four words are equal.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(incoming, held)) == 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(into), incoming);
    return true;
}
bool CopyIfChanged16(uint32_t* into, const uint8_t* words)
{
    __m128i incoming[4];
    // Starts as all ones and is narrowed by each group of four words, so a single test after the
    // loop covers all 64 bytes.
    __m128i equal = _mm_set1_epi32(-1);
    for (int i = 0; i < 4; ++i)
    {
        incoming[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words) + i);
        const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into) + i);
        equal = _mm_and_si128(equal, _mm_cmpeq_epi32(incoming[i], held));
    }
    if (_mm_movemask_epi8(equal) == 0xFFFF)
        return false;
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into) + i, incoming[i]);
    return true;
}

// Routes a value by its section number: below zero into the uniform cache, otherwise into the
// constant buffer selected by the latest OnConstantBufferSection, which must therefore come before
// that section's values. Cache, buffers and device are borrowed and have to outlive the sink.
// Buffers and device may be null; what was meant for them is then dropped.
class ProgramValueSink final : public ParameterStreamVisitor
{
public:
    ProgramValueSink(UniformCache& cache, ConstantBufferSetGLES* buffers, GfxDevice* device, uint64_t stamp, bool full)
        : m_Cache(cache)
        , m_Buffers(buffers)
        , m_Device(device)
        , m_Stamp(stamp)
        , m_Full(full)
    {
    }

    void OnConstantBufferSection(int32_t, const ConstantBufferInfo& buffer) override
    {
        // Looked up once per section and reused by every WriteBuffer until the next one. The
        // binding index is set only when the sink was made for a full application.
        m_Entry = m_Buffers != nullptr ? m_Buffers->Find(ConstantBufferSetGLES::MakeId(uint32_t(buffer.size), buffer.name)) : -1;
        if (m_Full && m_Buffers != nullptr)
            m_Buffers->SetBindingIndex(m_Entry, buffer.bindPoint);
    }

    void OnValue(int32_t constantBuffer, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count) override
    {
        if (constantBuffer < 0)
        {
            PlainValueStep step = DecidePlain(index, parameter, count);
            ApplyPlain(step, index, parameter, data, count);
            if (m_Recording != nullptr)
            {
                // Counted from the start of the stream, not of the section, so a replay can jump
                // to the next header without working out the element size again.
                const size_t end = size_t(data - m_RecordBase) + size_t(count) * ValueRecordElementSize(parameter);
                // Past 4 GiB a stream is walked in full every time.
                if (end > 0xFFFFFFFFu)
                    return;
                // Rebuilds the header word as it stood in the stream, so a replay checks index and
                // count in one comparison. The walk passes indices below 0x8000, so a recorded
                // header cannot equal an end marker.
                step.header = (index & 0xFFFFu) | count << 16;
                step.end = uint32_t(end);
                m_Recording->steps.push_back(step);
            }
            return;
        }
        // SetScalar reads element 0 of a buffer value for counts below 2, so an empty entry has to
        // stop here.
        if (count == 0)
            return;
        const bool toInteger = parameter.valueType != kShaderParamFloat;
        if (parameter.IsMatrix())
            SetMatrix(false, index, parameter, data, count);
        else if (parameter.columns == 1)
            SetScalar(false, index, parameter, data, count, toInteger);
        else
            SetVector(false, index, parameter, data, count, toInteger);
    }

    // How a plain value of count elements is stored, with the cache's words resolved.
    PlainValueStep DecidePlain(uint32_t index, const ValueParameterInfo& parameter, uint32_t count) const
    {
        PlainValueStep step;
        step.shape = ShapeKey(parameter);
        if (count == 0)
            return step;
        // The answer unless a case below finds that the stream's words can be stored as they are.
        // Integers, two- and three-column vectors and matrices other than 4x4 leave with it and go
        // through the setters on every replay.
        step.kind = PlainValueStepKind::kConvert;
        if (parameter.valueType != kShaderParamFloat)
            return step;
        // Plain float scalars, four-column vectors and 4x4 matrices are the stream's own words:
        // stored straight from it, without the general setters.
        uint32_t words = 0;
        // Comparison is requested for at most 16 words. Three four-column vectors give 12 words to
        // compare; five give 20 and two matrices 32, both stored without comparing.
        bool compare = false;
        if (parameter.IsMatrix())
        {
            if (parameter.rows != 4 || parameter.columns != 4)
                return step;
            words = count * 16;
            compare = count == 1;
        }
        else if (parameter.columns == 1)
        {
            words = count;
            compare = count <= 16;
        }
        else if (parameter.columns == 4)
        {
            words = count * 4;
            compare = words <= 16;
        }
        else
            return step;
        UniformCache::StoreTarget target;
        // Turns the index into a word offset that the plan can keep for as long as the cache's
        // layout serial stays the same. When the cache gives no target, the entry is consumed
        // without a store.
        if (!m_Cache.ResolveStore(index, words, compare ? words : 0xFFFFFFFFu, target))
        {
            step.kind = PlainValueStepKind::kNothing;
            return step;
        }
        step.offset = target.offset;
        step.words = target.words;
        // The kind is chosen from the word count and compare flag of the resolved target, not from
        // the ones requested above.
        if (!target.compare)
            step.kind = PlainValueStepKind::kCopyWords;
        else if (target.words == 1)
            step.kind = PlainValueStepKind::kCompare1;
        else if (target.words == 4)
            step.kind = PlainValueStepKind::kCompare4;
        else if (target.words == 16)
            step.kind = PlainValueStepKind::kCompare16;
        else
            step.kind = PlainValueStepKind::kCompareWords;
        return step;
    }

    // Out of line: the planned walk's own loop stores the common kinds itself.
    [[gnu::noinline]] void ApplyPlainOther(const PlainValueStep& step, uint32_t index, const ValueParameterInfo& parameter,
                                           const uint8_t* data, uint32_t count)
    {
        ApplyPlain(step, index, parameter, data, count);
    }

    void ApplyPlain(const PlainValueStep& step, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count)
    {
        switch (step.kind)
        {
            case PlainValueStepKind::kNothing: return;
            case PlainValueStepKind::kCompare1:
                // The entry is marked only when its words differed, so storing an equal value
                // again leaves its stamp alone.
                if (CopyIfChanged1(m_Cache.ResolvedWords() + step.offset, data))
                    m_Cache.MarkChanged(index, m_Stamp);
                return;
            case PlainValueStepKind::kCompare4:
                if (CopyIfChanged4(m_Cache.ResolvedWords() + step.offset, data))
                    m_Cache.MarkChanged(index, m_Stamp);
                return;
            case PlainValueStepKind::kCompare16:
                if (CopyIfChanged16(m_Cache.ResolvedWords() + step.offset, data))
                    m_Cache.MarkChanged(index, m_Stamp);
                return;
            case PlainValueStepKind::kCompareWords:
            case PlainValueStepKind::kCopyWords:
                m_Cache.StoreResolved(index, {step.offset, step.words, step.kind == PlainValueStepKind::kCompareWords}, data, m_Stamp);
                return;
            case PlainValueStepKind::kConvert: break;
        }
        // Reached by kConvert alone. Such a step has no resolved offset, so the setters pass the
        // index to the cache on each store.
        const bool toInteger = parameter.valueType != kShaderParamFloat;
        if (parameter.IsMatrix())
            SetMatrix(true, index, parameter, data, count);
        else if (parameter.columns == 1)
            SetScalar(true, index, parameter, data, count, toInteger);
        else
            SetVector(true, index, parameter, data, count, toInteger);
    }

    void OnTextures(uint32_t count, const GfxTextureBinding* bindings) override
    {
        if (count != 0 && m_Device != nullptr)
            m_Device->SetTextures(ShaderStage(1), int(count), bindings);
    }

    // Compute buffers are bound by the compute back end, which this device does not have yet.
    void OnBuffer(uint32_t, uint32_t) override {}

    UniformCache& Cache() { return m_Cache; }
    uint64_t Stamp() const { return m_Stamp; }

    // Global-section values from here on append their steps to the plan; base is the stream's
    // start, which the steps' end positions count from.
    void RecordInto(PlainValuePlan* plan, const uint8_t* base)
    {
        m_Recording = plan;
        m_RecordBase = base;
    }

private:
    void StorePlain(uint32_t index, const void* words, size_t count, bool compare)
    {
        // Follows the convention of DecidePlain: the word count itself when a comparison is
        // wanted, 0xFFFFFFFF when it is not.
        m_Cache.Store(index, words, uint32_t(count), compare ? uint32_t(count) : 0xFFFFFFFFu, m_Stamp);
    }
    void WriteBuffer(const ValueParameterInfo& parameter, const void* bytes, size_t size)
    {
        // A negative index names no place in the buffer, and the cast would turn it into a huge
        // offset, so the value is dropped.
        if (m_Buffers != nullptr && parameter.index >= 0)
            m_Buffers->Write(m_Entry, size_t(parameter.index), bytes, size);
    }

    void SetScalar(bool plain, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count, bool toInteger)
    {
        if (plain)
        {
            ScratchWords words(count);
            for (uint32_t i = 0; i < count; ++i)
                words.data()[i] = ConvertWord(WordAt(data, i), toInteger);
            StorePlain(index, words.data(), count, count <= 16);
            return;
        }
        if (count < 2)
        {
            // A lone scalar writes 4 bytes and leaves the rest of its 16-byte slot untouched.
            const uint32_t word = ConvertWord(WordAt(data, 0), toInteger);
            WriteBuffer(parameter, &word, 4);
            return;
        }
        // Array elements stand 16 bytes apart in the buffer: three scalars land in words 0, 4 and
        // 8 of twelve, with zeros between them, and 48 bytes are written.
        ScratchWords slots(size_t(count) * 4);
        for (uint32_t i = 0; i < count; ++i)
            slots.data()[i * 4] = ConvertWord(WordAt(data, i), toInteger);
        WriteBuffer(parameter, slots.data(), size_t(count) * 16);
    }

    void SetVector(bool plain, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count, bool toInteger)
    {
        // An element takes four words in the stream whatever its column count, so a higher count
        // would read into the next element.
        const uint32_t columns = parameter.columns > 4 ? 4 : parameter.columns;
        if (plain)
        {
            if (!toInteger && columns == 4)
            {
                StorePlain(index, data, size_t(count) * 4, size_t(count) * 4 <= 16);
                return;
            }
            // The cache receives vectors without padding: two three-column vectors are read from
            // stream words 0 to 2 and 4 to 6 and stored as six words in a row.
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
            // A single vector writes just its own columns, 12 bytes for three, so the remainder of
            // the slot keeps its contents. An array writes whole slots, with zeros in the unused
            // columns.
            WriteBuffer(parameter, slots.data(), count == 1 ? columns * 4u : size_t(count) * 16);
            return;
        }
        // Floats need no conversion, and the stream's four-word elements already have the 16-byte
        // spacing of the buffer, so the bytes go straight through. In arrays the unused columns
        // carry whatever the stream holds there.
        WriteBuffer(parameter, data, count == 1 ? columns * 4u : size_t(count) * 16);
    }

    void SetMatrix(bool plain, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count)
    {
        if (parameter.rows == 4 && parameter.columns == 4)
        {
            if (plain)
                StorePlain(index, data, size_t(count) * 16, count == 1);
            else
                WriteBuffer(parameter, data, size_t(count) * 64);
            return;
        }
        if (parameter.rows == 3 && parameter.columns == 3)
        {
            // The stream holds a full 4x4 matrix even for this shape, and nine of its sixteen
            // words are kept. For the second matrix, element 3 comes from stream word 16 + 4 = 20
            // and goes to word 9 + 3 = 12.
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
    // The current section's constant buffer; -1 before the first section and when there are no
    // buffers.
    int m_Entry = -1;
    PlainValuePlan* m_Recording = nullptr;
    const uint8_t* m_RecordBase = nullptr;
};

// The global section through the program's plan: its steps while the stream's entries match
// them (header, parameter shape, length), then the general walk from the first that does not,
// recording the steps it takes in their place.
bool ApplyGlobalSection(StreamReader& reader, const dynamic_array<ValueParameterInfo>& list, ProgramValueSink& sink, PlainValuePlan& plan,
                        uint32_t cacheLayout)
{
    // The steps hold word offsets resolved against one cache layout. Replayed against another,
    // they would write into the wrong entries, so a new serial discards them all.
    if (plan.cacheLayout != cacheLayout)
    {
        plan.steps.clear();
        plan.cacheLayout = cacheLayout;
    }
    size_t matched = 0;
    const uint8_t* stream = reader.Data();
    // This one test replaces the bounds checks of the whole loop. When the stream is shorter than
    // the plan, nothing is replayed and the section is recorded afresh.
    if (!plan.steps.empty() && plan.steps.back().end <= reader.Size())
    {
        // Every step ends inside the stream (the last ends furthest), so a matching header
        // and shape leave nothing to check but the stores themselves.
        const PlainValueStep* steps = plan.steps.data();
        const size_t stepCount = plan.steps.size();
        const ValueParameterInfo* parameters = list.data();
        const size_t listSize = list.size();
        UniformCache& cache = sink.Cache();
        uint32_t* words = cache.ResolvedWords();
        UniformCache::Entry* entries = cache.ResolvedEntries();
        const uint64_t stamp = sink.Stamp();
        uint32_t changes = 0;
        size_t position = reader.Position();
        for (; matched < stepCount; ++matched)
        {
            const PlainValueStep& step = steps[matched];
            uint32_t header;
            std::memcpy(&header, stream + position, 4);
            const uint32_t index = header & 0xFFFFu;
            // The index is tested before it is used on the list, because the plan may have been
            // recorded with a longer one. The shape test catches a parameter whose type or
            // dimensions differ under the same index and count.
            if (header != step.header || index >= listSize || ShapeKey(parameters[index]) != step.shape)
                break;
            const uint8_t* data = stream + position + 4;
            bool changed = false;
            switch (step.kind)
            {
                case PlainValueStepKind::kCompare1: changed = CopyIfChanged1(words + step.offset, data); break;
                case PlainValueStepKind::kCompare4: changed = CopyIfChanged4(words + step.offset, data); break;
                case PlainValueStepKind::kCompare16: changed = CopyIfChanged16(words + step.offset, data); break;
                // These kinds are handed the sink's stamp for their store, so changed stays false
                // and they are left out of the count below.
                default: sink.ApplyPlainOther(step, index, parameters[index], data, header >> 16); break;
            }
            if (changed)
            {
                entries[index].stamp = stamp;
                ++changes;
            }
            position = step.end;
        }
        // The three inlined kinds stamp their entries directly, and their changes are reported to
        // the cache here in one call. This also has to happen when the loop stopped early, as the
        // stores before that point stand.
        cache.NoteChanges(changes, stamp);
        reader.SetPosition(position);
        // Every step matched and the section ends here: nothing is left to walk or record.
        uint32_t header = 0;
        // A full match is complete only if the end marker follows. If another entry follows
        // instead, its header was just consumed, so the reader steps back for the walk to read it
        // again.
        if (matched == stepCount && reader.Read32(header))
        {
            if ((header & 0xFFFFu) == 0xFFFFu)
                return true;
            reader.SetPosition(position);
        }
    }
    // Only ever shrinks the plan, so no uninitialized step appears. If the fifth of ten steps
    // failed to match, four stay and the walk appends new ones from the fifth entry on.
    plan.steps.resize_uninitialized(matched);
    sink.RecordInto(&plan, stream);
    const bool walked = WalkValueSection(reader, list, -1, sink);
    // Recording ends before the result is returned, on failure too. The steps gathered up to an
    // error stay in the plan, as they describe entries that were read whole.
    sink.RecordInto(nullptr, nullptr);
    return walked;
}
} // namespace

// The sections after the global one.
template<typename Visitor>
static bool WalkLaterSections(const GpuProgramParameters& params, StreamReader& reader, Visitor& visitor)
{
    // Sections carry no name or number in the stream; they are matched to the constant buffers by
    // order alone. The visitor is told of the buffer first so that it can select it for the
    // values.
    for (size_t b = 0; b < params.constantBuffers.size(); ++b)
    {
        const ConstantBufferInfo& buffer = params.constantBuffers[b];
        visitor.OnConstantBufferSection(int32_t(b), buffer);
        if (!WalkValueSection(reader, buffer.values, int32_t(b), visitor))
            return false;
    }
    uint32_t textureCount = 0;
    const uint8_t* textures = nullptr;
    // The bindings are passed on as a pointer into the stream, so a visitor may use them only
    // while the stream's memory lives.
    if (!reader.Read32(textureCount) || (textures = reader.Take(uint64_t(textureCount) * sizeof(GfxTextureBinding))) == nullptr)
    {
        MORIX_LOG_ERROR("GLSL: parameter values end inside the texture section");
        return false;
    }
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
        // The end marker is a lone word without an id, so it has to be recognized before the id is
        // read.
        if (parameter == 0xFFFFFFFFu)
            break;
        if (!reader.Read32(id))
        {
            MORIX_LOG_ERROR("GLSL: parameter values end inside the buffer section");
            return false;
        }
        // Checked even for entries whose id is 0, which are then skipped without reaching the
        // visitor.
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
    // Entries are 8 bytes each, so a count of 3 skips 24 bytes. Taking them still reveals a stream
    // that was cut short.
    if (!reader.Read32(extraCount) || reader.Take(uint64_t(extraCount) * 8) == nullptr)
    {
        MORIX_LOG_ERROR("GLSL: parameter values end inside their last section");
        return false;
    }
    return true;
}

bool WalkParameterValueStream(const GpuProgramParameters& params, const uint8_t* stream, size_t size, ParameterStreamVisitor& visitor)
{
    StreamReader reader(stream, size);
    // The plain walk for other visitors, with no plan involved. The later sections can be read
    // only after the global one succeeded, because they start where it left the reader.
    return WalkValueSection(reader, params.values, -1, visitor) && WalkLaterSections(params, reader, visitor);
}

bool GpuProgramGLSL::ApplyParameters(uint64_t stamp, const GpuProgramParameters& params, const uint8_t* stream, size_t size, bool full)
{
    // Without variants the stream is not even read, so a malformed one also reports success here.
    if (m_Variants.empty())
        return true;
    // The sink lives for this one call, while the plan and the cache belong to the program and
    // carry over to the next.
    ProgramValueSink sink(m_UniformCache, m_Context.constantBuffers, m_Context.device, stamp, full);
    StreamReader reader(stream, size);
    return ApplyGlobalSection(reader, params.values, sink, m_ValuePlan, m_UniformCache.GetLayoutSerial()) &&
           WalkLaterSections(params, reader, sink);
}
} // namespace morix
