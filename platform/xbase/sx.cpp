// The engine's call interface over kovxbase::Table: work areas, a cursor per
// area over the records its order, query and the deleted setting let through.
#include "sx.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "fs/fs.h"
#include "xbase.h"

using kovxbase::Table;
using kovxbase::XbaseError;

namespace {

// Keeps a list of work areas and moves a cursor in each over a cached list of record numbers. A
// typical call goes through an error guard, finds the selected area and works on its table. What
// changes records, order, query or the deleted setting marks the cached list stale, and the next
// reader rebuilds it from the table's order. The cursor's record number survives a rebuild, and
// its position is then looked up again. Creating a table takes three steps in order, start, add
// fields and execute, which share state in the one static engine.
struct Area {
  std::unique_ptr<Table> table;
  std::string alias;
  std::optional<kovxbase::Expr> query;
  std::vector<std::uint32_t> seen;  // records the cursor sees, in order
  bool stale = true;
  std::uint32_t cur = 0;  // 0: past the end
  long pos = 0;           // index of cur in `seen`, or the slot it left
  bool off = false;       // cur is not (or no longer) in `seen`
  // Set when a move ran before the first record seen, or when a move to top or bottom found none.
  bool bof = false;
};

struct Engine {
  std::vector<std::unique_ptr<Area>> areas;  // area n at n-1
  int selected = 0;
  bool hide_deleted = false;
  std::string error;
  // Definition of a table being created.
  std::string create_file, create_alias;
  std::vector<kovxbase::FieldSpec> create_fields;
  bool creating = false;
};

Engine& eng() {
  static Engine e;
  return e;
}

std::string host(const char* name) {
  if (!name || !*name) throw XbaseError("no file name given");
  std::string h = kovplat::to_host_path(name);
  if (h.empty()) throw XbaseError(std::string("file name not valid: ") + name);
  return h;
}

Area& area() {
  Engine& e = eng();
  // Closed areas stay as null slots so that the numbers of the others do not move; a number in
  // range can therefore still have no table.
  if (e.selected < 1 || e.selected > static_cast<int>(e.areas.size()) || !e.areas[static_cast<std::size_t>(e.selected - 1)])
    throw XbaseError("no table open in the selected work area");
  return *e.areas[static_cast<std::size_t>(e.selected - 1)];
}

// Rebuilds the list only when it is stale. The returned reference is to the area's own list, whose
// content changes at the next rebuild, so a caller that marks the area changed must fetch it
// again.
const std::vector<std::uint32_t>& seen(Area& a) {
  if (a.stale) {
    a.seen.clear();
    for (std::uint32_t r : a.table->ordered()) {
      const std::uint8_t* rec = a.table->record(r);
      if (eng().hide_deleted && rec[0] == '*') continue;
      if (a.query && !a.query->eval_cond(rec)) continue;
      a.seen.push_back(r);
    }
    a.stale = false;
    // The cursor's record may have moved or dropped out. With 3, 5, 8 seen and the cursor on 5
    // (pos 1), hiding 5 leaves 3, 8 and pos 1, now the slot of 8; off tells sx_Skip that the
    // cursor sits just before that slot.
    auto it = std::find(a.seen.begin(), a.seen.end(), a.cur);
    if (a.cur && it != a.seen.end()) {
      a.pos = it - a.seen.begin();
      a.off = false;
    } else {
      a.off = a.cur != 0;  // pos keeps the slot it left
    }
  }
  return a.seen;
}

// Loads the record before looking it up, so one that the query or order leaves out can still be
// current; it then has off set and pos 0, and a following sx_Skip(1) reaches the first record
// seen. Record 0 means past the end and puts pos one behind the last entry.
void place(Area& a, std::uint32_t recno) {
  a.cur = recno;
  if (recno) a.table->load(recno);
  const auto& s = seen(a);
  auto it = std::find(s.begin(), s.end(), recno);
  a.off = recno && it == s.end();
  a.pos = recno == 0 ? static_cast<long>(s.size()) : (a.off ? 0 : it - s.begin());
}

void changed(Area& a) { a.stale = true; }

// Runs a call, keeping a failure's text; returns `fail` on failure.
template <typename F, typename R = std::invoke_result_t<F>>
R guarded(R fail, F&& f) {
  try {
    // Cleared first, so the text left afterwards belongs to this call, and a success leaves it
    // empty.
    eng().error.clear();
    return f();
  } catch (const std::exception& ex) {
    eng().error = ex.what();
    return fail;
  }
}

int add_area(std::unique_ptr<Table> t, const std::string& alias) {
  Engine& e = eng();
  auto a = std::make_unique<Area>();
  a->table = std::move(t);
  a->alias = alias;
  // Reuses the first closed slot before growing the list: with areas 1 to 3 open and 2 closed
  // again, the next table becomes area 2.
  std::size_t slot = 0;
  while (slot < e.areas.size() && e.areas[slot]) ++slot;
  if (slot == e.areas.size()) e.areas.emplace_back();
  e.areas[slot] = std::move(a);
  e.selected = static_cast<int>(slot + 1);
  Area& ar = *e.areas[slot];
  const auto& s = seen(ar);
  place(ar, s.empty() ? 0 : s.front());
  return e.selected;
}

const kovxbase::Field& field_of(Area& a, const char* name) { return a.table->field(name ? name : ""); }

}  // namespace

