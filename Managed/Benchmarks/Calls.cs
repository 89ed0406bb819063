namespace Morix.Benchmarks
{
    public static class Calls
    {
        public static void Empty()
        {
        }

        public static string Text(int length)
        {
            return new string('m', length);
        }
    }
}
