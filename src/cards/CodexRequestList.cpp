#include "cards/CodexRequestList.h"

#include "cards/CappedScrollArea.h"
#include "cards/CardTheme.h"
#include "cards/CodexFieldEntry.h"
#include "cards/CodexRequestCard.h"
#include "ui/FocusReturn.h"

#include <QVBoxLayout>

CodexRequestList::CodexRequestList(CodexRequestControllerInterface& controller, QString thread, platform::UrlOpener opener,
                                   QWidget* parent)
    : QWidget(parent), m_controller(controller), m_thread(std::move(thread)), m_opener(std::move(opener)),
      m_content(new QWidget), m_column(new QVBoxLayout(m_content))
{
    const Theme::CodexCardLook& look = Theme::codexCard;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(int(look.listSpacing));
    m_column->addStretch(1);
    // The cards get their room before the conversation does: no cap but the window's.
    m_scroll = new CappedScrollArea(m_content, QWIDGETSIZE_MAX, this);
    // It ends on whole rows, and a question that has scrolled out above its options stands over the list's top.
    m_scroll->endsOnWholeWidgets();
    m_scroll->setHeadings(
        [this] {
            QList<CappedScrollArea::Section> sections;
            for (QWidget* widget : m_content->findChildren<QWidget*>()) {
                // A field's box has no meta-object of its own to be found by.
                if (auto* field = dynamic_cast<CodexFieldEntry::Box*>(widget); field && field->heading) {
                    sections.append(CappedScrollArea::Section{field, field->heading});
                }
            }
            return sections;
        },
        [](const CappedScrollArea::Section& section) {
            return static_cast<CodexFieldEntry::Box&>(*section.box).copyHeading();
        });
    m_scroll->setFloor([this] {
        const QList<CodexRequestCard*> shown = cards();
        if (shown.isEmpty()) {
            return 0;
        }
        const int width = m_scroll->viewport()->width();
        const CodexRequestCard* first = shown.front();
        return first->hasHeightForWidth() ? first->heightForWidth(width) : first->sizeHint().height();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Given more room than its whole rows take, it stands at the top of it.
    layout->addWidget(m_scroll, 0, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_controller, &CodexRequestControllerInterface::changed, this, &CodexRequestList::refresh);
    // A decision disables the card's buttons, and the card goes once Codex confirms: the keyboard goes back
    // to where it was, the draft mostly.
    new FocusReturn(*this);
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
