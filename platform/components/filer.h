// The kit's property filer: what a component keeps of itself beyond its
// ordinary getter/setter properties. A component names such values in
// DefineProperties; TWriter writes them as a short text block, TReader reads
// the block back inside a loading bracket (so the component's Loaded() sees
// what came and what did not).
//
//   object Name
//     Property = 1
//     Other = 'text'
//   end
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "component.h"

class TReader;
class TWriter;

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;

class TFiler {
 public:
  virtual ~TFiler() = default;
  // A value the component keeps under name: read is called when the value is
  // in the block being read, write when a block is written and hasData holds.
  virtual void DefineProperty(const std::string& name, const TReaderProc& read, const TWriterProc& write,
                              bool hasData) = 0;
};

class TWriter : public TFiler {
 public:
  explicit TWriter(std::ostream& out) : out_(out) {}
  // Writes the component's block.
  void WriteComponent(TComponent& c);
  void DefineProperty(const std::string& name, const TReaderProc& read, const TWriterProc& write,
                      bool hasData) override;
  // The value of the property being written (one per property).
  void WriteInteger(std::int32_t v);
  void WriteString(const std::string& s);

 private:
  std::ostream& out_;
};

class TReader : public TFiler {
 public:
  explicit TReader(std::istream& in) : in_(in) {}
  // Reads one block into the component: false, with Error() saying why, for a
  // block that is not well formed or names a property the component does not
  // define (nothing is read into the component then).
  bool ReadComponent(TComponent& c);
  void DefineProperty(const std::string& name, const TReaderProc& read, const TWriterProc& write,
                      bool hasData) override;
  // The value of the property being read; a value of another kind is an error.
  std::int32_t ReadInteger();
  std::string ReadString();
  const std::string& Error() const { return error_; }
  // True while ReadComponent reads values into the component (not while it
  // only asks what the component defines).
  bool Reading() const { return reading_; }

 private:
  bool Parse();
  bool Fail(const std::string& why);
  std::istream& in_;
  std::string name_, error_;
  std::map<std::string, std::string> values_;  // property name -> value text
  std::map<std::string, bool> defined_;        // property name -> defined by the component
  const std::string* current_ = nullptr;       // the value text being read
  bool reading_ = false;
};
