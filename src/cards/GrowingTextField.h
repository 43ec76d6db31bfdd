#pragma once

#include <QPlainTextEdit>

// A text field that starts one line tall and grows downwards as its text wraps; no scrolling of its own.
class GrowingTextField final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit GrowingTextField(const QString& placeholder, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
};
