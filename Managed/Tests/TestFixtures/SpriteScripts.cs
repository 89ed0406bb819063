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
            return text.ToString();
        }
    }
}
