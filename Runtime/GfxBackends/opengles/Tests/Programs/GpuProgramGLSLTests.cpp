// GLSL programs made by the OpenGL device from hand-written combined texts of each family,
// linked by the driver at the program's level and reflected: the layouts are checked against
// tables written from the texts.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLDeviceTest;

// One row of the hand-written table: the fields are compared one by one with the reflected
// parameter of the same name. An arraySize of 0 marks a value that is not an array, while "_Pair"
// with 2 and "_Offsets" with 3 are arrays.
struct ExpectedValue
{
    const char* name;
    int32_t arraySize;
    int32_t valueType;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;
};

// Counts captured messages that contain the text anywhere. A message adds one at most, even when
// the text occurs in it twice.
int CountMessages(const test::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class GpuProgramGLSLTest : public GLDeviceTest
{
protected:
    // False on ES 2.0 alone. It decides where the tests look for instanced data: in a uniform
    // block where blocks exist, otherwise in the plain uniform array "_InstanceShift".
    bool HasBlocks() { return !(Level().es && Level().major == 2); }
};

TEST_F(GpuProgramGLSLTest, FixtureReflectsIntoTheHandWrittenLayout)
{
    GpuProgramParameters params;
    int32_t mask = 0;
    GpuProgramGLSL* program = MakeProgram(test::ProgramFixtureFor(Level()), params, &mask);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetStageKind(), 6);
    // One position name: channel 0.
    EXPECT_EQ(mask, 1);

    std::vector<ExpectedValue> expected = {
        {"morix_MatrixVP", 0, kShaderParamFloat, 4, 4, kValueParamMatrix | kValueParamVectorizedMatrix},
        // Seven columns read of eight: the array keeps its second matrix.
        {"_Pair", 2, kShaderParamFloat, 4, 4, kValueParamMatrix | kValueParamVectorizedMatrix},
        {"_Tint3", 0, kShaderParamFloat, 3, 3, kValueParamMatrix},
        {"_Mode", 0, kShaderParamInt, 1, 1, 0},
        {"_Offsets", 3, kShaderParamFloat, 1, 1, 0},
        {"_Color", 0, kShaderParamFloat, 1, 4, 0},
    };
    // Without blocks the instanced data is an ordinary uniform array, so it shows up among the
    // loose values and the table grows from six rows to seven.
    if (!HasBlocks())
        expected.push_back({"_InstanceShift", 2, kShaderParamFloat, 1, 4, 0});
    // Equal sizes, together with finding each distinct name below, show that no unexpected value
    // was reflected. The order of the values is left free.
    ASSERT_EQ(params.values.size(), expected.size());
    for (const ExpectedValue& value : expected)
    {
        // A missing name gives a negative index, so the assertion has to come before the index is
        // used on the vector.
        const int index = test::FindValue(params.values, value.name);
        ASSERT_GE(index, 0) << value.name;
        const ValueParameterInfo& info = params.values[size_t(index)];
        EXPECT_EQ(info.arraySize, value.arraySize) << value.name;
        EXPECT_EQ(info.valueType, value.valueType) << value.name;
        // The casts make a failure print numbers: gtest streams a uint8_t as a character.
        EXPECT_EQ(int(info.rows), int(value.rows)) << value.name;
        EXPECT_EQ(int(info.columns), int(value.columns)) << value.name;
        EXPECT_EQ(int(info.flags), int(value.flags)) << value.name;
        EXPECT_GE(info.index, 0) << value.name;
    }
    // The object-to-world matrix lives only in its slot; the view-projection also as a value.
    EXPECT_GE(params.builtinMatrices[kBuiltinMatrixObjectToWorld].index, 0);
    EXPECT_TRUE(params.builtinMatrices[kBuiltinMatrixObjectToWorld].vectorized);
    EXPECT_GE(params.builtinMatrices[kBuiltinMatrixViewProj].index, 0);
    // -1 is the index of a built-in slot that got no matrix from this program.
    EXPECT_EQ(params.builtinMatrices[kBuiltinMatrixView].index, -1);

    // Two samplers on units 0 and 1, each set to its unit in the program.
    ASSERT_EQ(params.textures.size(), 2u);
    // The two names must differ for the lookup below to work, since it takes a texture that is not
    // "_MainTex" for "_DetailTex".
    EXPECT_NE(params.textures[0].name, params.textures[1].name);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(params.textures[i].index, int32_t(i));
        EXPECT_EQ(params.textures[i].dimension, 2);
        const char* name = params.textures[i].name == ShaderPropertyNameToID("_MainTex") ? "_MainTex" : "_DetailTex";
        // Starts at a value no unit has: if the location is not found, the query writes nothing
        // and the comparison with 0 or 1 fails.
        GLint unit = -1;
        Api().gl.glGetUniformiv(program->GetCurrentProgram(), Api().gl.glGetUniformLocation(program->GetCurrentProgram(), name), &unit);
        EXPECT_EQ(unit, GLint(i)) << name;
    }

    // The rest of the test is about uniform blocks. Without them the only thing left to check is
    // that none was reflected.
    if (!HasBlocks())
    {
        EXPECT_TRUE(params.constantBuffers.empty());
        return;
    }
    ASSERT_EQ(params.constantBuffers.size(), 2u);
    const ConstantBufferInfo* instancing = nullptr;
    const ConstantBufferInfo* globals = nullptr;
    // Looked up by name, so the test does not depend on the order in which the blocks are listed.
    // The pointers go into the vector itself, which must not change while they are used.
    for (const ConstantBufferInfo& buffer : params.constantBuffers)
    {
        if (buffer.name == ShaderPropertyNameToID("MorixInstancing_PerDraw0"))
            instancing = &buffer;
        if (buffer.name == ShaderPropertyNameToID("GlobalsBlock"))
            globals = &buffer;
    }
    ASSERT_NE(instancing, nullptr);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(instancing->kind, kConstantBufferInstancing);
    EXPECT_EQ(globals->kind, kConstantBufferOrdinary);
    // std140: two structs of two vec4s; a vec4 and a float rounded to 32 bytes.
    EXPECT_EQ(instancing->size, 64);
    EXPECT_EQ(globals->size, 32);
    // The bind point is the block's own position in the list, worked out here as the distance of
    // its pointer from the start of the vector.
    EXPECT_EQ(instancing->bindPoint, int32_t(instancing - params.constantBuffers.data()));
    ASSERT_EQ(globals->values.size(), 2u);
    const int color = test::FindValue(globals->values, "_BlockColor"), scale = test::FindValue(globals->values, "_BlockScale");
    ASSERT_GE(color, 0);
    ASSERT_GE(scale, 0);
    // The vec4 fills bytes 0 to 15, so the float after it starts at 16.
    EXPECT_EQ(globals->values[size_t(color)].index, 0);
    EXPECT_EQ(globals->values[size_t(scale)].index, 16);
    ASSERT_EQ(instancing->structs.size(), 1u);
    const StructParameterInfo& instances = instancing->structs[0];
    EXPECT_EQ(instances.name, ShaderPropertyNameToID("morix_Instances"));
    EXPECT_EQ(instances.index, 0);
    // The size is also the step from one element to the next: element 1 starts at byte 32, and two
    // elements fill the 64 bytes of the block.
    EXPECT_EQ(instances.structSize, 32);
    EXPECT_EQ(instances.arraySize, 2);
    ASSERT_EQ(instances.members.size(), 2u);
    // Members may come in either order. Their offsets count from the start of one element, not of
    // the block, so "shift" is at 16 whichever element it was read from.
    for (const StructMemberInfo& member : instances.members)
    {
        if (member.name == ShaderPropertyNameToID("tint"))
            EXPECT_EQ(member.index, 0);
        else
        {
            EXPECT_EQ(member.name, ShaderPropertyNameToID("shift"));
            EXPECT_EQ(member.index, 16);
        }
    }
    // The device's constant-buffer set has an entry for each block.
    EXPECT_GE(m_Device->GetConstantBuffers().Find(ConstantBufferSetGLES::MakeId(64, instancing->name)), 0);
    // An id is made from size and name together, so a block reflected with a wrong size would not
    // be found under it.
    EXPECT_GE(m_Device->GetConstantBuffers().Find(ConstantBufferSetGLES::MakeId(32, globals->name)), 0);
}

