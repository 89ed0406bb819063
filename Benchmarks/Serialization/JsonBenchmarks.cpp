// The JSON transfers on a structure of 100 primitive fields (integers, floats, booleans and
// 64-bit integers, 25 of each), beside RapidJSON used directly: its Writer emitting the same
// members into a string buffer, and its Document parsing the same text (with the same parse
// flags) and taking each member by name.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// The kind count doubles as the stride of the name index: field i of kind k uses name i * 4 + k,
// so the four kinds share the 100 names without overlap.
constexpr int kFieldsPerKind = 25;
constexpr int kKinds = 4;
constexpr int kFieldCount = kFieldsPerKind * kKinds;

// The names are formatted once during static initialization, so no benchmark loop pays for
// building them. They run from "m_Field00" to "m_Field99", nine characters and a terminator, which
// fits the 16-byte slots.
struct FieldNames
{
    char names[kFieldCount][16];
    FieldNames()
    {
        for (int i = 0; i < kFieldCount; ++i)
            std::snprintf(names[i], sizeof(names[i]), "m_Field%02d", i);
    }
};
const FieldNames kNames;

struct HundredFields
{
    int32_t integers[kFieldsPerKind];
    float floats[kFieldsPerKind];
    bool flags[kFieldsPerKind];
    int64_t wide[kFieldsPerKind];

    // The values are the same for every instance. The integers run from -50000 to 140056, so both
    // signs occur, and the wide values start at 2^40, beyond 32 bits, so they need the 64-bit path
    // when written and read.
    HundredFields()
    {
        for (int i = 0; i < kFieldsPerKind; ++i)
        {
            integers[i] = i * 7919 - 50000;
            floats[i] = static_cast<float>(i) * 0.37f + 0.1f;
            flags[i] = (i & 1) != 0;
            wide[i] = (int64_t(1) << 40) + i;
        }
    }

    // One member list serves both directions: a write transfer takes the values from the fields
    // and a read transfer stores into them, which is why the method is not const. Kinds go block
    // by block, so integers[3] is named "m_Field12" and wide[24] "m_Field99". The hand-written
    // peer loops repeat this order and name arithmetic and must change with it.
    template<class T>
    void Transfer(T& transfer)
    {
        for (int i = 0; i < kFieldsPerKind; ++i)
            transfer.Transfer(integers[i], kNames.names[i * kKinds]);
        for (int i = 0; i < kFieldsPerKind; ++i)
            transfer.Transfer(floats[i], kNames.names[i * kKinds + 1]);
        for (int i = 0; i < kFieldsPerKind; ++i)
            transfer.Transfer(flags[i], kNames.names[i * kKinds + 2]);
        for (int i = 0; i < kFieldsPerKind; ++i)
            transfer.Transfer(wide[i], kNames.names[i * kKinds + 3]);
    }
};

// The parse flags of the JSON read transfer.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNanAndInfFlag;

// Gives both read benchmarks their input, so they parse identical text.
std::string WriteWithTransfer(HundredFields& fields)
{
    morix::JsonWriteTransfer transfer;
    fields.Transfer(transfer);
    morix::String text;
    transfer.OutputToString(text, false);
    return std::string(text.c_str(), text.length());
}

void JsonWrite100FieldsMorix(benchmark::State& state)
{
    HundredFields fields;
    morix::String text;
    for (auto _ : state)
    {
        // Construction and destruction of the transfer count towards each iteration, as the peer's
        // buffer and writer do.
        morix::JsonWriteTransfer transfer;
        fields.Transfer(transfer);
        transfer.OutputToString(text, false);
        benchmark::DoNotOptimize(text.c_str());
    }
}

void JsonWrite100FieldsPeer(benchmark::State& state)
{
    HundredFields fields;
    for (auto _ : state)
    {
        // The writer keeps a pointer to the buffer, so the buffer is declared first and destroyed
        // last. A Writer emits a single root value, hence a new pair for each document.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < kFieldsPerKind; ++i)
        {
            writer.Key(kNames.names[i * kKinds]);
            writer.Int(fields.integers[i]);
        }
        for (int i = 0; i < kFieldsPerKind; ++i)
        {
            writer.Key(kNames.names[i * kKinds + 1]);
            // The float widens to double and is printed with enough digits for that double: 0.1f
            // comes out as 0.10000000149011612.
            writer.Double(fields.floats[i]);
        }
        for (int i = 0; i < kFieldsPerKind; ++i)
        {
            writer.Key(kNames.names[i * kKinds + 2]);
            writer.Bool(fields.flags[i]);
        }
        for (int i = 0; i < kFieldsPerKind; ++i)
        {
            writer.Key(kNames.names[i * kKinds + 3]);
            writer.Int64(fields.wide[i]);
        }
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

void JsonRead100FieldsMorix(benchmark::State& state)
{
    HundredFields source;
    // The text is made before the loop, so only reading is timed.
    const std::string text = WriteWithTransfer(source);
    HundredFields fields;
    for (auto _ : state)
    {
        morix::JsonReadTransfer transfer(text.c_str());
        fields.Transfer(transfer);
        benchmark::DoNotOptimize(fields.wide[kFieldsPerKind - 1]);
    }
}

void JsonRead100FieldsPeer(benchmark::State& state)
{
    HundredFields source;
    const std::string text = WriteWithTransfer(source);
    HundredFields fields;
    for (auto _ : state)
    {
        rapidjson::Document document;
        // This form of Parse copies strings into the document and leaves the text untouched, so
        // every iteration can parse it again.
        document.Parse<kParseFlags>(text.c_str());
        // Read through the const document: RapidJSON 1.1 compares member iterators as const ones,
        // and a plain one on either side is ambiguous in C++20.
        const rapidjson::Document& parsed = document;
        const auto end = parsed.MemberEnd();
        for (int i = 0; i < kFieldsPerKind; ++i)
        {
            // FindMember scans the members from the front and returns the end iterator for a
            // missing name, so that check must come before the value is touched. A missing or
            // mistyped member leaves the field as it was.
            const auto integer = parsed.FindMember(kNames.names[i * kKinds]);
            if (integer != end && integer->value.IsInt())
                fields.integers[i] = integer->value.GetInt();
            const auto number = parsed.FindMember(kNames.names[i * kKinds + 1]);
            // IsNumber also accepts a number written without a fraction, which RapidJSON stores as
            // an integer and IsDouble would reject.
            if (number != end && number->value.IsNumber())
                fields.floats[i] = static_cast<float>(number->value.GetDouble());
            const auto flag = parsed.FindMember(kNames.names[i * kKinds + 2]);
            if (flag != end && flag->value.IsBool())
                fields.flags[i] = flag->value.GetBool();
            const auto wide = parsed.FindMember(kNames.names[i * kKinds + 3]);
            // IsInt would be false for these values, since 2^40 does not fit 32 bits.
            if (wide != end && wide->value.IsInt64())
                fields.wide[i] = wide->value.GetInt64();
        }
        benchmark::DoNotOptimize(fields.wide[kFieldsPerKind - 1]);
    }
}
} // namespace

// The reported names pair up by prefix, so one benchmark filter such as "JsonWrite100Fields" runs
// both sides.
BENCHMARK(JsonWrite100FieldsMorix)->Name("BM_JsonWrite100Fields/Morix");
BENCHMARK(JsonWrite100FieldsPeer)->Name("BM_JsonWrite100Fields/Peer");
BENCHMARK(JsonRead100FieldsMorix)->Name("BM_JsonRead100Fields/Morix");
BENCHMARK(JsonRead100FieldsPeer)->Name("BM_JsonRead100Fields/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
