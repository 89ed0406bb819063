// The text routines that turn a combined program text into driver-ready stage texts: the
// expected texts are written out by hand.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxBackends/opengles/Programs/GLSLSourcePatch.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Str(const String& text) { return std::string(text.c_str(), text.length()); }

TEST(GLSLSourcePatch, SplitsStagesInOrderWithTheCommonTextInFront)
{
    const String source("common;\n#ifdef FRAGMENT\nfrag;\n#endif\n#ifdef VERTEX\n vert;\t\n#endif\n#ifdef HULL\nhu\n#endif\n"
                        "#ifdef GEOMETRY\n  \n\t\n#endif\n");
    GLSLStageTexts stages;
    SplitProgramStages(source, stages);
    // A block's text starts after its directive's line end.
    EXPECT_EQ(Str(stages.texts[kGLSLStageVertex]), "common;\n\n vert;");
    EXPECT_EQ(Str(stages.texts[kGLSLStageFragment]), "common;\n\nfrag;");
    // Only blanks inside: longer than 2, so the common text joins it, and the blanks trim away.
    EXPECT_EQ(Str(stages.texts[kGLSLStageGeometry]), "common;");
    // "hu\n" is 3 characters: the common text goes in front.
    EXPECT_EQ(Str(stages.texts[kGLSLStageHull]), "common;\n\nhu");
    EXPECT_EQ(Str(stages.texts[kGLSLStageDomain]), "");
}

TEST(GLSLSourcePatch, TrimKeepsCarriageReturns)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{" \n\t", ""}, {"\r", "\r"}, {" \r\n", "\r"}, {"\tab c\n", "ab c"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Str(TrimProgramText(String(c.in))), c.out) << c.in;
}

TEST(GLSLSourcePatch, FirstCodePositionFollowsLeadingDirectivesAndComments)
{
    const struct
    {
        const char* text;
        size_t position;
    } cases[] = {
        {"void main(){}", 0},
        {"#version 300 es\nvoid main(){}", 16},
        {"#version 300 es\r\n// note\n#extension GL_X : enable\n  code", 52},
        {"/* a\nb */ code", 10},
        {"#define A 1 /* a\nb */ code", 22},
        {"#version 100\n#define A 1\n", 25},
        {"/* never closed", 15},
        {"#ifdef X\nfloat a;\n#endif", 9},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFirstCodePosition(c.text), c.position) << c.text;
}

TEST(GLSLSourcePatch, AdrenoDefineAndPrecisionLandAtTheFirstCode)
{
    EXPECT_EQ(Str(InsertAdrenoDefine(String("#version 300 es\n#extension E : enable\nout vec4 c;"))),
              "#version 300 es\n#extension E : enable\n#define MORIX_ADRENO_ES3 1\nout vec4 c;");
    // Only directives: the define goes at the end.
    EXPECT_EQ(Str(InsertAdrenoDefine(String("#version 100\n"))), "#version 100\n#define MORIX_ADRENO_ES3 1\n");
    // Precision first, then the define before it, as the fragment path does it.
    const String withPrecision = InsertDefaultPrecision(String("#version 300 es\nout vec4 c;"), true);
    EXPECT_EQ(Str(InsertAdrenoDefine(withPrecision)), "#version 300 es\n#define MORIX_ADRENO_ES3 1\nprecision highp float;\nout vec4 c;");
    EXPECT_EQ(Str(InsertDefaultPrecision(String("void main(){}"), false)), "precision mediump float;\nvoid main(){}");
    EXPECT_TRUE(HasDefaultPrecision("x precision mediump float; y"));
    EXPECT_FALSE(HasDefaultPrecision("precision lowp float;"));
}

TEST(GLSLSourcePatch, VersionLineIsAddedOnlyWithoutOne)
{
    EXPECT_EQ(Str(AddESVersionLine(String("void main(){}"))), "#version 100\nvoid main(){}");
    EXPECT_EQ(Str(AddESVersionLine(String("// x\n#version 300 es\n"))), "// x\n#version 300 es\n");
    // Seven characters or fewer never hold one.
    EXPECT_EQ(Str(AddESVersionLine(String("#versio"))), "#version 100\n#versio");
}

TEST(GLSLSourcePatch, ClipDistanceNumbersAreOredAndBoundedTo31Bits)
{
    const struct
    {
        const char* text;
        uint32_t mask;
    } cases[] = {
        {"out float HLSLcc_ClipDistances_1; out float HLSLcc_ClipDistances_4; void main(){}", 5},
        {"HLSLcc_ClipDistances_12", 12},
        {"short", 0},
        // The second name has fewer than 21 characters behind the first: the search stops.
        {"HLSLcc_ClipDistances_1 HLSLcc_ClipDist", 1},
        // 2^31 + 3: the bit at 31 is dropped; a number far past 64 bits keeps its low 31 bits.
        {"HLSLcc_ClipDistances_2147483651", 3},
        {"HLSLcc_ClipDistances_99999999999999999999999", 1988100095u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseClipDistanceMask(c.text), c.mask) << c.text;
}

TEST(GLSLSourcePatch, InstancingGuardNeedsALongTextAndTheDefineGoesBeforeIt)
{
    const String text("uniform vec4 a;\n#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE\n#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n");
    const int64_t position = FindInstancingGuard(text);
    ASSERT_EQ(position, 16);
    EXPECT_TRUE(Str(InsertInstancingDefine(text, position, 16))
                    .starts_with("uniform vec4 a;\n#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 16\n#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE\n"));
    // The guard line alone is 43 characters; 42 do not hold it.
    EXPECT_EQ(FindInstancingGuard(String(kInstancingGuardLine)), 0);
    EXPECT_EQ(FindInstancingGuard(String("#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZ")), -1);
}

TEST(GLSLSourcePatch, AttributeNamesAreFoundAsSubstringsInTableOrder)
{
    const uint32_t found = FindVertexAttributeNames("in vec4 in_POSITION0; in vec4 in_COLOR0; // in_TEXCOORD1 in a comment\n");
    EXPECT_EQ(found, (1u << 1) | (1u << 7) | (1u << 11));
    EXPECT_EQ(kVertexAttributeNames[17].channel, 7);
    EXPECT_STREQ(kVertexAttributeNames[2].name, "_glesInternalTessPos");
}

TEST(GLSLSourcePatch, ExternalImageExtensionLineIsCut)
{
    EXPECT_EQ(Str(RemoveExternalImageExtension(String("#version 100\n#extension GL_OES_EGL_image_external : require\nvoid main(){}"))),
              "#version 100\n\nvoid main(){}");
    EXPECT_EQ(Str(RemoveExternalImageExtension(String("#extension GL_OES_EGL_image_external : require"))), "");
    const String untouched("#version 100\nvoid main(){ int GL_OES; }");
    EXPECT_EQ(Str(RemoveExternalImageExtension(untouched)), Str(untouched));
}

TEST(GLSLSourcePatch, VertexTexturesAreSeenByEitherName)
{
    EXPECT_TRUE(UsesVertexTextures("x = texture2D(t, uv);"));
    EXPECT_TRUE(UsesVertexTextures("tex2D"));
    EXPECT_FALSE(UsesVertexTextures("texture(t, uv)"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
