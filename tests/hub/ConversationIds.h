#pragma once

#include <QString>

// The conversation ids the hub tests give their agents.
namespace ConversationIds {

inline const QString U1 = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
inline const QString U2 = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
inline const QString U3 = "cccccccc-dddd-4eee-8fff-000000000003";

} // namespace ConversationIds
