/*
 * Builds the question section and turns its answers into the result to send. questionShape settles
 * which options and which typing field a question gets, and both the height estimate and the built
 * box rely on it, so they agree before and after building. Boxes are created by callbacks given to
 * m_fields, while m_answers holds one text per question id, shared by the option rows and the
 * typing field. Each change is stored there first and then refreshed; sync brings the controls in
 * line. Submitting checks all questions before it sends one result.
 */
#include "cards/CodexRequestCard.h"

#include "cards/CardTheme.h"
#include "cards/CodexFieldEntry.h"
#include "cards/GrowingTextField.h"
#include "cards/QuestionOption.h"
#include "platform/JsonWriter.h"
#include "platform/OutsideText.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/ScrolledStack.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Tells missing or non-text members, which give nothing, from an empty string, which counts as
// present. The fallbacks below depend on that difference.
std::optional<QString> textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// As many options as a person can pick from: each is a row on screen, and a question may carry any number.
constexpr int mostOptions = 32;

// With 40 labelled options, shown holds the first 32 and more is 8.
struct Options {
    QList<QPair<QString, QString>> shown;  // label and description
    qsizetype more = 0;                    // labelled options left out
};

// "options" read as a list of objects; a list holding anything else counts as no options. Options without
// a text label are skipped.
Options options(const QJsonObject& question)
{
    // A missing or non-array value reads as an empty list, which passes the check and yields no
    // options.
    Options result;
    const QJsonArray list = question.value(QStringLiteral("options")).toArray();
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& entry) { return entry.isObject(); })) {
        return result;
    }
    for (const QJsonValue& entry : list) {
        const QJsonObject option = entry.toObject();
        const std::optional<QString> label = textOf(option, "label");
        if (!label) {
            continue;
        }
        // The cap is tested after the label, so more counts only options that could have been
        // shown. The loop goes on past the cap to complete that count.
        if (result.shown.size() == mostOptions) {
            ++result.more;
            continue;
        }
        result.shown.append({*label, textOf(option, "description").value_or(QString())});
    }
    return result;
}

// The kind of typing field: none when the options suffice, growing for open text, secret for a
// single line set up with setSecret.
enum class AnswerField { none, growing, secret };

// What a question shows: its options, and the field its answer may be typed in.
struct QuestionShape {
    Options offered;
    AnswerField field = AnswerField::none;
};

QuestionShape questionShape(const QJsonObject& question)
{
    QuestionShape shape{options(question)};
    // Options left out can still be answered: the answer is the option's text.
    if (shape.offered.shown.isEmpty() || shape.offered.more > 0 || question.value(QStringLiteral("isOther")).toBool()) {
        // isSecret only picks the kind of field and never adds one: a question with three options,
        // all shown, and no isOther gets no field even when it is secret.
        shape.field = question.value(QStringLiteral("isSecret")).toBool() ? AnswerField::secret : AnswerField::growing;
    }
    return shape;
}

// Both the estimate and the heading take their text from here. An empty question text is still
// used; only a missing or non-text one falls back to the header, then the id.
QString questionLine(const QJsonObject& question, const QString& id)
{
    return textOf(question, "question").value_or(textOf(question, "header").value_or(id));
}

// A font's measures for estimates, taken once for all the questions of a request.
struct Measure {
    // The width is at least 1 because height() divides by it.
    explicit Measure(const QFont& font)
        : perChar(std::max(1, QFontMetrics(font).averageCharWidth())), line(QFontMetrics(font).lineSpacing())
    {
    }
    // The height of `text` wrapped at `width`, of at most `most` lines (none: any number).
    [[nodiscard]] int height(const QString& text, int width, int most = 0) const
    {
        const int lines = ScrolledStack::wrappedLines(text, double(width) / perChar);
        // With 5 wrapped lines of 16 px, most = 2 gives 32 and most = 0 gives 80.
        return (most > 0 ? std::min(lines, most) : lines) * line;
    }
    int perChar;
    int line;
};

struct Measures {
    Measure body{OverlayStyle::body()};
    Measure label{OverlayStyle::label()};
    Measure caption{OverlayStyle::caption()};
};

