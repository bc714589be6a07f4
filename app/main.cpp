/*
 * Sets the memory policy before QApplication is constructed, then hands over to run_program.
 */
#include <QApplication>

#include "app/main_window.h"
#include "core/memory_reuse.h"

int main(int argc, char* argv[])
{
    zorv::keep_freed_memory_for_reuse();
    QApplication application(argc, argv);
    return run_program(application);
}
