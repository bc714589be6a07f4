#pragma once
// What the window tests share: answered dialogs, captured error reports,
// picture files in a temporary folder, and the real window driven offscreen.

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/zorv_form.h"
#include "platform/dialogs.h"
#include "platform/error_report.h"
#include "kernel_support.h"
#include "platform/picture.h"
#include "workspace/compose.h"

class QAbstractButton;

namespace zorv::test {

// Error reports are collected instead of shown; dialogs take their answers
// from a queue (nothing queued: the dialog fails the test and cancels); the
// settings file lives in a folder of the test's own.
class hooks {
public:
    hooks();
    ~hooks();
    hooks(const hooks&) = delete;
    hooks& operator=(const hooks&) = delete;

    void answer_next_dialog(std::optional<QString> chosen) { answers_.push_back(std::move(chosen)); }

    std::vector<std::string> reports;
    std::vector<QString> proposed_names;  // the name each dialog proposed
    std::vector<QString> start_folders;   // the folder each dialog started in

    [[nodiscard]] QString settings_path() const { return settings_folder_.filePath("zorv.ini"); }
    void write_settings(const QString& text) const;
    [[nodiscard]] QString settings() const;

private:
    std::deque<std::optional<QString>> answers_;
    QTemporaryDir settings_folder_;
    error_report_hook previous_report_;
    file_dialog_hook previous_dialog_;
};

// A folder of picture files that disappears with the test.
class picture_folder {
public:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write_bmp(const QString& name, const picture& p) const;
    QString write_bytes(const QString& name, const std::vector<std::uint8_t>& bytes) const;

private:
    QTemporaryDir dir_;
};

// The real window, created as the program creates it and shown offscreen
// (or minimised, when the settings say so).
class window_under_test {
public:
    explicit window_under_test(const QStringList& arguments = {});
    ~window_under_test();
    Tzorv_form& operator*() const { return *window_; }
    Tzorv_form* operator->() const { return window_.get(); }

private:
    std::unique_ptr<Tzorv_form> window_;
};

void click(QAbstractButton* button);

// What a window test usually holds: the hooks, a folder for picture files,
// and loading through a button and the open dialog.
class window_fixture : public testing::Test {
protected:
    // `p` written as `name`, then chosen in the dialog the Load button opens.
    void load(Tzorv_form& w, const picture& p, const QString& name = "colour.bmp");
    // The same through another load button (a channel's).
    void load_with(QAbstractButton* button, const picture& p, const QString& name);

    zorv::test::hooks hooks;
    picture_folder folder;
};

// The pointer over the view at `at` in view-control pixels, and a press and
// release there, delivered through the window as the windowing system would.
void point_at(Tzorv_form& w, QPoint at);
void press_at(Tzorv_form& w, QPoint at, Qt::MouseButton button = Qt::LeftButton);

// A key goes where the keyboard would send it: to the focused control.
void send_key(Tzorv_form& w, Qt::Key k);

// The composition of `source` with `offsets`, as the window should show it.
picture composed(const picture& source, channel_offsets offsets = {});

}  // namespace zorv::test
