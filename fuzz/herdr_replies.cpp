// Herdr's replies: the envelope, session list, pane text and agent list.
#include "FuzzInput.h"

#include "model/HerdrProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply = fuzzBytes(data, size);
    (void)HerdrProtocol::result(reply);
    if (const auto sessions = HerdrProtocol::sessions(reply)) {
        // removeDuplicates changes the list it is called on, so it works on a copy. It returns how
        // many entries it took out, and 0 means that each session was listed once.
        FUZZ_CHECK(QStringList(*sessions).removeDuplicates() == 0);
    }
    (void)HerdrProtocol::output(reply);
    (void)HerdrProtocol::agents(reply, QStringLiteral("main"), std::nullopt);
    // The same bytes are read again as the reply of a saved machine.
    HerdrMachine machine;
    machine.id = QStringLiteral("box");
    machine.label = QStringLiteral("Box");
    machine.target = QStringLiteral("user@box");
    machine.session = QStringLiteral("main");
    machine.enabled = true;
    (void)HerdrProtocol::agents(reply, QStringLiteral("main"), machine);
    return 0;
}
