using MorixEngine;

// What the builder sets on the ScriptDraws scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The colours (r, g, b, a each): the clear colour, the triangle's and the checker's two.
    public static void ConfigureScriptDraws(SampleScriptDraws script, int size, float triangleCorner, int checkerSize, int checkerCell, int copyX,
                                            int copyY, string colors, float x, float y, float z, float scale)
    {
        script.size = size;
        script.triangleCorner = triangleCorner;
        script.checkerSize = checkerSize;
        script.checkerCell = checkerCell;
        script.copyX = copyX;
        script.copyY = copyY;
        script.colors = Numbers(colors).ToArray();
        script.quadPosition = new Vector3(x, y, z);
        script.quadScale = scale;
    }
}
