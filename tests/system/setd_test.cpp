// The set's daemon, as a process beside the programs that ask it.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cctype>

#include "ReportTrigger.h"
#include "base/daemon_lock.h"
#include "set_paths.h"
#include "support/daemon.h"
#include "support/files.h"
#include "support/fork.h"
#include "support/process.h"
#include "trevlin/trevlin_database.h"
#include "vconf.h"

namespace {

using testing::ContainsRegex;

constexpr char kBootId[] = "/proc/sys/kernel/random/boot_id";

bool Goes(const std::string& setPath) {
  return Until([&] { return !Exists(setPath); });
}

void Install(const std::string& package, const std::string& app, const std::string& more = "") {
  const std::string folder = set_paths::kPackagesDir + ("/" + package);
  WriteFile(folder + "/manifest.json",
            R"({"package_id":")" + package + R"(","app_id":")" + app + R"(","title":"Sample")" + more + "}");
  WriteFile(folder + "/data/file", std::string(20000, 'd'));
  WriteFile(folder + "/cache/file", std::string(50000, 'c'));
  fs::create_directories(SystemPath(folder + "/bin"));
  fs::copy_file("/bin/sleep", SystemPath(folder + "/bin/run"));
}

std::string Program(const std::string& package) {
  return SystemPath(set_paths::kPackagesDir + ("/" + package) + "/bin/run");
}

void AskSize(const std::string& package, const std::string& app) {
  const std::string line = package + "|" + app + "\n";
  WriteFile("/tmp/tager/calcAppDataCacheSize_" + app, line);
  WriteFile("/tmp/tager/req/calcAppDataCacheSize_" + app, line);
}

std::string Result(const std::string& app) {
  return "/tmp/tager/appDataCacheSize_" + app;
}
std::string Ack(const std::string& app) {
  return "/tmp/tager/ack/appDataCacheSize_" + app;
}

/// Waits for the answer and fetches it, as an asker does.
std::string TakeSize(const std::string& app) {
  EXPECT_TRUE(Until([&] { return Exists(Ack(app)); })) << app;
  const std::string answer = ReadFile(Result(app));
  fs::remove(SystemPath(Ack(app)));
  fs::remove(SystemPath(Result(app)));
  return answer;
}

void Ask(const std::string& request, const std::string& payload) {
  if (!payload.empty()) WriteFile("/tmp/tager/" + request, payload);
  WriteFile("/tmp/tager/req/" + request, "");
}

/// Asks, and waits until it was served or refused.
void AskAndWait(const std::string& request, const std::string& payload) {
  Ask(request, payload);
  EXPECT_TRUE(Goes("/tmp/tager/req/" + request)) << payload;
}

bool Runs(pid_t pid) {
  char state = 'Z';
  std::string name;
  std::ifstream("/proc/" + std::to_string(pid) + "/stat") >> name >> name >> state;
  return state != 'Z';
}

constexpr char kStubborn[] = "/opt/usr/apps/org.a/bin/stubborn.sh";

/// A script of the package org.a that SIGTERM does not end, but has it make the file "….told".
Process StartStubborn() {
  WriteFile(kStubborn, "trap ': >\"$0.told\"' TERM; : >\"$0.ready\"; while :; do sleep 1; done\n");
  auto process = std::make_unique<ChildProcess>(std::vector<std::string>{"sh", SystemPath(kStubborn)});
  EXPECT_TRUE(Until([] { return Exists(std::string(kStubborn) + ".ready"); }));
  return process;
}

std::string SizeOf(const std::string& setPath) {
  return std::to_string(DiskUsage(SystemPath(setPath)));
}

TEST(Setd, TellsItsUseAndRunsOncePerRoot) {
  EXPECT_THAT(RunProcess({SETD, "--help"}).out, HasSubstr("Usage: vexilo-setd [--once | --pid]"));
  EXPECT_EQ(RunProcess({SETD, "--twice"}).exitCode, 2);
  EXPECT_EQ(RunProcess({SETD, "--pid"}).exitCode, 1);
  const Process daemon = StartDaemon();
  const std::string pid = std::to_string(daemon->Pid());
  const ProcessResult second = RunProcess({SETD});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_THAT(second.err, HasSubstr("runs already, process " + pid));
  fs::remove_all(SystemPath(set_paths::kHostRun));
  EXPECT_EQ(RunProcess({SETD}).exitCode, 1) << "its lock file is gone";
  EXPECT_EQ(RunProcess({SETD, "--pid"}).out, pid + "\n");
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait().exitCode, 0);
}

/// For a daemon whose questions to the journal are not answered: the five processes of each stay, whatever SIGTERM
/// says.
ProcessOptions WithStuckJournal() {
  WriteFile("/bin/journalctl",
            "#!/bin/sh\ntrap '' TERM\n"
            "for i in 1 2 3 4; do sh -c ': >\"$0.$$\"; while :; do sleep 1; done' \"$0\" & done\n"
            ": >\"$0.$$\"\nwhile :; do sleep 1; done\n");
  fs::permissions(SystemPath("/bin/journalctl"), fs::perms::owner_all);
  return {.env = {{"PATH", SystemPath("/bin") + ":" + getenv("PATH")}}};
}

