// What a Linux desktop expects of the window beyond its controls: the
// program's icon, a picture file dropped on it, and the usual shortcuts.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "app/zorv_form.h"

namespace {

// The first file of this machine among the dragged items; nothing when there
// is none. A file URL naming another host is not one: read as a local path it
// would name a different file.
QString first_local_file(const QMimeData* data)
{
    if (data == nullptr) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return url.toLocalFile();
    return {};
}

}  // namespace

QIcon program_icon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zorvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Files may be dropped anywhere on the window; the radius field passes them
// on rather than taking a file's name as text.
void Tzorv_form::accept_desktop_input()
{
    setWindowIcon(program_icon());
    setAcceptDrops(true);
    radius_edit->setAcceptDrops(false);
    const std::pair<QKeySequence, void (Tzorv_form::*)()> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), &Tzorv_form::load_buttonClick},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &Tzorv_form::save_buttonClick},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), &Tzorv_form::close_window},
    };
    for (const auto& [keys, handler] : shortcuts)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, guarded_handler(this, handler));
}

// A dropped file is copied from, never moved, whatever the file manager proposes.
void Tzorv_form::dragEnterEvent(QDragEnterEvent* event)
{
    if (first_local_file(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// The drop is answered at once and the file loaded after it, so that the file
// manager is not kept waiting while a failure's message box is open.
void Tzorv_form::dropEvent(QDropEvent* event)
{
    const QString name = first_local_file(event->mimeData());
    if (name.isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QTimer::singleShot(0, this, [this, name] { guarded_handler(this, &Tzorv_form::drop_file)(name); });
}

// As the Load button loads the file chosen in its dialog.
void Tzorv_form::drop_file(const QString& name) { load_colour_file(zorv::local_file_name(name), source_image); }

// Closing by the shortcut is closing like any other: the destruction step
// writes the settings once the event loop ends.
void Tzorv_form::close_window() { close(); }
