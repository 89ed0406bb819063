using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public partial class Renderer
    {
        // The first material as this renderer's own copy (made on first use).
        public Material material { get { return GetMaterial(); } set { SetMaterial(value); } }
        public Material sharedMaterial { get { return GetSharedMaterial(); } set { SetMaterial(value); } }
        public Material[] materials { get { return GetMaterialArray(); } set { SetMaterialArrayImpl(value); } }
        public Material[] sharedMaterials { get { return GetSharedMaterialArray(); } set { SetMaterialArrayImpl(value); } }
        // The static lightmap's scale-offset; setting it on a static-batched renderer warns.
        public Vector4 lightmapScaleOffset { get { return GetLightmapST(LightmapType.StaticLightmap); } set { SetStaticLightmapST_Injected(ref value); } }
        public Bounds bounds { get { Bounds result; get_bounds_Injected(out result); return result; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Material GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Material GetSharedMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetMaterial(Material m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Material[] GetMaterialArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Material[] GetSharedMaterialArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetMaterialArrayImpl(Material[] m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetStaticLightmapST_Injected(ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_bounds_Injected(out Bounds ret);
    }
}
