#pragma once

// Shared by fake-ps and fake-osascript: every call is logged, every answer comes from a scenario file.
//
// Scenario (JSON): {"rules": [{"argument": 3, "equals": "42", "output": "1 zsh", "exit": 0}, ...]}.
// The first rule whose argument (0 = the first after the program name) equals its text wins; a rule
// without "argument" always matches. No matching rule: no output, exit status 1.
// Log: one compact JSON array of the arguments per call, appended.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace FakeScriptedProgram {

inline void logCall(const QString& logPath, const QStringList& arguments)
{
    QFile log(logPath);
    if (logPath.isEmpty() || !log.open(QIODevice::Append)) {
        return;
    }
    log.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
}

inline QJsonObject rule(const QString& scenarioPath, const QStringList& arguments)
{
    QFile file(scenarioPath);
    if (scenarioPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).object().value("rules").toArray()) {
        const QJsonObject candidate = value.toObject();
        if (!candidate.contains("argument")) {
            return candidate;
        }
        const int index = candidate.value("argument").toInt();
        if (index >= 0 && index < arguments.size() && arguments.at(index) == candidate.value("equals").toString()) {
            return candidate;
        }
    }
    return {};
}

inline int answer(const char* scenarioVariable, const char* logVariable, int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromUtf8(argv[i]);
    }
    logCall(qEnvironmentVariable(logVariable), arguments);
    const QJsonObject found = rule(qEnvironmentVariable(scenarioVariable), arguments);
    if (found.isEmpty()) {
        return 1;
    }
    const QByteArray output = found.value("output").toString().toUtf8();
    std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stdout);
    std::fflush(stdout);
    return found.value("exit").toInt();
}

} // namespace FakeScriptedProgram
