/*
 * Guards the rid-to-object map with one mutex that each member holds for its whole body.
 */
#include "shell/commands/resource_table.h"

namespace qv::shell::commands {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(lock_);
  // Post-increment: the first rid is 1, and each add takes the next.
  const std::uint32_t rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get_any(std::uint32_t rid) const {
  std::lock_guard lock(lock_);
  auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<Resource> dropped;  // destroyed outside the lock
  std::lock_guard lock(lock_);
  auto found = resources_.find(rid);
  if (found == resources_.end()) return false;
  // dropped was declared before the lock, so it dies after the lock is released and any destructor
  // runs unlocked.
  dropped = std::move(found->second);
  resources_.erase(found);
  return true;
}

void ResourceTable::clear() {
  // Swapping empties the table under the lock; the old objects die after it is released.
  std::map<std::uint32_t, std::shared_ptr<Resource>> dropped;
  std::lock_guard lock(lock_);
  dropped.swap(resources_);
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(lock_);
  return resources_.size();
}

std::string invalid_rid_message(std::uint32_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

}  // namespace qv::shell::commands
