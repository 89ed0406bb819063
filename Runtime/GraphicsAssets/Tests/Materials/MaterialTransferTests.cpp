/*
 * Checks how a Material is stored and read back at three levels: raw bytes, reads guided by a
 * stored type tree, and whole asset files loaded through the object store. FillHandMaterial and
 * TailBytes describe the same state, one through setters and one as bytes, so a change to either
 * needs its match in the other. The Legacy structs imitate an older layout with their own Transfer
 * methods. Several expectations hang on whether a material's properties are built: after
 * ClearProperties a write completes the saved maps from the shader, while built properties are
 * written as they stand. The MaterialFile fixture writes a shader file first and maps an in-memory
 * shader to it, so that materials written later refer to that file.
 */
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;
using test::MakeMaterial;
using test::MakeMaterialTestShader;
using test::MaterialPointer;
using test::PropertyId;
using test::ShaderPointer;

// Copies into a standard vector so that gtest can compare two byte runs and print them on a
// mismatch.
std::vector<uint8_t> Vector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }
// Takes the length from the string itself, so an embedded zero character would not cut the text
// short.
std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }
MaterialPointer MakeBlankMaterial() { return MaterialPointer(Material::NewMaterialObject(kAwakeModeClone, kMemBaseObject)); }

// Everything after the shader reference, as the table of the stored layout gives it (with the
// texture reference _MainTex holds).
HandWrittenBytes TailBytes(int32_t textureFile = 0, int64_t texturePath = 0)
{
    // The default arguments give the null texture reference that FillHandMaterial leaves in place;
    // the damaged-reference test passes other values to change just those fields.
    HandWrittenBytes bytes;
    // In order: keywords, lightmap flags, the instancing and double-sided GI bytes, then the
    // render queue. The two one-byte flags are followed by padding, so the queue starts on an
    // aligned offset. FillHandMaterial does not set the lightmap flags, so the 4 is what the
    // material already has.
    bytes.Text("HAND_A_ON").Word(4).UInt8(1).UInt8(0).Align().Int32(2450);
    // Override tags sorted by name; disabled passes in the order they were added.
    bytes.Word(2).Text("HandATag").Text("v2").Text("HandZTag").Text("v1");
    // B stays before A because FillHandMaterial disables them in that order; sorting them here
    // would break the match.
    bytes.Texts({"HandPassB", "HandPassA"}).Align();
    // Scale comes before offset, x before y: scale (2, 3), then offset (0.5, 0).
    bytes.Word(1).Text("_MainTex").Reference(textureFile, texturePath).Float(2.0f).Float(3.0f).Float(0.5f).Float(0.0f);
    // Names in unsigned byte order whatever the order they were interned in.
    bytes.Word(3).Text("_Cutoff").Float(0.5f).Text("_Shininess").Float(0.25f).Text("_alpha").Float(1.0f);
    bytes.Word(1).Text("_Color").Float(1.0f).Float(0.0f).Float(0.0f).Float(1.0f);
    return bytes;
}

// Names are set in an order that differs from the stored one where storage sorts them: HandZTag
// before HandATag, and _alpha before _Shininess before _Cutoff. A write that merely kept insertion
// order would then fail the byte comparison.
void FillHandMaterial(Material& material)
{
    material.SetName("M");
    material.EnableKeyword(String("HAND_A_ON"));
    material.SetEnableInstancing(true);
    material.SetCustomRenderQueue(2450);
    material.SetOverrideTag(String("HandZTag"), String("v1"));
    material.SetOverrideTag(String("HandATag"), String("v2"));
    material.SetShaderPassEnabled(ShaderTagToID("HandPassB"), false);
    material.SetShaderPassEnabled(ShaderTagToID("HandPassA"), false);
    MorixPropertySheet& saved = material.GetSavedProperties();
    // Whatever the sheet held before must go, or those entries would be stored beside the ones set
    // below and the counts in TailBytes would no longer match.
    saved.Clear();
    saved.m_Floats[PropertyId("_alpha")] = 1.0f;
    saved.m_Floats[PropertyId("_Shininess")] = 0.25f;
    saved.m_Floats[PropertyId("_Cutoff")] = 0.5f;
    saved.m_Colors[PropertyId("_Color")] = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    // The texture itself is left unset, which is why the expected bytes hold a null reference next
    // to a real scale and offset.
    MorixTexEnv env;
    env.m_Scale = Vector2f(2.0f, 3.0f);
    env.m_Offset = Vector2f(0.5f, 0.0f);
    saved.m_TexEnvs[PropertyId("_MainTex")] = env;
}

