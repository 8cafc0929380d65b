/*
 * Turns the connectivity events of Windows' network list into a yes or no for one handler. start()
 * creates the network list manager, finds its event connection point and registers a Sink there,
 * then keeps the point and the registration's cookie so that the destructor can end it. Each event
 * passes from the Sink through network_available() to the handler. start() does not read the
 * current connectivity, so the handler first hears something when an event arrives.
 */
#include "platform/win32/network_watch.hpp"

#include <windows.h>
#include <netlistmgr.h>
#include <ocidl.h>

#include <atomic>
#include <cstdio>

#include "base/exception_barrier.hpp"
#include "platform/win32/com_objects.hpp"

namespace velquor::platform::win32 {
namespace {

// The network list's identifiers, written out: the uuid library does not
// hold them.
constexpr GUID kClsidNetworkListManager{
    0xdcb00c01, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
constexpr GUID kIidNetworkListManager{
    0xdcb00000, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
constexpr GUID kIidNetworkListManagerEvents{
    0xdcb00001, 0x570f, 0x4a9b, {0x8d, 0x69, 0x19, 0x9f, 0xdb, 0xa5, 0x72, 0x3b}};
constexpr GUID kIidConnectionPointContainer{
    0xb196b284, 0xbab4, 0x101a, {0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07}};

// The cast prints the bits of a negative HRESULT: E_NOINTERFACE becomes 0x80004002, which fits in
// the buffer with its terminator.
std::string hresult_of(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

// The event sink the network list calls. It may be called on any thread.
class Sink final : public INetworkListManagerEvents {
 public:
  explicit Sink(NetworkWatch::Handler handler) : handler_(std::move(handler)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IAgileObject has no methods; answering to it tells COM that the sink may be called directly
    // from any apartment, without a proxy.
    if (IsEqualIID(iid, kIidUnknown) || IsEqualIID(iid, kIidNetworkListManagerEvents) ||
        IsEqualIID(iid, kIidAgileObject)) {
      *out = static_cast<INetworkListManagerEvents*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
    // A C++ exception must not cross into the COM caller, hence the barrier around the handler.
    base::guarded("network changed", [&] { handler_(network_available(static_cast<unsigned>(connectivity))); });
    return S_OK;
  }

 private:
  // Starts at one for the reference start() holds from new until its Release().
  std::atomic<ULONG> references_{1};
  NetworkWatch::Handler handler_;
};

}  // namespace

bool network_available(unsigned connectivity) {
  // The two NOTRAFFIC flags are left out: IPV4_NOTRAFFIC alone (0x1) gives false, together with
  // IPV6_INTERNET (0x401) it gives true.
  constexpr unsigned kWithTraffic = NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
                                    NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_SUBNET |
                                    NLM_CONNECTIVITY_IPV6_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_INTERNET;
  return (connectivity & kWithTraffic) != 0;
}

struct NetworkWatch::Connection {
  ComRef<IConnectionPoint> point;
  DWORD cookie = 0;
};

std::expected<std::unique_ptr<NetworkWatch>, std::string> NetworkWatch::start(Handler on_change) {
  ComRef<IUnknown> manager;
  HRESULT result = CoCreateInstance(kClsidNetworkListManager, nullptr, CLSCTX_ALL, kIidNetworkListManager,
                                    manager.put_void());
  if (FAILED(result)) return std::unexpected("the network list cannot be had (" + hresult_of(result) + ")");
  auto container = query<IConnectionPointContainer>(manager.get(), kIidConnectionPointContainer);
  if (!container) return std::unexpected(std::string("the network list has no events"));
  auto connection = std::make_unique<Connection>();
  result = container->FindConnectionPoint(kIidNetworkListManagerEvents, connection->point.put());
  if (FAILED(result) || !connection->point)
    return std::unexpected("the network list has no connectivity events (" + hresult_of(result) + ")");
  auto* sink = new Sink(std::move(on_change));
  result = connection->point->Advise(sink, &connection->cookie);
  // Done before the result is checked: after a refused Advise this drops the last reference and
  // deletes the sink with its handler.
  sink->Release();  // the connection point holds it while advised
  if (FAILED(result)) return std::unexpected("the network list refuses a listener (" + hresult_of(result) + ")");
  return std::unique_ptr<NetworkWatch>(new NetworkWatch(std::move(connection)));
}

NetworkWatch::NetworkWatch(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

NetworkWatch::~NetworkWatch() {
  // A watch is made only once Advise has succeeded, so the cookie is valid here.
  if (connection_ && connection_->point) connection_->point->Unadvise(connection_->cookie);
}

}  // namespace velquor::platform::win32
