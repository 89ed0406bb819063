using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The engine's debugging surface: the developer console, the build's debug flag, the log file
    // and the calls that do nothing in the player.
    public static class Debug
    {
        // Messages to the engine's log, with the object they are about (null for none).
        public static void Log(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Log, MessageText(message), null);
        }

        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, MessageText(message), context);
        }

        // The message is String.Format of the format and the arguments.
        public static void LogFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, String.Format(format, args), null);
        }

        public static void LogFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, String.Format(format, args), context);
        }

        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, MessageText(message), null);
        }

        public static void LogWarning(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, MessageText(message), context);
        }

        public static void LogWarningFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, String.Format(format, args), null);
        }

        public static void LogWarningFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, String.Format(format, args), context);
        }

        public static void LogError(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Error, MessageText(message), null);
        }

        public static void LogError(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Error, MessageText(message), context);
        }

        public static void LogErrorFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Error, String.Format(format, args), null);
        }

        public static void LogErrorFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Error, String.Format(format, args), context);
        }

        public static void LogException(Exception exception)
        {
            DebugLogHandler.Internal_LogException(exception, null);
        }

        public static void LogException(Exception exception, Object context)
        {
            DebugLogHandler.Internal_LogException(exception, context);
        }

        static string MessageText(object message)
        {
            return message != null ? message.ToString() : "Null";
        }

        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool isDebugBuild { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DebugBreak();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();

        // A line for the scene view, kept for duration seconds; the player accepts it and draws
        // nothing.
        public static unsafe void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine((IntPtr)(&start), (IntPtr)(&end), (IntPtr)(&color), duration, depthTest);
        }

        // The line's ends and colour by reference; the player draws no lines.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_DrawLine(IntPtr start, IntPtr end, IntPtr color, float duration, bool depthTest);

        // The list is a List<DiagnosticSwitch>; the switch found is a DiagnosticSwitch.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetDiagnosticSwitches(object list);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern object GetDiagnosticSwitch(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDiagnosticSwitch(string name, object value, bool setPersistent);
    }
}
