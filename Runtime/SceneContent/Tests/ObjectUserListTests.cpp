/*
 * Checks that the links kept by ObjectUserList and ObjectUserNode stay two-sided: after linking,
 * moving, clearing and destroying, both ends must still name each other at the right position.
 * CheckLinks is the common judge for that, and the random test adds a small model that says which
 * links should exist at all. The message tests put recording components behind nodes, call
 * SendMessage on a list and read the shared event log to see who was called. That log is global,
 * so the fixture empties it before and after a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The first broken link, as text; empty when both sides of every link agree.
std::string CheckLinks(const std::vector<const ObjectUserList*>& lists, const std::vector<const ObjectUserNode*>& nodes)
{
    // First pass, from the lists. It reaches just the nodes that some list still names; a node
    // that wrongly believes it is linked shows up in the second pass.
    for (size_t l = 0; l < lists.size(); ++l)
    {
        const ObjectUserList& list = *lists[l];
        for (size_t i = 0; i < list.GetEntryCount(); ++i)
        {
            const ObjectUserListEntry& entry = list.GetEntry(i);
            const std::string where = "list " + std::to_string(l) + " entry " + std::to_string(i);
            if (entry.IsNode())
            {
                // A node stores its own position, so the comparison is with the slot i in which
                // the list holds it.
                if (entry.GetNode()->GetList() != &list || entry.GetNode()->GetIndex() != static_cast<int32_t>(i))
                    return where + ": the node does not point back";
                continue;
            }
            const ObjectUserList& peer = *entry.GetList();
            // Checked before GetEntry, so that a broken position is reported as text instead of
            // being used to read outside the peer's entries.
            if (entry.index < 0 || static_cast<size_t>(entry.index) >= peer.GetEntryCount())
                return where + ": reciprocal position out of range";
            const ObjectUserListEntry& back = peer.GetEntry(static_cast<size_t>(entry.index));
            // The peer alone is not enough. When two lists are linked twice, both entries name the
            // same peer, and only the position tells whether entry i is paired with its own
            // counterpart or with the other link's.
            if (back.peer != &list || back.index != static_cast<int32_t>(i))
                return where + ": the reciprocal entry does not point back";
        }
    }
    // Second pass, from the nodes. An unlinked node must have index -1, and a linked one must be
    // named by the entry it points at.
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        const ObjectUserNode& node = *nodes[n];
        if (node.GetList() == nullptr)
        {
            if (node.GetIndex() != -1)
                return "node " + std::to_string(n) + ": unlinked with an index";
            continue;
        }
        // This list is reached through the node and need not be among the lists passed in, but it
        // must still be alive.
        const ObjectUserList& list = *node.GetList();
        if (node.GetIndex() < 0 || static_cast<size_t>(node.GetIndex()) >= list.GetEntryCount())
            return "node " + std::to_string(n) + ": index out of range";
        const ObjectUserListEntry& entry = list.GetEntry(static_cast<size_t>(node.GetIndex()));
        // An entry for a node carries -1, since the position is kept in the node; an index of 0 or
        // more belongs to list-to-list entries.
        if (entry.peer != &node || entry.index != -1)
            return "node " + std::to_string(n) + ": the list entry does not name it";
    }
    return "";
}

// How many entries of the list name the peer.
size_t CountEntriesFor(const ObjectUserList& list, const void* peer)
{
    // The peer is compared by address, so a list or a node can be passed. A list linked once to
    // itself counts as two, because both ends of that link are in the same list.
    size_t count = 0;
    for (size_t i = 0; i < list.GetEntryCount(); ++i)
        count += list.GetEntry(i).peer == peer ? 1 : 0;
    return count;
}

// One AddUser call adds an entry to each side, so the expected count of a list is the number of
// link ends that fall on it, whichever side made the call.
TEST(ObjectUserList, AddUserStoresEveryLinkOnBothSidesWithReciprocalPositions)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> links;
        std::vector<size_t> expectedCounts;
    };
    // In "the same pair twice" list 0 takes part in three links, list 1 in two and list 2 in one,
    // giving 3, 2, 1: repeated links are kept and not merged. In "a list linked to itself" the
    // link {0, 0} puts two entries into list 0 and {0, 1} a third, giving 3, 1, 0.
    const Case cases[] = {
        {"one link", {{0, 1}}, {1, 1, 0}},
        {"a chain", {{0, 1}, {1, 2}, {2, 0}}, {2, 2, 2}},
        {"the same pair twice", {{0, 1}, {1, 0}, {0, 2}}, {3, 2, 1}},
        {"a list linked to itself", {{0, 0}, {0, 1}}, {3, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectUserList a(nullptr, kMemBaseObject), b(nullptr, kMemBaseObject), d(nullptr, kMemBaseObject);
        ObjectUserList* lists[] = {&a, &b, &d};
        for (const auto& [from, to] : c.links)
            lists[from]->AddUser(*lists[to]);
        EXPECT_EQ(CheckLinks({&a, &b, &d}, {}), "");
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lists[i]->GetEntryCount(), c.expectedCounts[i]);
    }
}

// Covers the three ways a node can leave a slot: from the front of a list, by being linked again
// into the same list, and from the last slot, where no gap is left.
TEST(ObjectUserNode, LinkingALinkedNodeMovesItToTheEndOfTheOtherList)
{
    ObjectUserList first(nullptr, kMemBaseObject), second(nullptr, kMemBaseObject);
    ObjectUserNode n0(nullptr), n1(nullptr), n2(nullptr), other(nullptr);
    n0.Link(first);
    n1.Link(first);
    n2.Link(first);
    other.Link(second);

    // Before this call first holds n0, n1, n2 at 0, 1, 2 and second holds other at 0. Taking n0
    // out moves n2 from 2 to 0 while n1 stays at 1, and n0 is appended to second at 1.
    n0.Link(second);

    // The old list filled the gap with its last entry and repaired that entry's node.
    ASSERT_EQ(first.GetEntryCount(), 2u);
    EXPECT_EQ(first.GetEntry(0).peer, &n2);
    EXPECT_EQ(n2.GetIndex(), 0);
    EXPECT_EQ(n1.GetIndex(), 1);
    ASSERT_EQ(second.GetEntryCount(), 2u);
    EXPECT_EQ(second.GetEntry(1).peer, &n0);
    EXPECT_EQ(n0.GetList(), &second);
    EXPECT_EQ(n0.GetIndex(), 1);

    // Linking into the list it is in moves it to the end there.
    other.Link(second);
    // The node other was at 0 and n0 at 1. Removing other brings n0 down to 0, and other is then
    // appended at 1, so the count stays 2.
    EXPECT_EQ(second.GetEntry(1).peer, &other);
    EXPECT_EQ(CheckLinks({&first, &second}, {&n0, &n1, &n2, &other}), "");

    // The last entry leaves without touching anyone's back reference.
    EXPECT_EQ(n1.Unlink(), &first);
    // At this point first held n2 at 0 and n1 at 1, so nothing had to move when n1 left.
    EXPECT_EQ(n2.GetIndex(), 0);
    // Unlink returns the list that was left. On a node that is already unlinked it returns null
    // and the index stays -1, so calling it again is allowed.
    EXPECT_EQ(n1.Unlink(), nullptr);
    EXPECT_EQ(n1.GetIndex(), -1);
    EXPECT_EQ(CheckLinks({&first, &second}, {&n0, &n1, &n2, &other}), "");
}

// Clearing one list takes entries out of the middle of another. The entries that move there to
// fill the gaps have counterparts in a third list, and those must learn the new positions.
TEST(ObjectUserList, ClearOnOneSideLeavesTheOtherSideWithCorrectReciprocalPositions)
{
    ObjectUserList used(nullptr, kMemBaseObject), user(nullptr, kMemBaseObject), bystander(nullptr, kMemBaseObject);
    ObjectUserNode node(nullptr);
    // user holds, in order: used, bystander, used, bystander.
    user.AddUser(used);
    user.AddUser(bystander);
    // The link is made from the other side here, yet it also appends to user: that is how user
    // gets its entries 2 and 3.
    used.AddUser(user);
    bystander.AddUser(user);
    node.Link(used);

    // This removes entries 0 and 2 of user, with bystander entries at 1 and 3. At least one of
    // those has to move, and bystander's record of its position has to follow.
    used.Clear();

    EXPECT_EQ(used.GetEntryCount(), 0u);
    // Clear gives the storage back as well; a count of 0 with the old capacity would not pass.
    EXPECT_EQ(used.GetCapacity(), 0u);
    EXPECT_FALSE(node.IsLinked());
    EXPECT_EQ(CountEntriesFor(user, &used), 0u);
    EXPECT_EQ(CountEntriesFor(user, &bystander), 2u);
    EXPECT_EQ(CheckLinks({&used, &user, &bystander}, {&node}), "");
}

// Destruction must undo links from both directions: first the users of a surviving list go away,
// then a list goes away while a node and another list are still linked to it.
TEST(ObjectUserList, EitherSideGoingAwayLeavesEveryListItWasLinkedTo)
{
    ObjectUserList used(nullptr, kMemBaseObject);
    ObjectUserNode stays(nullptr);
    stays.Link(used);
    {
        ObjectUserNode goes(nullptr);
        goes.Link(used);
        ObjectUserList userList(nullptr, kMemBaseObject);
        userList.AddUser(used);
        used.AddUser(userList);
        // Two nodes make two entries, and the two AddUser calls between the lists make one more
        // each in used, so 4. At the end of the scope userList is destroyed before goes, and stays
        // alone remains.
        EXPECT_EQ(used.GetEntryCount(), 4u);
    }
    ASSERT_EQ(used.GetEntryCount(), 1u);
    EXPECT_EQ(used.GetEntry(0).peer, &stays);
    EXPECT_EQ(stays.GetIndex(), 0);
    // The roles are swapped here: the node outlives the list. If the destructor left the node's
    // list pointer in place, IsLinked would still be true after the reset.
    ObjectUserNode node(nullptr);
    auto shortLived = std::make_unique<ObjectUserList>(nullptr, kMemBaseObject);
    node.Link(*shortLived);
    shortLived->AddUser(used);
    shortLived.reset();
    EXPECT_FALSE(node.IsLinked());
    EXPECT_EQ(CheckLinks({&used}, {&stays}), "");
}

// Applies a long mixed sequence of operations to six lists and ten nodes, and after every step
// compares the real entries with a model that merely counts links.
TEST(ObjectUserList, RandomLinkingAndUnlinkingKeepsBothSidesInStepWithAModel)
{
    constexpr int kLists = 6;
    constexpr int kNodes = 10;
    std::vector<std::unique_ptr<ObjectUserList>> lists;
    for (int i = 0; i < kLists; ++i)
        lists.push_back(std::make_unique<ObjectUserList>(nullptr, kMemBaseObject));
    std::vector<std::unique_ptr<ObjectUserNode>> nodes;
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(std::make_unique<ObjectUserNode>(nullptr));
    // Model: link counts per ordered pair of list slots (a < b), and each node's list slot.
    std::map<std::pair<int, int>, int> pairLinks;
    // Holds a slot number in lists, or -1 while the node is unlinked.
    std::vector<int> nodeList(kNodes, -1);
    // Clearing and replacing a list have the same effect on the model: all links with an end in
    // the slot are gone. Counts are set to 0 instead of being erased, so the map does not change
    // shape while it is walked.
    auto forgetList = [&](int slot) {
        for (auto& [pair, count] : pairLinks)
            if (pair.first == slot || pair.second == slot)
                count = 0;
        for (int& list : nodeList)
            if (list == slot)
                list = -1;
    };

    // The seed is fixed and the draws use the remainder directly, so a failing step number can be
    // reproduced by running the test again.
    std::mt19937 random(20260101u);
    for (int step = 0; step < 3000; ++step)
    {
        const int op = static_cast<int>(random() % 6);
        // x and y may be equal, which makes a list link to itself; the count check below allows
        // for that.
        const int x = static_cast<int>(random() % kLists);
        const int y = static_cast<int>(random() % kLists);
        const int n = static_cast<int>(random() % kNodes);
        switch (op)
        {
            // Two of the six operations add list links, while clearing and replacing pass a
            // further one-in-four draw, about one step in 24 each. That lets the lists fill up
            // between the wipes.
            case 0:
            case 1:
                lists[x]->AddUser(*lists[y]);
                // The smaller slot goes first, so that AddUser from 4 to 1 and from 1 to 4 raise
                // the same counter.
                ++pairLinks[{std::min(x, y), std::max(x, y)}];
                break;
            case 2:
                // The node may be linked already. Link then moves it, so the model overwrites the
                // old slot without a separate unlink.
                nodes[n]->Link(*lists[x]);
                nodeList[n] = x;
                break;
            case 3:
                // Compared before the model is updated, because Unlink must return the list the
                // node was in until now, or null.
                EXPECT_EQ(nodes[n]->Unlink(), nodeList[n] < 0 ? nullptr : lists[nodeList[n]].get());
                nodeList[n] = -1;
                break;
            case 4:
                if (random() % 4 == 0)
                {
                    lists[x]->Clear();
                    forgetList(x);
                }
                break;
            default:
                if (random() % 4 == 0)
                {
                    // The assignment destroys the old list, which must detach itself from its
                    // peers, and leaves an empty list at a new address in the slot.
                    lists[x] = std::make_unique<ObjectUserList>(nullptr, kMemBaseObject);
                    forgetList(x);
                }
                break;
        }

        // Collected anew in each step, since the replacing operation changes the pointers in
        // lists.
        std::vector<const ObjectUserList*> listViews;
        for (const auto& list : lists)
            listViews.push_back(list.get());
        std::vector<const ObjectUserNode*> nodeViews;
        for (const auto& node : nodes)
            nodeViews.push_back(node.get());
        const std::string broken = CheckLinks(listViews, nodeViews);
        ASSERT_EQ(broken, "") << "after step " << step;
        for (int a = 0; a < kLists; ++a)
        {
            for (int b = a; b < kLists; ++b)
            {
                // A pair that was never linked is created here with count 0.
                const int links = pairLinks[{a, b}];
                // Three links between slots 1 and 4 mean three entries in list 1 that name list 4,
                // but three links of slot 2 to itself mean six entries. Looking into list a is
                // enough, as CheckLinks has just shown that the b side matches.
                ASSERT_EQ(CountEntriesFor(*lists[a], lists[b].get()), static_cast<size_t>(a == b ? 2 * links : links))
                    << "after step " << step;
            }
        }
        for (int i = 0; i < kNodes; ++i)
            ASSERT_EQ(nodes[i]->GetList(), nodeList[i] < 0 ? nullptr : lists[nodeList[i]].get()) << "after step " << step;
    }
}

TEST(ObjectUserList, EntriesGrowByDoublingFromOneAndReserveGivesAtLeastTheCount)
{
    ObjectUserList list(nullptr, kMemBaseObject);
    std::vector<size_t> capacities;
    // The nodes are held by pointer so that their addresses stay the same while this vector grows;
    // the list's entries name them by address.
    std::vector<std::unique_ptr<ObjectUserNode>> nodes;
    for (int i = 0; i < 5; ++i)
    {
        nodes.push_back(std::make_unique<ObjectUserNode>(nullptr));
        nodes.back()->Link(list);
        capacities.push_back(list.GetCapacity());
    }
    // Entries 1, 2, 3 and 5 find the storage full and take it to 1, 2, 4 and 8; entry 4 still fits
    // into 4.
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
    // A request below the current capacity does not shrink the list.
    list.Reserve(3);
    EXPECT_EQ(list.GetCapacity(), 8u);
    list.Reserve(20);
    // Only the lower bound is checked, so Reserve may round up; the entries must survive the
    // growth.
    EXPECT_GE(list.GetCapacity(), 20u);
    EXPECT_EQ(list.GetEntryCount(), 5u);
}

// An asset that uses other assets: not a component, and it handles the recorded message; its
// base class handles nothing.
class ListeningAsset final : public NamedObject
{
public:
    // The list gets the asset itself as its owner, and that owner is what a message sent through
    // the list has to reach.
    explicit ListeningAsset(MemoryLabel label) : NamedObject(label), used(this, kMemBaseObject) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    ObjectUserList used;
};

// Built like ListeningAsset, but no handler is registered for its type, so it shows what happens
// to an owner that cannot take the message.
class SilentAsset final : public NamedObject
{
public:
    explicit SilentAsset(MemoryLabel label) : NamedObject(label), used(this, kMemBaseObject) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    ObjectUserList used;
};

// The log line starts with the object's name followed by a space, the form that Called cuts apart,
// so names used with it must not contain spaces.
void HearAsAsset(Object* object, int, const MessageData&) { test::RecordEvent(object->GetName(), "heard"); }

void RegisterListeningAssets()
{
    TypeRegistrationDesc listening = test::MakeClassDesc(&ListeningAsset::s_TypeRecord, &NamedObject::s_TypeRecord, "ListeningAsset",
                                                         771101, &ProduceObjectOfClass<ListeningAsset>, sizeof(ListeningAsset), false);
    // The handler is added from the class's own initialization hook, and for this type alone; that
    // is the one difference in behaviour between the two assets.
    listening.initializeClass = [] {
        GetMessageHandlerTable().RegisterHandler(&ListeningAsset::s_TypeRecord, test::kRecordedTestMessage, &HearAsAsset, nullptr);
    };
    GetTypeRegistry().RegisterType(listening);
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&SilentAsset::s_TypeRecord, &NamedObject::s_TypeRecord, "SilentAsset", 771102,
                                                       &ProduceObjectOfClass<SilentAsset>, sizeof(SilentAsset), false));
}
test::TestClassRegistration s_ListeningAssets(&RegisterListeningAssets);

// User adds a component and its node together, so nodes[i] belongs to components[i]. A test may
// append further components after its users without disturbing that.
class ObjectUserListMessageTest : public testing::Test
{
protected:
    void SetUp() override { test::EventLog().clear(); }
    void TearDown() override
    {
        // Nodes go first, since each was built with a pointer to its component. Both vectors end
        // up empty, so a test can call TearDown between its cases without deleting anything twice.
        nodes.clear();
        for (test::RecordingComponent* component : components)
            Object::Delete(component);
        components.clear();
        test::EventLog().clear();
    }

    // Makes a labelled component and a node owned by it. The node is not linked yet; the test
    // decides which list it joins.
    test::RecordingComponent* User(const char* label)
    {
        test::RecordingComponent* component = test::ProduceForTest<test::RecordingComponent>();
        component->label = label;
        components.push_back(component);
        nodes.push_back(std::make_unique<ObjectUserNode>(component));
        return component;
    }

    // Reduces "u0 Message OnRecordedTestMessage" to "u0" and sorts, so the order of calls is not
    // compared. Duplicates are kept, so a user called twice is still noticed.
    std::vector<std::string> Called() const
    {
        std::vector<std::string> called;
        for (const std::string& entry : test::EventLog())
            called.push_back(entry.substr(0, entry.find(' ')));
        std::sort(called.begin(), called.end());
        return called;
    }

    std::vector<test::RecordingComponent*> components;
    std::vector<std::unique_ptr<ObjectUserNode>> nodes;
};

TEST_F(ObjectUserListMessageTest, EveryComponentOwnerIsMessagedOnceFromTheLastEntryDown)
{
    ObjectUserList used(nullptr, kMemBaseObject);
    for (const char* label : {"u0", "u1", "u2"})
        User(label);
    for (auto& node : nodes)
        node->Link(used);
    // A user that is not a component, and a list user, are reached as well.
    ObjectUserNode notAComponent(nullptr);
    notAComponent.Link(used);
    test::RecordingComponent* listOwner = test::ProduceForTest<test::RecordingComponent>();
    listOwner->label = "list";
    // Added for TearDown to delete. It has no node, because it is reached through userList.
    components.push_back(listOwner);
    ObjectUserList userList(listOwner, kMemBaseObject);
    userList.AddUser(used);

    // The entries are u0, u1, u2, the node without an owner and userList, at 0 to 4. Sending from
    // 4 down logs "list" first, and entry 3 leaves no line in the log.
    used.SendMessage(test::kRecordedTestMessage);

    EXPECT_EQ(test::EventLog(), (std::vector<std::string>{"list Message OnRecordedTestMessage", "u2 Message OnRecordedTestMessage",
                                                          "u1 Message OnRecordedTestMessage", "u0 Message OnRecordedTestMessage"}));
}

// Removing an entry moves the last one into its place. Sent from the end down, the entry that
// moves has already had its call: when u2 unlinks at 2, u4 drops into slot 2 and the next to be
// called is u1 at 1.
TEST_F(ObjectUserListMessageTest, UsersUnlinkingThemselvesWhileCalledAreNeitherSkippedNorCalledTwice)
{
    struct Case
    {
        const char* name;
        std::vector<int> unlinkingUsers;
    };
    const Case cases[] = {
        {"the last user", {4}},
        {"a middle user", {2}},
        {"the first user", {0}},
        {"every user", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Gives every case fresh components, as the handlers set by the case before would
        // otherwise still unlink. The list of that case is gone by now.
        TearDown();
        SetUp();
        ObjectUserList used(nullptr, kMemBaseObject);
        for (const char* label : {"u0", "u1", "u2", "u3", "u4"})
            User(label);
        for (auto& node : nodes)
            node->Link(used);
        for (int index : c.unlinkingUsers)
        {
            ObjectUserNode* node = nodes[static_cast<size_t>(index)].get();
            // The node is unlinked from inside its own owner's call, while SendMessage is still
            // going through the list.
            components[static_cast<size_t>(index)]->onMessage = [node](test::RecordingComponent&, const MessageId&) { node->Unlink(); };
        }

        used.SendMessage(test::kRecordedTestMessage);

        // Five different names, each once, rules out a skipped user and a repeated call at the
        // same time.
        EXPECT_EQ(Called(), (std::vector<std::string>{"u0", "u1", "u2", "u3", "u4"}));
        EXPECT_EQ(used.GetEntryCount(), 5u - c.unlinkingUsers.size());
        std::vector<const ObjectUserNode*> nodeViews;
        for (const auto& node : nodes)
            nodeViews.push_back(node.get());
        EXPECT_EQ(CheckLinks({&used}, nodeViews), "");
    }
}

TEST_F(ObjectUserListMessageTest, AHandlerMayClearOrDestroyTheListBeingMessaged)
{
    for (bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "cleared");
        TearDown();
        SetUp();
        auto used = std::make_unique<ObjectUserList>(nullptr, kMemBaseObject);
        for (const char* label : {"u0", "u1", "u2"})
            User(label);
        for (auto& node : nodes)
            node->Link(*used);
        // The pointer is captured by reference, so reset destroys the very list whose SendMessage
        // is still running. After such a handler returns, the call must end without reading the
        // list again.
        components[2]->onMessage = [&used, destroy](test::RecordingComponent&, const MessageId&) {
            if (destroy)
                used.reset();
            else
                used->Clear();
        };

        used->SendMessage(test::kRecordedTestMessage);

        // The handler of the last entry runs first; nothing is called after the list emptied.
        EXPECT_EQ(Called(), (std::vector<std::string>{"u2"}));
        // In both variants the list has to detach its nodes, including those of u0 and u1, which
        // were never called.
        for (const auto& node : nodes)
            EXPECT_FALSE(node->IsLinked());
    }
}
// An asset owning a list (a controller its motions) hears the messages its class handles; one
// whose class handles none is passed over.
TEST_F(ObjectUserListMessageTest, AssetOwnersHearTheMessagesTheirClassHandles)
{
    ObjectUserList used(nullptr, kMemBaseObject);
    ListeningAsset* listening = test::ProduceForTest<ListeningAsset>();
    listening->SetName("asset");
    SilentAsset* silent = test::ProduceForTest<SilentAsset>();
    silent->SetName("silent");
    // The link is between the asset's member list and the local one, so the local list reaches the
    // asset as the owner of a peer list, not through a node.
    listening->used.AddUser(used);
    silent->used.AddUser(used);
    User("u0");
    nodes.back()->Link(used);
    used.SendMessage(test::kRecordedTestMessage);
    EXPECT_EQ(Called(), (std::vector<std::string>{"asset", "u0"}));
    // The two assets are not in components, so they are deleted here. Their member lists go with
    // them and take their entries out of used, leaving the one of u0.
    Object::Delete(listening);
    Object::Delete(silent);
    EXPECT_EQ(used.GetEntryCount(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
