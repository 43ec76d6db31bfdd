// The window state the frame changes.
#include "conversation/ConversationPanel.h"

void ConversationPanel::setCompact(bool compact)
{
    if (m_state.compact == compact) {
        return;
    }
    update([&](ViewState& state) { state.compact = compact; });
    m_resize(compact);
}