TEST(MaterialTransfer, WritesTheStoredLayoutByteForByte)
{
    ShaderPointer shader = MakeMaterialTestShader();
    MaterialPointer material = MakeMaterial(shader.get());
    FillHandMaterial(*material);
    HandWrittenBytes expected;
    // With no asset file involved, the shader reference is the instance ID in the file field and 0
    // as the path ID. The file test further down expects (1, 1) for the same field.
    expected.Text("M").Reference(shader->GetInstanceID(), 0).Append(TailBytes());
    EXPECT_EQ(Vector(test::WriteObjectBytes(*material)), expected.Get());
}

TEST(MaterialTransfer, ReadsTheLayoutKeepingFirstEntriesAndDisabledPassDuplicates)
{
    HandWrittenBytes bytes;
    // Two keywords share one string, separated by a space. The flag bytes are the reverse of those
    // in TailBytes, instancing off and double-sided GI on, so swapping the two fields would be
    // noticed.
    bytes.Text("Read").Reference(0, 0).Text("READ_B_ON READ_A_ON").Word(6).UInt8(0).UInt8(1).Align().Int32(-1);
    // Three stored pairs but two distinct names: the second ReadTag must lose to the first, and
    // the empty value still makes an entry.
    bytes.Word(3).Text("ReadTag").Text("first").Text("ReadTag").Text("second").Text("ReadEmpty").Text("");
    // Disabled passes form a list and not a map, so the repeated name is expected to survive as
    // two entries.
    bytes.Texts({"ReadPass", "ReadPass"}).Align();
    bytes.Word(0);
    // The same key twice with different values: 0.25 must be kept and 0.75 dropped, leaving one
    // float.
    bytes.Word(2).Text("_Shininess").Float(0.25f).Text("_Shininess").Float(0.75f);
    bytes.Word(0);
    MaterialPointer material = MakeBlankMaterial();
    // A tag set before the read shows whether the read merges or replaces: merging would leave
    // three tags, replacing leaves the two from the bytes.
    material->SetOverrideTag(String("Stale"), String("gone"));

    // The read returns how many bytes it took; equality with the full size proves that the
    // hand-written layout was used up to its last field.
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), *material), bytes.Size());

    EXPECT_STREQ(material->GetName(), "Read");
    EXPECT_EQ(material->GetLightmapFlags(), 6u);
    EXPECT_TRUE(material->GetDoubleSidedGI());
    EXPECT_FALSE(material->GetEnableInstancing());
    const SharedMaterialData& data = *material->GetSharedData();
    ASSERT_EQ(data.stringTagMap.size(), 2u) << "the read replaces the tags";
    EXPECT_EQ(material->FindOverrideTag(ShaderTagToID("ReadTag")), ShaderTagToID("first"));
    EXPECT_EQ(material->FindOverrideTag(ShaderTagToID("ReadEmpty")), 0) << "kept as a pair with value 0: no override";
    EXPECT_EQ(data.disabledShaderPasses.size(), 2u);
    ASSERT_EQ(material->GetSavedProperties().m_Floats.size(), 1u);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(PropertyId("_Shininess")), 0.25f);

    // The plain fields are checked straight after the read, the keywords after the awake step that
    // follows a load from file.
    material->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_TRUE(material->IsKeywordEnabled(String("READ_A_ON")));
    EXPECT_TRUE(material->IsKeywordEnabled(String("READ_B_ON")));
}

TEST(MaterialTransfer, ReadRefusesCountsPastTheBytes)
{
    HandWrittenBytes bytes;
    // The last word is the tag count, 2147483647, with no pair after it. A reader that trusted it
    // would reserve or loop far beyond the data.
    bytes.Text("Short").Reference(0, 0).Text("").Word(4).UInt8(0).UInt8(0).Align().Int32(-1).Word(0x7FFFFFFF);
    MaterialPointer material = MakeBlankMaterial();
    test::ReadObjectBytes(bytes.ToArray(), *material);
    // The refused count must leave the tags empty, and the floats, which come later in the layout,
    // must not be filled from bytes that do not exist.
    EXPECT_TRUE(material->GetSharedData()->stringTagMap.empty());
    EXPECT_TRUE(material->GetSavedProperties().m_Floats.empty());
}

