// Watching and controlling a recording while it runs.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "cli/Descriptor.h"
#include "tools/Command.h"
#include "verbs/StatusReport.h"

namespace kestro::tool {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using namespace std::chrono_literals;

class ControlTest : public Command {
 protected:
  void TearDown() override {
    if (_run.valid()) Ask("stop\n");
    _run = {};  // waits for its end
    Command::TearDown();
  }
  // Records until it is stopped.
  void Start(std::string const& options, std::string const& environment = "",
             std::string const& input = "while cat media/clip25.h264; do :; done") {
    _run = std::async(std::launch::async, [=] {
      return Shell("{ " + input + "; } 2>&- | " + environment +
                   " " TEST_TOOL " record --fps 25 -o cam-%d.avi " + options + " -");
    });
  }
  // Waits for something, but not longer than any machine takes.
  template <class Condition>
  static bool Becomes(Condition condition) {
    for (int i = 0; i < 3000; ++i, std::this_thread::sleep_for(10ms))
      if (condition()) return true;
    return false;
  }
  Descriptor Open(std::string const& name, int type, bool binds = false) {
    Descriptor opened(socket(AF_UNIX, type, 0));
    sockaddr_un address{AF_UNIX, {}};
    At(name).string().copy(address.sun_path, sizeof address.sun_path - 1);
    auto const* to = reinterpret_cast<sockaddr const*>(&address);
    int const failed = binds ? bind(opened.Number(), to, sizeof address)
                             : connect(opened.Number(), to, sizeof address);
    timeval const patience{60, 0};
    setsockopt(opened.Number(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return failed == 0 ? std::move(opened) : Descriptor();
  }
  // All that is answered until the tool closes the connection.
  std::string Ask(std::string const& bytes) {
    Descriptor const client = Open("socket", SOCK_STREAM);
    send(client.Number(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    shutdown(client.Number(), SHUT_WR);
    std::string answers(1 << 20, '\0');
    ssize_t const size = recv(client.Number(), answers.data(), answers.size(), MSG_WAITALL);
    return answers.substr(0, std::size_t(std::max<ssize_t>(0, size)));
  }
  json Status() {
    json const status = json::parse(Ask("status\n"), nullptr, false);
    return status.is_object() ? status : json::object();
  }
  bool Reaches(char const* state) {
    return Becomes([&] { return Status().value("state", "") == state; });
  }

  std::future<Result> _run;
};

TEST_F(ControlTest, AnswersRequests) {
  Start("--realtime --control socket --status status.json");
  ASSERT_TRUE(Reaches("recording"));
  struct stat file {};
  ASSERT_EQ(stat(At("socket").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  std::string const good = R"({"ok":true})", bad = R"({"ok":false,"error":")";
  struct {
    std::string request, answer;
  } const cases[] = {
      {"", ""},
      {"split\n", good + "\n"},
      {"  split \r\nsplit\n", good + "\n" + good + "\n"},
      {"\"split\"\n", good + "\n"},
      {"help\n", "\"stop\":\"end the recording\""},
      {"event door\n", good + "\n"},
      {"event \"front \\\"door\\\" \\\\\" 5 1:00\n", good + "\n"},
      {"event\n", bad + "the request is: event LABEL [BEFORE AFTER]\"}\n"},
      {"event door 5\n", bad + "the request is: event"},
      {"event door 5 24:00:01\n", bad + "the times must be at most a day\"}\n"},
      {"event door 5 -1\n", bad + R"(AFTER: \"-1\" is not a time)"},
      {"unprotect other.avi\n", bad},
      {"sptil\nsplit\n", "unknown request 'sptil'; did you mean 'split'?\"}\n" + good},
      {"\n", bad + "the line is empty"},
      {"split now\n", bad + "the request is: split\""},
      {"\"split\n", bad + "a quote is missing"},
      {"\"sp\"lit\n", bad + "a space must follow"},
      {"\"sp\\lit\"\n", bad + "in quotes, only"},
      {"split\nst", good + "\n" + bad + "the last line has no end\"}\n"},
      {"spl\xC3\nsplit\n", bad + "the line is not UTF-8\"}\n"},
      {std::string("split\0\nsplit\n", 13), bad + "the line has a zero byte\"}\n"},
      {std::string(4090, ' ') + "split\n", good},
      {std::string(4096, ' ') + "split\nsplit\n", bad + "the line is longer than 4096 bytes\"}\n"},
      {std::string(1 << 20, 'x'), bad + "the line is longer"},
  };
  for (auto const& c : cases) {
    std::string const answer = Ask(c.request);
    EXPECT_THAT(answer, HasSubstr(c.answer)) << c.request.substr(0, 40);
    if (c.answer.empty() || c.answer.back() == '\n') {
      EXPECT_EQ(answer, c.answer) << "answers to a connection that should have ended";
    }
  }
  EXPECT_TRUE(Becomes([this] { return Status()["files"] > 1; })) << "split starts a file";
  kill(pid_t(Status()["pid"]), SIGUSR1);
  EXPECT_TRUE(Becomes([this] { return Status()["events"] == 3; })) << Status();
  EXPECT_TRUE(Becomes([this] { return fs::exists(At("cam-1.avi.keep")); }));
  EXPECT_EQ(Ask("unprotect cam-1.avi\n"), good + "\n");
  EXPECT_FALSE(fs::exists(At("cam-1.avi.keep")));
  EXPECT_EQ(Ask("stop\n"), good + "\n");
  EXPECT_EQ(_run.get().code, 0);
  EXPECT_FALSE(fs::exists(At("socket")));
  json const last = json::parse(FileText(At("status.json")));
  EXPECT_EQ(last["state"], "stopped");
  EXPECT_GT(last["bits_per_s"], 0);
  EXPECT_EQ(last["tracks"][0]["codec"], "h264");
  EXPECT_EQ(Run("verify cam-*.avi").code, 0) << "stopped files are whole";
  json events = json::parse(Run("clip --list --json cam-*.avi").out)["events"];
  std::set<std::string> labels;
  for (json const& event : events) labels.insert(event["label"]);
  EXPECT_EQ(labels, (std::set<std::string>{"SIGUSR1", "door", "front \"door\" \\"}));
}

TEST_F(ControlTest, RecordsOnlyAroundEvents) {
  Start("--realtime --json --event-only --before 1 --after 0.5 --control socket");
  ASSERT_TRUE(Reaches("idle"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Ask("event bell\n"), "{\"ok\":true}\n");
    EXPECT_TRUE(Reaches("recording")) << i;
    EXPECT_TRUE(Reaches("idle")) << i;
  }
  Ask("stop\n");
  Result const result = _run.get();
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr(R"({"event":"protected","file":"cam-2.avi"})"));
  EXPECT_EQ(Run("verify cam-1.avi cam-2.avi").code, 0);
  EXPECT_FALSE(fs::exists(At("cam-3.avi")));
}

TEST_F(ControlTest, WarnsAtOnce) {
  Start("--realtime --control socket");
  ASSERT_TRUE(Reaches("recording"));
  fs::remove(At("cam-1.avi"));
  Ask("split\n");
  EXPECT_TRUE(Becomes([this] { return Status().value("warnings", 0) == 1; }));
  Ask("stop\n");
  Result const result = _run.get();
  EXPECT_EQ(result.code, 1);
  EXPECT_THAT(result.err, testing::ContainsRegex("cam-1.avi: another program.*\n.*cam-2.avi: "));
}

TEST_F(ControlTest, IsNotHeldUpByClients) {
  Start("--realtime --control socket --status status.json");
  ASSERT_TRUE(Reaches("recording"));
  Descriptor const deaf = Open("socket", SOCK_STREAM);  // asks, but does not read
  std::string const asked = "help\n";
  while (send(deaf.Number(), asked.data(), asked.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) continue;
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (unsigned seed = 0; seed < 3; ++seed)
    threads.emplace_back([&, seed] {
      char const* const requests[] = {"split\n", "status\n", "help\n", "event alarm 0 1\n"};
      std::mt19937 random(seed);
      for (int i = 0; i < 100; ++i)
        if (!json::parse(Ask(requests[random() % 4]), nullptr, false).value("ok", false)) ++refused;
    });
  std::set<std::string> states;
  while (states.size() < 4) {
    json const state = json::parse(std::ifstream(At("status.json")), nullptr, false);
    ASSERT_TRUE(state.is_object()) << "readers of the status file find a part of it";
    states.insert(state["updated"]);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(refused, 0);
  std::vector<Descriptor> idle;
  while (idle.size() < 7) idle.push_back(Open("socket", SOCK_STREAM));
  EXPECT_THAT(Ask("status\n"), HasSubstr("too many clients"));
  idle.clear();
  EXPECT_TRUE(Reaches("recording"));
  Ask("stop\n");
  EXPECT_EQ(_run.get().code, 0);
}

TEST_F(ControlTest, ReplacesOnlySocketsOfTheDead) {
  std::string const record = "record --force -o a.avi media/mono8k.wav ";
  std::string const longest(120, 'x');
  Open("socket", SOCK_STREAM, true);  // nobody listens any more
  Write("file", "text");
  fs::create_directory(At("folder"));
  fs::create_symlink("socket", At("link"));
  Expect(record + "--control", {{"link", 3, "link: exists and is not a socket\n"},
                                {"socket", 0, "a.avi: "},
                                {"file", 3, "file: exists and is not a socket\n"},
                                {"none/socket", 3, "none: No such file"},
                                {longest, 2, "has at most 107 bytes\n"}});
  EXPECT_FALSE(fs::exists(At("socket")));
  EXPECT_EQ(FileText(At("file")), "text");
  Descriptor const live = Open("socket", SOCK_STREAM, true);
  listen(live.Number(), 1);
  Expect(record + "--control",
         {{"socket", 3, "socket: another recorder listens on this socket\n"}});
  Expect(record + "--status", {{"none/status", 0, "warning: the status cannot be written: none/"},
                               {"folder", 0, "warning: the status cannot be written: folder: "}});
}

TEST(StatusReport, ShowsWhichInputsAreLost) {
  StatusReport report({"rtsp://user:secret@front/1", "rear"});
  report.Begin(nullptr, {});
  char const front[] = "rtsp://***@front/1";
  struct {
    char const *event, *input, *states;
  } const steps[] = {{"changed", front, "open 0, open 0, "}, {"lost", front, "lost 1, open 0, "},
                     {"lost", "rear", "lost 1, lost 1, "},   {"back", front, "open 1, lost 1, "},
                     {"gone", "rear", "open 1, gone 1, "},   {"lost", front, "lost 2, gone 1, "}};
  for (auto const& step : steps) {
    report.TakeNews({"", step.event, {{"input", std::string(step.input)}}});
    std::string states;
    json const status = json::parse(report.Get().dump());
    for (json const& input : status["inputs"])
      states += input["state"].get<std::string>() + " " + input["losses"].dump() + ", ";
    EXPECT_EQ(states, step.states) << step.event << " " << step.input;
    EXPECT_EQ(status["inputs"][0]["address"], front) << "passwords are hidden";
  }
}

// A watchdog of 0.2 s. The recording hangs while nobody reads its progress.
TEST_F(ControlTest, ReportsToTheServiceManager) {
  ASSERT_EQ(mkfifo(At("progress").c_str(), 0600), 0);
  Descriptor const progress(open(At("progress").c_str(), O_RDWR | O_NONBLOCK));
  Descriptor const manager = Open("manager", SOCK_DGRAM, true);
  Start("--control socket --progress json 2>progress",
        "NOTIFY_SOCKET=" + At("manager").string() + " WATCHDOG_USEC=200000",
        "while cat media/clip25.h264; do sleep 0.1; done");
  std::string messages;
  auto alive = std::chrono::steady_clock::now();
  // Takes what was sent, and returns whether it has this.
  auto const receives = [&](char const* what) {
    std::string all;
    char text[4096];
    for (ssize_t n; (n = recv(manager.Number(), text, sizeof text, MSG_DONTWAIT)) > 0;)
      all.append(text, std::size_t(n)) += "\n";
    messages += all;
    if (all.find("WATCHDOG=1\n") != all.npos) alive = std::chrono::steady_clock::now();
    return all.find(what) != all.npos;
  };
  char block[4096] = {};
  auto const drain = [&] {
    while (read(progress.Number(), block, sizeof block) > 0) continue;
  };
  EXPECT_TRUE(Becomes([&] { return receives("STATUS=recording cam-"); })) << messages;
  EXPECT_TRUE(Becomes([&] {
    while (write(progress.Number(), block, sizeof block) > 0) continue;
    receives("");
    return std::chrono::steady_clock::now() - alive > 2s;
  })) << "a recording that hangs goes on reporting that it is alive";
  EXPECT_TRUE(Becomes([&] { return drain(), receives("WATCHDOG=1\n"); })) << messages;
  Ask("stop\n");
  EXPECT_TRUE(Becomes([&] { return drain(), receives("STOPPING=1\n"); })) << messages;
  EXPECT_TRUE(Becomes([&] { return drain(), _run.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(_run.get().code, 0);
  EXPECT_LT(messages.find("READY=1\n"), messages.find("STATUS=recording")) << messages;
}

}  // namespace
}  // namespace kestro::tool
