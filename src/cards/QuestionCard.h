#pragma once

#include "model/ClaudePermissionAnswer.h"
#include "model/ClaudePermissionRequest.h"
#include "ui/KeyDownMonitor.h"
#include "ui/LineField.h"

#include <QHash>
#include <QWidget>

#include <functional>

class CapsuleButton;
class CappedScrollArea;
class PanelTextButton;
class QLabel;
class QLineEdit;
class QuestionOption;

// The card that answers the multiple-choice questions of one Claude Code request, or hands them back to
// the agent's terminal. State is keyed by question text and lives only as long as the card. While shown
// it watches Up, Down and Return wherever the focus is in its window (not while typing into one of its own
// fields that holds text), as a guarded card: only while its header and highlighted row are in view, and
// none in its first moments there unless a click on it came first. While the reply field beside it holds
// text (`setDraftTyped`), a Return answers only an option the user's own Up or Down moved the highlight to
// (or a click put it on): a number typed there and Return never pick what the card highlighted by itself;
// such a Return sends nothing and a line under the list says how to choose. The owner
// drops the card with deleteLater: `answer` runs inside the card's own handlers.
class QuestionCard final : public QWidget {
    Q_OBJECT
public:
    using AnswerAction = std::function<void(const ClaudePermissionAnswer&)>;

    QuestionCard(ClaudePermissionRequest request, AnswerAction answer, std::function<void()> inTerminal,
                 QWidget* parent = nullptr);

    // "Claude has a question" or "Claude has N questions".
    [[nodiscard]] static QString titleText(qsizetype questions);

    // For the question at `index`: the chosen labels in the order chosen, then the trimmed "Other…" text
    // when it is not blank.
    [[nodiscard]] QStringList picks(int index) const;
    // Every question has a pick.
    [[nodiscard]] bool complete() const;
    // Records a choice of `label` in the question at `index`.
    void pick(const QString& label, int index);
    // Click on row `row` of the question at `index`.
    void click(int index, int row);
    // The key monitor's handler; true when the key was taken.
    bool handle(KeyDownMonitor::Key key);
    // Sends every question's picks; only while complete.
    void send();
    // Return in the "Other…" field of the question at `index`.
    void submitOther(int index);
    // Whether the reply field beside the card holds text now; none: never.
    void setDraftTyped(std::function<bool()> typed) { m_draftTyped = std::move(typed); }

    [[nodiscard]] int focusedQuestion() const { return m_focused; }
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] CapsuleButton* sendButton() const { return m_send; }
    [[nodiscard]] PanelTextButton& terminalButton() const { return *m_terminal; }
    [[nodiscard]] CappedScrollArea& list() const { return *m_list; }
    // The tags and text of the question the list has scrolled past, over the list's top; hidden while
    // every question in view stands over its options.
    [[nodiscard]] QWidget& pinned() const;
    // The question at `index`, its tags and text, in the list over its options.
    [[nodiscard]] QWidget& question(int index) const { return *m_sections.at(index).head; }
    [[nodiscard]] const KeyDownMonitor& keys() const { return m_keys; }
    [[nodiscard]] QLineEdit& otherField(int index) const { return m_sections.at(index).other->edit(); }
    // The line that says to choose on the card, shown after a Return it did not take from a draft.
    [[nodiscard]] QLabel& chooseLine() const { return *m_chooseLine; }
    [[nodiscard]] static QString chooseSentence();
    [[nodiscard]] QuestionOption& option(int index, int row) const { return *m_sections.at(index).rows.at(row); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Section {
        QWidget* box = nullptr;
        QWidget* head = nullptr;  // its tags and question
        QList<QuestionOption*> rows;
        LineField* other = nullptr;
    };
    [[nodiscard]] QWidget* header();
    // A question's tags and text.
    [[nodiscard]] static QWidget* questionHead(const ClaudePermissionRequest::Question& question, QWidget* parent);
    [[nodiscard]] QWidget* section(const ClaudePermissionRequest::Question& question, int index);
    [[nodiscard]] bool singleQuestion() const;
    // The keyboard is in one of the card's fields, which holds text.
    [[nodiscard]] bool typingInField() const;
    void refresh();
    // The least the list shows whole: three of the current question's options, the tallest three in a
    // row, so that the highlighted one fits with its neighbours.
    [[nodiscard]] int listFloor() const;
    // Where the list's parts begin and end: a question with its tags, each option, the "Other…" field.
    [[nodiscard]] QList<int> rowEdges() const;
    // Scrolls the list to the current question's options and the highlighted one, on whole rows.
    void keepInView();

    ClaudePermissionRequest m_request;
    AnswerAction m_answer;
    std::function<void()> m_inTerminal;
    // By question, in order: a question's text can be long, and refreshing looks these up for every key.
    // A question keeps its choices at m_slot's place for it.
    QList<int> m_slot;
    QList<QStringList> m_chosen;
    QList<QString> m_other;
    int m_focused = 0;
    int m_highlighted = 0;
    bool m_movedOn = false;  // a pick moved the keys on to the next question
    bool m_steered = false;  // the user moved the highlight in the current question (an arrow, a click)
    std::function<bool()> m_draftTyped;
    QLabel* m_chooseLine = nullptr;
    QList<Section> m_sections;
    QWidget* m_header = nullptr;
    CappedScrollArea* m_list = nullptr;
    CapsuleButton* m_send = nullptr;
    PanelTextButton* m_terminal = nullptr;
    KeyDownMonitor m_keys;
};
