using System;
using System.Globalization;
using System.Text;
using MorixEngine;
using Morix.Tests.Serialized;

namespace Morix.Tests
{
    // Scripts converting their objects to JSON text and back; each answers what it saw as text.
    public static class JsonScripts
    {
        // The outcome of a call as Outcome gives it, with an argument-null exception's parameter.
        static string Of(Action call)
        {
            try
            {
                call();
                return "returned";
            }
            catch (ArgumentNullException exception)
            {
                return exception.GetType().FullName + "|" + exception.ParamName;
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        static string Show(object value)
        {
            return value == null ? "null" : value.GetType().Name;
        }

        public static string ToJsonOfNullAndOfNothing()
        {
            return "[" + JsonUtility.ToJson(null) + "] [" + JsonUtility.ToJson(new JsonEmpty()) + "] [" + JsonUtility.ToJson(new JsonPoint()) + "]";
        }

        public static string CompactAndPretty()
        {
            JsonInner inner = new JsonInner();
            JsonMiddle middle = new JsonMiddle();
            middle.count = 2;
            middle.inner = inner;
            inner.depth = 3;
            inner.note = "n";
            return JsonUtility.ToJson(middle) + "\n" + JsonUtility.ToJson(middle, true);
        }

        public static string EngineObjectsAreRefused(MorixEngine.Object engineObject)
        {
            return Of(() => JsonUtility.ToJson(engineObject)) + "\n" +
                   Of(() => JsonUtility.FromJsonOverwrite("{}", engineObject)) + "\n" +
                   Of(() => JsonUtility.ToJson(new JsonScriptable())) + "\n" +
                   Of(() => JsonUtility.FromJsonOverwrite("{\"value\":4}", new JsonScriptable()));
        }

        public static string NewInstancesAreRefused()
        {
            return Of(() => JsonUtility.FromJson("{}", typeof(JsonScriptable))) + "\n" +
                   Of(() => JsonUtility.FromJson("{}", typeof(JsonNumbers))) + "\n" +
                   Of(() => JsonUtility.FromJson("{}", typeof(GameObject))) + "\n" +
                   Of(() => JsonUtility.FromJson("{}", typeof(JsonAbstract))) + "\n" +
                   Of(() => JsonUtility.FromJson("{}", null)) + "\n" +
                   Of(() => JsonUtility.FromJsonOverwrite("{}", null));
        }

        // A null or empty text answers before the type or the object is looked at.
        public static string EmptyTextsDoNothing()
        {
            JsonNumbers numbers = new JsonNumbers();
            numbers.int32Value = 3;
            return Show(JsonUtility.FromJson("", null)) + " " + Show(JsonUtility.FromJson(null, typeof(JsonScriptable))) + " " +
                   Of(() => JsonUtility.FromJsonOverwrite("", null)) + " " + Of(() => JsonUtility.FromJsonOverwrite(null, numbers)) + " " +
                   numbers.int32Value;
        }

        public static string NewInstances()
        {
            JsonPlain plain = JsonUtility.FromJson<JsonPlain>("{\"number\":3,\"unknown\":1}");
            JsonPoint point = JsonUtility.FromJson<JsonPoint>("{\"y\":-2}");
            object boxed = JsonUtility.FromJson("{\"x\":5}", typeof(JsonPoint));
            return plain.number + " " + plain.name + " " + (plain.inner != null ? "inner " + plain.inner.depth : "no inner") + " " + point.x + "," +
                   point.y + " " + Show(boxed) + " " + ((JsonPoint)boxed).x;
        }

        // Only the fields the text names change; a refused text changes nothing.
        public static string OverwriteChangesOnlyTheNamedFields()
        {
            JsonNumbers numbers = new JsonNumbers();
            numbers.int32Value = 1;
            numbers.text = "kept";
            JsonUtility.FromJsonOverwrite("{\"int16Value\":2,\"boolValue\":true}", numbers);
            string refused = Of(() => JsonUtility.FromJsonOverwrite("{\"int32Value\":9", numbers));
            return numbers.int32Value + " " + numbers.int16Value + " " + numbers.boolValue + " " + numbers.text + " " + refused;
        }

        public static string FromJsonOutcome(string json)
        {
            return Of(() => JsonUtility.FromJson(json, typeof(JsonPlain)));
        }

        // The same refused text many times, for the test that counts what stays allocated.
        public static int RefuseRepeatedly(string json, int times)
        {
            int refusals = 0;
            for (int i = 0; i < times; ++i)
            {
                try
                {
                    JsonUtility.FromJson(json, typeof(JsonPlain));
                }
                catch (ArgumentException)
                {
                    ++refusals;
                }
            }
            return refusals;
        }

        // A lone surrogate is text the JSON reader cannot take.
        public static string LoneSurrogate()
        {
            JsonPlain plain = new JsonPlain();
            string outcome = Of(() => JsonUtility.FromJsonOverwrite("{\"name\":\"a\ud800b\"}", plain));
            return outcome + " " + (plain.name == null ? "null" : plain.name.Length.ToString());
        }

        public static string DeeplyNestedArray(int depth)
        {
            StringBuilder text = new StringBuilder(depth * 2);
            text.Append('[', depth).Append(']', depth);
            return FromJsonOutcome(text.ToString());
        }

        public static string NaNAndInfinitiesAreKept()
        {
            JsonNumbers numbers = new JsonNumbers();
            numbers.singleValue = float.NaN;
            numbers.doubleValue = double.NegativeInfinity;
            string json = JsonUtility.ToJson(numbers);
            JsonNumbers copy = new JsonNumbers();
            JsonUtility.FromJsonOverwrite(json, copy);
            return (json.Contains("\"singleValue\":NaN,\"doubleValue\":-Infinity") ? "written" : json) + " " + float.IsNaN(copy.singleValue) + " " +
                   double.IsNegativeInfinity(copy.doubleValue);
        }

        // Every width at its ends, floats at theirs, text that needs escapes and references to
        // live objects come back from their own text.
        public static string RoundTrip(GameObject target, Transform other)
        {
            AllKinds original = new AllKinds();
            original.Fill(9);
            original.reference = target;
            original.references = new GameObject[] { null, target };
            string json = JsonUtility.ToJson(original);
            AllKinds copy = new AllKinds();
            JsonUtility.FromJsonOverwrite(json, copy);
            StringBuilder text = new StringBuilder();
            text.Append(original.Describe() == copy.Describe() ? "fields kept" : "fields changed:\n" + original.Describe() + "\n" + copy.Describe());
            text.Append(ReferenceEquals(copy.reference, target) && copy.references.Length == 2 && copy.references[0] == null &&
                                ReferenceEquals(copy.references[1], target)
                            ? ", references kept"
                            : ", references changed");

            JsonExtremes[] extremes = { JsonExtremes.Lowest(), JsonExtremes.Highest() };
            foreach (JsonExtremes value in extremes)
            {
                value.other = other;
                JsonExtremes back = new JsonExtremes();
                JsonUtility.FromJsonOverwrite(JsonUtility.ToJson(value, true), back);
                text.Append(value.Describe() == back.Describe() ? ", extremes kept" : ", extremes changed:\n" + value.Describe() + "\n" + back.Describe());
            }
            return text.ToString();
        }
    }

    [Serializable]
    public class JsonExtremes
    {
        public sbyte int8;
        public byte uint8;
        public short int16;
        public ushort uint16;
        public char character;
        public int int32;
        public uint uint32;
        public long int64;
        public ulong uint64;
        public float single;
        public float tenth;
        public float tiny;
        public double third;
        public double big;
        public bool flag;
        public string text;
        public Transform other;

        public static JsonExtremes Lowest()
        {
            JsonExtremes value = new JsonExtremes();
            value.int8 = sbyte.MinValue;
            value.int16 = short.MinValue;
            value.character = '\u0001';
            value.int32 = int.MinValue;
            value.int64 = long.MinValue;
            value.single = float.MinValue;
            value.tenth = -0.1f;
            value.tiny = float.Epsilon;
            value.third = -1.0 / 3.0;
            value.big = -1e300;
            value.text = "";
            return value;
        }

        public static JsonExtremes Highest()
        {
            JsonExtremes value = new JsonExtremes();
            value.int8 = sbyte.MaxValue;
            value.uint8 = byte.MaxValue;
            value.int16 = short.MaxValue;
            value.uint16 = ushort.MaxValue;
            value.character = '\uffff';
            value.int32 = int.MaxValue;
            value.uint32 = uint.MaxValue;
            value.int64 = long.MaxValue;
            value.uint64 = ulong.MaxValue;
            value.single = float.MaxValue;
            value.tenth = 0.1f;
            value.tiny = -float.Epsilon;
            value.third = 2.0 / 3.0;
            value.big = 1.5e300;
            value.flag = true;
            value.text = "tab\t\"quote\" back\\slash \u20ac \U0001F600 \u0001 /";
            return value;
        }

        static string Bits(float value) { return BitConverter.ToInt32(BitConverter.GetBytes(value), 0).ToString("x8"); }
        static string Bits(double value) { return BitConverter.DoubleToInt64Bits(value).ToString("x16"); }

        public string Describe()
        {
            return string.Join("|", new string[] {
                int8.ToString(CultureInfo.InvariantCulture), uint8.ToString(CultureInfo.InvariantCulture), int16.ToString(CultureInfo.InvariantCulture),
                uint16.ToString(CultureInfo.InvariantCulture), ((int)character).ToString(CultureInfo.InvariantCulture),
                int32.ToString(CultureInfo.InvariantCulture), uint32.ToString(CultureInfo.InvariantCulture), int64.ToString(CultureInfo.InvariantCulture),
                uint64.ToString(CultureInfo.InvariantCulture), Bits(single), Bits(tenth), Bits(tiny), Bits(third), Bits(big), flag.ToString(),
                text ?? "null", other == null ? "no other" : "other" });
        }
    }
}
