#pragma once
// The default error report and the guard that every event handler runs in:
// a failure abandons the handler, is shown in a critical message box titled
// with the application's name, and the program goes on. Nothing reaches Qt.

#include <exception>
#include <functional>
#include <new>
#include <string>

#include "core/errors.h"

namespace zorv {

// Receives the text as shown, full stop included. Tests install their own;
// the default shows a modal message box.
using error_report_hook = std::function<void(const std::string& text)>;
error_report_hook set_error_report_hook(error_report_hook hook);

void show_error_report(const std::string& text);

template <class Handler>
void run_guarded(Handler&& handler) noexcept
{
    try {
        try {
            handler();
        } catch (const std::bad_alloc&) {
            show_error_report("Out of memory");
        } catch (const std::exception& e) {
            show_error_report(e.what());
        } catch (...) {
            show_error_report("Unexpected failure");
        }
    } catch (...) {
        // The report itself failed; there is nobody left to tell.
    }
}

}  // namespace zorv
