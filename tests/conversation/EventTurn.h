#pragma once

#include <QCoreApplication>
#include <QEvent>

// The conversation window reads the hub's changes once per event-loop turn: a test that changes the hub
// lets the turn end before it looks at the window.
inline void endTurn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
