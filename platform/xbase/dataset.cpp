/*
 * Puts a table component on top of the sx_ engine calls, which act on the selected work area, so
 * methods call Select before using them. A field read goes to TApolloTable::Value, which looks at
 * calculated values, then pending edits, then the engine. A write is checked in SetValue and waits
 * in pending_ until Post stores it. After a move, Calc refreshes the calculated values and Changed
 * passes the news through the data sources to their links. TApollo runs engine calls on its table
 * directly and resynchronizes it where they may alter what is shown.
 */
#include "dataset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sx.h"
#include "xbase.h"

namespace {

// Must run before any further engine call, since it appends the engine's current error text to the
// message.
[[noreturn]] void fail(const std::string& what) {
  std::string why = sx_ErrorText();
  throw EXBaseError(why.empty() ? what : what + ": " + why);
}

bool all_digits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- TField ----

TField::TField(TComponent* owner, TApolloTable* dataset, const std::string& field_name, TFieldKind kind)
    : TComponent(owner), dataset_(dataset), field_name_(kovxbase::upper(field_name)), kind_(kind) {
  if (dataset_) dataset_->fields_.push_back(this);
}

TField::~TField() {
  if (dataset_) {
    auto& f = dataset_->fields_;
    f.erase(std::remove(f.begin(), f.end(), this), f.end());
  }
}

char TField::DataType() const {
  if (kind_ == fkCalculated || !dataset_ || !dataset_->Active()) return 'C';
  dataset_->Select();
  char t = sx_FieldType(field_name_.c_str());
  return t ? t : 'C';
}

std::string TField::AsString() const {
  if (!dataset_) return {};
  return dataset_->Value(*this);
}

void TField::SetAsString(const std::string& s) {
  if (!dataset_) throw EXBaseError("field " + field_name_ + " has no data set");
  dataset_->SetValue(*this, s);
}

int TField::AsInteger() const {
  std::string s = AsString();
  if (s.empty()) return 0;
  try {
    // Rounds to the nearest whole number, halves away from zero: "2.5" gives 3 and "-2.5" gives
    // -3.
    return static_cast<int>(std::lround(std::stod(s)));
  } catch (const std::exception&) {
    throw EXBaseError("'" + s + "' is not a valid integer value (" + field_name_ + ")");
  }
}

void TField::SetAsInteger(int v) { SetAsString(std::to_string(v)); }

bool TField::AsBoolean() const { return AsString() == "T"; }

void TField::SetAsBoolean(bool v) { SetAsString(v ? "T" : "F"); }

// Dates travel as eight digits, year first, as in "20240131". Other text, such as an empty date,
// reads as 0, which SetAsDateTime turns back into an empty value.
TDateTime TField::AsDateTime() const {
  std::string s = AsString();
  if (s.size() != 8 || !all_digits(s)) return 0;
  return EncodeDate(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)));
}

