/*
 * Builds the answer section for connected-app input: a link step when the params hold an
 * acceptable address, otherwise a form with one box per property, or a warning paragraph when
 * neither fits. Form boxes are built later by callbacks given to m_fields, and m_answers holds
 * their text by property key, so a box built late still shows the stored answer. Controls write to
 * m_answers, and each box's sync copies the stored answer back and enables or disables the
 * control. Submitting passes the stored text through CodexForm::values, and only a successful
 * result reaches send.
 */
#include "cards/CodexRequestCard.h"

#include "cards/CardTheme.h"
#include "cards/CodexFieldEntry.h"
#include "cards/CodexForm.h"
#include "platform/JsonWriter.h"
#include "platform/OutsideText.h"
#include "ui/DarkPicker.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/ScrolledStack.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace {

// Format characters include direction overrides such as U+202E and zero-width ones such as U+200B.
// They are invisible but can make an address read differently from the one that opens.
bool hasFormatOrControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

// A picker's items: what it shows (outside text prepared) and the answer each one stands for. Nothing when the field has none.
std::optional<QList<QPair<QString, QString>>> pickerItems(const QJsonObject& field)
{
    // The first item stands for an empty answer, so choosing it again replaces an earlier choice
    // with empty text.
    const QString choose = QStringLiteral("Choose…");
    if (field.value(QStringLiteral("type")).toString() == QLatin1String("boolean")) {
        return QList<QPair<QString, QString>>{{choose, {}}, {QStringLiteral("Yes"), QStringLiteral("true")},
                                              {QStringLiteral("No"), QStringLiteral("false")}};
    }
    const QJsonValue list = field.value(QStringLiteral("enum"));
    if (list.isArray() && std::all_of(list.toArray().begin(), list.toArray().end(), [](const QJsonValue& v) { return v.isString(); })) {
        QList<QPair<QString, QString>> items{{choose, {}}};
        for (const QJsonValue& entry : list.toArray()) {
            // Only the shown half is prepared for display. The answer keeps the raw text, so it
            // still equals the enum entry it came from.
            items.append({TextLabel::outsideLine(entry.toString()), entry.toString()});
        }
        return items;
    }
    const QJsonValue oneOf = field.value(QStringLiteral("oneOf"));
    // An option qualifies only when all its members are strings: {"const": "a", "rank": 1} does
    // not, because of the number.
    const auto textObject = [](const QJsonValue& entry) {
        const QJsonObject object = entry.toObject();
        return entry.isObject() && std::all_of(object.begin(), object.end(), [](const auto& v) { return v.isString(); });
    };
    if (oneOf.isArray() && std::all_of(oneOf.toArray().begin(), oneOf.toArray().end(), textObject)) {
        QList<QPair<QString, QString>> items{{choose, {}}};
        for (const QJsonValue& entry : oneOf.toArray()) {
            const QJsonObject option = entry.toObject();
            const QString constant = option.value(QStringLiteral("const")).toString();
            // {"const": "eu", "title": "Europe"} shows Europe and answers eu; without a text
            // title, eu is shown as well.
            items.append({TextLabel::outsideLine(option.value(QStringLiteral("title")).toString(constant)), constant});
        }
        return items;
    }
    // With no items, formField falls back to a typed answer.
    return std::nullopt;
}

// A field's height before it is built: its title, its description wrapped at the width, its control.
int estimatedField(const QJsonObject& field, int width)
{
    // Text that is missing or not a string takes no height, not even the spacing. The average
    // character width turns pixels into characters per line: 400 px at 8 px each gives 50. The
    // lower bound of 1 avoids dividing by zero.
    const auto linesOf = [width](const QJsonValue& text, const QFont& font) {
        if (!text.isString()) {
            return 0;
        }
        const QFontMetrics metrics(font);
        const int lines = ScrolledStack::wrappedLines(text.toString(), double(width) / std::max(1, metrics.averageCharWidth()));
        return lines * metrics.lineSpacing() + int(Theme::codexCard.labelSpacing);
    };
    // A field without a title still shows its key, so at least one label line is counted. With a
    // line of 16, a spacing of 4 and a control of 30, a two-line title without description gives
    // 36 + 0 + 4 + 30 = 70.
    return std::max(linesOf(field.value(QStringLiteral("title")), OverlayStyle::label()), QFontMetrics(OverlayStyle::label()).lineSpacing())
        + linesOf(field.value(QStringLiteral("description")), OverlayStyle::caption()) + int(Theme::codexCard.labelSpacing)
        + int(Theme::codexCard.field.height);
}

} // namespace

