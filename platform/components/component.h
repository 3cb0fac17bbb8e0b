// The component kit's base: TComponent with a name, an owner that owns and
// frees its components, notifications on insert and remove, and the loading
// and designing states. Forms are C++ classes built in their constructor
// inside a loading bracket (LoadingScope) that ends in Loaded().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFiler;

enum TOperation { opInsert, opRemove };

// ComponentState bits
constexpr std::uint32_t csLoading = 1, csDesigning = 2, csDestroying = 4;

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_[static_cast<size_t>(i)]; }
  std::uint32_t ComponentState() const { return state_; }
  bool Loading() const { return state_ & csLoading; }
  bool Designing() const { return state_ & csDesigning; }
  // Design time is a state the tests set; it passes to owned components.
  void SetDesigning(bool on);

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Loading bracket: sets csLoading on this component and those it owns;
  // EndLoading clears it and calls Loaded() on each.
  void BeginLoading();
  void EndLoading();

 protected:
  // Called on every component of the owner (and those asking for free
  // notification) when a component is inserted or removed; a component
  // clears its links to a removed one here.
  virtual void Notification(TComponent* c, TOperation op) {}
  virtual void Loaded() {}
  // Values the component keeps through the property filer (filer.h).
  virtual void DefineProperties(TFiler& filer) {}
  friend class TReader;
  friend class TWriter;

 private:
  void NotifyAll(TComponent* c, TOperation op);
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::uint32_t state_ = 0;
};

// RAII form of BeginLoading/EndLoading for a form's constructor.
class LoadingScope {
 public:
  explicit LoadingScope(TComponent& c) : c_(c) { c_.BeginLoading(); }
  ~LoadingScope() { c_.EndLoading(); }

 private:
  TComponent& c_;
};

using TNotifyEvent = std::function<void(TComponent* sender)>;
