#pragma once

#include "bridges/CodexRequestControllerInterface.h"
#include "cards/CodexFieldEntry.h"
#include "model/CodexRequest.h"
#include "platform/UrlOpener.h"
#include "ui/Theme.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// One pending request of a live Codex conversation: its details, its answer buttons and, for questions
// and connected-app input, its answer section. What the user typed or picked lives as long as the card;
// every answer goes to the controller as one JSON result.
class CodexRequestCard final : public QWidget {
    Q_OBJECT
public:
    CodexRequestCard(CodexRequestControllerInterface& controller, CodexRequest request, platform::UrlOpener opener,
                     QWidget* parent = nullptr);

    [[nodiscard]] const CodexRequest& request() const { return m_request; }

    // The value pretty-printed with sorted keys, a bare scalar allowed; empty when it cannot be written.
    [[nodiscard]] static QString displayJSON(const QJsonValue& value);
    // Decision buttons stack in a column with more than three choices or a title over 24 characters.
    [[nodiscard]] static bool choicesInRow(const QList<CodexRequest::Choice>& choices);
    // The secure step's address, when it may be offered: http or https in any case, strictly parsed,
    // with a host and without control or format characters.
    [[nodiscard]] static std::optional<QUrl> secureStepURL(const QJsonObject& params);

    [[nodiscard]] QList<QPushButton*> decisionButtons() const { return m_decisions; }
    [[nodiscard]] bool decisionsInRow() const { return m_decisionsInRow; }
    [[nodiscard]] QLabel& sentLine() const { return *m_sentLine; }
    [[nodiscard]] QLabel& errorLine() const { return *m_errorLine; }
    [[nodiscard]] const std::optional<QString>& validation() const { return m_validation; }
    [[nodiscard]] QHash<QString, QString>& answers() { return m_answers; }

    // The question section's submit and skip; the form's submit and the secure step's two buttons.
    void submitQuestions();
    void skipQuestions();
    void submitForm();
    void openSecureStep();
    void completeSecureStep();

    // A row of outside text that wraps anywhere, so it stays inside the card and can be read and selected whole.
    [[nodiscard]] static QWidget* wrapped(const QString& raw, const QFont& font, const Theme::Rgba& color);

private:
    [[nodiscard]] const QJsonObject& params() const;
    [[nodiscard]] QList<QJsonObject> questions() const;
    [[nodiscard]] QJsonObject form() const;
    [[nodiscard]] QHash<QString, QJsonObject> properties() const;
    [[nodiscard]] std::optional<QJsonObject> item() const;
    [[nodiscard]] bool isSent() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool canAnswer() const { return !isSent() && isConnected(); }

    void build();
    void addDetailRows(QVBoxLayout& column);
    QWidget* decisionRow();
    QWidget* questionSection();
    CodexFieldEntry::Box* questionField(const QString& id, const QJsonObject& question);
    QWidget* elicitation();
    CodexFieldEntry::Box* formField(const QString& key, const QJsonObject& field);
    // Brings the built fields (a form's or the questions') in line with the answers.
    void syncFields(bool open);
    QWidget* secureStep(const QUrl& url);
    void send(const QByteArray& result);
    void refresh();

    CodexRequestControllerInterface& m_controller;
    CodexRequest m_request;
    platform::UrlOpener m_opener;
    // The request's params, read once: questions may run to megabytes.
    QJsonObject m_params;
    QHash<QString, QString> m_answers;
    std::optional<QString> m_validation;
    bool m_openedURL = false;
    std::optional<QByteArray> m_shownItem;

    QList<QPushButton*> m_decisions;
    bool m_decisionsInRow = true;
    QList<QWidget*> m_answerControls;  // the section's buttons, disabled once sent
    QPushButton* m_completeStep = nullptr;
    QLabel* m_sentLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_body = nullptr;
    // A form's fields or the questions, built as they come into view: a request may carry any number.
    ScrolledStack* m_fields = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
