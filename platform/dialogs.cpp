/*
 * Asks the user for a picture's file name, through Qt's own modal dialog or through an installed
 * hook that answers in its place. execute() prefers the hook, and copies the answer into file_name
 * only when there is one, so a cancelled run leaves the proposed name as it was. The filters come
 * from the picture_formats table, so a format added there shows up in the dialog too.
 */
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "platform/picture_file.h"

namespace zorv {
namespace {

std::optional<QString> run_qt_dialog(const picture_dialog& d, QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // an existing file is replaced without a question
    dialog.setFileMode(QFileDialog::AnyFile);             // a typed name need not exist
    dialog.setAcceptMode(d.which() == picture_dialog::kind::open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setNameFilters(picture_name_filters());
    dialog.setSizeGripEnabled(true);
    if (!d.initial_dir.isEmpty()) dialog.setDirectory(d.initial_dir);
    if (!d.file_name.isEmpty()) dialog.selectFile(d.file_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

file_dialog_hook& current_hook()
{
    static file_dialog_hook hook;
    return hook;
}

}  // namespace

// Returns the hook that was in place, so a caller can put it back later; an empty hook brings the
// Qt dialog back.
file_dialog_hook set_file_dialog_hook(file_dialog_hook hook) { return std::exchange(current_hook(), std::move(hook)); }

bool picture_dialog::execute(QWidget* parent)
{
    const std::optional<QString> chosen = current_hook() ? current_hook()(*this) : run_qt_dialog(*this, parent);
    if (!chosen) return false;
    file_name = *chosen;
    return true;
}

std::string local_file_name(const QString& name) { return QFile::encodeName(name).toStdString(); }

QStringList picture_name_filters()
{
    QStringList patterns;
    QStringList filters;
    for (const picture_format& f : picture_formats) {
        const QString pattern = QStringLiteral("*.") + f.extension;
        patterns << pattern;
        filters << QStringLiteral("%1 (%2)").arg(f.description, pattern);
    }
    // Built last, since it joins the patterns that the loop has collected.
    filters.prepend(QStringLiteral("All (%1)").arg(patterns.join(' ')));
    return filters;
}

}  // namespace zorv
