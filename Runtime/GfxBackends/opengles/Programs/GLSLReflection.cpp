/*
 * Turns a GL program into the parameter layout the device works with, and keeps the values of that
 * layout uploaded. ReflectProgramParameters queries the driver in steps that share one
 * ProgramReflection: uniform blocks and counter buffers come first because the uniforms refer to
 * them by index, and storage blocks come last because they take the counters the uniform pass set
 * aside. On request it also fills an index table, from which RemapUniformLocations finds the same
 * uniforms by name in another program. UniformCache gives each reflected value a range of words,
 * and Upload sends the ranges stamped since a given point.
 */
#include "Runtime/GfxBackends/opengles/Programs/GLSLReflection.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxBackends/opengles/Programs/ProgramSourceText.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"

namespace morix
{
namespace
{
// The enumerators and the texts below expand from the same list, so an enumerator is the position
// of its text in kReflectionMessages. A new message belongs in that list, which keeps the two in
// step.
enum GLSLReflectionMessage : int
{
#define MORIX_GLSL_MESSAGE_ENUM(name, text) kReflect##name,
    MORIX_GLSL_REFLECTION_MESSAGES(MORIX_GLSL_MESSAGE_ENUM)
#undef MORIX_GLSL_MESSAGE_ENUM
};
constexpr const char* kReflectionMessages[] = {
#define MORIX_GLSL_MESSAGE_TEXT(name, text) text,
    MORIX_GLSL_REFLECTION_MESSAGES(MORIX_GLSL_MESSAGE_TEXT)
#undef MORIX_GLSL_MESSAGE_TEXT
};

constexpr GLenum kActiveUniformBlocks = 0x8A36, kUniformBlockDataSize = 0x8A40, kActiveUniforms = 0x8B86;
constexpr GLenum kUniformOffset = 0x8A3B, kUniformBlockIndex = 0x8A3A;
constexpr GLenum kAtomicCounterBufferInterface = 0x92C0, kActiveResources = 0x92F5, kBufferBinding = 0x9302;
constexpr GLenum kUniformInterface = 0x92E1, kAtomicCounterBufferIndex = 0x9301, kShaderStorageBlockInterface = 0x92E6;
constexpr GLenum kFloatVec4 = 0x8B52, kAtomicCounterType = 0x92DB, kSampler2DMultisample = 0x9108;
constexpr GLuint kInvalidIndex = 0xFFFFFFFFu;
constexpr int kSamplerDimensionBuffer = 7;
// Includes the terminator, so a name is read up to 1023 characters.
constexpr int kNameBufferSize = 1024;

// Scalars and vectors: {GL type, base type, dimension}.
struct GLValueType
{
    GLenum type;
    int32_t baseType;
    uint8_t dimension;
};
constexpr GLValueType kValueTypes[] = {
    {0x1406, kShaderParamFloat, 1}, {0x8B50, kShaderParamFloat, 2}, {0x8B51, kShaderParamFloat, 3}, {0x8B52, kShaderParamFloat, 4},
    {0x1404, kShaderParamInt, 1},   {0x8B53, kShaderParamInt, 2},   {0x8B54, kShaderParamInt, 3},   {0x8B55, kShaderParamInt, 4},
    {0x1405, kShaderParamUInt, 1},  {0x8DC6, kShaderParamUInt, 2},  {0x8DC7, kShaderParamUInt, 3},  {0x8DC8, kShaderParamUInt, 4},
    {0x8B56, kShaderParamBool, 1},  {0x8B57, kShaderParamBool, 2},  {0x8B58, kShaderParamBool, 3},  {0x8B59, kShaderParamBool, 4},
};
// Matrices: {GL type, columns, rows}.
struct GLMatrixType
{
    GLenum type;
    // Columns come first here, as in GL's own names: 0x8B65 is two columns of three rows.
    // AddValueParam takes rows before columns, so the order turns round at that call.
    uint8_t columns;
    uint8_t rows;
};
constexpr GLMatrixType kMatrixTypes[] = {
    {0x8B5A, 2, 2}, {0x8B65, 2, 3}, {0x8B66, 2, 4}, {0x8B67, 3, 2}, {0x8B5B, 3, 3},
    {0x8B68, 3, 4}, {0x8B69, 4, 2}, {0x8B6A, 4, 3}, {0x8B5C, 4, 4},
};
// Images: {GL type, over a buffer}.
struct GLImageType
{
    GLenum type;
    // Ends up as bit 0x40000000 in the unit stored for the image.
    bool buffer;
};
constexpr GLImageType kImageTypes[] = {
    {0x904D, false}, {0x904E, false}, {0x9050, false}, {0x9051, true},  {0x9053, false}, {0x9058, false}, {0x9059, false}, {0x905B, false},
    {0x905C, true},  {0x905E, false}, {0x9063, false}, {0x9064, false}, {0x9066, false}, {0x9067, true},  {0x9069, false},
};

// Null means "not a type of this table". AddReflectedUniform relies on that to try one kind of
// uniform after the other.
const GLValueType* FindValueType(GLenum type)
{
    for (const GLValueType& entry : kValueTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}
const GLMatrixType* FindMatrixType(GLenum type)
{
    for (const GLMatrixType& entry : kMatrixTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}
// The table holds all nine pairs from 2 to 4, so the 0 for "no such matrix" cannot come back for
// dimensions that UnwrapVectorizedMatrix has checked.
GLenum MatrixTypeOf(int columns, int rows)
{
    for (const GLMatrixType& entry : kMatrixTypes)
        if (entry.columns == columns && entry.rows == rows)
            return entry.type;
    return 0;
}
const GLImageType* FindImageType(GLenum type)
{
    for (const GLImageType& entry : kImageTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

void ReflectionError(int32_t contextId, GLSLReflectionMessage message, const char* argument = nullptr)
{
    PostLogMessageFormat(kLogModeError, contextId, MORIX_SOURCE_FILE, __LINE__, kReflectionMessages[message], argument);
}

// The value starts at -1 because GL leaves the output alone when a query fails. Callers can then
// treat a failed query like a property that is absent.
GLint ResourceProperty(GLApi& api, GLuint program, GLenum programInterface, GLuint index, GLenum property)
{
    GLint value = -1;
    api.gl.glGetProgramResourceiv(program, programInterface, index, 1, &property, 1, nullptr, &value);
    return value;
}

GLint UniformProperty(GLApi& api, GLuint program, GLuint index, GLenum property)
{
    GLint value = -1;
    api.gl.glGetActiveUniformsiv(program, 1, &index, property, &value);
    return value;
}

// A counter met among the uniforms, waiting for its storage block. The name is the ID without the
// "_counter" ending, so it equals the ID of the block it belongs to, and the offset is the
// counter's place inside its counter buffer.
struct PendingCounter
{
    int32_t name;
    int32_t binding;
    int32_t offset;
};
// One bind point of the storage block table. A slot that no block claims keeps named at false and
// turns into a placeholder entry.
struct StorageSlot
{
    String name{kMemTempAlloc};
    bool named = false;
    int32_t binding = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};

// A struct-array member S[i].M: false when the uniform is handled (or refused) here; true
// with name, location and struct index rewritten when it goes on as a member.
bool ReflectStructMember(GLApi& api, GLuint program, GpuProgramParameters& params, const char* fullName, int32_t block, GLint& location,
                         String& name, int32_t& structIndex, int32_t contextId, bool& isMember)
{
    String structName(kMemTempAlloc), memberName(kMemTempAlloc), errorText(kMemTempAlloc);
    int32_t element = 0;
    isMember = ParseStructParameterName(fullName, structName, memberName, element, errorText);
    if (!isMember)
        return true;
    // Struct arrays are read for instancing only. Without it the member is dropped with a warning
    // and reflection goes on with the next uniform.
    if (!IsShaderInstancingSupported())
    {
        PostLogMessageFormat(kLogModeWarning, contextId, MORIX_SOURCE_FILE, __LINE__, kReflectionMessages[kReflectIgnoringStruct],
                             fullName);
        return false;
    }
    // The struct's start and stride are both computed from byte offsets, which only a uniform
    // inside a block has.
    if (block == -1)
    {
        ReflectionError(contextId, kReflectStructOutsideBlock, fullName);
        return false;
    }
    if (!errorText.empty())
    {
        ReflectionError(contextId, kReflectStructNameError, errorText.c_str());
        return false;
    }
    // An index outside the block list would only come from a driver that contradicts itself.
    if (block < 0 || size_t(block) >= params.constantBuffers.size())
    {
        ReflectionError(contextId, kReflectStructOutsideBlock, fullName);
        return false;
    }
    ConstantBufferInfo& buffer = params.constantBuffers[size_t(block)];
    const int32_t structId = ShaderPropertyNameToID(structName.c_str());
    int32_t found = -1;
    for (size_t i = 0; i < buffer.structs.size(); ++i)
        if (buffer.structs[i].name == structId)
            found = int32_t(i);
    // The members are described by element 0 alone; later elements only raise the array size.
    // S[3].M makes it at least 4, whatever order the elements arrive in. The struct must already
    // be known from an element 0 member, otherwise the element is logged and dropped.
    if (element > 0)
    {
        if (found >= 0)
            buffer.structs[size_t(found)].arraySize = std::max(buffer.structs[size_t(found)].arraySize, element + 1);
        else
            ReflectionError(contextId, kReflectUnexpectedStruct, fullName);
        return false;
    }
    // GL does not report the stride of a struct array, so it is measured as the distance between
    // the same member in elements 0 and 1. With S[0].M at offset 16 and S[1].M at offset 96 the
    // struct is 80 bytes.
    String secondName(structName);
    secondName += "[1].";
    secondName.Append(memberName);
    const GLchar* names[1] = {secondName.c_str()};
    GLuint secondIndex = kInvalidIndex;
    api.gl.glGetUniformIndices(program, 1, names, &secondIndex);
    // An array of a single element has no S[1].M, so its stride stays unknown and the member is
    // refused.
    if (secondIndex == kInvalidIndex)
    {
        ReflectionError(contextId, kReflectStructSizeUnknown, structName.c_str());
        return false;
    }
    const GLint secondOffset = UniformProperty(api, program, secondIndex, kUniformOffset);
    if (found < 0)
    {
        StructParameterInfo entry;
        entry.name = structId;
        entry.index = location;
        entry.structSize = secondOffset - location;
        entry.arraySize = 1;
        buffer.structs.push_back(entry);
        found = int32_t(buffer.structs.size() - 1);
    }
    StructParameterInfo& entry = buffer.structs[size_t(found)];
    // The first member reported need not be the one with the lowest offset. When a lower one turns
    // up, the struct's start moves down and the members recorded so far move up by the same
    // amount. With a start of 16 and a new member at 0, the member stored at 0 becomes 16 and the
    // start becomes 0.
    if (location < entry.index)
    {
        const int32_t shift = entry.index - location;
        for (StructMemberInfo& member : entry.members)
            member.index += shift;
        entry.index = location;
    }
    // From here on the caller's location counts from the start of the struct, no longer from the
    // start of the block.
    location -= entry.index;
    structIndex = found;
    name = memberName;
    return true;
}

// One program's reflection: what every step reads and what the steps pass on.
struct ProgramReflection
{
    ProgramReflection(GLApi& api, GLuint program, GpuProgramParameters& params, UsedPropertyNames* names, UniformIndexTable* table,
                      int32_t contextId)
        : api(api)
        , program(program)
        , params(params)
        , names(names)
        , table(table)
        , contextId(contextId)
        , compute((api.GetCapabilities().shaderCaps & kShaderRequireCompute) != 0)
        , uniformBuffers(api.GetGLCapabilities().hasUniformBuffers)
    {
    }

    GLApi& api;
    GLuint program;
    GpuProgramParameters& params;
    UsedPropertyNames* names;
    // Null when the caller wants no index table; the bookkeeping for it is then skipped.
    UniformIndexTable* table;
    int32_t contextId;
    bool compute;
    bool uniformBuffers;
    // Shared by the steps and overwritten by each name query, so a name needed beyond the next
    // query has to be copied out first.
    char nameBuffer[kNameBufferSize] = {};
    // Active-uniform indices of the uniforms outside blocks, by location (for the table).
    std::map<GLint, uint32_t> indexOfLocation;
    // Atomic counters, paired with the storage blocks of their names at the end.
    dynamic_array<PendingCounter> counters{kMemTempAlloc};
    // The unit the next sampler gets. It grows by one per sampler, in the order of the active
    // uniforms.
    int32_t textureUnit = 0;
};

// 1. Uniform blocks, bound to the binding of their own index.
void ReflectUniformBlocks(ProgramReflection& r)
{
    GLApi& api = r.api;
    r.params.constantBuffers.clear();
    GLint blockCount = 0;
    api.gl.glGetProgramiv(r.program, kActiveUniformBlocks, &blockCount);
    r.params.constantBuffers.reserve(size_t(std::max(blockCount, 0)));
    for (GLint i = 0; i < blockCount; ++i)
    {
        // Block index, bind point and position in constantBuffers are thereby one number. A
        // uniform's block index can index the list directly, so no block may be skipped or
        // reordered in this loop.
        api.gl.glUniformBlockBinding(r.program, GLuint(i), GLuint(i));
        GLsizei length = 0;
        r.nameBuffer[0] = 0;
        api.gl.glGetActiveUniformBlockName(r.program, GLuint(i), kNameBufferSize, &length, r.nameBuffer);
        r.nameBuffer[kNameBufferSize - 1] = 0;
        GLint size = 0;
        api.gl.glGetActiveUniformBlockiv(r.program, GLuint(i), kUniformBlockDataSize, &size);
        ConstantBufferInfo buffer;
        buffer.name = ShaderPropertyNameToID(r.nameBuffer);
        buffer.size = size;
        buffer.bindPoint = i;
        // Only the first 15 characters are compared, so a name with any ending after them still
        // counts as instancing.
        buffer.kind = std::strncmp(r.nameBuffer, "MorixInstancing", 15) == 0 ? kConstantBufferInstancing : kConstantBufferOrdinary;
        r.params.constantBuffers.push_back(buffer);
    }
}

// 2. Atomic counter buffers.
void ReflectAtomicCounterBuffers(ProgramReflection& r)
{
    GLint counterBuffers = 0;
    r.api.gl.glGetProgramInterfaceiv(r.program, kAtomicCounterBufferInterface, kActiveResources, &counterBuffers);
    if (counterBuffers <= 0)
        return;
    r.params.atomicCounterBindings.clear();
    r.params.atomicCounterBindings.reserve(size_t(counterBuffers));
    // The position in this list is the index of the counter buffer within the program, which is
    // what a counter uniform reports; the value is the bind point that index stands for.
    for (GLint i = 0; i < counterBuffers; ++i)
        r.params.atomicCounterBindings.push_back(
            ResourceProperty(r.api, r.program, kAtomicCounterBufferInterface, GLuint(i), kBufferBinding));
}

// One active uniform as the driver reports it, with its place: a location outside blocks, the
// offset and block index inside one.
struct ActiveUniform
{
    GLint size = 0;
    GLenum type = 0;
    GLint location = -1;
    // Index of the uniform block, or for an atomic counter the index of its counter buffer. The
    // uniform's type tells which of the two lists it refers to.
    int32_t block = -1;
};

// A matrix the cross compiler declared as vectors ("hlslcc_mtx<rows>x<columns>Name"): false,
// logged, for one it cannot read; else the name, type and element count of the matrix.
bool UnwrapVectorizedMatrix(const ProgramReflection& r, String& name, GLenum& type, int32_t& arraySize)
{
    // The matrix arrives as an array of vec4. For example "hlslcc_mtx4x3Bones[0]" with 6 elements
    // has 4 rows and 3 columns, and becomes "Bones[0]" with (6 + 2) / 3 = 2 matrices.
    if (type != kFloatVec4)
    {
        ReflectionError(r.contextId, kReflectVectorizedMatrixType);
        return false;
    }
    // Digits at characters 10 and 12; a name that ends before them has none.
    const int rows = name.length() >= 13 ? name[10] - '0' : 0;
    const int columns = name.length() >= 13 ? name[12] - '0' : 0;
    // Also catches characters that are no digits and names too short to have them, which read as
    // 0. Past this check MatrixTypeOf always finds a type.
    if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
    {
        ReflectionError(r.contextId, kReflectMatrixDimensions);
        return false;
    }
    // Later steps see an ordinary matrix type. That it is really an array of vectors survives only
    // in the flag ReflectActiveUniform sets.
    type = MatrixTypeOf(columns, rows);
    name = String(name.c_str() + 13, name.length() - 13, kMemTempAlloc);
    // Rounded up: a driver that drops an unread last column leaves a partial matrix.
    arraySize = (arraySize + columns - 1) / columns;
    // A single matrix is still an array to the driver, so its name carries "[0]". It goes here, or
    // TrimArrayName would take the matrix for an array: "World[0]" with 4 vectors becomes plain
    // "World". Real arrays keep the ending for that method to remove.
    if (arraySize == 1 && name.length() > 3 && name[name.length() - 3] == '[')
        name.resize(name.length() - 3);
    return true;
}

// An array's name without its "[0]" (false, logged, for an array named otherwise); a
// single value loses the depth-compare prefix.
bool TrimArrayName(const ProgramReflection& r, String& name, int32_t& arraySize)
{
    bool endsInZero = false;
    if (!IsArrayParameterName(name.c_str(), name.length(), arraySize, &endsInZero))
    {
        // Zero marks a value that is no array, as opposed to an array of one element. Code that
        // counts elements therefore takes at least 1.
        arraySize = 0;
        if (std::strncmp(name.c_str(), "hlslcc_zcmp", 11) == 0)
            name = String(name.c_str() + 11, name.length() - 11, kMemTempAlloc);
        return true;
    }
    // The driver names an array by its first element. Any other index in the name has no place in
    // the layout, so the uniform is refused.
    if (!endsInZero)
    {
        ReflectionError(r.contextId, kReflectUnsupportedArray, name.c_str());
        return false;
    }
    // Cuts the three characters of "[0]", so "Bones[0]" is registered as "Bones".
    name.resize(name.length() - 3);
    return true;
}

// The uniform into the layout by its type: values and matrices, atomic counters (kept for the
// storage blocks), samplers (given the next texture unit) and images.
void AddReflectedUniform(ProgramReflection& r, GLuint index, const ActiveUniform& uniform, String& name, GLenum type, int32_t arraySize,
                         int32_t structIndex, ValueParameterFlags matrixFlags)
{
    // The branches are tried in order and the first that knows the type takes the uniform. A type
    // none of them knows adds nothing to the layout.
    GpuProgramParameters& params = r.params;
    if (const GLValueType* value = FindValueType(type))
    {
        params.AddVectorParam(name.c_str(), uniform.location, arraySize, value->baseType, value->dimension, uniform.block, structIndex,
                              r.names);
    }
    else if (const GLMatrixType* matrix = FindMatrixType(type))
    {
        params.AddValueParam(name.c_str(), uniform.location, arraySize, kShaderParamFloat, matrix->rows, matrix->columns, uniform.block,
                             structIndex, matrixFlags, r.names);
    }
    else if (type == kAtomicCounterType)
    {
        // The name must be longer than the ending itself, so that something is left to match a
        // block by: "Items_counter" waits for the storage block "Items". Other counters are left
        // out of the layout.
        if (r.compute && name.length() > 8 && std::strcmp(name.c_str() + name.length() - 8, "_counter") == 0)
        {
            name.resize(name.length() - 8);
            // For a counter, block is a counter buffer index, translated here into a bind point.
            // An index outside the list gives -1.
            const int32_t binding = uniform.block >= 0 && size_t(uniform.block) < params.atomicCounterBindings.size()
                                        ? params.atomicCounterBindings[size_t(uniform.block)]
                                        : -1;
            r.counters.push_back(PendingCounter{ShaderPropertyNameToID(name.c_str()), binding, uniform.location});
        }
    }
    else if (const int dimension = GetSamplerDimension(type); dimension >= 0)
    {
        // glUniform1i writes to the program in use, so this one must be current while it is
        // reflected.
        r.api.gl.glUniform1i(uniform.location, r.textureUnit);
        // The top bit marks a texture unit among the buffer parameters: unit 3 is stored as
        // 0x80000003. Storage blocks register bindings below 4096, so the two cannot be confused.
        if (dimension == kSamplerDimensionBuffer)
            params.AddBufferParam(name.c_str(), int32_t(uint32_t(r.textureUnit) | 0x80000000u), r.names, -1, -1);
        else
            params.AddTextureParam(name.c_str(), r.textureUnit, -1, type == kSampler2DMultisample ? 1 : 0,
                                   static_cast<TextureDimension>(dimension), r.names);
        // The list grows together with textureUnit, so entry j belongs to unit j. That holds only
        // if the list comes in empty, as it is appended to and not cleared here.
        if (r.table != nullptr)
            r.table->samplerIndices.push_back(index);
        ++r.textureUnit;
    }
    else if (const GLImageType* image = FindImageType(type))
    {
        // The unit is read and not assigned, because OpenGL ES takes an image's unit only from the
        // layout qualifier in the shader.
        GLint unit = 0;
        r.api.gl.glGetUniformiv(r.program, uniform.location, &unit);
        ImageParameterInfo info;
        info.name = ShaderPropertyNameToID(name.c_str());
        // Bit 30 marks an image over a buffer, so unit 2 is stored as 0x40000002.
        info.unit = image->buffer ? int32_t(uint32_t(unit) | 0x40000000u) : unit;
        params.images.push_back(info);
    }
}

// 3. One active uniform: where it lives, struct members, vectorized matrices and array names
// resolved, then into the layout. The driver's own "gl_" uniforms are skipped.
void ReflectActiveUniform(ProgramReflection& r, GLuint index)
{
    GLApi& api = r.api;
    ActiveUniform uniform;
    GLsizei length = 0;
    r.nameBuffer[0] = 0;
    api.gl.glGetActiveUniform(r.program, index, kNameBufferSize, &length, &uniform.size, &uniform.type, r.nameBuffer);
    r.nameBuffer[kNameBufferSize - 1] = 0;
    if (std::strncmp(r.nameBuffer, "gl_", 3) == 0)
        return;
    uniform.location = api.gl.glGetUniformLocation(r.program, r.nameBuffer);
    // A uniform inside a block has no location. Its byte offset takes the place of one, and the
    // block index tells the two meanings apart.
    if (uniform.location == -1 && r.uniformBuffers)
    {
        uniform.location = UniformProperty(api, r.program, index, kUniformOffset);
        uniform.block = UniformProperty(api, r.program, index, kUniformBlockIndex);
        // Atomic counters are in no uniform block, so their counter buffer index is asked for
        // separately and kept in the same field.
        if (uniform.block < 0 && r.compute)
            uniform.block = ResourceProperty(api, r.program, kUniformInterface, index, kAtomicCounterBufferIndex);
    }
    // Only real locations go into the map. The byte offsets of block members are numbers from the
    // same range and would overwrite them.
    if (r.table != nullptr && uniform.block == -1 && uniform.location != -1)
        r.indexOfLocation[uniform.location] = uint32_t(index);

    String name(r.nameBuffer, std::strlen(r.nameBuffer), kMemTempAlloc);
    int32_t structIndex = -1;
    bool isMember = false;
    if (!ReflectStructMember(api, r.program, r.params, r.nameBuffer, uniform.block, uniform.location, name, structIndex, r.contextId,
                             isMember))
        return;

    GLenum type = uniform.type;
    int32_t arraySize = uniform.size;
    ValueParameterFlags matrixFlags = kValueParamMatrix;
    // Struct members are exempt: their name has already been cut down to the part after the dot.
    if (!isMember && std::strncmp(name.c_str(), "hlslcc_mtx", 10) == 0)
    {
        if (!UnwrapVectorizedMatrix(r, name, type, arraySize))
            return;
        // The flag has to reach UniformCache::Upload, which must send such a matrix as vectors.
        matrixFlags = kValueParamMatrix | kValueParamVectorizedMatrix;
    }
    // Has to follow the unwrapping, which leaves the "[0]" on arrays of matrices and takes it off
    // single ones.
    if (!TrimArrayName(r, name, arraySize))
        return;
    AddReflectedUniform(r, index, uniform, name, type, arraySize, structIndex, matrixFlags);
}

// 4. Storage blocks, by bind point, each with the counter of its name; counters without a
// block last.
void ReflectStorageBlocks(ProgramReflection& r)
{
    GLApi& api = r.api;
    GLint blockCount = 0;
    api.gl.glGetProgramInterfaceiv(r.program, kShaderStorageBlockInterface, kActiveResources, &blockCount);
    // Indexed by bind point, which puts the blocks in binding order whatever order the driver
    // lists them in.
    dynamic_array<StorageSlot> slots(kMemTempAlloc);
    for (GLint i = 0; i < blockCount; ++i)
    {
        GLsizei length = 0;
        r.nameBuffer[0] = 0;
        api.gl.glGetProgramResourceName(r.program, kShaderStorageBlockInterface, GLuint(i), kNameBufferSize, &length, r.nameBuffer);
        r.nameBuffer[kNameBufferSize - 1] = 0;
        const GLint binding = ResourceProperty(api, r.program, kShaderStorageBlockInterface, GLuint(i), kBufferBinding);
        // Bindings are small in practice; one far outside the driver's range would make a
        // table of that size.
        if (binding < 0 || binding >= 4096)
            continue;
        // Growing fills the gap with unnamed slots: a first block at binding 3 creates slots 0 to
        // 3, of which only the last gets a name.
        if (size_t(binding) >= slots.size())
            slots.resize_initialized(size_t(binding) + 1, StorageSlot{});
        // If two blocks report the same binding, the later one takes over the slot.
        StorageSlot& slot = slots[size_t(binding)];
        slot.name = String(r.nameBuffer, std::strlen(r.nameBuffer), kMemTempAlloc);
        slot.named = true;
        slot.binding = binding;
        // A binding of -1 stands until a counter of the block's name is found, and remains for a
        // block without one.
        slot.counterBinding = -1;
        slot.counterOffset = 0;
        const int32_t id = ShaderPropertyNameToID(r.nameBuffer);
        for (size_t c = 0; c < r.counters.size(); ++c)
            if (r.counters[c].name == id)
            {
                slot.counterBinding = r.counters[c].binding;
                slot.counterOffset = r.counters[c].offset;
                // Taking the counter out leaves only unpaired ones for the last loop. The search
                // must end right after, since erasing shifts the entries behind it.
                r.counters.erase(r.counters.begin() + c);
                break;
            }
    }
    for (const StorageSlot& slot : slots)
    {
        if (slot.named)
            r.params.AddBufferParam(slot.name.c_str(), slot.binding, r.names, slot.counterBinding, slot.counterOffset);
        else
        {
            // A bind point without a block still takes an entry in the list, recognisable by the
            // name -1.
            BufferParameterInfo empty;
            empty.name = -1;
            empty.index = 0;
            r.params.buffers.push_back(empty);
        }
    }
    for (const PendingCounter& counter : r.counters)
    {
        // Index -1 says there is no storage block behind this entry; only the counter's binding
        // and offset mean anything.
        BufferParameterInfo unpaired;
        unpaired.name = counter.name;
        unpaired.index = -1;
        unpaired.counterBinding = counter.binding;
        unpaired.counterOffset = counter.offset;
        r.params.buffers.push_back(unpaired);
    }
}

// 6. Active-uniform indices by location, for later variants.
void FillUniformIndexTable(const ProgramReflection& r)
{
    const auto indexOf = [&r](GLint location) -> uint32_t {
        const auto it = r.indexOfLocation.find(location);
        return it == r.indexOfLocation.end() ? 0u : it->second;
    };
    const GpuProgramParameters& params = r.params;
    UniformIndexTable& table = *r.table;
    // Entry k belongs to params.values[k] as the list stands after Finalize, so the table must be
    // filled after that call and the values not reordered later.
    table.valueIndices.resize_initialized(params.values.size(), 0u);
    for (size_t k = 0; k < params.values.size(); ++k)
        table.valueIndices[k] = indexOf(params.values[k].index);
    // A built-in matrix the program does not use stays at -1, which RemapUniformLocations skips.
    for (int k = 0; k < kBuiltinMatrixParamCount; ++k)
        table.builtinIndices[k] = params.builtinMatrices[k].index >= 0 ? int32_t(indexOf(params.builtinMatrices[k].index)) : -1;
}
} // namespace

void ReflectProgramParameters(GLApi& api, GLuint program, GpuProgramParameters& params, UsedPropertyNames* names, UniformIndexTable* table,
                              int32_t contextId)
{
    ProgramReflection reflection(api, program, params, names, table, contextId);
    if (reflection.uniformBuffers)
        ReflectUniformBlocks(reflection);
    if (reflection.compute)
        ReflectAtomicCounterBuffers(reflection);
    GLint uniformCount = 0;
    api.gl.glGetProgramiv(program, kActiveUniforms, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
        ReflectActiveUniform(reflection, GLuint(i));
    // Must wait until the loop above has seen all uniforms, as only then is the list of counters
    // complete.
    if (reflection.compute)
        ReflectStorageBlocks(reflection);
    // 5.
    params.Finalize();
    if (table != nullptr)
        FillUniformIndexTable(reflection);
}

// Gives program, a variant of reference, the locations for a layout reflected from reference. The
// indices in the table mean something in reference alone, so the name is what links the two
// programs. The sampler units are set with glUniform1i, so program must be the one in use.
void RemapUniformLocations(GLApi& api, GLuint program, GLuint reference, const UniformIndexTable& table, GLSLLocationArray& locations)
{
    char nameBuffer[kNameBufferSize];
    // Reads the name at the index in reference and looks it up in program. A uniform the variant
    // lacks gives -1, and GL silently ignores uploads to that location.
    const auto locationOf = [&](uint32_t index) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        nameBuffer[0] = 0;
        api.gl.glGetActiveUniform(reference, index, kNameBufferSize, &length, &size, &type, nameBuffer);
        nameBuffer[kNameBufferSize - 1] = 0;
        return api.gl.glGetUniformLocation(program, nameBuffer);
    };
    // Block bindings are state of each program, so the block-to-own-index rule of
    // ReflectUniformBlocks has to be set up again here.
    if (api.GetGLCapabilities().hasUniformBuffers)
    {
        GLint blockCount = 0;
        api.gl.glGetProgramiv(program, kActiveUniformBlocks, &blockCount);
        for (GLint i = 0; i < blockCount; ++i)
            api.gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
    }
    locations.values.resize_initialized(table.valueIndices.size(), -1);
    for (size_t k = 0; k < table.valueIndices.size(); ++k)
        locations.values[k] = locationOf(table.valueIndices[k]);
    // Built-ins absent from the table are not written, so their entries in locations keep what
    // they held before.
    for (int k = 0; k < kBuiltinMatrixParamCount; ++k)
        if (table.builtinIndices[k] != -1)
            locations.builtins[k] = locationOf(uint32_t(table.builtinIndices[k]));
    // The position in the list is the texture unit, the same one the reflection gave this sampler.
    for (size_t j = 0; j < table.samplerIndices.size(); ++j)
        api.gl.glUniform1i(locationOf(table.samplerIndices[j]), GLint(j));
}

// Lays the values out one after the other without padding, as the glUniform array calls read them.
// A 4x4 matrix followed by an array of two 3-vectors gives offsets 0 and 16 and 22 words in total.
// The value order must match the one given to Upload, which pairs entries by position.
void UniformCache::Init(const dynamic_array<ValueParameterInfo>& values, GLSLLocationArray& locations)
{
    m_Entries.resize_initialized(values.size(), Entry{});
    locations.values.resize_initialized(values.size(), -1);
    uint32_t offset = 0;
    for (size_t k = 0; k < values.size(); ++k)
    {
        const ValueParameterInfo& value = values[k];
        m_Entries[k] = Entry{value.name, offset, 0};
        locations.values[k] = value.index;
        // An array size of 0 is a single value and still needs room for one element.
        offset += uint32_t(std::max(value.arraySize, 1)) * value.rows * value.columns;
    }
    // Emptied first so that the resize sets each word to kUnsetWord, including those the old
    // layout had in use.
    m_Values.clear();
    m_Values.resize_initialized(offset, kUnsetWord);
    m_NewestStamp = 0;
    ++m_ChangeCount;
    // Offsets resolved before this point are void, and the new serial is how their holders can
    // tell.
    ++m_LayoutSerial;
}

void UniformCache::Upload(GLApi& api, uint64_t since, const dynamic_array<ValueParameterInfo>& values, const GLSLLocationArray& locations,
                          BuiltinMatrixValues* builtins)
{
    // If even the newest stamp is older than since, no entry can qualify and the loop is spared. A
    // stamp equal to since counts as changed: with since at 5, stamp 5 is sent and stamp 4 is not.
    if (m_NewestStamp < since)
        return;
    const GLFunctions& gl = api.gl;
    // The three lists are walked in parallel, so the shortest one sets the limit.
    const size_t count = std::min({values.size(), m_Entries.size(), locations.values.size()});
    for (size_t k = 0; k < count; ++k)
    {
        const Entry& entry = m_Entries[k];
        if (entry.stamp < since)
            continue;
        const ValueParameterInfo& value = values[k];
        const GLint location = locations.values[k];
        const GLsizei elements = std::max(value.arraySize, 1);
        const uint32_t* data = m_Values.data() + entry.offset;
        const GLfloat* floats = reinterpret_cast<const GLfloat*>(data);
        // A built-in matrix that is also a value (view, projection and their products) shares
        // its location: the per-draw upload then knows what the value left there.
        if (builtins != nullptr)
            for (int slot = 0; slot < kBuiltinMatrixParamCount; ++slot)
            {
                if (locations.builtins[slot] != location)
                    continue;
                // Only a single 4x4 matrix can be remembered for a built-in. Any other shape has
                // just replaced what was at that location, so the slot's known bit is cleared and
                // the remembered matrix no longer counts.
                if (value.rows == 4 && value.columns == 4 && elements == 1)
                    builtins->Store(slot, floats);
                else
                    builtins->known &= ~(1u << slot);
            }
        if (value.rows == 1)
        {
            const int columns = value.columns;
            if (value.valueType == kShaderParamFloat)
            {
                using Setter = void (*)(GLint, GLsizei, const GLfloat*);
                // Indexed by columns minus one, so a 3-column value goes to glUniform3fv. The
                // range check below keeps a column count outside 1 to 4 from reading past the
                // array.
                const Setter setters[4] = {gl.glUniform1fv, gl.glUniform2fv, gl.glUniform3fv, gl.glUniform4fv};
                if (columns >= 1 && columns <= 4)
                    setters[columns - 1](location, elements, floats);
            }
            else if (value.valueType == kShaderParamUInt)
            {
                using Setter = void (*)(GLint, GLsizei, const GLuint*);
                const Setter setters[4] = {gl.glUniform1uiv, gl.glUniform2uiv, gl.glUniform3uiv, gl.glUniform4uiv};
                if (columns >= 1 && columns <= 4)
                    setters[columns - 1](location, elements, data);
            }
            else
            {
                using Setter = void (*)(GLint, GLsizei, const GLint*);
                // Bools come this way as well as ints, since GL accepts the integer setters for
                // bool uniforms.
                const Setter setters[4] = {gl.glUniform1iv, gl.glUniform2iv, gl.glUniform3iv, gl.glUniform4iv};
                if (columns >= 1 && columns <= 4)
                    setters[columns - 1](location, elements, reinterpret_cast<const GLint*>(data));
            }
        }
        else if (value.rows == 4 && value.columns == 4)
        {
            // The shader declares this matrix as a vec4 array, for which GL rejects the matrix
            // call. The count is then in vectors: two matrices are sent as 8.
            if ((value.flags & kValueParamVectorizedMatrix) != 0)
                gl.glUniform4fv(location, elements * 4, floats);
            else
                gl.glUniformMatrix4fv(location, elements, 0, floats);
        }
        else if (value.rows == 3 && value.columns == 3 && (value.flags & kValueParamVectorizedMatrix) == 0)
        {
            // The cache holds what the parameter walk stores for a 3x3 matrix: nine floats.
            gl.glUniformMatrix3fv(location, elements, 0, floats);
        }
    }
}
} // namespace morix