void CodexRequestCard::syncFields(bool open)
{
    // Only a form or a question section creates the stack; on other cards there is nothing to
    // sync.
    if (!m_fields) {
        return;
    }
    // Boxes not built yet need no call here: formField and questionField sync each new box with
    // canAnswer() before returning it.
    for (QWidget* built : m_fields->built()) {
        if (auto* box = dynamic_cast<CodexFieldEntry::Box*>(built)) {
            box->sync(open);
        }
    }
}

std::optional<QUrl> CodexRequestCard::secureStepURL(const QJsonObject& params)
{
    const QJsonValue mode = params.value(QStringLiteral("mode"));
    const QJsonValue address = params.value(QStringLiteral("url"));
    if (!mode.isString() || mode.toString() != QLatin1String("url") || !address.isString()) {
        return std::nullopt;
    }
    const QString text = address.toString();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty() ||
        hasFormatOrControl(text)) {
        return std::nullopt;
    }
    return url;
}

QWidget* CodexRequestCard::elicitation()
{
    const QJsonObject values = params();
    // The secure step is tried first. A "url" mode whose address is refused matches no form mode
    // below and ends at the warning paragraph.
    if (const std::optional<QUrl> url = secureStepURL(values)) {
        return secureStep(*url);
    }
    const QString mode = values.value(QStringLiteral("mode")).toString();
    const bool formMode = mode == QLatin1String("form") || mode == QLatin1String("openai/form") || mode == QLatin1String("openaiForm");
    const QJsonValue type = form().value(QStringLiteral("type"));
    if (!formMode || !type.isString() || type.toString() != QLatin1String("object")) {
        return TextLabel::paragraph(QStringLiteral(
                                        "This app requests a secure verification step or a form this connector cannot "
                                        "render yet. You can decline or cancel here."),
                                    OverlayStyle::metadata(), Theme::codexCard.warning.color());
    }
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.spacing));
    const QHash<QString, QJsonObject> fields = properties();
    // QHash has no dependable order and it can differ between runs; the map sorts by key, so the
    // fields keep the same order each time.
    const std::map<QString, QJsonObject> sorted(fields.keyValueBegin(), fields.keyValueEnd());
    m_fields = new ScrolledStack(int(Theme::codexCard.spacing), ScrolledStack::Follow::view, section);
    std::vector<ScrolledStack::Keyed> entries;
    entries.reserve(sorted.size());
    for (const auto& [key, field] : sorted) {
        // Both callbacks run after this loop has ended, so they hold their own copies of the key
        // and field.
        entries.push_back({key, std::make_unique<CodexFieldEntry>([this, key = key, field = field] { return formField(key, field); },
                                                                  [field = field](int width) { return estimatedField(field, width); })});
    }
    m_fields->setEntries(std::move(entries));
    column->addWidget(m_fields);
    auto* submit = new QPushButton(QStringLiteral("Submit form"), section);
    connect(submit, &QPushButton::clicked, this, &CodexRequestCard::submitForm);
    column->addWidget(submit, 0, Qt::AlignLeft);
    m_answerControls.append(submit);
    return section;
}

