/*
 * Shows the installed user guide in a non-modal dialog holding a single QTextBrowser; ShowContents
 * either opens the file at its contents anchor or, when the file is absent, shows a notice naming
 * the expected path.
 */
#include "ui/help_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tessello {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("tessello Help"));
  setModal(false);
  browser_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(720, 640);
}

bool HelpWindow::ShowContents(const QString& helpFile) {
  if (!QFileInfo::exists(helpFile)) {
    browser_->setHtml(QStringLiteral("<h2>Help is not installed</h2><p>The user guide was expected at <tt>%1</tt>.</p>")
                          .arg(helpFile.toHtmlEscaped()));
    return false;
  }
  QUrl url = QUrl::fromLocalFile(helpFile);
  // The fragment makes the browser scroll to the anchor named contents once the file loads.
  url.setFragment(QStringLiteral("contents"));
  browser_->setSource(url);
  return true;
}

}  // namespace tessello
