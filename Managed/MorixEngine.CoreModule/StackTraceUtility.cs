using System;
using System.Text;

namespace MorixEngine
{
    // Managed exception texts in the engine's form. The runtime writes a frame as
    //     at Namespace.Class.Method (arguments) [0x0001c] in /folder/File.cs:12
    // and the engine's log wants
    //     Namespace.Class:Method (arguments) (at File.cs:12)
    // with the project folder left out of the path; frames without a source position keep
    // the method alone.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        public static string ExtractStackTrace()
        {
            return PostprocessStacktrace(new System.Diagnostics.StackTrace(1, true).ToString(), true);
        }

        internal static string PostprocessStacktrace(string trace, bool stripEngineInternalInformation)
        {
            if (trace == null)
                return "";
            StringBuilder result = new StringBuilder(trace.Length);
            foreach (string rawLine in trace.Split('\n'))
            {
                string line = rawLine.Trim();
                if (line.Length == 0)
                    continue;
                if (line.StartsWith("at "))
                    line = line.Substring(3).Trim();
                if (line.Length == 0)
                    continue;
                string location = null;
                int inAt = line.LastIndexOf(" in ");
                if (inAt >= 0)
                {
                    location = line.Substring(inAt + 4).Trim();
                    line = line.Substring(0, inAt);
                }
                int offsetAt = line.LastIndexOf(" [0x");
                if (offsetAt >= 0)
                    line = line.Substring(0, offsetAt);
                int argumentsAt = line.IndexOf(" (");
                int methodDot = line.LastIndexOf('.', argumentsAt >= 0 ? argumentsAt : line.Length - 1);
                if (methodDot > 0)
                    line = line.Substring(0, methodDot) + ":" + line.Substring(methodDot + 1);
                result.Append(line);
                if (location != null && !location.StartsWith("<"))
                {
                    location = location.Replace('\\', '/');
                    if (projectFolder.Length > 0 && location.StartsWith(projectFolder))
                        location = location.Substring(projectFolder.Length);
                    result.Append(" (at ").Append(location).Append(')');
                }
                result.Append('\n');
            }
            return result.ToString();
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is no exception");
            StringBuilder trace = new StringBuilder();
            message = Describe(exception);
            trace.Append(exception.StackTrace).Append('\n');
            for (Exception inner = exception.InnerException; inner != null; inner = inner.InnerException)
                trace.Append("Rethrow as ").Append(Describe(inner)).Append('\n').Append(inner.StackTrace).Append('\n');
            stackTrace = trace.ToString();
        }

        static string Describe(Exception exception)
        {
            string name = exception.GetType().Name;
            return string.IsNullOrEmpty(exception.Message) ? name : name + ": " + exception.Message;
        }
    }
}
