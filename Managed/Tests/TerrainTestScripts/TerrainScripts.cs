using System;
using System.Collections.Generic;
using System.Text;
using MorixEngine;

// Scripts driving the Terrain component through the module's class.
public static class TerrainScripts
{
    static string Try(Func<string> step)
    {
        try
        {
            return step();
        }
        catch (Exception e)
        {
            return e.GetType().FullName + "|" + e.Message;
        }
    }

    static string V(Vector3 v) { return v.x + "," + v.y + "," + v.z; }
    static string V(Vector4 v) { return v.x + "," + v.y + "," + v.z + "," + v.w; }
    static string C(Color c) { return c.r.ToString("R") + "," + c.g.ToString("R") + "," + c.b.ToString("R") + "," + c.a.ToString("R"); }

    // Each plain setting written, then every setting read back.
    public static string PlainSettings(Terrain t)
    {
        t.treeDistance = 11f;
        t.treeBillboardDistance = 12f;
        t.treeCrossFadeLength = 13f;
        t.treeMaximumFullLODCount = 14;
        t.detailObjectDistance = 15f;
        t.heightmapPixelError = 16f;
        t.heightmapMaximumLOD = 2;
        t.basemapDistance = 17f;
        t.freeUnusedRenderingResources = false;
        t.castShadows = false;
        t.reflectionProbeUsage = MorixEngine.Rendering.ReflectionProbeUsage.Simple;
        t.drawHeightmap = false;
        t.drawTreesAndFoliage = false;
        t.collectDetailPatches = false;
        t.editorRenderFlags = 5;
        return t.treeDistance + " " + t.treeBillboardDistance + " " + t.treeCrossFadeLength + " " + t.treeMaximumFullLODCount + " " +
               t.detailObjectDistance + " " + t.heightmapPixelError + " " + t.heightmapMaximumLOD + " " + t.basemapDistance + " " +
               t.freeUnusedRenderingResources + " " + t.castShadows + " " + (int)t.reflectionProbeUsage + " " + t.drawHeightmap + " " +
               t.drawTreesAndFoliage + " " + t.collectDetailPatches + " " + t.editorRenderFlags;
    }

    // The setters with rules: each value set, then read back, one a line.
    public static string RuledSettings(Terrain t)
    {
        StringBuilder text = new StringBuilder();
        foreach (int index in new int[] {-1, 65535, 70000, 7})
        {
            t.lightmapIndex = index;
            t.realtimeLightmapIndex = index;
            text.Append("lightmap " + index + " " + t.lightmapIndex + " " + t.realtimeLightmapIndex + "\n");
        }
        foreach (float density in new float[] {2f, -1f, 0.25f})
        {
            t.detailObjectDensity = density;
            text.Append("density " + density + " " + t.detailObjectDensity + "\n");
        }
        foreach (float bias in new float[] {0f, -3f, 2.5f})
        {
            t.treeLODBiasMultiplier = bias;
            text.Append("bias " + bias + " " + t.treeLODBiasMultiplier.ToString("R") + "\n");
        }
        t.legacySpecular = new Color(1f, 0.5f, 0f, 1f);
        text.Append("specular " + C(t.legacySpecular) + "\n");
        t.legacySpecular = new Color(2f, -1f, 0.2f, 0.999f);
        text.Append("specular " + C(t.legacySpecular) + "\n");
        t.legacyShininess = 0.5f;
        t.materialType = Terrain.MaterialType.Custom;
        text.Append("material " + t.legacyShininess + " " + (int)t.materialType + " " + (t.materialTemplate == null) + "\n");
        t.lightmapScaleOffset = new Vector4(2f, 3f, 0.25f, 0.5f);
        t.realtimeLightmapScaleOffset = new Vector4(4f, 5f, 0.125f, 0.75f);
        text.Append("scaleOffset " + V(t.lightmapScaleOffset) + " " + V(t.realtimeLightmapScaleOffset));
        return text.ToString();
    }

