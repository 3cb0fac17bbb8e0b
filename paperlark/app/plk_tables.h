// Paperlark's four tables in the program folder: sent faxes (PLK.DBF),
// received faxes (PLKREC.DBF), cover-sheet templates (PLKCOV.DBF) and the
// phone book (PLKPB.DBF), each with one tag in its production index. Making
// and opening them, reopening at the same record, and the index rebuild.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset.h"
#include "xbase.h"

struct PlkTable {
  const char* file;  // PLK.DBF
  std::vector<kovxbase::FieldSpec> fields;
  const char* tag;
  const char* key;
  bool descending;
  const char* removing;    // first step of the index rebuild
  const char* rebuilding;  // second step
};

const PlkTable& SentTable();
const PlkTable& ReceivedTable();
const PlkTable& CoverTable();
const PlkTable& PhoneTable();

constexpr const char kNotDeleted[] = ".not. deleted()";

// Creates the table file with its fields; true when the file exists afterwards.
bool MakeTable(const PlkTable& t);
// Creates the table when missing, opens it into the data set (closed first),
// creates its tag when the index file is missing, then moves to the first
// record (first_record) or selects the tag's order, and sets the filter.
// False on any failure.
bool OpenTable(const PlkTable& t, TApolloTable& ds, TApollo& apollo, bool first_record);
// Reopens the data set at the record it was on (a missing record is no error).
void TableCloseAndOpen(TApolloTable& ds, TApollo& apollo);
// The rebuild of one open table: drops its index file, packs the table (a
// failure is tried once more, then ignored) and creates its tag again.
// `step` shows the step texts.
void RebuildTableIndex(const PlkTable& t, TApollo& apollo, const std::function<void(const std::string&)>& step);

// Lets every waiting window message run.
void ProcessMessages();