/// The processes that were started in its place.
std::vector<pid_t> StuckJournals() {
  std::vector<pid_t> started;
  for (const auto& each : fs::directory_iterator(SystemPath("/bin")))
    if (each.path().extension() != "") started.push_back(std::stoi(each.path().extension().string().substr(1)));
  return started;
}

/// Those of a daemon that was killed have a quarter of a minute, which no test waits for.
void EndStuckJournals() {
  for (const pid_t each : StuckJournals()) kill(each, SIGKILL);
}

TEST(SetdPlace, IsHadAtEachStartHoweverOneEndedAndWhoeverAsks) {
  const ProcessOptions options = WithStuckJournal();
  std::atomic<bool> done = false;
  const auto ask = [&](const std::vector<std::string>& program) {
    while (!done) {
      DaemonProcess();
      RunProcess(program);
    }
  };
  std::thread ours(ask, std::vector<std::string>{SETD, "--pid"});
  std::thread others(ask, std::vector<std::string>{"flock", "-ns", SystemPath(set_paths::kDaemonLock), "true"});
  Process before;
  for (size_t round = 1; round <= 24; ++round) {
    WriteFile("/tmp/kov_NDF/SCREEN-A.log", "");
    // The one before has been sent a signal, and not been waited for.
    auto daemon = StartDaemon(options);
    EXPECT_EQ(DaemonProcess(), daemon->Pid());
    EXPECT_TRUE(Until([&] { return StuckJournals().size() >= 5 * round; }));
    daemon->Signal(round % 6 == 0 ? SIGTERM : SIGKILL);
    before = std::move(daemon);
  }
  before->Wait();
  done = true;
  ours.join();
  others.join();
  EndStuckJournals();
  EXPECT_EQ(DaemonProcess(), std::nullopt);
}

TEST(SetdPlace, NoOtherUserTakesItOrPretendsToHaveItAndAllMayAsk) {
  if (geteuid() != 0) GTEST_SKIP() << "being another user takes root";
  const auto asNobody = [](const std::function<void()>& work) {
    return Fork([&] {
      ASSERT_EQ(setresuid(65534, 65534, 65534), 0);
      work();
    });
  };
  const std::string root(SystemRoot());
  const std::string name =
      "vexilo-setd-" + RunProcess({"sh", "-c", "printf %s " + root + " | sha256sum"}).out.substr(0, 64);
  WriteFile(set_paths::kDaemonLock, "");
  fs::create_directory(SystemPath("/tmp/open"));
  fs::permissions(SystemPath("/tmp/open"), fs::perms::all);
  StartDaemon()->Signal(SIGTERM);
  EXPECT_TRUE(Until([] { return !DaemonRuns(); }));
  const pid_t stranger = asNobody([&] {
    std::vector<FdHandle> held;
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      name.copy(address.sun_path + 1, name.size());
      const auto size = static_cast<socklen_t>(sizeof address.sun_family + 1 + name.size());
      held.emplace_back(socket(AF_UNIX, type, 0));
      ASSERT_EQ(bind(held.back().get(), reinterpret_cast<sockaddr*>(&address), size), 0);
      listen(held.back().get(), 5);
    }
    held.emplace_back(open(SystemPath(set_paths::kDaemonLock).c_str(), O_RDONLY));
    flock(held.back().get(), LOCK_SH);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    fcntl(held.back().get(), F_SETLK, &whole);
    WriteFile("/tmp/open/ready", "");
    pause();
  });
  ASSERT_TRUE(Until([] { return Exists("/tmp/open/ready"); }));
  EXPECT_EQ(DaemonProcess(), std::nullopt);
  Process daemon = StartDaemon();
  EXPECT_EQ(DaemonProcess(), daemon->Pid());
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
  daemon->Signal(SIGTERM);
  daemon->Wait();

  daemon = StartDaemon();
  fs::permissions(SystemPath(set_paths::kHostRun), fs::perms::owner_all);
  ExpectEndsWell(asNobody([&] { EXPECT_EQ(DaemonProcess(), daemon->Pid()); }));
}

TEST(Setd, PublishesTheResultBeforeTheAcknowledgement) {
  Install("org.a", "org.a.app");
  WriteFile(set_paths::kWebCacheDir + std::string("/org.a.app/page"), std::string(30000, 'w'));
  const Process daemon = StartDaemon();
  const FdHandle watch(inotify_init1(IN_CLOEXEC));
  for (const char* folder : {set_paths::kTager, set_paths::kTagerAnswers, set_paths::kTagerRequests})
    ASSERT_GE(inotify_add_watch(watch.get(), SystemPath(folder).c_str(), IN_MOVED_TO | IN_DELETE), 0);
  AskSize("org.a", "org.a.app");
  std::string order;
  while (Count(order, "ack") == 0) {
    pollfd ready{watch.get(), POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1) << order;
    alignas(inotify_event) char buffer[4096];
    const ssize_t size = read(watch.get(), buffer, sizeof buffer);
    for (const char* at = buffer; at < buffer + size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof *event + event->len;
      if (event->name == std::string("appDataCacheSize_org.a.app")) order += event->wd == 1 ? "result " : "ack";
      if (event->wd == 3 && (event->mask & IN_DELETE) != 0) order += "request gone ";
    }
  }
  EXPECT_EQ(order, "result request gone ack");
  const std::string folder = "/opt/usr/apps/org.a/";
  EXPECT_EQ(ReadFile(Result("org.a.app")), SizeOf(folder + "data") + "|" + SizeOf(folder + "cache"));
  EXPECT_FALSE(Exists("/tmp/tager/calcAppDataCacheSize_org.a.app"));
}

