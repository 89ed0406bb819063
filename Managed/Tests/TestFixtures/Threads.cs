using System.Threading;

namespace Morix.Tests
{
    public static class Threads
    {
        public static int CurrentThreadId()
        {
            return Thread.CurrentThread.ManagedThreadId;
        }
    }
}
