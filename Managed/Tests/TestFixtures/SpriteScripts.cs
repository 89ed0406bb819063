using System.Text;
using MorixEngine;
using MorixEngine.Sprites;

namespace Morix.Tests
{
    // Scripts reading sprites and driving sprite renderers the test made.
    public static class SpriteScripts
    {
        static string Pair(Vector2 v) { return v.x + " " + v.y; }
        static string Four(Vector4 v) { return v.x + " " + v.y + " " + v.z + " " + v.w; }

        // The sprite's rectangle, border, pivot in pixels, least size, packed flag, texture
        // rectangle and packing mode, one outcome a line.
        public static string Read(Sprite sprite)
        {
            StringBuilder text = new StringBuilder();
            Rect rect = sprite.rect;
            text.AppendLine(rect.x + " " + rect.y + " " + rect.width + " " + rect.height);
            text.AppendLine(Four(sprite.border));
            text.AppendLine(Pair(sprite.pivot));
            text.AppendLine(Pair(DataUtility.GetMinSize(sprite)));
            text.AppendLine(sprite.packed.ToString());
            text.AppendLine(Outcome.Value(() => sprite.textureRect.width));
            text.AppendLine(Outcome.Value(() => sprite.textureRectOffset.x));
            text.AppendLine(Outcome.Value(() => sprite.packingMode));
            text.AppendLine(Outcome.Value(() => sprite.packingRotation));
            text.AppendLine(Outcome.Value(() => sprite.texture == null));
            return text.ToString();
        }

        // The mesh's positions, then its triangle list.
        public static string Mesh(Sprite sprite)
        {
            StringBuilder text = new StringBuilder();
            foreach (Vector2 v in sprite.vertices)
                text.Append(Pair(v) + ",");
            text.Append(" ");
            foreach (ushort index in sprite.triangles)
                text.Append(index + ",");
            return text.ToString();
        }

        // Sets every property and reads it back, one line.
        public static string Drive(SpriteRenderer renderer, Sprite sprite)
        {
            renderer.sprite = sprite;
            renderer.drawMode = SpriteDrawMode.Sliced;
            renderer.size = new Vector2(3.0f, 2.0f);
            renderer.tileMode = SpriteTileMode.Adaptive;
            renderer.adaptiveModeThreshold = 0.25f;
            renderer.color = new Color(0.5f, 0.25f, 1.0f, 0.75f);
            renderer.flipX = true;
            renderer.flipY = false;
            renderer.maskInteraction = SpriteMaskInteraction.VisibleOutsideMask;
            Color c = renderer.color;
            Bounds bounds = renderer.GetSpriteBounds();
            return (renderer.sprite == sprite) + " " + renderer.drawMode + " " + Pair(renderer.size) + " " + renderer.tileMode + " " +
                   renderer.adaptiveModeThreshold + " " + c.r + " " + c.g + " " + c.b + " " + c.a + " " + renderer.flipX + " " +
                   renderer.flipY + " " + renderer.maskInteraction + " " + renderer.shouldSupportTiling + " " + bounds.size.x + " " +
                   bounds.size.y;
        }

        // Each member of the renderer, one outcome a line.
        public static string Each(SpriteRenderer renderer)
        {
            StringBuilder text = new StringBuilder();
            text.AppendLine(Outcome.Value(() => renderer.drawMode));
            text.AppendLine(Outcome.Of(() => renderer.drawMode = SpriteDrawMode.Simple));
            text.AppendLine(Outcome.Value(() => renderer.shouldSupportTiling));
            text.AppendLine(Outcome.Value(() => renderer.size));
            text.AppendLine(Outcome.Of(() => renderer.size = Vector2.zero));
            text.AppendLine(Outcome.Value(() => renderer.adaptiveModeThreshold));
            text.AppendLine(Outcome.Of(() => renderer.adaptiveModeThreshold = 0.5f));
            text.AppendLine(Outcome.Value(() => renderer.tileMode));
            text.AppendLine(Outcome.Of(() => renderer.tileMode = SpriteTileMode.Continuous));
            text.AppendLine(Outcome.Value(() => renderer.sprite));
            text.AppendLine(Outcome.Of(() => renderer.sprite = null));
            text.AppendLine(Outcome.Value(() => renderer.color));
            text.AppendLine(Outcome.Of(() => renderer.color = new Color(1.0f, 1.0f, 1.0f, 1.0f)));
            text.AppendLine(Outcome.Value(() => renderer.flipX));
            text.AppendLine(Outcome.Of(() => renderer.flipX = true));
            text.AppendLine(Outcome.Value(() => renderer.flipY));
            text.AppendLine(Outcome.Of(() => renderer.flipY = true));
            text.AppendLine(Outcome.Value(() => renderer.maskInteraction));
            text.AppendLine(Outcome.Of(() => renderer.maskInteraction = SpriteMaskInteraction.None));
            text.AppendLine(Outcome.Value(() => renderer.GetSpriteBounds()));
            return text.ToString();
        }

