#pragma once

#include <QString>

// What a button draws for its text: "&&" as "&", a lone "&" not at all (it marks the shortcut letter).
inline QString shownOnButton(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown.append(text.at(i));
    }
    return shown;
}
