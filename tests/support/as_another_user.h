#pragma once
// The running test, run again in a copy of its program as another user (setpriv), for tests of
// what permission bits do: root, as whom CI runs, ignores them.

#include <sys/types.h>

#include <string>

struct AnotherUserRun {
    std::string WhyNot;  // not empty when the test could not be run as that user at all
    bool Passed = false;
    std::string Output;  // what the copy printed
};

// Runs the current test alone (--gtest_filter) in a copy of this program that the user can reach
// (support/reachable_copy.h), as uid and gid with no supplementary groups, from the root folder.
AnotherUserRun RunThisTestAs(uid_t uid, gid_t gid);
