#pragma once

namespace velquor::ports {

// Asks the platform's event loop to end the process with a status code.
//
// Threads: main thread (tray events arrive there). The loop ends after the
// current event; if it is not running, the process exits at once.
class ExitRequest {
 public:
  virtual ~ExitRequest() = default;
  virtual void request_exit(int status) = 0;
};

}  // namespace velquor::ports
