#pragma once

#include "platform/FileChooser.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class CodexFilesState;
class CodexDailyButton;
class QPlainTextEdit;
class QVBoxLayout;

// The Files tab: picked files with the message queued with them, and a read-only preview of one project
// file. Keeps no state: reads and drives its tab's state.
class CodexFilesView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexFilesView(CodexFilesState& state, QWidget* parent = nullptr);

    // Brings the view up to the state; the rows are rebuilt only when the files changed.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks for one file or several, with the injected chooser or the app's dialog over this window; `done`
    // runs only when some were chosen, and checks itself that what it writes to is still there.
    void choose(const QString& folder, bool several, std::function<void(QStringList)> done);
    static QCoro::Task<> chooseWithDialog(std::shared_ptr<platform::FileChooser> chooser,
                                          platform::FileChooser::Request request, std::function<void(QStringList)> done);
    void rebuildRows();
    // As tall as the preview's lines, up to a limit past which it scrolls, and its horizontal indicator
    // while a line is wider than the view.
    void fitPreview();

    CodexFilesState& m_state;
    QVBoxLayout* m_rows;
    QStringList m_shown;
    bool m_built = false;
    QPlainTextEdit* m_text;
    CodexDailyButton* m_queue;
    // A text view, not a label: a label lays a 2 MB file out again for every size the layout asks it.
    QPlainTextEdit* m_preview;
    QString m_previewShown;
};
