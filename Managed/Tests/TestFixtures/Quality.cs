using System.Reflection;
using MorixEngine;

namespace Morix.Tests
{
    // The quality settings' script properties by name, the way a script sets and reads them.
    public static class Quality
    {
        static PropertyInfo Property(string name)
        {
            return typeof(QualitySettings).GetProperty(name, BindingFlags.Public | BindingFlags.Static);
        }

        // Sets the property (an int, float or bool property, the value converted) and answers
        // what it reads afterwards, as a double.
        public static double SetThenGet(string name, double value)
        {
            PropertyInfo property = Property(name);
            if (property.PropertyType == typeof(int))
                property.SetValue(null, (int)value, null);
            else if (property.PropertyType == typeof(float))
                property.SetValue(null, (float)value, null);
            else
                property.SetValue(null, value != 0, null);
            return Get(name);
        }

        public static double Get(string name)
        {
            object read = Property(name).GetValue(null, null);
            if (read is bool)
                return (bool)read ? 1 : 0;
            if (read is float)
                return (float)read;
            return (int)read;
        }

        public static int DesiredColorSpace()
        {
            return (int)QualitySettings.desiredColorSpace;
        }

        public static int ActiveColorSpace()
        {
            return (int)QualitySettings.activeColorSpace;
        }
    }
}
