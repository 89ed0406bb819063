using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        ContextClick = 15,
        MouseEnterWindow = 16,
        MouseLeaveWindow = 17,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    // A GUI event over its native record. The engine makes one master event current for the
    // display whose event it dispatches; the GUI state of that display then reads the master's
    // record.
    public sealed class Event
    {
        internal IntPtr m_Ptr;
        static Event s_Current;
        static Event s_MasterEvent;

        public Event() { Init(0); }
        public Event(int displayIndex) { Init(displayIndex); }
        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }
        // A borrowed record (InitPtr) belongs to the engine and is never freed here.
        internal Event(IntPtr ptr) { InitPtr(ptr); m_Borrowed = true; }
        ~Event()
        {
            if (m_Ptr != IntPtr.Zero && !m_Borrowed)
                Cleanup();
        }
        readonly bool m_Borrowed;

        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value ?? s_MasterEvent; Internal_SetNativeEvent(s_Current.m_Ptr); }
        }

        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event(displayIndex);
            s_MasterEvent.displayIndex = displayIndex;
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }
        public Vector2 delta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }
        public extern EventModifiers modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
        public extern int keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int button { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pressure { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clickCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern char character { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int displayIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void Use() { Internal_Use(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void CopyFromPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Use();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNativeEvent(IntPtr ptr);
    }
}
