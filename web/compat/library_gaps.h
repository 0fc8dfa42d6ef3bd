// Included before every file of the WebAssembly build: what the C++20
// library of that toolchain (emscripten 3.1.6's libc++) lacks and the core
// uses, so that the core is written once, for the native library.
#pragma once

#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
/// An array of `size` elements left default-initialised, as C++20 gives it.
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t size)
{
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}
} // namespace std
#endif
