/*
 * Builds a column of file picker, removable file rows, message editor, queue button and a
 * read-only preview of one project file. Clicks and typing go into the CodexFilesState; sync()
 * carries the state back into the widgets. The constructor calls sync() once at its end, and later
 * calls come from outside the class, since nothing here listens to the state. m_shown and
 * m_previewShown remember what was last drawn, so unchanged rows and preview text are left alone.
 */
#include "codex_controls/CodexFilesView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "codex_state/CodexFilesState.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/DialogFileChooser.h"
#include "ui/PanelScrollArea.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The stretch after the widget takes the spare width, so a button keeps its own width at the left
// edge. The layout has no owner until the caller adds it to another.
QHBoxLayout* leading(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

QFont previewFont() { return OverlayStyle::monospaced(OverlayStyle::caption().pixelSize()); }

} // namespace

CodexFilesView::CodexFilesView(CodexFilesState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    using namespace CodexControlsKit;
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(look.spacing));

    column->addLayout(leading(new CodexDailyButton(QStringLiteral("Choose files…"), [this] {
        // The answer can come long after the click. The callback holds a QPointer, which turns
        // null when the state is destroyed, and no `this`, so a late choice is dropped without
        // touching either object.
        QPointer<CodexFilesState> target(&m_state);
        choose(QString(), true, [target](const QStringList& paths) {
            if (target) {
                target->addFiles(paths);
            }
        });
    })));
    column->addWidget(block(QStringLiteral("Images are attached to the message. Other files are shared as exact local "
                                           "paths for the agent to read with its existing permissions."),
                            OverlayStyle::caption(), look.text));
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(int(look.lineSpacing));
    column->addLayout(m_rows);

    m_text = editor(QStringLiteral("What should the agent do with these files?"));
    m_text->setFixedHeight(int(look.promptMinHeight));
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        const auto& look = Theme::codexControls;
        // Each line past the first adds one line spacing until promptMaxHeight: three lines give
        // promptMinHeight plus two spacings. The lower bound of 1 keeps the height from falling
        // below promptMinHeight.
        const int lines = std::max(1, m_text->document()->lineCount());
        const int height = int(look.promptMinHeight) + (lines - 1) * m_text->fontMetrics().lineSpacing();
        m_text->setFixedHeight(std::min(height, int(look.promptMaxHeight)));
        m_state.setFileText(m_text->toPlainText());
    });
    column->addWidget(m_text);
    m_queue = new CodexDailyButton(QStringLiteral("Queue message with files"),
                                   [this] { m_state.perform(&CodexFilesState::queueFiles); });
    column->addLayout(leading(m_queue));
    column->addWidget(divider());
    column->addLayout(leading(new CodexDailyButton(QStringLiteral("Read a project file…"), [this] {
        QPointer<CodexFilesState> target(&m_state);
        // Starts in the project's folder and asks for one file. The answer is still a list, so it
        // is checked for being empty before first(), which needs an element.
        choose(m_state.project(), false, [target](const QStringList& paths) {
            if (target && !paths.isEmpty()) {
                target->readProjectFile(paths.first());
            }
        });
    })));
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setReadOnly(true);
    // Comes after setReadOnly(), which puts in its own interaction flags; set earlier, the
    // keyboard selection would be lost.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFont(previewFont());
    m_preview->setFrameShape(QFrame::NoFrame);
    // Unwrapped, like any file viewer: wrapping a long line without spaces costs Qt time that grows with the
    // square of its length (a minified file would freeze the window).
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    // fitPreview() adds up lines and widget margins only, so the document must have no margin of
    // its own.
    m_preview->document()->setDocumentMargin(0);
    OutsideText::holdLeftToRight(*m_preview->document());
    m_preview->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                 .arg(look.text.color().name(QColor::HexArgb)));
    m_preview->verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
    m_preview->horizontalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet(Qt::Horizontal));
    // The indicator takes height below the lines when it shows: the view grows by it, or it would scroll.
    m_preview->horizontalScrollBar()->installEventFilter(this);
    // Stays hidden until sync() sees a preview text that differs from m_previewShown, which starts
    // empty.
    m_preview->hide();
    column->addWidget(m_preview);
    sync();
}

