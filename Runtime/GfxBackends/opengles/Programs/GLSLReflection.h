#pragma once
// GLSL program reflection: a linked GL program read back into a GpuProgramParameters layout
// (uniform blocks, atomic counters, uniforms with the cross compiler's naming conventions,
// samplers with their texture units, storage blocks), the UniformIndexTable that lets a later
// variant of the same program find its uniforms by name, and the UniformCache that stages
// plain uniform values and sends to GL only those changed since a variant's last upload.
//
// Threads: the thread that owns the GL context, with the program current.

#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace morix
{
class GLApi;

struct UniformIndexTable
{
    // Active-uniform indices parallel to the layout's global value list.
    dynamic_array<uint32_t> valueIndices{kMemShader};
    int32_t builtinIndices[kBuiltinMatrixParamCount] = {-1, -1, -1, -1, -1, -1};
    // Entry j is the sampler given texture unit j.
    dynamic_array<uint32_t> samplerIndices{kMemShader};
};

// One program variant's uniform locations: parallel to the global value list, and the six
// per-draw matrix slots.
struct GLSLLocationArray
{
    dynamic_array<int32_t> values{kMemShader};
    int32_t builtins[kBuiltinMatrixParamCount] = {-1, -1, -1, -1, -1, -1};
};

// What one program variant's per-draw matrix uniforms hold, as this device last sent them: a
// matrix equal to it is not sent again. Only the variant's own uploads write these uniforms.
struct BuiltinMatrixValues
{
    float matrices[kBuiltinMatrixParamCount][16] = {};
    uint32_t known = 0;

    // Records the matrix; false when the uniform already holds these very bits.
    bool Store(int slot, const float* matrix)
    {
        const uint32_t bit = 1u << slot;
        if ((known & bit) != 0 && std::memcmp(matrices[slot], matrix, sizeof matrices[slot]) == 0)
            return false;
        std::memcpy(matrices[slot], matrix, sizeof matrices[slot]);
        known |= bit;
        return true;
    }
};

// The reflection messages, written once.
#define MORIX_GLSL_REFLECTION_MESSAGES(X)                                                                                                  \
    X(IgnoringStruct, "GLSL: ignoring struct parameter '%s'.")                                                                             \
    X(StructOutsideBlock, "GLSL: struct parameter '%s' resides outside of a uniform block.")                                               \
    X(StructNameError, "GLSL: %s. Ignoring.")                                                                                              \
    X(UnexpectedStruct, "GLSL: unexpected struct parameter '%s'.")                                                                         \
    X(StructSizeUnknown, "GLSL: Cannot determine the struct size for '%s'.")                                                               \
    X(VectorizedMatrixType, "GLSL: Invalid type in hlslcc vectorized matrix")                                                              \
    X(MatrixDimensions, "GLSL: Invalid matrix dimensions in shader!")                                                                      \
    X(UnsupportedArray, "GLSL: unsupported array parameter '%s'")

void ReflectProgramParameters(GLApi& api, GLuint program, GpuProgramParameters& params, UsedPropertyNames* names, UniformIndexTable* table,
                              int32_t contextInstanceId);
void RemapUniformLocations(GLApi& api, GLuint program, GLuint reference, const UniformIndexTable& table, GLSLLocationArray& locations);

class UniformCache
{
public:
    struct Entry
    {
        int32_t name = -1;
        // In 4-byte words.
        uint32_t offset = 0;
        uint64_t stamp = 0;
    };
    static constexpr uint32_t kUnsetWord = 0x7FC00000u;

    void Init(const dynamic_array<ValueParameterInfo>& values, GLSLLocationArray& locations);
    // builtins: the variant's per-draw matrices, told what a value sent to one of their
    // locations leaves there.
    void Upload(GLApi& api, uint64_t since, const dynamic_array<ValueParameterInfo>& values, const GLSLLocationArray& locations,
                BuiltinMatrixValues* builtins = nullptr);

    // Where a store of count words into parameter index really lands: never past the
    // parameter's words, whatever the stream claims, and compared first only when
    // compareCount (at most 16) equals the words stored. False when the index is outside.
    struct StoreTarget
    {
        uint32_t offset = 0;
        uint32_t words = 0;
        bool compare = false;
    };
    bool ResolveStore(uint32_t index, uint32_t count, uint32_t compareCount, StoreTarget& target) const
    {
        if (index >= m_Entries.size())
            return false;
        const uint32_t offset = m_Entries[index].offset;
        const size_t end = index + 1 < m_Entries.size() ? m_Entries[index + 1].offset : m_Values.size();
        if (offset > end)
            return false;
        target.offset = offset;
        target.words = count > end - offset ? uint32_t(end - offset) : count;
        target.compare = compareCount <= 16 && compareCount == target.words;
        return true;
    }

    // The setters of the parameter walk: copies the words and stamps the entry unless the
    // first element (at most 16 words) is unchanged. False when the index is outside.
    // words needs no alignment. Inline: the walk calls it for every plain value.
    bool Store(uint32_t index, const void* words, uint32_t count, uint32_t compareCount, uint64_t stamp)
    {
        StoreTarget target;
        if (!ResolveStore(index, count, compareCount, target))
            return false;
        StoreResolved(index, target, words, stamp);
        return true;
    }
    // A store ResolveStore placed, with the same cache layout (GetLayoutSerial unchanged).
    void StoreResolved(uint32_t index, const StoreTarget& target, const void* words, uint64_t stamp)
    {
        uint32_t* into = m_Values.data() + target.offset;
        if (target.compare && WordsEqual(into, words, target.words))
            return;
        // Short values (up to a matrix) by words: a library call costs more at these sizes.
        if (target.words <= 16)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(words);
            for (uint32_t i = 0; i < target.words; ++i)
                std::memcpy(into + i, bytes + size_t(i) * 4, 4);
        }
        else
            std::memcpy(into, words, target.words * 4u);
        MarkChanged(index, stamp);
    }
    // For stores resolved under the current layout (ResolveStore, GetLayoutSerial unchanged):
    // the value words and the entries, whose stamps the caller sets for the values it changed
    // and then reports with NoteChanges.
    uint32_t* ResolvedWords() { return m_Values.data(); }
    Entry* ResolvedEntries() { return m_Entries.data(); }
    void NoteChanges(uint32_t changes, uint64_t stamp)
    {
        if (changes == 0)
            return;
        m_NewestStamp = stamp > m_NewestStamp ? stamp : m_NewestStamp;
        m_ChangeCount += changes;
    }
    void MarkChanged(uint32_t index, uint64_t stamp)
    {
        m_Entries[index].stamp = stamp;
        NoteChanges(1, stamp);
    }
    // Grows with every Init: resolved store targets stay valid while it stands still.
    uint32_t GetLayoutSerial() const { return m_LayoutSerial; }

    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }
    const dynamic_array<uint32_t>& GetValues() const { return m_Values; }
    // Grows with every stored change (and Init): while it stands still, no variant has anything
    // newer to upload than at its last upload.
    uint32_t GetChangeCount() const { return m_ChangeCount; }

private:
    // The compare of at most 16 words before a store: a plain loop, cheaper than a library call
    // at these sizes.
    static bool WordsEqual(const uint32_t* cached, const void* words, uint32_t count)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(words);
        uint32_t differ = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t word;
            std::memcpy(&word, bytes + size_t(i) * 4, 4);
            differ |= cached[i] ^ word;
        }
        return differ == 0;
    }

    dynamic_array<Entry> m_Entries{kMemShader};
    dynamic_array<uint32_t> m_Values{kMemShader};
    // The latest stamp any entry got, so that an upload with nothing new stops at once.
    uint64_t m_NewestStamp = 0;
    uint32_t m_ChangeCount = 0;
    uint32_t m_LayoutSerial = 0;
};
} // namespace morix
