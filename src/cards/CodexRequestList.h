#pragma once

#include "bridges/CodexRequestControllerInterface.h"
#include "cards/CappedScrollArea.h"
#include "platform/UrlOpener.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class CodexRequestCard;
class QVBoxLayout;

// The pending requests of one Codex conversation, one card each in a scroll view as tall as its cards;
// nothing at all (hidden, no space) while there are none. A window short of room lowers it, first down to
// its first card whole, and it scrolls. A request that stays listed keeps its card, and with it what the
// user typed.
class CodexRequestList final : public QWidget {
    Q_OBJECT
public:
    CodexRequestList(CodexRequestControllerInterface& controller, QString thread,
                     platform::UrlOpener opener = platform::defaultUrlOpener(),
                     QWidget* parent = nullptr);

    [[nodiscard]] QList<CodexRequestCard*> cards() const;
    [[nodiscard]] CappedScrollArea& scrollArea() const { return *m_scroll; }

private:
    void refresh();

    CodexRequestControllerInterface& m_controller;
    QString m_thread;
    platform::UrlOpener m_opener;
    CappedScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QHash<QString, QPointer<CodexRequestCard>> m_cards;
};