void CodexFilesView::choose(const QString& folder, bool several, std::function<void(QStringList)> done)
{
    // A chooser set on the state replaces the dialog altogether, hence the early return.
    if (m_state.chooser()) {
        m_state.chooser()(folder, several, std::move(done));
        return;
    }
    platform::FileChooser::Request request;
    request.folder = folder;
    request.pick = several ? platform::FileChooser::Pick::files : platform::FileChooser::Pick::file;
    request.listing = platform::FileChooser::Listing::usual;
    chooseWithDialog(std::make_shared<DialogFileChooser>(*window()), std::move(request), std::move(done));
}

// Takes its arguments by value: choose() returns at the first suspension, and the coroutine must
// keep the chooser and the callback alive until the answer. It is static, so it holds no view
// while it waits.
QCoro::Task<> CodexFilesView::chooseWithDialog(std::shared_ptr<platform::FileChooser> chooser,
                                               platform::FileChooser::Request request,
                                               std::function<void(QStringList)> done)
{
    const std::optional<QStringList> chosen = co_await chooser->chooseSeveral(std::move(request));
    // No value means nothing was chosen, and `done` is not called. An empty list would still be
    // passed on.
    if (chosen) {
        done(*chosen);
    }
}

void CodexFilesView::sync()
{
    // m_built forces the first build, when m_shown and the state's list may both be empty and so
    // compare equal.
    if (!m_built || m_shown != m_state.files()) {
        rebuildRows();
    }
    CodexControlsKit::setEditorText(*m_text, m_state.fileText());
    // Queueing needs at least one file and a message that is more than white space.
    m_queue->setEnabled(!m_state.files().isEmpty() && !m_state.fileText().trimmed().isEmpty());
    // Setting the text again would lose the reader's selection and scroll position, so it happens
    // only when the state's raw text has changed.
    if (m_previewShown != m_state.filePreview()) {
        m_previewShown = m_state.filePreview();
        const QString text = OutsideText::selectableBlock(m_previewShown);
        m_preview->setPlainText(text);
        // Must follow setPlainText(): the height is read from the new document's blocks.
        fitPreview();
        m_preview->setVisible(!m_previewShown.isEmpty());
    }
}

void CodexFilesView::fitPreview()
{
    // With wrapping off a block is one line, so the block count is the line count. Three lines of
    // 15.5 pixels give 46.5, rounded up to 47, plus the 1 spare pixel, the margins and the
    // indicator.
    const qsizetype lines =
        std::min<qsizetype>(m_preview->blockCount(), Theme::codexControls.previewMaxLines);
    QTextDocument& document = *m_preview->document();
    const qreal lineHeight = document.documentLayout()->blockBoundingRect(document.firstBlock()).height();
    const QMargins margins = m_preview->contentsMargins();
    const QScrollBar& across = *m_preview->horizontalScrollBar();
    // isVisibleTo() tells whether the bar would show once the preview does. sync() fits the
    // preview before showing it, when a plain isVisible() would be false.
    const int indicator = across.isVisibleTo(m_preview) ? across.sizeHint().height() : 0;
    // The view scrolls unless a pixel row is left below its last line.
    m_preview->setFixedHeight(int(std::ceil(double(lines) * lineHeight)) + 1 + margins.top() + margins.bottom()
                              + indicator);
}

bool CodexFilesView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the height is fitted again and the scroll bar still handles its
    // own show or hide.
    if (watched == m_preview->horizontalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        fitPreview();
    }
    return QWidget::eventFilter(watched, event);
}

void CodexFilesView::rebuildRows()
{
    CodexControlsKit::clear(*m_rows);
    m_built = true;
    m_shown = m_state.files();
    const auto& look = Theme::codexControls;
    // Walks the view's own copy of the list, the one the next sync() compares with.
    for (const QString& path : std::as_const(m_shown)) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(
            CodexControlsKit::outside(path, 1, OutsideText::selectableLine, OverlayStyle::metadata(), look.text), 1,
            Qt::AlignVCenter);
        // The button keeps the path, not the row's position, so it names the same file whatever
        // happens to the order of the list.
        line->addWidget(new CodexDailyButton(QStringLiteral("Remove"), [this, path] { m_state.removeFile(path); }));
        m_rows->addWidget(row);
        // Shown at once, not on the layout's queued show, so the rows and the state never disagree.
        row->show();
    }
}