TEST(Setd, AnswersTwentyAtOnceAndOneAgainAndAgain) {
  const Process daemon = StartDaemon();
  for (int i = 0; i < 20; ++i) AskSize("org.gone", "app" + std::to_string(i));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(TakeSize("app" + std::to_string(i)), "0|0") << "it is not there";
  for (int round = 0; round < 200; ++round) {
    AskSize("org.gone", "app0");
    ASSERT_EQ(TakeSize("app0"), "0|0") << round;
  }
}

TEST(Setd, KillEndsThePackagesProcessesAndNoOthers) {
  Install("org.a", "org.a.app");
  Install("org.ab", "org.ab.app");
  const std::string folder = SystemPath("/opt/usr/apps/org.a");
  const Process daemon = StartDaemon();
  ChildProcess executable({Program("org.a"), "60"});
  const Process script = StartStubborn();
  ChildProcess environment({"sleep", "60"}, {.env = {{"VEXILO_APP_ID", "org.a.app"}}});
  // Working in the folder is not enough, but for what a process of the package has started.
  ChildProcess directory({"setsid", "env", "-C", folder, "sleep", "60"});
  WriteFile("/opt/usr/apps/org.a/bin/parent.sh", "cd \"${0%/*}\"; sh -c 'sleep 60 & echo $! >child; wait'; :\n");
  ChildProcess parent({"sh", folder + "/bin/parent.sh"});
  const auto childId = [] { return ReadFile("/opt/usr/apps/org.a/bin/child"); };
  ASSERT_TRUE(Until([&] { return childId().ends_with("\n"); }));
  const pid_t child = std::stoi(childId());
  ChildProcess otherPackage({Program("org.ab"), "60"}, {.env = {{"VEXILO_APP_ID", "org.a.app"}}});
  ChildProcess otherRoot({"sleep", "60"}, {.env = {{"VEXILO_APP_ID", "org.a.app"}, {"VEXILO_ROOT", "/elsewhere"}}});
  ChildProcess reader({"tail", "-f", folder + "/manifest.json"});
  ASSERT_TRUE(Until([&] {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(directory.Pid()) + "/cwd", error) == folder &&
           fs::read_symlink("/proc/" + std::to_string(environment.Pid()) + "/exe", error).filename() == "sleep";
  }));
  Ask("killApp", "org.a\n");
  AskSize("org.ab", "org.ab.app");
  EXPECT_TRUE(Until([] { return Exists(Ack("org.ab.app")); }));
  EXPECT_TRUE(Runs(script->Pid())) << "others are served meanwhile";
  EXPECT_TRUE(Goes("/tmp/tager/req/killApp"));
  EXPECT_FALSE(Exists("/tmp/tager/killApp"));
  for (ChildProcess* ended : {&executable, &environment, &parent}) EXPECT_EQ(ended->Wait().signal, SIGTERM);
  EXPECT_TRUE(Until([&] { return !Runs(child); }));
  EXPECT_EQ(script->Wait().signal, SIGKILL);
  const pid_t others[] = {directory.Pid(), otherPackage.Pid(), otherRoot.Pid(), reader.Pid(), daemon->Pid()};
  for (const pid_t other : others) EXPECT_TRUE(Runs(other)) << other - others[0];
}

TEST(Setd, ClearsOneCacheAndRefusesWhatIsWrong) {
  Install("org.a", "org.a.app");
  Install("org.b", "org.b.app");
  const Process daemon = StartDaemon();
  AskAndWait("clearAppCache", "org.a|org.a.app\n");
  EXPECT_FALSE(Exists("/opt/usr/apps/org.a/cache/file"));
  EXPECT_TRUE(Exists("/opt/usr/apps/org.a/cache"));
  EXPECT_TRUE(Exists("/opt/usr/apps/org.a/data/file"));
  AskAndWait("clearAppCache", "org.b|org.a.app\n");
  AskAndWait("clearAppCache", "org.gone|gone\n");
  AskAndWait("killApp", "../../../bin\n");
  WriteFile("/tmp/tager/req/rubbish", "x");
  EXPECT_TRUE(Exists("/opt/usr/apps/org.b/cache/file"));
  EXPECT_TRUE(Exists("/tmp/tager/req/rubbish"));
}

TEST(Setd, MeasuresWhatIsLeftOfACacheThatIsBeingEmptied) {
  Install("org.a", "org.a.app");
  for (int i = 0; i < 4000; ++i) WriteFile("/opt/usr/apps/org.a/cache/" + std::to_string(i), "x");
  const Process daemon = StartDaemon();
  Ask("clearAppCache", "org.a|org.a.app\n");
  AskSize("org.a", "org.a.app");
  const std::string told = TakeSize("org.a.app");
  EXPECT_EQ(told, SizeOf("/opt/usr/apps/org.a/data") + "|" + SizeOf("/opt/usr/apps/org.a/cache"));
  EXPECT_TRUE(fs::is_empty(SystemPath("/opt/usr/apps/org.a/cache")));
}

