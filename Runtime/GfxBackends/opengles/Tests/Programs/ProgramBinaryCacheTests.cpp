// The on-disk program cache: keys, program files, the version record, and programs saved and
// loaded through llvmpipe's program binaries while the cache is switched on.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLSourcePatch.h"
#include "Runtime/GfxBackends/opengles/Programs/ProgramBinaryCache.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Computes the key of a program with a vertex and a fragment text, the other stages left empty.
// The defaults let a test change one input at a time and compare the keys.
std::string KeyOf(const char* vertex, const char* fragment, const char* renderer = "llvmpipe", const char* version = "4.5")
{
    GLSLStageTexts texts;
    texts.texts[kGLSLStageVertex] = vertex;
    texts.texts[kGLSLStageFragment] = fragment;
    char key[kProgramCacheKeySize] = {};
    ComputeProgramCacheKey(texts, renderer, version, key);
    return key;
}

TEST(ProgramCacheKey, IsThirtyTwoHexDigitsOverEveryInput)
{
    const std::string key = KeyOf("void main(){}", "void main(){}");
    ASSERT_EQ(key.size(), 32u);
    // Accepts digits and lower-case letters only. The casts are needed because the character
    // functions are undefined for negative char values.
    for (char c : key)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c))) << key;
    // Equal input must give an equal key, or a saved program would not be found again.
    EXPECT_EQ(KeyOf("void main(){}", "void main(){}"), key);
    EXPECT_NE(KeyOf("void main(){ }", "void main(){}"), key);
    EXPECT_NE(KeyOf("void main(){}", "void main(){}", "other GPU"), key);
    EXPECT_NE(KeyOf("void main(){}", "void main(){}", "llvmpipe", "4.6"), key);
    // Lengths go in too: moving text from one stage to the next changes the key.
    EXPECT_NE(KeyOf("ab", "c"), KeyOf("a", "bc"));
}

TEST(ProgramBinaryFile, FormatWordThenTheBinary)
{
    struct Case
    {
        size_t size;
        bool parsed;
    };
    const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};
    // Sizes 0 and 3 are too short for the four-byte format word. Size 4 is accepted with an empty
    // binary, and size 8 leaves four bytes of binary.
    for (const Case c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{8, true}})
    {
        SCOPED_TRACE(c.size);
        uint32_t format = 0;
        const uint8_t* binary = nullptr;
        // Starts at 99 so that the 0 expected for a four-byte file must really have been written.
        size_t binarySize = 99;
        EXPECT_EQ(ParseProgramBinaryFile(bytes, c.size, format, binary, binarySize), c.parsed);
        if (!c.parsed)
            continue;
        // The bytes 01 02 03 04 are read lowest byte first, which gives 0x04030201.
        EXPECT_EQ(format, 0x04030201u);
        // The result points into the input and is no copy, so the caller has to keep the file's
        // bytes for as long as it uses the binary.
        EXPECT_EQ(binary, bytes + 4);
        EXPECT_EQ(binarySize, c.size - 4);
    }
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t binarySize = 0;
    // A null pointer is refused even when the size given would be large enough.
    EXPECT_FALSE(ParseProgramBinaryFile(nullptr, 8, format, binary, binarySize));
}

class ProgramCacheFolderTest : public test::TempFolderTest
{
protected:
    // The folder is remembered outside the test object, so it is forgotten before and after each
    // test to keep one test's folder out of the next.
    void SetUp() override { ForgetProgramBinaryCacheFolder(); }
    void TearDown() override { ForgetProgramBinaryCacheFolder(); }
    std::string CacheFolder() const { return m_Folder.Join("MorixShaderCache"); }
};

