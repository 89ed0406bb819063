using System;
using System.Reflection;

namespace Morix.Tests
{
    // Calls the engine's internal log handler as the engine's Debug class does.
    public static class Logging
    {
        static readonly Type s_Handler = typeof(MorixEngine.Object).Assembly.GetType("MorixEngine.DebugLogHandler");

        static void Invoke(string method, object[] arguments)
        {
            s_Handler.GetMethod(method, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        }

        public static void Log(int type, string message)
        {
            Invoke("Internal_Log", new object[] { (MorixEngine.LogType)type, message, null });
        }

        // Debug.LogFormat as scripts call it, without and with the object the message is about.
        public static void LogFormat(string format, int number, MorixEngine.Object context)
        {
            if (context == null)
                MorixEngine.Debug.LogFormat(format, number, "two");
            else
                MorixEngine.Debug.LogFormat(context, format, number, "two");
        }

        public static void LogException(string message)
        {
            try
            {
                throw new InvalidOperationException(message);
            }
            catch (Exception exception)
            {
                Invoke("Internal_LogException", new object[] { exception, null });
            }
        }
    }
}
