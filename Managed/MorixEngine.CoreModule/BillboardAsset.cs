using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The flat mesh, atlas rectangles and material of a billboard standing in for a distant
    // object. An image stored rotated in the atlas has negative z and w.
    public sealed class BillboardAsset : Object
    {
        public BillboardAsset()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(BillboardAsset self);

        public extern float width { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int imageCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int indexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector4[] GetImageTexCoords();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector2[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ushort[] GetIndices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetImageTexCoords(Vector4[] imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetVertices(Vector2[] vertices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetIndices(ushort[] indices);
    }
}
