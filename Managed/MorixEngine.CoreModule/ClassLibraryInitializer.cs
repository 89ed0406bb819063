using System.Globalization;

namespace MorixEngine
{
    // Called by the engine each time it has loaded its own assemblies, before any script runs.
    internal static class ClassLibraryInitializer
    {
        static int initializationCount;

        // Scripts format numbers as the engine reads them, whatever the machine's locale. The
        // default of every thread that sets no culture of its own: setting the main thread's
        // culture itself goes through the asynchronous-context machinery, which costs a start
        // the compilation of a few dozen class library methods.
        static void Init()
        {
            ++initializationCount;
            CultureInfo.DefaultThreadCurrentCulture = CultureInfo.InvariantCulture;
        }

        internal static int InitializationCount
        {
            get { return initializationCount; }
        }
    }
}
