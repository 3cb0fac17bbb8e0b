// The phone book against SQLite: the same 20,000 entries, the same indexes
// (name and group), SQLite's inserts in one transaction. Each benchmark
// times both sides in one run and reports the ratio SQLite time / ours.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kovtestfix.h"
#include "pd_book.h"

namespace {

// The caller-id benchmark takes entry 19999 by index, so the count can't go below 20000.
constexpr int kEntries = 20000;

struct Data {
  std::vector<PDPHONEREC> recs;
  std::vector<std::string> voices;
};

// Builds the records on the first call and keeps them for the whole run. The fixed seed gives both
// sides the same entries, and the static lifetime lets SQLite bind pointers to them without
// copying.
const Data& data() {
  static Data d = [] {
    Data out;
    std::mt19937 g(1998);
    for (int i = 0; i < kEntries; i++) {
      PDENTRY e{};
      // The zero-padded index keeps names unique whatever letters are drawn: entry 42 ends in
      // "Person 00042".
      std::snprintf(e.name, sizeof e.name, "%c%c%c Person %05d", static_cast<int>('A' + g() % 26), static_cast<int>('a' + g() % 26),
                    static_cast<int>('a' + g() % 26), i);
      std::snprintf(e.fax, sizeof e.fax, "+1 555 %07u", static_cast<unsigned>(g() % 10000000));
      // The voice number comes from the index, so it is unique: entry 9000 gets "+1 556 0009000".
      // The 556 keeps it apart from the fax numbers, which start with +1 555.
      std::snprintf(e.voice, sizeof e.voice, "+1 556 %07d", i);
      std::snprintf(e.company, sizeof e.company, "Company %d", i % 700);
      std::snprintf(e.address1, sizeof e.address1, "%d Long Street", i);
      PDPHONEREC r{};
      // The name is stored beside the packed text, so it is copied here; PD_entrytoinfo fills
      // r.text from the same entry.
      std::memcpy(r.name, e.name, sizeof r.name);
      PD_entrytoinfo(0, &e, r.text);
      out.recs.push_back(r);
      out.voices.emplace_back(e.voice);
    }
    return out;
  }();
  return d;
}

// Runs fn once and gives the elapsed wall time. The steady clock is not moved by changes to the
// system time.
double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// An installation with an empty phone book and a utility context.
struct Install {
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  Install() {
    // Both ini files are in place before the context is opened and its paths are set.
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Bench\r\nPATH=C:\\ORMENTEL\r\n");
    root.write("c/ORMENTEL/DATA/OMDESK.INI", "[GENERAL]\r\n");
    UL_open(&ctx);
    UL_setenvpath(ctx);
    // Each benchmark makes its own Install with its own root in one process, so a phone book path
    // left from an earlier one must not be used again.
    PD_forgetphonebookpath();
  }
  // The book is closed while its context still exists. The root is a member, so it goes after this
  // body, when both are closed.
  ~Install() {
    PD_close(ctx);
    UL_close(ctx);
  }
  void fill() {
    for (const PDPHONEREC& r : data().recs) PD_addphone(ctx, r.name, &r);
  }
};

struct Sqlite {
  sqlite3* db = nullptr;
  // An old file is removed first, since CREATE TABLE fails on a table that exists. Both indexes
  // are made before the fill, so their upkeep counts in the insert time.
  explicit Sqlite(const std::string& path) {
    std::remove(path.c_str());
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE phone(name TEXT, grp TEXT, text TEXT);"
                 "CREATE INDEX byname ON phone(name);"
                 "CREATE INDEX bygroup ON phone(grp);",
                 nullptr, nullptr, nullptr);
  }
  ~Sqlite() { sqlite3_close(db); }
  void fill() {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // The group is one blank for each row, the value the name lookup asks for.
    sqlite3_prepare_v2(db, "INSERT INTO phone VALUES(?1, ' ', ?2)", -1, &s, nullptr);
    for (const PDPHONEREC& r : data().recs) {
      sqlite3_bind_text(s, 1, r.name, -1, SQLITE_STATIC);
      // The length is given, so the text is bound at full width and not up to its first zero byte;
      // the caller-id query cuts fixed columns out of it.
      sqlite3_bind_text(s, 2, r.text, PDINFO_SIZE, SQLITE_STATIC);
      sqlite3_step(s);
      // A stepped statement must be reset before it can be bound again.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

// A ratio above 1 means our side was faster: 0.5 s against SQLite's 1.5 s gives 3. The counters
// are overwritten on each iteration, so the last one's figures stay. The benchmark's own time is
// ours alone, passed by hand as UseManualTime requires.
void report(benchmark::State& state, double ours, double sqlite) {
  state.counters["ours_s"] = ours;
  state.counters["sqlite_s"] = sqlite;
  state.counters["sqlite_over_ours"] = sqlite / ours;
  state.SetIterationTime(ours);
}

void BM_InsertAddPhone(benchmark::State& state) {
  for (auto _ : state) {
    // A new installation for each iteration makes the book start empty; setting it up is not
    // timed.
    Install in;
    double ours = seconds([&] { in.fill(); });
    Sqlite sq(in.root.host("bench.db"));
    double sqlite = seconds([&] { sq.fill(); });
    report(state, ours, sqlite);
  }
}

void BM_InsertRecAddOneOpenFile(benchmark::State& state) {
  for (auto _ : state) {
    kovtest::TempRoot root;
    std::string path = root.host("bench.pbk");
    static BYTE buf[800];
    PDPHONEREC rec{};
    // The descriptors hold the addresses of rec's members, so assigning to rec changes what the
    // next IX_recadd stores. rec must stay in place as long as f is used.
    IXFIELDDESC f[4] = {{'S', 'S', 'D', 31, 1, rec.name},
                        {'S', 'S', 'D', 31, 2, rec.group},
                        {'S', 'N', 'N', PDINFO_SIZE + 1, 0, rec.text},
                        {'E', 0, 0, 0, 0, nullptr}};
    IXHANDLE h;
    std::memset(&h, 0, sizeof h);
    IX_reccreate(&h, path.c_str(), buf, 736);
    double ours = seconds([&] {
      for (const PDPHONEREC& r : data().recs) {
        rec = r;
        // Two bytes are the blank and its terminator, which gives the same group as the SQLite
        // rows.
        std::memcpy(rec.group, " ", 2);
        IX_recadd(&h, f);
      }
      // The close is timed, as COMMIT is on the other side, so finishing the file counts.
      IX_recclose(&h);
    });
    IX_cachefree();
    Sqlite sq(root.host("bench.db"));
    double sqlite = seconds([&] { sq.fill(); });
    report(state, ours, sqlite);
  }
}

// Both books are filled once, before the loop. The 2000 picks come from a fixed seed and both
// sides look them up in the same order.
void BM_NameLookup(benchmark::State& state) {
  Install in;
  in.fill();
  Sqlite sq(in.root.host("bench.db"));
  sq.fill();
  std::vector<int> pick;
  std::mt19937 g(7);
  for (int i = 0; i < 2000; i++) pick.push_back(static_cast<int>(g() % kEntries));
  for (auto _ : state) {
    char info[PDINFO_SIZE];
    double ours = seconds([&] {
      for (int i : pick) PD_nametophone(in.ctx, data().recs[static_cast<std::size_t>(i)].name, info);
      // The epilog is inside the timing, so the cost of ending the lookups is counted with them.
      PD_epilog(in.ctx);
    });
    sqlite3_stmt* s = nullptr;
    // INDEXED BY makes the prepare fail if the index can't be used, so the query can't turn into a
    // table scan unnoticed. Preparing is not timed.
    sqlite3_prepare_v2(sq.db, "SELECT text FROM phone INDEXED BY byname WHERE name = ?1 AND grp = ' ' LIMIT 1", -1, &s, nullptr);
    double sqlite = seconds([&] {
      for (int i : pick) {
        sqlite3_bind_text(s, 1, data().recs[static_cast<std::size_t>(i)].name, -1, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
      }
    });
    sqlite3_finalize(s);
    report(state, ours, sqlite);
  }
}

void BM_CallerIdLookup(benchmark::State& state) {
  Install in;
  in.fill();
  Sqlite sq(in.root.host("bench.db"));
  sq.fill();
  // Numbers of entries spread over the book, and one that is nowhere.
  std::vector<std::string> numbers = {data().voices[100], data().voices[9000], data().voices[19999], "none"};
  for (auto _ : state) {
    SHORT mode = 0;
    PDENTRY e{};
    // "none" matches no entry, so that search has to go through the whole book before it gives up.
    double ours = seconds([&] {
      for (const std::string& n : numbers) PD_cidnumbertorec(in.ctx, n.c_str(), &mode, &e);
    });
    // The same walk: the first record in name order whose voice, fax or
    // data number matches, letter case ignored, no index on the numbers.
    sqlite3_stmt* s = nullptr;
    // substr counts from 1, so (text, 31, 30) is characters 31 to 60, and trim takes off the
    // padding blanks before the compare.
    sqlite3_prepare_v2(sq.db,
                       "SELECT name FROM phone WHERE trim(substr(text, 31, 30)) = ?1 COLLATE NOCASE"
                       " OR trim(substr(text, 1, 30)) = ?1 COLLATE NOCASE"
                       " OR trim(substr(text, 61, 30)) = ?1 COLLATE NOCASE ORDER BY name, rowid LIMIT 1",
                       -1, &s, nullptr);
    double sqlite = seconds([&] {
      for (const std::string& n : numbers) {
        sqlite3_bind_text(s, 1, n.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
      }
    });
    sqlite3_finalize(s);
    report(state, ours, sqlite);
  }
}

}  // namespace

BENCHMARK(BM_InsertAddPhone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRecAddOneOpenFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Iterations here are whole rounds of 2000 lookups, so a few are enough.
BENCHMARK(BM_NameLookup)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallerIdLookup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
