/*
 * Checks the shared texture state against a recording device: each test makes textures through the
 * fixture, clears the recorded calls, acts, and then reads what the device was told. Two records
 * matter, the call list with names and argument text, and the uploads with their texture ids.
 * Filter, wrap, anisotropy, mip limit, name, id map and usage count are covered, as are reloads of
 * all textures. The mip limit and the anisotropic mode are static state of the texture class, so a
 * test that changes them affects every live texture.
 */
#include "Runtime/GraphicsAssets/Textures/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Settings/QualitySettingsServices.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TextureBaseTest : public test::TextureTest
{
protected:
    // Counts the parameter calls recorded since the last ClearCalls, so a test that clears midway
    // starts again from 0.
    int ParamCalls()
    {
        int count = 0;
        for (const std::string& name : device.Names())
            count += name == "SetTextureParams" ? 1 : 0;
        return count;
    }
    // Each match overwrites the one before, which leaves the newest call's arguments. With no such
    // call the result is an empty string, and a search in it for an expected value fails.
    std::string LastParams()
    {
        std::string last;
        for (const test::SpyCall& call : device.Calls())
            if (call.name == "SetTextureParams")
                last = call.arguments;
        return last;
    }
    Texture2D* MadeTexture()
    {
        Texture2D* texture = MakeTexture2D();
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        // Creation itself may talk to the device. Clearing here lets the tests count from 0.
        device.ClearCalls();
        return texture;
    }
};

TEST(TextureClass, IsTheAbstractClass27UnderNamedObjectWithTexture2DAs28)
{
    const TypeRecord* texture = GetTypeRegistry().FindTypeByName("Texture", false);
    const TypeRecord* texture2D = GetTypeRegistry().FindTypeByName("Texture2D", false);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture2D, nullptr);
    EXPECT_EQ(texture->classID, 27);
    EXPECT_TRUE(texture->isAbstract);
    EXPECT_EQ(texture2D->classID, 28);
    EXPECT_TRUE(texture2D->IsDerivedFrom(texture));
    EXPECT_NE(GetTextureObjectIdMap(), nullptr) << "made by the class initialisation";
}

TEST_F(TextureBaseTest, SettersReachTheDeviceOnlyAfterAChange)
{
    Texture2D* texture = MadeTexture();
    // These setters all pass the value a new texture already holds, so they also pin the defaults:
    // bilinear, aniso 1, bias 0, repeat, usage mode 0 and colour space 0.
    texture->SetFilterMode(kTexFilterBilinear);
    texture->SetAnisoLevel(1);
    texture->SetMipMapBias(0.0f);
    texture->SetWrapModeU(kTexWrapRepeat);
    texture->SetWrapMode(kTexWrapRepeat);
    texture->SetUsageMode(0);
    texture->SetStoredColorSpace(0);
    EXPECT_EQ(ParamCalls(), 0);

    texture->SetFilterMode(kTexFilterNearest);
    EXPECT_EQ(ParamCalls(), 1);
    texture->SetMipMapBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ParamCalls(), 2);
    // The setter compares the new value with the stored one. NaN differs even from itself, so the
    // second NaN counts as a change and the count goes from 2 to 3.
    texture->SetMipMapBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ParamCalls(), 3) << "a NaN never equals the stored bias";
}

TEST_F(TextureBaseTest, SetWrapModeAppliesUnlessAllThreeAlreadyHaveIt)
{
    Texture2D* texture = MadeTexture();
    // Only U and V are set, so W still differs. A combined setter that looked at U alone would
    // skip the call and leave W at repeat.
    texture->SetWrapModeU(kTexWrapClamp);
    texture->SetWrapModeV(kTexWrapClamp);
    device.ClearCalls();
    texture->SetWrapMode(kTexWrapClamp);
    EXPECT_EQ(ParamCalls(), 1);
    EXPECT_EQ(texture->GetSettings().wrapW, 1);
    texture->SetWrapMode(kTexWrapClamp);
    EXPECT_EQ(ParamCalls(), 1);
}

