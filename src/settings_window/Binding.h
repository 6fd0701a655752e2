#pragma once

#include <functional>
#include <utility>

namespace quillo {

// A two-way connection to a value that lives elsewhere (usually in AppModel).
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;

    T operator()() const { return get(); }
    void write(T value) const { set(std::move(value)); }
};

} // namespace quillo