TEST(Setd, BoostEndsWhatNobodyLooksAt) {
  Install("org.shown", "shown");
  Install("org.hidden", "hidden");
  Install("org.kept", "kept", R"(,"keep_running":true)");
  ASSERT_EQ(vconf_set_str("memory/setd/foreground_app", "shown"), 0);
  const Process daemon = StartDaemon();
  ChildProcess shown({Program("org.shown"), "60"}), hidden({Program("org.hidden"), "60"}),
      kept({Program("org.kept"), "60"});
  AskAndWait("memBoost", "");
  EXPECT_EQ(hidden.Wait().signal, SIGTERM);
  EXPECT_TRUE(Runs(shown.Pid()));
  EXPECT_TRUE(Runs(kept.Pid()));
}

constexpr char kDeepClean[] = "/tmp/tager/req/CleanAll.txt";

TEST(Setd, RemovesWhatTheViewerAgreedToAndNothingElse) {
  const std::string dump = set_paths::kCoreDumps + std::string("/core.a"),
                    journal = set_paths::kJournals + ("/" + std::string(32, 'a') + "/"),
                    archived = journal + "system@" + std::string(32, 'b') + "-" + std::string(15, '0') + "1-" +
                               std::string(15, '0') + "1.journal",
                    archive = set_paths::kPackageArchives + std::string("/a.deb");
  for (const std::string& file : {dump, archived, journal + "system.journal", archive})
    WriteFile(file, std::string(2 << 20, 'x'));
  WriteFile(set_paths::kJournalSettings, "[Journal]\nSystemMaxUse=1M\n");
  const Process daemon = StartDaemon();
  WriteFile("/tmp/tager/req/CleanHoards.txt", "journals core_dumps\n");
  EXPECT_TRUE(Goes("/tmp/tager/req/CleanHoards.txt"));
  EXPECT_FALSE(Exists(dump) || Exists(archived));
  EXPECT_TRUE(Exists(journal + "system.journal") && Exists(archive));
}

TEST(Setd, TheWebEnginesSizeIsToldAtTheStartAndWithEachAnswer) {
  const std::string web = "9Ur5IzDKqV", stored = set_paths::kCobaltDir + std::string("/disk");
  const auto isRight = [] { return ReadFile(set_paths::kCobaltSize) == SizeOf(set_paths::kCobaltDir); };
  Install(web, web);
  WriteFile(stored, std::string(100000, 'x'));
  const Process daemon = StartDaemon();
  EXPECT_TRUE(Until(isRight));
  WriteFile(stored, std::string(200000, 'x'));
  AskSize(web, web);
  TakeSize(web);
  EXPECT_TRUE(isRight());
  WriteFile(kDeepClean, "CleanUp\n");
  EXPECT_TRUE(Goes(kDeepClean));
  EXPECT_TRUE(isRight()) << "what is stored is no cache";
  fs::remove(SystemPath(stored));
  AskAndWait("clearAppCache", web + "|" + web + "\n");
  EXPECT_TRUE(isRight());
}

TEST(Setd, SurvivesFoldersThatGo) {
  Install("org.a", "org.a.app");
  const Process daemon = StartDaemon();
  const std::function<void()> losses[] = {
      [] {
        fs::remove_all(SystemPath(set_paths::kTagerRequests));
        fs::remove_all(SystemPath(set_paths::kTagerAnswers));
      },
      [] { fs::rename(SystemPath(set_paths::kTager), SystemPath("/tmp/elsewhere")); },
  };
  for (const auto& lose : losses) {
    lose();
    ASSERT_TRUE(Until([] { return Exists(set_paths::kTagerAnswers) && Exists(set_paths::kTagerRequests); }));
    AskSize("org.a", "org.a.app");
    TakeSize("org.a.app");
  }
}

TEST(Setd, GoesOnAfterHavingBeenKilledInTheMiddle) {
  Install("org.a", "org.a.app");
  const Process daemon = StartDaemon();
  const Process script = StartStubborn();
  Ask("killApp", "org.a\n");
  ASSERT_TRUE(Until([] { return Exists(std::string(kStubborn) + ".told"); }));
  daemon->Signal(SIGKILL);
  daemon->Wait();
  EXPECT_TRUE(Exists("/tmp/tager/req/killApp"));
  EXPECT_TRUE(Runs(script->Pid()));
  // What it left half written, and a request whose writer has ended without its line.
  WriteFile(Result("x") + "#abcdef", "1");
  AskSize("org.a", "org.a.app");
  WriteFile("/tmp/tager/req/calcAppDataCacheSize_org.a.app", "");
  const ProcessResult once = RunProcess({SETD, "--once"});
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_EQ(script->Wait().signal, SIGKILL);
  EXPECT_FALSE(Exists("/tmp/tager/req/killApp"));
  EXPECT_FALSE(Exists(Result("x") + "#abcdef"));
  EXPECT_TRUE(Exists(Ack("org.a.app")));
}

