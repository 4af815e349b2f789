#include "support/as_another_user.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "support/reachable_copy.h"

namespace {

constexpr const char* Setpriv = "/usr/bin/setpriv";

// The banner a Google Test program prints first: the copy started as the other user.
constexpr const char* TestsStarted = "[==========]";

}  // namespace

AnotherUserRun RunThisTestAs(uid_t uid, gid_t gid) {
    AnotherUserRun run;
    if (::access(Setpriv, X_OK) != 0) {
        run.WhyNot = std::string(Setpriv) + " is not there to run the test as another user";
        return run;
    }
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        run.WhyNot = "cannot find this test's program in /proc/self/exe";
        return run;
    }
    self[length] = '\0';
    ReachableCopy copy(self);
    if (copy.Path().empty()) {
        run.WhyNot = copy.Why();
        return run;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> argv = {
        Setpriv,
        "--reuid=" + std::to_string(uid),
        "--regid=" + std::to_string(gid),
        "--clear-groups",
        "--",
        copy.Path(),
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
    int output[2];
    if (::pipe(output) != 0) {
        run.WhyNot = "cannot make a pipe";
        return run;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        if (::chdir("/") == 0) {
            ::execv(args[0], args.data());
        }
        std::perror("cannot run setpriv");
        ::_exit(127);
    }
    ::close(output[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(output[0], buffer, sizeof buffer)) > 0) {
        run.Output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (run.Output.find(TestsStarted) == std::string::npos) {
        run.WhyNot = "cannot switch to user " + std::to_string(uid) + ": " + run.Output;
        return run;
    }
    run.Passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 run.Output.find("[  PASSED  ] 1 test.") != std::string::npos &&
                 run.Output.find("[  SKIPPED ]") == std::string::npos;
    return run;
}
