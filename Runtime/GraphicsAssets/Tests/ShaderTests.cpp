/*
 * Drives Shader objects through loading, writing, remapping, sub-shader choice and failure repair,
 * and checks what each step leaves behind. The file-based tests pack a described asset, load it
 * under a scoped graphics device and compare the unpacked blob and parsed form; since a build
 * frees both, they are read from a capture taken at the build. The transfer tests skip the file
 * and work on bytes and type trees in memory. The query tests attach hand-made runtimes beside an
 * error shader, and their fixture saves and restores the process-wide LOD, pipeline and failure
 * queues that the tests change.
 */
#include "Runtime/GraphicsAssets/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Text;

// Part of the message logged when a file holds no slice for the platform the device wants. Tests
// count the records that contain it, so it has to stay a substring of the real text.
constexpr const char* kPlatformMessage = "Desired shader compiler platform";

// Objects made by ProduceObject are given back through Object::Delete, so a unique_ptr with the
// default deleter would destroy them the wrong way.
struct ShaderDeleter
{
    void operator()(Shader* shader) const { Object::Delete(shader); }
};
using ShaderPointer = std::unique_ptr<Shader, ShaderDeleter>;

// Goes through the type record, as the object system does, instead of constructing a Shader
// directly. The result is registered and has an instance ID, which the remapping test uses as its
// target. The caller owns it.
ShaderPointer MakeShader()
{
    return ShaderPointer(static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister)));
}

// A loaded shader's blob and parsed form are gone once it is built: then what it held at the build.
std::vector<uint8_t> BlobOf(const Shader& shader)
{
    // A capture exists if the shader went through a build. One filled by a direct read in memory
    // has none, and still holds the blob itself.
    if (const test::ShaderBuildCapture::Captured* captured = test::ShaderBuildCapture::Find(shader))
        return captured->blob;
    return std::vector<uint8_t>(shader.GetBlob().begin(), shader.GetBlob().end());
}
// The pointer leads into the capture or into the shader, so it must not outlive either. It is null
// for a shader that has no capture and whose parsed form was destroyed.
const SerializedShader* ParsedFormOf(const Shader& shader)
{
    if (const test::ShaderBuildCapture::Captured* captured = test::ShaderBuildCapture::Find(shader))
        return &captured->parsedForm;
    return shader.GetParsedForm();
}
// Copies into a standard vector so that gtest can compare the bytes with EXPECT_EQ and print them
// when they differ.
std::vector<uint8_t> Vector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// What the loaded parsed form of MakeParsedForm must hold.
void ExpectParsedForm(const Shader& shader, const char* name)
{
    const SerializedShader* form = ParsedFormOf(shader);
    // A failing ASSERT leaves this helper only; the calling test carries on with its next line.
    // The size checks below work the same way and guard the indexing that follows them.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Text(form->m_Name), name);
    EXPECT_EQ(Text(form->m_FallbackName), "Diffuse");
    ASSERT_EQ(form->m_PropInfo.m_Props.size(), 2u);
    EXPECT_EQ(Text(form->m_PropInfo.m_Props[1].m_DefTexture.m_DefaultName), "white");
    ASSERT_EQ(form->m_SubShaders.size(), 1u);
    const SerializedSubShader& subShader = form->m_SubShaders[0];
    EXPECT_EQ(subShader.m_LOD, 100);
    EXPECT_EQ(subShader.m_Tags.Find(kShaderTagRenderType), ShaderTagToID("opaque"));
    ASSERT_EQ(subShader.m_Passes.size(), 1u);
    const SerializedPass& pass = subShader.m_Passes[0];
    EXPECT_EQ(pass.m_State.zTest.val, 4.0f);
    EXPECT_EQ(pass.m_State.m_Tags.Find(kShaderTagLightMode), GetShaderPassTypeTagID(kShaderPassTypeForwardBase));
    const SerializedSubProgram& vertex = pass.m_Programs[kShaderStageVertex].m_SubPrograms[0];
    EXPECT_EQ(vertex.m_BlobIndex, 0u);
    EXPECT_EQ(Text(vertex.m_VectorParams[0].m_Name), "_Color");
    // Together with the count of 1 on the next line this shows that the spot keyword is set and
    // that no other keyword came along with it.
    EXPECT_TRUE(vertex.m_KeywordSet.IsEnabled(kShaderKeywordSpot));
    EXPECT_EQ(vertex.m_KeywordSet.Count(), 1);
    EXPECT_EQ(Text(pass.m_Programs[kShaderStageFragment].m_SubPrograms[0].m_TextureParams[0].m_Name), "_MainTex");
    ASSERT_EQ(form->m_Dependencies.size(), 1u);
    EXPECT_EQ(Text(form->m_Dependencies[0].to), "Hidden/BaseMap");
}

TEST(ShaderClass, IsClass48OfTheCoreModuleDerivedFromNamedObject)
{
    const TypeRecord* type = FindTypeByName("Shader");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, Shader::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 48);
    EXPECT_EQ(type->base, NamedObject::GetStaticTypeRecord());
    ShaderPointer shader = MakeShader();
    ASSERT_NE(shader, nullptr);
    // The parsed form is there from creation on, so callers may fill it without a load. It becomes
    // null when it is destroyed or freed by a build.
    EXPECT_NE(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->GetBlob().empty());
    EXPECT_FALSE(shader->IsBaked());
    // Holds as long as no error shader has been set up. With one in place a new shader starts on
    // the shared error runtime, as the ShaderQueriesTest cases check.
    EXPECT_EQ(shader->GetRuntime(), nullptr);
}

