// The program source asset: its registered class, its file name taken from its path, and a
// file written by the asset-file writer loading it back as a text asset.
#include "Runtime/Mono/Scripts/CGProgram.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Looking the type up by class ID, by name and through the static accessor has to yield the same
// record pointer, so identity is compared and not contents. The first check is an ASSERT because
// the lines after it dereference the pointer.
TEST(CGProgram, IsClass109ATextAssetOfTheCoreModule)
{
    const TypeRecord* type = FindTypeByClassID(109);
    ASSERT_EQ(type, CGProgram::GetStaticTypeRecord());
    EXPECT_STREQ(type->className, "CGProgram");
    EXPECT_STREQ(type->classNamespace, "");
    EXPECT_STREQ(type->module, "Core");
    EXPECT_EQ(type->base, TextAsset::GetStaticTypeRecord());
    EXPECT_EQ(type->isAbstract, 0);
    EXPECT_TRUE(type->IsDerivedFrom(TextAsset::GetStaticTypeRecord()));
    EXPECT_EQ(FindTypeByName("CGProgram"), type);
}

TEST(CGProgram, TheFileNameIsThePathAfterItsLastSlash)
{
    // The two edges are a path with no slash, which is its own file name, and a path ending in a
    // slash, whose file name is empty. "Assets/Shaders/Lit.cginc" has two slashes and gives
    // "Lit.cginc", so the cut is at the last one.
    const std::pair<const char*, const char*> cases[] = {
        {"Assets/Shaders/Lit.cginc", "Lit.cginc"},
        {"Lit.cginc", "Lit.cginc"},
        {"Assets/Shaders/", ""},
        {"", ""},
        {"/Lit.cginc", "Lit.cginc"},
    };
    // One object takes all the paths in turn, so each SetPath also has to replace the file name
    // left by the previous case.
    test::TestObjects objects;
    CGProgram* program = objects.Make<CGProgram>();
    EXPECT_TRUE(program->GetFileName().empty());
    for (auto [path, fileName] : cases)
    {
        program->SetPath(String(path));
        EXPECT_STREQ(program->GetPath().c_str(), path);
        EXPECT_STREQ(program->GetFileName().c_str(), fileName) << path;
    }
}

TEST(CGProgram, LoadsFromAWrittenFileAsATextAsset)
{
    test::TempFolder folder;
    const std::string path = folder.Join("programs.assets");
    {
        // This block ends the lifetime of the source object's holder and of the writer before
        // anything is loaded, so the checks below look at what came from the file.
        test::TestObjects objects;
        CGProgram* program = objects.Make<CGProgram>();
        program->SetName("Lighting");
        program->SetScript(String("float4 Lit(float3 n);\n"));
        program->SetPath(String("Shaders/Lighting.cginc"));
        AssetFileWriter writer;
        AssetFileObjectOptions options;
        // The ID chosen here is the object's address within the file: AddObject returns it, and
        // the lookup below passes the same 7 to find the object again.
        options.pathID = 7;
        EXPECT_EQ(writer.AddObject(*program, options), 7);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }

    CreateObjectStore();
    ObjectStore& store = GetObjectStore();
    // The store's lock is held around the ID lookup and released before the load by that ID.
    store.Lock();
    const InstanceID id = store.InstanceIDForFileObject(String(path.c_str()), 7);
    store.Unlock();
    Object* loaded = LoadObjectByInstanceID(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTypeRecord(), CGProgram::GetStaticTypeRecord());
    // The static_casts below do no checking of their own, so the derivation is asserted first.
    ASSERT_TRUE(loaded->IsDerivedFrom(TextAsset::GetStaticTypeRecord()));
    const TextAsset* text = static_cast<TextAsset*>(loaded);
    EXPECT_STREQ(text->GetName(), "Lighting");
    EXPECT_STREQ(text->GetScript().c_str(), "float4 Lit(float3 n);\n");
    EXPECT_TRUE(static_cast<CGProgram*>(loaded)->GetFileName().empty()) << "the path is not stored";
    // The loaded object is deleted by hand, since no TestObjects owns it, and before the store it
    // was loaded through is destroyed.
    Object::Delete(loaded);
    DestroyObjectStore();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