TEST(MaterialTransfer, WritingUnbuiltPropertiesCompletesTheMapsFromTheShader)
{
    ShaderPointer shader = MakeMaterialTestShader();
    MaterialPointer built = MakeMaterial(shader.get());
    // The saved maps are emptied while the properties stay built, so the first write has nothing
    // to store and does not consult the shader's defaults.
    built->GetSavedProperties().Clear();
    MaterialPointer builtCopy = MakeBlankMaterial();
    test::ReadObjectBytes(test::WriteObjectBytes(*built), *builtCopy);
    EXPECT_TRUE(builtCopy->GetSavedProperties().m_Floats.empty()) << "built properties write the maps as they are";

    // This is the one change between the two writes. The maps are still empty, so each value found
    // in the second copy must have come from the shader.
    built->ClearProperties();
    MaterialPointer read = MakeBlankMaterial();
    test::ReadObjectBytes(test::WriteObjectBytes(*built), *read);
    const MorixPropertySheet& saved = read->GetSavedProperties();
    EXPECT_EQ(saved.m_Floats.at(PropertyId("_Glossiness")), 0.5f);
    EXPECT_EQ(saved.m_Colors.at(PropertyId("_Color")).g, 0.5f);
    // The _MainTex_ST value belongs to the texture's scale and offset, so completing the maps must
    // not also store it as a colour.
    EXPECT_EQ(saved.m_Colors.count(PropertyId("_MainTex_ST")), 0u);
    // A texture property gets an entry even with nothing saved for it, with a neutral scale of 1;
    // the checks below pin the offset at 0.
    ASSERT_EQ(saved.m_TexEnvs.count(PropertyId("_BareTex")), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyId("_BareTex")).m_Scale.x, 1.0f);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyId("_MainTex")).m_Offset.x, 0.0f);
}

TEST(MaterialTransfer, TypeTreeNamesTheFieldsWithTheirVersions)
{
    MaterialPointer material = MakeBlankMaterial();
    TypeTree tree;
    test::BuildObjectTypeTree(*material, tree);
    std::vector<test::NodeRow> rows;
    // Flattening lists a node before its children and gives its depth, which becomes the leading
    // spaces of the row. A field that moves, or slips to another level, therefore changes the
    // text.
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> described;
    for (const test::NodeRow& row : rows)
        described.push_back(std::string(row.depth, ' ') + row.type + " " + row.name);
    // The rows follow the order of the Transfer calls, since the tree describes the bytes in
    // sequence. Keys of the current sheet are plain strings, unlike the name records of the
    // version-2 sheet below.
    const std::vector<std::string> expected = {
        "Material Base",
        " string m_Name", "  Array Array", "   int size", "   char data",
        " PPtr<Shader> m_Shader", "  int m_FileID", "  SInt64 m_PathID",
        " string m_ShaderKeywords", "  Array Array", "   int size", "   char data",
        " unsigned int m_LightmapFlags",
        " bool m_EnableInstancingVariants",
        " bool m_DoubleSidedGI",
        " int m_CustomRenderQueue",
        " map stringTagMap", "  Array Array", "   int size", "   pair data",
        "    string first", "     Array Array", "      int size", "      char data",
        "    string second", "     Array Array", "      int size", "      char data",
        " vector disabledShaderPasses", "  Array Array", "   int size", "   string data", "    Array Array", "     int size",
        "     char data",
        " MorixPropertySheet m_SavedProperties",
        "  map m_TexEnvs", "   Array Array", "    int size", "    pair data",
        "     string first", "      Array Array", "       int size", "       char data",
        "     MorixTexEnv second", "      PPtr<Texture> m_Texture", "       int m_FileID", "       SInt64 m_PathID",
        "      Vector2f m_Scale", "       float x", "       float y", "      Vector2f m_Offset", "       float x", "       float y",
        "  map m_Floats", "   Array Array", "    int size", "    pair data",
        "     string first", "      Array Array", "       int size", "       char data", "     float second",
        "  map m_Colors", "   Array Array", "    int size", "    pair data",
        "     string first", "      Array Array", "       int size", "       char data",
        "     ColorRGBA second", "      float r", "      float g", "      float b", "      float a",
    };
    EXPECT_EQ(described, expected);
    // The current material is version 6 and its sheet version 3, while LegacyMaterial and
    // LegacySheet declare 4 and 2.
    EXPECT_EQ(tree.Root().Node().version, 6);
    // The loop checks the version where it meets the sheet and does not itself fail if the sheet
    // is absent; the row comparison above already requires that field.
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        if (std::string(child.FieldName()) == "m_SavedProperties")
        {
            EXPECT_EQ(child.Node().version, 3);
        }
    }
}