using ShaderFile = test::ShaderFileTest;

// Platform 15, the one OpenGL core takes, stands in the middle of the list {9, 15, 5}. Code that
// just took the first or the last slice would therefore fail here. Both byte orders are tried,
// because the lengths and offsets have to be swapped before the slice can be cut out.
TEST_F(ShaderFile, OnlyTheDevicesSliceIsUnpackedFromAFileOfThreePlatforms)
{
    for (bool bigEndian : {false, true})
    {
        test::ScopedGfxDevice device(GfxDeviceRenderer::OpenGLCore);
        ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Lit", {9, 15, 5});
        const std::string path = WriteShaderFile(asset, bigEndian ? "big.assets" : "little.assets", bigEndian);
        test::LogCapture log;
        Shader* shader = LoadShader(path, 1);
        ASSERT_NE(shader, nullptr) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ(std::string(shader->GetName()), "Custom/Lit");
        EXPECT_EQ(BlobOf(*shader), test::PlatformBlob(15));
        // The blob is copied into a dynamic_array because GetShaderBlobEntry reads from that type;
        // the shader's own one is already empty by now.
        const std::vector<uint8_t> held = BlobOf(*shader);
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.assign(held.data(), held.data() + held.size());
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(GetShaderBlobEntry(blob, 1, &data, &length));
        EXPECT_EQ(std::vector<uint8_t>(data, data + length), test::PlatformEntries(15)[1]);
        // Entries 0 and 1 exist, so index 2 is the first one past the end and must be refused
        // instead of read.
        EXPECT_FALSE(GetShaderBlobEntry(blob, 2, &data, &length));
        EXPECT_TRUE(shader->GetBlob().empty()) << "the build frees the blob";
        EXPECT_EQ(shader->GetParsedForm(), nullptr) << "and the parsed form";
        ExpectParsedForm(*shader, "Custom/Lit");
        // The streamed text is evaluated only when the check fails, so Records()[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(log.Records().empty()) << log.Records()[0].message;
    }
}

// Runs one load for each kind of device and checks which platform's slice was unpacked and whether
// the choice was reported. A device that wants a certain platform gets it wherever it stands in
// the list: OpenGL ES 2 finds 5 in third place. Where there is nothing to match, the first slice
// listed is used.
TEST_F(ShaderFile, TheBlobSliceFollowsTheDeviceKind)
{
    struct Case
    {
        const char* what;
        GfxDeviceRenderer renderer;
        std::vector<uint32_t> platforms;
        uint32_t unpacked;
        // How many records about the missing platform are expected. Only a real device whose
        // platform is absent reports it; the null device and no device take the first slice
        // silently.
        int platformErrors;
    };
    // In the first case OpenGL core looks for 15, finds {9, 5}, falls back to 9 and logs one
    // error. In the last one nothing is wanted, so {15, 9} gives 15 without an error.
    const Case cases[] = {
        {"OpenGL core without its platform", GfxDeviceRenderer::OpenGLCore, {9, 5}, 9, 1},
        {"the null device", GfxDeviceRenderer::Null, {9, 15, 5}, 9, 0},
        {"OpenGL ES 2", GfxDeviceRenderer::OpenGLES20, {9, 15, 5}, 5, 0},
        {"no device yet", GfxDeviceRenderer::None, {15, 9}, 15, 0},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        test::ScopedGfxDevice device(c.renderer);
        ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Lit", c.platforms);
        // The counter gives each case a file name of its own, 0.assets, 1.assets and so on, so no
        // case can load what an earlier one wrote.
        const std::string path = WriteShaderFile(asset, (std::to_string(file++) + ".assets").c_str());
        test::LogCapture log;
        Shader* shader = LoadShader(path, 1);
        ASSERT_NE(shader, nullptr) << c.what;
        EXPECT_EQ(BlobOf(*shader), test::PlatformBlob(c.unpacked)) << c.what;
        EXPECT_EQ(test::CountMessages(log, kPlatformMessage), c.platformErrors) << c.what;
        // The total equals the number of platform errors, which rules out any other message during
        // the load.
        EXPECT_EQ(log.Records().size(), size_t(c.platformErrors)) << c.what;
    }
}

// An empty platform list is a valid asset, not a missing platform: nothing is logged even though
// OpenGL core would want a slice, and the parsed form still loads.
TEST_F(ShaderFile, AShaderWithoutBlobsUnpacksNothing)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    ShaderAssetDesc asset = test::MakeShaderAsset("Custom/NoBlobs", {});
    const std::string path = WriteShaderFile(asset, "none.assets");
    test::LogCapture log;
    Shader* shader = LoadShader(path, 1);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(BlobOf(*shader).empty());
    EXPECT_TRUE(log.Records().empty());
    ExpectParsedForm(*shader, "Custom/NoBlobs");
}

TEST_F(ShaderFile, ABlobThatDoesNotDecompressToItsLengthIsDroppedWithAnErrorNamingTheShader)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Broken", {9, 15});
    // Index 1 is platform 15, the slice OpenGL core unpacks. Stating 8 bytes more than the data
    // yields makes its decompression miss the length; the same change to index 0 would not be
    // noticed, since that slice is not unpacked here.
    asset.blobs.decompressedLengths[1] += 8;
    const std::string path = WriteShaderFile(asset, "broken.assets");
    test::LogCapture log;
    Shader* shader = LoadShader(path, 1);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(BlobOf(*shader).empty());
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_NE(log.Records()[0].message.find("Shader 'Custom/Broken'"), std::string::npos) << log.Records()[0].message;
    // Losing the blob does not cost the rest: the name, properties and passes are still those of
    // the asset.
    ExpectParsedForm(*shader, "Custom/Broken");
}

