/*
 * Checks against an X11 window layer how cursors are made, reused and replaced. The fake textures
 * are engine objects listed in s_Textures, and kHooks gives the cursor code their id, size and
 * pixels. SetUp installs the hooks and clears the default cursor, and TearDown undoes both. Tests
 * that watch for new cursors compare GetColorCursorCreationCount with a value read earlier,
 * because the fixture does not reset the counter.
 */
#include "Runtime/Platform/Linux/CursorManager.h"

#include <gtest/gtest.h>

#include <map>

#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stand-in textures: any object with an instance ID, given a device texture id and small
// RGBA pixels here.
struct FakeTexture
{
    TextureID id;
    int width;
    int height;
};
// Keyed by object address. The hooks look up with at(), which throws for an object that is not
// listed, so a texture must be added by MakeTexture first.
std::map<Object*, FakeTexture> s_Textures;

TextureID TextureIDOf(Object* texture) { return s_Textures.at(texture).id; }
int WidthOf(Object* texture) { return s_Textures.at(texture).width; }
int HeightOf(Object* texture) { return s_Textures.at(texture).height; }
bool Extract(Object* texture, uint8_t* pixels, int width, int height)
{
    const FakeTexture& fake = s_Textures.at(texture);
    EXPECT_EQ(width, fake.width);
    EXPECT_EQ(height, fake.height);
    // Four bytes per pixel, counting up and wrapping after 255, so a 16 by 16 texture repeats the
    // run four times.
    for (int i = 0; i < width * height * 4; ++i)
        pixels[i] = static_cast<uint8_t>(i);
    return true;
}
const CursorTextureHooks kHooks = {&TextureIDOf, &WidthOf, &HeightOf, &Extract};

// SDL's offscreen driver makes no cursors: these run in the Xvfb run.
class CursorManagerX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        MORIX_REQUIRE_X11();
        SetCursorTextureHooks(&kHooks);
        // Remembered so that tests can tell whether the original cursor came back.
        systemCursor = GetCurrentCursor();
        SetDefaultCursor(nullptr, Vector2f());
    }
    void TearDown() override
    {
        // The cursors go first, while the hooks and textures they were made from still exist. The
        // map is cleared only after the loop has deleted the objects it lists.
        CleanupCursors();
        SetCursorTextureHooks(nullptr);
        for (auto& [object, fake] : s_Textures)
            Object::Delete(object);
        s_Textures.clear();
        SetCursorVisible(true);
    }
    Object* MakeTexture(TextureID id, int width = 4, int height = 2)
    {
        // The InputManager type only supplies an object that can be created and registered. The
        // tests use its identity, not its behaviour.
        Object* texture = ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(), 0, kMemBaseObject,
                                        CreationMode::kRegister);
        s_Textures[texture] = FakeTexture{id, width, height};
        return texture;
    }

    SDL_Cursor* systemCursor = nullptr;
};

TEST_F(CursorManagerX11Test, OneSystemCursorPerTextureAndHotspot)
{
    Object* texture = MakeTexture(7);
    const int before = GetColorCursorCreationCount();
    SetCursor(texture, Vector2f(1, 1), kCursorModeSystem);
    SDL_Cursor* made = GetCurrentSystemCursor();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetCurrentCursor(), made);
    SetCursor(texture, Vector2f(1, 1), kCursorModeSystem);
    EXPECT_EQ(GetColorCursorCreationCount(), before + 1);
    EXPECT_EQ(GetCurrentSystemCursor(), made);

    // 1.0000005 is a different float from 1 and still finds the same cursor, so hotspots match
    // within a tolerance. 1.5 lies outside it and needs a new cursor.
    SetCursor(texture, Vector2f(1.0000005f, 1), kCursorModeSystem);
    EXPECT_EQ(GetColorCursorCreationCount(), before + 1);
    SetCursor(texture, Vector2f(1.5f, 1), kCursorModeSystem);
    EXPECT_EQ(GetColorCursorCreationCount(), before + 2);

    // Another texture has a cursor of its own.
    SetCursor(MakeTexture(8), Vector2f(1.5f, 1), kCursorModeSystem);
    EXPECT_EQ(GetColorCursorCreationCount(), before + 3);
}

TEST_F(CursorManagerX11Test, HotspotsAreTruncatedTowardZero)
{
    // The texture is 16 by 16 so that the hotspot (3, 7) lies inside it, which the default 4 by 2
    // would not allow.
    SetCursor(MakeTexture(3, 16, 16), Vector2f(3.9f, 7.2f), kCursorModeSystem);
    int x = -1, y = -1;
    GetLastColorCursorHotspot(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 7);
    // The current hotspot keeps its fraction; only the one used to make the color cursor is cut to
    // whole numbers.
    EXPECT_FLOAT_EQ(GetCurrentCursorHotspot().x, 3.9f);
}

