using MorixEngine;

// In the text scene: at the scene's last frame (its frames-th update), after every Update, logs
// the label's and the overlay's (when the scene has one) texts and the size of the font texture their glyphs are packed
// into, so that the log checks hold them to the scene file (and the texture to its limit).
public class SampleTextProbe : MonoBehaviour
{
    // Written by the builder: the scene's frames.
    public int frames;

    int m_Updates;

    void Update() { ++m_Updates; }

    void LateUpdate()
    {
        if (m_Updates != frames)
            return;
        TextMesh label = GameObject.Find("Label").GetComponent<TextMesh>();
        GameObject overlayObject = GameObject.Find("Overlay");
        Debug.Log("SampleGame: text label: " + label.text);
        if (overlayObject != null)
            Debug.Log("SampleGame: text overlay: " + overlayObject.GetComponent<GUIText>().text);
        Texture texture = label.font != null && label.font.material != null ? label.font.material.mainTexture : null;
        if (texture == null)
            Debug.Log("SampleGame: text font texture: none");
        else
            Debug.Log("SampleGame: text font texture: " + texture.width + " x " + texture.height);
    }
}
