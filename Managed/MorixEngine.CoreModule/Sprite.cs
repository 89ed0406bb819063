using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // How a sprite's pixels were packed into an atlas.
    public enum SpritePackingMode
    {
        Tight = 0,
        Rectangle = 1,
    }

    // The flips or rotation a packed sprite's pixels carry in the atlas.
    public enum SpritePackingRotation
    {
        None = 0,
        FlipHorizontal = 1,
        FlipVertical = 2,
        Rotate180 = 3,
        Any = 15,
    }

    // The mesh a sprite is drawn with: its whole rectangle or a tight outline of its pixels.
    public enum SpriteMeshType
    {
        FullRect = 0,
        Tight = 1,
    }

    // A rectangle of a texture drawn as a small mesh in world space, with its pivot, borders and
    // pixels per unit; sprite renderers, masks and 2D colliders show it.
    public sealed class Sprite : Object
    {
        Sprite()
        {
        }

        // A sprite of a rectangle of the texture (pixels), pivot normalised in the rectangle; null
        // for a null texture. Tight meshes trace the texture's opaque pixels.
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType, Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude, SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4(0f, 0f, 0f, 0f));
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType.Tight, new Vector4(0f, 0f, 0f, 0f));
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0, SpriteMeshType.Tight, new Vector4(0f, 0f, 0f, 0f));
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100.0f, 0, SpriteMeshType.Tight, new Vector4(0f, 0f, 0f, 0f));
        }

        public extern float pixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Vertices in pixels of the rectangle from its lower-left corner; only tight sprites.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void OverrideGeometry(Vector2[] vertices, ushort[] triangles);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetPhysicsShapeCount();

        public int GetPhysicsShapePointCount(int shapeIdx)
        {
            return Internal_GetPhysicsShapePointCount(shapeIdx);
        }

        // The outline's points in the sprite's units about the pivot.
        public int GetPhysicsShape(int shapeIdx, List<Vector2> physicsShape)
        {
            return GetPhysicsShapeImpl(shapeIdx, physicsShape);
        }

        // Outlines in pixels of the rectangle from its lower-left corner.
        public void OverridePhysicsShape(IList<Vector2[]> physicsShapes)
        {
            OverridePhysicsShapeCount(physicsShapes.Count);
            for (int i = 0; i < physicsShapes.Count; ++i)
                OverridePhysicsShape(physicsShapes[i], i);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot, float pixelsPerUnit, uint extrude,
            SpriteMeshType meshType, ref Vector4 border);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetPhysicsShapePointCount(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetPhysicsShapeImpl(int index, List<Vector2> physicsShape);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void OverridePhysicsShapeCount(int physicsShapeCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void OverridePhysicsShape(Vector2[] physicsShape, int index);

        public Bounds bounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_bounds(out value);
                return value;
            }
        }

        // In pixels of the texture.
        public Rect rect
        {
            get
            {
                Rect value;
                INTERNAL_get_rect(out value);
                return value;
            }
        }

        public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Texture2D associatedAlphaSplitTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Where the sprite lies in its (atlas) texture; tightly packed sprites have none.
        public Rect textureRect
        {
            get
            {
                Rect value;
                INTERNAL_get_textureRect(out value);
                return value;
            }
        }

        public extern bool packed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern SpritePackingMode packingMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern SpritePackingRotation packingRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector2 textureRectOffset
        {
            get
            {
                Vector2 value;
                Internal_GetTextureRectOffset(out value);
                return value;
            }
        }

        // In pixels from the rectangle's lower-left corner.
        public Vector2 pivot
        {
            get
            {
                Vector2 value;
                Internal_GetPivot(out value);
                return value;
            }
        }

        // Left, bottom, right, top, in pixels.
        public Vector4 border
        {
            get
            {
                Vector4 value;
                INTERNAL_get_border(out value);
                return value;
            }
        }

        // The mesh's positions (x, y), its triangle list and its first texture coordinates.
        public extern Vector2[] vertices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ushort[] triangles { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector2[] uv { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_textureRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetTextureRectOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetPivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_border(out Vector4 value);
    }
}

namespace MorixEngine.Sprites
{
    // What UI drawing reads of a sprite: its UV rectangles, padding and least size.
    public static class DataUtility
    {
        public static Vector4 GetInnerUV(Sprite sprite)
        {
            Vector4 value;
            INTERNAL_CALL_GetInnerUV(sprite, out value);
            return value;
        }

        public static Vector4 GetOuterUV(Sprite sprite)
        {
            Vector4 value;
            INTERNAL_CALL_GetOuterUV(sprite, out value);
            return value;
        }

        public static Vector4 GetPadding(Sprite sprite)
        {
            Vector4 value;
            INTERNAL_CALL_GetPadding(sprite, out value);
            return value;
        }

        // The borders' sum on each axis, in pixels.
        public static Vector2 GetMinSize(Sprite sprite)
        {
            Vector2 value;
            Internal_GetMinSize(sprite, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInnerUV(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetOuterUV(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPadding(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetMinSize(Sprite sprite, out Vector2 value);
    }
}
