#pragma once
// Programs and files that a test runs or reads as another user (a second player, nobody), copied
// where that user can reach them. The build's own folders may be closed to others: Debian's
// /root is mode 0700, so a binary built below it cannot be run by anyone else.
//
//     CopiesForUser copies(uid, gid, {GameBinary});
//     if (!copies.WhyNot().empty()) {
//         GTEST_SKIP() << copies.WhyNot();
//     }
//     ... run copies.Of(GameBinary) as uid ...
//
// The copies go into a fresh folder under /tmp, or /var/tmp where /tmp does not serve (mounted
// noexec, say), and each is checked as the user: a program must be one that user may run, any
// other file one it may read. Only root can act as another user; for anyone else WhyNot says so.
// A copy stands alone: what a program looks for beside itself is not there (the game's speaker
// module in ../lib/vorlax), so a copied game plays silent.

#include <sys/types.h>

#include <string>
#include <vector>

class CopiesForUser {
  public:
    // Copies each file (its name kept, programs with their execute bits) for uid and gid.
    CopiesForUser(uid_t uid, gid_t gid, const std::vector<std::string>& files);
    ~CopiesForUser();  // removes the copies and their folder
    CopiesForUser(const CopiesForUser&) = delete;
    CopiesForUser& operator=(const CopiesForUser&) = delete;

    // Empty when every copy is there for the user; otherwise why not, for GTEST_SKIP.
    const std::string& WhyNot() const { return WhyNot_; }
    // The copy of file, given as it was to the constructor.
    std::string Of(const std::string& file) const;
    // The folder that holds the copies (mode 0755).
    const std::string& Folder() const { return Folder_; }

  private:
    std::string WhyNot_;
    std::string Folder_;
};