TEST_F(ShaderFile, DependenciesReferToTheShadersOfTheFile)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::Null);
    ShaderAssetDesc main = test::MakeShaderAsset("Custom/Main", {15});
    // The second number is the ID of the object within the file, and has to match the ID that base
    // is added under below.
    main.dependencies.push_back(ShaderAssetReference{0, 2});
    main.baked = true;
    ShaderAssetDesc base = test::MakeShaderAsset("Hidden/BaseMap", {15});
    AssetFileWriter writer;
    ShaderAssetWriter shaders(writer);
    ASSERT_EQ(shaders.Add(main, 1), 1);
    ASSERT_EQ(shaders.Add(base, 2), 2);
    const std::string path = Write(writer, "two.assets");
    Shader* shader = LoadShader(path, 1);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetDependencies().size(), 1u);
    // Compared before Get is called, so the reference already stands for object 2 of this file by
    // its instance ID, whether or not that object has been loaded.
    EXPECT_EQ(shader->GetDependencies()[0].GetInstanceID(), GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 2));
    EXPECT_TRUE(shader->IsBaked());
    Shader* dependency = shader->GetDependencies()[0].Get();
    ASSERT_NE(dependency, nullptr);
    // The dependency came in through Get and not through LoadShader, so its ID is added to the
    // fixture's list of loaded objects by hand.
    m_Loaded.push_back(dependency->GetInstanceID());
    EXPECT_EQ(std::string(dependency->GetName()), "Hidden/BaseMap");
}

// Writes a shader that was loaded with a blob and checks the end of the bytes by hand, then reads
// those bytes back. The asset is not baked, yet the written form says it is, and the blob arrays
// are written empty. The dependency with ID 1 is the shader itself.
TEST_F(ShaderFile, AWrittenShaderCarriesNoBlobAndSaysItIsBaked)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Lit", {9, 15, 5});
    asset.dependencies.push_back(ShaderAssetReference{0, 1});
    const std::string path = WriteShaderFile(asset, "lit.assets");
    Shader* shader = LoadShader(path, 1);
    ASSERT_NE(shader, nullptr);
    ASSERT_FALSE(shader->IsBaked());
    ASSERT_FALSE(BlobOf(*shader).empty());

    // Written while it still held its parsed form and blob (just before its build).
    const test::ShaderBuildCapture::Captured* captured = test::ShaderBuildCapture::Find(*shader);
    ASSERT_NE(captured, nullptr);
    const dynamic_array<uint8_t>& written = captured->written;
    // Spells out the last fields in stored order: the five blob arrays, the dependency list, then
    // the baked flag. Changing the order or type of any of these fields in Shader means changing
    // this tail too.
    test::HandWrittenBytes tail;
    // One zero count for each of platforms, offsets, compressedLengths, decompressedLengths and
    // compressedBlob.
    for (int array = 0; array < 5; ++array)
        tail.Word(0);
    // Without file references the dependency travels as its instance ID.
    tail.Word(1).Int32(shader->GetInstanceID()).Int64(0).UInt8(1).Align();
    // Must hold before the next line steps back from the end by the tail's size; with fewer bytes
    // the iterator would land before the beginning.
    ASSERT_GT(written.size(), tail.Size());
    EXPECT_EQ(std::vector<uint8_t>(written.end() - static_cast<long>(tail.Size()), written.end()), tail.Get());

    ShaderPointer again = MakeShader();
    // Reading has to use up exactly the bytes that were written; a smaller number would mean that
    // a field was skipped.
    EXPECT_EQ(test::ReadObjectBytes(written, *again), written.size());
    EXPECT_TRUE(again->IsBaked());
    EXPECT_TRUE(again->GetBlob().empty());
    ExpectParsedForm(*again, "Custom/Lit");
    // Writing what was read gives the same bytes again, so the written form is stable after the
    // first pass.
    EXPECT_EQ(Vector(test::WriteObjectBytes(*again)), Vector(written));
}

// Reads the same object by its stored type tree instead of by fixed layout, and expects the same
// slice to be unpacked. No file and no build are involved, so the blob and parsed form are still
// in the shader when they are checked.
TEST_F(ShaderFile, TheTolerantReadUnpacksAsTheBinaryReadDoes)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Lit", {9, 15, 5});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);

    ShaderPointer shader = MakeShader();
    // The packer describes exactly the class's stored layout.
    TypeTree classTree(kMemTypeTree);
    test::BuildObjectTypeTree(*shader, classTree);
    EXPECT_TRUE(TypeTreeEqual(tree.Root(), classTree.Root()));

    // A value with all bits set is the result for a failed read, so any other value counts as
    // success here.
    ASSERT_NE(test::ReadObjectWithStoredTree(tree, bytes, *shader), ~uint64_t(0));
    EXPECT_EQ(BlobOf(*shader), test::PlatformBlob(15));
    ExpectParsedForm(*shader, "Custom/Lit");
}

// A shader stored by an older layout: its pass state has version 1 and no blob arrays exist.
struct LegacyStateVersion1
{
    // Gives the name of the present type, so that the stored tree reads as an older
    // SerializedShaderState and not as an unrelated type. The other legacy structs do the same for
    // theirs.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zWrite, "zWrite");
    }
    String m_Name{"LEGACY"};
    // Chosen to differ from what untouched targets hold: the test finds a srcBlend of 1 and a
    // colMask of 15 there, so 5 and 14 can only have come from the file.
    SerializedShaderFloatValue srcBlend{5.0f};
    SerializedShaderFloatValue destBlend{10.0f};
    SerializedShaderFloatValue colMask{14.0f};
    SerializedShaderFloatValue zWrite{1.0f};
};