TEST_F(ProgramCacheFolderTest, VersionRecordKeepsOrWipesTheFolder)
{
    // The record is twenty zero bytes. The length is given explicitly because a string made from a
    // literal would end at the first zero.
    const std::string zeros(20, '\0');
    struct Case
    {
        const char* name;
        bool existing;
        std::string version;
        bool kept;
    };
    // Only an exact match keeps the old program: a change in the last byte, a record of ten bytes
    // and a missing record all wipe it. A version of "-" means that no record is written.
    const Case cases[] = {
        {"no folder yet", false, "", false},
        {"matching record", true, zeros, true},
        {"record of another layout", true, std::string(19, '\0') + '\x01', false},
        {"no record", true, "-", false},
        {"short record", true, std::string(10, '\0'), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes away what the previous case left, so each case starts from exactly the files it
        // writes.
        std::filesystem::remove_all(CacheFolder());
        if (c.existing)
        {
            m_Folder.WriteFile("MorixShaderCache/0123456789abcdef0123456789abcdef", "old program");
            if (c.version != "-")
                m_Folder.WriteFile("MorixShaderCache/version", c.version);
        }
        // Drops the folder set by the previous case; until the cache is initialised again, asking
        // for the folder gives null.
        ForgetProgramBinaryCacheFolder();
        EXPECT_EQ(ProgramBinaryCacheFolder(), nullptr);
        InitProgramBinaryCache(String(m_Folder.Path().c_str()));
        ASSERT_NE(ProgramBinaryCacheFolder(), nullptr);
        EXPECT_EQ(std::string(ProgramBinaryCacheFolder()->c_str()), CacheFolder() + "/");
        auto tree = test::TempFolder::TreeOf(CacheFolder());
        // Whatever was there before, the folder ends up with a current record. A missing one would
        // read as an empty string here and fail.
        EXPECT_EQ(tree["version"], zeros);
        EXPECT_EQ(tree.count("0123456789abcdef0123456789abcdef"), c.kept ? 1u : 0u);
    }
    // Resetting empties the folder, version record included, but leaves the directory in place.
    ResetProgramBinaryCache();
    EXPECT_TRUE(std::filesystem::is_directory(CacheFolder()));
    EXPECT_TRUE(std::filesystem::is_empty(CacheFolder()));
}

class ProgramCacheGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the device is used.
        if (HasFatalFailure())
            return;
        if (Level().es && Level().major == 2)
            GTEST_SKIP() << "no program binaries";
        GLint formats = 0;
        m_Device->GetGLApi().gl.glGetIntegerv(0x87FE, &formats); // GL_NUM_PROGRAM_BINARY_FORMATS
        if (formats <= 0)
            GTEST_SKIP() << "the driver lists no program binary format";
        ForgetProgramBinaryCacheFolder();
        InitProgramBinaryCache(String(m_Folder.Path().c_str()));
        m_WasOn = GraphicsCapabilitiesGLInstance().hasProgramBinaryCache;
        GraphicsCapabilitiesGLInstance().hasProgramBinaryCache = true;
        // Noted last, because the skips above leave early and TearDown still runs after them. It
        // must restore the flag only if the flag was changed; otherwise it would write the initial
        // false of m_WasOn over it.
        m_Switched = true;
    }
    void TearDown() override
    {
        if (m_Switched)
            GraphicsCapabilitiesGLInstance().hasProgramBinaryCache = m_WasOn;
        ForgetProgramBinaryCacheFolder();
        GLDeviceTest::TearDown();
    }

    // The one program file of the folder (beside the version record).
    std::string ProgramFile() const
    {
        // Takes the first entry that is not the version record, so the result is only definite
        // while the folder holds a single program. An empty string means none was saved.
        for (const auto& entry : test::TempFolder::TreeOf(m_Folder.Join("MorixShaderCache")))
            if (entry.first != "version")
                return m_Folder.Join("MorixShaderCache/" + entry.first);
        return std::string();
    }

    test::TempFolder m_Folder;
    bool m_WasOn = false;
    bool m_Switched = false;
};

TEST_F(ProgramCacheGLTest, LinkedProgramsAreSavedAndLoadedSilently)
{
    const std::string text = test::ProgramFixtureFor(Level());
    // Captures from the first program to the last, so the check at the end covers saving, loading
    // and the broken files alike.
    test::LogCapture log;
    GpuProgramParameters first;
    ASSERT_NE(MakeProgram(text, first), nullptr);
    const std::string file = ProgramFile();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::filesystem::path(file).filename().string().size(), 32u);
    const std::string saved = test::TempFolder::ReadFile(file);
    ASSERT_GT(saved.size(), 4u);

    GLApi& api = m_Device->GetGLApi();
    // Loads the file directly, without the fallback to the source that MakeProgram has, so a
    // refused file shows up as false. A program that was made is deleted again.
    const auto loads = [&] {
        GLuint program = 0;
        uint32_t mask = 0;
        const bool loaded = LoadProgramBinary(api, program, String(text.c_str()), mask, String(file.c_str()));
        EXPECT_EQ(loaded, program != 0);
        if (program != 0)
            api.DeleteProgram(program);
        return loaded;
    };
    EXPECT_TRUE(loads());

    // From the file: the same layout comes out.
    GpuProgramParameters second;
    int32_t channels = 0;
    ASSERT_NE(MakeProgram(text, second, &channels), nullptr);
    EXPECT_EQ(second.values.size(), first.values.size());
    // The mask started at 0, so the path through the file must fill it in too.
    EXPECT_NE(channels, 0);

    // Broken files are passed over for the source, and replaced by a good one.
    uint32_t badFormat = 0xDEADBEEFu;
    std::string unlisted = saved;
    // Changes the format word only; the binary behind it stays intact, so the unknown format is
    // the one thing wrong.
    std::memcpy(unlisted.data(), &badFormat, 4);
    // The three kinds of damage are a file shorter than the format word, a format the driver does
    // not list, and a good format with the binary cut off.
    for (const std::string& broken : {std::string("abc"), unlisted, saved.substr(0, saved.size() / 2)})
    {
        // The stream is a temporary that closes at the end of the statement, so the damaged bytes
        // are on disk before the next line reads them.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << broken;
        EXPECT_FALSE(loads()) << broken.size();
        GpuProgramParameters again;
        EXPECT_NE(MakeProgram(text, again), nullptr) << broken.size();
        EXPECT_EQ(again.values.size(), first.values.size());
        // The file must again match the first save byte for byte, which shows that the program
        // linked from source was written over the broken one.
        EXPECT_EQ(test::TempFolder::ReadFile(file), saved);
    }
    EXPECT_TRUE(log.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
