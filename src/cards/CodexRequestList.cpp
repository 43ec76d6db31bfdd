#include "cards/CodexRequestList.h"

#include "cards/CardTheme.h"
#include "cards/CodexRequestCard.h"
#include "ui/PanelScrollArea.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

CodexRequestList::CodexRequestList(CodexRequestControllerInterface& controller, QString thread, platform::UrlOpener opener,
                                   QWidget* parent)
    : QWidget(parent), m_controller(controller), m_thread(std::move(thread)), m_opener(std::move(opener)),
      m_scroll(new QScrollArea(this)), m_content(new QWidget), m_column(new QVBoxLayout(m_content))
{
    const Theme::CodexCardLook& look = Theme::codexCard;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFixedHeight(int(look.listHeight));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(int(look.listSpacing));
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_controller, &CodexRequestControllerInterface::changed, this, &CodexRequestList::refresh);
    refresh();
}

QList<CodexRequestCard*> CodexRequestList::cards() const
{
    QList<CodexRequestCard*> result;
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto* card = qobject_cast<CodexRequestCard*>(m_column->itemAt(i)->widget())) {
            result.append(card);
        }
    }
    return result;
}

void CodexRequestList::refresh()
{
    QList<CodexRequest> shown;
    for (const CodexRequest& request : m_controller.requests()) {
        if (request.threadID == m_thread) {
            shown.append(request);
        }
    }
    QHash<QString, QPointer<CodexRequestCard>> kept;
    for (int index = 0; index < shown.size(); ++index) {
        const CodexRequest& request = shown[index];
        QPointer<CodexRequestCard> card = m_cards.take(request.id());
        if (!card) {
            card = new CodexRequestCard(m_controller, request, m_opener, m_content);
        }
        m_column->insertWidget(index, card);
        kept.insert(request.id(), card);
    }
    for (const QPointer<CodexRequestCard>& gone : std::as_const(m_cards)) {
        delete gone.data();
    }
    m_cards = kept;
    setVisible(!shown.isEmpty());
}
