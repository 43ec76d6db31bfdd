#pragma once

#include "model/ClaudePermissionAnswer.h"
#include "model/ClaudePermissionRequest.h"

#include <QWidget>

#include <functional>

class CapsuleButton;
class CappedScrollArea;
class LineField;
class QLabel;

// The card that answers one pending Claude Code permission request: "Yes", "Yes, don't ask again",
// "No", or an instruction to do something else instead. It holds no connection and saves nothing: each
// click or submitted instruction hands exactly one answer to `answer`. The owner drops the card with
// deleteLater: `answer` runs inside the card's own handlers.
class PermissionCard final : public QWidget {
    Q_OBJECT
public:
    using AnswerAction = std::function<void(const ClaudePermissionAnswer&)>;

    PermissionCard(ClaudePermissionRequest request, AnswerAction answer, QWidget* parent = nullptr);

    // "Claude wants to " and the title with its first user-perceived character lower-cased.
    [[nodiscard]] static QString titleLine(const QString& title);
    // Sends `deny` with the trimmed instruction; nothing when it is blank.
    void submitInstead();

    [[nodiscard]] QLabel& title() const { return *m_title; }
    [[nodiscard]] CappedScrollArea* detail() const { return m_detail; }
    [[nodiscard]] QList<CapsuleButton*> buttons() const { return m_buttons; }
    [[nodiscard]] LineField& instead() const { return *m_instead; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QWidget* header();
    [[nodiscard]] QWidget* detailBox();
    [[nodiscard]] QWidget* buttonRow();
    CapsuleButton* choice(const QString& title, bool prominent, ClaudePermissionAnswer answer);

    ClaudePermissionRequest m_request;
    AnswerAction m_answer;
    QLabel* m_title = nullptr;
    CappedScrollArea* m_detail = nullptr;
    QList<CapsuleButton*> m_buttons;
    LineField* m_instead = nullptr;
};
