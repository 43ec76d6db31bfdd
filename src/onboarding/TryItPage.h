#pragma once

#include "platform/Clock.h"
#include "ui/Transition.h"
#include "ui/FrameTicker.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CentredLines;
class EdgeDemo;
class FoundArt;
class NudgeHint;
class OnboardingButton;
class OnboardingPlacement;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class SwapLook;
class SkelbruneModel;

// The tour's last step: moves the tour window beside the notch, makes the notch pulse and plays the edge
// demo until the agents panel is seen; then "You found them." and the tour ends 1.6 s later. "Skip for
// now" ends it at once. The delayed end belongs to this page: once the page is gone it does nothing.
class TryItPage final : public QWidget {
    Q_OBJECT
public:
    TryItPage(SkelbruneModel& model, OnboardingPlacement& placement, std::function<void()> finish,
              QWidget* parent = nullptr);
    ~TryItPage() override;

    [[nodiscard]] bool found() const { return m_found; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString explanation() const;
    // The demo while searching; null once found.
    [[nodiscard]] EdgeDemo* demo() const;
    [[nodiscard]] OnboardingButton* skipButton() const { return m_skip; }
    // Points the hint's arrow is moved right now; whether it is swinging.
    [[nodiscard]] double nudge() const;
    [[nodiscard]] bool isNudging() const;
    // The found art's scale and opacity now: it grows from 0.8 as it fades in.
    [[nodiscard]] double artScale() const;
    [[nodiscard]] double artOpacity() const;
    // Where the title and the explanation are drawn now, in the page's coordinates: their place in the
    // column, or on their way to it as the found state springs in.
    [[nodiscard]] QRectF titleShown() const;
    [[nodiscard]] QRectF explanationShown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFound();
    void skip();
    void clearHighlight();

    QPointer<SkelbruneModel> m_model;
    OnboardingPlacement& m_placement;
    std::function<void()> m_finish;
    QWidget* m_stage;
    EdgeDemo* m_demo;
    FoundArt* m_foundArt;
    QLabel* m_title;
    CentredLines* m_explanation;
    NudgeHint* m_hint;
    QSpacerItem* m_hintSpace = nullptr;  // above the hint, gone with it
    QVBoxLayout* m_column = nullptr;     // the scrolling block above "Skip for now"
    OnboardingButton* m_skip;
    Transition m_swap;
    QPointer<SwapLook> m_artLook;
    QPointer<SwapLook> m_titleLook;
    QPointer<SwapLook> m_explanationLook;
    bool m_found = false;
    bool m_started = false;
};
