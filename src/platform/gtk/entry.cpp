/*
 * Takes the process from launch to exit status: the context is built on a separate thread with a
 * larger stack, then moved into the application, whose run() supplies the status. The nested
 * result keeps two failures apart: the outer error means the thread could not be made, the inner
 * one carries the build's own message. Either one ends in a line on stderr and status 101.
 */
#include "platform/gtk/entry.hpp"

#include <pthread.h>

#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "platform/gtk/application.hpp"

namespace velquor::platform::gtk {
namespace {

constexpr int kFatalStatus = 101;
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<std::expected<app::Context, std::string>> result;
};

void* build_context_job(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  // An exception leaving a thread's start function would terminate the process, so both handlers
  // turn it into text that run_entry can print.
  try {
    job->result = app::build_context(app::built_in_site_origin());
  } catch (const std::exception& error) {
    job->result = std::unexpected(std::string(error.what()));
  } catch (...) {
    job->result = std::unexpected(std::string("unknown error"));
  }
  return nullptr;
}

enum class ThreadError { CannotCreate };

// Runs the context build on its own thread and waits for it at once; nothing
// else runs meanwhile.
std::expected<std::expected<app::Context, std::string>, ThreadError> build_context_on_large_stack() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::unexpected(ThreadError::CannotCreate);
  ContextJob job;
  pthread_t thread;
  const bool created = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, &build_context_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return std::unexpected(ThreadError::CannotCreate);
  // The thread writes into `job` on this stack frame, so it must finish before `job` is read or
  // destroyed. Each path through build_context_job sets the result, which makes the dereference
  // below valid.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

int fail_running(const std::string& description) {
  std::fprintf(stderr, "error while running Velquor Desktop: %s\n", description.c_str());
  return kFatalStatus;
}

}  // namespace

int run_entry(int argc, char** argv) {
  const std::vector<std::string> launch_args(argv, argv + argc);

  auto built = build_context_on_large_stack();
  if (!built) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return kFatalStatus;
  }
  if (!*built) {
    std::fprintf(stderr, "velquor: cannot build the application context: %s\n",
                 built->error().c_str());
    return kFatalStatus;
  }

  // Covers run() as well as build(), so a standard exception from either becomes the fatal status.
  try {
    auto application = Application::build(std::move(**built), launch_args);
    if (!application) return fail_running(application.error());
    return (*application)->run();
  } catch (const std::exception& error) {
    return fail_running(error.what());
  }
}

}  // namespace velquor::platform::gtk
