#pragma once
// The scripted GUI picture both devices' tests draw at 320 x 240 (one GUI point a pixel): the C#
// behaviour SkinnedGUI (Managed/Tests/IMGUITestScripts/PictureScripts.cs) draws a box with a
// label over it, a toggle and a window in the styles of the game's built-in skin. The skin is
// written by the sample builder's own code (Tools/SampleGame/Builder/BuiltinSkin) into a built-in
// resources file of the test's, and loaded from there as the player loads it, through the
// built-in resource table's "GameSkin/GameSkin.guiskin" row (the file holds the default font's
// "Arial.ttf" rows too: a dynamic font over DejaVu Sans). Recorded mouse events reach the
// script through the GUI manager's event dispatch; the picture of a repaint is compared with a
// NumPy model (Tests/Fixtures/GUIScriptPictureReference.py) that rebuilds the skin's textures from
// their rule (a flat fill inside a one-texel border) and nine-slices them over the rects the script
// reports. Rows from the bottom, as both fixtures read back.
//
// Threads: main thread only.

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIClipPicture.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIPictureComparison.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
class Font;
class GameObject;
class MonoBehaviour;
class Texture2D;
struct ShaderAssetDesc;

namespace test
{
class GUIScriptPictureScene
{
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    // The label's text.
    static constexpr const char* kLabelText = "Morix GUI";

    // The GUI's shaders through the fixture's loader, the skin and the default font's rows
    // written into the test's own built-in resources file and the skin loaded back through the
    // table, a DejaVu Sans font as the script default font, and the behaviour added with the
    // skin handed to it.
    void Prepare(const std::function<Shader*(ShaderAssetDesc&)>& load, const std::string& folder);
    void Release();

    // The skin as the built-in resource table loaded it (null before Prepare or when it failed).
    MonoBehaviour* Skin() const { return m_Skin; }
    // Unloads the objects loaded for the skin's rows (its textures, script and the skin) and the
    // default font's, and
    // only those (the table's other rows may hold a scene fixture's objects), as unused assets
    // are unloaded: the rows can load them again. Skin() is left dangling until the next load.
    static void UnloadSkin();
    // The rects the script drew at in its last pass (its Describe lines).
    static std::string Describe();
    // A repaint of display 0, as the player's render step asks for it.
    static void Repaint();
    // The events through the GUI manager's queue, as a frame dispatches them.
    static void Play(const std::vector<InputEvent>& events);
    static InputEvent Mouse(InputEvent::Type type, float x, float y);

    using Comparison = GUIPictureComparison;
    // The model's picture of the script's rects with the window drawn focused or not.
    static std::string Reference(const std::string& described, bool windowFocused);
    static Comparison Compare(const GLTestImage& image, const std::string& reference);
    // The model's colours where it predicts them exactly, the picture's own elsewhere (alpha
    // always the picture's): the image the picture must match within 2 a channel. Empty when the
    // model printed no picture.
    static GLTestImage ExpectedPicture(const GLTestImage& actual, const std::string& reference);

private:
    void MakeFont();
    void WriteAndLoadSkin(const std::string& folder);

    ScopedScriptingManager m_Scripting;
    TestObjects m_Objects;
    GUIClipPictureScene m_Shaders;
    GameObject* m_Root = nullptr;
    MonoBehaviour* m_Skin = nullptr;
    Texture2D* m_FontTexture = nullptr;
    Font* m_Font = nullptr;
    bool m_MadeStore = false;
    bool m_MadeTable = false;
    bool m_Prepared = false;
};
} // namespace test
} // namespace morix