CodexFieldEntry::Box* CodexRequestCard::formField(const QString& key, const QJsonObject& field)
{
    auto* box = new CodexFieldEntry::Box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.labelSpacing));
    const QJsonValue title = field.value(QStringLiteral("title"));
    column->addWidget(wrapped(OutsideText::selectableLine(title.isString() ? title.toString() : key),
                              OverlayStyle::label(), Theme::codexCard.text));
    if (field.value(QStringLiteral("description")).isString()) {
        column->addWidget(wrapped(field.value(QStringLiteral("description")).toString(), OverlayStyle::caption(),
                                  Theme::codexCard.secondary));
    }
    if (const auto items = pickerItems(field)) {
        auto* picker = new DarkPicker(OverlayStyle::metadata(), box, Theme::codexCard.picker);
        picker->setAccessibleName(QStringLiteral("Choose"));
        for (const auto& [shown, value] : *items) {
            picker->addItem(shown, value);
        }
        // The item's data is stored, not its shown text, because the data is the answer to submit.
        connect(picker, &DarkPicker::activated, this, [this, key, picker](int index) {
            m_answers.insert(key, picker->itemData(index).toString());
            refresh();
        });
        box->sync = [this, key, picker](bool open) {
            // An answer that matches no item gives -1, which the lower bound turns into 0, the
            // "Choose…" item.
            const int index = std::max(0, picker->findData(m_answers.value(key)));
            if (picker->currentIndex() != index) {
                picker->setCurrentIndex(index);
            }
            picker->setEnabled(open);
        };
        column->addWidget(picker, 0, Qt::AlignLeft);
        box->sync(canAnswer());
        return box;
    }
    // The hint is the only difference for an array: its text is stored as typed, like other
    // answers, and is first interpreted when the form is submitted.
    auto* answer = new LineField(Theme::codexCard.field, OverlayStyle::metadata(),
                                 field.value(QStringLiteral("type")).toString() == QLatin1String("array")
                                     ? QStringLiteral("JSON list, e.g. [\"first\", \"second\"]")
                                     : QStringLiteral("Your answer"),
                                 box);
    connect(answer, &LineField::textEdited, this, [this, key](const QString& text) { m_answers.insert(key, text); });
    box->sync = [this, key, answer](bool open) {
        // The text is set only when it differs, so a sync does not rewrite a field that already
        // shows the stored answer.
        if (answer->text() != m_answers.value(key)) {
            answer->setText(m_answers.value(key));
        }
        answer->setEnabled(open);
    };
    column->addWidget(answer);
    box->sync(canAnswer());
    return box;
}

QWidget* CodexRequestCard::secureStep(const QUrl& url)
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::codexCard.spacing));
    // The encoded form shows the address without ambiguity: non-ASCII letters in the host appear
    // as Punycode (xn--…) and those in the path as percent codes, so look-alike letters stand out.
    const QString shown = QString::fromUtf8(url.toEncoded());
    column->addWidget(wrapped(shown, OverlayStyle::caption(), Theme::codexCard.text));
    auto* open = new QPushButton(QStringLiteral("Open secure step"), section);
    connect(open, &QPushButton::clicked, this, &CodexRequestCard::openSecureStep);
    m_completeStep = new QPushButton(QStringLiteral("I’ve completed this step"), section);
    connect(m_completeStep, &QPushButton::clicked, this, &CodexRequestCard::completeSecureStep);
    column->addWidget(open, 0, Qt::AlignLeft);
    column->addWidget(m_completeStep, 0, Qt::AlignLeft);
    // Only the open button joins the shared list; the completion button is reached through
    // m_completeStep instead, so the two can be enabled separately.
    m_answerControls.append(open);
    return section;
}

void CodexRequestCard::openSecureStep()
{
    // The address is read and checked again at the click, so the opener receives only one that
    // passes secureStepURL. Opening sends no answer; that takes the completion button.
    if (const std::optional<QUrl> url = secureStepURL(params())) {
        m_opener(*url);
    }
    m_openedURL = true;
    refresh();
}

void CodexRequestCard::completeSecureStep()
{
    // Accepting a secure step carries no form data, so content is an explicit null rather than a
    // missing member.
    send(platform::JsonWriter::write(QJsonObject{{QStringLiteral("_meta"), QJsonValue::Null},
                                                 {QStringLiteral("action"), QStringLiteral("accept")},
                                                 {QStringLiteral("content"), QJsonValue::Null}}));
}

void CodexRequestCard::submitForm()
{
    // On failure the error becomes the validation text and nothing is sent. The answers stay in
    // m_answers, so the user can correct them and submit again.
    const Result<QJsonObject> content = CodexForm::values(form(), m_answers);
    if (!content) {
        m_validation = content.error();
        refresh();
        return;
    }
    send(platform::JsonWriter::write(QJsonObject{{QStringLiteral("_meta"), QJsonValue::Null},
                                                 {QStringLiteral("action"), QStringLiteral("accept")},
                                                 {QStringLiteral("content"), content.value()}}));
}
