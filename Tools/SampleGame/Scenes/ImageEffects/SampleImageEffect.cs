using MorixEngine;

// In a listed scene: one step of the camera's image effects. Its "OnRenderImage" blits the image
// through a material of the image-effect shader (found by name) that writes every pixel as
// (texel * scale + offset) / (1 + texel * divisor), with the values the builder wrote.
public class SampleImageEffect : MonoBehaviour
{
    // Written by the builder.
    public Color scale = new Color(1.0f, 1.0f, 1.0f, 1.0f);
    public Color offset = new Color(0.0f, 0.0f, 0.0f, 0.0f);
    public Color divisor = new Color(0.0f, 0.0f, 0.0f, 0.0f);

    Material material;

    void Awake()
    {
        Shader shader = Shader.Find("Sample/ImageEffect");
        if (shader == null)
        {
            Debug.LogError("SampleGame: " + name + " finds no image-effect shader by name");
            return;
        }
        material = new Material(shader);
        material.SetColor("_EffectScale", scale);
        material.SetColor("_EffectOffset", offset);
        material.SetColor("_EffectDivisor", divisor);
    }

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        if (material != null)
            Graphics.Blit(source, destination, material);
        else
            Graphics.Blit(source, destination);
    }
}
