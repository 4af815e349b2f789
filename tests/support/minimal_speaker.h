#pragma once
// The minimal speaker program (bench/minimal), muted, on a sound server beside a measurement: a
// countdown's sound is measured as a ratio to what this costs at the same moment, on the same
// busy machine.

#include <sys/types.h>

#include <string>
#include <vector>

class MinimalSpeaker {
  public:
    // Starts it with these variables ("NAME=value", a server's) and waits until its stream is
    // connected; Ready() says whether it got there.
    explicit MinimalSpeaker(const std::vector<std::string>& environment);
    ~MinimalSpeaker();  // ends it
    MinimalSpeaker(const MinimalSpeaker&) = delete;
    MinimalSpeaker& operator=(const MinimalSpeaker&) = delete;

    bool Ready() const { return Ready_; }
    pid_t Pid() const { return Pid_; }

  private:
    pid_t Pid_ = -1;
    bool Ready_ = false;
};