// Has just the state and the name. The programs of the present pass are absent from the stored
// tree, and the read must cope without them.
struct LegacyPass
{
    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_State, "m_State");
        transfer.Transfer(m_Name, "m_Name");
    }
    LegacyStateVersion1 m_State;
    String m_Name{"P"};
};

// Puts the passes before the LOD and has no tags. The LOD of 300 differs from the 100 that
// MakeShaderAsset gives, so the two assets cannot be confused.
struct LegacySubShader
{
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_LOD, "m_LOD");
    }
    dynamic_array<LegacyPass> m_Passes{kMemTempAlloc};
    int32_t m_LOD = 300;
};

// Lacks the properties, fallback name and dependencies of the present form, so those must come
// through the read without stored data.
struct LegacyParsedForm
{
    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
    }
    dynamic_array<LegacySubShader> m_SubShaders{kMemTempAlloc};
    String m_Name{"Legacy/Shader"};
};

// Stands in for Shader while the old file is written. It is a class of its own, with its own name
// and ID, so the registration does not collide with the real Shader; the file claims class 48 only
// through the writer's options.
class LegacyShader : public test::TransferredTestClass<LegacyShader>
{
public:
    explicit LegacyShader(MemoryLabel label) : TransferredTestClass(label) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The writer's kinds only: the records have no other.
        if constexpr (kIsBinaryWriteKind<TransferFunction> || kIsTypeTreeBuildKind<TransferFunction>)
        {
            transfer.Transfer(m_Name, "m_Name", kMetaFlagHiddenPart);
            transfer.Transfer(m_ParsedForm, "m_ParsedForm");
            // The flag follows the parsed form directly, with no blob arrays or dependencies
            // between them. The alignment afterwards pads the single byte, as the stored layout
            // expects at the end.
            transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
            transfer.Align();
        }
    }

    String m_Name{"Legacy/Shader"};
    LegacyParsedForm m_ParsedForm;
    bool m_ShaderIsBaked = true;
};

void RegisterLegacyShader()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&LegacyShader::s_TypeRecord, &Object::s_TypeRecord, "LegacyShaderLayout", 918048,
                                                       &ProduceObjectOfClass<LegacyShader>, sizeof(LegacyShader), false));
}
// Being at namespace scope, this is constructed during static initialization and hands over the
// registration function before the tests run. The class must be known by the time ProduceObject is
// called for it.
test::TestClassRegistration s_LegacyShaderRegistration(&RegisterLegacyShader);

TEST_F(ShaderFile, AnOlderLayoutIsReadFieldByFieldItsVersionOneStateIntoTheFirstTarget)
{
    for (bool bigEndian : {false, true})
    {
        LegacyShader* legacy = static_cast<LegacyShader*>(
            ProduceObject(&LegacyShader::s_TypeRecord, &LegacyShader::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Adds one sub-shader with one pass and leaves both at their member defaults, which are
        // the values checked after the load.
        legacy->m_ParsedForm.m_SubShaders.emplace_back().m_Passes.emplace_back();
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        AssetFileObjectOptions options;
        // Labels the stored object as a Shader, so the loader produces the real class and reads
        // the old tree into it.
        options.classID = 48;
        ASSERT_EQ(writer.AddObject(*legacy, options), 1);
        // Deleted before the file is written, so AddObject must already have taken everything it
        // needs from the object.
        Object::Delete(legacy);
        const std::string path = Write(writer, bigEndian ? "legacy-big.assets" : "legacy.assets");

        Shader* shader = LoadShader(path, 1);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(std::string(shader->GetName()), "Legacy/Shader");
        EXPECT_TRUE(shader->IsBaked());
        // The old layout has no platform list at all, which must give the same result as an empty
        // one.
        EXPECT_TRUE(BlobOf(*shader).empty());
        const SerializedShader* form = ParsedFormOf(*shader);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->m_SubShaders.size(), 1u);
        EXPECT_EQ(form->m_SubShaders[0].m_LOD, 300);
        ASSERT_EQ(form->m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedShaderState& state = form->m_SubShaders[0].m_Passes[0].m_State;
        EXPECT_EQ(Text(state.m_Name), "LEGACY");
        // The single values of version 1 belong to target 0. That they arrive there shows the
        // version was recognised, since the present layout has no fields directly in the state to
        // match them.
        EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
        EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
        EXPECT_EQ(state.rtBlend[0].colMask.val, 14.0f);
        // Targets 1 to 7 had nothing stored and keep their defaults; copying the old values to all
        // of them would give 14 here.
        EXPECT_EQ(state.rtBlend[1].colMask.val, 15.0f);
        EXPECT_EQ(state.rtBlend[7].srcBlend.val, 1.0f);
        EXPECT_FALSE(state.rtSeparateBlend);
        EXPECT_EQ(state.zWrite.val, 1.0f);
        EXPECT_EQ(state.gpuProgramID, -1);
    }
}

// Covers a shader without a parsed form in each direction: writing it, describing its type, and
// reading into it by both routes. None of these may rely on the form being there.
TEST(ShaderTransfer, ReadsAndWritesAfterTheParsedFormWasDestroyed)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::Null);
    ShaderPointer empty = MakeShader();
    // The reference for the comparison below: a shader whose form was destroyed must write the
    // same bytes as a newly made one.
    const dynamic_array<uint8_t> emptyBytes = test::WriteObjectBytes(*empty);

    ShaderPointer shader = MakeShader();
    shader->DestroyParsedForm();
    ASSERT_EQ(shader->GetParsedForm(), nullptr);
    EXPECT_EQ(Vector(test::WriteObjectBytes(*shader)), Vector(emptyBytes));
    TypeTree tree(kMemTypeTree);
    test::BuildObjectTypeTree(*shader, tree);
    // Describing the type must not leave a parsed form behind as a side effect.
    EXPECT_EQ(shader->GetParsedForm(), nullptr);

    ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Again", {15});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree storedTree(kMemTypeTree);
    ShaderAssetWriter::WriteShaderObject(asset, bytes, storedTree);
    EXPECT_EQ(test::ReadObjectBytes(bytes, *shader), bytes.size());
    ExpectParsedForm(*shader, "Custom/Again");
    // Destroyed once more so that the read by stored tree also starts from null and cannot reuse
    // the form the binary read has just made.
    shader->DestroyParsedForm();
    ASSERT_NE(test::ReadObjectWithStoredTree(storedTree, bytes, *shader), ~uint64_t(0));
    ExpectParsedForm(*shader, "Custom/Again");
}

