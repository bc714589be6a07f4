#pragma once
// The picture open and save dialogs. Tests answer them through a hook, since a
// real modal dialog would wait forever in a headless run.

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace zorv {

class picture_dialog {
public:
    enum class kind { open, save };

    explicit picture_dialog(kind k) : kind_(k) {}

    // Where the dialog starts (empty: the current folder) and the name it
    // proposes; after a confirmed run, `file_name` holds the chosen file.
    QString initial_dir;
    QString file_name;

    [[nodiscard]] kind which() const { return kind_; }

    // Runs the dialog; false when the user cancels.
    bool execute(QWidget* parent);

private:
    kind kind_;
};

// A file name as the system spells it, for the file functions.
[[nodiscard]] std::string local_file_name(const QString& name);

// Answers a dialog in place of the user: the chosen file, or nothing to cancel.
using file_dialog_hook = std::function<std::optional<QString>(const picture_dialog&)>;
file_dialog_hook set_file_dialog_hook(file_dialog_hook hook);

// "All (*.bmp *.ico *.emf *.wmf)", then each format by itself.
[[nodiscard]] QStringList picture_name_filters();

}  // namespace zorv
