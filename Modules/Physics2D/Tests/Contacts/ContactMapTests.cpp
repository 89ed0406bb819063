// The contact map's state machine against an independent transcription of its table
// (Fixtures/ContactStateModel.py): the same 10,000 random sequences of solver begins, ends,
// pre-solves, rebuilds and passes through a fake solver contact, compared event for event and in
// the entry left at the end; and the pair order of the entries and their point records.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Replays a script of one-word operations on a real ContactMap through a fake collider pair, and
// turns what comes out into text that is compared with the script's expected line. A "seq" line
// starts a fresh map and pair, "B", "E", "S" and "R" go to FakePair::Apply, "F" runs a pass and
// logs its events, and "want" appends the entry left over and compares. The second test drives the
// same pair by hand. This flag is set from the argument of "F" before the pass, where the
// captureless predicate given to Advance reads it.
bool s_BodiesAwake = false;

// One collider pair whose second collider (instance 3) is the pair's first, with three solver
// contacts of fixtures of their own.
class FakePair
{
public:
    explicit FakePair(bool trigger)
    {
        for (int k = 0; k < 3; ++k)
        {
            m_Flags[k] = kSolverContactEnabledFlag;
            // Side A gets the larger collider ID, 5 against 3, so the map has to swap the sides:
            // events are expected with firstCollider 3 and secondRigidbody 50.
            m_A[k].collider = 5;
            m_A[k].rigidbody = 50;
            // The fixture is only an address to recognise the contact by. It points into this
            // object, so a copied FakePair would still refer to the arrays of the one it was
            // copied from.
            m_A[k].fixture = &m_FixturesA[k];
            m_A[k].childIndex = k;
            m_B[k].collider = 3;
            m_B[k].rigidbody = 30;
            m_B[k].fixture = &m_FixturesB[k];
            m_B[k].sensor = trigger;
        }
    }
    void Apply(ContactMap& map, const std::string& op, int k)
    {
        if (op == "B")
            map.BeginContact(m_A[k], m_B[k], m_Flags[k]);
        else if (op == "E")
            map.EndContact(m_A[k], m_B[k], m_Flags[k]);
        else if (op == "S")
        {
            // Starts as true so that the false expected below has to be written by PreSolve.
            bool firstIsA = true;
            ContactPointRecord2D* record = map.PreSolve(m_A[k], m_B[k], m_Flags[k], firstIsA);
            EXPECT_NE(record, nullptr);
            EXPECT_FALSE(firstIsA) << "the collider of the smaller instance ID is first";
        }
        else if (op == "R")
            map.BeginRebuild(5);
    }
    // Matches only a record with the sides swapped: B's fixture first, A's second. Anything else
    // gives -1, which shows up in the listing and makes the logs differ.
    int ContactOf(const ContactPointRecord2D& record) const
    {
        for (int k = 0; k < 3; ++k)
            if (record.firstFixture == &m_FixturesB[k] && record.secondFixture == &m_FixturesA[k] && record.secondChildIndex == k)
                return k;
        return -1;
    }
    template<class Records>
    std::string Listing(const Records& records) const
    {
        std::vector<int> contacts;
        for (const ContactPointRecord2D& record : records)
            contacts.push_back(ContactOf(record));
        // Sorting keeps the order of the records out of the comparison: contacts 2 and 0 are
        // listed as "0,2".
        std::sort(contacts.begin(), contacts.end());
        std::string text;
        for (size_t i = 0; i < contacts.size(); ++i)
        {
            if (i > 0)
                text += ',';
            text += std::to_string(contacts[i]);
        }
        return text;
    }

private:
    SolverContactSide2D m_A[3];
    SolverContactSide2D m_B[3];
    uint32_t m_Flags[3];
    int m_FixturesA[3] = {};
    int m_FixturesB[3] = {};
};

