using MorixEngine;

// The 2D and UI scene's immediate-mode GUI: a box in the built-in skin's box style and a label
// over it in the skin's label style at a size of the scene's, drawn at every repaint. The
// builder sets the skin (the game's built-in "GameSkin/GameSkin.guiskin"), the rects, the text and
// the size.
public class SampleGUI : MonoBehaviour
{
    public GUISkin skin;
    public Rect boxRect;
    public Rect labelRect;
    public string labelText = "";
    public int labelSize;

    GUIStyle m_Label;

    void OnGUI()
    {
        if (skin == null)
            return;
        if (m_Label == null)
        {
            m_Label = new GUIStyle(skin.label);
            m_Label.fontSize = labelSize;
        }
        GUI.Box(boxRect, GUIContent.none, skin.box);
        GUI.Label(labelRect, new GUIContent(labelText), m_Label);
    }
}
