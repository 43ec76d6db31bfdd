#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class SkelbruneModel;

// The agents panel's content: the page of the selected tab. The agent list shows one line of text per
// agent; pointing at a row asks for a preview and clicking it opens the agent's conversation.
class SkelbruneView final : public QWidget {
    Q_OBJECT
public:
    SkelbruneView(SkelbruneModel& model, std::function<void()> close, QWidget* parent = nullptr);

    // The agent rows, in list order.
    [[nodiscard]] const QList<QLabel*>& rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    [[nodiscard]] QString pageTitle() const;

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    QLabel* m_title;
    QVBoxLayout* m_list;
    QList<QLabel*> m_rows;
};