TEST(ContactMap, StatesFollowTheTableOverRandomSequences)
{
    const std::string script = test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/ContactStateModel.py 2027 10000 2>&1");
    std::istringstream in(script);
    std::string line;
    int sequences = 0;
    int mismatches = 0;
    ContactMap* map = nullptr;
    FakePair* pair = nullptr;
    std::string log;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string op;
        words >> op;
        if (op == "seq")
        {
            int trigger = 0;
            words >> trigger;
            // Both pointers are null before the first "seq", and deleting null does nothing. Any
            // other operation needs a "seq" line ahead of it.
            delete pair;
            delete map;
            map = new ContactMap(kMemDefault);
            pair = new FakePair(trigger != 0);
            log.clear();
            continue;
        }
        if (op == "want")
        {
            ++sequences;
            const ContactEntry2D* entry = map->Find(5, 3);
            log += "end:";
            if (entry == nullptr)
                log += "none";
            else
            {
                log += std::to_string(entry->state);
                log += '/';
                log += std::to_string(entry->touchingCount);
                log += '/';
                log += pair->Listing(entry->points);
            }
            // Skips the five characters of "want ", so the blank after the word has to be there
            // even if nothing follows it.
            const std::string want = line.substr(5);
            // The count goes up only when the logs differ, and for all such sequences, but only
            // the first three are printed.
            if (log != want && ++mismatches <= 3)
                ADD_FAILURE() << "sequence " << sequences << "\n have " << log << "\n want " << want;
            continue;
        }
        // The contact's index for "B", "E" and "S", and the awake flag for "F"; it is 0 when the
        // line has no number.
        int argument = 0;
        words >> argument;
        if (op != "F")
        {
            pair->Apply(*map, op, argument);
            continue;
        }
        s_BodiesAwake = argument != 0;
        ContactEvents2D pass(kMemDefault);
        map->Advance(0, true, [](const ContactEntry2D&) { return s_BodiesAwake; }, pass);
        const dynamic_array<ContactEvent2D>& events = pass.events;
        log += "F:";
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].firstCollider, 3);
            EXPECT_EQ(events[i].secondRigidbody, 50);
            if (i > 0)
                log += ';';
            log += std::to_string(events[i].state);
            log += '/';
            log += pair->Listing(events[i]);
        }
        // A pass without events still leaves "F: " in the log, so a missing or extra event shows
        // in the pass it belongs to.
        log += " ";
    }
    delete pair;
    delete map;
    // Without this count a script that failed to run would pass, since no "want" line means no
    // mismatch. The start of its output, error text included, is shown instead.
    EXPECT_EQ(sequences, 10000) << script.substr(0, 200);
    EXPECT_EQ(mismatches, 0);
}

TEST(ContactMap, ARebuildSendsNothingAndRemovalIsSilent)
{
    ContactMap map(kMemDefault);
    FakePair pair(false);
    ContactEvents2D pass(kMemDefault);
    dynamic_array<ContactEvent2D>& events = pass.events;
    pair.Apply(map, "B", 0);
    map.Advance(0, true, [](const ContactEntry2D&) { return true; }, pass);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].state, kContactStateEnter);
    events.clear();
    // The fixtures go and come back: the solver contact ends and begins again.
    map.BeginRebuild(3);
    pair.Apply(map, "E", 0);
    // Contact 1 has fixture addresses of its own, so the pair goes on with another solver contact
    // than the one it began with.
    pair.Apply(map, "B", 1);
    map.Advance(0, true, [](const ContactEntry2D&) { return true; }, pass);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].state, kContactStateStay);
    events.clear();
    // A pass over another collider's pairs leaves this one alone.
    pair.Apply(map, "E", 1);
    map.Advance(7, true, [](const ContactEntry2D&) { return true; }, pass);
    EXPECT_TRUE(events.empty());
    // The end of contact 1 has not been reported yet, so removing the collider must drop that
    // pending Exit along with the entry.
    map.Remove(5);
    EXPECT_EQ(map.Find(3, 5), nullptr);
    map.Advance(0, true, [](const ContactEntry2D&) { return true; }, pass);
    EXPECT_TRUE(events.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
