using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Hands one UI element's mesh, materials, textures, colour and clipping to its canvas.
    public sealed class CanvasRenderer : Component
    {
        public extern bool hasPopInstruction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int materialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int popMaterialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int absoluteDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasMoved { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool cull { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool hasRectClipping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int relativeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void SetColor(Color color) { INTERNAL_CALL_SetColor(ref color); }

        public Color GetColor()
        {
            Color color;
            INTERNAL_CALL_GetColor(out color);
            return color;
        }

        public void EnableRectClipping(Rect rect) { INTERNAL_CALL_EnableRectClipping(ref rect); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_SetColor(ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_GetColor(out Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_CALL_EnableRectClipping(ref Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetAlpha();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAlpha(float alpha);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableRectClipping();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMaterial(Material material, int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Material GetMaterial(int index);

        public Material GetMaterial() { return GetMaterial(0); }

        public void SetMaterial(Material material, Texture texture)
        {
            materialCount = System.Math.Max(1, materialCount);
            SetMaterial(material, 0);
            SetTexture(texture);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPopMaterial(Material material, int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Material GetPopMaterial(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAlphaTexture(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMesh(Mesh mesh);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                                List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indices)
        {
            SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, new List<Vector2>(), new List<Vector2>(), normals, tangents, indices);
        }

        public static void SplitUIVertexStreams(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                                List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals,
                                                List<Vector4> tangents, List<int> indices)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
            SplitIndicesStreamsInternal(verts, indices);
        }

        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                                List<Vector2> uv1S, List<Vector3> normals, List<Vector4> tangents, List<int> indices)
        {
            CreateUIVertexStream(verts, positions, colors, uv0S, uv1S, new List<Vector2>(), new List<Vector2>(), normals, tangents, indices);
        }

        public static void CreateUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                                List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals,
                                                List<Vector4> tangents, List<int> indices)
        {
            CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
        }

        public static void AddUIVertexStream(List<UIVertex> verts, List<Vector3> positions, List<Color32> colors, List<Vector2> uv0S,
                                             List<Vector2> uv1S, List<Vector2> uv2S, List<Vector2> uv3S, List<Vector3> normals,
                                             List<Vector4> tangents)
        {
            SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitIndicesStreamsInternal(object verts, object indices);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SplitUIVertexStreamsInternal(object verts, object positions, object colors, object uv0S, object uv1S, object uv2S,
                                                        object uv3S, object normals, object tangents);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CreateUIVertexStreamInternal(object verts, object positions, object colors, object uv0S, object uv1S, object uv2S,
                                                        object uv3S, object normals, object tangents, object indices);
    }
}
