/*
 * Keeps the window records in creation order behind a mutex and runs the close flow. request_close
 * either forwards the close to a page that listens for it, or takes the record out, destroys its
 * native window and calls after_removal. window_gone does only the removal part, for windows that
 * ended on their own. Each lock is released before the sink, the native window or the last-closed
 * callback runs.
 */
#include "shell/window/windows.h"

#include <algorithm>

namespace qv::shell::window {

std::expected<void, std::string> Windows::check_label_free(std::string_view label) const {
  if (find(label)) return std::unexpected("a window with label `" + std::string(label) + "` already exists");
  return {};
}

void Windows::add(std::shared_ptr<WindowRecord> record) {
  std::lock_guard lock(lock_);
  records_.push_back(std::move(record));
}

std::shared_ptr<WindowRecord> Windows::find(std::string_view label) const {
  std::lock_guard lock(lock_);
  // A linear search that returns the first record with the label.
  for (const auto& record : records_)
    if (record->label == label) return record;
  return nullptr;
}

std::vector<std::shared_ptr<WindowRecord>> Windows::all() const {
  std::lock_guard lock(lock_);
  return records_;
}

bool Windows::empty() const {
  std::lock_guard lock(lock_);
  return records_.empty();
}

std::shared_ptr<WindowRecord> Windows::take(std::string_view label) {
  std::lock_guard lock(lock_);
  auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r->label == label; });
  if (it == records_.end()) return nullptr;
  auto record = std::move(*it);
  records_.erase(it);
  return record;
}

void Windows::emit(std::string_view label, std::string_view event, std::string_view payload) const {
  if (sink_.emit) sink_.emit(label, event, payload);
}

Windows::CloseOutcome Windows::request_close(std::string_view label) {
  // An unknown label sends no event and destroys nothing.
  if (!find(label)) return CloseOutcome::not_found;
  // Without a listens function nobody counts as listening, so the window is destroyed.
  if (sink_.listens && sink_.listens(kCloseRequestedEvent, label)) {
    // The page decides; it may close the window itself later.
    emit(label, kCloseRequestedEvent, "null");
    return CloseOutcome::kept;
  }
  auto record = take(label);
  // The record may have been taken between find and take; then this close has nothing left to do.
  if (!record) return CloseOutcome::not_found;
  // destroy sends no notice back to the store, so the removal is finished here.
  if (record->native) record->native->destroy();
  after_removal(record->label);
  return CloseOutcome::destroyed;
}

void Windows::window_gone(std::string_view label) {
  auto record = take(label);
  if (!record) return;  // already destroyed by a close request
  after_removal(record->label);
}

void Windows::after_removal(const std::string& label) {
  emit(label, kDestroyedEvent, "null");
  // The destroyed event goes out before the last-closed callback, which runs on any removal that
  // leaves the store empty.
  if (empty() && on_last_closed_) on_last_closed_();
}

}  // namespace qv::shell::window
