// Claude Code's hook input as the hook client passes it on (line breaks removed, one line feed added), read
// by the permission server as a request line, and every answer's hook output built from it.
#include "FuzzInput.h"

#include "model/ClaudePermissionAnswer.h"
#include "model/ClaudePermissionRequest.h"
#include "platform/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray line = fuzzBytes(data, size);
    line.removeIf([](char byte) { return byte == '\r' || byte == '\n'; });
    line.append('\n');
    const auto request = ClaudePermissionRequest::parse(line);
    if (!request) {
        return 0;
    }
    QHash<QString, QStringList> answers;
    for (const auto& question : request->questions) {
        if (!question.options.isEmpty()) {
            answers.insert(question.question, {question.options.first().label});
        }
    }
    for (const ClaudePermissionAnswer& answer :
         {ClaudePermissionAnswer::deny(), ClaudePermissionAnswer::deny(QStringLiteral("No.")),
          ClaudePermissionAnswer::chosen(answers), ClaudePermissionAnswer::allow(),
          ClaudePermissionAnswer::allowAlways()}) {
        // The decision goes back as one line: it must hold no line feed.
        FUZZ_CHECK(!platform::JsonWriter::write(answer.output(*request)).contains('\n'));
    }
    return 0;
}
