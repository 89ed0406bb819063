using MorixEngine;
using Generic = System.Collections.Generic;

namespace Morix.Tests
{
    // Lists the shader property getters fill, with items arrays of a chosen length.
    public static class ShaderPropertyScripts
    {
        public static Generic.List<float> FloatList(int capacity) { return new Generic.List<float>(capacity); }
        public static Generic.List<Vector4> VectorList(int capacity) { return new Generic.List<Vector4>(capacity); }
        public static Generic.List<Color> ColorList(int capacity) { return new Generic.List<Color>(capacity); }
        public static Generic.List<Matrix4x4> MatrixList(int capacity) { return new Generic.List<Matrix4x4>(capacity); }
    }
}

namespace Morix.Tests
{
    using System.Reflection;

    // Scripts using MaterialPropertyBlock arrays and Renderer materials, bounds and lightmap
    // scale-offsets; results as text or flat arrays.
    public static class PropertyBlockScripts
    {
        static int Version<T>(Generic.List<T> list)
        {
            return (int)typeof(Generic.List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        static int ItemsLength<T>(Generic.List<T> list)
        {
            return ((T[])typeof(Generic.List<T>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list)).Length;
        }

        public static float[] FloatRoundTrip(int nameID, float[] values)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloatArray(nameID, values);
            return block.GetFloatArray(nameID);
        }

        // Set with no elements: the array getter's answer, then the list's count and whether its
        // version moved.
        public static string ZeroElements()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            int id = Shader.PropertyToID("_Empty");
            block.SetFloatArray(id, new float[0]);
            Generic.List<float> list = new Generic.List<float>(4);
            list.Add(9.0f);
            int before = Version(list);
            block.GetFloatArray(id, list);
            return (block.GetFloatArray(id) == null ? "null" : "array") + " " + list.Count + " " + (Version(list) - before);
        }

        // Three matrices into a list whose items array holds capacity elements: the items
        // length after, the count, and the (0,0) entry of each element.
        public static string MatrixList(int capacity)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            int id = Shader.PropertyToID("_Matrices");
            Matrix4x4[] matrices = new Matrix4x4[3];
            for (int i = 0; i < 3; ++i)
            {
                matrices[i] = Matrix4x4.identity;
                matrices[i][0, 0] = i + 2;
                matrices[i][3, 3] = 10 + i;
            }
            block.SetMatrixArray(id, matrices);
            Generic.List<Matrix4x4> list = new Generic.List<Matrix4x4>(capacity);
            block.GetMatrixArray(id, list);
            string text = ItemsLength(list) + " " + list.Count;
            foreach (Matrix4x4 m in list)
                text += " " + m[0, 0] + "/" + m[3, 3];
            return text;
        }

        // A vector array under a built-in vector's id stays in the block.
        public static float[] BuiltinNameInABlock(int nameID)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetVectorArray(nameID, new Vector4[] { new Vector4(7, 8, 9, 10) });
            Vector4[] back = block.GetVectorArray(nameID);
            return new float[] { back[0].x, back[0].y, back[0].z, back[0].w };
        }

        public static string MissingTexture()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            return block.GetTexture("_MainTex") == null ? "null" : "texture";
        }

        public static string SharedMaterialName(Renderer renderer)
        {
            Material m = renderer.sharedMaterial;
            return m == null ? "null" : m.name;
        }

        public static void SetMaterial(Renderer renderer, Material material) { renderer.material = material; }
        public static void SetSharedMaterials(Renderer renderer, Material[] materials) { renderer.sharedMaterials = materials; }
        public static int SharedMaterialCount(Renderer renderer) { return renderer.sharedMaterials.Length; }

        // The instance the renderer makes of its shared first material, and whether the slot
        // then holds it.
        public static string MaterialInstance(Renderer renderer)
        {
            Material shared = renderer.sharedMaterial;
            Material own = renderer.material;
            return (own != shared) + " " + (renderer.sharedMaterial == own) + " " + renderer.materials.Length;
        }

        public static void SetLightmapScaleOffset(Renderer renderer, float x, float y, float z, float w)
        {
            renderer.lightmapScaleOffset = new Vector4(x, y, z, w);
        }

        public static float[] BoundsOf(Renderer renderer)
        {
            Bounds b = renderer.bounds;
            return new float[] { b.center.x, b.center.y, b.center.z, b.extents.x, b.extents.y, b.extents.z };
        }
    }
}

namespace Morix.Tests
{
    using System;
    using MorixEngine.Rendering;

