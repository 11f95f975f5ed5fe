// Processes on Linux: the /proc snapshot, which leaves out the processes of
// other PID namespaces, termination, and what a started program gets
// (arguments, working folder, descriptors, environment).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "platform/Env.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/registry/PosixRegistry.h"
#include "platform/posix/services/PosixServiceControl.h"
#include "platform/posix/ProcessTable.h"
#include "platform/posix/services/SupervisedProcess.h"
#include "sys/uQpxRout.h"
#include "tests/posix/PosixTestSupport.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

// The name comes from the executable's path where there is one: python3.11 wins over the python3
// of the command line. The mark " (deleted)", which the kernel adds once the file is gone, is cut
// off, and so is the line end of the command name. A name of 300 characters is shortened to 259.
TEST(ProcessName, IsTheExecutablesBaseNameElseTheFirstArgumentsElseTheCommandName) {
  struct Case {
    std::string exe;
    std::string commandLine;
    std::string comm;
    std::string expected;
  };
  // The command lines hold NUL bytes, so their lengths are given explicitly. In "\0003051" the
  // escape takes three octal digits, leaving a NUL followed by the text 3051.
  const Case cases[] = {
      {"/opt/QPX/Firebird/bin/fbsrvvlmr", std::string("fbsrvvlmr\0-p\0003051\0", 18), "fbsrvvlmr\n",
       "fbsrvvlmr"},
      {"/usr/bin/python3.11", std::string("/usr/bin/python3\0tool.py\0", 25), "python3\n", "python3.11"},
      {"/tmp/old client (deleted)", "", "old client\n", "old client"},
      {"", std::string("/usr/sbin/sshd\0-D\0", 18), "sshd\n", "sshd"},
      {"", "", "kworker/0:1\n", "kworker/0:1"},
      {"/x/" + std::string(300, 'n'), "", "n\n", std::string(259, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ProcessName(c.exe, c.commandLine, c.comm), c.expected);
  }
}

// Two readable links settle the matter by being equal or not, even when the depths match.
// Otherwise the numbers after NSpid are counted, one for each nested namespace: "4410 1" is two
// deep and "2117" one, so that process is left out. Where either count is missing too, the process
// is listed.
TEST(SharesPidNamespace, TheLinkDecidesWhereBothAreReadableElseTheDepthOfTheNamespacePids) {
  // A status text as /proc writes it, with the other NS lines around NSpid.
  const auto status = [](const std::string& pids) {
    // The neighbouring lines carry the same numbers under similar names, so a search has to match
    // the whole label NSpid to read the right one.
    return "Name:\tfbsrvvlmr\nPPid:\t1\nNStgid:\t" + pids + "\nNSpid:\t" + pids + "\nNSpgid:\t" + pids +
           "\nNSsid:\t" + pids + "\nVmPeak:\t  1024 kB\n";
  };
  const std::string host = "pid:[4026531836]";
  const std::string container = "pid:[4026532417]";
  struct Case {
    const char* what;
    PidNamespaceFacts process;
    PidNamespaceFacts ours;
    // Whether the process counts as being in our namespace and so belongs in the snapshot.
    bool listed;
  };
  const Case cases[] = {
      {"same link", {host, status("812")}, {host, status("2117")}, true},
      {"another link", {container, status("4410\t1")}, {host, status("2117")}, false},
      {"another link at our depth", {container, status("4410")}, {host, status("2117")}, false},
      {"unreadable link, our depth", {"", status("812")}, {host, status("2117")}, true},
      {"unreadable link, a container", {"", status("4410\t1")}, {host, status("2117")}, false},
      {"a container's container", {"", status("4410\t7\t1")}, {host, status("2117")}, false},
      {"our link unreadable", {container, status("4410\t1")}, {"", status("2117")}, false},
      {"we in a container, /proc of the host, a neighbour",
       {"", status("5001\t9")},
       {"", status("5000\t7")},
       true},
      {"we in a container, /proc of the host, the host's",
       {"", status("4000")},
       {"", status("5000\t7")},
       false},
      {"no NSpid line", {"", "Name:\tfbguard\nPid:\t4410\n"}, {host, status("2117")}, true},
      {"our NSpid line missing", {"", status("4410\t1")}, {host, ""}, true},
      {"nothing readable", {"", ""}, {"", ""}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SharesPidNamespace(c.process, c.ours), c.listed);
  }
}

// Gives each test a folder of its own for programs and reports, and a PosixProcesses to start them
// with. The handle of a started program is its pid as a number, which later tests use to look into
// /proc.
class PosixProgramStart : public ::testing::Test {
 protected:
  void SetUp() override { root_ = posix::MakeTemporaryFolder("updater-posix-start"); }
  void TearDown() override { posix::RemoveTree(root_); }

  // A report that was never written gives no lines, so callers check the number of lines before
  // they index.
  std::vector<std::string> ReportLines(const std::string& report) {
    std::ifstream file(report);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string root_;
  PosixProcesses processes_;
};

TEST_F(PosixProgramStart, TheProgramGetsItsArgumentsAndWorkingFolderAndNoOtherDescriptors) {
  // A space and letters outside ASCII show that the path reaches the program byte for byte.
  const std::string folder = root_ + "/Новая папка";
  fs::create_directory(folder);
  const std::string program = folder + "/client setup";
  posix::InstallHelperProgram(program);
  const std::string report = root_ + "/report of run.txt";
  // A descriptor of ours that a careless start would hand on.
  const int leaked = open(program.c_str(), O_RDONLY);
  ASSERT_GE(leaked, 3);

  ProgramStart start;
  start.program = program;
  // One string holds all the arguments. The report path contains spaces and is quoted so that it
  // arrives as a single argument without its quotes.
  start.parameters = " exit 3 \"" + report + "\"";
  start.workingFolder = folder;
  const Handle handle = processes_.StartProgram(start);
  ASSERT_NE(handle, kNoHandle);
  // The helper ends with the number it was given. Waiting for it also makes sure the report is
  // complete before it is read.
  EXPECT_EQ(processes_.WaitAndClose(handle), 3u);
  close(leaked);

  const auto lines = ReportLines(report);
  ASSERT_GE(lines.size(), 5u);
  // The report starts with the working folder, then has the program and its arguments one to a
  // line, then the open descriptors.
  EXPECT_EQ(lines[0], folder);
  EXPECT_EQ(lines[1], program);
  EXPECT_EQ(lines[2], "exit");
  EXPECT_EQ(lines[3], "3");
  EXPECT_EQ(lines[4], report);
  for (std::size_t i = 5; i < lines.size(); ++i) {
    // 0 to 2, the report being written and the listing's own descriptor.
    EXPECT_LE(std::stoi(lines[i].substr(3)), 4) << lines[i];
  }
}

TEST_F(PosixProgramStart, WhatCannotBeStartedGivesNoHandle) {
  const std::string text = root_ + "/readme.txt";
  // Written without execute permission, so the file exists but cannot be run.
  std::ofstream(text) << "not a program";
  const std::string program = root_ + "/setup";
  posix::InstallHelperProgram(program);
  struct Case {
    const char* what;
    std::string program;
    std::string workingFolder;
  };
  const Case cases[] = {
      {"no program", "", ""},
      {"missing program", root_ + "/missing", ""},
      {"not executable", text, ""},
      {"a folder", root_, ""},
      {"missing working folder", program, root_ + "/missing"},
  };
  // A failure in the new process, such as a missing working folder, has to come back as no handle
  // and not as an exit code. The last row uses a working program, so the folder alone causes its
  // failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramStart start;
    start.program = c.program;
    start.workingFolder = c.workingFolder;
    EXPECT_EQ(processes_.StartProgram(start), kNoHandle);
  }
}

TEST_F(PosixProgramStart, AFolderNameWithADoubleQuoteStartsTheProgramInIt) {
  // A Linux folder name may hold a double quote; read as a Windows command
  // line, "<root>/Velmora\" x/setup" would start <root>/Velmora instead.
  const std::string wrong = root_ + "/Velmora";
  // The exit code tells which script ran: 99 means the path was cut at the quote, 5 means the
  // right one.
  std::ofstream(wrong) << "#!/bin/sh\nexit 99\n";
  fs::permissions(wrong, fs::perms::owner_all);
  const std::string folder = root_ + "/Velmora\" x";
  fs::create_directory(folder);
  const std::string program = folder + "/setup";
  // The temporary stream closes at the end of the statement. Linux refuses to execute a file that
  // is still open for writing.
  std::ofstream(program) << "#!/bin/sh\nexit 5\n";
  fs::permissions(program, fs::perms::owner_all);

  NoMessagePump pump;
  EXPECT_EQ(RunProgramAndWait(DefaultEnv(), pump, program, std::nullopt, 1), 5u);
  // The second run adds parameters with quotes of their own, which must not change where the
  // program path ends.
  EXPECT_EQ(RunProgramAndWait(DefaultEnv(), pump, program, std::string(" \"a\"\" b\""), 1), 5u);
}

TEST_F(PosixProgramStart, AProgramEndedByASignalReports128PlusTheSignal) {
  ProgramStart start;
  start.program = "/bin/sh";
  // The shell replaces $$ with its own pid and so kills itself. SIGKILL is 9, which makes the
  // expected result 137.
  start.parameters = " -c \"kill -9 $$\"";
  const Handle handle = processes_.StartProgram(start);
  ASSERT_NE(handle, kNoHandle);
  EXPECT_EQ(processes_.WaitAndClose(handle), 128u + SIGKILL);
  // Waiting uses the handle up. A second wait must say so instead of waiting for whatever process
  // gets that number next.
  EXPECT_EQ(processes_.WaitAndClose(handle), PosixProcesses::kWaitFailed) << "already closed";
}

TEST_F(PosixProgramStart, ProcessesAreFoundByTheirLowerCaseNameAndTerminated) {
  // A name no other process has, the way Windows names reach the updater.
  const std::string name = "vlmrtest" + std::to_string(getpid());
  const std::string program = root_ + "/" + name;
  posix::InstallHelperProgram(program);
  posix::HeldByHelper helper(processes_, program, "hold-cwd", root_, root_ + "/control");
  // Ready must hold before the snapshot, or the helper might not yet be running under its own
  // name.
  ASSERT_TRUE(helper.Ready());
  const Handle handle = helper.handle();

  const auto snapshot = processes_.Snapshot();
  ASSERT_TRUE(snapshot.has_value());
  int found = 0;
  bool foundSelf = false;
  for (const auto& entry : *snapshot) {
    if (entry.executable == name) {
      ++found;
      // The snapshot's id and the handle are the same number, which ties the found entry to the
      // program started here.
      EXPECT_EQ(entry.processId, static_cast<std::uint32_t>(handle));
    }
    foundSelf = foundSelf || entry.processId == static_cast<std::uint32_t>(getpid());
  }
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(foundSelf);

  std::string upper = name;
  // toupper is defined for unsigned char values only, hence the inner cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(SetDebugPrivilege(DefaultEnv(), true));
  // The result is the number of processes ended, and -1 when no name matches. The upper case name
  // shows that case is ignored.
  EXPECT_EQ(TerminateProcessesByName(DefaultEnv(), upper), 1);
  // Collects the ended helper, which would otherwise stay in /proc as a zombie while the next call
  // looks for the name.
  EXPECT_EQ(helper.Wait(), 128u + SIGKILL);
  EXPECT_EQ(TerminateProcessesByName(DefaultEnv(), upper), -1) << "nothing left to match";
}

// A pid alone does not identify a process, since the system hands it out again. Terminate compares
// the start time as well and sends no signal on a mismatch.
TEST_F(PosixProgramStart, TerminationSparesAnIdThatNoLongerBelongsToTheSnapshotsProcess) {
  const std::string program = root_ + "/holder";
  posix::InstallHelperProgram(program);
  posix::HeldByHelper helper(processes_, program, "hold-cwd", root_, root_ + "/control");
  ASSERT_TRUE(helper.Ready());
  const Handle handle = helper.handle();
  const auto snapshot = processes_.Snapshot();
  ASSERT_TRUE(snapshot.has_value());
  const auto found = std::find_if(snapshot->begin(), snapshot->end(), [&](const ProcessEntry& e) {
    return e.processId == static_cast<std::uint32_t>(handle);
  });
  ASSERT_NE(found, snapshot->end());
  const ProcessEntry entry = *found;

  // The same id with another start time: the id has passed to a new process
  // since the snapshot, and that one must not be hit.
  ProcessEntry reused = entry;
  // One unit is enough, as the comparison is exact.
  reused.startTime += 1;
  EXPECT_FALSE(processes_.Terminate(reused));
  EXPECT_EQ(ProcessStartTime(static_cast<pid_t>(handle)), entry.startTime) << "still running";

  // The unchanged entry works, so the earlier refusal came from the start time and nothing else.
  EXPECT_TRUE(processes_.Terminate(entry));
  EXPECT_EQ(helper.Wait(), 128u + SIGKILL);
  // Reaped, its id is free for any new process; the entry names none.
  EXPECT_FALSE(processes_.Terminate(entry));
  // 0 and numbers beyond a pid would signal process groups.
  EXPECT_FALSE(processes_.Terminate(ProcessEntry{0, "holder", entry.startTime}));
  // As a signed 32-bit pid this is -1, which kill takes as every process the caller may signal.
  EXPECT_FALSE(processes_.Terminate(ProcessEntry{0xFFFFFFFFu, "holder", entry.startTime}));
}

// A copy of the helper program held running twice under one name: here, and
// as the first process of a new PID namespace, as in a container on this
// machine.
class ProcessInAContainer : public PosixProgramStart {
 protected:
  static constexpr const char* kUnshare = "/usr/bin/unshare";

  void SetUp() override {
    PosixProgramStart::SetUp();
    name_ = "vlmrns" + std::to_string(getpid());
    program_ = root_ + "/" + name_;
    posix::InstallHelperProgram(program_);
    // Tries the whole arrangement once with a program that ends at once. Where no namespace can be
    // made the tests are skipped, and TearDown then finds both helpers still null.
    ProgramStart probe;
    probe.program = kUnshare;
    probe.parameters = " --pid --fork /bin/true";
    const Handle trial = processes_.StartProgram(probe);
    if (trial == kNoHandle || processes_.WaitAndClose(trial) != 0) {
      GTEST_SKIP() << "no PID namespace can be made here (it takes root and util-linux)";
    }
    host_ = Hold("host", program_, "");
    // unshare stays in this namespace and forks; its child is the first process of the new one.
    // The handle is therefore the pid of unshare and not of the held program.
    container_ = Hold("container", kUnshare, " --pid --fork \"" + program_ + "\"");
    ASSERT_TRUE(host_->Ready());
    ASSERT_TRUE(container_->Ready());
    // Looked up only after Ready, because the child does not exist until unshare has forked.
    containerPid_ = ChildOf(static_cast<pid_t>(container_->handle()));
    ASSERT_NE(containerPid_, 0);
    // Kept so that a test can later prove that this very process still runs, and not another one
    // under the same pid.
    containerStart_ = ProcessStartTime(containerPid_);
    ASSERT_TRUE(containerStart_.has_value());
  }

  // Both end on their own once told, whatever the test left them in.
  void TearDown() override {
    // The helpers go before the folder, which holds their program and control files.
    host_.reset();
    container_.reset();
    PosixProgramStart::TearDown();
  }

  // The text in before is placed ahead of the helper's own arguments. For the container it makes
  // unshare run the helper; for the host it is empty.
  std::unique_ptr<posix::HeldByHelper> Hold(const std::string& control, const std::string& program,
                                            const std::string& before) {
    return std::make_unique<posix::HeldByHelper>(processes_, program, "hold-cwd", root_,
                                                 root_ + "/" + control, before);
  }

  // The one child of a process; 0 when it has none.
  static pid_t ChildOf(pid_t parent) {
    // The line is matched with its line ends, so parent 12 is not found in a line for 123.
    const std::string line = "\nPPid:\t" + std::to_string(parent) + "\n";
    for (const auto& item : fs::directory_iterator("/proc")) {
      const std::string pid = item.path().filename().string();
      // /proc also holds entries that are not processes; those do not start with a digit.
      if (!std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
      // A process may end during the scan. Its file then fails to open, the text stays empty and
      // the loop goes on.
      std::ifstream file(item.path() / "status");
      std::stringstream status;
      status << file.rdbuf();
      if (status.str().find(line) != std::string::npos) {
        return static_cast<pid_t>(std::stoi(pid));
      }
    }
    return 0;
  }

  std::vector<std::uint32_t> PidsNamed(const std::vector<ProcessEntry>& snapshot) const {
    std::vector<std::uint32_t> pids;
    for (const auto& entry : snapshot) {
      if (entry.executable == name_) pids.push_back(entry.processId);
    }
    return pids;
  }

  std::string name_;
  std::string program_;
  std::unique_ptr<posix::HeldByHelper> host_;
  std::unique_ptr<posix::HeldByHelper> container_;
  pid_t containerPid_ = 0;
  std::optional<std::uint64_t> containerStart_;
};

TEST_F(ProcessInAContainer, IsNeitherListedNorTerminated) {
  const auto snapshot = processes_.Snapshot();
  ASSERT_TRUE(snapshot.has_value());
  // The container's copy has the same executable name, so it is the namespace that keeps it out of
  // this list.
  EXPECT_EQ(PidsNamed(*snapshot), std::vector<std::uint32_t>{static_cast<std::uint32_t>(host_->handle())});

  // One process ended, not two: the container's copy is neither signalled nor counted.
  EXPECT_EQ(TerminateProcessesByName(DefaultEnv(), name_), 1);
  EXPECT_EQ(host_->Wait(), 128u + SIGKILL);
  EXPECT_EQ(TerminateProcessesByName(DefaultEnv(), name_), -1) << "nothing left to match";
  // Equal start times under the same pid mean the same process. An ended one would give no time or
  // another.
  EXPECT_EQ(ProcessStartTime(containerPid_), containerStart_) << "still running";
  // unshare passes on the exit status of its child, so 0 shows that the held program finished
  // normally.
  EXPECT_EQ(container_->Stop(), 0u) << "ended on its own, not by a signal";
}

// Without the right to read the links, the snapshot has to fall back on the depth of the namespace
// pids. The work is done in a child, because giving up root cannot be undone in the test process.
TEST_F(ProcessInAContainer, IsNotListedForAnotherUserWhoCannotReadTheNamespaceLinks) {
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first word tells whether the links could be read, then the pids.
    close(report[0]);
    std::string text = "unswitched";
    // Supplementary groups and the group are changed while the process is still root; the user
    // goes last. If any step fails the text stays "unswitched" and the comparison below fails.
    if (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0) {
      char target[64];
      const std::string link = "/proc/" + std::to_string(host_->handle()) + "/ns/pid";
      // Only whether the link can be read matters here, not its contents. A result of "readable"
      // would mean that the fallback was not exercised.
      text = readlink(link.c_str(), target, sizeof target) > 0 ? "readable" : "unreadable";
      if (const auto snapshot = PosixProcesses().Snapshot()) {
        for (const std::uint32_t pid : PidsNamed(*snapshot)) text += " " + std::to_string(pid);
      }
    }
    const bool written = write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Leaves without running the test program's exit handlers a second time in the child.
    _exit(written ? 0 : 1);
  }
  // As long as the parent keeps its own writing end open, the reading loop below never sees the
  // end of the data.
  close(report[1]);
  std::string text;
  char buffer[256];
  // Reads to the end before waiting for the child, which could otherwise block on a full pipe
  // while the parent waits for it.
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Exactly one pid follows the word: the copy in this namespace is listed and the container's is
  // not.
  EXPECT_EQ(text, "unreadable " + std::to_string(host_->handle()));
}

// The Firebird client's credentials in this process's environment for the
// fixture's life, with a marker that shows a child got the rest of it.
class CredentialsInEnvironment : public PosixProgramStart {
 protected:
  void SetUp() override {
    PosixProgramStart::SetUp();
    // The last argument replaces a value already set, so the tests do not depend on the
    // surroundings they run in.
    setenv("ISC_USER", "SYSDBA", 1);
    setenv("ISC_PASSWORD", "parent-secret", 1);
    setenv("VELMORA_CHILD_MARKER", "inherited", 1);
  }
  void TearDown() override {
    unsetenv("ISC_USER");
    unsetenv("ISC_PASSWORD");
    unsetenv("VELMORA_CHILD_MARKER");
    PosixProgramStart::TearDown();
  }

  // The NUL-separated variables as /proc/<pid>/environ holds them.
  static std::vector<std::string> Variables(const std::string& environFile) {
    std::ifstream file(environFile, std::ios::binary);
    std::vector<std::string> variables;
    for (std::string variable; std::getline(file, variable, '\0');) variables.push_back(variable);
    return variables;
  }

  static void ExpectNoCredentials(const std::vector<std::string>& variables) {
    // Checked first because an empty list would pass the loop below. The marker proves that a real
    // environment was read and that just the credentials were taken out.
    EXPECT_NE(std::find(variables.begin(), variables.end(), "VELMORA_CHILD_MARKER=inherited"),
              variables.end())
        << "the rest of the environment is passed on";
    for (const std::string& variable : variables) {
      EXPECT_FALSE(variable.starts_with("ISC_PASSWORD=")) << variable;
      EXPECT_FALSE(variable.starts_with("ISC_USER=")) << variable;
    }
  }
};

TEST_F(CredentialsInEnvironment, AStartedProgramDoesNotInheritThem) {
  ProgramStart start;
  start.program = "/bin/sleep";
  // Long enough to outlast the reading below; the test ends the program itself.
  start.parameters = " 600";
  const Handle handle = processes_.StartProgram(start);
  ASSERT_NE(handle, kNoHandle);
  const pid_t pid = static_cast<pid_t>(handle);
  // Read from outside while the child runs: what any process of its user
  // (or root) sees there for the child's whole life. The start returns
  // while the system still lays out the new program's memory, its
  // environment not yet in place.
  std::vector<std::string> variables;
  // Stops at the first non-empty reading. At one millisecond a try, a start that never fills its
  // environment gives up after some 20 seconds.
  for (int attempt = 0; attempt < 20000 && variables.empty(); ++attempt) {
    variables = Variables("/proc/" + std::to_string(pid) + "/environ");
    if (variables.empty()) usleep(1000);
  }
  // Killed before anything is checked, so that a failed expectation does not leave the program
  // running.
  kill(pid, SIGKILL);
  EXPECT_EQ(processes_.WaitAndClose(handle), 128u + SIGKILL);
  ExpectNoCredentials(variables);
}

TEST_F(CredentialsInEnvironment, AnInitScriptStartingTheServerDoesNotInheritThem) {
  const std::string scripts = root_ + "/init.d";
  fs::create_directory(scripts);
  // The script keeps what its own process was given; a real one would hand
  // it on to the server it starts.
  const std::string script = scripts + "/fbvelmora";
  // $$ is the script's own shell, whose environ file shows what it was started with. Status
  // answers 3, the usual init script code for a service that is not running.
  std::ofstream(script) << "#!/bin/sh\n"
                           "case \"$1\" in\n"
                           "  start) cat /proc/$$/environ > \""
                        << root_
                        << "/start-environ\" ;;\n"
                           "  status) exit 3 ;;\n"
                           "esac\n";
  chmod(script.c_str(), 0755);
  PosixRegistry registry(root_ + "/no-registry.reg");
  PosixServiceSettings settings;
  settings.initScriptFolder = scripts;
  // This folder is never created, so that the service is found through the init script and not
  // through systemd.
  settings.systemdRunFolder = root_ + "/no-systemd";
  PosixServiceControl services(registry, settings);
  const Handle manager = services.OpenManager("");
  const Handle service = services.OpenService(manager, "fbvelmora", kServiceStart | kServiceQueryStatus);
  ASSERT_NE(service, kNoHandle);
  EXPECT_TRUE(services.StartService(service));
  services.CloseHandle(service);
  services.CloseHandle(manager);
  // The file is read straight after StartService, so this counts on the script having finished by
  // the time that call returns.
  ExpectNoCredentials(Variables(root_ + "/start-environ"));
}

}  // namespace
}  // namespace updater::platform
