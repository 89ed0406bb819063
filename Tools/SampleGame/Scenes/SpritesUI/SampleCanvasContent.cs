using MorixEngine;

// The 2D and UI scene's overlay canvas content, built as a UI library builds its graphics: the
// canvas's scale factor set, each element's RectTransform laid out at its rect (canvas units from
// the canvas's lower-left corner, pivot there too), then the image's quad (its texture stretched
// over the rect, times its colour) and the text's mesh (one quad a glyph, from the text module's
// TextGenerator laid out at the canvas's scale and scaled back to canvas units) handed to their
// CanvasRenderers with the default canvas material. The geometry is rebuilt before the canvases
// render whenever it is out of date: at first, and after the font's texture was rebuilt (the
// glyphs' texture coordinates then change). The builder sets every field.
public class SampleCanvasContent : MonoBehaviour
{
    public Canvas canvas;
    public float scaleFactor = 1f;
    public CanvasRenderer image;
    public Rect imageRect;
    public Texture2D imageTexture;
    public Color imageColor = new Color(1f, 1f, 1f, 1f);
    public CanvasRenderer text;
    public Rect textRect;
    public Font font;
    public string textString = "";
    public int fontSize;
    public Color textColor = new Color(1f, 1f, 1f, 1f);

    bool m_ImageDirty = true;
    bool m_TextDirty = true;
    Mesh m_ImageMesh;
    Mesh m_TextMesh;
    TextGenerator m_Generator;

    void OnEnable()
    {
        string missing = (canvas == null ? " the canvas" : "") + (image == null ? " the image's renderer" : "") +
                         (text == null ? " the text's renderer" : "") + (font == null ? " the font" : "");
        if (missing.Length > 0)
        {
            Debug.LogError("SampleCanvasContent: missing" + missing);
            return;
        }
        canvas.scaleFactor = scaleFactor;
        Place(image, imageRect);
        Place(text, textRect);
        m_ImageDirty = true;
        m_TextDirty = true;
        Canvas.willRenderCanvases += Rebuild;
        Font.textureRebuilt += OnFontTextureRebuilt;
    }

    void OnDisable()
    {
        Canvas.willRenderCanvases -= Rebuild;
        Font.textureRebuilt -= OnFontTextureRebuilt;
    }

    void OnDestroy()
    {
        if (m_Generator != null)
            m_Generator.Dispose();
        m_Generator = null;
    }

    static void Place(CanvasRenderer renderer, Rect rect)
    {
        RectTransform transform = renderer.transform as RectTransform;
        if (transform == null)
        {
            Debug.LogError("SampleCanvasContent: the canvas element " + renderer.name + " has no RectTransform");
            return;
        }
        transform.anchorMin = Vector2.zero;
        transform.anchorMax = Vector2.zero;
        transform.pivot = Vector2.zero;
        transform.anchoredPosition = new Vector2(rect.x, rect.y);
        transform.sizeDelta = new Vector2(rect.width, rect.height);
    }

    static byte Byte(float value) { return (byte)System.Math.Round(System.Math.Min(System.Math.Max(value, 0f), 1f) * 255f); }

    static Color32 Bytes(Color color) { return new Color32(Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a)); }

    static Rect LocalRect(CanvasRenderer renderer)
    {
        RectTransform transform = renderer.transform as RectTransform;
        return transform != null ? transform.rect : new Rect(0f, 0f, 0f, 0f);
    }

    void OnFontTextureRebuilt(Font rebuilt)
    {
        if (rebuilt == font)
            m_TextDirty = true;
    }

    void Rebuild()
    {
        if (m_ImageDirty)
            BuildImage();
        if (m_TextDirty)
            BuildText();
    }

    void BuildImage()
    {
        m_ImageDirty = false;
        Rect r = LocalRect(image);
        if (m_ImageMesh == null)
            m_ImageMesh = new Mesh();
        m_ImageMesh.Clear();
        m_ImageMesh.vertices = new Vector3[] {new Vector3(r.xMin, r.yMin, 0f), new Vector3(r.xMin, r.yMax, 0f),
                                              new Vector3(r.xMax, r.yMax, 0f), new Vector3(r.xMax, r.yMin, 0f)};
        m_ImageMesh.uv = new Vector2[] {new Vector2(0f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), new Vector2(1f, 0f)};
        Color32 tint = Bytes(imageColor);
        m_ImageMesh.colors32 = new Color32[] {tint, tint, tint, tint};
        m_ImageMesh.triangles = new int[] {0, 1, 2, 2, 3, 0};
        image.SetMesh(m_ImageMesh);
        image.SetMaterial(Canvas.GetDefaultCanvasMaterial(), imageTexture);
    }

    void BuildText()
    {
        // Cleared first: laying the text out may rebuild the font's texture, which asks again.
        m_TextDirty = false;
        Rect r = LocalRect(text);
        float scale = canvas.scaleFactor;
        if (m_Generator == null)
            m_Generator = new TextGenerator();
        TextGenerationSettings settings = new TextGenerationSettings();
        settings.font = font;
        settings.color = textColor;
        settings.fontSize = fontSize;
        settings.lineSpacing = 1f;
        settings.richText = false;
        settings.scaleFactor = scale;
        settings.fontStyle = FontStyle.Normal;
        settings.textAnchor = TextAnchor.UpperLeft;
        settings.horizontalOverflow = HorizontalWrapMode.Overflow;
        settings.verticalOverflow = VerticalWrapMode.Overflow;
        settings.generationExtents = new Vector2(r.width, r.height);
        settings.pivot = Vector2.zero;
        m_Generator.Populate(textString, settings);
        UIVertex[] glyphs = m_Generator.GetVerticesArray();
        int quads = glyphs.Length / 4;
        if (quads == 0)
        {
            Debug.LogError("SampleCanvasContent: the text \"" + textString + "\" laid out no glyph (errors " + m_Generator.lastErrors +
                           ")");
            text.SetMesh(null);
            return;
        }
        Vector3[] positions = new Vector3[quads * 4];
        Vector2[] uvs = new Vector2[quads * 4];
        Color32[] colors = new Color32[quads * 4];
        int[] triangles = new int[quads * 6];
        float unscale = 1f / scale;
        for (int i = 0; i < quads * 4; ++i)
        {
            // Laid out in pixels about the rect's pivot, which is the element's origin.
            positions[i] = glyphs[i].position * unscale;
            uvs[i] = glyphs[i].uv0;
            colors[i] = glyphs[i].color;
        }
        for (int q = 0; q < quads; ++q)
        {
            triangles[q * 6 + 0] = q * 4 + 0;
            triangles[q * 6 + 1] = q * 4 + 1;
            triangles[q * 6 + 2] = q * 4 + 2;
            triangles[q * 6 + 3] = q * 4 + 2;
            triangles[q * 6 + 4] = q * 4 + 3;
            triangles[q * 6 + 5] = q * 4 + 0;
        }
        if (m_TextMesh == null)
            m_TextMesh = new Mesh();
        m_TextMesh.Clear();
        m_TextMesh.vertices = positions;
        m_TextMesh.uv = uvs;
        m_TextMesh.colors32 = colors;
        m_TextMesh.triangles = triangles;
        text.SetMesh(m_TextMesh);
        text.SetMaterial(Canvas.GetDefaultCanvasMaterial(), font.material != null ? font.material.mainTexture : null);
    }
}