int sx_CreateNew(const char* file, const char* alias, int driver, int field_count) {
  return guarded(0, [&] {
    if (driver != SDENTX_CDX) throw XbaseError("driver type not known: " + std::to_string(driver));
    if (field_count < 1 || field_count > 255) throw XbaseError("a table needs 1 to 255 fields");
    Engine& e = eng();
    e.create_file = host(file);
    e.create_alias = alias ? alias : "";
    e.create_fields.clear();
    e.create_fields.reserve(static_cast<std::size_t>(field_count));
    e.creating = true;
    return 1;
  });
}

int sx_CreateField(const char* name, const char* type, int width, int decimals) {
  return guarded(0, [&] {
    Engine& e = eng();
    if (!e.creating) throw XbaseError("no table is being defined");
    if (!name || !type || !*type) throw XbaseError("field without name or type");
    e.create_fields.push_back({name, static_cast<char>(std::toupper(static_cast<unsigned char>(*type))), width, decimals});
    return 1;
  });
}

int sx_CreateExec() {
  return guarded(0, [&] {
    Engine& e = eng();
    if (!e.creating) throw XbaseError("no table is being defined");
    // Ended before the file is written, so after a failure the definition must start again with
    // sx_CreateNew.
    e.creating = false;
    Table::create(e.create_file, e.create_fields);
    return add_area(std::make_unique<Table>(e.create_file), e.create_alias);
  });
}

void sx_Close() {
  guarded(0, [&] {
    Engine& e = eng();
    area();
    // Destroying the area closes the table's files and so releases its lock. The number stays
    // selected, so calls that need a table fail until another area is selected or a table is
    // opened.
    e.areas[static_cast<std::size_t>(e.selected - 1)].reset();
    return 1;
  });
}

int sx_Use(const char* file, const char* alias, int open_mode, int driver) {
  return guarded(0, [&] {
    if (driver != SDENTX_CDX) throw XbaseError("driver type not known: " + std::to_string(driver));
    return add_area(std::make_unique<Table>(host(file)), alias ? alias : "");
  });
}

int sx_Select(int a) {
  Engine& e = eng();
  int before = e.selected;
  // Taken unchecked, so a caller can select 0 or a closed area and later restore the number it got
  // back; area() does the checking.
  e.selected = a;
  return before;
}

int sx_WorkArea() { return eng().selected; }

int sx_IndexTag(const char* file, const char* tag, const char* expr, int option, int descending, const char* cond) {
  return guarded(0, [&] {
    Area& a = area();
    if (file && *file) {
      std::string want = host(file);
      if (kovxbase::upper(want) != kovxbase::upper(a.table->index_path()))
        throw XbaseError("only the table's own index file is kept: " + std::string(file));
    }
    if (option != 0) throw XbaseError("index option not known: " + std::to_string(option));
    a.table->index_tag({tag ? tag : "", expr ? expr : "", cond ? cond : "", descending != 0});
    changed(a);
    return a.table->order();
  });
}

