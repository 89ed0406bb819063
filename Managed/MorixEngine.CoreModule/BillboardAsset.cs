using System;
using System.Collections.Generic;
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

        public void GetImageTexCoords(List<Vector4> imageTexCoords)
        {
            if (imageTexCoords == null)
                throw new ArgumentNullException("imageTexCoords");
            GetImageTexCoordsInternal(imageTexCoords);
        }

        public void GetVertices(List<Vector2> vertices)
        {
            if (vertices == null)
                throw new ArgumentNullException("vertices");
            GetVerticesInternal(vertices);
        }

        public void GetIndices(List<ushort> indices)
        {
            if (indices == null)
                throw new ArgumentNullException("indices");
            GetIndicesInternal(indices);
        }

        public void SetImageTexCoords(List<Vector4> imageTexCoords)
        {
            if (imageTexCoords == null)
                throw new ArgumentNullException("imageTexCoords");
            SetImageTexCoordsInternalList(imageTexCoords);
        }

        public void SetVertices(List<Vector2> vertices)
        {
            if (vertices == null)
                throw new ArgumentNullException("vertices");
            SetVerticesInternalList(vertices);
        }

        public void SetIndices(List<ushort> indices)
        {
            if (indices == null)
                throw new ArgumentNullException("indices");
            SetIndicesInternalList(indices);
        }

        // The billboard values of this asset and the camera, for a script drawing the billboard's
        // mesh itself with the billboard shader.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MakeMaterialProperties(MaterialPropertyBlock properties, Camera camera);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetImageTexCoordsInternal(List<Vector4> list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(List<Vector2> list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetIndicesInternal(List<ushort> list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetImageTexCoordsInternalList(List<Vector4> list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVerticesInternalList(List<Vector2> list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIndicesInternalList(List<ushort> list);
    }
}