TEST(ShaderTransfer, ListsAreSizedExactlyToTheStoredCounts)
{
    test::ScopedGfxDevice device(GfxDeviceRenderer::Null);
    ShaderAssetDesc asset = test::MakeShaderAsset("Custom/Lit", {15});
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
    ShaderPointer shader = MakeShader();
    // Makes both lists larger than the stored data, with 6 sub-shaders against 1 and room for 9
    // properties against 2. A read that kept the old storage would leave capacities of at least 6
    // and 9, and the checks below would fail.
    shader->GetParsedForm()->m_SubShaders.resize(6);
    shader->GetParsedForm()->m_PropInfo.m_Props.reserve(9);
    EXPECT_EQ(test::ReadObjectBytes(bytes, *shader), bytes.size());
    const SerializedShader& form = *shader->GetParsedForm();
    EXPECT_EQ(form.m_SubShaders.capacity(), 1u);
    EXPECT_EQ(form.m_PropInfo.m_Props.capacity(), 2u);
    EXPECT_EQ(form.m_SubShaders[0].m_Passes.capacity(), 1u);
    EXPECT_EQ(form.m_Dependencies.capacity(), 1u);
}

// Records the IDs in the order in which they are visited and answers each with one fixed target,
// so a test can see both which references were reached and that the answer was stored.
class CountingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        // A null reference stays null; turning it into the target would invent a reference that
        // was not there.
        return instanceID == 0 ? 0 : target;
    }
    std::vector<InstanceID> seen;
    InstanceID target = 0;
};

TEST(ShaderTransfer, RemappingVisitsTheDependenciesOnly)
{
    ShaderPointer shader = MakeShader();
    ShaderPointer other = MakeShader();
    // No objects with these IDs are needed, since the references are compared by ID and not
    // resolved.
    shader->GetDependencies().push_back(PPtr<Shader>::FromInstanceID(123456));
    shader->GetDependencies().push_back(PPtr<Shader>::FromInstanceID(654321));
    const dynamic_array<uint8_t> before = test::WriteObjectBytes(*shader);
    CountingRemap remap;
    remap.target = other->GetInstanceID();
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    shader->VirtualTransfer(transfer);
    // Equality of the whole list shows that both dependencies were visited once, in order, and
    // that the parsed form contributed no references.
    EXPECT_EQ(remap.seen, (std::vector<InstanceID>{123456, 654321}));
    EXPECT_EQ(shader->GetDependencies()[1].GetInstanceID(), other->GetInstanceID());
    // Nothing else changed: the bytes differ by the two references only.
    shader->GetDependencies()[0] = PPtr<Shader>::FromInstanceID(123456);
    shader->GetDependencies()[1] = PPtr<Shader>::FromInstanceID(654321);
    EXPECT_EQ(Vector(test::WriteObjectBytes(*shader)), Vector(before));
}

