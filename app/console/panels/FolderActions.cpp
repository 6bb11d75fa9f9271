/*
 * Runs the recording card's modal folder dialog, and hands a local folder to QDesktopServices to
 * be shown.
 */
#include "FolderActions.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace tessaphone::app {

FolderActions::FolderActions(QObject* parent) : QObject(parent) {}

QUrl FolderActions::chooseFolder(const QUrl& start) const {
    QFileDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Select a folder for Tessaphone recordings"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog.setDirectoryUrl(start);
    // exec blocks until the dialog closes. A cancel returns an empty URL.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QList<QUrl> chosen = dialog.selectedUrls();
    return chosen.isEmpty() ? QUrl() : chosen.front();
}

void FolderActions::reveal(const QUrl& folder) const {
    // Only local-file URLs are passed on; any other URL does nothing.
    if (!folder.isLocalFile()) return;
    QDesktopServices::openUrl(folder);
}

}  // namespace tessaphone::app
