#include "settings/Updates.h"

#include "BuildConfig.h"

Updates& Updates::shared()
{
    static Updates updates;
    return updates;
}

bool Updates::hasSigningKey()
{
    const QByteArray key = qgetenv("SKELBRUNE_UPDATE_KEY");
    return !key.isEmpty() || BuildConfig::updateKey[0] != '\0';
}

void Updates::start()
{
    m_startRequested = true;
    if (!m_controller && hasSigningKey()) {
        m_controller = true;
    }
}

void Updates::checkForUpdates()
{
    // The update framework answers through its own window once it lands.
}