// Stored data of an older layout: no override tags or disabled passes, and a version-2 sheet
// whose keys are "FastPropertyName" records.
struct LegacyName
{
    LegacyName() : name(kMemString) {}
    explicit LegacyName(const char* text) : name(text) {}
    String name;
    // This text becomes the type name in the stored tree, which is how the reader sees the old
    // kind of key.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The text sits one level down as a child called "name", so an old key is a record around
        // a string and not a string itself.
        transfer.Transfer(name, "name");
    }
};

struct LegacySheet
{
    // Arrays of pairs stand in for maps because they can hold the same key twice, which the
    // tolerant read test needs for _Shininess.
    dynamic_array<TransferPair<LegacyName, MorixTexEnv>> m_TexEnvs{kMemTempAlloc};
    dynamic_array<TransferPair<LegacyName, float>> m_Floats{kMemTempAlloc};
    dynamic_array<TransferPair<LegacyName, ColorRGBA>> m_Colors{kMemTempAlloc};
    // The type name equals that of the current sheet, so the version and the shape of the keys are
    // what set the two apart.
    static const char* GetTypeString() { return "MorixPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Passing "map" as the type name makes the stored tree show a map here, although the data
        // in memory is an array.
        transfer.TransferWithTypeString(m_TexEnvs, "m_TexEnvs", "map");
        transfer.TransferWithTypeString(m_Floats, "m_Floats", "map");
        transfer.TransferWithTypeString(m_Colors, "m_Colors", "map");
    }
};

struct LegacyMaterial
{
    // The initial values 2 and 3000 are what the test later expects to find in the material, so
    // they change together with its checks.
    String m_Name{kMemString};
    PPtr<Shader> m_Shader;
    String m_ShaderKeywords{kMemString};
    uint32_t m_LightmapFlags = 2;
    int32_t m_CustomRenderQueue = 3000;
    LegacySheet m_SavedProperties;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the stored bytes. Both flag bytes are left out,
        // as well as the tags and passes, so the reader has to match fields by name.
        transfer.SetVersion(4);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    }
};

TEST(MaterialTransfer, TolerantReadTakesVersionTwoSheetsAndEmptiesMissingTagsAndPasses)
{
    LegacyMaterial legacy;
    legacy.m_Name = "Legacy";
    legacy.m_ShaderKeywords = "LEGACY_ON";
    // Both entries reach the stored bytes; as in the direct read, the first one, 0.25, is the one
    // to survive.
    legacy.m_SavedProperties.m_Floats.push_back({LegacyName("_Shininess"), 0.25f});
    legacy.m_SavedProperties.m_Floats.push_back({LegacyName("_Shininess"), 0.75f});
    legacy.m_SavedProperties.m_Colors.push_back({LegacyName("_Color"), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)});
    MorixTexEnv env;
    env.m_Scale = Vector2f(4.0f, 4.0f);
    legacy.m_SavedProperties.m_TexEnvs.push_back({LegacyName("_MainTex"), env});
    // The image pairs the bytes with the type tree that describes them. The root is named
    // "Material", the same as in the current tree.
    test::StoredLayoutImage<LegacyMaterial> image(legacy, "Material");

    MaterialPointer material = MakeBlankMaterial();
    // These three settings are absent from the old data and exist to show two different outcomes:
    // the tag and the pass list are emptied, while the plain flag keeps its value.
    material->SetOverrideTag(String("Stale"), String("gone"));
    material->SetShaderPassEnabled(ShaderTagToID("StalePass"), false);
    material->SetDoubleSidedGI(true);
    // The all-ones value is the failure result of the read, so the test stops here rather than
    // checking a half-filled material.
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *material), ~uint64_t(0));

    EXPECT_STREQ(material->GetName(), "Legacy");
    EXPECT_EQ(Text(material->GetShaderKeywords()), "LEGACY_ON");
    EXPECT_EQ(material->GetLightmapFlags(), 2u);
    EXPECT_EQ(material->GetCustomRenderQueue(), 3000);
    EXPECT_TRUE(material->GetDoubleSidedGI()) << "a field the data lacks keeps its value";
    EXPECT_TRUE(material->GetSharedData()->stringTagMap.empty());
    EXPECT_TRUE(material->GetSharedData()->disabledShaderPasses.empty());
    const MorixPropertySheet& saved = material->GetSavedProperties();
    ASSERT_EQ(saved.m_Floats.size(), 1u);
    EXPECT_EQ(saved.m_Floats.at(PropertyId("_Shininess")), 0.25f);
    EXPECT_EQ(saved.m_Colors.at(PropertyId("_Color")).g, 1.0f);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyId("_MainTex")).m_Scale.x, 4.0f);
}

