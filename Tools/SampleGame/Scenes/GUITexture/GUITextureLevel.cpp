/*
 * Gives a listed scene its GUI texture through two hooks: one puts the layer on the camera, the
 * other makes a game object whose GUI texture takes its rectangle and colour from the scene's
 * entry.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/GUITexture/GUITextureEntry.h"

namespace morix
{
namespace GUITextureLevel
{

// The camera draws GUI textures.
void AddLayer(ListedLevel& level) { level.cameraObject->AppendComponentPair(Make<GUILayer>()); }

void AddTexture(ListedLevel& level)
{
    // Needs a scene that has this entry, since the result of Find is dereferenced at once.
    const ListedGUITexture& entry = *level.listed.Find<ListedGUITexture>();
    GameObject* guiObject = level.MakeGameObject("GUI Texture");
    // Placed by its pixel inset alone.
    level.TransformOf(*guiObject).SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    GUITexture* gui = Make<GUITexture>();
    guiObject->AppendComponentPair(gui);
    // Reset() goes before the setters, as defaults written after them would replace the entry's
    // values.
    gui->Reset();
    gui->SetPixelInset(Rectf(entry.x, entry.y, entry.width, entry.height));
    gui->SetColor(entry.color);
    // Over white, the tint alone decides the colour.
    gui->SetTexture(level.white);
}
} // namespace GUITextureLevel

const SceneKindWriting kGUITextureWriting = {
    .afterLights = GUITextureLevel::AddLayer,
    .beforeGround = GUITextureLevel::AddTexture,
};
} // namespace morix
