#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace velquor::platform::win32 {

// Whether the system's connectivity (an NLM_CONNECTIVITY value) means a
// network to try: any IPv4 or IPv6 connectivity with traffic, local or
// beyond. An adapter with no traffic is none.
bool network_available(unsigned connectivity);

// Tells when the system's network comes and goes, as Windows' network list
// reports it (INetworkListManagerEvents::ConnectivityChanged, a COM
// connection point of the network list manager). The report may come on a
// thread of the system's: `on_change` must only hand it on, e.g. post it
// to the main thread.
//
// Threads: made and destroyed on one thread with COM initialised.
class NetworkWatch {
 public:
  using Handler = std::function<void(bool available)>;
  // The error describes why the system's network list cannot be watched.
  static std::expected<std::unique_ptr<NetworkWatch>, std::string> start(Handler on_change);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  struct Connection;
  explicit NetworkWatch(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace velquor::platform::win32
