// The user's settings survive a damaged default composition.
#include <QFile>

#include "persistence/composition_file.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using SettingsKept = WindowTest;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray FileText(const Composition& composition) {
  return QByteArray::fromStdString(CompositionFileText(composition));
}

TEST_F(SettingsKept, ADamagedDefaultCompositionIsKeptBeforeAnythingOverwritesIt) {
  Composition user = NewComposition();
  user.settings.structureString = "31415";
  user.settings.tempo = "95";
  user.settings.scaleSelected[2] = true;
  const QList<QByteArray> lines = FileText(user).split('\n');
  const QByteArray damaged = lines.mid(0, 40).join('\n') + '\n';
  WriteAll(InFolder(QStringLiteral("default.cmp")), damaged);
  WriteAll(InFolder(QStringLiteral("default.cmp.damaged")), "an older damaged file");

  StartWindow();  // Cancel at the error box
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("Input past end of file")});
  EXPECT_EQ(window().model(), NewComposition());
  EXPECT_TRUE(window().Status().contains(QStringLiteral("default.cmp.damaged"))) << window().Status().toStdString();
  window().ComposeCommand();  // saves default.cmp
  window().player().Stop();
  window().close();
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("default.cmp.damaged"))), damaged);
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("default.cmp"))), FileText(window().model()));
}

TEST_F(SettingsKept, OnlyAFileThatFailedToLoadIsKept) {
  {
    SCOPED_TRACE("no default composition yet");
    StartWindow();
    window().close();
    EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("default.cmp.damaged"))));
  }
  {
    SCOPED_TRACE("a default composition that loads after Retry");
    const QByteArray good = ReadAll(InFolder(QStringLiteral("default.cmp")));
    WriteAll(InFolder(QStringLiteral("default.cmp")), good.left(good.size() / 2));
    ScriptedDialogs nextDialogs;
    nextDialogs.answers = {FileErrorAnswer::Retry};
    nextDialogs.beforeAnswer = [&] { WriteAll(InFolder(QStringLiteral("default.cmp")), good); };
    MainWindow next(AppPaths::InFolder(folder().toStdString()), nextDialogs, SilentPlayer());
    next.Start();
    EXPECT_EQ(nextDialogs.messages.size(), 1u);
    EXPECT_EQ(next.Status(), QString());
    next.close();
    EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("default.cmp.damaged"))));
  }
}

}  // namespace
}  // namespace tessello::testing
