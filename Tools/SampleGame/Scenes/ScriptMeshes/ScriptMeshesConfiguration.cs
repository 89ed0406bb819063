using System.Collections.Generic;
using MorixEngine;

// What the builder sets on the ScriptMeshes scenes' scripts.
public static partial class SampleGameConfiguration
{
    // The corners' x, y, z; per face its corner count, then its corners with their u and v.
    public static void ConfigureScriptMesh(SampleScriptMesh script, string corners, string faces)
    {
        script.corners = Numbers(corners).ToArray();
        var sizes = new List<int>();
        var indices = new List<int>();
        var uvs = new List<float>();
        List<float> values = Numbers(faces);
        for (int at = 0; at < values.Count;)
        {
            int size = (int)values[at++];
            sizes.Add(size);
            for (int i = 0; i < size; ++i, at += 3)
            {
                indices.Add((int)values[at]);
                uvs.Add(values[at + 1]);
                uvs.Add(values[at + 2]);
            }
        }
        script.faceSizes = sizes.ToArray();
        script.faceCorners = indices.ToArray();
        script.faceUVs = uvs.ToArray();
    }

    // The inputs' side and their colours (r, g, b, a each): the textures', then the render
    // texture's clear colour.
    public static void ConfigureTextureScripts(SampleTextureScripts script, int size, string colors)
    {
        script.size = size;
        script.colors = Numbers(colors).ToArray();
    }
}