TEST_F(GpuProgramGLSLTest, StructMembersAreIgnoredWithAWarningWhereInstancingIsNot)
{
    if (!HasBlocks())
        GTEST_SKIP() << "ES 2.0 has no uniform blocks";
    // The lambda captures nothing and can read the flag only because it is static. The hooks are
    // static too, because their address is handed over and has to outlive this scope.
    static bool s_Supported = true;
    static const InstancingSupportHooks kHooks{[] { return s_Supported; }};
    SetInstancingSupportHooks(&kHooks);
    struct Case
    {
        bool supported;
        size_t structs;
        int warnings;
    };
    // Without instancing the struct list is empty and at least two warnings appear; with it one
    // struct is listed and no warning is allowed.
    for (const Case& c : {Case{false, 0, 2}, Case{true, 1, 0}})
    {
        // Has to be set before the program is made, because the struct members are kept or ignored
        // while it is being reflected. The log capture is new in each round, so warnings of the
        // first case cannot count in the second.
        s_Supported = c.supported;
        test::LogCapture log;
        GpuProgramParameters params;
        ASSERT_NE(MakeProgram(test::ProgramFixtureFor(Level()), params), nullptr);
        const ConstantBufferInfo* instancing = nullptr;
        for (const ConstantBufferInfo& buffer : params.constantBuffers)
            if (buffer.name == ShaderPropertyNameToID("MorixInstancing_PerDraw0"))
                instancing = &buffer;
        // The block is listed in both cases; only its structs depend on instancing support.
        ASSERT_NE(instancing, nullptr);
        EXPECT_EQ(instancing->structs.size(), c.structs) << c.supported;
        // One warning per member the driver lists (tint and shift of element 0; element 1 too
        // when the driver lists it).
        EXPECT_GE(CountMessages(log, "GLSL: ignoring struct parameter 'morix_Instances[0]."), c.warnings) << c.supported;
        // The check above is "at least", which holds for any count when 0 is expected. This one
        // makes sure that the supported case is really silent.
        if (c.supported)
            EXPECT_EQ(CountMessages(log, "GLSL: ignoring struct parameter"), 0);
    }
    SetInstancingSupportHooks(nullptr);
}

