/*
 * Tells whether an external agent is at work by how lately its transcript file was written.
 */
#include "hub/HerdrAgent.h"

#include "platform/Clock.h"

#include <QFileInfo>

bool HerdrAgent::recentlyActive() const
{
    if (!externalProcess || !transcriptReference || !transcriptReference->startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QFileInfo file(*transcriptReference);
    if (!file.exists()) {
        return false;
    }
    const QDateTime modified = file.lastModified().toUTC();
    if (!modified.isValid()) {
        return false;
    }
    // A file time ahead of the clock gives a negative difference and counts too.
    return modified.msecsTo(platform::now()) < 10'000;
}