void TField::SetAsDateTime(TDateTime t) {
  if (t == 0) {
    SetAsString("");
    return;
  }
  int y, m, d;
  DecodeDate(t, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  SetAsString(buf);
}

// ---- TDataSource ----

TDataSource::~TDataSource() {
  if (dataset_) dataset_->RemoveSource(this);
}

// Leaves the old table before joining the new one, then tells the links even when ds is null, so
// they learn that the data is gone.
void TDataSource::SetDataSet(TApolloTable* ds) {
  if (dataset_) dataset_->RemoveSource(this);
  dataset_ = ds;
  if (dataset_) dataset_->AddSource(this);
  Notify(false);
}

void TDataSource::AddLink(TDataLink* l) { links_.push_back(l); }

void TDataSource::RemoveLink(TDataLink* l) { links_.erase(std::remove(links_.begin(), links_.end(), l), links_.end()); }

void TDataSource::Notify(bool record_only) {
  // Walks a copy, so a link may join or leave the list while it is being told.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) record_only ? l->RecordChanged() : l->DataSetChanged();
}

void TDataSource::Notification(TComponent* c, TOperation op) {
  if (op == opRemove && c == dataset_) dataset_ = nullptr;
}

// ---- TApolloTable ----

TApolloTable::~TApolloTable() {
  if (Active()) {
    Select();
    sx_Close();
  }
  for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->SetDataSet(nullptr);
  // Detaches fields that may outlive the table, and spares those deleted next from searching its
  // list in their destructors.
  for (TField* f : fields_) f->dataset_ = nullptr;
  for (TField* f : own_fields_) delete f;
}

void TApolloTable::Notification(TComponent* c, TOperation op) {
  if (op != opRemove) return;
  fields_.erase(std::remove(fields_.begin(), fields_.end(), c), fields_.end());
  sources_.erase(std::remove(sources_.begin(), sources_.end(), c), sources_.end());
}

// Joins with the separator the folder already uses: "/data" and "A.DBF" give "/data/A.DBF", while
// a path without a slash gets a backslash.
std::string TApolloTable::FullName() const {
  if (database_.empty()) return table_;
  char last = database_.back();
  if (last == '\\' || last == '/') return database_ + table_;
  return database_ + (database_.find('/') != std::string::npos ? "/" : "\\") + table_;
}

void TApolloTable::Select() const { sx_Select(area_); }

void TApolloTable::Need() const {
  if (!area_) throw EXBaseError("cannot perform this operation on a closed dataset (" + Name() + ")");
}

void TApolloTable::Open() {
  if (area_) return;
  const std::string name = FullName();
  int a = sx_Use(name.c_str(), Name().c_str(), exclusive_ ? EXCLUSIVE : READWRITE, SDENTX_CDX);
  if (!a) fail("cannot open table " + name);
  area_ = a;
  // Without declared data fields the table makes one for each column; with them, each must exist
  // in the file.
  bool any_data = std::any_of(fields_.begin(), fields_.end(), [](TField* f) { return f->FieldKind() == fkData; });
  if (!any_data) {
    const int n = sx_FieldCount();
    for (int i = 1; i <= n; ++i) {
      auto* f = new TField(nullptr, this, sx_FieldName(i));
      f->SetDisplayWidth(std::max(sx_FieldWidth(f->FieldName().c_str()), static_cast<int>(f->FieldName().size())));
      own_fields_.push_back(f);
    }
  } else {
    for (TField* f : fields_) {
      if (f->FieldKind() == fkData && !sx_FieldType(f->FieldName().c_str())) {
        // Closes again before throwing, so a failed check leaves the table closed and Open can be
        // tried anew.
        sx_Close();
        area_ = 0;
        throw EXBaseError(Name() + ": field '" + f->FieldName() + "' not found in " + name);
      }
    }
  }
  state_ = dsBrowse;
  sx_GoTop();
  Calc();
  if (AfterOpen) AfterOpen(this);
  Changed();
}

// Unposted edits are discarded. Fields made by Open are deleted here, and their destructors take
// them out of fields_.
void TApolloTable::Close() {
  if (!area_) return;
  pending_.clear();
  Select();
  sx_Close();
  area_ = 0;
  state_ = dsInactive;
  for (TField* f : own_fields_) delete f;
  own_fields_.clear();
  calc_.clear();
  Changed();
}

// Moving would leave pending_ attached to the wrong record, so callers run this first; if Post
// throws, the move does not happen.
void TApolloTable::CheckBrowseMode() {
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TApolloTable::First() {
  Need();
  CheckBrowseMode();
  Select();
  sx_GoTop();
  Resync();
  if (AfterScroll) AfterScroll(this);
}

void TApolloTable::Last() {
  Need();
  CheckBrowseMode();
  Select();
  sx_GoBottom();
  Resync();
  if (AfterScroll) AfterScroll(this);
}

// Returns n if the record number changed and 0 if not; it does not count the steps taken.
int TApolloTable::MoveBy(int n) {
  Need();
  CheckBrowseMode();
  Select();
  const int before = sx_RecNo();
  sx_Skip(n);
  Resync();
  if (AfterScroll) AfterScroll(this);
  return sx_RecNo() == before ? 0 : n;
}

void TApolloTable::Next() { MoveBy(1); }
void TApolloTable::Prior() { MoveBy(-1); }

bool TApolloTable::Eof() const {
  // A closed table is at both ends, so a loop over it stops at once.
  if (!area_) return true;
  Select();
  return sx_Eof() != 0;
}

bool TApolloTable::Bof() const {
  if (!area_) return true;
  Select();
  return sx_Bof() != 0;
}

int TApolloTable::RecNo() const {
  Need();
  Select();
  return sx_RecNo();
}

int TApolloTable::RecordCount() const {
  Need();
  Select();
  return sx_QueryRecCount();
}

// The engine gets no new record until Post, so Cancel has nothing to undo there.
void TApolloTable::Append() {
  Need();
  CheckBrowseMode();
  pending_.clear();
  state_ = dsInsert;
  Calc();
  Changed();
}

void TApolloTable::Edit() {
  Need();
  if (state_ == dsEdit || state_ == dsInsert) return;
  Select();
  if (sx_Eof()) throw EXBaseError(Name() + ": no record to edit");
  pending_.clear();
  state_ = dsEdit;
  Changed(true);
}

// An insert appends its blank record first, so the replaces that follow land on it. Only fields
// that were set are written; numbers go as text with R_CHAR.
void TApolloTable::Post() {
  Need();
  if (state_ != dsEdit && state_ != dsInsert) return;
  Select();
  if (state_ == dsInsert && !sx_AppendBlank()) fail(Name() + ": cannot append a record");
  for (const auto& [name, value] : pending_) {
    const char t = sx_FieldType(name.c_str());
    const int type = t == 'M' ? R_MEMO : t == 'D' ? R_DATESTR : t == 'L' ? R_LOGICAL : R_CHAR;
    if (!sx_Replace(name.c_str(), type, value.c_str())) fail(Name() + ": cannot store " + name);
  }
  pending_.clear();
  state_ = dsBrowse;
  Calc();
  if (AfterPost) AfterPost(this);
  Changed();
}

void TApolloTable::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  pending_.clear();
  state_ = dsBrowse;
  Calc();
  Changed();
}

void TApolloTable::Delete() {
  Need();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  pending_.clear();
  state_ = dsBrowse;
  Select();
  if (sx_Eof()) throw EXBaseError(Name() + ": no record to delete");
  if (!sx_Delete()) fail(Name() + ": cannot delete the record");
  // The marked record drops out of sight: on to the next, else the last.
  sx_Skip(1);
  if (sx_Eof()) sx_GoBottom();
  Calc();
  if (AfterDelete) AfterDelete(this);
  Changed();
}

void TApolloTable::Refresh() {
  Need();
  Resync();
}

void TApolloTable::Resync() {
  Calc();
  Changed();
}

void TApolloTable::DisableControls() { ++disabled_; }

// Calls nest: after two DisableControls only the second EnableControls notifies, once for all
// changes held back, and as a full change because record_only was not kept. A surplus call does
// nothing.
void TApolloTable::EnableControls() {
  if (disabled_ > 0 && --disabled_ == 0 && dirty_while_disabled_) {
    dirty_while_disabled_ = false;
    for (TDataSource* s : sources_) s->Notify(false);
  }
}

TField* TApolloTable::FindField(const std::string& name) const {
  const std::string n = kovxbase::upper(name);
  for (TField* f : fields_)
    if (f->FieldName() == n) return f;
  return nullptr;
}

TField* TApolloTable::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) throw EXBaseError(Name() + ": field '" + name + "' not found");
  return f;
}

