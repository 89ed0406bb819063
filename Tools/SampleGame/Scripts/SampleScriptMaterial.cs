using MorixEngine;
using MorixEngine.Rendering;

// In a listed scene: gives its cube a material made here when the scene loads, of the lit shader
// found by name, with the stored material's texture and spot-light angle, and the colour the
// builder wrote through the renderer's property block (both materials are white, so only the
// block draws that colour). It also
// lists the shader's base pass in a variant collection and warms it, and sets a global value no
// shader reads, as games prepare their shaders.
public class SampleScriptMaterial : MonoBehaviour
{
    // Written by the builder.
    public Color color = new Color(1.0f, 1.0f, 1.0f, 1.0f);

    void Awake()
    {
        Renderer target = GetComponent<Renderer>();
        Shader shader = Shader.Find("Sample/LitTextured");
        if (target == null || shader == null)
        {
            Debug.LogError("SampleGame: " + name + " has no renderer or the lit shader is not found by name");
            return;
        }
        Material stored = target.sharedMaterial;
        Material made = new Material(shader);
        made.name = "Scripted " + name;
        made.mainTexture = stored.mainTexture;
        made.SetFloat("_SpotInnerAngle", stored.GetFloat("_SpotInnerAngle"));
        made.SetColor("_Color", new Color(1.0f, 1.0f, 1.0f, 1.0f));
        target.sharedMaterial = made;
        var block = new MaterialPropertyBlock();
        block.SetColor("_Color", color);
        target.SetPropertyBlock(block);
        var drawn = new MaterialPropertyBlock();
        target.GetPropertyBlock(drawn);

        ShaderVariantCollection variants = new ShaderVariantCollection();
        variants.Add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase));
        variants.WarmUp();
        Shader.SetGlobalFloat("_SampleScriptedMaterials", 1.0f);
        Debug.Log("SampleGame: " + name + " draws with the material " + made.name + " made by its script, colour " + drawn.GetColor("_Color")
                  + " from its property block, variants warmed " + variants.isWarmedUp);
    }
}
