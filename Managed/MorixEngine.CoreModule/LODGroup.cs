using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // How a LOD group blends between its levels.
    public enum LODFadeMode
    {
        None = 0,
        CrossFade = 1,
        Percentage = 2,
    }

    // One level of detail: drawn while the group covers at least screenRelativeHeight of the
    // view height; fadeTransitionWidth is the part of its range in which it fades.
    public struct LOD
    {
        public float screenRelativeHeight;
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeHeight, Renderer[] renderers)
        {
            this.screenRelativeHeight = screenRelativeHeight;
            this.fadeTransitionWidth = 0.0f;
            this.renderers = renderers;
        }
    }

    // Groups the renderers of an object into levels of detail chosen per camera.
    public sealed class LODGroup : Component
    {
        public Vector3 localReferencePoint
        {
            get { Vector3 value; INTERNAL_get_localReferencePoint(out value); return value; }
            set { INTERNAL_set_localReferencePoint(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localReferencePoint(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localReferencePoint(ref Vector3 value);

        public extern float size { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int lodCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern LODFadeMode fadeMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool animateCrossFading { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static extern float crossFadeAnimationDuration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ForceLOD(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern LOD[] GetLODs();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLODs(LOD[] lods);
    }
}
