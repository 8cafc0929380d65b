/*
 * Runs a job on a joinable pthread whose stack size is set through an attribute object, and blocks
 * the caller until that thread ends.
 */
#include "platform/posix/large_stack_thread.hpp"

#include <pthread.h>

#include <memory>

namespace velquor::platform {
namespace {

// Owns the attribute object from its successful initialisation on.
struct ThreadAttributes {
  pthread_attr_t value;
  bool valid = pthread_attr_init(&value) == 0;
  ~ThreadAttributes() {
    if (valid) pthread_attr_destroy(&value);
  }
};

void* run_job(void* data) {
  (*static_cast<std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job) {
  ThreadAttributes attributes;
  if (!attributes.valid || pthread_attr_setstacksize(&attributes.value, stack_bytes) != 0)
    return false;
  pthread_t thread;
  if (pthread_create(&thread, &attributes.value, &run_job, &job) != 0) return false;
  // The join must come before the return, since the new thread works on the address of the
  // parameter job, which lives in this call.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace velquor::platform
