// The live handles of one kind. The host owns the record behind each handle it hands out; a
// handle is valid while its record is in the registry.
#ifndef HOST_CORE_HANDLES_H
#define HOST_CORE_HANDLES_H

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace host {

template <class Rec> class HandleRegistry {
public:
  using Map = std::unordered_map<Rec*, std::unique_ptr<Rec>>;

  // Takes the record over; answers its handle.
  Rec* add(std::unique_ptr<Rec> owned) {
    Rec* handle = owned.get();
    live_.emplace(handle, std::move(owned));
    return handle;
  }
  bool has(const Rec* handle) const { return live_.count(const_cast<Rec*>(handle)) != 0; }
  // The record of a live handle, else null.
  Rec* find(const Rec* handle) const {
    auto it = live_.find(const_cast<Rec*>(handle));
    return it == live_.end() ? nullptr : it->second.get();
  }
  // Destroys the record; false for a handle that is not live.
  bool erase(const Rec* handle) { return live_.erase(const_cast<Rec*>(handle)) != 0; }
  // Takes the record out without destroying it (null for a handle that is not live), so that
  // what its destruction does finds the handle gone.
  std::unique_ptr<Rec> take(const Rec* handle) {
    auto it = live_.find(const_cast<Rec*>(handle));
    if (it == live_.end()) return nullptr;
    std::unique_ptr<Rec> record = std::move(it->second);
    live_.erase(it);
    return record;
  }
  // Takes every record out, for a module that stops.
  Map takeAll() {
    Map all;
    all.swap(live_);
    return all;
  }
  std::size_t size() const { return live_.size(); }

private:
  Map live_;
};

} // namespace host

#endif
