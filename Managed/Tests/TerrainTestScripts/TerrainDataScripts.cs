using System;
using System.Reflection;
using System.Text;
using MorixEngine;

// Scripts driving a terrain asset's heightmap, details and trees through the module's class.
public static class TerrainDataScripts
{
    // Every internal call the class declares, one a line.
    public static string InternalCallNames(string className)
    {
        Type type = typeof(TerrainData).Assembly.GetType("MorixEngine." + className);
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
        System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
        foreach (MethodInfo method in type.GetMethods(all))
            if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                names.Add("MorixEngine." + className + "::" + method.Name);
        return string.Join("\n", names.ToArray());
    }

    static object Invoke(object target, string name, params object[] arguments)
    {
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static;
        return typeof(TerrainData).GetMethod(name, all).Invoke(target, arguments);
    }

    // The outcome of one step: its text, or the exception's class and message.
    static string Try(Func<string> step)
    {
        try
        {
            return step();
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().FullName + "|" + e.InnerException.Message;
        }
        catch (Exception e)
        {
            return e.GetType().FullName + "|" + e.Message;
        }
    }

    // A new asset made by the script: the native object behind it, its grid and sizes, and the
    // table of bounds at its eight indices and two outside.
    public static TerrainData Create() { return new TerrainData(); }

    public static string Boundaries()
    {
        StringBuilder text = new StringBuilder();
        for (int i = -1; i <= 8; ++i)
            text.Append((int)Invoke(null, "GetBoundaryValue", i)).Append(' ');
        return text.ToString().TrimEnd();
    }

    static string V(Vector3 v) { return v.x + "," + v.y + "," + v.z; }

    public static string Sizes(TerrainData data)
    {
        return data.heightmapWidth + " " + data.heightmapHeight + " " + data.heightmapResolution + " " + V(data.heightmapScale) + " " + V(data.size) +
               " " + data.thickness + " " + (int)Invoke(data, "GetAdjustedSize", 100);
    }

    // Sets the size, then the resolution, then reads the sizes again.
    public static string Resize(TerrainData data, float x, float y, float z, int resolution)
    {
        data.size = new Vector3(x, y, z);
        string before = V(data.heightmapScale);
        data.heightmapResolution = resolution;
        return before + " " + Sizes(data);
    }

    // A block [row, column] of heights written at (xBase, yBase): value [r, c] = first + r * rowStep + c * columnStep.
    public static string WriteHeights(TerrainData data, int xBase, int yBase, int width, int height, float first, float rowStep, float columnStep,
                                      bool delay)
    {
        float[,] heights = new float[height, width];
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                heights[r, c] = first + r * rowStep + c * columnStep;
        if (delay)
            data.SetHeightsDelayLOD(xBase, yBase, heights);
        else
            data.SetHeights(xBase, yBase, heights);
        return "written";
    }

    // A block read back as the 16-bit samples it holds, [row, column] in reading order.
    public static string ReadHeights(TerrainData data, int xBase, int yBase, int width, int height)
    {
        float[,] heights = data.GetHeights(xBase, yBase, width, height);
        StringBuilder text = new StringBuilder();
        text.Append(heights.GetLength(0)).Append('x').Append(heights.GetLength(1)).Append(':');
        for (int r = 0; r < heights.GetLength(0); ++r)
            for (int c = 0; c < heights.GetLength(1); ++c)
                text.Append(' ').Append((int)Math.Round(heights[r, c] * 32766.0));
        return text.ToString();
    }

    // The sampled queries at one point, as the engine answers them.
    public static string Sample(TerrainData data, int x, int y, float u, float v)
    {
        Vector3 n = data.GetInterpolatedNormal(u, v);
        return data.GetHeight(x, y).ToString("R") + " " + data.GetInterpolatedHeight(u, v).ToString("R") + " " + data.GetSteepness(u, v).ToString("R") +
               " " + n.x.ToString("R") + "," + n.y.ToString("R") + "," + n.z.ToString("R");
    }

    // What the engine refuses: blocks whose dimensions the array does not hold, negative ones,
    // with the heights untouched (read back after each as one sample).
    public static string BadHeightBlocks(TerrainData data)
    {
        StringBuilder text = new StringBuilder();
        float[,] small = new float[2, 2];
        small[0, 0] = small[0, 1] = small[1, 0] = small[1, 1] = 1.0f;
        text.Append(Try(() => { Invoke(data, "Internal_SetHeights", 0, 0, 8, 8, small); return "set"; })).Append('\n');
        text.Append(Try(() => { Invoke(data, "Internal_SetHeightsDelayLOD", 0, 0, 3, 2, small); return "set"; })).Append('\n');
        text.Append(Try(() => { Invoke(data, "Internal_SetHeights", 0, 0, -1, 2, small); return "set"; })).Append('\n');
        text.Append(Try(() => { Invoke(data, "Internal_SetHeights", 0, 0, 1, 1, null); return "set"; })).Append('\n');
        text.Append(Try(() => { Invoke(data, "Internal_GetHeights", 0, 0, 4, -4); return "read"; })).Append('\n');
        text.Append(Try(() => { Invoke(data, "Internal_SetHeights", 0, 0, 0, 0, null); return "nothing to set"; })).Append('\n');
        text.Append(Try(() => { data.SetHeights(0, 0, null); return "set"; })).Append('\n');
        text.Append(Try(() => { data.GetHeights(30, 0, 4, 4); return "read"; })).Append('\n');
        text.Append(ReadHeights(data, 0, 0, 2, 2));
        return text.ToString();
    }

