using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The renderer that draws a mesh deformed by bones and blend shapes.
    public partial class SkinnedMeshRenderer : Renderer
    {
        // Bones per vertex: 0 takes the quality level's, else 1, 2 or 4.
        public extern int quality { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool updateWhenOffscreen { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Transform rootBone { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool skinnedMotionVectors { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Bounds localBounds
        {
            get { Bounds result; GetLocalAABB_Injected(out result); return result; }
            set { SetLocalAABB_Injected(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeWeight(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBlendShapeWeight(int index, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BakeMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLocalAABB_Injected(out Bounds ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetLocalAABB_Injected(ref Bounds value);
    }
}
