// Starts like the app does (migrations first), then writes one value to the store and reports
// which file backs it, the keys it held before the write, and whether the file exists while running.
#include "preferences/SkelbrunePreferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SkelbrunePreferences::migrate();
    PreferencesStore& store = SkelbrunePreferences::shared();
    const QStringList keysBefore = store.keys();
    store.setValue(QStringLiteral("probe.written"), true);
    QTextStream out(stdout);
    out << store.fileName() << '\n'
        << keysBefore.join(QLatin1Char(',')) << '\n'
        << (QFile::exists(store.fileName()) ? "exists" : "missing") << '\n';
    return 0;
}
