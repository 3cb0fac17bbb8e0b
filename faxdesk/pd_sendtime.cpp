// The send time of the send dialog: six two-digit fields in the order of the
// platform's date format, a two-digit year read into the current year or
// the 99 after it, typed values clamped when the focus leaves, two spinners
// that step the field that last had the focus.
#include "pd_senddlg.h"
#include "kovdlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

PDSENDTIME g_time;
int g_setting = 0;  // the dialog sets a spinner itself: its notice is not a step

bool is_date(int id) { return id >= PDC_DATE1 && id <= PDC_DATE3; }
bool is_time(int id) { return id >= PDC_HOUR && id <= PDC_SECOND; }

// 'y', 'm' or 'd' for a date field.
char part_of(int id) {
  static const char orders[3][4] = {"mdy", "dmy", "ymd"};
  SHORT o = g_time.order >= 0 && g_time.order <= 2 ? g_time.order : 0;
  return orders[o][id - PDC_DATE1];
}

int field_number(HWND dlg, int id) {
  char buf[16] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return std::atoi(buf);
}

void show_two(HWND dlg, int id, int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", ((value % 100) + 100) % 100);
  SetDlgItemTextA(dlg, id, buf);
}

SHORT full_year(int two) {
  const PDSENDTIME& t = g_time;
  return static_cast<SHORT>(two >= t.PD_baseyear ? t.PD_century + two : t.PD_century + 100 + two);
}

SHORT* time_part(int id) {
  TMSTRUCT& d = g_time.dlgtime;
  return id == PDC_HOUR ? &d.hour : id == PDC_MINUTE ? &d.minute : &d.second;
}

SHORT* date_part(char part) {
  TMSTRUCT& d = g_time.dlgtime;
  return part == 'y' ? &d.year : part == 'm' ? &d.month : &d.day;
}

// The range of a spinner (low word minimum, high word maximum).
void spin_set(HWND dlg, int spin, int value) {
  g_setting++;
  PD_send(dlg, spin, KOVSPIN_SETVALUE, static_cast<WPARAM>(static_cast<WORD>(value)), 0);
  g_setting--;
}

void spin_range(HWND dlg, int spin, int lo, int hi, int value) {
  PD_send(dlg, spin, KOVSPIN_SETRANGE, 0, MAKELONG(lo, hi));
  spin_set(dlg, spin, value);
}

int clamp_to_spin(HWND dlg, int spin, int value) {
  LRESULT r = PD_send(dlg, spin, KOVSPIN_GETRANGE);
  int lo = static_cast<SHORT>(LOWORD(static_cast<DWORD>(r))), hi = static_cast<SHORT>(HIWORD(static_cast<DWORD>(r)));
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  return value;
}

// The fields' numbers as a time, the year through the century rule.
TMSTRUCT fields_time(HWND dlg) {
  TMSTRUCT t{};
  t.year = full_year(field_number(dlg, PD_datefield('y')));
  t.month = static_cast<SHORT>(field_number(dlg, PD_datefield('m')));
  t.day = static_cast<SHORT>(field_number(dlg, PD_datefield('d')));
  t.hour = static_cast<SHORT>(field_number(dlg, PDC_HOUR));
  t.minute = static_cast<SHORT>(field_number(dlg, PDC_MINUTE));
  t.second = static_cast<SHORT>(field_number(dlg, PDC_SECOND));
  return t;
}

void focus_leaves(HULINFO ctx, HWND dlg, int id) {
  PDSENDTIME& t = g_time;
  if (is_date(id)) {
    if (!t.dateedited) return;
    // The number typed, kept within the spinner's range; a year is read by
    // the century rule (the range that follows gives the spinner the year's
    // offset from this year).
    const int v = clamp_to_spin(dlg, PDC_DATESPIN, field_number(dlg, id));
    const char part = part_of(id);
    if (part == 'y') {
      t.dlgtime.year = full_year(v);
      show_two(dlg, id, t.dlgtime.year);
    } else {
      *date_part(part) = static_cast<SHORT>(v);
      show_two(dlg, id, v);
    }
    spin_set(dlg, PDC_DATESPIN, v);
    PD_setdatespinrange(ctx, dlg);
  } else if (is_time(id)) {
    if (!t.timeedited) return;
    int typed = field_number(dlg, id);
    int v = clamp_to_spin(dlg, PDC_TIMESPIN, typed);
    *time_part(id) = static_cast<SHORT>(v);
    if (id != PDC_SECOND || v != typed) show_two(dlg, id, v);
    spin_set(dlg, PDC_TIMESPIN, v);
  }
}

