using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine.Rendering
{
    // Whether a renderer is lit by light probes, and through what.
    public enum LightProbeUsage
    {
        Off = 0,
        BlendProbes = 1,
        UseProxyVolume = 2,
    }

    // How a renderer takes its reflections from reflection probes.
    public enum ReflectionProbeUsage
    {
        Off = 0,
        BlendProbes = 1,
        BlendProbesAndSkybox = 2,
        Simple = 3,
    }
}

namespace MorixEngine
{
    // Which motion a renderer's motion vectors follow.
    public enum MotionVectorGenerationMode
    {
        Camera = 0,
        Object = 1,
        ForceNoMotion = 2,
    }

    // The two lightmaps a renderer keeps.
    internal enum LightmapType
    {
        NoLightmap = -1,
        StaticLightmap = 0,
        DynamicLightmap = 1,
    }

    // The base of every component that draws: its settings, sorting, static batching and
    // lightmaps; its materials and bounds are in RendererMaterials.cs.
    public partial class Renderer : Component
    {
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isVisible { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ShadowCastingMode shadowCastingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool receiveShadows { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern MotionVectorGenerationMode motionVectorGenerationMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LightProbeUsage lightProbeUsage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ReflectionProbeUsage reflectionProbeUsage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string sortingLayerName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Kept in 16 bits: values outside -32768..32767 wrap.
        public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingGroupID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingGroupOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool allowOcclusionWhenDynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Transform staticBatchRootTransform { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int staticBatchIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPartOfStaticBatch { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern GameObject lightProbeProxyVolumeOverride { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Transform probeAnchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Matrix4x4 worldToLocalMatrix { get { Matrix4x4 result; get_worldToLocalMatrix_Injected(out result); return result; } }
        public Matrix4x4 localToWorldMatrix { get { Matrix4x4 result; get_localToWorldMatrix_Injected(out result); return result; } }

        public int lightmapIndex
        {
            get { return GetLightmapIndex(LightmapType.StaticLightmap); }
            set { SetLightmapIndex(value, LightmapType.StaticLightmap); }
        }
        public int realtimeLightmapIndex
        {
            get { return GetLightmapIndex(LightmapType.DynamicLightmap); }
            set { SetLightmapIndex(value, LightmapType.DynamicLightmap); }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { return GetLightmapST(LightmapType.DynamicLightmap); }
            set { SetLightmapST_Injected(ref value, LightmapType.DynamicLightmap); }
        }

        Vector4 GetLightmapST(LightmapType type) { Vector4 result; GetLightmapST_Injected(type, out result); return result; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetStaticBatchInfo(int firstSubMesh, int subMeshCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_worldToLocalMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_localToWorldMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetLightmapIndex(LightmapType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetLightmapIndex(int index, LightmapType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLightmapST_Injected(LightmapType type, out Vector4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetLightmapST_Injected(ref Vector4 scaleOffset, LightmapType type);
    }

    // The renderer that draws its game object's MeshFilter mesh, with a second mesh whose vertex
    // streams override the first's.
    public sealed class MeshRenderer : Renderer
    {
        public extern Mesh additionalVertexStreams { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