TEST(MaterialTransfer, TolerantReadOfTheCurrentLayoutRoundTrips)
{
    ShaderPointer shader = MakeMaterialTestShader();
    MaterialPointer material = MakeMaterial(shader.get());
    FillHandMaterial(*material);
    // Unbuilt, as the read one will be: both writes complete their maps from the shader.
    material->ClearProperties();
    TypeTree tree;
    test::BuildObjectTypeTree(*material, tree);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*material);
    MaterialPointer read = MakeBlankMaterial();
    // The tree is the material's own current one, so the tolerant path must take exactly as many
    // bytes as were written.
    ASSERT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *read), bytes.size());
    EXPECT_EQ(read->GetShaderID(), shader->GetInstanceID());
    // A second write compares the whole state at once: a field lost or changed by the read would
    // show up as a byte difference.
    EXPECT_EQ(Vector(test::WriteObjectBytes(*read)), Vector(bytes));
}

TEST(MaterialTransfer, RemapVisitsTheShaderThenTheTexturesInMapOrder)
{
    MaterialPointer material = MakeBlankMaterial();
    MorixTexEnv first;
    first.m_Texture = PPtr<Texture>::FromInstanceID(7001);
    MorixTexEnv second;
    second.m_Texture = PPtr<Texture>::FromInstanceID(7002);
    // B is added before A, and each texture carries its own ID, so the visits show which entry
    // came first.
    material->GetSavedProperties().m_TexEnvs[PropertyId("_RemapB")] = second;
    material->GetSavedProperties().m_TexEnvs[PropertyId("_RemapA")] = first;
    test::RecordingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
    material->VirtualTransfer(transfer);
    // One visit for the shader and one for each of the two textures; the null shader reference is
    // visited as well, with ID 0.
    ASSERT_EQ(remap.visits.size(), 3u);
    EXPECT_EQ(remap.visits[0].first, 0) << "the shader first";
    // Maps in memory are ordered by property ID, which depends on when a name was first interned,
    // so the expected order is worked out at run time. If _RemapB has the smaller ID, 7002 comes
    // first, although stored bytes would put _RemapA first.
    EXPECT_EQ(remap.visits[1].first, PropertyId("_RemapB") < PropertyId("_RemapA") ? 7002 : 7001);
}
// Material files made by the asset-file writer, beside a writer-made shader file they reference,
// loaded back through the object store.
class MaterialFile : public test::ShaderFileTest
{
protected:
    // The shader file, and the in-memory shader the materials are made with, mapped to it.
    void SetUp() override
    {
        // The base fixture has to be set up first, because WriteShaderFile below comes from it.
        test::ShaderFileTest::SetUp();
        ShaderAssetDesc asset = test::MakeShaderAsset("Test/Material", {9});
        m_ShaderPath = WriteShaderFile(asset, "shader.assets");
        m_Shader = MakeMaterialTestShader();
    }
    void TearDown() override
    {
        m_Shader.reset();
        test::ShaderFileTest::TearDown();
    }