        // Each member of the sprite and of the data utility on it, one outcome a line.
        public static string EachOfSprite(Sprite sprite)
        {
            StringBuilder text = new StringBuilder();
            text.AppendLine(Outcome.Value(() => sprite.bounds));
            text.AppendLine(Outcome.Value(() => sprite.rect));
            text.AppendLine(Outcome.Value(() => sprite.texture));
            text.AppendLine(Outcome.Value(() => sprite.associatedAlphaSplitTexture));
            text.AppendLine(Outcome.Value(() => sprite.textureRect));
            text.AppendLine(Outcome.Value(() => sprite.packed));
            text.AppendLine(Outcome.Value(() => sprite.packingMode));
            text.AppendLine(Outcome.Value(() => sprite.packingRotation));
            text.AppendLine(Outcome.Value(() => sprite.textureRectOffset));
            text.AppendLine(Outcome.Value(() => sprite.pivot));
            text.AppendLine(Outcome.Value(() => sprite.border));
            text.AppendLine(Outcome.Value(() => sprite.vertices));
            text.AppendLine(Outcome.Value(() => sprite.triangles));
            text.AppendLine(Outcome.Value(() => sprite.uv));
            text.AppendLine(Outcome.Value(() => DataUtility.GetInnerUV(sprite)));
            text.AppendLine(Outcome.Value(() => DataUtility.GetOuterUV(sprite)));
            text.AppendLine(Outcome.Value(() => DataUtility.GetPadding(sprite)));
            text.AppendLine(Outcome.Value(() => DataUtility.GetMinSize(sprite)));
            text.AppendLine(Outcome.Of(() => sprite.OverrideGeometry(new Vector2[0], new ushort[0])));
            return text.ToString();
        }

        // The physics-shape members of the sprite, one outcome a line.
        public static string EachPhysicsOfSprite(Sprite sprite)
        {
            StringBuilder text = new StringBuilder();
            text.AppendLine(Outcome.Value(() => sprite.pixelsPerUnit));
            text.AppendLine(Outcome.Value(() => sprite.GetPhysicsShapeCount()));
            text.AppendLine(Outcome.Value(() => sprite.GetPhysicsShapePointCount(0)));
            text.AppendLine(Outcome.Value(() => sprite.GetPhysicsShape(0, new System.Collections.Generic.List<Vector2>())));
            text.AppendLine(Outcome.Of(() => sprite.OverridePhysicsShape(new System.Collections.Generic.List<Vector2[]>())));
            return text.ToString();
        }