TEST_F(TextureBaseTest, TheAnisoModeSetsTheLimitsEveryTextureIsAppliedWith)
{
    Texture2D* texture = MadeTexture();
    // Written straight into the settings, so the value 4 first shows on the device when a mode
    // change applies the texture again.
    texture->GetSettingsForWrite().aniso = 4;
    // -1 asks for the built-in limits, read back below as 9 and 16.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    int32_t minimum = 0;
    int32_t maximum = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);

    struct Case
    {
        int32_t mode;
        int32_t expectedAniso;
    };
    // 0: off whatever the texture says; 1: the texture's own; 2: at least the forced minimum.
    for (const Case c : {Case{0, 1}, Case{1, 4}, Case{2, 9}})
    {
        device.ClearCalls();
        // Force is set, so the textures are applied even if a case's mode is already the current
        // one. In mode 2 the texture's 4 is raised to the minimum of 9.
        Texture::SetAnisotropicFilteringMode(c.mode, true);
        EXPECT_GE(ParamCalls(), 1) << c.mode;
        // The trailing space ends the number: without it a search for "aniso 1" would also accept
        // "aniso 16".
        EXPECT_NE(LastParams().find("aniso " + std::to_string(c.expectedAniso) + " "), std::string::npos) << c.mode << ": " << LastParams();
    }
    device.ClearCalls();
    // Mode 2 was the loop's last case and is still in force, which makes this call a repeat.
    Texture::SetAnisotropicFilteringMode(2, false);
    EXPECT_EQ(ParamCalls(), 0) << "an unchanged mode without force does nothing";
}

TEST_F(TextureBaseTest, TheQualitySettingsReachTheTextureState)
{
    ASSERT_NE(GetQualitySettingsServices(), nullptr);
    // The limit goes in through the free function and is read back through both interfaces, which
    // shows that they share one value.
    morix::SetMasterTextureLimit(3, false);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 3);
    EXPECT_EQ(morix::GetMasterTextureLimit(), 3);
    morix::SetAnisotropicFilteringMode(0);
    EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), 0);
}

TEST_F(TextureBaseTest, AChangedLimitUploadsEveryTextureAgainFromItsNewTopMip)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    // The first upload creates the device texture that the limit change has to delete and replace.
    texture->UploadTexture(false);
    device.uploads.clear();
    device.ClearCalls();

    Texture::SetMasterTextureLimit(2, true);
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "DeleteTexture"), names.end());
    ASSERT_EQ(device.UploadsTo(texture->GetMainTextureID()).size(), 1u);
    // The limit of 2 skips the 64 and 32 pixel mips, so the upload starts at 64 >> 2 = 16.
    EXPECT_EQ(device.UploadsTo(texture->GetMainTextureID())[0].upload.width, 16);

    device.uploads.clear();
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_TRUE(device.uploads.empty()) << "the same limit changes nothing";
}

TEST_F(TextureBaseTest, ANameReachesTheDeviceOnlyWhenItChanges)
{
    Texture2D* texture = MadeTexture();
    texture->SetName("Bricks");
    texture->SetName("Bricks");
    int names = 0;
    for (const test::SpyCall& call : device.Calls())
        names += call.name == "SetTextureName" ? 1 : 0;
    EXPECT_EQ(names, 1);
    EXPECT_EQ(std::string(texture->GetName()), "Bricks");
}

TEST_F(TextureBaseTest, AnIdKeepsTheFirstTextureRegisteredUnderItUntilItIsCleanedUp)
{
    Texture2D* first = MadeTexture();
    Texture2D* second = MadeTexture();
    TextureObjectIdMap* map = GetTextureObjectIdMap();
    map->Insert(first->GetMainTextureID(), first);
    // The second insert under a taken id must not replace the first texture.
    map->Insert(first->GetMainTextureID(), second);
    EXPECT_EQ(Texture::FindByTextureId(first->GetMainTextureID()), first);
    // The id is copied before Destroy, because the texture cannot be asked for it afterwards.
    const TextureID id = first->GetMainTextureID();
    Destroy(first);
    EXPECT_EQ(Texture::FindByTextureId(id), nullptr);
}