    // Writes one material as its own asset file and returns the path. When fileBytes is given, the
    // same writer also fills it with the file's content, so tests can search or patch the bytes
    // without opening the file.
    std::string WriteMaterial(Material& material, const char* name, dynamic_array<uint8_t>* fileBytes = nullptr)
    {
        AssetFileWriter writer;
        // Without this mapping the in-memory shader would have no place in a file. With it, a
        // reference to m_Shader is stored as file index 1, the first external, and path ID 1.
        writer.MapExternalReference(m_Shader->GetInstanceID(), m_ShaderPath.c_str(), 1);
        // The first object added gets path ID 1, the ID LoadMaterial asks for and the expected log
        // messages name.
        EXPECT_EQ(writer.AddObject(material), 1);
        if (fileBytes != nullptr)
        {
            EXPECT_TRUE(writer.Write(*fileBytes));
        }
        return Write(writer, name);
    }
    Material* LoadMaterial(const std::string& path)
    {
        Object* object = LoadObject(path, 1);
        // The shader the material's load brought in goes with the test too.
        LoadShader(m_ShaderPath, 1);
        // The type is checked before the cast, so both a failed load and an object of another
        // class come back as null.
        return object != nullptr && object->IsDerivedFrom(Material::GetStaticTypeRecord()) ? static_cast<Material*>(object) : nullptr;
    }

    // Declared ahead of m_Shader, so it is built earlier and destroyed later; the shader never
    // outlives the device.
    test::ScopedGfxDevice m_Device{GfxDeviceRenderer::Null};
    std::string m_ShaderPath;
    ShaderPointer m_Shader;
};

TEST_F(MaterialFile, HoldsTheStoredLayoutAndLoadsBackWithItsShaderInTheOtherFile)
{
    MaterialPointer material = MakeMaterial(m_Shader.get());
    FillHandMaterial(*material);
    dynamic_array<uint8_t> fileBytes;
    const std::string path = WriteMaterial(*material, "material.assets", &fileBytes);

    // The shader reference is the first external's.
    HandWrittenBytes expected;
    expected.Text("M").Reference(1, 1).Append(TailBytes());
    const std::vector<uint8_t> object = expected.Get();
    // Searches for the complete object, so a single differing byte anywhere in the stored layout
    // makes the search fail.
    const auto found = std::search(fileBytes.begin(), fileBytes.end(), object.begin(), object.end());
    ASSERT_NE(found, fileBytes.end()) << "the object's bytes are the stored layout";
    EXPECT_EQ(size_t(found - fileBytes.begin()) % kAssetFileWriterObjectAlignment, 0u);

    // The original is released before loading, so the checks below look at a material that came
    // from the file.
    material.reset();
    test::LogCapture log;
    Material* loaded = LoadMaterial(path);
    ASSERT_NE(loaded, nullptr);
    // The expected ID is looked up by path and path ID, because the material must now refer to the
    // shader loaded from the file and not to the in-memory m_Shader.
    EXPECT_EQ(loaded->GetShaderID(), GetObjectStore().InstanceIDForFileObject(String(m_ShaderPath.c_str()), 1));
    EXPECT_STREQ(loaded->GetName(), "M");
    // The streamed part is evaluated on failure alone, when there is at least one record, so
    // indexing the first one is valid.
    EXPECT_TRUE(log.Records().empty()) << log.Records()[0].message;
    EXPECT_TRUE(loaded->IsKeywordEnabled(String("HAND_A_ON")));
    EXPECT_TRUE(loaded->GetEnableInstancing());
    EXPECT_EQ(loaded->GetCustomRenderQueue(), 2450);
    EXPECT_EQ(loaded->FindOverrideTag(ShaderTagToID("HandZTag")), ShaderTagToID("v1"));
    EXPECT_EQ(loaded->FindOverrideTag(ShaderTagToID("HandATag")), ShaderTagToID("v2"));
    EXPECT_FALSE(loaded->IsShaderPassEnabled(ShaderTagToID("HandPassA")));
    // A pass that was not disabled stays enabled, which shows that the stored list does not switch
    // off passes in general.
    EXPECT_TRUE(loaded->IsShaderPassEnabled(ShaderTagToID("P0")));
    const MorixPropertySheet& saved = loaded->GetSavedProperties();
    EXPECT_EQ(saved.m_Floats.size(), 3u);
    EXPECT_EQ(saved.m_Floats.at(PropertyId("_Shininess")), 0.25f);
    EXPECT_EQ(saved.m_Colors.at(PropertyId("_Color")).r, 1.0f);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyId("_MainTex")).m_Scale.y, 3.0f);
}