// A question's height before it is built: its line, its option rows and its answer field.
int estimatedQuestion(const QString& line, const QuestionShape& shape, const Measures& measures, int width)
{
    const int spacing = int(Theme::codexCard.optionSpacing);
    int height = measures.body.height(line, width);
    // The width left for an option's text: 400 wide with padding 10, a 13 px label font and
    // spacing 7 leaves 400 - 20 - 13 - 7 = 360. The label font needs a pixel size, since
    // pixelSize() returns -1 for a font set in points.
    const int inside = width - 2 * int(Theme::questionCard.optionPaddingX) - OverlayStyle::label().pixelSize()
        - int(Theme::questionCard.optionSpacing);
    for (const auto& [label, description] : shape.offered.shown) {
        height += spacing + 2 * int(Theme::questionCard.optionPaddingY)
            + measures.label.height(label, inside, Theme::questionCard.labelLines);
        if (!description.isEmpty()) {
            height += int(Theme::questionCard.optionLineSpacing)
                + measures.caption.height(description, inside, Theme::questionCard.descriptionLines);
        }
    }
    if (shape.offered.more > 0) {
        height += spacing + measures.caption.line;
    }
    if (shape.field != AnswerField::none) {
        // A growing field is counted at its starting height; the entry is marked Height::grows in
        // questionSection.
        height += spacing + int(Theme::codexCard.field.height);
    }
    return height;
}

} // namespace

QWidget* CodexRequestCard::questionSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.spacing));
    // Built as they come into view: a request may carry any number of questions, and only answers to them
    // all can be sent, so none is left out.
    m_fields = new ScrolledStack(int(Theme::codexCard.spacing), ScrolledStack::Follow::view, section);
    std::vector<ScrolledStack::Keyed> entries;
    // Shared by the estimate callbacks, which outlive this method, so the fonts are measured once
    // and not per question.
    const auto measures = std::make_shared<const Measures>();
    const QList<QJsonObject> asked = questions();
    // Keys follow the place in the full list, so a skipped question leaves a gap: with no id at
    // place 1, the keys are 0 and 2. Questions with the same id get separate boxes but share one
    // stored answer.
    for (qsizetype position = 0; position < asked.size(); ++position) {
        const QJsonObject& question = asked.at(position);
        const std::optional<QString> id = textOf(question, "id");
        if (!id) {
            continue;
        }
        const QuestionShape shape = questionShape(question);
        // Ids may repeat: a question is known by its place.
        entries.push_back({QString::number(position),
                           std::make_unique<CodexFieldEntry>(
                               [this, id = *id, question] { return questionField(id, question); },
                               [line = questionLine(question, *id), shape, measures](int width) {
                                   return estimatedQuestion(line, shape, *measures, width);
                               },
                               shape.field == AnswerField::growing ? CodexFieldEntry::Height::grows : CodexFieldEntry::Height::fixed)});
    }
    m_fields->setEntries(std::move(entries));
    column->addWidget(m_fields);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(int(Theme::codexCard.decisionSpacing));
    auto* submit = new QPushButton(QStringLiteral("Submit answers"), section);
    connect(submit, &QPushButton::clicked, this, &CodexRequestCard::submitQuestions);
    buttons->addWidget(submit);
    m_answerControls.append(submit);
    const QJsonValue blocking = params().value(QStringLiteral("isBlocking"));
    // Skipping is offered only for an explicit false; a missing or non-boolean isBlocking leaves
    // just the submit button.
    if (blocking.isBool() && !blocking.toBool()) {
        auto* skip = new QPushButton(QStringLiteral("Skip questions"), section);
        connect(skip, &QPushButton::clicked, this, &CodexRequestCard::skipQuestions);
        buttons->addWidget(skip);
        m_answerControls.append(skip);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return section;
}