void spin_changed(HULINFO ctx, HWND dlg, int spin) {
  PDSENDTIME& t = g_time;
  int v = static_cast<int>(PD_send(dlg, spin, KOVSPIN_GETVALUE));
  // Without a field that had the focus the step goes to the day or the
  // minute: its range is set and the stepped value kept within it.
  if (spin == PDC_TIMESPIN) {
    if (t.PD_focustime == 0) {
      t.PD_focustime = PDC_MINUTE;
      PD_settimespinrange(ctx, dlg);
      v = clamp_to_spin(dlg, spin, v);
      spin_set(dlg, spin, v);
    }
    if (v != field_number(dlg, t.PD_focustime)) {
      *time_part(t.PD_focustime) = static_cast<SHORT>(v);
      show_two(dlg, t.PD_focustime, v);
      UpdateWindow(GetDlgItem(dlg, t.PD_focustime));
    }
    return;
  }
  if (t.PD_focusdate == 0) {
    t.PD_focusdate = PD_datefield('d');
    PD_setdatespinrange(ctx, dlg);
    v = clamp_to_spin(dlg, spin, v);
    spin_set(dlg, spin, v);
  }
  char part = part_of(t.PD_focusdate);
  int shown = field_number(dlg, t.PD_focusdate);
  if (part == 'y') {
    int year = t.PD_century + t.PD_baseyear + v;
    if (year % 100 == shown && year == t.dlgtime.year) return;
    t.dlgtime.year = static_cast<SHORT>(year);
    show_two(dlg, t.PD_focusdate, year);
  } else {
    if (v == shown) return;
    *date_part(part) = static_cast<SHORT>(v);
    if (part == 'd') t.swallowday = false;
    show_two(dlg, t.PD_focusdate, v);
  }
  UpdateWindow(GetDlgItem(dlg, t.PD_focusdate));
  if (part != 'd') PD_checkdayofmonth(ctx, dlg);
}

}  // namespace

PDSENDTIME& PD_sendtime() { return g_time; }

int PD_datefield(char part) {
  for (int id = PDC_DATE1; id <= PDC_DATE3; ++id)
    if (part_of(id) == part) return id;
  return PDC_DATE1;
}

int PD_daysinmonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

void PD_setcentury(HULINFO, HWND dlg) {
  PDSENDTIME& t = g_time;
  TMSTRUCT now{};
  UL_tmgetstruct(&now);
  t.PD_baseyear = static_cast<SHORT>(now.year % 100);
  t.PD_century = static_cast<SHORT>(now.year - t.PD_baseyear);
  SHORT order = 0, hour24 = 0;
  char am[10] = "", pm[10] = "";
  std::strcpy(t.datesep, "/");
  std::strcpy(t.timesep, ":");
  UL_tmgetintl(&order, &hour24, t.datesep, t.timesep, am, pm);
  t.order = order >= 0 && order <= 2 ? order : 0;
  SetDlgItemTextA(dlg, PDC_TIMESEP1, t.timesep);
  SetDlgItemTextA(dlg, PDC_TIMESEP2, t.timesep);
  SetDlgItemTextA(dlg, PDC_DATESEP1, t.datesep);
  SetDlgItemTextA(dlg, PDC_DATESEP2, t.datesep);
}