// A material whose shader's file is gone says so once, naming itself and where its shader was
// to come from, however often its properties are built again; each such material says so for
// itself, and one whose shader is set anew may say so again.
TEST_F(MaterialFile, AMaterialWhoseShaderCannotBeLoadedSaysSoOnce)
{
    MaterialPointer first = MakeMaterial(m_Shader.get());
    first->SetName("Lost");
    MaterialPointer second = MakeMaterial(m_Shader.get());
    second->SetName("AlsoLost");
    const std::string firstPath = WriteMaterial(*first, "lost.assets");
    const std::string secondPath = WriteMaterial(*second, "alsolost.assets");
    first.reset();
    second.reset();
    // The file goes after both materials are written and before either is loaded, so their
    // references are well formed but lead nowhere.
    ASSERT_EQ(std::remove(m_ShaderPath.c_str()), 0);

    test::LogCapture log;
    Object* lost = LoadObject(firstPath, 1);
    Object* alsoLost = LoadObject(secondPath, 1);
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(alsoLost, nullptr);
    Material* material = static_cast<Material*>(lost);
    EXPECT_EQ(material->GetShader(), nullptr);
    // Each round discards the built properties and has them built again, which would repeat the
    // message if it were tied to building. Release balances the acquire, so the loop keeps no hold
    // on the shared data.
    for (int i = 0; i < 3; ++i)
    {
        material->ClearProperties();
        material->AcquireSharedData()->Release();
    }
    const std::string where = " (path ID 1 of \"" + m_ShaderPath + "\") cannot be loaded: the material draws with the error shader.";
    EXPECT_EQ(test::CountMessages(log, "The shader of material 'Lost'" + where), 1);
    EXPECT_EQ(test::CountMessages(log, "The shader of material 'AlsoLost'" + where), 1);
    // Counting by the common prefix gives the total: one message for each material and no third
    // under another name.
    EXPECT_EQ(test::CountMessages(log, "The shader of material"), 2);
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find("The shader of material 'Lost'") != std::string::npos)
        {
            EXPECT_EQ(record.instanceID, material->GetInstanceID()) << "the record names the material";
        }

    material->SetShader(m_Shader.get());
    EXPECT_EQ(test::CountMessages(log, "The shader of material"), 2) << "a shader that is there says nothing";
    material->SetShader(static_cast<Shader*>(nullptr));
    EXPECT_EQ(test::CountMessages(log, "The shader of material"), 2) << "no shader is no missing shader";
}

// A material whose stored shader reference names a file index the file does not list, or whose
// texture names an object of the shader file that is no texture, would draw with the error shader
// or without its texture in silence: the load names the material, the field, the file index and
// the path ID, once however often the properties are built.
TEST_F(MaterialFile, StoredReferencesThatNameNothingAreReportedWithTheMaterialAndTheField)
{
    MaterialPointer material = MakeMaterial(m_Shader.get());
    FillHandMaterial(*material);
    dynamic_array<uint8_t> fileBytes;
    // The returned path is not needed; the bytes are the template that each case patches and saves
    // under its own name.
    WriteMaterial(*material, "material.assets", &fileBytes);
    material.reset();
    struct Case
    {
        const char* name;
        int32_t shaderFile;
        int32_t textureFile;
        int64_t texturePath;
        const char* expected;
    };
    // The first two cases break the shader's file index, 5 and -1, where the file lists one
    // external. The other two keep the shader valid and point the texture into the shader file, at
    // a path ID that is missing and at the shader itself.
    const Case cases[] = {
        {"shader.index", 5, 0, 0,
         "'m_Shader' that names nothing (file index 5 (path ID 1) is not one of the 1 other files the file lists)"},
        {"shader.negative", -1, 0, 0,
         "'m_Shader' that names nothing (file index -1 (path ID 1) is not one of the 1 other files the file lists)"},
        {"texture.path", 1, 1, 42, "'m_Texture' that names nothing (path ID 42 is not in \"SHADER\" (file index 1))"},
        {"texture.class", 1, 1, 1, "'m_Texture' that names nothing (path ID 1 of \"SHADER\" (file index 1) is a Shader, not a Texture)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandWrittenBytes stored;
        stored.Text("M").Reference(1, 1).Append(TailBytes());
        const std::vector<uint8_t> original = stored.Get();
        HandWrittenBytes damaged;
        damaged.Text("M").Reference(c.shaderFile, 1).Append(TailBytes(c.textureFile, c.texturePath));
        const std::vector<uint8_t> bytes = damaged.Get();

        std::vector<uint8_t> file = Vector(fileBytes);
        const auto found = std::search(file.begin(), file.end(), original.begin(), original.end());
        ASSERT_NE(found, file.end());
        // The patch overwrites in place. References have a fixed width, a 4-byte file index and an
        // 8-byte path ID, so both runs are equally long and no offset in the file moves.
        std::copy(bytes.begin(), bytes.end(), found);
        const std::string path = m_Folder.Join((std::string(c.name) + ".assets").c_str());
        FILE* handle = std::fopen(path.c_str(), "wb");
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), handle), file.size());
        // Closing flushes the buffered bytes to disk, so it must come before the load.
        std::fclose(handle);

        test::LogCapture log;
        Material* loaded = LoadMaterial(path);
        ASSERT_NE(loaded, nullptr);
        // The shader is expected to be null exactly in the cases whose file index is not 1; the
        // texture cases still get theirs.
        EXPECT_EQ(loaded->GetShader() == nullptr, c.shaderFile != 1);
        for (int i = 0; i < 3; ++i)
        {
            loaded->ClearProperties();
            loaded->AcquireSharedData()->Release();
        }
        std::string expected = "The Material with path ID 1 of \"" + path + "\" holds a reference in " + c.expected + ": it stays null.";
        // The shader file's path is known only at run time, so the table holds the six-letter word
        // SHADER in its place. The shader.index and shader.negative texts lack it and stay
        // unchanged.
        const size_t shader = expected.find("SHADER");
        if (shader != std::string::npos)
            expected.replace(shader, 6, m_ShaderPath);
        // Comparing the entire message list proves both the wording and the count: one message,
        // with none added by the three rebuilds.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{expected});
    }
}