TEST(Setd, KeepsOnlyThePrivilegesThatItsWorkTakes) {
  Install("org.a", "org.a.app");
  const fs::path cache = SystemPath("/opt/usr/apps/org.a/cache");
  const bool isRoot = geteuid() == 0;
  const std::string owner = isRoot ? "65534" : std::to_string(geteuid());
  ASSERT_EQ(RunProcess({"chown", "-R", owner, SystemPath(set_paths::kPackagesDir)}).exitCode, 0);
  fs::permissions(cache, fs::perms::owner_all | fs::perms::sticky_bit);
  const auto capabilities = [](const std::string& process, const std::string& set) {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(set + ":")) return std::stoull(line.substr(set.size() + 1), nullptr, 16);
    return ~0ull;
  };
  const Process daemon = StartDaemon();
  const std::string process = std::to_string(daemon->Pid());
  // CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_FOWNER, CAP_NET_ADMIN, CAP_SYS_PTRACE, CAP_SYSLOG, as far as there are any.
  const auto kept =
      (1ull << 0 | 1ull << 1 | 1ull << 3 | 1ull << 12 | 1ull << 19 | 1ull << 34) & capabilities("self", "CapPrm");
  EXPECT_EQ(capabilities(process, "CapEff"), kept);
  EXPECT_EQ(capabilities(process, "CapPrm"), kept);
  EXPECT_TRUE(!isRoot || capabilities(process, "CapBnd") == kept);
  EXPECT_EQ(capabilities(process, "NoNewPrivs"), 1u);
  EXPECT_EQ(capabilities(process, "Seccomp"), 2u);
  AskAndWait("clearAppCache", "org.a|org.a.app\n");
  EXPECT_FALSE(fs::exists(cache / "file"));
}

TEST(Setd, StuckHelpersDelayNeitherAnAnswerNorTheEnd) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 1000; ++i) WriteFile("/tmp/kov_NDF/SCREEN-" + std::to_string(i) + ".log", "");
  // A request for which an interrupted removal is to be finished: that one is not broken off.
  WriteFile(set_paths::kFlatpakRemovals + std::string("/org.x/record"), "\n"s + set_paths::kFlatpakUserDir + "\n");
  WriteFile(set_paths::kFlatpakUserDir + std::string("/repo/config"), "");
  WriteFile(set_paths::kFlatpakHelper, "#!/bin/sh\n: >\"$0.started\"\nexec sleep 15\n");
  fs::permissions(SystemPath(set_paths::kFlatpakHelper), fs::perms::owner_all);
  Ask("killApp", "org.gone\n");
  const Process daemon = StartDaemon(WithStuckJournal());
  EXPECT_TRUE(Until([] { return StuckJournals().size() >= 8; }));
  EXPECT_TRUE(Until([] { return Exists(set_paths::kFlatpakHelper + ".started"s); }));
  Clock::time_point start = Clock::now();
  AskSize("org.gone", "app");
  EXPECT_EQ(TakeSize("app"), "0|0");
  EXPECT_LT(Clock::now() - start, 1s);
  const std::vector<pid_t> stuck = StuckJournals();
  start = Clock::now();
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait().exitCode, 0);
  EXPECT_LT(Clock::now() - start, 2s);
  for (const pid_t each : stuck) EXPECT_FALSE(Runs(each));
  for (const char* left : {"/tmp/kov_NDF/SCREEN-999.log", "/tmp/tager/req/killApp"})
    EXPECT_TRUE(Exists(left)) << "for the next start";
}

// --- Reports ---------------------------------------------------------------------------------------------------------

std::vector<std::string> Reports() {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& each : fs::directory_iterator(SystemPath(set_paths::kReportsDir), error))
    found.push_back(each.path());
  return found;
}

void ServeOnce(const ProcessOptions& options = {}) {
  EXPECT_EQ(RunProcess({SETD, "--once"}, options).exitCode, 0);
}

/// Unpacks a report below /tmp/unpacked.
void Unpack(const std::string& report) {
  const std::string folder = SystemPath("/tmp/unpacked");
  fs::create_directories(folder);
  ASSERT_EQ(RunProcess({"tar", "-C", folder, "-xf", report}).exitCode, 0);
}

TEST(SetdReport, HasWholeLinesOfTheJournalWhereTheLogGoesThere) {
  WriteFile("/bin/journalctl",
            "#!/bin/sh\ncase \"$*\" in *'-t TVVexilo '*'-t FLUX '*'-t SPEECH '*) ;; *) exit 1 ;; esac\n"
            "yes 'start of a line of which many make more than is kept' | head -n 3000000\n");
  fs::permissions(SystemPath("/bin/journalctl"), fs::perms::owner_all);
  WriteFile("/tmp/kov_NDF/OTHER-A.log", "");
  ServeOnce({.env = {{"VEXILO_LOG_TARGET", "stderr"}, {"PATH", SystemPath("/bin") + ":" + getenv("PATH")}}});
  ASSERT_EQ(Reports().size(), 1u);
  Unpack(Reports()[0]);
  const std::string log = ReadFile("/tmp/unpacked/vexilo.log");
  EXPECT_TRUE(log.starts_with("start of a line")) << log.substr(0, 200);
  EXPECT_GT(log.size(), 1000000u);
  EXPECT_LE(log.size(), size_t{1024 * 1024});
  rusage used{};
  getrusage(RUSAGE_CHILDREN, &used);
  EXPECT_LT(used.ru_maxrss, 250000) << "KiB; the journal has 180 MB";
}

