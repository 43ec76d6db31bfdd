#pragma once

#include "terminal_session/TerminalEmulator.h"
#include "terminal_session/TerminalScreen.h"

#include <QFont>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>

class TerminalSession;

// The live terminal's emulator view: draws the screen model in runs of equal attributes, turns key
// presses into terminal bytes, and keeps a local scroll-back and selection. It never pastes by itself:
// the paste keys hand the clipboard's text to `paste`. Shift with the mouse selects text locally,
// Shift with the wheel scrolls the local scroll-back.
class SkelbruneTerminalView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QByteArray& bytes)> send;       // typed keys and answers to queries
        std::function<void(int columns, int rows)> resized;      // the grid changed size
        std::function<void(const QString& text)> paste;          // the paste keys, with the clipboard's text
    };

    explicit SkelbruneTerminalView(QWidget* parent = nullptr);
    ~SkelbruneTerminalView() override;

    void setCallbacks(Callbacks callbacks);
    // Shows `session`'s output and hands it the user's keys, pastes and grid sizes (replacing the
    // callbacks). The session may go first; the view then forwards nothing.
    void attach(TerminalSession& session);
    // Terminal output, drawn at the next repaint.
    void feed(const QByteArray& bytes);
    // The full reset (ESC c) and an empty local scroll-back.
    void reset();

    [[nodiscard]] int columns() const { return m_emulator->columns(); }
    [[nodiscard]] int rows() const { return m_emulator->rows(); }
    // The size that holds the current grid.
    [[nodiscard]] QSizeF optimalSize() const;
    [[nodiscard]] QSizeF cellSize() const { return m_cell; }
    // This view has no scroll bar of its own.
    [[nodiscard]] static constexpr double scrollerWidth() { return 0; }
    [[nodiscard]] const TerminalScreen& screen() const { return m_screen; }
    // The cell under a point of the view, clamped to the grid.
    [[nodiscard]] QPoint cellAt(QPointF point) const;
    // Copies the local selection to the clipboard.
    void copySelection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void damage(const QRect& cells);
    void drawLine(QPainter& painter, int row) const;
    void drawRun(QPainter& painter, const QList<TerminalCell>& cells, int first, int end, double baseline) const;
    void drawCursor(QPainter& painter) const;
    [[nodiscard]] QRectF cellRect(int row, int column, int span = 1) const;

    Callbacks m_callbacks;
    TerminalScreen m_screen;
    std::unique_ptr<TerminalEmulator> m_emulator;
    QFont m_fonts[4];  // regular, bold, italic, bold italic
    QSizeF m_cell;
    QPoint m_selectionAnchor;
};
