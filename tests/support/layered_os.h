// The one way tests make a backend: a table laid over a backend below it.
// Every primitive goes to the one below unless the test puts its own into
// `table`; made, the layer is what Os points to, gone, Os points below
// again.  A test's primitives are plain functions, so they reach their
// state through a pointer of their own (TestOs::current and the like).
#pragma once

#include "platform/os.h"

namespace grimtok_test {

class LayeredOs {
  public:
    explicit LayeredOs(const OsBackend* base = Os) : below(base), table(*base), previous_(Os) { Os = &table; }
    ~LayeredOs() { Os = previous_; }
    LayeredOs(const LayeredOs&) = delete;
    LayeredOs& operator=(const LayeredOs&) = delete;

    const OsBackend* const below;
    OsBackend table;

  private:
    const OsBackend* previous_;
};

}  // namespace grimtok_test