TEST_F(TextureBaseTest, TheUsageCountDeletesTheTextureOnceOnItsLastRelease)
{
    Texture2D* texture = MadeTexture();
    const InstanceID id = texture->GetInstanceID();
    // The count must stay at 0 here. If it went to -1, the two increments would bring it to 1 and
    // the next release would delete the texture too early, failing the second availability check.
    texture->DecrementUsageCount();
    EXPECT_TRUE(Object::IsAvailable(id)) << "an unbalanced release deletes nothing";
    texture->IncrementUsageCount();
    texture->IncrementUsageCount();
    texture->DecrementUsageCount();
    EXPECT_TRUE(Object::IsAvailable(id));
    // The last release deletes the texture itself, so the fixture has to let go of it first or it
    // would clean it up a second time.
    Forget(texture);
    texture->DecrementUsageCount();
    EXPECT_FALSE(Object::IsAvailable(id));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST_F(TextureBaseTest, ReloadingAllTexturesUnloadsAndUploadsEachInInstanceOrder)
{
    Texture2D* first = MadeTexture();
    Texture2D* second = MadeTexture();
    first->UploadTexture(false);
    second->UploadTexture(false);
    // Drops the uploads made just above, so the order below holds only those of the reload.
    device.uploads.clear();
    device.ClearCalls();
    Texture::ReloadAllTextures(true, true, false);
    std::vector<TextureID> order;
    for (const test::KeptUpload& kept : device.uploads)
        order.push_back(kept.texture);
    // Runtime instance ids run downward: the later texture comes first.
    EXPECT_EQ(order, (std::vector<TextureID>{second->GetMainTextureID(), first->GetMainTextureID()}));
    // One delete for each texture shows that the old device textures were dropped and not just
    // written over.
    const std::vector<std::string> names = device.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DeleteTexture"), 2);
}

// The device's texture reload (the texture class installed its record) drops and uploads every
// texture as ReloadAllTextures does.
TEST_F(TextureBaseTest, TheDevicesTextureReloadUploadsEveryTextureAgain)
{
    Texture2D* first = MadeTexture();
    Texture2D* second = MadeTexture();
    first->UploadTexture(false);
    second->UploadTexture(false);
    device.uploads.clear();
    device.ClearCalls();
    // Enters through the device instead of the texture class. The result must match the direct
    // call: two deletes and two uploads, the later texture first.
    device.ReloadResources(kGfxReloadTextures);
    std::vector<TextureID> order;
    for (const test::KeptUpload& kept : device.uploads)
        order.push_back(kept.texture);
    EXPECT_EQ(order, (std::vector<TextureID>{second->GetMainTextureID(), first->GetMainTextureID()}));
    const std::vector<std::string> names = device.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DeleteTexture"), 2);
}

TEST_F(TextureBaseTest, ALimitChangeSkipsTexturesWhoseTexelsCannotBeHadAgain)
{
    Texture2D* kept = MadeTexture();
    Texture2D* dropped = MadeTexture();
    // Set before the upload, because the texels are given up when an unreadable texture is
    // uploaded; the assertion below confirms that they are gone.
    dropped->SetIsReadable(false);
    kept->UploadTexture(false);
    dropped->UploadTexture(false);
    ASSERT_FALSE(dropped->IsImageDataAvailable());
    device.uploads.clear();
    device.ClearCalls();
    // Both textures were made without mipmaps, so the new limit is just the trigger here. What
    // counts is which of them is sent again.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(device.UploadsTo(kept->GetMainTextureID()).size(), 1u);
    EXPECT_TRUE(device.UploadsTo(dropped->GetMainTextureID()).empty());
    EXPECT_TRUE(dropped->IsUploaded()) << "its device texture stays";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
