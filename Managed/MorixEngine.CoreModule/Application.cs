using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);
    public delegate void LogCallback(string condition, string stackTrace, LogType type);

    // The running player as scripts see it.
    public class Application
    {
        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isWebPlayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasUserAuthorization(int mode);
        public static extern int platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int installMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sandboxType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetStreamProgressForLevelByName(string levelName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Quit();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CancelQuit();
        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetStreamProgressForLevel(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CanStreamedLevelBeLoaded(int levelIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CanStreamedLevelBeLoadedByName(string levelName);
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isFocused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetBuildTags();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetBuildTags(string[] buildTags);
        public static extern string buildGUID { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool runInBackground { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool isBatchmode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isTestRun { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isHumanControllingUs { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetValueForARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DontDestroyOnLoad(Object target);
        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string morixVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string version { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string installerName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string identifier { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string productName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string companyName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string cloudProjectId { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool submitAnalytics { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RequestAdvertisingIdentifierAsync(AdvertisingIdentifierCallback delegateMethod);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void OpenURL(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ExternalCall(string script);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Unload();
        // Done at once: every mode is granted on this platform.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AsyncOperation RequestUserAuthorization(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ForceCrash(int mode);
        public static extern int targetFrameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int stackTraceLogType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetStackTraceLogType(int logType);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetStackTraceLogType(int logType, int stackTraceType);
        public static extern int backgroundLoadingPriority { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLogCallbackDefined(bool defined);

        static LogCallback s_LogHandler;
        static LogCallback s_LogHandlerThreaded;

        // Scripts listening to the log: the engine forwards records only while one listens.
        public static event LogCallback logMessageReceived
        {
            add { s_LogHandler += value; SetLogCallbackDefined(true); }
            remove { s_LogHandler -= value; UpdateLogCallbackDefined(); }
        }

        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogHandlerThreaded += value; SetLogCallbackDefined(true); }
            remove { s_LogHandlerThreaded -= value; UpdateLogCallbackDefined(); }
        }

        static void UpdateLogCallbackDefined()
        {
            SetLogCallbackDefined(s_LogHandler != null || s_LogHandlerThreaded != null);
        }

        internal static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_LogHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }

        internal static void CallLowMemory()
        {
        }

        internal static void InvokeOnBeforeRender()
        {
        }

        public static void ExternalCall(string functionName)
        {
            Internal_ExternalCall(functionName);
        }
    }
}
