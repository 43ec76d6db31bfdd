/*
 * Checks how images and files become attachments: screenshots saved to the attachments folder,
 * URLs taken from pasted or dropped data, the text that refers to them, and Ctrl+V in a text
 * field. Where a file's name or age matters, a ManualClock fixes the time. Several tests take a
 * missing attachments folder as proof that nothing was written, so they depend on starting without
 * one.
 */
#include "conversation/Attachments.h"
#include "conversation/ConversationPanel.h"

#include "hub/HerdrClient.h"
#include "support/AgentRows.h"
#include "support/HubSources.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// An opaque image of 8 by 6 pixels: the unequal sides let a test that reads the file back notice
// swapped or changed dimensions.
QImage sample()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Sets the modification date of a file or folder.
void age(const QString& path, const QDateTime& modified)
{
    const timespec when{modified.toSecsSinceEpoch(), 0};
    const timespec times[2]{when, when};
    // Sets the access and the modification time alike, in whole seconds. A failed ASSERT leaves
    // only this helper, so the calling test goes on after the failure is recorded.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// Hidden entries are listed too, so a dot file left behind by pruning shows up in a comparison.
QStringList folderItems() { return QDir(Attachments::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

} // namespace

TEST(Attachments, SavesAScreenshotAndPrunesWhatIsAWeekOld)
{
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));
    const QDateTime now = clock.now();
    const QString dir = Attachments::folder();
    EXPECT_TRUE(dir.endsWith("/.local/share/Skelbrune/Attachments") || dir.endsWith("/Skelbrune/Attachments"));
    const QString old = TestEnvironment::writeFile(dir + "/old.png", "x");
    const QString kept = TestEnvironment::writeFile(dir + "/kept.png", "x");
    const QString hidden = TestEnvironment::writeFile(dir + "/.hidden", "x");
    const QString inner = TestEnvironment::writeFile(dir + "/folder/inner.txt", "x");
    // A week is 7 * 86400 = 604800 seconds, so this file is one second past the limit.
    age(old, now.addSecs(-604801));
    // Six days and 23 hours, one hour short of a week, so this file has to survive.
    age(kept, now.addSecs(-(6 * 86400 + 23 * 3600)));
    age(hidden, now.addDays(-30));
    age(inner, now.addDays(-30));
    // The folder's date comes after its file was written, because creating an entry renews the
    // date of the folder that holds it.
    age(dir + "/folder", now.addDays(-30));

    // Saving also prunes: this one call has to write the new file and remove the old ones.
    const auto saved = Attachments::save(sample());
    ASSERT_TRUE(saved);
    const QString name = QFileInfo(saved->toLocalFile()).fileName();
    // The name carries the fixed clock's time, with dots in place of colons, then four uppercase
    // hex digits that differ from save to save.
    EXPECT_TRUE(QRegularExpression("^Screenshot 2026-03-14T09\\.26\\.53 [0-9A-F]{4}\\.png$").match(name).hasMatch())
        << name.toStdString();
    EXPECT_EQ(QImage(saved->toLocalFile()).size(), QSize(8, 6));
    QStringList items = folderItems();
    items.sort();
    // The hidden file and the folder with its content are gone as well. The uppercase S sorts
    // before the lowercase k, so the screenshot comes first.
    EXPECT_EQ(items, (QStringList{name, "kept.png"}));
}

// A null image gives no URL, and the folder is not even created: a failed encoding must be noticed
// before the disk is touched.
TEST(Attachments, AnImageThatCannotBeEncodedTouchesNothing)
{
    EXPECT_EQ(Attachments::save(QImage()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(Attachments::folder()));
}

// Two saves in one second whose random digits coincide must not overwrite the first screenshot: with
// every name of this second taken, the save gives up and every earlier file is left as it was.
TEST(Attachments, ASaveNeverOverwritesAnEarlierScreenshot)
{
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));
    ASSERT_TRUE(QDir().mkpath(Attachments::folder()));
    for (int digits = 0; digits < 0x10000; ++digits) {
        // Pads to four digits as the saved names do: 255 becomes "ff", then "00ff", then "00FF".
        // The loop takes all 65536 names of this second.
        const QString hex = QString::number(digits, 16).rightJustified(4, QLatin1Char('0')).toUpper();
        QFile file(Attachments::folder() + "/Screenshot 2026-03-14T09.26.53 " + hex + ".png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(Attachments::save(sample()), std::nullopt);
    const auto items = QDir(Attachments::folder()).entryInfoList(QDir::Files);
    EXPECT_EQ(items.size(), 0x10000);
    // The files were created empty, so one with any content would be a screenshot written over an
    // earlier file.
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), [](const QFileInfo& item) { return item.size() == 0; }));
}

