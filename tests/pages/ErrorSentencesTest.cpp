#include "pages/HerdrCatalogueView.h"
#include "pages/HerdrSetupView.h"
#include "pages/MachineRow.h"
#include "pages/MachinesPage.h"
#include "ui/TextLabel.h"

#include "MachinesWorld.h"

#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;

namespace {

// Words far longer than any label shows, as a peer's error can quote.
QString longWords()
{
    QString text;
    while (text.size() < 50'000) {
        text += QStringLiteral("no route to host ");
    }
    return text;
}

QString unisolated(QString shown) { return shown.remove(QChar(0x2068)).remove(QChar(0x2069)); }

// The label among `view`'s that shows `sentence`'s start.
QLabel* labelStarting(const QWidget& view, const QString& sentence)
{
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (unisolated(label->text()).startsWith(sentence.left(40))) {
            return label;
        }
    }
    return nullptr;
}

} // namespace

// An error sentence quoting a peer's words, whatever their length, lays out on its wrapped label only what
// a few lines hold, cut with "…"; the whole, capped, is the label's accessible name.
TEST(ErrorSentences, WrappedLabelsLayOutTheirStart)
{
    const QString words = longWords();
    MachinesWorld w;
    w.herdr.fake.setScenario({
        {"machine list --json",
         sequence({QJsonObject{{"stdout", QJsonArray{machine("m1")}}}, QJsonObject{{"error", words}}})},
        {"--machine m1 agent list", QJsonObject{{"error", words}}},
        {"machine disable m1", QJsonObject{{"error", words}}},
    });
    w.firstCycle();
    HerdrCatalogueView catalogue(w.hub(), [] {}, [](const QUrl&) { return true; });
    MachinesPage page(w.model(), 400, [] {});
    QSignalSpy finished(&page, &MachinesPage::commandFinished);
    page.menu("m1")->actions().value(2)->trigger();  // Pause
    ASSERT_TRUE(finished.wait(60'000));
    const QString setupMessage = QStringLiteral("Couldn't connect: ") + words;
    HerdrSetupView setup(w.hub(), 400, [] {}, {}, setupMessage, {});
    const QString machineError = w.saved().machineErrors().value("m1");
    ASSERT_TRUE(machineError.contains(words.left(100))) << machineError.left(200).toStdString();
    w.saved().refreshMachines();
    ASSERT_TRUE(waitUntil([&] { return w.cycles.count() >= 2; }));
    w.world.clock.advance(SkelbruneModel::hubThrottle);
    const QString listError = w.saved().machineListError().value_or(QString());
    ASSERT_TRUE(listError.contains(words.left(100))) << listError.left(200).toStdString();
    ASSERT_TRUE(page.notice().has_value());

    const struct {
        const char* name;
        const QLabel* label;
        QString sentence;
    } cases[] = {
        {"setup panel message", labelStarting(setup, setupMessage), setupMessage},
        {"catalogue list error", catalogue.machineListErrorLabel(), listError},
        {"catalogue machine error", labelStarting(*catalogue.machineCard("m1"), machineError), machineError},
        {"machines list error", page.listErrorLabel(), listError},
        {"machines notice", labelStarting(page, *page.notice()), *page.notice()},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.label, nullptr) << c.name;
        const QString shown = unisolated(c.label->text());
        EXPECT_LE(shown.size(), TextLabel::outsideLimit(TextLabel::sentenceLines) + 1) << c.name;
        // Compared whole, but not printed: a failure would print megabytes.
        EXPECT_TRUE(shown == c.sentence.left(shown.size() - 1) + QChar(0x2026)) << c.name;
        EXPECT_TRUE(c.label->accessibleName() == c.sentence.left(TextLabel::describedLimit) + QChar(0x2026)) << c.name;
    }
}

// A machines row is as tall as the detail it draws: measured on the same shown text, not on what came.
TEST(ErrorSentences, AMachineRowIsAsTallAsItsShownDetail)
{
    const auto height = [](const QString& detail) {
        MachineRow row(MachineRowData{QStringLiteral("server.rack"), QStringLiteral("Box"), detail,
                                      QStringLiteral("Offline"), {}, 0, true});
        return row.heightForWidth(400);
    };
    const QString plain = QStringLiteral("Permission denied (publickey).");
    EXPECT_EQ(height(QString(80, QChar(0x01)) + plain), height(plain));
}
