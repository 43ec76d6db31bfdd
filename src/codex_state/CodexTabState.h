#pragma once

#include "platform/Result.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CodexControlsState;
class HerdrClient;
class HubTask;
class PreferencesStore;

// One tab's share of the Codex controls' state: its lists and texts, its loader and its actions. Actions run
// in the controls' one runner, so at most one runs for the whole panel; a failure becomes the panel's
// notice. Each action is given the runner's task and, after every await, goes on only while it is not
// stale (then it returns at once, having set nothing). Owned by the CodexControlsState and alive as long as
// it is. Main thread only.
class CodexTabState : public QObject {
    Q_OBJECT
public:
    explicit CodexTabState(CodexControlsState& controls);
    ~CodexTabState() override;

    [[nodiscard]] const QString& thread() const;
    [[nodiscard]] const QString& project() const;
    [[nodiscard]] bool preview() const;
    [[nodiscard]] bool busy() const;

    // Reloads what the current tab shows, as the panel's "Refresh"; nothing in preview.
    void refresh();
    // What this tab shows, loaded inside an action; a tab with nothing to load succeeds at once.
    virtual QCoro::Task<Status> load(HubTask task);
    // The sample data of "--preview-codex-daily"; none by default.
    virtual void fillPreview();

signals:
    // Any of this tab's state changed.
    void changed();

protected:
    // The page size of lists read whole, and of lists read page by page.
    static constexpr int allPagesLimit = 100;
    static constexpr int pageLimit = 30;

    // Runs `action` with `argument` in the controls' runner (dropped while another action runs).
    void run(std::function<QCoro::Task<Status>(HubTask, QString)> action, QString argument);
    void setNotice(const std::optional<QString>& notice);
    // The hub; none once it has gone (never while an action's task is not stale).
    [[nodiscard]] HerdrClient* client() const;
    [[nodiscard]] PreferencesStore& preferences() const;
    // Sets `field` to `value` and announces the change; false, and nothing announced, when they are equal.
    template <typename T>
    bool assign(T& field, const T& value)
    {
        if (field == value) {
            return false;
        }
        field = value;
        emit changed();
        return true;
    }
    // What an action returns once its task is stale; the runner drops it unseen.
    [[nodiscard]] static Failure stopped();
    // One app-server call through CodexDailyAPI on the controls' socket, ended by the task's handle.
    QCoro::Task<Result<QJsonObject>> call(HubTask task, QString method, QJsonObject params);
    // Every page of `method` until "nextCursor" is no text; fails with `repeated` on a cursor seen before.
    QCoro::Task<Result<QList<QJsonObject>>> allPages(HubTask task, QString method, QJsonObject params,
                                                     QString repeated);

    CodexControlsState& m_controls;
};
