#pragma once

#include "ui/DarkPicker.h"

#include <QWidget>

class CodexModelState;
class CodexDailyButton;
class QComboBox;

// The Model tab: model and reasoning-effort pickers and "Apply to this conversation". Keeps no state:
// reads and drives its tab's state.
class CodexModelView final : public QWidget {
    Q_OBJECT
public:
    explicit CodexModelView(CodexModelState& state, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* modelPicker() const { return &m_model->box(); }
    [[nodiscard]] QComboBox* effortPicker() const { return &m_effort->box(); }
    // Brings the pickers and the button up to the state.
    void sync();

private:
    CodexModelState& m_state;
    DarkPicker* m_model;
    DarkPicker* m_effort;
    CodexDailyButton* m_apply;
};