int sx_TagArea(const char* tag) {
  return guarded(0, [&] { return area().table->tag_order(tag ? tag : ""); });
}

int sx_IndexOrd() {
  return guarded(0, [&] { return area().table->order(); });
}

int sx_SetOrder(int order) {
  return guarded(0, [&] {
    Area& a = area();
    int before = a.table->order();
    a.table->set_order(order);
    changed(a);
    return before;
  });
}

void sx_CloseIndexes() {
  guarded(0, [&] {
    Area& a = area();
    a.table->close_indexes();
    changed(a);
    return 1;
  });
}

int sx_Query(const char* cond) {
  return guarded(0, [&] {
    Area& a = area();
    if (!cond || !*cond) a.query.reset();
    else a.query = kovxbase::Expr::condition(cond);
    changed(a);
    return 1;
  });
}

int sx_QueryRecCount() {
  return guarded(0, [&] { return static_cast<int>(seen(area()).size()); });
}

void sx_SetDeleted(int hide) {
  Engine& e = eng();
  e.hide_deleted = hide != 0;
  for (auto& a : e.areas)
    if (a) a->stale = true;
}

int sx_RecCount() {
  return guarded(0, [&] { return static_cast<int>(area().table->record_count()); });
}

void sx_GoTop() {
  guarded(0, [&] {
    Area& a = area();
    const auto& s = seen(a);
    place(a, s.empty() ? 0 : s.front());
    // With no records seen the cursor is past the end and before the beginning at once.
    a.bof = s.empty();
    return 1;
  });
}

void sx_GoBottom() {
  guarded(0, [&] {
    Area& a = area();
    const auto& s = seen(a);
    place(a, s.empty() ? 0 : s.back());
    a.bof = s.empty();
    return 1;
  });
}

void sx_Skip(int n) {
  guarded(0, [&] {
    Area& a = area();
    const auto& s = seen(a);
    long to;
    // Past the end, sx_Skip(-1) lands on the last record: with 3 seen, 3 - 1 is index 2. A forward
    // move stays past the end.
    if (a.cur == 0) to = static_cast<long>(s.size()) + (n > 0 ? 0 : n);
    else if (a.off) to = n > 0 ? a.pos + n - 1 : a.pos + n;  // from the slot the record left
    else to = a.pos + n;
    a.bof = false;
    // Moving before the first record stays on the first, if there is one, and sets the mark, while
    // moving past the last gives record 0; the two ends differ.
    if (to < 0) {
      a.bof = true;
      place(a, s.empty() ? 0 : s.front());
    } else if (to >= static_cast<long>(s.size())) {
      place(a, 0);
    } else {
      place(a, s[static_cast<std::size_t>(to)]);
    }
    return 1;
  });
}

void sx_Go(int recno) {
  guarded(0, [&] {
    Area& a = area();
    if (recno < 1 || static_cast<std::uint32_t>(recno) > a.table->record_count())
      throw XbaseError("no record " + std::to_string(recno));
    place(a, static_cast<std::uint32_t>(recno));
    a.bof = false;
    return 1;
  });
}

int sx_RecNo() {
  return guarded(0, [&] {
    Area& a = area();
    // Past the end the number is one more than the count, so 10 records give 11.
    return static_cast<int>(a.cur ? a.cur : a.table->record_count() + 1);
  });
}

int sx_Eof() {
  // The failure value is 1, so a loop that runs until sx_Eof() stops when no table is open.
  return guarded(1, [&] { return area().cur == 0 ? 1 : 0; });
}

int sx_Bof() {
  return guarded(1, [&] {
    Area& a = area();
    return (a.bof || seen(a).empty()) ? 1 : 0;
  });
}

int sx_FieldCount() {
  return guarded(0, [&] { return static_cast<int>(area().table->fields().size()); });
}

