using MorixEngine;

// In a listed scene: when the scene starts, makes one texture of a single colour per colour
// but the last, a render texture from a descriptor that it clears to the last colour and reads
// back into a texture of its own, packs the lot into one atlas with Texture2D.PackTextures and
// gives the atlas to its renderer's material. It logs what it read back and the rectangles.
public class SampleTextureScripts : MonoBehaviour
{
    // Written by the builder: the inputs' side in texels; r, g, b, a per colour.
    public int size;
    public float[] colors;

    static byte Byte(float value) { return (byte)System.Math.Round(Mathf.Clamp01(value) * 255f); }

    Color32 Color32At(int index)
    {
        return new Color32(Byte(colors[4 * index]), Byte(colors[4 * index + 1]), Byte(colors[4 * index + 2]), Byte(colors[4 * index + 3]));
    }

    void Start()
    {
        Renderer target = GetComponent<Renderer>();
        if (target == null || colors == null || colors.Length < 8 || colors.Length % 4 != 0 || size < 1)
        {
            Debug.LogError("SampleGame: " + name + " has no renderer or no atlas to pack");
            return;
        }
        int count = colors.Length / 4;
        var inputs = new Texture2D[count];
        for (int i = 0; i + 1 < count; ++i)
        {
            inputs[i] = new Texture2D(size, size, TextureFormat.RGBA32, false);
            var texels = new Color32[size * size];
            for (int t = 0; t < texels.Length; ++t)
                texels[t] = Color32At(i);
            inputs[i].SetPixels32(texels);
            inputs[i].Apply(false);
        }

        // The render texture's colour comes back through ReadPixels from the active target.
        var descriptor = new RenderTextureDescriptor(size, size, RenderTextureFormat.ARGB32, 0);
        var renderTexture = new RenderTexture(descriptor);
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = renderTexture;
        Color32 clear = Color32At(count - 1);
        GL.Clear(false, true, new Color(clear.r / 255f, clear.g / 255f, clear.b / 255f, clear.a / 255f));
        var readBack = new Texture2D(size, size, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, size, size), 0, 0, false);
        readBack.Apply(false);
        RenderTexture.active = previous;
        renderTexture.Release();
        inputs[count - 1] = readBack;

        Color32[] read = readBack.GetPixels32();
        int matching = 0;
        foreach (Color32 texel in read)
            if (texel.r == clear.r && texel.g == clear.g && texel.b == clear.b && texel.a == clear.a)
                ++matching;
        Debug.Log("SampleGame: " + name + " read back " + matching + " of " + read.Length + " texels of its render texture as " + clear.r + ","
                  + clear.g + "," + clear.b + "," + clear.a);

        var atlas = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        Rect[] rects = atlas.PackTextures(inputs, 0, 1024, false);
        if (rects == null)
        {
            Debug.LogError("SampleGame: " + name + " could not pack its atlas");
            return;
        }
        var text = new System.Text.StringBuilder();
        foreach (Rect rect in rects)
            text.Append(" (").Append(rect.x).Append(", ").Append(rect.y).Append(", ").Append(rect.width).Append(", ").Append(rect.height).Append(")");
        Debug.Log("SampleGame: " + name + " packed a " + atlas.width + "x" + atlas.height + " atlas:" + text);
        target.material.mainTexture = atlas;
    }
}
