using System.Reflection;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts driving a Renderer's settings, sorting, stored references, static batching,
    // lightmaps and material arrays, and a MeshRenderer's second vertex streams.
    public static class RendererScripts
    {
        const BindingFlags kHidden = BindingFlags.NonPublic | BindingFlags.Instance;

        public static string Settings(Renderer renderer, int shadows, bool receive, int motion, int lightProbes, int reflections, int order, bool occludee)
        {
            renderer.shadowCastingMode = (ShadowCastingMode)shadows;
            renderer.receiveShadows = receive;
            renderer.motionVectorGenerationMode = (MotionVectorGenerationMode)motion;
            renderer.lightProbeUsage = (LightProbeUsage)lightProbes;
            renderer.reflectionProbeUsage = (ReflectionProbeUsage)reflections;
            renderer.sortingOrder = order;
            renderer.allowOcclusionWhenDynamic = occludee;
            return (int)renderer.shadowCastingMode + " " + renderer.receiveShadows + " " + (int)renderer.motionVectorGenerationMode + " " +
                   (int)renderer.lightProbeUsage + " " + (int)renderer.reflectionProbeUsage + " " + renderer.sortingOrder + " " +
                   renderer.allowOcclusionWhenDynamic;
        }

        public static string EnabledAndVisible(Renderer renderer, bool enabled)
        {
            renderer.enabled = enabled;
            return renderer.enabled + " " + renderer.isVisible;
        }

        public static string SortingLayer(Renderer renderer, string name, int id)
        {
            renderer.sortingLayerName = name;
            string byName = renderer.sortingLayerName + " " + renderer.sortingLayerID;
            renderer.sortingLayerID = id;
            return byName + " " + renderer.sortingLayerID;
        }

        public static string SortingGroup(Renderer renderer, int id, int order)
        {
            renderer.sortingGroupID = id;
            renderer.sortingGroupOrder = order;
            return renderer.sortingGroupID + " " + renderer.sortingGroupOrder;
        }

        static string NameOf(Object value) { return value == null ? "null" : value.name; }

        // Sets the three stored references and reads them back by name.
        public static string References(Renderer renderer, Transform anchor, GameObject volume, Transform root)
        {
            renderer.probeAnchor = anchor;
            renderer.lightProbeProxyVolumeOverride = volume;
            renderer.staticBatchRootTransform = root;
            return NameOf(renderer.probeAnchor) + " " + NameOf(renderer.lightProbeProxyVolumeOverride) + " " + NameOf(renderer.staticBatchRootTransform);
        }

        public static string StaticBatch(Renderer renderer, int firstSubMesh, int subMeshCount)
        {
            renderer.SetStaticBatchInfo(firstSubMesh, subMeshCount);
            return renderer.isPartOfStaticBatch + " " + renderer.staticBatchIndex;
        }

        // The translation column of both matrices.
        public static float[] Matrices(Renderer renderer)
        {
            Matrix4x4 toWorld = renderer.localToWorldMatrix;
            Matrix4x4 toLocal = renderer.worldToLocalMatrix;
            return new float[] { toWorld.m03, toWorld.m13, toWorld.m23, toLocal.m03, toLocal.m13, toLocal.m23 };
        }

        public static string Lightmaps(Renderer renderer, int index, int realtimeIndex, float scale)
        {
            renderer.lightmapIndex = index;
            renderer.realtimeLightmapIndex = realtimeIndex;
            renderer.lightmapScaleOffset = new Vector4(scale, scale, 0.5f, 0.25f);
            renderer.realtimeLightmapScaleOffset = new Vector4(2 * scale, 1, 0, 0);
            return renderer.lightmapIndex + " " + renderer.realtimeLightmapIndex + " " + renderer.lightmapScaleOffset.x + " " +
                   renderer.lightmapScaleOffset.z + " " + renderer.realtimeLightmapScaleOffset.x;
        }

        // The four lightmap entries called with a lightmap kind a script made up.
        public static string LightmapKind(Renderer renderer, int kind)
        {
            System.Type type = typeof(Renderer).Assembly.GetType("MorixEngine.LightmapType");
            object which = System.Enum.ToObject(type, kind);
            object[][] arguments = { new object[] { which }, new object[] { 3, which }, new object[] { which, null }, new object[] { new Vector4(0, 0, 0, 0), which } };
            string[] methods = { "GetLightmapIndex", "SetLightmapIndex", "GetLightmapST_Injected", "SetLightmapST_Injected" };
            string text = "";
            for (int i = 0; i < methods.Length; ++i)
            {
                MethodInfo method = typeof(Renderer).GetMethod(methods[i], kHidden);
                object[] given = arguments[i];
                text += (i == 0 ? "" : "; ") + Outcome.Of(() => method.Invoke(renderer, given));
            }
            return text;
        }

        public static string ReceiveShadowsOff(Renderer renderer) { return Outcome.Of(() => renderer.receiveShadows = false); }

        public static string SortingOrderOf(Renderer renderer) { return Outcome.Value(() => renderer.sortingOrder); }

        // The shared array is a copy: changing it leaves the renderer's slots; assigning it
        // back changes them.
        public static string SharedMaterialCopies(Renderer renderer, Material replacement)
        {
            Material[] shared = renderer.sharedMaterials;
            shared[0] = replacement;
            string before = NameOf(renderer.sharedMaterial);
            renderer.sharedMaterials = shared;
            return shared.Length + " " + before + " " + NameOf(renderer.sharedMaterial) + " " + renderer.sharedMaterials.Length;
        }

        public static string ClearMaterials(Renderer renderer)
        {
            renderer.sharedMaterials = null;
            return renderer.sharedMaterials.Length + " " + NameOf(renderer.sharedMaterial);
        }

        public static string SetFirst(Renderer renderer, Material material)
        {
            renderer.sharedMaterial = material;
            Material[] shared = renderer.sharedMaterials;
            string text = shared.Length.ToString();
            foreach (Material m in shared)
                text += " " + NameOf(m);
            return text;
        }

        public static string Streams(MeshRenderer renderer, Mesh mesh)
        {
            renderer.additionalVertexStreams = mesh;
            return NameOf(renderer.additionalVertexStreams);
        }

        // Every InternalCall method the class declares, as registered names.
        public static string InternalCallNames(string className)
        {
            System.Type type = typeof(Renderer).Assembly.GetType("MorixEngine." + className);
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add("MorixEngine." + className + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }
    }
}