TEST(ShaderTransfer, TheTypeTreeListsTheFieldsInOrderWithTheirVersions)
{
    ShaderPointer shader = MakeShader();
    TypeTree tree(kMemTypeTree);
    test::BuildObjectTypeTree(*shader, tree);
    std::vector<std::string> fields;
    // Walks the direct children of the root only, so the list holds the shader's own fields and
    // not those nested in them.
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(std::string(child.FieldName()) + " " + child.TypeName());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name string", "m_ParsedForm SerializedShader", "platforms vector", "offsets vector",
                                                "compressedLengths vector", "decompressedLengths vector", "compressedBlob vector",
                                                "m_Dependencies vector", "m_ShaderIsBaked bool"}));
    // Zero means that the type was not met in the tree, so a missing node fails the checks as
    // surely as a wrong version does.
    int stateVersion = 0;
    int subProgramVersion = 0;
    // The lambda calls itself, so it needs a declared type and a name it can capture; with auto it
    // could not refer to itself here.
    std::function<void(const TypeTreeCursor&)> visit = [&](const TypeTreeCursor& node) {
        if (std::string(node.TypeName()) == "SerializedShaderState")
            stateVersion = node.Node().version;
        if (std::string(node.TypeName()) == "SerializedSubProgram")
            subProgramVersion = node.Node().version;
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            visit(child);
    };
    visit(tree.Root());
    // Version 2 is what sets the present state apart from the version 1 layout that
    // LegacyStateVersion1 writes. Changing it affects how stored files are told apart.
    EXPECT_EQ(stateVersion, 2);
    EXPECT_EQ(subProgramVersion, 2);
    EXPECT_EQ(tree.Root().Node().version, 1);
}
// A shader of runtime forms made in memory beside the error shader; the global settings and
// the failure queues are put back afterwards.
class ShaderQueriesTest : public testing::Test
{
protected:
    // The settings are saved before anything is created, because constructing a shader can
    // initialise the global LOD. The queues are drained last, so that a failure left over from
    // earlier work is not repaired in the middle of a test.
    void SetUp() override
    {
        m_SavedLOD = GetGlobalMaximumShaderLOD();
        m_SavedPipeline = GetGlobalRenderPipelineName();
        m_Environment = std::make_unique<test::ErrorShaderEnvironment>();
        DrainQueues();
    }
    // The shaders go while the error shader still exists, since destroying one hands its materials
    // the error shader. The queues are emptied after that, and the saved settings are put back
    // last, by the Store functions and not by Shader::SetGlobalMaximumLOD, which would choose
    // sub-shaders again.
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
        m_Shaders.clear();
        DrainQueues();
        m_Environment.reset();
        StoreGlobalMaximumShaderLOD(m_SavedLOD);
        StoreGlobalRenderPipelineName(m_SavedPipeline);
    }
    static void DrainQueues()
    {
        // Both queues are taken into the same scratch array, because the IDs are thrown away.
        dynamic_array<int32_t> drained(kMemTempAlloc);
        TakeDeferredShaderFailures(drained, drained);
    }
    // The fixture keeps the shader and deletes it in TearDown. A test that deletes one itself has
    // to clear m_Shaders, or it would be deleted twice.
    Shader* Make(const char* name, ShaderRuntime* runtime)
    {
        m_Shaders.push_back(test::MakeTestShader(name, runtime));
        return m_Shaders.back();
    }
    std::unique_ptr<test::ErrorShaderEnvironment> m_Environment;
    std::vector<Shader*> m_Shaders;
    int32_t m_SavedLOD = kUnlimitedShaderLOD;
    String m_SavedPipeline;
};

TEST_F(ShaderQueriesTest, ANewShaderDrawsWithTheSharedErrorRuntimeUntilItHasItsOwn)
{
    ShaderPointer shader = MakeShader();
    EXPECT_EQ(shader->GetRuntime(), m_Environment->shared);
    EXPECT_FALSE(shader->OwnsRuntime());
    EXPECT_FALSE(shader->HasUsableRuntime());
    shader->SetRuntime(test::MakeTestRuntime("Own", {test::MakeTestSubShader(0, {test::TestPassDesc{}})}), true);
    EXPECT_TRUE(shader->HasUsableRuntime());
    // The error shader does not count as usable either, so the answer separates a working shader
    // from one that merely draws the error.
    EXPECT_FALSE(m_Environment->errorShader->HasUsableRuntime());
}

// Needs a state without an error runtime, so it stands outside the fixture, which would create
// one.
TEST(ShaderConstruction, InitialisesTheGlobalLODWhileNoErrorRuntimeExists)
{
    CleanupBuiltinShaders();
    const int32_t saved = GetGlobalMaximumShaderLOD();
    // Stores 300 and then marks the setting as uninitialised, so the unlimited value found
    // afterwards must have been written by the constructor.
    StoreGlobalMaximumShaderLOD(300);
    ResetGlobalMaximumShaderLODInit();
    ShaderPointer shader = MakeShader();
    EXPECT_TRUE(IsGlobalMaximumShaderLODInitialized());
    EXPECT_EQ(GetGlobalMaximumShaderLOD(), kUnlimitedShaderLOD);
    EXPECT_EQ(shader->GetRuntime(), nullptr);
    StoreGlobalMaximumShaderLOD(saved);
}

TEST_F(ShaderQueriesTest, AShadowCasterComesFromTheSubShaderOrTheFirstOverAllUnlessCastingIsForbidden)
{
    using test::TestPassDesc;
    // Three sub-shaders: the first has no shadow caster, the second forbids casting by its tag,
    // and the third has one as its pass 2. Asking for 0 therefore gives the caster of sub-shader
    // 2, asking for 1 gives null, and asking for 3, one past the end, gives null as well.
    Shader* shader = Make("Test/Shadows", test::MakeTestRuntime("Test/Shadows",
        {test::MakeTestSubShader(300, {TestPassDesc{.lightMode = "ForwardBase"}}),
         test::MakeTestSubShader(200, {TestPassDesc{.lightMode = "ForwardBase"}}, {{"ForceNoShadowCasting", "true"}}),
         test::MakeTestSubShader(100, {TestPassDesc{.lightMode = "Vertex"}, TestPassDesc{.lightMode = "Meta"}, TestPassDesc{.lightMode = "ShadowCaster"}})}));
    ShaderPass* caster = shader->GetRuntime()->GetSubShader(2).GetPass(2);
    // Starts at a value that no call returns, so a call that failed to set the index would show.
    int32_t index = -5;
    EXPECT_EQ(shader->GetShadowCasterPass(0, &index), caster) << "none of its own: the shader's first";
    EXPECT_EQ(index, 2);
    EXPECT_EQ(shader->GetShadowCasterPass(1, &index), nullptr);
    // A null result also resets the index to 0, so the 2 of the previous call does not linger.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(shader->GetShadowCasterPass(2, &index), caster);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(shader->GetShadowCasterPass(3, &index), nullptr);
    int32_t first = -1;
    EXPECT_EQ(shader->GetRuntime()->FindFirstShadowCasterPass(first), caster);
    EXPECT_EQ(first, 2);
}