    // Height under a world point and the patch bounds multiplier, set then read.
    public static string Heights(Terrain t, float x, float y, float z)
    {
        string before = V(t.patchBoundsMultiplier);
        t.patchBoundsMultiplier = new Vector3(2f, 3f, 4f);
        return t.SampleHeight(new Vector3(x, y, z)).ToString("R") + " " + before + " " + V(t.patchBoundsMultiplier) + " " + V(t.GetPosition());
    }

    public static string Data(Terrain t, TerrainData data)
    {
        bool had = t.terrainData == data;
        t.terrainData = data;
        return had + " " + (t.terrainData == data) + " " + (t.terrainData == null);
    }

    public static string Neighbours(Terrain t, Terrain left, Terrain top, Terrain right, Terrain bottom)
    {
        return Try(() => { t.SetNeighbors(left, top, right, bottom); return "set"; });
    }

    public static string Active()
    {
        Terrain first = Terrain.activeTerrain;
        Terrain[] all = Terrain.activeTerrains;
        StringBuilder text = new StringBuilder(first == null ? "null" : first.name);
        text.Append(" " + all.Length + ":");
        foreach (Terrain t in all)
            text.Append(" " + t.name);
        return text.ToString();
    }

    public static GameObject CreateObject(TerrainData data) { return Terrain.CreateTerrainGameObject(data); }

    // Three trees added, those of prototype 0 near (0.5, 0.5) removed.
    public static string Trees(Terrain t)
    {
        for (int i = 0; i < 3; ++i)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.45f + 0.05f * i, 0f, 0.5f);
            tree.widthScale = 1f + i;
            tree.heightScale = 2f;
            tree.color = new Color32((byte)(10 * i), 20, 30, 255);
            tree.prototypeIndex = i == 1 ? 1 : 0;
            t.AddTreeInstance(tree);
        }
        string added = t.terrainData.treeInstanceCount.ToString();
        t.RemoveTrees(new Vector2(0.5f, 0.5f), 0.06f, 0);
        return added + " " + t.terrainData.treeInstanceCount;
    }

    // A block's value copied in, read out into another block; null drops it.
    public static string SplatBlock(Terrain t, bool clear)
    {
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetFloat("_TerrainScriptValue", 2.5f);
        t.SetSplatMaterialPropertyBlock(clear ? null : block);
        block.SetFloat("_TerrainScriptValue", 7f);
        MaterialPropertyBlock back = new MaterialPropertyBlock();
        back.SetFloat("_Other", 1f);
        t.GetSplatMaterialPropertyBlock(back);
        t.GetSplatMaterialPropertyBlock(null);
        return back.isEmpty + " " + back.GetFloat("_TerrainScriptValue");
    }

    public static string Probes(Terrain t)
    {
        List<MorixEngine.Rendering.ReflectionProbeBlendInfo> list = new List<MorixEngine.Rendering.ReflectionProbeBlendInfo>();
        list.Add(new MorixEngine.Rendering.ReflectionProbeBlendInfo());
        t.GetClosestReflectionProbes(list);
        return list.Count.ToString();
    }

    public static string Gi(Terrain t)
    {
        return Try(() => { t.UpdateGIMaterials(); return "asked"; });
    }

    public static string GiRectangle(Terrain t, int x, int y, int width, int height)
    {
        return Try(() => { t.UpdateGIMaterials(x, y, width, height); return "asked"; });
    }

    // Calls on a terrain whose native component is gone.
    public static string Destroyed(Terrain t, Terrain other)
    {
        return string.Join("\n", new string[] {
            Try(() => t.treeDistance.ToString()),
            Try(() => { t.lightmapIndex = 3; return "set"; }),
            Try(() => t.SampleHeight(Vector3.zero).ToString()),
            Try(() => { t.SetNeighbors(other, null, other, null); return "set"; }),
            Try(() => { t.SetSplatMaterialPropertyBlock(new MaterialPropertyBlock()); return "set"; }),
            Try(() => { t.GetSplatMaterialPropertyBlock(null); return "got"; }),
            Try(() => { t.Flush(); return "flushed"; }),
            Try(() => V(t.patchBoundsMultiplier)),
        });
    }
}
