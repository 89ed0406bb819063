/*
 * Provides a component that turns the 2D physics messages its game object receives into text, so
 * that a test can compare a whole sequence of events with one string. The handlers append to one
 * log shared by all instances, and the collision handlers also store a record of each event. Tests
 * fetch and empty the two stores separately. The reaction to a breaking joint is shared as well
 * and lasts until it is set again.
 */
#include "Modules/Physics2D/Tests/Support/ContactLog2D.h"

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/Records/Physics2DMessages.h"

namespace morix::test
{
namespace
{
std::string s_Log;
std::vector<Collision2DRecord> s_Records;
ContactLog2D::JointBreakReaction s_JointBreakReaction = ContactLog2D::kJointBreakLogOnly;

// Logs first and reacts afterwards, because the entry needs the joint's class name and the
// reaction may destroy the joint. A null joint is logged with a question mark and gets no
// reaction.
void LogJointBreak(Object* receiver, int, const MessageData& data)
{
    Component* joint = reinterpret_cast<Component*>(data.value);
    ContactLog2D::Add(static_cast<Component*>(receiver)->GetGameObject().GetName() + std::string(".JointBreak(") +
                      (joint != nullptr ? joint->GetTypeRecord()->className : "?") + ")");
    if (joint == nullptr)
        return;
    if (s_JointBreakReaction == ContactLog2D::kJointBreakDisable)
        joint->SetEnabled(false);
    else if (s_JointBreakReaction == ContactLog2D::kJointBreakDestroyImmediate)
        DestroyObjectImmediate(joint);
}

// Goes through the ID because the collider may already be gone; then, or without a game object,
// the answer is a question mark.
std::string NameOf(InstanceID id)
{
    Object* object = InstanceIDToObject(id, false);
    if (object == nullptr || !object->IsDerivedFrom(Component::GetStaticTypeRecord()) || static_cast<Component*>(object)->GetGameObjectPtr() == nullptr)
        return "?";
    return static_cast<Component*>(object)->GetGameObject().GetName();
}

template<const char* kName>
void LogCollision(Object* receiver, int, const MessageData& data)
{
    const ContactEvent2D& event = *reinterpret_cast<const ContactEvent2D*>(data.value);
    // Adds up the points of all contacts in the event, so two contacts of 2 points each are logged
    // as 4.
    int points = 0;
    for (const ContactPointRecord2D& record : event)
        points += record.pointCount;
    // The record is made while the message is being handled, so the test can look at it after the
    // event has passed.
    s_Records.push_back(MakeCollision2DRecord(event));
    ContactLog2D::Add(static_cast<Component*>(receiver)->GetGameObject().GetName() + std::string(".") + kName + "(" +
                      NameOf(event.receivingCollider) + "," + std::to_string(points) + ")");
}

template<const char* kName>
void LogTrigger(Object* receiver, int, const MessageData& data)
{
    const Collider2D* other = reinterpret_cast<const Collider2D*>(data.value);
    ContactLog2D::Add(static_cast<Component*>(receiver)->GetGameObject().GetName() + std::string(".") + kName + "(" +
                      (other != nullptr ? other->GetGameObject().GetName() : "?") + ")");
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kEnter[] = "Enter";
constexpr char kStay[] = "Stay";
constexpr char kExit[] = "Exit";
constexpr char kTriggerEnter[] = "TriggerEnter";
constexpr char kTriggerStay[] = "TriggerStay";
constexpr char kTriggerExit[] = "TriggerExit";
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(ContactLog2D);

void ContactLog2D::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord* type = &ContactLog2D::s_TypeRecord;
    table.RegisterHandler(type, kOnCollisionEnter2DMessage, &LogCollision<kEnter>, nullptr);
    table.RegisterHandler(type, kOnCollisionStay2DMessage, &LogCollision<kStay>, nullptr);
    table.RegisterHandler(type, kOnCollisionExit2DMessage, &LogCollision<kExit>, nullptr);
    table.RegisterHandler(type, kOnTriggerEnter2DMessage, &LogTrigger<kTriggerEnter>, nullptr);
    table.RegisterHandler(type, kOnTriggerStay2DMessage, &LogTrigger<kTriggerStay>, nullptr);
    table.RegisterHandler(type, kOnTriggerExit2DMessage, &LogTrigger<kTriggerExit>, nullptr);
    table.RegisterHandler(type, kOnJointBreak2DMessage, &LogJointBreak, nullptr);
}

void ContactLog2D::SetJointBreakReaction(JointBreakReaction reaction) { s_JointBreakReaction = reaction; }

// Hands out the log and empties it, so each call gives only what came since the last one.
std::string ContactLog2D::Take()
{
    std::string log = s_Log;
    s_Log.clear();
    return log;
}

std::vector<Collision2DRecord> ContactLog2D::TakeRecords()
{
    std::vector<Collision2DRecord> records;
    // Swapping with an empty vector takes the records and clears the store in one step.
    records.swap(s_Records);
    return records;
}

// Entries are separated by one space, with none before the first.
void ContactLog2D::Add(const std::string& entry) { s_Log += (s_Log.empty() ? "" : " ") + entry; }

void RegisterClass_ContactLog2D()
{
    RegisterClass<ContactLog2D>({.className = "ContactLog2D",
                                 .module = "Physics2DTests",
                                 .classID = 910062,
                                 .base = &Component::s_TypeRecord,
                                 .initializeClass = &ContactLog2D::InitializeClass});
}
} // namespace morix::test

namespace morix
{
using test::RegisterClass_ContactLog2D;
}
MORIX_REGISTER_MODULE_CLASS(Physics2DTests, ContactLog2D);
