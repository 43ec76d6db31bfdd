#pragma once

#include "model/AgentTranscriptMessage.h"
#include "ui/ScrolledStack.h"

// The conversation's entries stacked top to bottom with the area's gap: a message row, tool line or
// activity entry per kept message, then the trailer (the typing bubble) when there is one. Inside a
// scroll view only the entries in or near the view are built and laid out (ScrolledStack); at the bottom
// of its scroll view the view goes with the conversation's end.
class TranscriptStack final : public ScrolledStack {
    Q_OBJECT
public:
    struct Item {
        QString key;
        AgentTranscriptMessage message;
    };

    explicit TranscriptStack(QWidget* parent = nullptr);

    // Replaces the list. An entry whose key and kind stay keeps its widget and heights; a message row
    // also needs the same id, text and time, tool lines and activity entries take the new message.
    void setItems(const QList<Item>& items);
};