    // ---- Details.

    public static string DetailSizes(TerrainData data)
    {
        return data.detailWidth + " " + data.detailHeight + " " + data.detailResolution + " " + data.detailResolutionPerPatch;
    }

    public static string SetDetailResolution(TerrainData data, int resolution, int perPatch)
    {
        data.SetDetailResolution(resolution, perPatch);
        return DetailSizes(data);
    }

    // Two layers set (the second a mesh prototype), then read back field by field.
    public static string SetDetailLayers(TerrainData data, Texture2D grass, GameObject rock)
    {
        DetailPrototype first = new DetailPrototype();
        first.prototypeTexture = grass;
        first.healthyColor = new Color(0.1f, 0.2f, 0.3f, 0.4f);
        first.dryColor = new Color(0.5f, 0.6f, 0.7f, 0.8f);
        first.minWidth = 0.5f;
        first.maxWidth = 1.5f;
        first.minHeight = 0.25f;
        first.maxHeight = 0.75f;
        first.noiseSpread = 3.0f;
        first.bendFactor = 0.5f;
        first.renderMode = DetailRenderMode.GrassBillboard;
        DetailPrototype second = new DetailPrototype();
        second.prototype = rock;
        second.usePrototypeMesh = true;
        second.renderMode = DetailRenderMode.VertexLit;
        data.detailPrototypes = new DetailPrototype[] { first, second };
        StringBuilder text = new StringBuilder();
        foreach (DetailPrototype p in data.detailPrototypes)
            text.Append(p.prototypeTexture == grass ? "grass" : p.prototypeTexture == null ? "null" : "other").Append(' ')
                .Append(p.prototype == rock ? "rock" : p.prototype == null ? "null" : "other").Append(' ')
                .Append(p.healthyColor.r).Append(',').Append(p.healthyColor.a).Append(' ').Append(p.dryColor.g).Append(' ')
                .Append(p.minWidth).Append(' ').Append(p.maxWidth).Append(' ').Append(p.minHeight).Append(' ').Append(p.maxHeight).Append(' ')
                .Append(p.noiseSpread).Append(' ').Append(p.bendFactor).Append(' ').Append((int)p.renderMode).Append(' ').Append(p.usePrototypeMesh).Append('\n');
        return text.ToString();
    }

    // A null element leaves the list; a null array empties it.
    public static string BadDetailLayers(TerrainData data)
    {
        StringBuilder text = new StringBuilder();
        text.Append(Try(() => { data.detailPrototypes = new DetailPrototype[] { new DetailPrototype(), null }; return "set"; })).Append('\n');
        text.Append(data.detailPrototypes.Length).Append('\n');
        data.detailPrototypes = null;
        text.Append(data.detailPrototypes.Length);
        return text.ToString();
    }

    // Densities [row, column] of a layer written at (xBase, yBase): value [r, c] = (r * 7 + c * 3) % 17.
    public static string WriteDetailLayer(TerrainData data, int xBase, int yBase, int width, int height, int layer)
    {
        int[,] densities = new int[height, width];
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                densities[r, c] = (r * 7 + c * 3) % 17;
        data.SetDetailLayer(xBase, yBase, layer, densities);
        return "written";
    }

    public static string ReadDetailLayer(TerrainData data, int xBase, int yBase, int width, int height, int layer)
    {
        int[,] densities = data.GetDetailLayer(xBase, yBase, width, height, layer);
        StringBuilder text = new StringBuilder();
        text.Append(densities.GetLength(0)).Append('x').Append(densities.GetLength(1)).Append(':');
        for (int r = 0; r < densities.GetLength(0); ++r)
            for (int c = 0; c < densities.GetLength(1); ++c)
                text.Append(' ').Append(densities[r, c]);
        int[] layers = data.GetSupportedLayers(0, 0, data.detailWidth, data.detailHeight);
        text.Append(" |");
        foreach (int l in layers)
            text.Append(' ').Append(l);
        return text.ToString();
    }

