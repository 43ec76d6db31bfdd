#pragma once

#include "platform/FileChooser.h"

#include <QList>
#include <QStringList>

#include <optional>

// A chooser that answers every request at once with `answer` (nothing: the user cancelled) and keeps the
// requests it was asked.
class AnsweringChooser final : public platform::FileChooser {
public:
    explicit AnsweringChooser(std::optional<QStringList> answer = std::nullopt) : answer(std::move(answer)) {}

    QCoro::Task<std::optional<QString>> chooseFile(Request request) override
    {
        requests.append(request);
        if (!answer || answer->isEmpty()) {
            co_return std::nullopt;
        }
        co_return answer->first();
    }

    QCoro::Task<std::optional<QStringList>> chooseSeveral(Request request) override
    {
        requests.append(request);
        co_return answer;
    }

    std::optional<QStringList> answer;
    QList<Request> requests;
};
