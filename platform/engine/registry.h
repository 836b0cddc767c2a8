// From a public record (BRUSHOBJ, PATHOBJ, FONTOBJ, ...) to the engine object around it. The
// engine takes only records it made and finds its own state from them; a foreign record is
// simply not found. The calls ask once per operation, so one mutex a registry is cheap enough.
#pragma once

#include <mutex>
#include <unordered_map>

namespace engine {

template <class Public, class Impl>
class Registry {
 public:
  Impl* add(const Public* key, Impl* impl) {
    std::lock_guard lock(mutex_);
    map_[key] = impl;
    return impl;
  }
  Impl* find(const Public* key) {
    if (!key) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }
  // Forgets the record and deletes its object; a record not made here is left alone.
  void remove(const Public* key) {
    Impl* impl = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = map_.find(key);
      if (it == map_.end()) return;
      impl = it->second;
      map_.erase(it);
    }
    delete impl;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const Public*, Impl*> map_;
};

}  // namespace engine
