// The live handles of one kind. The host owns the record behind each handle it hands out; a
// handle is valid while its record is in the registry. The handle is the record's address, or,
// for a record that the library sees only a part of, that part's address (Handle).
#ifndef HOST_CORE_HANDLES_H
#define HOST_CORE_HANDLES_H

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace host {

template <class Rec, class Handle = Rec> class HandleRegistry {
public:
  using Map = std::unordered_map<Handle*, std::unique_ptr<Rec>>;

  // Takes the record over; answers its handle.
  Rec* add(std::unique_ptr<Rec> owned) {
    Rec* handle = owned.get();
    live_.emplace(handle, std::move(owned));
    return handle;
  }
  // Takes over a record whose handle is a part of it.
  Handle* add(Handle* handle, std::unique_ptr<Rec> owned) {
    live_.emplace(handle, std::move(owned));
    return handle;
  }
  bool has(const Handle* handle) const { return live_.count(const_cast<Handle*>(handle)) != 0; }
  // The record of a live handle, else null.
  Rec* find(const Handle* handle) const {
    auto it = live_.find(const_cast<Handle*>(handle));
    return it == live_.end() ? nullptr : it->second.get();
  }
  // Destroys the record; false for a handle that is not live.
  bool erase(const Handle* handle) { return live_.erase(const_cast<Handle*>(handle)) != 0; }
  // Destroys each record for which done(record) answers true (it may release what the record
  // holds first); answers how many went.
  template <class Done> std::size_t eraseIf(Done done) {
    std::size_t n = 0;
    for (auto it = live_.begin(); it != live_.end();) {
      if (done(*it->second)) {
        it = live_.erase(it);
        ++n;
      } else {
        ++it;
      }
    }
    return n;
  }
  // Takes the record out without destroying it (null for a handle that is not live), so that
  // what its destruction does finds the handle gone.
  std::unique_ptr<Rec> take(const Handle* handle) {
    auto it = live_.find(const_cast<Handle*>(handle));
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
