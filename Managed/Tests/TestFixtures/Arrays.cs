using System;

namespace Morix.Tests
{
    public static class Arrays
    {
        public static object[] NewObjects(int count)
        {
            return new object[count];
        }

        public static IntPtr[] NewPointers(int count)
        {
            return new IntPtr[count];
        }

        public static int[] Numbers()
        {
            return new int[] { 7, -2, 300 };
        }

        public static int Sum(object[] boxed)
        {
            int sum = 0;
            foreach (object value in boxed)
                sum += (int)value;
            return sum;
        }
    }
}