// The array size the new program's driver reports for the instanced data.
GLint InstancedArraySize(GLApi& api, GLuint program, bool blocks)
{
    // One element takes 32 bytes, so the block's byte size gives the count: 64 / 32 = 2 for the
    // base program and 512 / 32 = 16 for the larger variant. If the block is not found, the size
    // stays 0 and so does the result.
    if (blocks)
    {
        const GLuint block = api.gl.glGetUniformBlockIndex(program, "MorixInstancing_PerDraw0");
        GLint size = 0;
        api.gl.glGetActiveUniformBlockiv(program, block, 0x8A40, &size);
        return size / 32;
    }
    GLint count = 0;
    api.gl.glGetProgramiv(program, 0x8B86, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        api.gl.glGetActiveUniform(program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        // Compares just the 14 characters of "_InstanceShift", because a driver may list an array
        // with "[0]" after its name.
        if (std::strncmp(name, "_InstanceShift", 14) == 0)
            return size;
    }
    // 0 means that the array is not among the active uniforms. It equals neither of the sizes the
    // tests expect, so the caller's check fails.
    return 0;
}

TEST_F(GpuProgramGLSLTest, InstancingVariantsAreLinkedOncePerSize)
{
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeProgram(test::ProgramFixtureFor(Level()), params);
    ASSERT_NE(program, nullptr);
    // The steps below ask for a variant of another size, so the program must still have its stage
    // texts.
    ASSERT_TRUE(program->KeepsStageTexts());
    EXPECT_EQ(InstancedArraySize(Api(), program->GetCurrentProgram(), HasBlocks()), 2);
    // The base variant is current: size 0 changes nothing.
    EXPECT_FALSE(program->SelectInstancingVariant(0));
    // The result tells whether the current program changed: true here for a new size, false below
    // when 16 is asked for again, and true when going back to 0.
    EXPECT_TRUE(program->SelectInstancingVariant(16));
    ASSERT_EQ(program->GetVariantCount(), 2u);
    EXPECT_EQ(program->GetCurrentVariant().instancingArraySize, 16);
    // Kept for the last check, where coming back to size 16 must give this same GL program and not
    // a newly linked one.
    const GLuint variant = program->GetCurrentProgram();
    EXPECT_NE(variant, program->GetVariant(0).program);
    EXPECT_EQ(InstancedArraySize(Api(), variant, HasBlocks()), 16);
    // The new variant found its uniforms by name.
    const int color = test::FindValue(params.values, "_Color");
    ASSERT_GE(color, 0);
    // Locations belong to one linked program and may differ between variants. Each variant
    // therefore has its own table, indexed in step with params.values.
    EXPECT_EQ(program->GetCurrentVariant().locations.values[size_t(color)], Api().gl.glGetUniformLocation(variant, "_Color"));
    EXPECT_FALSE(program->SelectInstancingVariant(16));
    EXPECT_TRUE(program->SelectInstancingVariant(0));
    EXPECT_TRUE(program->SelectInstancingVariant(16));
    // Three switches later there are still two variants: the base one and the one for 16.
    EXPECT_EQ(program->GetVariantCount(), 2u);
    EXPECT_EQ(program->GetCurrentProgram(), variant);
}

// Builds a combined text with a vertex and a fragment section in the dialect of the level. The
// vertex body must bring its own main and end with a line break, since "#endif" is put right after
// it. An extra stage comes with its own "#ifdef" and "#endif".
std::string SimpleProgram(const test::GLTestLevelInfo& level, const char* vertexBody, const char* extraStage = "")
{
    std::string text;
    // ES 2.0 gets no version line, so its text is read as GLSL ES 1.00, which uses "attribute" and
    // gl_FragColor where the other dialects use "in" and a declared output.
    if (level.es)
        text = level.major == 2 ? "" : "#version 300 es\n";
    else
        text = "#version 150\n";
    const bool es2 = level.es && level.major == 2;
    text += std::string("#ifdef VERTEX\n") + (es2 ? "attribute" : "in") + " vec4 _glesVertex;\n" + vertexBody + "#endif\n";
    text += std::string("#ifdef FRAGMENT\n") + (es2 ? "void main() { gl_FragColor = vec4(1.0); }\n" : "out vec4 c;\nvoid main() { c = vec4(1.0); }\n") +
            "#endif\n" + extraStage;
    return text;
}

TEST_F(GpuProgramGLSLTest, TooManyAttributeNamesKeepTheChannelMaskUnset)
{
    const bool es2 = Level().es && Level().major == 2;
    const std::string declare = es2 ? "attribute" : "in";
    const std::string body = declare + " vec4 _glesNormal;\n" + declare + " vec4 _glesColor;\nvoid main() { gl_Position = _glesVertex + _glesNormal + _glesColor; }\n";
    // The shader reads three attributes, so with a limit of 2 the last one has no place. The limit
    // must be lowered before the program is made and is raised again before an assertion can leave
    // the test.
    GLCaps().maxVertexAttributes = 2;
    test::LogCapture log;
    GpuProgramParameters params;
    int32_t mask = 0;
    GpuProgramGLSL* program = MakeProgram(SimpleProgram(Level(), body.c_str()), params, &mask);
    GLCaps().maxVertexAttributes = 16;
    ASSERT_NE(program, nullptr);
    // Linking went on with the two names bound.
    EXPECT_TRUE(program->IsSupported());
    // The mask went in as 0, so -1 shows that it was written with the "unset" value rather than
    // left alone.
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(CountMessages(log, "Shader uses too many vertex attributes for this platform (max is 2)"), 1);
    EXPECT_EQ(Api().gl.glGetAttribLocation(program->GetCurrentProgram(), "_glesVertex"), 0);
    EXPECT_EQ(Api().gl.glGetAttribLocation(program->GetCurrentProgram(), "_glesNormal"), 1);
}

TEST_F(GpuProgramGLSLTest, UnsupportedStagesAndEmptyTextsMakeNoProgram)
{
    // An empty text: no variant, and supported.
    GpuProgramParameters params;
    GpuProgramGLSL* empty = MakeProgram("", params);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->HasVariants());
    EXPECT_TRUE(empty->IsSupported());
    // Asking for a size must not give an empty program its first variant.
    empty->ApplyInstancingVariant(1, params, 16);
    EXPECT_FALSE(empty->HasVariants());

    // A geometry stage the device cannot run fails before anything is compiled.
    GraphicsCapabilities& caps = Api().GetCapabilities();
    const uint32_t saved = caps.shaderCaps;
    // Clears the geometry bit alone, so the vertex and fragment stages stay usable and the missing
    // stage is the one reason to fail.
    caps.shaderCaps &= ~uint32_t(kShaderRequireGeometry);
    test::ConsoleCapture console(true, false);
    test::LogCapture log;
    GpuProgramGLSL* geometry = MakeProgram(
        SimpleProgram(Level(), "void main() { gl_Position = _glesVertex; }\n", "#ifdef GEOMETRY\nvoid main() {}\n#endif\n"), params);
    // Put back before the assertions, because a failing ASSERT returns at once and would leave the
    // changed capabilities behind.
    caps.shaderCaps = saved;
    ASSERT_NE(geometry, nullptr);
    // Both programs of this test lack variants; this flag is what tells a failed program from an
    // empty one.
    EXPECT_FALSE(geometry->IsSupported());
    EXPECT_FALSE(geometry->HasVariants());
    // The failure is reported on the console only, as the next check shows, and leaves no log
    // record.
    EXPECT_TRUE(log.Records().empty());
    EXPECT_NE(console.Text().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"), std::string::npos);
}

TEST_F(GpuProgramGLSLTest, MoreSamplersThanUnitsMarksTheProgramUnsupported)
{
    GraphicsCapabilities& caps = Api().GetCapabilities();
    const int saved = caps.maxTexUnits;
    // The fixture uses two samplers, so a single unit is one too few.
    caps.maxTexUnits = 1;
    test::ConsoleCapture console(true, false);
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeProgram(test::ProgramFixtureFor(Level()), params);
    caps.maxTexUnits = saved;
    ASSERT_NE(program, nullptr);
    // Unlike the missing geometry stage, this is found on a program that has been linked: the
    // variant stays and only the supported flag is cleared.
    EXPECT_TRUE(program->HasVariants());
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(console.Text().find("Warning: Shader '<unknown>' exceeds the number of texture image units, marking as unsupported.\n"),
              std::string::npos);
}

TEST_F(GpuProgramGLSLTest, ProgramTypesOfTheLevelAreMadeByTheGLBackEnd)
{
    const GraphicsCapabilitiesGL& glCaps = Api().GetGLCapabilities();
    ASSERT_GT(glCaps.programKindCount, 0);
    const std::string text = test::ProgramFixtureFor(Level());
    // Walks the whole range of GLSL types, not just the listed ones, so types the level lacks are
    // checked to be refused as well. The usability query and the actual creation must both agree
    // with the list.
    for (int type = kGpuProgramTypeFirstGLSL; type <= kGpuProgramTypeLastGLSL; ++type)
    {
        bool listed = false;
        for (int i = 0; i < glCaps.programKindCount; ++i)
            listed = listed || glCaps.programKinds[i] == type;
        EXPECT_EQ(IsGpuProgramTypeUsable(GpuProgramType(type)) == kGpuProgramCreate, listed) << type;
        GpuProgramCreateInfo info;
        GpuProgram* program = m_Device->CreateGpuProgram(GpuProgramType(type), reinterpret_cast<const uint8_t*>(text.c_str()), text.size(), info);
        EXPECT_EQ(program != nullptr, listed) << type;
        if (program != nullptr)
        {
            EXPECT_EQ(program->GetStageKind(), kGpuProgramStageKindLinked);
            EXPECT_NE(static_cast<GpuProgramGLSL*>(program)->GetCurrentProgram(), 0u);
            EXPECT_NE(info.layout, nullptr);
            // This program came straight from the device and not through MakeProgram, so the test
            // destroys it itself.
            m_Device->DestroyGpuProgram(program);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
