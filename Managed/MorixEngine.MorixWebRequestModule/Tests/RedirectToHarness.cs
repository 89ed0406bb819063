using System;
using System.Reflection;

// Reads "base<TAB>location" lines and writes what the module's RedirectTo makes of each; the
// word NULL stands for a null string.
static class RedirectToHarness
{
    static int Main(string[] args)
    {
        Assembly module = Assembly.LoadFrom(args[0]);
        Type utils = module.GetType("MorixEngineInternal.WebRequestUtils", true);
        MethodInfo redirectTo = utils.GetMethod("RedirectTo", BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
        string line;
        while ((line = Console.In.ReadLine()) != null)
        {
            string[] pair = line.Split('\t');
            object[] arguments = { pair[0] == "NULL" ? null : pair[0], pair[1] == "NULL" ? null : pair[1] };
            Console.Out.WriteLine((string)redirectTo.Invoke(null, arguments));
        }
        return 0;
    }
}