void TApolloTable::AddSource(TDataSource* s) {
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void TApolloTable::RemoveSource(TDataSource* s) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

std::string TApolloTable::Value(const TField& f) const {
  if (f.FieldKind() == fkCalculated) {
    auto it = calc_.find(f.FieldName());
    return it == calc_.end() ? std::string() : it->second;
  }
  if (!area_) return {};
  auto it = pending_.find(f.FieldName());
  if (it != pending_.end()) return it->second;
  // The engine still stands on the old record during an insert, and its values must not show in
  // the new one.
  if (state_ == dsInsert) return {};
  Select();
  return sx_GetString(f.FieldName().c_str());
}

// A calculated field takes a value in any state, which lets OnCalcFields fill it. Data fields need
// an edit or insert, and their text is checked by column type.
void TApolloTable::SetValue(TField& f, const std::string& v) {
  if (f.FieldKind() == fkCalculated) {
    calc_[f.FieldName()] = v;
    return;
  }
  Need();
  if (state_ != dsEdit && state_ != dsInsert)
    throw EXBaseError(Name() + ": not in edit or insert mode");
  Select();
  const char t = sx_FieldType(f.FieldName().c_str());
  const int w = sx_FieldWidth(f.FieldName().c_str());
  std::string value = v;
  switch (t) {
    case 'D':
      if (!value.empty() && (value.size() != 8 || !all_digits(value)))
        throw EXBaseError("'" + v + "' is not a valid date (" + f.FieldName() + ")");
      break;
    case 'L':
      value = (v == "T" || v == "t" || v == "Y" || v == "y") ? "T" : (v.empty() ? "" : "F");
      break;
    case 'N': {
      std::size_t used = 0;
      try {
        // used must cover the whole text: "12x" converts only 2 of 3 characters and is refused.
        if (!v.empty()) std::stod(v, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (!v.empty() && used != v.size()) throw EXBaseError("'" + v + "' is not a valid number (" + f.FieldName() + ")");
      // Counts characters, sign and point included: "123.45" needs 6 and fails in a width of 5.
      if (static_cast<int>(v.size()) > w) throw EXBaseError("'" + v + "' is too wide for " + f.FieldName());
      break;
    }
    default: break;
  }
  pending_[f.FieldName()] = value;
  Changed(true);
}

// While the handler runs the state is dsCalcFields, so SetValue refuses data fields and a move
// does not post. The old state returns even when the handler throws.
void TApolloTable::Calc() {
  calc_.clear();
  if (!OnCalcFields || !area_) return;
  const TDataSetState keep = state_;
  state_ = dsCalcFields;
  try {
    OnCalcFields(this);
  } catch (...) {
    state_ = keep;
    throw;
  }
  state_ = keep;
}

void TApolloTable::Changed(bool record_only) {
  if (disabled_ > 0) {
    dirty_while_disabled_ = true;
    return;
  }
  for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->Notify(record_only);
}

// ---- TApollo ----

void TApollo::Notification(TComponent* c, TOperation op) {
  if (op == opRemove && c == dataset_) dataset_ = nullptr;
}

TApolloTable& TApollo::Need() {
  if (!dataset_ || !dataset_->Active()) throw EXBaseError(Name() + ": the data set is not open");
  dataset_->Select();
  return *dataset_;
}

int TApollo::sx_IndexTag(const std::string& file, const std::string& tag, const std::string& expr, int option,
                         bool descending, const std::string& cond) {
  TApolloTable& ds = Need();
  // The leading :: picks the engine function; without it the member of the same name would be
  // called.
  int r = ::sx_IndexTag(file.c_str(), tag.c_str(), expr.c_str(), option, descending ? 1 : 0, cond.c_str());
  if (!r) fail("cannot create index tag " + tag);
  ds.Resync();
  return r;
}

int TApollo::sx_TagArea(const std::string& tag) {
  Need();
  return ::sx_TagArea(tag.c_str());
}

int TApollo::sx_IndexOrd() {
  Need();
  return ::sx_IndexOrd();
}

int TApollo::sx_SetOrder(int order) {
  TApolloTable& ds = Need();
  const int before = ::sx_SetOrder(order);
  // The result is the previous order, so failure shows only in the error text.
  if (*sx_ErrorText()) fail("cannot select index order " + std::to_string(order));
  ds.Resync();
  return before;
}

void TApollo::sx_Query(const std::string& cond) {
  TApolloTable& ds = Need();
  if (!::sx_Query(cond.c_str())) fail("cannot set the condition " + cond);
  ds.Resync();
}

int TApollo::sx_QueryRecCount() {
  Need();
  return ::sx_QueryRecCount();
}

int TApollo::sx_RecCount() {
  Need();
  return ::sx_RecCount();
}

void TApollo::sx_Go(int recno) {
  TApolloTable& ds = Need();
  ds.CheckBrowseMode();
  // Selects again, because handlers run by a post may have selected another table.
  ds.Select();
  ::sx_Go(recno);
  if (*sx_ErrorText()) fail("cannot go to record " + std::to_string(recno));
  ds.Resync();
}

int TApollo::sx_BlobToFile(const std::string& field, const std::string& file) {
  Need();
  int r = ::sx_BlobToFile(field.c_str(), file.c_str());
  // A result of 0 without error text is not treated as a failure and goes back to the caller.
  if (!r && *sx_ErrorText()) fail("cannot write memo " + field + " to " + file);
  return r;
}

void TApollo::sx_Replace(const std::string& field, int type, const std::string& data) {
  TApolloTable& ds = Need();
  const bool editing = ds.State() == dsEdit || ds.State() == dsInsert;
  // The value goes straight to the engine, so an open edit is posted first; an insert then exists
  // as a record. Editing resumes through Edit, so an insert continues as an edit.
  if (editing) ds.Post();
  ds.Select();
  if (!::sx_Replace(field.c_str(), type, data.c_str())) fail("cannot store " + field);
  if (editing) ds.Edit();
  ds.Resync();
}

void TApollo::sx_CloseIndexes() {
  TApolloTable& ds = Need();
  ::sx_CloseIndexes();
  ds.Resync();
}

void TApollo::sx_Pack() {
  TApolloTable& ds = Need();
  if (!::sx_Pack()) fail("cannot pack " + ds.FullName());
  ds.Resync();
}

int TApollo::sx_SysProp(int property, int value) {
  int v = value;
  return ::sx_SysProp(property, &v);
}

// ---- TApolloEnv ----

TApolloEnv::TApolloEnv(TComponent* owner) : TComponent(owner) { sx_SetDeleted(1); }

void TApolloEnv::SetShowDeleted(bool on) {
  show_deleted_ = on;
  // The engine's flag has the opposite sense: showing deleted records passes 0. The constructor
  // passes 1, so they start out hidden.
  sx_SetDeleted(on ? 0 : 1);
}
