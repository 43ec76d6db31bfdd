#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// A provider's icon in a square: the Claude Code mascot, the provider's desktop application icon when
// one is installed, else a letter tile of the provider's name.
class AgentProviderIcon final : public QWidget {
    Q_OBJECT
public:
    enum class Form { mascot, image, tile };

    // Which form `provider` (an agent's provider text or a catalogue id) takes; looks icons up.
    [[nodiscard]] static Form form(const QString& provider);
    // The tile's name: the catalogue's name of `provider`, else the provider text, made plain.
    [[nodiscard]] static QString tileName(const QString& provider);
    // Its letter: the name's first character in upper case; empty for an empty name.
    [[nodiscard]] static QString tileLetter(const QString& provider);

    // Paints the icon of `provider` in the square `frame`.
    static void paint(QPainter& painter, const QRectF& frame, const QString& provider);

    AgentProviderIcon(const QString& provider, double size, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_provider;
    double m_size;
};
