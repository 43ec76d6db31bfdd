#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class LocalSky;
class OnboardingButton;
class FadingLine;

// The tour's first page: the morphing mascot, the greeting, what Skelbrune does, how long the tour
// takes, the sky's sentence and "Get started". Return anywhere on the page starts the tour.
class WelcomePage final : public QWidget {
    Q_OBJECT
public:
    WelcomePage(LocalSky& sky, std::function<void()> next, QWidget* parent = nullptr);

    [[nodiscard]] OnboardingButton* button() const { return m_button; }
    // The sky line as shown (the newest text while it cross-fades).
    [[nodiscard]] QString skyLine() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<LocalSky> m_sky;
    std::function<void()> m_next;
    OnboardingButton* m_button;
    FadingLine* m_skyLine;
};
