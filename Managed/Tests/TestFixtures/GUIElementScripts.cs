using System;
using MorixEngine;
using Object = MorixEngine.Object;

namespace Morix.Tests
{
    // The legacy screen-space GUI components as scripts use them.
    public static class GUIElementScripts
    {
        static string Sides(RectOffset offset) { return offset.left + " " + offset.right + " " + offset.top + " " + offset.bottom; }

        // Every property written and read back, then a border read twice gives two offsets of
        // their own: changing one leaves the texture and the other alone.
        public static string RoundTrip(GUITexture element, Texture texture)
        {
            element.color = new Color(0.25f, 0.5f, 0.75f, 1f);
            element.pixelInset = new Rect(1f, 2f, 3f, 4f);
            element.border = new RectOffset(5, 6, 7, 8);
            string before = element.texture == null ? "null" : "set";
            element.texture = texture;
            RectOffset first = element.border;
            RectOffset second = element.border;
            first.left = 99;
            string text = element.color + "; " + element.pixelInset + "; " + Sides(element.border) + "; " + Sides(second) + "; " + before + " " +
                          (element.texture == texture);
            element.texture = null;
            return text + " " + (element.texture == null ? "null" : "set");
        }

        // A missing offset, or one whose record was freed, changes nothing.
        public static string BadBorders(GUITexture element)
        {
            element.border = new RectOffset(1, 2, 3, 4);
            RectOffset freed = new RectOffset(9, 9, 9, 9);
            freed.GetType().GetMethod("Cleanup", System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).Invoke(freed, null);
            return Outcome.Of(() => element.border = null) + "; " + Outcome.Of(() => element.border = freed) + "; " + Sides(element.border);
        }

        public static string ScreenRect(GUIElement element, Camera camera, float x, float y)
        {
            return element.GetScreenRect(camera) + " " + element.HitTest(new Vector3(x, y, 0f), camera);
        }

        public static string LayerHit(GUILayer layer, float x, float y)
        {
            GUIElement hit = layer.HitTest(new Vector3(x, y, 0f));
            return hit == null ? "null" : hit.name;
        }

        // Every call on a component whose game object was destroyed.
        public static string AfterDestroy(GUITexture element, GUILayer layer)
        {
            Object.DestroyImmediate(element.gameObject);
            Object.DestroyImmediate(layer);
            return string.Join("; ", new string[] {
                Outcome.Of(() => { Color c = element.color; }),
                Outcome.Of(() => element.color = new Color(1f, 0f, 0f, 1f)),
                Outcome.Of(() => { Texture t = element.texture; }),
                Outcome.Of(() => element.texture = null),
                Outcome.Of(() => { Rect r = element.pixelInset; }),
                Outcome.Of(() => element.pixelInset = new Rect()),
                Outcome.Of(() => { RectOffset b = element.border; }),
                Outcome.Of(() => element.border = new RectOffset()),
                Outcome.Of(() => element.GetScreenRect(null)),
                Outcome.Of(() => element.HitTest(Vector3.zero, null)),
                Outcome.Of(() => layer.HitTest(Vector3.zero)),
            });
        }
    }
}
