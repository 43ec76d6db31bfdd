#pragma once

#include "model/AgentReadingStyle.h"
#include "ui/Theme.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// A card's text: a document laid out once per width and drawn only where it is exposed, so a card of
// many lines costs what the window shows of it. Never read as markup, never selectable.
class ExcerptText final : public QWidget {
    Q_OBJECT
public:
    explicit ExcerptText(const Theme::Rgba& color, QWidget* parent = nullptr);

    void setText(const QString& html, const QFont& font);
    // The height of a card's text of one line in the excerpt's monospaced face or its body face,
    // whichever is taller.
    [[nodiscard]] static int oneLine();
    [[nodiscard]] QString plainText() const { return m_document.toPlainText(); }
    [[nodiscard]] const QTextDocument& document() const { return m_document; }
    [[nodiscard]] int layouts() const { return m_layouts; }
    // Its lines at its width, top to bottom: each one's top and bottom (one past its last row).
    [[nodiscard]] QList<QPair<int, int>> lines() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QTextDocument m_document;
    QColor m_color;
    mutable QHash<int, int> m_heights;  // by width
    mutable int m_laidOutAt = -1;      // the width the document stands laid out at
    mutable int m_layouts = 0;
};

// The agent's terminal text made easier to read: paragraph and code blocks on light cards under
// "Live terminal excerpt", with an orange box above while the agent waits for its startup choice.
// Nothing in it can be selected.
class AgentTerminalReadingView final : public QWidget {
    Q_OBJECT
public:
    explicit AgentTerminalReadingView(QWidget* parent = nullptr);

    // Shows `output` (its blocks, or when it is blank the loading or no-output line). `unreadable`: a
    // read failed, which ends the loading before anything was loaded.
    void setOutput(const QString& output, bool loaded, bool needsSetup, bool unreadable = false);

    [[nodiscard]] bool showsSetup() const;
    // The status line's text; empty while blocks show.
    [[nodiscard]] QString status() const;
    [[nodiscard]] bool showsSpinner() const;
    // One text per block card, in order.
    [[nodiscard]] const QList<ExcerptText*>& cards() const { return m_cards; }
    // "… (N KB earlier)" when only the end of the output is shown, else empty.
    [[nodiscard]] QString earlier() const;

    // At the width it stands at, once placed: a layout's hint is otherwise taken at its narrowest
    // content's width, and every card would be laid out again for it.
    [[nodiscard]] QSize sizeHint() const override;

private:
    void showBlocks(const QList<AgentReadingStyle::Block>& blocks);
    static void fill(ExcerptText& text, const AgentReadingStyle::Block& block);

    QWidget* m_setup;
    QWidget* m_status;
    QWidget* m_spinner;
    QLabel* m_statusText;
    QLabel* m_earlier;
    QVBoxLayout* m_cardsColumn;
    QList<ExcerptText*> m_cards;
    QList<AgentReadingStyle::Block> m_blocks;  // what each card shows
    QString m_output;
};
