#pragma once

#include <memory>

namespace velquor::base {

// How a callback that was handed out (to a C library, a timer, the loop)
// learns whether the object it belongs to still lives.
//
// The owner holds a Lifeline as its last member, so that it ends before
// anything else of the owner goes; a callback holds a Lifeline::Watch and
// asks it for the owner each time it runs. Once the Lifeline has ended
// (destroyed, or end() called), every watch answers null.
//
//   struct Tray {
//     ...
//     base::Lifeline<Tray> lifeline_{*this};
//   };
//   post([watch = lifeline_.watch()] { if (Tray* tray = watch.get()) tray->clicked(); });
//
// A watch does not keep the owner alive. A callback that may destroy its
// owner must not touch the owner afterwards.
// Threads: the owner, its lifeline and every get() stay on one thread.
template <class T>
class Lifeline {
 public:
  class Watch {
   public:
    Watch() = default;
    // The owner, or null once its lifeline has ended.
    T* get() const {
      auto token = token_.lock();
      return token ? *token : nullptr;
    }

   private:
    friend class Lifeline;
    explicit Watch(std::weak_ptr<T*> token) : token_(std::move(token)) {}
    std::weak_ptr<T*> token_;
  };

  explicit Lifeline(T& owner) : token_(std::make_shared<T*>(&owner)) {}
  ~Lifeline() { end(); }
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  Watch watch() const { return Watch(token_); }
  // Every watch answers null from now on.
  void end() {
    if (token_) *token_ = nullptr;
    token_.reset();
  }

 private:
  std::shared_ptr<T*> token_;
};

}  // namespace velquor::base