TEST_F(ShaderQueriesTest, FindsSubShadersByTagAndDependenciesByName)
{
    Shader* base = Make("Hidden/Base", test::MakeTestRuntime("Hidden/Base", {test::MakeTestSubShader(0, {test::TestPassDesc{}})}));
    ShaderRuntime* runtime = test::MakeTestRuntime("Test/Terrain", {test::MakeTestSubShader(0, {test::TestPassDesc{}}, {{"RenderType", "Opaque"}}),
                                                                   test::MakeTestSubShader(0, {test::TestPassDesc{}}, {{"RenderType", "Transparent"}})});
    // A lookup takes two steps: the runtime maps the dependency's name to a shader name, and the
    // shader with that name is then found among the references added below.
    runtime->AddDependency(String("BaseMapShader"), String("Hidden/Base"));
    // This entry exists but leads to an empty shader name. It must give null just like a name with
    // no entry, and must not match some unnamed shader.
    runtime->AddDependency(String("Nameless"), String(""));
    Shader* terrain = Make("Test/Terrain", runtime);
    terrain->SetBaked(true);
    terrain->GetDependencies().push_back(PPtr<Shader>(base));
    EXPECT_EQ(terrain->FindSubShaderWithTag(ShaderTagToID("RenderType"), ShaderTagToID("Transparent")), 1);
    EXPECT_EQ(terrain->FindSubShaderWithTag(ShaderTagToID("RenderType"), ShaderTagToID("Cutout")), -1);
    EXPECT_EQ(terrain->GetDependency(String("BaseMapShader")), base);
    EXPECT_EQ(terrain->GetDependency(String("AddPassShader")), nullptr) << "no entry";
    EXPECT_EQ(terrain->GetDependency(String("Nameless")), nullptr) << "an empty shader name";
}

TEST_F(ShaderQueriesTest, GlobalSettingsChooseEveryShaderAgainOnlyWhenTheyChange)
{
    // The undefined queue on the second sub-shader is a probe: choosing that sub-shader logs a
    // message, so the log shows whether a choice was made again even when its outcome stays the
    // same.
    Shader* shader = Make("Test/Lod", test::MakeTestRuntime("Test/Lod", {test::MakeTestSubShader(300, {test::TestPassDesc{.lightMode = "ForwardBase"}}),
                                                                         test::MakeTestSubShader(100, {test::TestPassDesc{.lightMode = "Vertex"}}, {{"Queue", "Bogus"}})}));
    Shader::SetGlobalMaximumLOD(kUnlimitedShaderLOD);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    test::LogCapture log;
    Shader::SetGlobalMaximumLOD(Shader::GetGlobalMaximumLOD());
    EXPECT_TRUE(log.Records().empty()) << "an equal value visits nothing";
    // The LOD of 300 is above the cap of 200 and the LOD of 100 is within it, so the choice moves
    // from sub-shader 0 to 1.
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    EXPECT_TRUE(log.Contains("Shader Unknown uses undefined Queue: 'Bogus'")) << "chosen without a shader";
    log.Clear();
    // Sub-shader 1 is active now, so a renewed choice would log again; the empty log shows that an
    // equal name is ignored.
    Shader::SetGlobalRenderPipeline(Shader::GetGlobalRenderPipeline());
    EXPECT_TRUE(log.Records().empty());
    Shader::SetGlobalRenderPipeline(String("Other"));
    EXPECT_FALSE(log.Records().empty());
    EXPECT_EQ(Shader::GetGlobalRenderPipeline(), String("Other"));
    shader->SetMaximumLOD(400);
    EXPECT_EQ(shader->GetMaximumLOD(), 400);
    // With its own cap of 400 the LOD of 300 fits again, though the global cap is still 200.
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0) << "the shader's own cap replaces the global one";
}

TEST_F(ShaderQueriesTest, CleanupResetsTheLastScriptSetPassAndHandsMaterialsTheShader)
{
    Shader* shader = Make("Test/Gone", test::MakeTestRuntime("Test/Gone", {test::MakeTestSubShader(0, {test::TestPassDesc{}})}));
    RecordLastScriptSetPass(shader->GetInstanceID(), 0x85);
    test::MaterialPointer material = test::MakeMaterial(shader);
    // Takes a reference of its own, so the record is shared when the shader dies. The material
    // must then move to a new record and not alter this one under its other holder.
    SharedMaterialData* before = material->AcquireSharedData();
    ASSERT_EQ(before->shader, shader);
    Object::Delete(shader);
    // The shader has just been deleted, so it must leave the fixture's list before TearDown runs
    // over it.
    m_Shaders.clear();
    // The record named the destroyed shader, and -1 shows that its result no longer stands.
    EXPECT_EQ(GetLastScriptSetPass().result, -1);
    EXPECT_NE(material->GetSharedData(), before) << "the shared record is left to its other holders";
    EXPECT_EQ(material->GetSharedData()->shader, m_Environment->errorShader) << "no material keeps the destroyed shader";
    // Gives back the reference acquired above; until here the pointer comparison was valid because
    // the old record was still alive.
    before->Release();
    // Replaces the global record so that later tests do not start from the one left here.
    RecordLastScriptSetPass(0, 0);
}