TEST_F(MaterialFile, AFileOfUnbuiltPropertiesHoldsTheShadersDefaultsAndOneOfBuiltPropertiesItsSavedValues)
{
    struct Case
    {
        const char* what;
        bool built;
    };
    for (const Case& c : {Case{"built", true}, Case{"unbuilt", false}})
    {
        MaterialPointer material = MakeMaterial(m_Shader.get());
        material->GetSavedProperties().Clear();
        // 0.75 differs from the 0.5 that the in-memory shader gives as default, so a saved value
        // replaced by the default would be noticed.
        material->GetSavedProperties().m_Floats[PropertyId("_Glossiness")] = 0.75f;
        if (!c.built)
            material->ClearProperties();
        dynamic_array<uint8_t> fileBytes;
        const std::string path = WriteMaterial(*material, (std::string(c.what) + ".assets").c_str(), &fileBytes);
        material.reset();
        // What the file holds: the loaded material completes its sheet again from the loaded
        // shader's own defaults as soon as its properties are built.
        const auto holds = [&fileBytes](const char* name)
        {
            // A stored name: its length, then its characters (the type tree's field names hold
            // the same letters inside longer ones).
            HandWrittenBytes stored;
            // For "_Color" the needle starts with the length 6, so a longer name that merely
            // contains those letters does not match.
            stored.Text(name);
            const std::vector<uint8_t> needle = stored.Get();
            return std::search(fileBytes.begin(), fileBytes.end(), needle.begin(), needle.end()) != fileBytes.end();
        };
        // The built file holds neither name, since _Glossiness was the one value saved; the
        // unbuilt file holds both, filled in from the shader at write time.
        EXPECT_EQ(holds("_Color"), !c.built) << c.what;
        EXPECT_EQ(holds("_BareTex"), !c.built) << c.what;
        Material* loaded = LoadMaterial(path);
        ASSERT_NE(loaded, nullptr) << c.what;
        const MorixPropertySheet& saved = loaded->GetSavedProperties();
        EXPECT_EQ(saved.m_Floats.at(PropertyId("_Glossiness")), 0.75f) << c.what << ": a saved value is kept";
        EXPECT_EQ(saved.m_Colors.count(PropertyId("_MainTex_ST")), 0u) << c.what << ": companions are no colours";
        // Restricted to the unbuilt case because that file alone stores _Color, so there the 0.5
        // can be expected from the file itself.
        if (!c.built)
        {
            EXPECT_EQ(saved.m_Colors.at(PropertyId("_Color")).g, 0.5f);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
