using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Morix.Tests
{
    public static class NativeLibraries
    {
        // Found only in the runtime's fallback folder of the data folder.
        [DllImport("morix_fallback_probe.so")]
        static extern int morix_fallback_probe_value();

        // Found only through the engine's native plug-in finder.
        [DllImport("MorixPluginProbe")]
        static extern int morix_plugin_probe_value();

        public static int FallbackValue()
        {
            return morix_fallback_probe_value();
        }

        public static int PluginValue()
        {
            return morix_plugin_probe_value();
        }

        // File and Path call into the runtime's own native helper library.
        public static bool FileExists(string path)
        {
            return File.Exists(path);
        }

        public static string FullPath(string path)
        {
            return Path.GetFullPath(path);
        }
    }
}
