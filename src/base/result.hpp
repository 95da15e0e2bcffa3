/*
 * Carries either a value or an error text through a return, so callers test ok() before reading
 * the side they expect.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vd {

// A value or the error text the caller will see; errors are values, not exceptions.
template <class T>
class Result {
 public:
  // Not explicit, so a function returning Result<T> can simply return a T. The alternative is
  // chosen by index because T may itself be std::string, as in Result<std::string>.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  static Result failure(std::string message) { return Result(std::in_place_index<1>, std::move(message)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Throws std::bad_variant_access on a failure; error() does the same on a success.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I, class U>
  Result(std::in_place_index_t<I> i, U&& u) : v_(i, std::forward<U>(u)) {}
  std::variant<T, std::string> v_;
};

// Success carries nothing.
struct Ok {};
using Status = Result<Ok>;
inline Status success() { return Status(Ok{}); }
inline Status failure(std::string message) { return Status::failure(std::move(message)); }

}  // namespace vd