TEST_F(ShaderQueriesTest, TheRepairRevalidatesThenSwitchesToTheErrorShaderThenInvalidatesMaterials)
{
    using test::TestPassDesc;
    // A material that holds its record shared sees the repair reach it: the record is left to
    // its other holders.
    test::MaterialPointer material = test::MakeMaterial(m_Environment->errorShader);
    SharedMaterialData* held = material->AcquireSharedData();
    ProcessDeferredShaderFailures();
    EXPECT_EQ(material->GetSharedData(), held) << "nothing queued, nothing done";

    // Three sub-shaders of LOD 300, 200 and 100. Under the cap of 150 set below the last is
    // active, and it also holds the only shadow caster, so losing it affects both the choice and
    // the cached pass.
    Shader* partly = Make("Test/Partly", test::MakeTestRuntime("Test/Partly",
        {test::MakeTestSubShader(300, {TestPassDesc{.lightMode = "Vertex"}}), test::MakeTestSubShader(200, {TestPassDesc{.lightMode = "ForwardBase"}}),
         test::MakeTestSubShader(100, {TestPassDesc{.lightMode = "Vertex"}, TestPassDesc{.lightMode = "ShadowCaster"}})}));
    Shader* wholly = Make("Test/Wholly", test::MakeTestRuntime("Test/Wholly", {test::MakeTestSubShader(0, {TestPassDesc{.lightMode = "Vertex"}})}));
    Shader* switched = Make("Test/Switched", test::MakeTestRuntime("Test/Switched", {test::MakeTestSubShader(0, {TestPassDesc{}})}));
    Shader::SetGlobalMaximumLOD(150);
    ASSERT_EQ(partly->GetActiveSubShaderIndex(), 2);
    // Also makes the shader look up its caster before the repair, so there is an earlier answer
    // that must be dropped.
    ASSERT_NE(partly->GetFirstShadowCasterPass(), nullptr);
    // Drawing found the vertex-lit passes failing.
    partly->GetRuntime()->GetSubShader(0).GetPass(0)->GetState().SetUnsupported();
    // With the first and last sub-shaders marked, only the one of LOD 200 can survive the repair.
    partly->GetRuntime()->GetSubShader(2).GetPass(0)->GetState().SetUnsupported();
    wholly->GetRuntime()->GetSubShader(0).GetPass(0)->GetState().SetUnsupported();
    QueueShaderForRevalidation(partly);
    QueueShaderForRevalidation(wholly);
    // A null entry in the queue must be passed over without stopping the repair of the one after
    // it.
    QueueShaderForErrorShader(nullptr);
    QueueShaderForErrorShader(switched);
    RecordLastScriptSetPass(switched->GetInstanceID(), 7);

    test::ConsoleCapture console(true);
    ProcessDeferredShaderFailures();
    ASSERT_EQ(partly->GetRuntime()->GetSubShaderCount(), 1);
    EXPECT_EQ(partly->GetRuntime()->GetSubShader(0).GetLOD(), 200);
    // LOD 200 is above the cap of 150, yet the sub-shader is active, being the only one left. The
    // old index of 2 would now point past the end.
    EXPECT_EQ(partly->GetActiveSubShaderIndex(), 0) << "chosen again within the sub-shaders left";
    // The caster itself was not marked unsupported; the failing pass beside it took the whole
    // sub-shader away.
    EXPECT_EQ(partly->GetFirstShadowCasterPass(), nullptr) << "the cached shadow caster went with its sub-shader";
    EXPECT_TRUE(partly->HasUsableRuntime());
    // Its one sub-shader failed, so nothing was left to choose from, and revalidation ends on the
    // shared error runtime just as the error queue does.
    EXPECT_EQ(wholly->GetRuntime(), m_Environment->shared);
    EXPECT_EQ(switched->GetRuntime(), m_Environment->shared);
    EXPECT_FALSE(switched->OwnsRuntime());
    EXPECT_EQ(GetLastScriptSetPass().result, -1);
    // This material uses the error shader and none of the failing ones, so its new record shows
    // that the invalidation is not limited to the materials of repaired shaders.
    EXPECT_NE(material->GetSharedData(), held) << "every material's data was dropped";
    EXPECT_EQ(material->GetSharedData()->shader, m_Environment->errorShader) << "a material off no shader keeps its own";
    held->Release();
    RecordLastScriptSetPass(0, 0);
}

TEST(ShaderNames, FileNameSafeNamesReplaceTheTenCharacters)
{
    ShaderPointer shader = MakeShader();
    shader->SetName("a/b?c<d>e\\f:g*h|i\"j.k l");
    // Each replaced character becomes one dash, so the length stays the same, while the dot and
    // the space are kept.
    EXPECT_EQ(Text(MakeFileNameSafeName(*shader)), "a-b-c-d-e-f-g-h-i-j.k l");
}

TEST(ShaderNames, ATextureDefaultGivesItsDimensionAndNameId)
{
    SerializedTextureProperty description;
    description.m_TexDim = 4;
    description.m_DefaultName = "bump";
    // Filled with 9 so that words the function leaves alone would show: the zeros expected below
    // must have been written. The dimension goes to word 2 and the name ID of the default texture
    // to word 5.
    int32_t words[6] = {9, 9, 9, 9, 9, 9};
    InitTexturePropertyFromDefault(description, words);
    const int32_t expected[6] = {0, 0, 4, 0, 0, FastPropertyName("bump").GetId()};
    for (int word = 0; word < 6; ++word)
        EXPECT_EQ(words[word], expected[word]) << word;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