TEST(Attachments, PastedFilesAndImages)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/b.txt"), QUrl::fromLocalFile("/tmp/a.png")});
    // With both file URLs and image data present, the files win: they come back in their given
    // order, b before a, and no screenshot is saved.
    files.setImageData(sample());
    EXPECT_EQ(Attachments::fromMimeData(&files), (QList<QUrl>{QUrl::fromLocalFile("/tmp/b.txt"), QUrl::fromLocalFile("/tmp/a.png")}));
    EXPECT_FALSE(QFileInfo::exists(Attachments::folder()));

    QMimeData nothing;
    nothing.setHtml("<b>x</b>");
    EXPECT_TRUE(Attachments::fromMimeData(&nothing).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Attachments::folder()));

    QMimeData image;
    // A web address is not a local file, so it does not count as a pasted file and the image data
    // is saved instead.
    image.setUrls({QUrl("https://example.invalid/a.png")});
    image.setImageData(sample());
    const QList<QUrl> saved = Attachments::fromMimeData(&image);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.first().toLocalFile().startsWith(Attachments::folder() + "/Screenshot "));
}

TEST(Attachments, DroppedItemsCallBackOncePerFile)
{
    QObject context;
    QList<QList<QUrl>> calls;
    const auto record = [&](const QList<QUrl>& urls) { calls << urls; };
    QMimeData three;
    // The web address is skipped, which leaves three calls with one URL each, in the order of the
    // drop.
    three.setUrls({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b c"), QUrl("https://x.invalid/"), QUrl::fromLocalFile("/d")});
    Attachments::load(three, &context, record);
    EXPECT_TRUE(calls.isEmpty());  // later, never inside the drop
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QList<QList<QUrl>>{{QUrl::fromLocalFile("/a")}, {QUrl::fromLocalFile("/b c")}, {QUrl::fromLocalFile("/d")}}));

    calls.clear();
    QMimeData text;
    text.setText("hello");
    // Plain text leads to no call, so the single call counted below belongs to the image.
    Attachments::load(text, &context, record);
    QMimeData image;
    image.setImageData(sample());
    Attachments::load(image, &context, record);
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls.first().first().fileName().startsWith("Screenshot "));
}

TEST(Attachments, ReferenceQuotesPathsWithBlanks)
{
    EXPECT_EQ(Attachments::reference({}), "");
    EXPECT_EQ(Attachments::reference({QUrl::fromLocalFile("/tmp/a.png")}), "/tmp/a.png");
    // A space puts the path in double quotes, while a tab alone leaves it bare. Paths are joined
    // by line breaks, with none after the last.
    EXPECT_EQ(Attachments::reference({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/home/x/My Shot.png"),
                                      QUrl::fromLocalFile("/tmp/tab\there")}),
              "/tmp/a.png\n\"/home/x/My Shot.png\"\n/tmp/tab\there");
}

TEST(Attachments, CtrlVWithAnImageAttachesAScreenshot)
{
    HerdrClient hub;
    const HerdrAgent outside = AgentRows::outside(31, "claude");
    HubSources::setExternalAgents(hub, {outside});
    hub.select(outside, false);
    ConversationPanel panel(hub, {});
    QWidget host;
    auto* field = new QPlainTextEdit(&host);
    (new QVBoxLayout(&host))->addWidget(field);
    QWidget elsewhere;
    auto* otherField = new QPlainTextEdit(&elsewhere);
    panel.installPasteMonitor(field);
    panel.installPasteMonitor(field);  // at most one

    QGuiApplication::clipboard()->setImage(sample());
    QTest::keyClick(otherField, Qt::Key_V, Qt::ControlModifier);  // another window
    // Adding Shift makes it a different shortcut, so neither this key press nor the one in the
    // other window may save the image.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(panel.attachments().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Attachments::folder()));

    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(panel.attachments().size(), 1);
    EXPECT_TRUE(panel.attachments().first().toLocalFile().startsWith(Attachments::folder() + "/Screenshot "));
    EXPECT_EQ(folderItems().size(), 1);
    EXPECT_EQ(field->toPlainText(), "");

    // Text on the clipboard is an ordinary paste.
    QGuiApplication::clipboard()->setText("plain words");
    // The monitor lets this key press through to the field, so the words arrive there and the
    // attachment count stays at one.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), "plain words");
    EXPECT_EQ(panel.attachments().size(), 1);

    panel.removePasteMonitor();
    // With the monitor removed the same image adds nothing: the one attachment is still the
    // earlier screenshot.
    QGuiApplication::clipboard()->setImage(sample());
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(panel.attachments().size(), 1);
    // The clipboard belongs to the whole application, so an image left on it could reach a later
    // test.
    QGuiApplication::clipboard()->clear();
}
