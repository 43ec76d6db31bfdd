#pragma once

#include <QLineEdit>
#include <QWidget>

// The cards' one-line text field: no frame, 13-pixel text inset 12 pixels, 30 pixels tall, on a
// rounded faint fill.
class CardField final : public QWidget {
    Q_OBJECT
public:
    explicit CardField(const QString& placeholder, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit& edit() { return *m_edit; }
    [[nodiscard]] const QLineEdit& edit() const { return *m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_edit;
};
