#pragma once

#include <QString>

// The conversation ids the Codex tests hand the fake server and the bridges.
namespace CodexThreadIds {

inline const QString U1 = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
inline const QString U2 = "9a8b7c6d-0000-4000-8000-000000000002";
inline const QString U3 = "9a8b7c6d-0000-4000-8000-000000000003";

} // namespace CodexThreadIds