    // Graphics.DrawMeshInstanced from a script: count quads at x = 0, 2, 4, ... with a block
    // holding one colour per instance; the outcome as text ("ok" or the exception's type and
    // message).
    public static class MeshDrawScripts
    {
        // The mesh at (1, 2, 3) with a block holding one colour, shadows only, not receiving.
        public static string Draw(Mesh mesh, Material material, Camera camera, int layer, int submeshIndex)
        {
            try
            {
                MaterialPropertyBlock block = new MaterialPropertyBlock();
                block.SetVectorArray("_Color", new Vector4[] { new Vector4(0.25f, 0.5f, 0.75f, 1.0f) });
                Matrix4x4 matrix = Matrix4x4.identity;
                matrix.m03 = 1.0f;
                matrix.m13 = 2.0f;
                matrix.m23 = 3.0f;
                Graphics.DrawMesh(mesh, matrix, material, layer, camera, submeshIndex, block, ShadowCastingMode.ShadowsOnly, false);
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }

    // Graphics.DrawMeshInstancedIndirect: five counts in an arguments buffer (or none), the draw
    // reading them from byte 4, over a box at (1, 2, 3) of half size (4, 5, 6).
    public static class IndirectDrawScripts
    {
        static ComputeBuffer s_Arguments;

        // The mesh's sub-mesh 0 as often as the buffer says (three instances of its six indices,
        // the counts from byte 4), for every camera of this frame; the buffer lives until Release.
        public static void DrawThree(Mesh mesh, Material material)
        {
            s_Arguments = new ComputeBuffer(6, 4, ComputeBufferType.IndirectArguments);
            s_Arguments.SetData(new uint[] { 99, 6, 3, 0, 0, 0 });
            Graphics.DrawMeshInstancedIndirect(mesh, 0, material, new Bounds(Vector3.zero, new Vector3(4.0f, 4.0f, 2.0f)), s_Arguments, 4);
        }

        public static void Release()
        {
            if (s_Arguments != null)
                s_Arguments.Release();
            s_Arguments = null;
        }

        public static string Draw(Mesh mesh, Material material, bool withBuffer, Camera camera, int submeshIndex)
        {
            ComputeBuffer arguments = withBuffer ? new ComputeBuffer(6, 4, ComputeBufferType.IndirectArguments) : null;
            try
            {
                if (arguments != null)
                    arguments.SetData(new uint[] { 0, 6, 3, 0, 0, 0 });
                MaterialPropertyBlock block = new MaterialPropertyBlock();
                block.SetVectorArray("_Color", new Vector4[] { new Vector4(0.25f, 0.5f, 0.75f, 1.0f) });
                Bounds bounds = new Bounds(new Vector3(1.0f, 2.0f, 3.0f), new Vector3(8.0f, 10.0f, 12.0f));
                Graphics.DrawMeshInstancedIndirect(mesh, submeshIndex, material, bounds, arguments, 4, block, ShadowCastingMode.TwoSided, false, 7,
                                                   camera);
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
            finally
            {
                // The renderer only keeps the device side until the lists are emptied.
                if (arguments != null)
                    arguments.Release();
            }
        }
    }

    public static class InstancedDrawScripts
    {
        static Matrix4x4[] Row(int length)
        {
            Matrix4x4[] matrices = new Matrix4x4[length];
            for (int i = 0; i < length; ++i)
            {
                matrices[i] = Matrix4x4.identity;
                matrices[i].m03 = 2.0f * i;
                matrices[i].m11 = 3.0f;
            }
            return matrices;
        }

        public static string Draw(Mesh mesh, Material material, int length, int count, Camera camera, int layer)
        {
            try
            {
                MaterialPropertyBlock block = new MaterialPropertyBlock();
                Vector4[] colours = new Vector4[Math.Min(Math.Max(length, 1), 16)];
                for (int i = 0; i < colours.Length; ++i)
                    colours[i] = new Vector4(i, 0.5f, 0.25f, 1.0f);
                block.SetVectorArray("_Color", colours);
                Graphics.DrawMeshInstanced(mesh, 1, material, length < 0 ? null : Row(length), count, block, ShadowCastingMode.TwoSided,
                                           false, layer, camera);
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string DrawAll(Mesh mesh, Material material, int length)
        {
            Graphics.DrawMeshInstanced(mesh, 0, material, Row(length));
            return "ok";
        }

        // Graphics.activeTier set from a script, then read back.
        public static int SetActiveTier(int tier)
        {
            Graphics.activeTier = (GraphicsTier)tier;
            return (int)Graphics.activeTier;
        }
    }
}

namespace Morix.Tests
{
    using System;

    // Graphics.Blit from a script; the outcome as text ("ok" or the exception's type and message).
    public static class BlitScripts
    {
        public static string BlitThroughMaterial(Texture source, Material material, int pass)
        {
            try
            {
                Graphics.Blit(source, null, material, pass);
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string BlitCopy(Texture source)
        {
            Graphics.Blit(source, (RenderTexture)null);
            Graphics.Blit(source, null, new Vector2(0.5f, 0.5f), new Vector2(0.25f, 0.0f));
            return "ok";
        }
    }
}
