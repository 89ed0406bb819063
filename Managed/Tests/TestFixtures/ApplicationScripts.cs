using System;
using System.Reflection;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts reading and driving MorixEngine.Application, each answering as text.
    public static class ApplicationScripts
    {
        static readonly object s_Lock = new object();
        static readonly System.Collections.Generic.List<string> s_Logs = new System.Collections.Generic.List<string>();

        static PropertyInfo Property(string name)
        {
            return typeof(Application).GetProperty(name, BindingFlags.Public | BindingFlags.Static);
        }

        public static string Get(string property)
        {
            object value = Property(property).GetValue(null, null);
            return value == null ? "null" : value.ToString();
        }

        public static string Set(string property, int value)
        {
            PropertyInfo info = Property(property);
            if (info.PropertyType == typeof(bool))
                info.SetValue(null, value != 0, null);
            else
                info.SetValue(null, value, null);
            return Get(property);
        }

        public static string Call(string method, int number, string text)
        {
            switch (method)
            {
                case "HasUserAuthorization": return Application.HasUserAuthorization(number).ToString();
                case "GetStreamProgressForLevelByName": return Application.GetStreamProgressForLevelByName(text).ToString();
                case "GetStreamProgressForLevel": return Application.GetStreamProgressForLevel(number).ToString();
                case "CanStreamedLevelBeLoaded": return Application.CanStreamedLevelBeLoaded(number).ToString();
                case "CanStreamedLevelBeLoadedByName": return Application.CanStreamedLevelBeLoadedByName(text).ToString();
                case "HasARGV": return Application.HasARGV(text).ToString();
                case "GetValueForARGV": return "[" + Application.GetValueForARGV(text) + "]";
                case "Quit": Application.Quit(); return "";
                case "CancelQuit": Application.CancelQuit(); return "";
                case "QuitThenCancel": Application.Quit(); Application.CancelQuit(); return "";
                case "ExternalCall": Application.ExternalCall(text); return "";
                case "Unload": Application.Unload(); return "";
                case "ForceCrash": Application.ForceCrash(number); return "returned";
                case "GetStackTraceLogType": return Application.GetStackTraceLogType(number).ToString();
                case "SetStackTraceLogType": Application.SetStackTraceLogType(number, 2); return Application.GetStackTraceLogType(number).ToString();
                case "BuildTags":
                    Application.SetBuildTags(text.Length == 0 ? new string[0] : text.Split(','));
                    return string.Join("|", Application.GetBuildTags());
                case "DontDestroyOnLoad": Application.DontDestroyOnLoad(null); return "ignored";
            }
            return "unknown " + method;
        }

        static void OnLog(string message, string stackTrace, LogType type)
        {
            lock (s_Lock)
                s_Logs.Add(type + ": " + message);
        }

        static void OnThreadedLog(string message, string stackTrace, LogType type)
        {
            lock (s_Lock)
                s_Logs.Add("threaded " + type + ": " + message);
        }

        // Two handlers on the main-thread event, one on the threaded one.
        public static void Listen()
        {
            Application.logMessageReceived += OnLog;
            Application.logMessageReceived += OnLog;
            Application.logMessageReceivedThreaded += OnThreadedLog;
        }

        public static void StopListening()
        {
            Application.logMessageReceived -= OnLog;
            Application.logMessageReceived -= OnLog;
            Application.logMessageReceivedThreaded -= OnThreadedLog;
        }

        // The request's operation as a script sees it, and a completion handler added to it.
        public static string RequestUserAuthorization(int mode)
        {
            AsyncOperation operation = Application.RequestUserAuthorization(mode);
            string completions = "";
            operation.completed += done => completions += "completed";
            return operation.GetType().FullName + " " + operation.isDone + " " + operation.progress + " " + completions;
        }

        static WeakReference s_Request;

        // Keeps no strong reference: only the engine could keep the operation alive.
        public static void RequestAndWatch()
        {
            s_Request = new WeakReference(Application.RequestUserAuthorization(1));
        }

        public static bool IsRequestAlive()
        {
            Finalizers.CollectAndWait();
            GC.Collect();
            return s_Request != null && s_Request.IsAlive;
        }

        public static string Logs()
        {
            lock (s_Lock)
            {
                string all = string.Join("\n", s_Logs.ToArray());
                s_Logs.Clear();
                return all;
            }
        }
    }
}
