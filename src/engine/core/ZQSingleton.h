#pragma once
#include <atomic>

// A process-wide pointer to one object of type T, published for exactly as
// long as a ZQSingleton<T> guard lives. The application main declares each
// guard right after the object it names, so the pointer is withdrawn before
// the object is destroyed and a late lookup finds null, not a dead object;
// tests publish their stand-ins the same way. When a guard ends, the object
// published before it (usually none) is back.
//
// The pointer is atomic: loader and worker threads look singletons up while
// the main thread publishes and withdraws them.
template <typename T>
class ZQSingleton {
public:
    explicit ZQSingleton(T* object) : previous(current.exchange(object, std::memory_order_acq_rel)) {}
    ~ZQSingleton() { current.store(previous, std::memory_order_release); }
    ZQSingleton(const ZQSingleton&) = delete;
    ZQSingleton& operator=(const ZQSingleton&) = delete;

    // The published object, or null.
    static T* Get() { return current.load(std::memory_order_acquire); }

private:
    T* previous;
    static inline std::atomic<T*> current{nullptr};
};
