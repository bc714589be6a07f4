/*
 * Sends each error text, passed through with_full_stop, to one replaceable hook.
 */
#include "platform/error_report.h"

#include <QApplication>
#include <QMessageBox>

namespace zorv {
namespace {

void show_message_box(const std::string& text)
{
    QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                          QString::fromStdString(text));
}

error_report_hook& current_hook()
{
    static error_report_hook hook = show_message_box;
    return hook;
}

}  // namespace

// An empty hook restores the message box, so the stored hook is never empty and show_error_report
// can call it without a test.
error_report_hook set_error_report_hook(error_report_hook hook)
{
    return std::exchange(current_hook(), hook ? std::move(hook) : show_message_box);
}

void show_error_report(const std::string& text) { current_hook()(with_full_stop(text)); }

}  // namespace zorv
