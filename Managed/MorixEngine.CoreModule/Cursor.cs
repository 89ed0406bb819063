using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum CursorMode
    {
        Auto = 0,
        ForceSoftware = 1,
    }

    public enum CursorLockMode
    {
        None = 0,
        Locked = 1,
        Confined = 2,
    }

    // The mouse cursor: its texture, visibility and lock.
    public static class Cursor
    {
        public static void SetCursor(Object texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetCursor(Object texture, ref Vector2 hotspot, CursorMode cursorMode);

        public static extern bool visible { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern CursorLockMode lockState { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
