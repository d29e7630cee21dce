// The shell's native objects that pages hold by number (`rid`): images and menus. One table for
// the whole application; rids count up from 1 and are never reused within a run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qv::shell::commands {

// A native object a page can hold. Every kind of resource derives from it.
class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  // Stores the object and returns its new rid.
  std::uint32_t add(std::shared_ptr<Resource> resource);

  // The object under `rid`, when there is one and it is a T.
  template <class T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(get_any(rid));
  }
  std::shared_ptr<Resource> get_any(std::uint32_t rid) const;

  // Drops the table's hold on the object; false when no object has that rid. Objects still used
  // elsewhere (an item inside a menu) live on with their holders.
  bool close(std::uint32_t rid);

  // Drops every object (the application's end).
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources_;
  std::uint32_t next_ = 1;  // 0 is never handed out, so page script may test a rid for truth
};

// The refusal for a rid that names nothing, or nothing of the expected kind.
std::string invalid_rid_message(std::uint32_t rid);

}  // namespace qv::shell::commands