/// What must be in no report, in small letters, and a text that has it; how it is spelled is the scrubber's matter.
constexpr const char* kNowhere[] = {"geheim77", "kellerpsk88", "mira",        "keller", "example.org",
                                    "a8:5e:45", "192.168.77.", "0vx5secret1", "attic"};
constexpr char kPlanted[] =
    R"(password=\"Geheim77\" serial=0VX5SECRET1 http://mira:Geheim77@192.168.77.5/x?mail=mira.k%40example.org )"
    R"(a8:5e:45:01:02:ff joined Attic Net with kellerpsk88 for Mira Keller, /home/mira/Films)";

/// The text behind a mark; within a JSON text when `isJson`.
std::string Planted(const std::string& mark, bool isJson = false) {
  const std::string line = "planted in " + mark + " " + kPlanted;
  return isJson ? R"({"event":"Scan","description":")" + line + "\"}\n" : line + "\n";
}

/// What reports of a category have beside what all have.
const struct {
  const char* name;
  std::vector<std::string> state;
  bool hasJournal;
} kCategories[] = {
    {"SCREEN",
     {"/sys/class/drm/card0/status", "/sys/class/drm/card0/enabled", "/sys/class/drm/card0/modes",
      "/sys/class/backlight/b0/brightness", "/sys/class/graphics/fb0/virtual_size"},
     true},
    {"SOUND", {"/proc/asound/cards", "/proc/asound/devices", "/proc/asound/pcm"}, true},
    {"NETWORK",
     {"/proc/net/dev", "/proc/net/wireless", "/proc/net/snmp", "/sys/class/net/wlxa85e450102ff/operstate",
      "/sys/class/net/wlxa85e450102ff/carrier", "/sys/class/net/wlxa85e450102ff/speed",
      "/sys/class/net/wlxa85e450102ff/mtu", "/etc/resolv.conf"},
     true},
    {"POWER",
     {"/proc/uptime", "/sys/power/state", "/sys/power/mem_sleep", "/sys/class/power_supply/b/online",
      "/sys/class/power_supply/b/status", "/sys/class/thermal/thermal_zone0/temp"},
     true},
    {"APP", {"/proc/meminfo", "/proc/loadavg", "/proc/pressure/io"}, false},
    {"EXTDEVICE",
     {"/sys/bus/usb/devices/1-1/product", "/sys/bus/usb/devices/1-1/manufacturer", "/sys/bus/usb/devices/1-1/speed",
      "/proc/partitions"},
     true},
    {"BROADCASTSIGNAL", {"/sys/class/dvb/dvb0/uevent"}, false},
    {"REMOTECONTROL", {"/proc/bus/input/devices", "/sys/class/rc/rc0/protocols"}, true},
    {"OTHER",
     {"/proc/meminfo", "/proc/loadavg", "/proc/net/dev", "/proc/asound/cards", "/sys/class/drm/card0/status"},
     false},
};

/// Plants the texts in all that reports are made of but the kernel's log, which cannot be had of another.
void PlantEverywhere() {
  WriteFile(set_paths::kSetProfile, "[set]\nmodel_name=VX55A100\nserial_number=0VX5SECRET1\n");
  WriteFile("/etc/passwd", "mira:x:1000:1000:Mira Keller,,,:/home/mira:/bin/sh\n");
  WriteFile("/etc/NetworkManager/system-connections/home",
            "[wifi]\nssid=Attic Net\n[wifi-security]\npsk=kellerpsk88\n");
  for (const std::string path : {set_paths::kLogFile, set_paths::kEventLog})
    for (const std::string rotated : {"", ".1"})
      WriteFile(path + rotated, Planted(path + rotated, path.ends_with("l")));
  for (const auto& category : kCategories)
    for (const std::string& path : category.state) WriteFile(path, Planted(fs::path(path).filename()));
  WriteFile("/journal", Planted("journal"));
  WriteFile("/bin/journalctl", "#!/bin/sh\ncat " + SystemPath("/journal") + "\n");
  fs::permissions(SystemPath("/bin/journalctl"), fs::perms::owner_all);
}

/// Unpacks an archive, and looks whether anything of it is private.
void ExpectNothingPrivate(const std::string& archive) {
  const auto expect = [&](std::string text, const std::string& where) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* each : kNowhere)
      if (const size_t at = text.find(each); at != text.npos)
        ADD_FAILURE() << each << " is in " << where << ": " << text.substr(at < 200 ? 0 : at - 200, 400);
  };
  fs::remove_all(SystemPath("/tmp/unpacked"));
  Unpack(archive);
  expect(archive + RunProcess({"tar", "-tvf", archive}).out, "the list of " + archive);
  for (const auto& file : fs::directory_iterator(SystemPath("/tmp/unpacked")))
    expect(ReadHostFile(file), archive + ", " + file.path().filename().string());
}

