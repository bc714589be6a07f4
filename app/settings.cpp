// The settings kept between runs: the window's size, state, place and
// monitor, and two path texts. The engine keeps its radius in the same file.

#include "app/settings.h"

#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>

#include "app/globals.h"
#include "app/placement.h"
#include "app/zorv_form.h"

namespace {

QString settings_folder_override;

constexpr const char* section = "main";

// Paths are kept as the file holds them, byte for byte (a name need not be
// UTF-8), without one trailing separator: "\" as the file may have it from
// elsewhere, "/" as this system writes it.
std::string path_setting(const zorv::settings_file& file, const char* key)
{
    std::string path = file.read_string(section, key, QFile::encodeName(program_folder).toStdString());
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

zorv::rect rect_of(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

// The monitors in the platform's order, each with its whole area.
std::vector<zorv::monitor> desktop_monitors()
{
    std::vector<zorv::monitor> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back({rect_of(screen->geometry()), screen == QGuiApplication::primaryScreen()});
    return monitors;
}

QSize screen_size()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->size() : QSize(0, 0);
}

// The platform lets no window grow beyond the whole desktop: a stored size
// beyond it would only ask for memory the view can never use.
int within_desktop(int stored, int desktop_extent, int minimum)
{
    return std::min(stored, std::max(desktop_extent, minimum));
}

QSize desktop_size()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualSize() : QSize(0, 0);
}

Qt::WindowStates window_state_of(std::int32_t stored)
{
    if (stored == 0) return Qt::WindowNoState;
    if (stored == 1) return Qt::WindowMinimized;
    return Qt::WindowMaximized;
}

std::int32_t stored_window_state(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized) return 1;
    if (state & Qt::WindowMaximized) return 2;
    return 0;
}

// Height first, then width; each passes the resize rule on its own.
void restore_size(Tzorv_form& window, const zorv::settings_file& file)
{
    const QSize desktop = desktop_size();
    const int height =
        within_desktop(file.read_integer(section, "height", window.height()), desktop.height(), window.min_height);
    if (window.FormCanResize(window.width(), height)) window.resize(window.width(), height);
    const int width =
        within_desktop(file.read_integer(section, "width", window.width()), desktop.width(), window.min_width);
    if (window.FormCanResize(width, window.height())) window.resize(width, window.height());
}

// The stored place, else the default one, moved fully onto the chosen monitor.
void restore_place(Tzorv_form& window, const zorv::settings_file& file)
{
    const std::vector<zorv::monitor> monitors = desktop_monitors();
    const QSize screen = screen_size();
    const zorv::placement place = zorv::choose_placement(monitors, monitor_index, screen.width(), screen.height(),
                                                         window.width(), window.height());
    if (place.monitor) monitor_index = static_cast<std::int32_t>(*place.monitor);
    const zorv::point stored{file.read_integer(section, "left", place.default_place.x),
                             file.read_integer(section, "top", place.default_place.y)};
    const zorv::size size{window.width(), window.height()};
    const zorv::point onto =
        place.monitor ? zorv::move_onto_monitor(stored, size, monitors[*place.monitor].bounds) : stored;
    window.move(onto.x, onto.y);
}

}  // namespace

QString settings_file_path()
{
    if (!settings_folder_override.isEmpty()) return settings_folder_override + "/zorv.ini";
    if (::access(QFile::encodeName(program_folder).constData(), W_OK) == 0) return program_folder + "zorv.ini";
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/zorvane/zorv.ini";
}

void set_settings_folder(const QString& folder) { settings_folder_override = folder; }

std::unique_ptr<zorv::settings_file> open_settings_file()
{
    return std::make_unique<zorv::settings_file>(QFile::encodeName(settings_file_path()).toStdString());
}

void Tzorv_form::load_settings()
{
    const zorv::settings_file& file = *settings_file;
    load_path = path_setting(file, "load_path");
    save_path = path_setting(file, "save_path");
    restore_size(*this, file);
    monitor_index = file.read_integer(section, "monitor", -1);
    setWindowState(window_state_of(file.read_integer(section, "window", 0)));
    restore_place(*this, file);
}

void Tzorv_form::save_settings()
{
    zorv::settings_file& file = *settings_file;
    file.write_string(section, "load_path", load_path);
    file.write_string(section, "save_path", save_path);
    const auto holding = zorv::monitor_holding({frameGeometry().x(), frameGeometry().y()},
                                               {frameGeometry().width(), frameGeometry().height()}, desktop_monitors());
    file.write_integer(section, "monitor", holding ? static_cast<std::int32_t>(*holding) : -1);
    file.write_integer(section, "height", height());
    file.write_integer(section, "width", width());
    file.write_integer(section, "left", x());
    file.write_integer(section, "top", y());
    file.write_integer(section, "window", stored_window_state(windowState()));
}
