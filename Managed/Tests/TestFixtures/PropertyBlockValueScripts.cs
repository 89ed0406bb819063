using System;
using Generic = System.Collections.Generic;
using System.Reflection;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts using material property blocks alone and with renderers; values are answered as
    // text.
    public static class PropertyBlockValueScripts
    {
        static string V(Vector4 v) { return v.x + " " + v.y + " " + v.z + " " + v.w; }
        static string C(Color c) { return c.r + " " + c.g + " " + c.b + " " + c.a; }

        public static string EmptyAfterSetAndClear()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            string before = block.isEmpty.ToString();
            block.SetFloat("_Glow", 2.0f);
            string set = block.isEmpty.ToString();
            block.Clear();
            return before + " " + set + " " + block.isEmpty + " " + block.GetFloat("_Glow");
        }

        public static string Defaults()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            return block.GetFloat("_None") + "|" + V(block.GetVector("_None")) + "|" + C(block.GetColor("_None")) + "|" +
                   (block.GetMatrix("_None") == Matrix4x4.identity);
        }

        public static string Values()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            Matrix4x4 m = Matrix4x4.identity;
            m[0, 3] = 7.0f;
            block.SetFloat("_F", 1.5f);
            block.SetInt("_I", 3);
            block.SetVector("_V", new Vector4(1, 2, 3, 4));
            block.SetMatrix("_M", m);
            return block.GetFloat("_F") + "|" + block.GetInt("_I") + "|" + V(block.GetVector("_V")) + "|" + block.GetMatrix("_M")[0, 3];
        }

        // The colour as set and as read back, and the stored vector, read as a plain vector.
        public static string ColorRoundTrip(float value)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Tint", new Color(value, value, value, value));
            return C(block.GetColor("_Tint"));
        }

        public static MaterialPropertyBlock ColorBlock(float value)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Tint", new Color(value, value, value, value));
            return block;
        }

        // A block whose native store is gone, as after its finalizer.
        static MaterialPropertyBlock Destroyed()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            typeof(MaterialPropertyBlock).GetMethod("DestroyBlock", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(block, null);
            return block;
        }

        public static string DestroyTwice()
        {
            MaterialPropertyBlock block = Destroyed();
            return Outcome.Of(() => typeof(MaterialPropertyBlock).GetMethod("DestroyBlock", BindingFlags.NonPublic | BindingFlags.Instance)
                                        .Invoke(block, null));
        }

        // Every call that needs the store, on a destroyed block, one line each.
        public static string WithoutStore()
        {
            MaterialPropertyBlock block = Destroyed();
            Action[] calls = {
                () => { if (block.isEmpty) return; },
                () => block.Clear(),
                () => block.SetFloat(1, 1.0f),
                () => block.SetVector(1, new Vector4(0, 0, 0, 0)),
                () => block.SetColor(1, new Color(0, 0, 0, 1)),
                () => block.SetMatrix(1, Matrix4x4.identity),
                () => block.SetTexture(1, null),
                () => block.SetBuffer(1, null),
                () => block.GetFloat(1),
                () => block.GetVector(1),
                () => block.GetColor(1),
                () => block.GetMatrix(1),
            };
            string result = "";
            foreach (Action call in calls)
                result += Outcome.Of(call) + "\n";
            return result;
        }

        public static string SetThenGet(Renderer renderer)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Color", new Color(1, 0, 0, 1));
            renderer.SetPropertyBlock(block);
            // The renderer keeps a copy: changing the block afterwards changes nothing there.
            block.SetColor("_Color", new Color(0, 1, 0, 1));
            MaterialPropertyBlock copy = new MaterialPropertyBlock();
            renderer.GetPropertyBlock(copy);
            string first = C(copy.GetColor("_Color"));
            // And the copy taken does not follow the renderer's later block.
            renderer.SetPropertyBlock(block);
            string kept = C(copy.GetColor("_Color"));
            renderer.SetPropertyBlock(null);
            MaterialPropertyBlock cleared = new MaterialPropertyBlock();
            cleared.SetFloat("_Old", 1.0f);
            renderer.GetPropertyBlock(cleared);
            return first + "|" + kept + "|" + cleared.isEmpty;
        }

        public static string IntoDestroyedBlock(Renderer renderer) { return Outcome.Of(() => renderer.GetPropertyBlock(Destroyed())); }
        public static string OnNullRenderer(Renderer renderer) { return Outcome.Of(() => renderer.SetPropertyBlock(null)); }

        // Probes of a renderer into a list of capacity 1: the list's count, whether its item
        // array was replaced, and whether its version moved.
        public static string ClosestProbes(Renderer renderer)
        {
            Generic.List<ReflectionProbeBlendInfo> list = new Generic.List<ReflectionProbeBlendInfo>(1);
            FieldInfo items = typeof(Generic.List<ReflectionProbeBlendInfo>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
            FieldInfo version = typeof(Generic.List<ReflectionProbeBlendInfo>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
            object before = items.GetValue(list);
            int versionBefore = (int)version.GetValue(list);
            renderer.GetClosestReflectionProbes(list);
            string probes = "";
            foreach (ReflectionProbeBlendInfo info in list)
                probes += " " + (info.probe != null ? info.probe.name : "null") + ":" + info.weight;
            return list.Count + " " + (!ReferenceEquals(before, items.GetValue(list))) + " " + ((int)version.GetValue(list) - versionBefore) + probes;
        }

        public static string Bones(SkinnedMeshRenderer renderer, Transform first, Transform second)
        {
            renderer.bones = new Transform[] {first, null, second};
            Transform[] read = renderer.bones;
            string text = read.Length.ToString();
            foreach (Transform bone in read)
                text += " " + (bone != null ? bone.name : "null");
            renderer.bones = null;
            return text + " " + renderer.bones.Length;
        }

        // The renderer draws with _Color from its own block (or, after Clear, from its material).
        public static void SetMarker(Renderer renderer, float r, float g, float b)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Color", new Color(r, g, b, 1));
            renderer.SetPropertyBlock(block);
        }

        public static void ClearMarker(Renderer renderer) { renderer.SetPropertyBlock(null); }

        public static string UpdateGI(Renderer renderer) { return Outcome.Of(() => renderer.UpdateGIMaterials()); }
    }
}
