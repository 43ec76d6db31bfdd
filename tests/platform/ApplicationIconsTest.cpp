/*
 * Checks that an application is found by its desktop file's name and that its icon comes from that
 * file, with files written to a test folder.
 */
#include "platform/ApplicationIcons.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QString writeIcon(const QString& path)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // QImage does not create missing folders when it saves.
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path);
    return path;
}

} // namespace

TEST(DesktopApplicationIcons, FindsApplicationsByDesktopFileAndReadsTheirIcon)
{
    const QString png = writeIcon(TestEnvironment::path("icons/codex.png"));
    // The action's group comes first with an icon of its own, so taking the first Icon line would
    // give /nowhere.png instead of the red image.
    const QString desktop = TestEnvironment::writeFile(
        TestEnvironment::path(".local/share/applications/com.openai.codex.desktop"),
        "[Desktop Action new]\nIcon=/nowhere.png\n[Desktop Entry]\nType=Application\nName=Codex\nIcon=" +
            png.toUtf8() + "\nExec=codex\n");
    TestEnvironment::writeFile(TestEnvironment::path(".local/share/applications/no.icon.desktop"),
                               "[Desktop Entry]\nName=None\n");
    const platform::DesktopApplicationIcons apps;

    EXPECT_EQ(apps.applicationPath("com.openai.codex"), desktop);
    EXPECT_EQ(apps.applicationPath("com.example.missing"), std::nullopt);
    // Joined to the folder, this would lead back to the file written above, yet a name with a path
    // in it finds nothing.
    EXPECT_EQ(apps.applicationPath("../applications/com.openai.codex"), std::nullopt);
    EXPECT_EQ(apps.applicationPath(""), std::nullopt);

    const QIcon icon = apps.icon(desktop);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_TRUE(apps.icon(TestEnvironment::path(".local/share/applications/no.icon.desktop")).isNull());
    EXPECT_TRUE(apps.icon(TestEnvironment::path("missing.desktop")).isNull());
    EXPECT_TRUE(apps.icon("/usr/bin/no-such-terminal-program").isNull());
}
