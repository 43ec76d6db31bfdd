#pragma once

#include <QPlainTextEdit>

// A text field that starts one line tall and grows downwards as its text wraps; no scrolling of its own. It is
// never lower than `leastHeight`, as tall as the fields beside it, its one line centred in that height.
class GrowingTextField final : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextField(const QString& placeholder, int leastHeight, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    int m_leastHeight;
};