void PD_showdatetime(HULINFO, HWND dlg, const TMSTRUCT* t) {
  PDSENDTIME& s = g_time;
  TMSTRUCT now = fields_time(dlg);
  const int ids[6] = {PD_datefield('y'), PD_datefield('m'), PD_datefield('d'), PDC_HOUR, PDC_MINUTE, PDC_SECOND};
  const SHORT have[6] = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  if (t == nullptr) {
    for (int i = 0; i < 6; ++i) show_two(dlg, ids[i], have[i]);
    return;
  }
  const SHORT want[6] = {t->year, t->month, t->day, t->hour, t->minute, t->second};
  SHORT* dlgparts[6] = {&s.dlgtime.year, &s.dlgtime.month, &s.dlgtime.day, &s.dlgtime.hour, &s.dlgtime.minute,
                        &s.dlgtime.second};
  for (int i = 0; i < 6; ++i) {
    bool date = i < 3;
    if (date ? s.dateedited : s.timeedited) continue;
    // The spinners step from the time shown: a field stepped after Send
    // ASAP was unchecked goes on from the number it shows, not from the
    // time the dialog opened.
    *dlgparts[i] = want[i];
    if (want[i] != have[i]) show_two(dlg, ids[i], want[i]);
  }
}

ULERROR PD_readsendtime(HULINFO, HWND dlg, TMSTRUCT* out) {
  *out = fields_time(dlg);
  return 0;
}

void PD_checkdayofmonth(HULINFO, HWND dlg) {
  TMSTRUCT& d = g_time.dlgtime;
  int days = PD_daysinmonth(d.year, d.month);
  if (d.day > days) {
    d.day = static_cast<SHORT>(days);
    g_time.swallowday = true;
    show_two(dlg, PD_datefield('d'), days);
  }
}

void PD_setdatespinrange(HULINFO ctx, HWND dlg) {
  PDSENDTIME& t = g_time;
  if (t.PD_focusdate == 0) return;
  switch (part_of(t.PD_focusdate)) {
    case 'd': spin_range(dlg, PDC_DATESPIN, 1, PD_daysinmonth(t.dlgtime.year, t.dlgtime.month), t.dlgtime.day); break;
    case 'm':
      spin_range(dlg, PDC_DATESPIN, 1, 12, t.dlgtime.month);
      PD_checkdayofmonth(ctx, dlg);
      break;
    default:
      spin_range(dlg, PDC_DATESPIN, 0, 100, t.dlgtime.year - t.PD_century - t.PD_baseyear);
      PD_checkdayofmonth(ctx, dlg);
      break;
  }
}

void PD_settimespinrange(HULINFO, HWND dlg) {
  PDSENDTIME& t = g_time;
  if (t.PD_focustime == 0) return;
  spin_range(dlg, PDC_TIMESPIN, 0, t.PD_focustime == PDC_HOUR ? 23 : 59, *time_part(t.PD_focustime));
}

void PD_checkdatetime(HULINFO, HWND dlg, bool on) {
  for (int id : {PDC_DATE1, PDC_DATE2, PDC_DATE3, PDC_HOUR, PDC_MINUTE, PDC_SECOND, PDC_TIMESPIN, PDC_DATESPIN})
    PD_enable(dlg, id, on);
}

bool PD_sendtimenotify(HULINFO ctx, HWND dlg, int id, WORD code) {
  PDSENDTIME& t = g_time;
  if (id == PDC_TIMESPIN || id == PDC_DATESPIN) {
    if (code == 1 && g_setting == 0) spin_changed(ctx, dlg, id);
    return true;
  }
  if (!is_date(id) && !is_time(id)) return false;
  switch (code) {
    case EN_SETFOCUS:
      if (is_date(id)) {
        t.PD_focusdate = id;
        PD_setdatespinrange(ctx, dlg);
      } else {
        t.PD_focustime = id;
        PD_send(dlg, id, EM_SETSEL, 0, -1);
        PD_settimespinrange(ctx, dlg);
      }
      break;
    case EN_CHANGE:
      if (is_date(id) && t.PD_focusdate != 0) {
        if (t.swallowday && id == PD_datefield('d'))
          t.swallowday = false;
        else
          t.dateedited = true;
      } else if (is_time(id) && t.PD_focustime != 0) {
        t.timeedited = true;
      }
      break;
    case EN_KILLFOCUS: focus_leaves(ctx, dlg, id); break;
    default: break;
  }
  return true;
}
