/*
 * Checks that a watch taken from a Lifeline answers with its owner until that owner is destroyed
 * or end() is called, and with null from then on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/lifeline.hpp"

namespace velquor::base {
namespace {

struct Owner {
  int calls = 0;
  Lifeline<Owner> lifeline{*this};
};

TEST(Lifeline, ACallbackFindsItsOwnerOnlyWhileItLives) {
  std::vector<std::function<void()>> posted;
  auto owner = std::make_unique<Owner>();
  for (int i = 0; i < 2; ++i)
    posted.push_back([watch = owner->lifeline.watch()] {
      if (Owner* o = watch.get()) ++o->calls;
    });
  posted[0]();
  EXPECT_EQ(owner->calls, 1);

  Lifeline<Owner>::Watch kept = owner->lifeline.watch();
  owner.reset();
  EXPECT_EQ(kept.get(), nullptr);
  posted[1]();  // would write into freed memory if the watch still answered

  Owner ended;
  auto watch = ended.lifeline.watch();
  // Ending cuts off the watches while the owner still exists; a default-made watch never had one
  // and gives null too.
  ended.lifeline.end();
  EXPECT_EQ(watch.get(), nullptr);
  EXPECT_EQ(Lifeline<Owner>::Watch().get(), nullptr);
}

}  // namespace
}  // namespace velquor::base
