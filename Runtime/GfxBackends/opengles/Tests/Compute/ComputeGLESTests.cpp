// ComputeGLES over recording entry points, without a driver: which uniform setter a parameter
// takes and with what count, the element-count messages, the random-write table and the
// counter-slot limit. What the kernels compute is checked on llvmpipe (ComputeGLTests.cpp).
#include "Runtime/GfxBackends/opengles/Compute/ComputeGLES.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The compute code runs here on a GLApi whose entry points are plain functions that note their
// arguments in g_Calls or do nothing. The fixture empties that list, installs the functions and
// then initialises ComputeGLES; a test calls SetUniform and reads back which setter ran, with what
// location, count and first value. Messages are caught by a LogCapture that lives for one case.
// The random-write and counter tests look at the object's own state instead of recorded calls.
struct SetterCall
{
    std::string setter;
    GLint location;
    GLsizei count;
    // The first value's bits, whatever its type.
    uint32_t first;
};
// Copies the first four bytes, so float, int and unsigned values compare as one type; 2.5f becomes
// 0x40200000. A copy, because reading a float through an integer pointer is undefined.
uint32_t Bits(const void* value)
{
    uint32_t word;
    std::memcpy(&word, value, 4);
    return word;
}
// Global because GL entry points are bare function pointers with no place for a context. It keeps
// growing until cleared, so a test that makes several calls clears it between them.
std::vector<SetterCall> g_Calls;

