#pragma once
// A copy of a program in a fresh folder under /tmp that every user can reach and run, removed
// with the folder. A test that runs a program as another user cannot rely on reaching the build
// folder: a clone in root's home (mode 0700) is out of every other user's reach.

#include <string>

class ReachableCopy {
  public:
    explicit ReachableCopy(const std::string& program);
    ~ReachableCopy();
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;

    // The copy's full path; empty when it could not be made (Why says why).
    const std::string& Path() const { return path_; }
    const std::string& Why() const { return why_; }

  private:
    std::string folder_;
    std::string path_;
    std::string why_;
};
