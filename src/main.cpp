#include "hub/SkelbrunePreferences.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skelbrune"));
    QApplication::setQuitOnLastWindowClosed(false);
    SkelbrunePreferences::migrate();
    return 0;
}
