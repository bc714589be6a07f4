// The "Pattern radius" group: the field turns red while a typed value waits
// for Enter or OK; the arrows take effect at once. The handlers' names
// (radius_ok_buttonnClick among them) are the ones the rules give.

#include <QLineEdit>
#include <QPalette>

#include "align/align.h"
#include "app/globals.h"
#include "app/zorv_form.h"
#include "platform/text_to_integer.h"

namespace {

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