TEST(SetdReport, HasNothingPrivateInAnyCategoryNorWhenItIsExported) {
  PlantEverywhere();
  for (const auto& category : kCategories) WriteFile("/tmp/kov_NDF/" + std::string(category.name) + "-QUVAKOV.log", "");
  ServeOnce({.env = {{"PATH", SystemPath("/bin") + ":" + getenv("PATH")}}});
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), std::size(kCategories));
  const std::string out = SystemPath("/out");
  fs::create_directory(out);
  for (const auto& category : kCategories) {
    const auto report = std::find_if(reports.begin(), reports.end(), [&](const std::string& each) {
      return each.find(std::string("-") + category.name + "-") != each.npos;
    });
    ASSERT_NE(report, reports.end()) << category.name;
    const std::string name = fs::path(*report).filename();
    ASSERT_EQ(RunProcess({VEXILOCTL, "reports", "export", name, out}).exitCode, 0);
    ExpectNothingPrivate(*report);
    ExpectNothingPrivate(out + "/" + name);
    EXPECT_THAT(
        ReadFile("/tmp/unpacked/summary.txt"),
        AllOf(HasSubstr(category.name), ContainsRegex("\n  [1-9][0-9]* hardware address.*\n  [1-9] mail address")));
    // It had all of that to clean.
    const auto marks = [](const char* file) {
      return Count(ReadFile("/tmp/unpacked/" + std::string(file)), "planted in ");
    };
    EXPECT_EQ(marks("vexilo.log"), 2);
    EXPECT_EQ(marks("events.jsonl"), 2);
    EXPECT_EQ(marks("state.txt"), static_cast<int>(category.state.size())) << category.name;
    EXPECT_EQ(marks("journal.log"), category.hasJournal ? 1 : 0) << category.name;
  }
}

TEST(SetdReport, IsRefusedWhenAFileInItIsNotAsItWasCollected) {
  WriteFile(set_paths::kLogFile, "what was collected: 64\n");
  WriteFile("/tmp/kov_NDF/SOUND-A.log", "");
  ServeOnce();
  ASSERT_EQ(Reports().size(), 1u);
  const std::string out = SystemPath("/out"), unpacked = SystemPath("/tmp/unpacked"), report = Reports()[0],
                    name = fs::path(report).filename();
  const struct {
    std::string shell, problem;
  } kCases[] = {
      {"true", ""},
      {"echo > summary.txt", ""},
      {"sed -i s/64/65/ vexilo.log", "\"vexilo.log\" in it is damaged\n"},
      {"rm vexilo.log", "\"vexilo.log\" is not in it any more\n"},
      {"echo > meta.json", "\"meta.json\" in it is damaged\n"},
      {R"(echo '{"category":"SOUND"}' > meta.json)", ""},  // as older versions wrote it
  };
  const std::string kept = ReadHostFile(report);
  for (const auto& each : kCases) {
    WriteHostFile(report, kept);
    fs::remove_all(out);
    fs::create_directory(out);
    fs::remove_all(unpacked);
    Unpack(report);
    const std::string pack = "cd " + unpacked + " && " + each.shell + " && tar -caf " + report + " *";
    ASSERT_EQ(RunProcess({"sh", "-c", pack}).exitCode, 0) << each.shell;
    const auto result = RunProcess({VEXILOCTL, "reports", "export", name, out});
    EXPECT_EQ(result.exitCode, each.problem.empty() ? 0 : 1) << each.shell;
    EXPECT_THAT(result.err, HasSubstr(each.problem)) << each.shell;
    EXPECT_EQ(fs::is_empty(out), !each.problem.empty()) << each.shell;
  }
}

TEST(SetdReport, IsToldToWhoeverAskedForIt) {
  const auto ask = [] {
    return QUVA::AwaitReport(QUVA::LeaveReportTrigger(set_paths::kReportTriggers, "SOUND-A.log"),
                             std::chrono::seconds(30), {});
  };
  const std::string results = set_paths::kReportResults;
  for (int i = 0; i < 120; ++i) WriteFile(results + "/old-" + std::to_string(i), "");
  fs::create_symlink(SystemPath("/tmp/precious"), SystemPath(results + "/SOUND-A.log"));
  fs::permissions(SystemPath(results), fs::perms(0700));
  const Process daemon = StartDaemon();
  std::set<std::string> told;
  for (int i = 0; i < 5; ++i) {
    const QUVA::ReportOutcome outcome = ask();
    EXPECT_EQ(outcome.problem, "");
    told.insert(SystemPath(set_paths::kReportsDir + ("/" + outcome.report)));
  }
  const std::vector<std::string> made = Reports();
  EXPECT_EQ(told, std::set<std::string>(made.begin(), made.end())) << "each its own, and all of them";
  EXPECT_FALSE(Exists("/tmp/precious"));
  EXPECT_EQ(fs::symlink_status(SystemPath(results + "/SOUND-A.log")).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(SystemPath(results)).permissions(), fs::perms(0755));
  // It may be writing that the trigger has gone, too.
  EXPECT_TRUE(Until([&] { return std::distance(fs::directory_iterator(SystemPath(results)), {}) == 100; }));

  fs::rename(SystemPath(set_paths::kReportsDir), SystemPath("/tmp/elsewhere"));
  fs::create_directory_symlink(SystemPath("/tmp/elsewhere"), SystemPath(set_paths::kReportsDir));
  const QUVA::ReportOutcome failed = ask();
  EXPECT_EQ(failed.report + "|" + failed.problem,
            "|/var/lib/vexilo-host/reports: it is a symbolic link, which is not followed");
  EXPECT_TRUE(Exists("/tmp/kov_NDF/SOUND-A.log")) << "for the next attempt";
}

