#pragma once

#include "hub/DraftStore.h"

#include <QHash>
#include <QString>

// The store's map as it holds it, by its own keys: for tests that look at what was loaded or kept.
struct DraftKeys {
    static const QHash<QString, QString>& all(const DraftStore& store) { return store.m_drafts; }
};
