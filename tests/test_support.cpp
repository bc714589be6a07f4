/*
 * Drives the real main window for the tests while the outside world is replaced. The hooks send
 * error reports to a list, answer file dialogs from a queue and move the settings to a temporary
 * folder. The fixture loads pictures by queueing an answer and clicking a button, and the free
 * functions send mouse and key events through Qt.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/view_control.h"

#include "app/main_window.h"
#include "app/settings.h"
#include "platform/picture_file.h"

namespace zorv::test {

// Both callbacks capture this, so the object must stay in place and outlive any window that may
// report or open a dialog.
hooks::hooks()
{
    set_settings_folder(settings_folder_.path());
    previous_report_ = set_error_report_hook([this](const std::string& text) { reports.push_back(text); });
    previous_dialog_ = set_file_dialog_hook([this](const picture_dialog& d) -> std::optional<QString> {
        proposed_names.push_back(d.file_name);
        start_folders.push_back(d.initial_dir);
        if (answers_.empty()) {
            ADD_FAILURE() << "a dialog was run that the test did not expect";
            return std::nullopt;
        }
        // A queued nullopt means the user cancels, which is different from an empty queue. The
        // answer is copied before pop_front destroys it.
        const bool cancelled = !answers_.front().has_value();
        const QString chosen = answers_.front().value_or(QString());
        answers_.pop_front();
        if (cancelled) return std::nullopt;
        return chosen;
    });
}

// Puts back the callbacks found at construction, as the installed ones point into this object.
hooks::~hooks()
{
    set_error_report_hook(previous_report_);
    set_file_dialog_hook(previous_dialog_);
    set_settings_folder({});
}

void hooks::write_settings(const QString& text) const
{
    QFile file(settings_path());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString hooks::settings() const
{
    QFile file(settings_path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QString picture_folder::write_bmp(const QString& name, const picture& p) const
{
    write_bmp_file(path(name).toStdString(), p);
    return path(name);
}

QString picture_folder::write_bytes(const QString& name, const std::vector<std::uint8_t>& bytes) const
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path(name);
}

window_under_test::window_under_test(const QStringList& arguments) : window_(create_main_window(arguments))
{
    window_->show();
    // A minimised window is not exposed, so waiting for it would only time out.
    if (!window_->isMinimized()) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
}

window_under_test::~window_under_test() { destroy_main_window(std::move(window_)); }

void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void window_fixture::load(Tzorv_form& w, const picture& p, const QString& name) { load_with(w.load_button, p, name); }

void window_fixture::load_with(QAbstractButton* button, const picture& p, const QString& name)
{
    // The answer must be queued before the click, because the dialog asks for it while the click
    // is handled.
    hooks.answer_next_dialog(folder.write_bmp(name, p));
    click(button);
}

picture composed(const picture& source, channel_offsets offsets)
{
    picture out;
    compose(source, offsets, out);
    return out;
}

// The event goes to the top-level window, so the point is translated from the image's coordinates
// to the window's.
void point_at(Tzorv_form& w, QPoint at) { QTest::mouseMove(w.windowHandle(), w.main_image->mapTo(&w, at)); }

void press_at(Tzorv_form& w, QPoint at, Qt::MouseButton button)
{
    QTest::mouseClick(w.windowHandle(), button, {}, w.main_image->mapTo(&w, at));
}

void send_key(Tzorv_form& w, Qt::Key k) { QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, k); }

}  // namespace zorv::test
