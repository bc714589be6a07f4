// The pattern radius: kept by the engine, shown and changed in the window's
// "Pattern radius" group (app/radius_controls.cpp), stored in the settings file between runs.

#include <QLineEdit>

#include "align/align.h"
#include "app/globals.h"
#include "app/up_down_control.h"
#include "app/zorv_form.h"
#include "core/checked.h"
#include "search/pattern_area.h"

namespace {

// The up-down control's position is 16 bits wide. A larger stored radius
// searches exactly as 32767 does, since no picture is that large.
constexpr std::int32_t max_stored_radius = 32767;

}  // namespace

void t_align::read_radius(zorv::settings_file& settings_file)
{
    radius = std::clamp(settings_file.read_integer("main", "radius", zorv::least_radius), zorv::least_radius,
                        max_stored_radius);
    set_radius(radius);
}

void t_align::write_radius(zorv::settings_file& settings_file) const
{
    settings_file.write_integer("main", "radius", radius);
}

void t_align::set_radius(std::int32_t value)
{
    radius_updating = true;
    radius = value;
    zorv_form->radius_edit->setText(QString::number(value));
    zorv_form->radius_spin->set_position(zorv::checked_narrow<std::int16_t>(value));
    zorv_form->restore_radius_edit();
    radius_updating = false;
}

void t_align::ensure_min_radius()
{
    if (radius < zorv::least_radius) set_radius(zorv::least_radius);
}
