// The file creation mask (umask) of the test process for a scope: the
// files the test makes, and those of the programs it starts, get what it
// leaves of their permissions.
#pragma once

#include <sys/stat.h>

namespace grimtok_test {

class CreationMask {
  public:
    explicit CreationMask(mode_t mask) : previous_(umask(mask)) {}
    ~CreationMask() { umask(previous_); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;

  private:
    mode_t previous_;
};

}  // namespace grimtok_test
