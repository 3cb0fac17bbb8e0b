// TComponent: ownership, notifications and the loading state.
#include "component.h"

#include <algorithm>

// Maintains a tree in which each component owns, and finally deletes, the components inserted into
// it. Insertion and removal keep the owner's list and the child's owner_ in step and notify the
// owner and its other components. Loading and design states pass down the same tree.
TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  state_ |= csDestroying;
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Detaching first clears the child's owner_, so its destructor does not call back into this
    // list.
    RemoveComponent(c);
    delete c;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetDesigning(bool on) {
  state_ = on ? (state_ | csDesigning) : (state_ & ~csDesigning);
  for (TComponent* c : components_) c->SetDesigning(on);
}

void TComponent::NotifyAll(TComponent* c, TOperation op) {
  Notification(c, op);
  for (TComponent* x : components_)
    if (x != c) x->Notification(c, op);
}

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->owner_ == this) return;
  if (c->owner_) c->owner_->RemoveComponent(c);
  components_.push_back(c);
  c->owner_ = this;
  if (Loading()) c->state_ |= csLoading;
  if (Designing()) c->state_ |= csDesigning;
  NotifyAll(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  if (it == components_.end()) return;
  NotifyAll(c, opRemove);
  // Searched afresh because a Notification handler may have changed the list, which would make the
  // earlier iterator invalid.
  components_.erase(std::find(components_.begin(), components_.end(), c));
  c->owner_ = nullptr;
}

void TComponent::BeginLoading() {
  state_ |= csLoading;
  for (TComponent* c : components_) c->BeginLoading();
}

void TComponent::EndLoading() {
  // Owned components finish first, so Loaded() here can rely on theirs having run.
  for (TComponent* c : components_) c->EndLoading();
  if (!(state_ & csLoading)) return;
  state_ &= ~csLoading;
  Loaded();
}
