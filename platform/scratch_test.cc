/*
 * Exercises the scratch list with real files in a per-process temporary directory, first by
 * calling the removal directly, then by letting signals kill forked children that hold a file.
 */
#include "platform/scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace zem {
namespace {

namespace fs = std::filesystem;

struct Here {
  fs::path dir = fs::temp_directory_path() / ("zemplaro-scratch-" + std::to_string(::getpid()));
  // Read before the constructor body changes directory, so the destructor can go back.
  fs::path old = fs::current_path();
  Here() {
    fs::create_directories(dir / "sub");
    fs::current_path(dir);
  }
  ~Here() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(Scratch, WhatIsHeldGoesFilesFirstWhatWasLetGoStays) {
  Here here;
  touch("copy.$$$");
  touch("kept.$$$");
  fs::create_directory("zzzzzzzz.000");
  touch("zzzzzzzz.000/new");
  // Removing in this order would fail, as rmdir refuses a directory that still has a file in it.
  holdscratch("zzzzzzzz.000");  // the directory before the file in it
  holdscratch("zzzzzzzz.000/new");
  holdscratch("copy.$$$");
  holdscratch("kept.$$$");
  dropscratch("kept.$$$");
  // Held by its path from where it was held: a later change of directory
  // does not matter.
  fs::current_path("sub");
  removescratch();
  fs::current_path(here.dir);
  EXPECT_FALSE(fs::exists("copy.$$$"));
  EXPECT_FALSE(fs::exists("zzzzzzzz.000"));
  EXPECT_TRUE(fs::exists("kept.$$$"));
  // Nothing is held any more.
  touch("copy.$$$");
  removescratch();
  EXPECT_TRUE(fs::exists("copy.$$$"));
}

TEST(Scratch, ATerminatingSignalRemovesWhatIsHeldAndStillEndsTheProcess) {
  Here here;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(sig);
    touch("copy.$$$");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Held in the child's copy of memory only, so the parent's list is unchanged for the next
      // round.
      holdscratch("copy.$$$");
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that survived its signal would exit with 0 and fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_FALSE(fs::exists("copy.$$$"));
  }
}

}  // namespace
}  // namespace zem
