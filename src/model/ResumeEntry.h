#pragma once

#include <QDateTime>
#include <QString>

// One earlier Claude Code conversation of a project, as the "/resume" card lists it.
struct ResumeEntry {
    QString id;  // the file's name without ".jsonl", as spelled on disk
    QString title;
    QDateTime date;

    bool operator==(const ResumeEntry&) const = default;
};