CodexFieldEntry::Box* CodexRequestCard::questionField(const QString& id, const QJsonObject& question)
{
    auto* field = new CodexFieldEntry::Box;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.optionSpacing));
    const QString line = questionLine(question, id);
    field->heading = CodexRequestCard::wrapped(line, OverlayStyle::body(), Theme::codexCard.text);
    // Makes a fresh widget with the same text, because a widget can have only one parent and the
    // heading itself stays in this column.
    field->copyHeading = [line] { return CodexRequestCard::wrapped(line, OverlayStyle::body(), Theme::codexCard.text); };
    column->addWidget(field->heading);
    QList<QPair<QString, QuestionOption*>> rows;
    const QuestionShape shape = questionShape(question);
    for (const auto& [label, description] : shape.offered.shown) {
        auto* row = new QuestionOption(label, description, [this, id, label] {
            // The answer is the label itself. Picking a row therefore also fills the typing field,
            // if there is one, at the next sync, and typing exactly a row's label marks that row.
            m_answers.insert(id, label);
            refresh();
        });
        column->addWidget(row);
        rows.append({label, row});
    }
    if (shape.offered.more > 0) {
        column->addWidget(CodexRequestCard::wrapped(QStringLiteral("and %1 more: type your answer below").arg(shape.offered.more),
                                                    OverlayStyle::caption(), Theme::codexCard.secondary));
    }
    LineField* secret = nullptr;
    GrowingTextField* answer = nullptr;
    if (shape.field == AnswerField::secret) {
        secret = new LineField(Theme::codexCard.field, OverlayStyle::metadata(), QStringLiteral("Your answer"), field);
        secret->setSecret();
        connect(secret, &LineField::textEdited, this, [this, id](const QString& text) {
            m_answers.insert(id, text);
            refresh();
        });
        column->addWidget(secret);
    } else if (shape.field == AnswerField::growing) {
        answer = new GrowingTextField(QStringLiteral("Your answer"), int(Theme::codexCard.field.height), field);
        answer->setFont(OverlayStyle::metadata());
        LineField::dress(*answer, Theme::codexCard.editor, QLatin1StringView("QPlainTextEdit"));
        connect(answer, &QPlainTextEdit::textChanged, this, [this, id, answer] {
            // sync also changes the text through setPlainText, which raises this signal too. The
            // comparison ends that round trip, since the editor then already matches the stored
            // answer.
            if (m_answers.value(id) != answer->toPlainText()) {
                m_answers.insert(id, answer->toPlainText());
                refresh();
            }
        });
        column->addWidget(answer);
    }
    // The rows and fields captured here are children of the box that holds this callback, so the
    // pointers stay valid while the box lives.
    field->sync = [this, id, rows, answer, secret](bool open) {
        const QString current = m_answers.value(id);
        for (const auto& [label, row] : rows) {
            const bool chosen = current == label;
            row->set(chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), chosen, false);
            row->setEnabled(open);
        }
        if (answer) {
            // setPlainText resets the cursor and the undo history, so it must not run when the
            // text already matches, as it does while the user types.
            if (answer->toPlainText() != current) {
                answer->setPlainText(current);
            }
            answer->setEnabled(open);
        }
        if (secret) {
            if (secret->text() != current) {
                secret->setText(current);
            }
            secret->setEnabled(open);
        }
    };
    // A box may be built after an answer was stored or the request was sent, so it takes on the
    // current state before it is shown.
    field->sync(canAnswer());
    return field;
}

void CodexRequestCard::submitQuestions()
{
    QJsonObject results;
    for (const QJsonObject& question : questions()) {
        const std::optional<QString> id = textOf(question, "id");
        const QString answer = id ? m_answers.value(*id) : QString();
        // Trimming is only for this check: an answer of spaces is refused, while " yes " is sent
        // with its spaces. A question without a text id has no stored answer and stops the
        // submission too. The first such question ends the loop, so partial results are never
        // sent.
        if (!id || answer.trimmed().isEmpty()) {
            m_validation = QStringLiteral("Answer each question before submitting.");
            refresh();
            return;
        }
        // Each answer is wrapped in a list, giving {"answers": {"q1": {"answers": ["Yes"]}}}.
        // Questions with a repeated id write the same entry again.
        results.insert(*id, QJsonObject{{QStringLiteral("answers"), QJsonArray{answer}}});
    }
    send(platform::JsonWriter::write(QJsonObject{{QStringLiteral("answers"), results}}));
}

void CodexRequestCard::skipQuestions()
{
    // Skipping sends an empty answers object in the same outer form as a submission, leaving out
    // what was already typed or picked.
    send(platform::JsonWriter::write(QJsonObject{{QStringLiteral("answers"), QJsonObject()}}));
}
