using System.Text;

namespace Morix.Tests
{
    public static class Strings
    {
        public static string Repeat(string unit, int count)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < count; ++i)
                text.Append(unit);
            return text.ToString();
        }

        public static string Empty()
        {
            return "";
        }

        public static int Length(string text)
        {
            return text == null ? -1 : text.Length;
        }
    }
}
