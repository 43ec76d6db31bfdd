#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <ctime>

// CPU time the calling (main) thread has used, in seconds: what a run costs the window, whatever else the
// machine is doing.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The longest the main thread was busy in one event-loop turn since it was last set to 0: how long the window
// stood still, and how long a waiting peer (a permission hook on the socket) could have gone unserved.
inline double g_longestTurn = 0;

// One turn of the event loop, counted into `g_longestTurn`.
inline void turn(QEventLoop::ProcessEventsFlags flags)
{
    const double start = threadSeconds();
    QCoreApplication::processEvents(flags);
    g_longestTurn = std::max(g_longestTurn, threadSeconds() - start);
}