// The function's name is also the recorded string, so the expected setters in the tests are
// spelled like the GL functions. The program argument is dropped and so is not checked.
#define MORIX_VECTOR_FAKE(name, type)                                                                                                      \
    void Fake_##name(GLuint, GLint location, GLsizei count, const type* values)                                                            \
    {                                                                                                                                      \
        g_Calls.push_back({#name, location, count, Bits(values)});                                                                         \
    }
// Transpose must be 0: the matrix reaches GL in the column order it takes by default.
#define MORIX_MATRIX_FAKE(name)                                                                                                            \
    void Fake_##name(GLuint, GLint location, GLsizei count, GLboolean transpose, const GLfloat* values)                                    \
    {                                                                                                                                      \
        EXPECT_EQ(transpose, 0);                                                                                                           \
        g_Calls.push_back({#name, location, count, Bits(values)});                                                                         \
    }
// Float, int and unsigned vectors of one to four components, then the nine matrix shapes from 2x2
// to 4x4. A name added here also has to be installed in SetUp, or its calls are not recorded.
MORIX_VECTOR_FAKE(glProgramUniform1fv, GLfloat)
MORIX_VECTOR_FAKE(glProgramUniform2fv, GLfloat)
MORIX_VECTOR_FAKE(glProgramUniform3fv, GLfloat)
MORIX_VECTOR_FAKE(glProgramUniform4fv, GLfloat)
MORIX_VECTOR_FAKE(glProgramUniform1iv, GLint)
MORIX_VECTOR_FAKE(glProgramUniform2iv, GLint)
MORIX_VECTOR_FAKE(glProgramUniform3iv, GLint)
MORIX_VECTOR_FAKE(glProgramUniform4iv, GLint)
MORIX_VECTOR_FAKE(glProgramUniform1uiv, GLuint)
MORIX_VECTOR_FAKE(glProgramUniform2uiv, GLuint)
MORIX_VECTOR_FAKE(glProgramUniform3uiv, GLuint)
MORIX_VECTOR_FAKE(glProgramUniform4uiv, GLuint)
MORIX_MATRIX_FAKE(glProgramUniformMatrix2fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix2x3fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix2x4fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix3x2fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix3fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix3x4fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix4x2fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix4x3fv)
MORIX_MATRIX_FAKE(glProgramUniformMatrix4fv)
#undef MORIX_VECTOR_FAKE
#undef MORIX_MATRIX_FAKE

void IgnoreBufferBase(GLenum, GLuint, GLuint) {}
void IgnoreBarrier(GLbitfield) {}

class ComputeGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives the fixture, so calls from an earlier test would otherwise be counted
        // in this one.
        g_Calls.clear();
        // No context is there to be asked what it supports, so the two capabilities are stated by
        // hand, before Init.
        m_Caps.shaderCaps = kShaderRequireCompute | kShaderRequireRandomWrite;
        GLFunctions& gl = m_Api.gl;
// Takes the same name for the GLFunctions member and the fake, so a setter cannot be wired to
// another one's recorder.
#define MORIX_INSTALL(name) gl.name = &Fake_##name;
        MORIX_INSTALL(glProgramUniform1fv)
        MORIX_INSTALL(glProgramUniform2fv)
        MORIX_INSTALL(glProgramUniform3fv)
        MORIX_INSTALL(glProgramUniform4fv)
        MORIX_INSTALL(glProgramUniform1iv)
        MORIX_INSTALL(glProgramUniform2iv)
        MORIX_INSTALL(glProgramUniform3iv)
        MORIX_INSTALL(glProgramUniform4iv)
        MORIX_INSTALL(glProgramUniform1uiv)
        MORIX_INSTALL(glProgramUniform2uiv)
        MORIX_INSTALL(glProgramUniform3uiv)
        MORIX_INSTALL(glProgramUniform4uiv)
        MORIX_INSTALL(glProgramUniformMatrix2fv)
        MORIX_INSTALL(glProgramUniformMatrix2x3fv)
        MORIX_INSTALL(glProgramUniformMatrix2x4fv)
        MORIX_INSTALL(glProgramUniformMatrix3x2fv)
        MORIX_INSTALL(glProgramUniformMatrix3fv)
        MORIX_INSTALL(glProgramUniformMatrix3x4fv)
        MORIX_INSTALL(glProgramUniformMatrix4x2fv)
        MORIX_INSTALL(glProgramUniformMatrix4x3fv)
        MORIX_INSTALL(glProgramUniformMatrix4fv)
#undef MORIX_INSTALL
        gl.glBindBufferBase = &IgnoreBufferBase;
        // Neither this nor the buffer binding is recorded; they are there so that a call to them
        // does not need a driver.
        gl.glMemoryBarrier = &IgnoreBarrier;
        m_State.api = &m_Api;
        m_Compute.Init();
    }

    // The uniform location travels in the parameter's offset field, which is why the tests expect
    // the number passed here as the recorded location.
    static ComputeShaderParam Param(int type, int location, int arraySize, int rows, int columns)
    {
        ComputeShaderParam param;
        param.type = type;
        param.offset = location;
        param.arraySize = arraySize;
        param.rowCount = rows;
        param.colCount = columns;
        return param;
    }

    GraphicsCapabilities m_Caps;
    GraphicsCapabilitiesGL m_GLCaps;
    // The order of these members matters: the API is given the addresses of both capability
    // structs, and ComputeGLES is built from the API, the state and the device, so each has to be
    // declared before what uses it.
    GLApi m_Api{&m_Caps, &m_GLCaps};
    DeviceStateGLES m_State;
    NullGfxDevice m_Device;
    ComputeGLES m_Compute{m_Api, m_State, m_Device};
    ComputeProgramGLES m_Program{7};
};

// One parameter shape and the call it must lead to. bytes is the exact size of the value, 4 x rows
// x columns x the array size, with an array size of 0 taken as 1: three float2 make 4 x 1 x 2 x 3
// = 24.
struct SetterCase
{
    int type, arraySize, rows, columns;
    size_t bytes;
    const char* setter;
    GLsizei count;
};

TEST_F(ComputeGLESTest, EachParameterShapeTakesItsSetterWithTheArraySizeAsCount)
{
    // Large enough for the biggest case, 72 bytes. The first value is not zero, so a match of its
    // bits shows that the caller's data reached the setter.
    const float values[64] = {2.5f};
    // A shape with one row or one column is a vector, whose length is the other number; with two
    // or more of both it is a matrix. GL names the columns first, so 2 rows by 3 columns takes
    // Matrix3x2. Types 2 and 5 both go to the unsigned setters, and array sizes 0 and 1 both give
    // a count of 1.
    const SetterCase cases[] = {
        {0, 0, 1, 1, 4, "glProgramUniform1fv", 1},
        // Vectors as reflection gives them (one row, n columns) and as one column of n rows.
        {0, 0, 1, 4, 16, "glProgramUniform4fv", 1},
        {0, 0, 1, 3, 12, "glProgramUniform3fv", 1},
        {0, 0, 2, 1, 8, "glProgramUniform2fv", 1},
        {0, 1, 4, 1, 16, "glProgramUniform4fv", 1},
        {0, 3, 1, 2, 24, "glProgramUniform2fv", 3},
        {1, 0, 1, 1, 4, "glProgramUniform1iv", 1},
        {1, 2, 1, 4, 32, "glProgramUniform4iv", 2},
        {5, 0, 1, 3, 12, "glProgramUniform3uiv", 1},
        {2, 0, 1, 2, 8, "glProgramUniform2uiv", 1},
        // Matrices by [columns - 2][rows - 2].
        {0, 0, 4, 4, 64, "glProgramUniformMatrix4fv", 1},
        {0, 0, 2, 3, 24, "glProgramUniformMatrix3x2fv", 1},
        {0, 0, 3, 2, 24, "glProgramUniformMatrix2x3fv", 1},
        {0, 0, 2, 2, 16, "glProgramUniformMatrix2fv", 1},
        {0, 0, 4, 2, 32, "glProgramUniformMatrix2x4fv", 1},
        {0, 0, 3, 4, 48, "glProgramUniformMatrix4x3fv", 1},
        {0, 2, 3, 3, 72, "glProgramUniformMatrix3fv", 2},
    };
    for (const SetterCase& c : cases)
    {
        g_Calls.clear();
        // Made anew for each case, so that the check for an empty log speaks of this call alone.
        test::LogCapture log;
        m_Compute.SetUniform(&m_Program, Param(c.type, 11, c.arraySize, c.rows, c.columns), c.bytes, values);
        // Has to stop the test on failure, because the lines below read the first element.
        ASSERT_EQ(g_Calls.size(), 1u) << c.setter;
        EXPECT_EQ(g_Calls[0].setter, c.setter);
        EXPECT_EQ(g_Calls[0].location, 11);
        EXPECT_EQ(g_Calls[0].count, c.count) << c.setter;
        EXPECT_EQ(g_Calls[0].first, Bits(&values[0]));
        EXPECT_TRUE(log.Records().empty()) << c.setter << ": " << (log.Records().empty() ? "" : log.Records()[0].message);
    }
}

TEST_F(ComputeGLESTest, MoreBytesThanExpectedWarnAndSetFewerLogAnErrorAndSetNothing)
{
    const float values[8] = {1, 2, 3, 4, 5};
    {
        test::LogCapture log;
        // 20 bytes are 20 / 4 = 5 elements, while one row of four columns takes 4. The call still
        // goes out, with the parameter's own count of 1 and not one worked out from the bytes.
        m_Compute.SetUniform(&m_Program, Param(0, 3, 1, 1, 4), 20, values);
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].setter, "glProgramUniform4fv");
        EXPECT_EQ(g_Calls[0].count, 1);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message,
                  "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is being discarded.");
        EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    }
    g_Calls.clear();
    {
        test::LogCapture log;
        // 12 / 4 = 3 elements are too few for the 4 expected. A short value is refused whole, so
        // the uniform keeps what it had.
        m_Compute.SetUniform(&m_Program, Param(0, 3, 1, 1, 4), 12, values);
        EXPECT_TRUE(g_Calls.empty());
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message,
                  "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.");
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
    }
    // An array of two float2 wants four elements.
    g_Calls.clear();
    {
        test::LogCapture log;
        // 2 x 1 x 2 = 4 elements are expected and 12 / 4 = 3 given. The first float2 is complete,
        // yet it is not set on its own.
        m_Compute.SetUniform(&m_Program, Param(0, 3, 2, 1, 2), 12, values);
        EXPECT_TRUE(g_Calls.empty());
        EXPECT_TRUE(log.Contains("with 3 elements whereas 4 were expected"));
    }
}

