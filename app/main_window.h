#pragma once
// Program start: the application's names, the main window's creation, the
// event loop and the window's destruction.

#include <QStringList>
#include <memory>

class QApplication;
class Tzorv_form;

// Names the application and its help file.
void name_application();

// Creates the main window and runs its creation step; `zorv_form` refers to it
// before that step runs.
[[nodiscard]] std::unique_ptr<Tzorv_form> create_main_window(const QStringList& arguments);

// Runs its destruction step and destroys it.
void destroy_main_window(std::unique_ptr<Tzorv_form> window);

int run_program(QApplication& application);
