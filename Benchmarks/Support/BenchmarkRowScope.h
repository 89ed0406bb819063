#pragma once
// What one benchmark row makes for itself and gives back when it ends. Google Benchmark calls a
// row's function several times (to find its iteration count, then for the measured runs), so a
// costly set-up is kept across those calls, but not past the row: the program ends the row's
// scope as soon as the row has been reported, before the next row starts, and every fixture and
// clean-up registered in it goes, last made first. A row thus leaves the process as it found it
// (see BenchmarkProcessState.h), however the rows are filtered or ordered.
//
//     SpatialScene& scene = bench::RowFixture<SpatialScene>();  // made on the row's first use
//     Camera* camera = bench::RowValue([] { return MakeCamera(); },
//                                      [](Camera* made) { DestroyObjectImmediate(made->GetGameObjectPtr()); });
//     bench::AtRowEnd([] { ... });                              // run once the row has ended
//
// Main thread only.

#include <functional>

namespace morix::bench
{
// Runs when the current row ends, before the clean-ups registered ahead of it.
void AtRowEnd(std::function<void()> cleanUp);

// Ends the current row's scope; the program calls it after each row has been reported.
void EndRowScope();

// One Fixture for the current row, made by its default constructor on the row's first call and
// destroyed when the row ends. The fixture type names the fixture: each file's own are distinct.
template<class Fixture>
Fixture& RowFixture()
{
    static Fixture* made = nullptr;
    if (made == nullptr)
    {
        made = new Fixture();
        AtRowEnd([] {
            delete made;
            made = nullptr;
        });
    }
    return *made;
}

// What make() answers, made on the current row's first call and handed to destroy when the row
// ends. Each make lambda (each is a type of its own) names one value.
template<class Make, class Destroy>
auto RowValue(Make make, Destroy destroy) -> decltype(make())&
{
    using Value = decltype(make());
    static Value* made = nullptr;
    if (made == nullptr)
    {
        made = new Value(make());
        AtRowEnd([destroy] {
            destroy(*made);
            delete made;
            made = nullptr;
        });
    }
    return *made;
}
} // namespace morix::bench
