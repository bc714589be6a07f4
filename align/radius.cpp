// The pattern radius: kept by the engine, shown and changed in the window's
// "Pattern radius" group, stored in the settings file between runs.

#include <QLineEdit>
#include <QPalette>

#include "align/align.h"
#include "app/globals.h"
#include "app/up_down_control.h"
#include "app/zorv_form.h"
#include "core/checked.h"
#include "platform/text_to_integer.h"

namespace {

constexpr std::int32_t min_radius = 8;

// The up-down control's position is 16 bits wide. A larger stored radius
// searches exactly as 32767 does, since no picture is that large.
constexpr std::int32_t max_stored_radius = 32767;

void set_look(QLineEdit* edit, Qt::GlobalColor background, Qt::GlobalColor text)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    edit->setPalette(p);
}

// The field's text as a signed 32-bit integer; -1 when it is not one.
std::int32_t typed_radius(const QLineEdit* edit) { return zorv::parse_int32(edit->text().toStdString()).value_or(-1); }

}  // namespace

void t_align::read_radius(zorv::settings_file& settings_file)
{
    radius = std::clamp(settings_file.read_integer("main", "radius", min_radius), min_radius, max_stored_radius);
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
    if (radius < min_radius) set_radius(min_radius);
}

void Tzorv_form::restore_radius_edit()
{
    radius_dirty = false;
    set_look(radius_edit, Qt::white, Qt::black);
}

void Tzorv_form::radius_editChange()
{
    set_look(radius_edit, Qt::red, Qt::white);
    radius_dirty = true;
}

void Tzorv_form::radius_editKeyPress() { aligner->set_radius(typed_radius(radius_edit)); }

void Tzorv_form::radius_ok_buttonnClick()
{
    if (!radius_dirty) return;
    aligner->set_radius(typed_radius(radius_edit));
    restore_radius_edit();
}

void Tzorv_form::radius_spinClick(int new_position)
{
    if (radius_updating) return;
    aligner->set_radius(static_cast<std::int16_t>(new_position));
}
