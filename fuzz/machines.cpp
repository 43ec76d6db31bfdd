// Herdr's saved machines: the machine list, a machine's metadata cache file and the integration status.
#include "FuzzInput.h"

#include "model/HerdrIntegration.h"
#include "model/HerdrMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    // Input that does not parse is fine. The rules below bind only a list that was accepted.
    if (const auto machines = HerdrMachine::parse(bytes)) {
        for (const HerdrMachine& machine : *machines) {
            // An id with a leading dash would look like an option on a command line.
            FUZZ_CHECK(!machine.id.startsWith(u'-') && !machine.label.isEmpty());
        }
    }
    HerdrMachine machine;
    machine.id = QStringLiteral("box");
    machine.label = QStringLiteral("Box");
    machine.target = QStringLiteral("user@box");
    machine.session = QStringLiteral("main");
    (void)machine.metadata(bytes);
    if (const auto integrations = HerdrIntegration::parse(bytes)) {
        for (const HerdrIntegration& integration : *integrations) {
            // Each accepted row has to name one of the known targets, so an unknown id must not
            // come through.
            FUZZ_CHECK(HerdrIntegration::targets().contains(integration.id));
        }
    }
    return 0;
}
