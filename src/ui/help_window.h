// The help window: the user guide installed beside the program.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace tessello {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the guide at its contents; false when the file is missing.
  bool ShowContents(const QString& helpFile);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace tessello
