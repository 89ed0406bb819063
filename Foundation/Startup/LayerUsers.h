#pragma once
// Each layer of the engine has one start-up and clean-up pair, Initialize<Area>Layer and
// Cleanup<Area>Layer, in its own area folder. A pair brings up the layers it builds on first
// and takes them down after itself, so a program calls only the pair of the highest layer it
// links and the order is the same in every program. A layer several upper ones build on (the
// foundation under both the file system and the object model) comes up with its first user
// and goes down with its last: LayerUsers keeps that count.
//
// Main thread only, at process start and exit.

namespace morix
{
class LayerUsers
{
public:
    constexpr LayerUsers() = default;
    LayerUsers(const LayerUsers&) = delete;
    LayerUsers& operator=(const LayerUsers&) = delete;

    // True for the first user: the layer comes up now.
    bool Acquire() { return m_Users++ == 0; }
    // True for the last user: the layer goes down now. A release without a user changes
    // nothing and answers false, so an unmatched clean-up tears nothing down twice.
    bool Release()
    {
        if (m_Users == 0)
            return false;
        return --m_Users == 0;
    }
    bool IsUp() const { return m_Users > 0; }

private:
    int m_Users = 0;
};
} // namespace morix
