using System.Reflection;
using System.Text;
using MorixEngine;
using Morix.Tests;

// Scripts driving a terrain asset's texture layers and weights through the module's class.
public static class SplatScripts
{
    static string Name(Texture2D texture, Texture2D first, Texture2D second)
    {
        if (texture == null)
            return "null";
        return texture == first ? "first" : texture == second ? "second" : "other";
    }

    // The textures by name, then each value field "=" when it equals the record set, "!" when not.
    static string Compare(SplatPrototype read, SplatPrototype set, Texture2D first, Texture2D second)
    {
        return Name(read.texture, first, second) + " " + Name(read.normalMap, first, second) + " " + (read.tileSize == set.tileSize ? "=" : "!") +
               (read.tileOffset == set.tileOffset ? "=" : "!") + (read.specular == set.specular ? "=" : "!") + (read.metallic == set.metallic ? "=" : "!") +
               (read.smoothness == set.smoothness ? "=" : "!");
    }

    // Five layers set (the second a default record), then the list read back, one layer a line,
    // after the layer and alphamap counts.
    public static string SetLayers(TerrainData data, Texture2D first, Texture2D second)
    {
        SplatPrototype[] layers = new SplatPrototype[5];
        for (int i = 0; i < layers.Length; ++i)
        {
            layers[i] = new SplatPrototype();
            if (i == 1)
                continue;
            layers[i].texture = i % 2 == 0 ? first : second;
            layers[i].normalMap = i == 3 ? first : null;
            layers[i].tileSize = new Vector2(10 + i, 20 + i);
            layers[i].tileOffset = new Vector2(i, -i);
            layers[i].specular = new Color(0.25f * i, 0.5f, 0.125f);
            layers[i].metallic = 0.1f * i;
            layers[i].smoothness = 0.2f * i;
        }
        data.splatPrototypes = layers;
        StringBuilder text = new StringBuilder();
        text.Append(data.alphamapLayers).Append(' ').Append(data.alphamapTextureCount).Append(' ').Append(data.alphamapTextures.Length).Append('\n');
        SplatPrototype[] read = data.splatPrototypes;
        // The records handed over were copied: changing one now changes nothing.
        read[0].tileSize = new Vector2(99, 99);
        read = data.splatPrototypes;
        for (int i = 0; i < read.Length; ++i)
            text.Append(Compare(read[i], layers[i], first, second)).Append('\n');
        return text.ToString();
    }

    // A block of weights written at (x, y): value [row, column, layer] = (1 + row * 50 + column * 9 + layer * 3) / 255.
    public static string WriteBlock(TerrainData data, int x, int y, int width, int height)
    {
        int layers = data.alphamapLayers;
        float[,,] map = new float[height, width, layers];
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                for (int layer = 0; layer < layers; ++layer)
                    map[row, column, layer] = (1 + row * 50 + column * 9 + layer * 3) / 255.0f;
        data.SetAlphamaps(x, y, map);
        return "written";
    }

    // The block read back as bytes, [row, column, layer] in reading order.
    public static string ReadBlock(TerrainData data, int x, int y, int width, int height)
    {
        float[,,] map = data.GetAlphamaps(x, y, width, height);
        StringBuilder text = new StringBuilder();
        text.Append(map.GetLength(0)).Append('x').Append(map.GetLength(1)).Append('x').Append(map.GetLength(2)).Append(':');
        for (int row = 0; row < map.GetLength(0); ++row)
            for (int column = 0; column < map.GetLength(1); ++column)
                for (int layer = 0; layer < map.GetLength(2); ++layer)
                    text.Append(' ').Append((int)System.Math.Round(map[row, column, layer] * 255.0f));
        return text.ToString();
    }

    // What the calls do with bad arguments, one outcome a line.
    public static string Refusals(TerrainData data, Texture2D first)
    {
        StringBuilder text = new StringBuilder();
        SplatPrototype kept = new SplatPrototype();
        kept.texture = first;
        text.AppendLine(Outcome.Of(() => data.splatPrototypes = new SplatPrototype[] { kept, null }));
        text.AppendLine(Outcome.Value(() => data.alphamapLayers));
        text.AppendLine(Outcome.Of(() => data.SetAlphamaps(0, 0, new float[2, 2, data.alphamapLayers + 1])));
        text.AppendLine(Outcome.Of(() => data.GetAlphamaps(0, 0, -1, 2)));
        // The engine's own checks, past the class's: dimensions larger than the array, a negative block.
        BindingFlags hidden = BindingFlags.NonPublic | BindingFlags.Instance;
        MethodInfo set = typeof(TerrainData).GetMethod("Internal_SetAlphamaps", hidden);
        MethodInfo get = typeof(TerrainData).GetMethod("Internal_GetAlphamaps", hidden);
        text.AppendLine(Outcome.Of(() => set.Invoke(data, new object[] { 0, 0, 4, 4, new float[1, 1, data.alphamapLayers] })));
        text.AppendLine(Outcome.Of(() => set.Invoke(data, new object[] { 0, 0, 1, 1, null })));
        text.AppendLine(Outcome.Of(() => get.Invoke(data, new object[] { 0, 0, 2, -3 })));
        text.AppendLine(Outcome.Value(() => data.alphamapTextures[0] == null ? "null" : data.alphamapTextures[0].name));
        text.AppendLine(Outcome.Value(() => data.GetAlphamapTexture(99)));
        text.AppendLine(Outcome.Value(() => data.GetAlphamapTexture(-1)));
        text.AppendLine(Outcome.Value(() => data.GetAlphamapResolutionInternal()));
        text.AppendLine(Outcome.Of(() => data.alphamapResolution = 8));
        text.AppendLine(Outcome.Value(() => data.alphamapResolution));
        text.AppendLine(Outcome.Of(() => data.baseMapResolution = 1));
        text.AppendLine(Outcome.Value(() => data.baseMapResolution));
        text.AppendLine(Outcome.Of(() => data.splatPrototypes = null));
        text.AppendLine(Outcome.Value(() => data.alphamapLayers + " " + data.alphamapTextureCount));
        return text.ToString();
    }

    // Every call on a TerrainData without a native object, one outcome a line.
    public static string Dead(TerrainData data)
    {
        StringBuilder text = new StringBuilder();
        text.AppendLine(Outcome.Value(() => data.alphamapLayers));
        text.AppendLine(Outcome.Value(() => data.GetAlphamaps(0, 0, 1, 1)));
        text.AppendLine(Outcome.Of(() => data.SetAlphamaps(0, 0, new float[1, 1, 0])));
        text.AppendLine(Outcome.Value(() => data.alphamapResolution));
        text.AppendLine(Outcome.Value(() => data.splatPrototypes));
        text.AppendLine(Outcome.Of(() => data.splatPrototypes = null));
        text.AppendLine(Outcome.Of(() => data.RecalculateBasemapIfDirty()));
        return text.ToString();
    }
}