TEST_F(CursorManagerX11Test, SoftwareCursorsHideTheSystemCursorAndNameTheirTexture)
{
    Object* texture = MakeTexture(5);
    SetCursor(texture, Vector2f(2, 2), kCursorModeSystem);
    // In system mode the current texture reads as null, although the cursor was made from one.
    EXPECT_EQ(GetCurrentCursorTexture(), nullptr);
    const int before = GetColorCursorCreationCount();

    SetCursor(texture, Vector2f(2, 2), kCursorModeSoftware);
    EXPECT_EQ(GetCurrentCursorTexture(), texture);
    EXPECT_EQ(GetCurrentSystemCursor(), nullptr);
    // By SDL's convention -1 asks for the state without changing it, and 0 means hidden.
    EXPECT_EQ(QueryCursorState(-1), 0);
    EXPECT_EQ(GetColorCursorCreationCount(), before);

    // Back to the system mode: the software record cannot serve, a new cursor is made.
    SetCursor(texture, Vector2f(2, 2), kCursorModeSystem);
    EXPECT_EQ(GetColorCursorCreationCount(), before + 1);
    EXPECT_EQ(GetCurrentCursorTexture(), nullptr);
}

TEST_F(CursorManagerX11Test, ASoftwareCursorOfADeletedTextureIsMadeAgain)
{
    Object* texture = MakeTexture(9);
    SetCursor(texture, Vector2f(), kCursorModeSoftware);
    ASSERT_EQ(GetCurrentCursorTexture(), texture);
    // The replacement has the same texture id, 9, but is another object. It is made while the
    // first still exists, so the two addresses differ.
    Object* replacement = MakeTexture(9);
    // Taken out of the map so that TearDown does not delete the object a second time.
    s_Textures.erase(texture);
    Object::Delete(texture);
    EXPECT_EQ(GetCurrentCursorTexture(), nullptr);
    SetCursor(replacement, Vector2f(), kCursorModeSoftware);
    EXPECT_EQ(GetCurrentCursorTexture(), replacement);
}

TEST_F(CursorManagerX11Test, NoTextureRestoresTheDefaultWhateverTheMode)
{
    SetCursor(MakeTexture(1), Vector2f(), kCursorModeSystem);
    EXPECT_NE(GetCurrentCursor(), systemCursor);
    // Neither the hotspot (5, 5) nor the software mode has an effect without a texture: the checks
    // below expect the system cursor and a hotspot of 0.
    SetCursor(nullptr, Vector2f(5, 5), kCursorModeSoftware);
    EXPECT_EQ(GetCurrentCursor(), systemCursor);
    EXPECT_EQ(GetCurrentSystemCursor(), systemCursor);
    EXPECT_EQ(GetCurrentCursorHotspot().x, 0.0f);
}

TEST_F(CursorManagerX11Test, ADefaultTextureBecomesTheDefaultSystemCursor)
{
    Object* defaultTexture = MakeTexture(11);
    const int before = GetColorCursorCreationCount();
    SetDefaultCursor(defaultTexture, Vector2f(1, 0));
    EXPECT_EQ(GetColorCursorCreationCount(), before + 1);
    SDL_Cursor* defaultCursor = GetCurrentSystemCursor();
    EXPECT_EQ(GetCurrentCursor(), defaultCursor);
    // Another cursor is set in between, so that the call without a texture has something to
    // replace.
    SetCursor(MakeTexture(12), Vector2f(), kCursorModeSystem);
    SetCursor(nullptr, Vector2f(), kCursorModeSystem);
    EXPECT_EQ(GetCurrentCursor(), defaultCursor);
    // The default is not cached: the same texture as a cursor is made anew.
    const int made = GetColorCursorCreationCount();
    SetCursor(defaultTexture, Vector2f(1, 0), kCursorModeSystem);
    EXPECT_EQ(GetColorCursorCreationCount(), made + 1);
}

// The player settings set their default cursor through the record the platform layer's
// start-up installed.
TEST_F(CursorManagerX11Test, ThePlayerSettingsDefaultCursorIsMadeHere)
{
    const int before = GetColorCursorCreationCount();
    // The default takes effect at once, without a call to SetCursor.
    PlayerDisplaySetDefaultCursor(MakeTexture(13), Vector2f(1, 0));
    EXPECT_EQ(GetColorCursorCreationCount(), before + 1);
    EXPECT_NE(GetCurrentSystemCursor(), systemCursor);
    EXPECT_EQ(GetCurrentCursor(), GetCurrentSystemCursor());
}

TEST_F(CursorManagerX11Test, WithoutTheTexturesModuleATextureMakesNoCursor)
{
    SetCursorTextureHooks(nullptr);
    // The texture is listed in s_Textures as usual, so the empty record comes from the missing
    // hooks alone.
    const CursorRecord record = CreateCursorFromTexture(MakeTexture(2), Vector2f(), kCursorModeSystem);
    EXPECT_EQ(record.cursor, nullptr);
    EXPECT_EQ(record.texture, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