TEST(SetdReport, AfterARestartOnlyAndThenOnce) {
  const std::string folder = "/tmp/kov_NDF_reboot", trigger = folder + "/StartVexilo-StartVexilo.log";
  const struct {
    const char* boot;
    const char* what;
    void (*before)(const std::string& trigger);
    bool stays;
    size_t reports;
  } kRuns[] = {
      {"first", "nothing asked for", [](auto&) {}, false, 0},
      {"first", "asked for", [](auto& it) { WriteFile(it, ""); }, true, 0},
      {"first", "no restart yet", [](auto&) {}, true, 0},
      {"second", "restarted", [](auto&) {}, false, 1},
      {"third", "came when no daemon ran", [](auto& it) { WriteFile(it, ""); }, false, 2},
      {"third", "asked for again", [](auto& it) { WriteFile(it, ""); }, true, 2},
      {"fourth", "the restart took the trigger", [](auto& it) { fs::remove(SystemPath(it)); }, false, 3},
  };
  WriteFile(folder + "/bad name.log", "");
  for (const auto& run : kRuns) {
    WriteFile(kBootId, run.boot + std::string("\n"));
    run.before(trigger);
    ServeOnce();
    EXPECT_EQ(Exists(trigger), run.stays) << run.what;
    EXPECT_EQ(Reports().size(), run.reports) << run.what;
  }
}

TEST(SetdStart, TellsAShutdownOutOfOrder) {
  const struct {
    const char* boot;
    const char* told;
    int end;
  } kStarts[] = {
      {"first", "first clean\n", SIGTERM},   {"second", "second clean\n", SIGKILL},
      {"third", "third unclean\n", SIGKILL}, {"third", "third unclean\n", SIGTERM},
      {"fourth", "fourth clean\n", SIGTERM},
  };
  for (const auto& start : kStarts) {
    WriteFile(kBootId, start.boot + std::string("\n"));
    const Process daemon = StartDaemon();
    EXPECT_EQ(ReadFile(set_paths::kLastShutdown), start.told);
    daemon->Signal(start.end);
    daemon->Wait();
  }
}

TEST(SetdBackground, DiagnosesAtThePeriodThatTheSettingsKeyHas) {
  constexpr char kPeriod[] = "db/trevlin/background_period";
  WriteFile(set_paths::kRules,
            R"({"version": 1, "rules": [{"code": 17, "group": "memory",
                "when": {"fact": "setting:db/trouble", "is": "==", "value": true}}]})");
  WriteFile(set_paths::kSolutionMap,
            R"(<solution_map><sm cnt="2"/>
               <solution issue_code="17" sol_code="3" sol_type="1" is_fg_bg="bg">
                 <sol_val param_type="memboost" param_value=""/><sol_val param_type="deepclean" param_value=""/>
               </solution>
               <solution issue_code="18" sol_code="4" is_fg_bg="bg"/></solution_map>)");
  vconf_set_bool("db/trouble", 1);
  vconf_set_int(kPeriod, 0);
  const Process daemon = StartDaemon();
  const auto comesTo = [](int type) {
    return Until([type] {
      trevlin::Database database(trevlin::Database::Access::kReadOnly);
      std::vector<trevlin::Transition> all;
      database.AllTransitions(all);
      return !all.empty() && all.back().type == type;
    });
  };
  // Of each of its threads: name, state, 15 numbers, niceness.
  EXPECT_TRUE(Until([&] {
    const std::string threads = "cat /proc/" + std::to_string(daemon->Pid()) + "/task/*/stat";
    return testing::Value(RunProcess({"sh", "-c", threads}).out, ContainsRegex("\\(trevlin\\) .( -?[0-9]+){15} 10 "));
  }));
  EXPECT_FALSE(Exists(set_paths::kInferenceDb));
  vconf_set_int(kPeriod, 1);
  EXPECT_TRUE(comesTo(1));
  // Its solution is applied without a viewer.
  for (const char* done : {"applied the solution of issue 17", "memory boost", "deep clean"})
    EXPECT_TRUE(Until([&] { return Count(Log(), done) > 0; })) << done;
  vconf_set_bool("db/trouble", 0);
  EXPECT_TRUE(comesTo(0));
  std::vector<_DTSolDBRecord> solutions;
  trevlin::Database(trevlin::Database::Access::kReadOnly).AllSolutions(solutions);
  ASSERT_EQ(solutions.size(), 1u) << "once for each time that the issue becomes true";
  EXPECT_EQ(std::tuple(solutions[0].issueCode, solutions[0].solutionCode, solutions[0].type, solutions[0].isApply),
            std::tuple(17, 3, 1, 1));
  daemon->Signal(SIGTERM);
  EXPECT_EQ(daemon->Wait().exitCode, 0);
}

}  // namespace