    public static string BadDetailBlocks(TerrainData data)
    {
        StringBuilder text = new StringBuilder();
        int[,] small = new int[1, 3];
        small[0, 0] = small[0, 1] = small[0, 2] = 9;
        text.Append(Try(() => { Invoke(data, "Internal_SetDetailLayer", 0, 0, 3, 2, 0, small); return "set"; })).Append('\n');
        text.Append(Try(() => { Invoke(data, "Internal_SetDetailLayer", 0, 0, 3, -1, 0, small); return "set"; })).Append('\n');
        text.Append(Try(() => { data.GetDetailLayer(0, 0, -2, 2, 0); return "read"; }));
        return text.ToString();
    }

    // ---- Trees.

    static string Tree(TreeInstance t)
    {
        return t.position.x + "," + t.position.y + "," + t.position.z + " " + t.widthScale + " " + t.heightScale + " " + t.rotation + " " + t.color.r + "," +
               t.color.a + " " + t.lightmapColor.g + " " + t.prototypeIndex;
    }

    // Two prototypes, then three trees placed; their records read back from the list and one by one.
    public static string PlaceTrees(TerrainData data, GameObject prefab)
    {
        TreePrototype kind = new TreePrototype();
        kind.prefab = prefab;
        kind.bendFactor = 0.25f;
        data.treePrototypes = new TreePrototype[] { kind, new TreePrototype() };
        TreeInstance[] trees = new TreeInstance[3];
        for (int i = 0; i < trees.Length; ++i)
        {
            trees[i].position = new Vector3(0.25f * (i + 1), 0.0f, 0.5f);
            trees[i].widthScale = 1.0f + i;
            trees[i].heightScale = 2.0f + i;
            trees[i].rotation = 0.5f * i;
            trees[i].color = new Color32((byte)(10 * i), 20, 30, 255);
            trees[i].lightmapColor = new Color32(1, (byte)(2 + i), 3, 4);
            trees[i].prototypeIndex = i % 2;
        }
        data.treeInstances = trees;
        StringBuilder text = new StringBuilder();
        text.Append(data.treeInstanceCount).Append(' ').Append(data.treePrototypes.Length).Append(' ')
            .Append(data.treePrototypes[0].prefab == prefab ? "prefab" : "other").Append(' ').Append(data.treePrototypes[0].bendFactor).Append(' ')
            .Append(data.treePrototypes[1].prefab == null ? "null" : "other").Append(' ').Append(data.treePrototypes[1].bendFactor).Append('\n');
        foreach (TreeInstance t in data.treeInstances)
            text.Append(Tree(t)).Append('\n');
        text.Append(Tree(data.GetTreeInstance(2)));
        return text.ToString();
    }

    // The edits a tree may and may not take, one outcome a line.
    public static string EditTrees(TerrainData data)
    {
        StringBuilder text = new StringBuilder();
        TreeInstance tree = data.GetTreeInstance(1);
        tree.color = new Color32(200, 100, 50, 25);
        tree.widthScale = 4.0f;
        text.Append(Try(() => { data.SetTreeInstance(1, tree); return "recoloured " + Tree(data.GetTreeInstance(1)); })).Append('\n');
        TreeInstance moved = tree;
        moved.position.x += 1e-6f;
        text.Append(Try(() => { data.SetTreeInstance(1, moved); return "moved"; })).Append('\n');
        TreeInstance nan = tree;
        nan.position.y = float.NaN;
        text.Append(Try(() => { data.SetTreeInstance(1, nan); return "moved"; })).Append('\n');
        TreeInstance other = tree;
        other.prototypeIndex = 0;
        text.Append(Try(() => { data.SetTreeInstance(1, other); return "changed"; })).Append('\n');
        text.Append(Try(() => { data.SetTreeInstance(3, tree); return "set"; })).Append('\n');
        text.Append(Try(() => { data.SetTreeInstance(-1, tree); return "set"; })).Append('\n');
        text.Append(Try(() => { return Tree(data.GetTreeInstance(7)); })).Append('\n');
        text.Append(Try(() => { data.treeInstances = null; return "set"; })).Append('\n');
        text.Append(Try(() => { data.treePrototypes = new TreePrototype[] { null }; return "set"; })).Append('\n');
        text.Append(data.treeInstanceCount).Append(' ').Append(data.treePrototypes.Length);
        return text.ToString();
    }

    // Every instance call on a destroyed asset throws a message-less NullReferenceException.
    public static string DestroyedAsset(TerrainData data)
    {
        StringBuilder text = new StringBuilder();
        text.Append(Try(() => data.heightmapWidth.ToString())).Append('\n');
        text.Append(Try(() => { data.SetHeights(0, 0, new float[1, 1]); return "set"; })).Append('\n');
        text.Append(Try(() => data.treeInstances.Length.ToString())).Append('\n');
        text.Append(Try(() => data.detailPrototypes.Length.ToString())).Append('\n');
        text.Append(Try(() => data.GetAlphamaps(0, 0, 1, 1).Length.ToString()));
        return text.ToString();
    }
}
