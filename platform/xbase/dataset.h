// Data-set components over the engine's calls: the table data set
// (TApolloTable) with its fields, the data source that data-aware controls
// link to, the component that passes sx_ calls to a data set's work area
// (TApollo) and the environment (TApolloEnv).
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "component.h"
#include "datetime.h"

class EXBaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
enum TFieldKind { fkData, fkCalculated };

class TApolloTable;

// A field of a data set. Persistent fields are made by the form (owner) for
// its data set; without any the data set makes one per table field when it
// opens.
class TField : public TComponent {
 public:
  TField(TComponent* owner, TApolloTable* dataset, const std::string& field_name, TFieldKind kind = fkData);
  ~TField() override;

  const std::string& FieldName() const { return field_name_; }
  TFieldKind FieldKind() const { return kind_; }
  TApolloTable* DataSet() const { return dataset_; }
  const std::string& DisplayLabel() const { return label_.empty() ? field_name_ : label_; }
  void SetDisplayLabel(const std::string& s) { label_ = s; }
  int DisplayWidth() const { return display_width_; }
  void SetDisplayWidth(int w) { display_width_ = w; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // C L D N M, or C for a calculated field.
  char DataType() const;

  std::string AsString() const;
  void SetAsString(const std::string& s);
  int AsInteger() const;
  void SetAsInteger(int v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  TDateTime AsDateTime() const;  // 0 when the date is empty
  void SetAsDateTime(TDateTime t);
  bool IsNull() const { return AsString().empty(); }

 private:
  friend class TApolloTable;
  TApolloTable* dataset_;
  std::string field_name_;
  TFieldKind kind_;
  std::string label_;
  int display_width_ = 10;
  bool visible_ = true;
};

// What a data-aware control hears from its data source.
class TDataLink {
 public:
  virtual ~TDataLink() = default;
  virtual void DataSetChanged() {}  // records, order or state changed
  virtual void RecordChanged() {}   // the current record's values changed
};

class TDataSource : public TComponent {
 public:
  using TComponent::TComponent;
  ~TDataSource() override;
  TApolloTable* DataSet() const { return dataset_; }
  void SetDataSet(TApolloTable* ds);
  void AddLink(TDataLink* l);
  void RemoveLink(TDataLink* l);
  void Notify(bool record_only);

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TApolloTable* dataset_ = nullptr;
  std::vector<TDataLink*> links_;
};

class TApolloTable : public TComponent {
 public:
  using TComponent::TComponent;
  ~TApolloTable() override;

  // Folder (a Windows name under the root, or a host path) and file name.
  const std::string& DatabaseName() const { return database_; }
  void SetDatabaseName(const std::string& s) { database_ = s; }
  const std::string& TableName() const { return table_; }
  void SetTableName(const std::string& s) { table_ = s; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool on) { exclusive_ = on; }
  std::string FullName() const;

  void Open();   // throws EXBaseError with the engine's text
  void Close();
  bool Active() const { return area_ != 0; }
  void SetActive(bool on) { on ? Open() : Close(); }
  TDataSetState State() const { return state_; }
  int WorkArea() const { return area_; }

  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int n);
  bool Eof() const;
  bool Bof() const;
  int RecNo() const;        // the current record's number in the file
  int RecordCount() const;  // records the data set shows

  void Append();  // a new record (blank) in insert state
  void Insert() { Append(); }
  void Edit();
  void Post();
  void Cancel();
  void Delete();  // marks the current record deleted and moves on
  void Refresh();
  // Back to browse state without writing (the Apollo component posts).
  void CheckBrowseMode();

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disabled_ > 0; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  TField* FindField(const std::string& name) const;
  TField* FieldByName(const std::string& name) const;  // throws when absent

  std::function<void(TApolloTable*)> OnCalcFields;
  TNotifyEvent AfterOpen, AfterScroll, AfterPost, AfterDelete;

  // For the Apollo component and the data-aware controls.
  void Resync();  // the cursor moved outside: recalculate and tell the links
  void AddSource(TDataSource* s);
  void RemoveSource(TDataSource* s);
  void Select() const;  // selects the data set's work area

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TField;
  std::string Value(const TField& f) const;
  void SetValue(TField& f, const std::string& v);
  void Calc();
  void Changed(bool record_only = false);
  void Need() const;

  std::string database_, table_;
  bool exclusive_ = true;
  int area_ = 0;
  TDataSetState state_ = dsInactive;
  std::vector<TField*> fields_;
  std::vector<TField*> own_fields_;  // made at open, freed at close
  std::map<std::string, std::string> pending_;
  std::map<std::string, std::string> calc_;
  std::vector<TDataSource*> sources_;
  int disabled_ = 0;
  bool dirty_while_disabled_ = false;
};

// Passes sx_ calls to its data set's work area.
class TApollo : public TComponent {
 public:
  using TComponent::TComponent;
  TApolloTable* DataSet() const { return dataset_; }
  void SetDataSet(TApolloTable* ds) { dataset_ = ds; }

  int sx_IndexTag(const std::string& file, const std::string& tag, const std::string& expr, int option,
                  bool descending, const std::string& cond);
  int sx_TagArea(const std::string& tag);
  int sx_IndexOrd();
  int sx_SetOrder(int order);
  void sx_Query(const std::string& cond);
  int sx_QueryRecCount();
  int sx_RecCount();
  void sx_Go(int recno);
  int sx_BlobToFile(const std::string& field, const std::string& file);
  // Replaces a field of the current record; a record in insert or edit state
  // is posted first and put back into edit state afterwards.
  void sx_Replace(const std::string& field, int type, const std::string& data);
  void sx_CloseIndexes();
  void sx_Pack();
  int sx_SysProp(int property, int value);

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TApolloTable& Need();
  TApolloTable* dataset_ = nullptr;
};

// The engine's environment: ShowDeleted false hides records marked deleted.
class TApolloEnv : public TComponent {
 public:
  explicit TApolloEnv(TComponent* owner = nullptr);
  bool ShowDeleted() const { return show_deleted_; }
  void SetShowDeleted(bool on);

 private:
  bool show_deleted_ = false;
};
