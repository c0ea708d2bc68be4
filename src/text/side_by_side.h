// Work shared out between the calling thread and one more.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace kestrova::text {

// task(0) … task(count - 1), each once, on this thread and one more; returns
// when all are done. Tasks share nothing but data they only read (or parts
// each writes alone). The first exception of this thread's tasks, else of
// the other's, is thrown once both have stopped. Where no second thread can
// be had, every task runs here.
inline void SideBySide(int count, const std::function<void(int)>& task) {
  if (count < 2) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<int> next{1};
  auto more = [&] {
    for (int i = next++; i < count; i = next++) task(i);
  };
  std::exception_ptr failure;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        more();
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  try {
    task(0);
    more();
  } catch (...) {
    next = count;  // the helper takes no more
    helper.join();
    throw;
  }
  helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrova::text
