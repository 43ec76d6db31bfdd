#pragma once

#include <QString>

// An SSH machine saved in Herdr.
struct HerdrMachine {
    QString id;
    QString label;
    QString target;
    QString session;
    bool enabled = false;

    bool operator==(const HerdrMachine&) const = default;
};