std::string sx_FieldName(int i) {
  return guarded(std::string(), [&] {
    const auto& f = area().table->fields();
    if (i < 1 || i > static_cast<int>(f.size())) throw XbaseError("no field " + std::to_string(i));
    return f[static_cast<std::size_t>(i - 1)].name;
  });
}

char sx_FieldType(const char* field) {
  return guarded('\0', [&] {
    int i = area().table->field_index(field ? field : "");
    return i < 0 ? '\0' : area().table->fields()[static_cast<std::size_t>(i)].type;
  });
}

int sx_FieldWidth(const char* field) {
  return guarded(0, [&] {
    int i = area().table->field_index(field ? field : "");
    return i < 0 ? 0 : area().table->fields()[static_cast<std::size_t>(i)].width;
  });
}

std::string sx_GetString(const char* field) {
  return guarded(std::string(), [&] {
    Area& a = area();
    if (!a.cur) return std::string();
    const kovxbase::Field& f = field_of(a, field);
    return f.type == 'M' ? a.table->memo(f) : a.table->get(f);
  });
}

// A field that is blank, false or missing gives 0 alike; sx_ErrorText() tells the last apart.
int sx_GetLogical(const char* field) { return sx_GetString(field) == "T" ? 1 : 0; }

int sx_Replace(const char* field, int type, const void* data) {
  return guarded(0, [&] {
    Area& a = area();
    if (!a.cur) throw XbaseError("no current record");
    const kovxbase::Field& f = field_of(a, field);
    const char* text = static_cast<const char*>(data);
    if (type == R_BLOBFILE) {
      std::string h = host(text);
      std::ifstream in(h, std::ios::binary);
      if (!in) throw XbaseError("cannot read " + std::string(text));
      std::ostringstream all;
      all << in.rdbuf();
      a.table->set_memo(f, all.str());
    } else if (type == R_MEMO) {
      a.table->set_memo(f, text ? text : "");
    } else if (type == R_CHAR || type == R_DATESTR || type == R_LOGICAL) {
      a.table->set(f, text ? text : "");
    } else {
      throw XbaseError("replace type not known: " + std::to_string(type));
    }
    // The setters put the field into the record buffer; without this step the table data, its file
    // and the indexes keep the old record.
    a.table->post();
    changed(a);
    return 1;
  });
}

int sx_BlobToFile(const char* field, const char* file) {
  return guarded(0, [&] {
    Area& a = area();
    if (!a.cur) return 0;
    std::string text = a.table->memo(field_of(a, field));
    if (text.empty()) return 0;
    std::string h = host(file);
    std::ofstream out(h, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw XbaseError("cannot write " + std::string(file));
    return 1;
  });
}

int sx_AppendBlank() {
  return guarded(0, [&] {
    Area& a = area();
    a.table->blank();
    a.table->post();
    a.cur = a.table->recno();
    a.bof = false;
    changed(a);
    return 1;
  });
}

static int mark(bool on) {
  return guarded(0, [&] {
    Area& a = area();
    if (!a.cur) throw XbaseError("no current record");
    a.table->set_deleted(on);
    changed(a);
    return 1;
  });
}

int sx_Delete() { return mark(true); }
int sx_Recall() { return mark(false); }

int sx_Deleted() {
  return guarded(0, [&] {
    Area& a = area();
    return a.cur && a.table->is_deleted() ? 1 : 0;
  });
}

int sx_Pack() {
  return guarded(0, [&] {
    Area& a = area();
    a.table->pack();
    changed(a);
    // Packing renumbers the records and leaves none loaded, so the old cursor means nothing and
    // the cursor goes to the top.
    const auto& s = seen(a);
    place(a, s.empty() ? 0 : s.front());
    return 1;
  });
}

int sx_SysProp(int property, void* value) {
  // 1009 is a setting of the engine this one stands in for; it changes nothing here.
  if (property == 1009) return 1;
  eng().error = "system property not known: " + std::to_string(property);
  return 0;
}

// Points into the engine's own string, so the text has to be copied before the next call that
// clears or sets it.
const char* sx_ErrorText() { return eng().error.c_str(); }
