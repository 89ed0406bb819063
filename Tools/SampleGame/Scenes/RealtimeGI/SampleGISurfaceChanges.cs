using MorixEngine;

// Changes the surfaces of the realtime-GI scene at frames of the scene (counted by its updates,
// so the frames are known): at emissionAtFrame the renderer of the patch "GI Patch
// <emissionPatch>" glows in emission (a colour in gamma space) through DynamicGI.SetEmissive,
// which changes no material; at colourAtFrame the material of the patch "GI Patch <colourPatch>"
// takes colour, and the renderer asks realtime GI to draw its albedo again (UpdateGIMaterials).
public class SampleGISurfaceChanges : MonoBehaviour
{
    // Written by the builder from the scene's constants.
    public int emissionAtFrame = 1;
    public int emissionPatch = 0;
    public Color emission = new Color(0, 0, 0, 1);
    public int colourAtFrame = 1;
    public int colourPatch = 0;
    public Color colour = new Color(1, 1, 1, 1);

    int m_Updates;

    static Renderer PatchRenderer(int patch)
    {
        GameObject found = GameObject.Find("GI Patch " + patch);
        Renderer renderer = found != null ? found.GetComponent<Renderer>() : null;
        if (renderer == null)
            Debug.LogError("SampleGame: the surface changes found no renderer of GI Patch " + patch);
        return renderer;
    }

    void Update()
    {
        ++m_Updates;
        if (m_Updates == emissionAtFrame)
        {
            Renderer renderer = PatchRenderer(emissionPatch);
            if (renderer == null)
                return;
            DynamicGI.SetEmissive(renderer, emission);
            Debug.Log("SampleGame: the emission of GI Patch " + emissionPatch + " changed at frame " + m_Updates + " of the scene: " +
                      emission.r + " " + emission.g + " " + emission.b);
        }
        if (m_Updates == colourAtFrame)
        {
            Renderer renderer = PatchRenderer(colourPatch);
            if (renderer == null)
                return;
            renderer.sharedMaterial.color = colour;
            renderer.UpdateGIMaterials();
            Color read = renderer.sharedMaterial.color;
            Debug.Log("SampleGame: the colour of GI Patch " + colourPatch + " changed at frame " + m_Updates + " of the scene: " + read.r + " " +
                      read.g + " " + read.b);
        }
    }
}
