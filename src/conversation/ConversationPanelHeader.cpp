/*
 * Records and publishes the compact flag before asking for the resize.
 */
#include "conversation/ConversationPanel.h"

void ConversationPanel::setCompact(bool compact)
{
    update([compact](ViewState& state) { state.compact = compact; });
    m_resize(compact);
}
