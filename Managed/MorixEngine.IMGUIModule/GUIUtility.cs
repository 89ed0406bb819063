using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // Thrown to leave the GUI code of the current pass at once; the engine ends the pass as
    // handled.
    public sealed class ExitGUIException : Exception
    {
    }

    // The GUI state of the display whose event runs: control IDs, capture, keyboard focus, and
    // the begin and end of each OnGUI the engine calls.
    public class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;
        internal static int s_LayoutType = -1;

        public static Action takeCapture;
        public static Action releaseCapture;

        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        public static int keyboardControl { get { return Internal_GetKeyboardControl(); } set { Internal_SetKeyboardControl(value); } }
        public static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }
        public static int guiDepth { get { return Internal_GetGUIDepth(); } }

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(int hint, FocusType focus) { return GetControlID(hint, (int)focus); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, (int)focus, ref position); }
        public static void ExitGUI() { throw new ExitGUIException(); }

        // A game without the built-in skin is told once: later lookups ask silently (the skin
        // may be loaded by then), and meanwhile scripts get a skin of blank styles, so that their
        // GUI code runs and no skin's look is drawn.
        static bool s_DefaultSkinMissing;
        static GUISkin s_BlankSkin;

        internal static GUISkin GetDefaultSkin()
        {
            GUISkin skin = (s_DefaultSkinMissing ? Internal_GetBuiltinSkin(0) : Internal_GetDefaultSkin()) as GUISkin;
            if (skin != null)
                return skin;
            s_DefaultSkinMissing = true;
            if (s_BlankSkin == null)
                s_BlankSkin = ScriptableObject.CreateInstance<GUISkin>();
            return s_BlankSkin;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_GetDefaultSkin();

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            s_LayoutType = useGUILayout;
            GUI.skin = null;
        }

        internal static void EndGUI(int layoutType)
        {
            s_LayoutType = -1;
        }

        // Whether the exception ends the pass as handled: ExitGUI's is.
        internal static bool EndGUIFromException(Exception exception)
        {
            s_LayoutType = -1;
            return IsExitGUIException(exception);
        }

        internal static bool EndContainerGUIFromException(Exception exception) { return IsExitGUIException(exception); }

        internal static bool ProcessEvent(int instanceID, IntPtr nativeEventPtr) { return false; }

        internal static bool IsExitGUIException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }

        internal static void TakeCapture()
        {
            if (takeCapture != null)
                takeCapture();
        }

        internal static void RemoveCapture()
        {
            if (releaseCapture != null)
                releaseCapture();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetKeyboardControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetKeyboardControl(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, int focus);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focus, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetChanged();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetChanged(bool changed);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int CheckForTabEvent(Event evt);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int SetKeyboardControlToFirstControlId();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int SetKeyboardControlToLastControlId();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool HasFocusableControls();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void BeginContainerFromOwner(Object owner);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void BeginContainer(ObjectGUIState objectGUIState);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndContainer();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ExitGUI();
    }

    // A control-ID list of the script's own (containers outside behaviours).
    public class ObjectGUIState : IDisposable
    {
        internal IntPtr m_Ptr;

        public ObjectGUIState() { m_Ptr = Internal_Create(); }
        ~ObjectGUIState() { Dispose(); }
        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
                Internal_Destroy(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern IntPtr Internal_Create();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Destroy(IntPtr ptr);
    }

    // The clip areas of the current display's GUI.
    public static class GUIClip
    {
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static int count { get { return Internal_GetCount(); } }
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Internal_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        public static void Pop() { Internal_Pop(); }
        public static Rect visibleRect { get { Rect value; INTERNAL_get_visibleRect(out value); return value; } }
        public static Rect topmostRect { get { Rect value; INTERNAL_get_topmostRect(out value); return value; } }
        public static Rect GetTopRect() { Rect value; INTERNAL_CALL_GetTopRect(out value); return value; }
        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        public static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        public static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        public static Vector2 UnclipToWindow(Vector2 pos) { INTERNAL_CALL_UnclipToWindow_Vector2(ref pos); return pos; }
        public static Vector2 ClipToWindow(Vector2 pos) { INTERNAL_CALL_ClipToWindow_Vector2(ref pos); return pos; }
        public static Rect UnclipToWindow(Rect rect) { INTERNAL_CALL_UnclipToWindow_Rect(ref rect); return rect; }
        public static Rect ClipToWindow(Rect rect) { INTERNAL_CALL_ClipToWindow_Rect(ref rect); return rect; }
        public static Vector2 GetAbsoluteMousePosition() { Vector2 value; Internal_GetAbsoluteMousePosition(out value); return value; }
        public static Matrix4x4 GetMatrix() { Matrix4x4 value; INTERNAL_CALL_GetMatrix(out value); return value; }
        public static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        public static Matrix4x4 GetTransform() { Matrix4x4 value; INTERNAL_CALL_GetTransform(out value); return value; }
        public static void SetTransform(Matrix4x4 objectTransform, Rect clipRect) { INTERNAL_CALL_SetTransform(ref objectTransform, ref clipRect); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reapply();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTopRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetAbsoluteMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_UnclipToWindow_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_UnclipToWindow_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClipToWindow_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClipToWindow_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTransform(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTransform(ref Matrix4x4 objectTransform, ref Rect clipRect);
    }
}
