// Immutable objects shared by every channel that needs the same one (a
// filter table, a pacing pattern), built once by the first channel that asks
// and freed with the last that holds it. A channel's parts are made on
// control threads, concurrently with other control threads and with the
// periods that run: the cache takes its own lock, which the process thread
// never takes; dropping a reference takes no lock.
#ifndef BACKENDS_JACK_CARD_DSP_SHARED_CACHE_H
#define BACKENDS_JACK_CARD_DSP_SHARED_CACHE_H

#include <map>
#include <memory>
#include <mutex>

namespace jcard {

template <typename Key, typename Value> class SharedCache {
public:
  // The value for `key`, made by `make` (returning a shared_ptr, null on
  // failure) unless one is alive. Not on the process thread.
  template <typename Make> std::shared_ptr<const Value> Get(const Key& key, Make make) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();)
      it = it->second.expired() ? entries_.erase(it) : std::next(it);
    auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.lock();
    std::shared_ptr<const Value> made = make();
    if (made != nullptr) entries_.emplace(key, made);
    return made;
  }

private:
  std::mutex mutex_;
  std::map<Key, std::weak_ptr<const Value>> entries_;
};

} // namespace jcard

#endif