TEST_F(ComputeGLESTest, RandomWriteSlotsZeroToSevenHoldATextureOrABuffer)
{
    EXPECT_FALSE(m_Compute.HasRandomWriteTargets());
    // The first index past the last slot, one below zero and one far out. Both setters must refuse
    // each of them, hence two messages, and neither may leave a target behind.
    for (int index : {8, -1, 100})
    {
        test::LogCapture log;
        m_Compute.SetRandomWriteTargetBuffer(index, 5);
        m_Compute.SetRandomWriteTargetTexture(index, 6);
        EXPECT_FALSE(m_Compute.HasRandomWriteTargets()) << index;
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{"Random write target index out of bounds", "Random write target index out of bounds"}));
    }
    // Slots 7 and 0 are the two ends of the table, tried with a buffer and with a texture; the
    // clear between them makes the second result independent of the first.
    m_Compute.SetRandomWriteTargetBuffer(7, 5);
    EXPECT_TRUE(m_Compute.HasRandomWriteTargets());
    m_Compute.ClearRandomWriteTargets();
    EXPECT_FALSE(m_Compute.HasRandomWriteTargets());
    m_Compute.SetRandomWriteTargetTexture(0, 6);
    EXPECT_TRUE(m_Compute.HasRandomWriteTargets());
}

TEST_F(ComputeGLESTest, ACounterBeyondTheLastSlotIsRefused)
{
    BufferGLES buffer;
    buffer.desc.target = 0x10; // append
    // The number the buffer is found under: FindBuffer and BindComputeBuffer below take the same
    // 41.
    buffer.desc.reserved = 41;
    // The buffer is a bare description without GL storage, so no GL buffer has to exist for it.
    buffer.hasStorage = false;
    // Registers the buffer and gives it its compute part, which the counter slot below is read
    // from.
    m_Compute.OnBufferCreated(buffer);
    ASSERT_NE(buffer.compute, nullptr);
    EXPECT_EQ(m_Compute.FindBuffer(41), &buffer);
    // Two offsets beyond the slots and a negative one, so the check has to cover both ends of the
    // range.
    for (int32_t offset : {1024, 4096, -4})
    {
        test::LogCapture log;
        m_Compute.BindComputeBuffer(41, 0, PackComputeBufferCounter({0, offset}), true, false);
        EXPECT_EQ(log.Records().size(), 1u) << offset;
        EXPECT_TRUE(log.Contains("counter slots")) << offset;
        EXPECT_EQ(m_Compute.GetCounterBuffer(), nullptr) << "nothing was bound";
        // -1 stands for no slot: a refused bind must leave the buffer as it was, as well as the
        // table.
        EXPECT_EQ(buffer.compute->counterSlot, -1);
    }
    // The buffer is a local while ComputeGLES belongs to the fixture and lives longer, so it has
    // to be taken out here or the lookup would keep a pointer to a dead object.
    m_Compute.OnBufferDestroyed(buffer);
    EXPECT_EQ(buffer.compute, nullptr);
    EXPECT_EQ(m_Compute.FindBuffer(41), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
