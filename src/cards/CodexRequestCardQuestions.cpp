#include "cards/CodexRequestCard.h"

#include "cards/CardTheme.h"
#include "cards/GrowingTextField.h"
#include "cards/QuestionOption.h"
#include "platform/JsonWriter.h"
#include "platform/OutsideText.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::optional<QString> textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// As many options as a person can pick from: each is a row on screen, and a question may carry any number.
constexpr int mostOptions = 32;

struct Options {
    QList<QPair<QString, QString>> shown;  // label and description
    qsizetype more = 0;                    // labelled options left out
};

// "options" read as a list of objects; a list holding anything else counts as no options. Options without
// a text label are skipped.
Options options(const QJsonObject& question)
{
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
        if (result.shown.size() == mostOptions) {
            ++result.more;
            continue;
        }
        result.shown.append({*label, textOf(option, "description").value_or(QString())});
    }
    return result;
}

} // namespace

QWidget* CodexRequestCard::questionSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.spacing));
    for (const QJsonObject& question : questions()) {
        if (textOf(question, "id")) {
            column->addWidget(questionField(question));
        }
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(int(Theme::codexCard.decisionSpacing));
    auto* submit = new QPushButton(QStringLiteral("Submit answers"), section);
    connect(submit, &QPushButton::clicked, this, &CodexRequestCard::submitQuestions);
    buttons->addWidget(submit);
    m_answerControls.append(submit);
    const QJsonValue blocking = params().value(QStringLiteral("isBlocking"));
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

QWidget* CodexRequestCard::questionField(const QJsonObject& question)
{
    const QString id = *textOf(question, "id");
    auto* field = new QWidget;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.optionSpacing));
    const QString line = textOf(question, "question").value_or(textOf(question, "header").value_or(id));
    column->addWidget(CodexRequestCard::wrapped(line, OverlayStyle::body(), Theme::codexCard.text));
    QList<QPair<QString, QuestionOption*>> rows;
    const Options offered = options(question);
    for (const auto& [label, description] : offered.shown) {
        auto* row = new QuestionOption(label, description, [this, id, label] {
            m_answers.insert(id, label);
            refresh();
        });
        column->addWidget(row);
        rows.append({label, row});
        m_answerControls.append(row);
    }
    if (offered.more > 0) {
        column->addWidget(CodexRequestCard::wrapped(QStringLiteral("and %1 more: type your answer below").arg(offered.more),
                                                    OverlayStyle::caption(), Theme::codexCard.secondary));
    }
    LineField* secret = nullptr;
    GrowingTextField* answer = nullptr;
    // Options left out can still be answered: the answer is the option's text.
    if (rows.isEmpty() || offered.more > 0 || question.value(QStringLiteral("isOther")).toBool()) {
        if (question.value(QStringLiteral("isSecret")).toBool()) {
            secret = new LineField(Theme::codexCard.field, OverlayStyle::metadata(), QStringLiteral("Your answer"), field);
            secret->setSecret();
            connect(secret, &LineField::textEdited, this, [this, id](const QString& text) {
                m_answers.insert(id, text);
                refresh();
            });
            column->addWidget(secret);
            m_answerControls.append(secret);
        } else {
            answer = new GrowingTextField(QStringLiteral("Your answer"), int(Theme::codexCard.field.height), field);
            answer->setFont(OverlayStyle::metadata());
            LineField::dress(*answer, Theme::codexCard.editor, QLatin1StringView("QPlainTextEdit"));
            connect(answer, &QPlainTextEdit::textChanged, this, [this, id, answer] {
                if (m_answers.value(id) != answer->toPlainText()) {
                    m_answers.insert(id, answer->toPlainText());
                    refresh();
                }
            });
            column->addWidget(answer);
            m_answerControls.append(answer);
        }
    }
    m_syncs.append([this, id, rows, answer, secret] {
        const QString current = m_answers.value(id);
        for (const auto& [label, row] : rows) {
            const bool chosen = current == label;
            row->set(chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), chosen, false);
        }
        if (answer && answer->toPlainText() != current) {
            answer->setPlainText(current);
        }
        if (secret && secret->text() != current) {
            secret->setText(current);
        }
    });
    return field;
}

void CodexRequestCard::submitQuestions()
{
    QJsonObject results;
    for (const QJsonObject& question : questions()) {
        const std::optional<QString> id = textOf(question, "id");
        const QString answer = id ? m_answers.value(*id) : QString();
        if (!id || answer.trimmed().isEmpty()) {
            m_validation = QStringLiteral("Answer each question before submitting.");
            refresh();
            return;
        }
        results.insert(*id, QJsonObject{{QStringLiteral("answers"), QJsonArray{answer}}});
    }
    send(platform::JsonWriter::write(QJsonObject{{QStringLiteral("answers"), results}}));
}

void CodexRequestCard::skipQuestions()
{
    send(platform::JsonWriter::write(QJsonObject{{QStringLiteral("answers"), QJsonObject()}}));
}
