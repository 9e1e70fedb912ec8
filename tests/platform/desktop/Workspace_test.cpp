/*
 * Runs Workspace against small shell scripts written into temporary folders. One test launches a
 * script and waits in the event loop for the file it leaves behind, another sorts paths into
 * launchable and not, and the last searches a PATH replaced for its duration. The working folder
 * and PATH belong to the whole process, so the tests that change them put them back.
 */
#include "platform/core/RunLoop.h"
#include "platform/desktop/Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {
QString writeProgram(const QString& path, const QByteArray& body) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    // A newly written file is normally not executable, so the owner's run permission is added
    // here.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}
} // namespace

TEST(Workspace, APathWithShellCharactersStartsThatProgramAndReachesNoShell) {
    QTemporaryDir dir;
    // Read by a shell, this name would run "touch injected" in the working folder.
    const QString name = QStringLiteral("calc; touch injected $(touch substituted) 'q\" & x");
    // The script finds its own folder through $0, so "ran" appears beside it once the file of
    // exactly this name has been started.
    const QString path = writeProgram(dir.filePath(name), "touch \"$(dirname \"$0\")/ran\"\n");
    const QString previous = QDir::currentPath();
    // The touch commands in the name use relative paths, so the working folder is moved to where
    // the checks below look.
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(Workspace::current().launchApplication(path));
    const bool ran = runEventLoopUntil([&] { return QFile::exists(dir.filePath("ran")); });
    QDir::setCurrent(previous);
    EXPECT_TRUE(ran) << "the program at the path itself ran";
    EXPECT_FALSE(QFile::exists(dir.filePath("injected")));
    EXPECT_FALSE(QFile::exists(dir.filePath("substituted")));
    EXPECT_FALSE(QFile::exists(previous + "/injected"));
}

TEST(Workspace, OnlyAnExecutableFileIsAProgram) {
    QTemporaryDir dir;
    const QString program = writeProgram(dir.filePath("calc"), "exit 0\n");
    QFile plain(dir.filePath("notes"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(Workspace::isLaunchableApplication(program));
    EXPECT_FALSE(Workspace::isLaunchableApplication(dir.path())) << "a folder";
    EXPECT_FALSE(Workspace::isLaunchableApplication(plain.fileName())) << "not executable";
    EXPECT_FALSE(Workspace::isLaunchableApplication(dir.filePath("gone")));
    EXPECT_FALSE(Workspace::isLaunchableApplication({}));
    EXPECT_FALSE(Workspace::current().launchApplication(dir.path()));
}

TEST(Workspace, FindsTheFirstNamedProgramOnPath) {
    QTemporaryDir dir;
    writeProgram(dir.filePath("kcalc"), "exit 0\n");
    const QByteArray path = qgetenv("PATH");
    // With this folder alone on PATH, an installed gnome-calculator cannot be found and the search
    // has to go on to kcalc.
    qputenv("PATH", dir.path().toUtf8());
    EXPECT_EQ(Workspace::findApplication({"gnome-calculator", "kcalc"}), dir.filePath("kcalc"));
    EXPECT_EQ(Workspace::findApplication({"gnome-calculator"}), QString());
    qputenv("PATH", path);
}
