// What the engine's start with the player's module list leaves for sprites: the classes start
// before the modules, so the sprite renderer's animation binder, which needs the animation
// module's record, is made and registered when that module starts, as the other classes'
// binders are; without it no clip could swap a renderer's sprite in the player.
#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Sprites/SpriteRendererAnimationBinding.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SpriteEngineStart, TheSpriteRenderersAnimationBinderIsRegisteredWhenTheAnimationModuleStarts)
{
    ASSERT_NE(GetAnimationInterface(), nullptr) << "the player's list starts the animation module";
    EXPECT_NE(GetSpriteRendererAnimationBinding(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
