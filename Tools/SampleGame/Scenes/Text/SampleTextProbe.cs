using System.Globalization;
using MorixEngine;

// In the text scene: at the scene's last frame (its frames-th update), after every Update, logs
// the label's and the overlay's (when the scene has one) texts, the size of the font texture their
// glyphs are packed into, and each text's character positions as a TextGenerator of the same
// font, size and rich-text setting lays it out (upper-left anchor, the pivot at the block's top
// left, no extents), so that the log checks hold them to the scene file's model (and the texture
// to its limit).
public class SampleTextProbe : MonoBehaviour
{
    // Written by the builder: the scene's frames.
    public int frames;

    int m_Updates;

    void Update() { ++m_Updates; }

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    static void LogCharacters(string name, string text, Font font, int fontSize, bool richText)
    {
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = new Color(1.0f, 1.0f, 1.0f, 1.0f);
        settings.fontSize = fontSize;
        settings.lineSpacing = 1.0f;
        settings.richText = richText;
        settings.scaleFactor = 1.0f;
        settings.textAnchor = TextAnchor.UpperLeft;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.pivot = new Vector2(0.0f, 1.0f);
        TextGenerator generator = new TextGenerator();
        if (!generator.Populate(text, settings))
            Debug.Log("SampleGame: text " + name + " characters: none (errors " + generator.lastErrors + ")");
        UICharInfo[] characters = generator.GetCharactersArray();
        for (int i = 0; i < characters.Length; ++i)
            Debug.Log("SampleGame: text " + name + " character " + i + " of " + characters.Length + ": " + Number(characters[i].cursorPos.x) + " " +
                      Number(characters[i].cursorPos.y) + " " + Number(characters[i].charWidth));
        generator.Dispose();
    }

    void LateUpdate()
    {
        if (m_Updates != frames)
            return;
        TextMesh label = GameObject.Find("Label").GetComponent<TextMesh>();
        GameObject overlayObject = GameObject.Find("Overlay");
        Debug.Log("SampleGame: text label: " + label.text);
        LogCharacters("label", label.text, label.font, label.fontSize, label.richText);
        if (overlayObject != null)
        {
            GUIText overlay = overlayObject.GetComponent<GUIText>();
            Debug.Log("SampleGame: text overlay: " + overlay.text);
            // The overlay has no font of its own: the default font, the label's, draws it.
            LogCharacters("overlay", overlay.text, label.font, overlay.fontSize, overlay.richText);
        }
        Texture texture = label.font != null && label.font.material != null ? label.font.material.mainTexture : null;
        if (texture == null)
            Debug.Log("SampleGame: text font texture: none");
        else
            Debug.Log("SampleGame: text font texture: " + texture.width + " x " + texture.height);
    }
}
