/*
 * Spawns the running executable again with a pipe on its standard input and another on its
 * standard output. Start comes first; Line and Output then consume the same stream, so what one
 * has read is gone for the other. Output and Wait close the input, and Wait also collects the exit
 * status and closes the stream.
 */
#include "engine/testing/rchildprocess.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

bool RChildProcess::Start(const std::vector<std::string> &args) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return false;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  // Left open in the child, this write end would keep its own input from ever reaching end of
  // file.
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::vector<std::string> all = {"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // While the parent held this end, reading out_ would not end when the child exits.
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fdopen(fromChild[0], "r");
  if (rc != 0) pid_ = -1;
  return rc == 0 && out_;
}

std::string RChildProcess::Line(const std::string &word) {
  char buf[512];
  while (out_ && fgets(buf, sizeof buf, out_))
    if (std::string(buf).rfind(word + " ", 0) == 0) return buf;
  return "";
}

std::string RChildProcess::Output() {
  if (in_ >= 0) close(in_), in_ = -1;
  std::string all;
  char buf[512];
  while (out_ && fgets(buf, sizeof buf, out_)) all += buf;
  return all;
}

int RChildProcess::Wait() {
  if (in_ >= 0) close(in_), in_ = -1;
  int status = 0;
  // Clearing pid_ keeps a later Kill from signalling a number the system may have reused.
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
  if (out_) fclose(out_), out_ = nullptr;
  return status;
}

void RChildProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  Wait();
}

RChildProcess::~RChildProcess() { Kill(); }