        // OverridePhysicsShapeCount(-1) through reflection, then the count.
        public static string NegativeCount(Sprite sprite)
        {
            System.Reflection.MethodInfo setCount = typeof(Sprite).GetMethod("OverridePhysicsShapeCount",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            return Outcome.Of(() => setCount.Invoke(sprite, new object[] { -1 })) + " " + sprite.GetPhysicsShapeCount();
        }

        static Sprite last;

        // The instance ID of the sprite Create made last.
        public static string LastCreated() { return last == null ? "0" : last.GetInstanceID().ToString(); }

        // A sprite made from the texture: null, the exception, or its rectangle, mesh type bit
        // (tight when it has more than four vertices), vertex and index counts and outlines.
        public static string Create(Texture2D texture, float x, float y, float width, float height, float pivotX, float pivotY,
            float pixelsPerUnit, int meshType)
        {
            Sprite sprite = null;
            string failure = Outcome.Of(() => sprite = Sprite.Create(texture, new Rect(x, y, width, height), new Vector2(pivotX, pivotY),
                pixelsPerUnit, 0, (SpriteMeshType)meshType));
            if (failure != "returned")
                return failure;
            if (sprite == null)
                return "null";
            last = sprite;
            Rect r = sprite.rect;
            StringBuilder text = new StringBuilder();
            text.Append(r.x + " " + r.y + " " + r.width + " " + r.height + " " + sprite.pixelsPerUnit + " " + sprite.vertices.Length + " " +
                sprite.triangles.Length + " " + sprite.GetPhysicsShapeCount() + ":");
            System.Collections.Generic.List<Vector2> points = new System.Collections.Generic.List<Vector2>();
            int n = sprite.GetPhysicsShape(0, points);
            text.Append(n);
            foreach (Vector2 p in points)
                text.Append(" " + Pair(p));
            return text.ToString();
        }

        static float[] Numbers(string text)
        {
            if (text == null)
                return null;
            string[] parts = text.Split(new char[] { ' ' }, System.StringSplitOptions.RemoveEmptyEntries);
            float[] values = new float[parts.Length];
            for (int i = 0; i < parts.Length; ++i)
                values[i] = float.Parse(parts[i], System.Globalization.CultureInfo.InvariantCulture);
            return values;
        }

        // The geometry override with vertices ("x y x y ...") and triangles ("i j k ..."), null
        // texts giving null arrays; then the mesh.
        public static string Override(Sprite sprite, string xy, string triangles)
        {
            float[] coordinates = Numbers(xy);
            float[] corners = Numbers(triangles);
            Vector2[] vertices = coordinates == null ? null : new Vector2[coordinates.Length / 2];
            for (int i = 0; vertices != null && i < vertices.Length; ++i)
                vertices[i] = new Vector2(coordinates[2 * i], coordinates[2 * i + 1]);
            ushort[] indices = corners == null ? null : new ushort[corners.Length];
            for (int i = 0; indices != null && i < indices.Length; ++i)
                indices[i] = (ushort)corners[i];
            string outcome = Outcome.Of(() => sprite.OverrideGeometry(vertices, indices));
            return outcome + " " + Mesh(sprite);
        }

        // The physics-shape rows: bad indices on the three paths, counts, the list's backing
        // array kept or replaced, the version moved once, and the pixel conversion.
        public static string Physics(Sprite sprite)
        {
            StringBuilder text = new StringBuilder();
            sprite.OverridePhysicsShape(new System.Collections.Generic.List<Vector2[]> {
                new Vector2[] { new Vector2(50, 25), new Vector2(100, 25), new Vector2(50, 50) },
                new Vector2[] { new Vector2(0, 0), new Vector2(100, 0), new Vector2(100, 50), new Vector2(0, 50) } });
            text.AppendLine(sprite.GetPhysicsShapeCount() + " " + sprite.GetPhysicsShapePointCount(0) + " " + sprite.GetPhysicsShapePointCount(1));
            text.AppendLine(sprite.GetPhysicsShapePointCount(2).ToString());
            text.AppendLine(Outcome.Value(() => sprite.GetPhysicsShape(2, new System.Collections.Generic.List<Vector2>())));
            text.AppendLine(Outcome.Value(() => sprite.GetPhysicsShape(-1, new System.Collections.Generic.List<Vector2>())));
            System.Reflection.MethodInfo overrideOne = typeof(Sprite).GetMethod("OverridePhysicsShape",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance, null,
                new System.Type[] { typeof(Vector2[]), typeof(int) }, null);
            text.AppendLine(Outcome.Of(() => overrideOne.Invoke(sprite, new object[] { new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1) }, 2 })));
            System.Collections.Generic.List<Vector2> longList = new System.Collections.Generic.List<Vector2>(10);
            for (int i = 0; i < 6; ++i)
                longList.Add(new Vector2(9, 9));
            Vector2[] backing = (Vector2[])typeof(System.Collections.Generic.List<Vector2>).GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(longList);
            int version = (int)typeof(System.Collections.Generic.List<Vector2>).GetField("_version", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(longList);
            int n = sprite.GetPhysicsShape(0, longList);
            Vector2[] after = (Vector2[])typeof(System.Collections.Generic.List<Vector2>).GetField("_items", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(longList);
            int versionAfter = (int)typeof(System.Collections.Generic.List<Vector2>).GetField("_version", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(longList);
            text.AppendLine(n + " " + longList.Count + " " + (backing == after) + " " + (versionAfter - version) + " " + Pair(longList[0]) + " " +
                Pair(longList[1]) + " " + Pair(longList[2]) + " " + Pair(after[3]));
            System.Collections.Generic.List<Vector2> shortList = new System.Collections.Generic.List<Vector2>();
            n = sprite.GetPhysicsShape(1, shortList);
            text.AppendLine(n + " " + shortList.Count + " " + Pair(shortList[0]) + " " + Pair(shortList[2]));
            text.AppendLine(Outcome.Of(() => sprite.OverridePhysicsShape(new System.Collections.Generic.List<Vector2[]> { new Vector2[] { new Vector2(1, 1), new Vector2(2, 2) } })));
            text.AppendLine(Outcome.Of(() => sprite.OverridePhysicsShape(new System.Collections.Generic.List<Vector2[]> { null })));
            // A read written back unchanged moves: reads are units about the pivot, writes pixels.
            System.Collections.Generic.List<Vector2> read = new System.Collections.Generic.List<Vector2>();
            sprite.OverridePhysicsShape(new System.Collections.Generic.List<Vector2[]> { new Vector2[] { new Vector2(50, 25), new Vector2(100, 25), new Vector2(50, 50) } });
            sprite.GetPhysicsShape(0, read);
            sprite.OverridePhysicsShape(new System.Collections.Generic.List<Vector2[]> { read.ToArray() });
            sprite.GetPhysicsShape(0, read);
            text.AppendLine(Pair(read[0]) + " " + Pair(read[1]));
            return text.ToString();
        }
    }
}
