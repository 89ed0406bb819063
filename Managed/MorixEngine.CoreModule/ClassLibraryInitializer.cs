using System.Globalization;
using System.Threading;

namespace MorixEngine
{
    // Called by the engine each time it has loaded its own assemblies, before any script runs.
    internal static class ClassLibraryInitializer
    {
        static int initializationCount;

        // Scripts format numbers as the engine reads them, whatever the machine's locale.
        static void Init()
        {
            ++initializationCount;
            Thread.CurrentThread.CurrentCulture = CultureInfo.InvariantCulture;
        }

        internal static int InitializationCount
        {
            get { return initializationCount; }
        }
    }
}
