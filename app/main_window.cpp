/*
 * Takes the program from its names through window creation and the event loop to destruction. The
 * creation and destruction steps run through guarded_handler, outside the constructor and
 * destructor, so the Tzorv_form object is complete during both.
 */
#include "app/main_window.h"

#include <QApplication>

#include "app/globals.h"
#include "app/zorv_form.h"

void name_application()
{
    QApplication::setApplicationName(QStringLiteral("zorvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zorvane"));
    // Lets the desktop match the window to its menu entry (zorvane.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvane"));
    qApp->setProperty("help_file", application_help_file);
}

std::unique_ptr<Tzorv_form> create_main_window(const QStringList& arguments)
{
    auto window = std::make_unique<Tzorv_form>(arguments);
    zorv_form = window.get();
    guarded_handler(window.get(), &Tzorv_form::FormCreate)();
    return window;
}

void destroy_main_window(std::unique_ptr<Tzorv_form> window)
{
    guarded_handler(window.get(), &Tzorv_form::FormDestroy)();
    window.reset();
}

int run_program(QApplication& application)
{
    name_application();
    // mid(1) drops the program's own name from the arguments.
    std::unique_ptr<Tzorv_form> window = create_main_window(application.arguments().mid(1));
    window->show();
    // The exit code is kept while the destruction step runs after the loop.
    const int result = application.exec();
    destroy_main_window(std::move(window));
    return result;
}
