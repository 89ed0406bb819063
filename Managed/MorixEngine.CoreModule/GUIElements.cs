using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Screen-space GUI components: hit tests and screen rects against a camera's pixel rect (the
    // whole screen without a camera), and the GUI texture's colour, texture, inset and borders.
    public partial class GUIElement
    {
        public bool HitTest(Vector3 screenPosition, Camera camera) { return INTERNAL_CALL_HitTest(this, ref screenPosition, camera); }
        public bool HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition, null); }

        public Rect GetScreenRect(Camera camera)
        {
            Rect value;
            INTERNAL_CALL_GetScreenRect(this, camera, out value);
            return value;
        }
        public Rect GetScreenRect() { return GetScreenRect(null); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector3 screenPosition, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetScreenRect(GUIElement self, Camera camera, out Rect value);
    }

    public sealed partial class GUITexture
    {
        public Color color { get { Color value; INTERNAL_get_color(out value); return value; } set { INTERNAL_set_color(ref value); } }

        public extern Texture texture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Rect pixelInset { get { Rect value; INTERNAL_get_pixelInset(out value); return value; } set { INTERNAL_set_pixelInset(ref value); } }

        // Reading gives a new offset of the texture's own; writing copies the four sides.
        public extern RectOffset border { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pixelInset(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pixelInset(ref Rect value);
    }

    public sealed partial class GUILayer
    {
        // The front-most GUI element under the screen position, or null.
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }
}
