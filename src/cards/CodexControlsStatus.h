#pragma once

#include "bridges/CodexRequestControllerInterface.h"

#include <QLabel>

// One line on the state of a Codex conversation's request bridge: its error in orange, else whether the
// conversation is joined.
class CodexControlsStatus final : public QLabel {
    Q_OBJECT
public:
    CodexControlsStatus(CodexRequestControllerInterface& controller, QString thread, QWidget* parent = nullptr);

private:
    void refresh();

    CodexRequestControllerInterface& m_controller;
    QString m_thread;
};
