#pragma once

#include "platform/UrlOpener.h"

#include <QUrl>
#include <QWidget>

class PanelTextButton;
class QLabel;

// A link to a web page, and under it, once no browser took the page, the sentence that says so: a click
// that opens nothing is answered where the user clicked, not only in the log. The sentence goes again when
// a later click opens the page.
class OpenLink final : public QWidget {
    Q_OBJECT
public:
    OpenLink(const QString& title, const QFont& font, const QColor& colour, QUrl page, platform::UrlOpener opener,
             QWidget* parent = nullptr);

    [[nodiscard]] PanelTextButton* button() const { return m_button; }
    [[nodiscard]] QLabel* failure() const { return m_failure; }

private:
    void open();

    QUrl m_page;
    platform::UrlOpener m_opener;
    PanelTextButton* m_button;
    QLabel* m_failure;
};
