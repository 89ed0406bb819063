using MorixEngine;

// What the builder sets on the TexturePlayables scenes' scripts.
public static partial class SampleGameConfiguration
{
    // colors: r, g, b, a of the two cameras' clear colours.
    public static void ConfigureTexturePlayables(SampleTexturePlayables script, int size, string colors, float firstWeight, float secondWeight,
                                                 float x, float y, float z, float scale, bool effect)
    {
        script.size = size;
        script.effect = effect;
        script.colors = Numbers(colors).ToArray();
        script.firstWeight = firstWeight;
        script.secondWeight = secondWeight;
        script.quadPosition = new Vector3(x, y, z);
        script.quadScale = scale;
    }
}
