// Inputs that change, are lost and come back, and their addresses. The tests in tests/live use real
// servers.
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Address.h"
#include "media/FrameRate.h"
#include "media/RateWatch.h"
#include "media/libav/ArrivalClock.h"
#include "tools/Command.h"

namespace kestro::tool {
namespace {

using Json = nlohmann::json;

TEST(Address, HidesSecrets) {
  std::pair<char const*, char const*> const cases[] = {
      {"rtsp://user:secret@camera:554/a@b?c=1", "rtsp://***@camera:554/a@b?c=1"},
      {"rtsp://user:se@cret@camera/", "rtsp://***@camera/"},
      {"rtsp://user:se/cret@camera/", "rtsp://***@camera/"},
      {"rtsp://user:secret@[::1]:554/", "rtsp://***@[::1]:554/"},
      {"rtsp://[::1]:554/a@b", "rtsp://[::1]:554/a@b"},
      {"rtsp://camera:554/a@b", "rtsp://camera:554/a@b"},
      {"rtsp://camera/a?user=me&password=secret&channel=1",
       "rtsp://camera/a?user=me&password=***&channel=1"},
      {"srt://camera:9000?passphrase=secret;x=1", "srt://camera:9000?passphrase=***;x=1"},
      {"rtmp://server/app pubPasswd=secret live=1", "rtmp://server/app pubPasswd=*** live=1"},
      {"x: rtsp://a:secret@b/ and rtsp://c:secret@d/?Token=secret",
       "x: rtsp://***@b/ and rtsp://***@d/?Token=***"},
      {"tokens=1/password=2.avi", "tokens=1/password=2.avi"},
      {"rtsp:user:secret@camera/a: lost", "rtsp:***@camera/a: lost"},
      {"x: rtsp:/user:se@cret@camera/ rtsp:/u:secret@b", "x: rtsp:***@camera/ rtsp:***@b"},
      {"v4l2:/dev/video0", "v4l2:/dev/video0"},
      {"clip:1@2.avi", "clip:1@2.avi"},
  };
  for (auto const& [address, shown] : cases) EXPECT_EQ(Hidden(address), shown);
}

TEST(ArrivalClock, TakesTheLeastDelayOfTheLastMinute) {
  constexpr std::int64_t kSecond = 1000000000;
  ArrivalClock clock;
  EXPECT_FALSE(clock.Shift_ns());
  struct {
    std::int64_t time, arrival, shift;
  } const steps[] = {{0, 105, 105},  {1, 105, 104},  {4, 105, 101},  {5, 107, 101},
                     {30, 135, 101}, {70, 176, 101}, {130, 237, 106}};
  for (auto const& step : steps) {
    clock.Add(step.time * kSecond, step.arrival * kSecond);
    EXPECT_EQ(clock.Shift_ns(), step.shift * kSecond) << step.time;
  }
}

TEST(RateWatch, MeasuresEvenRatesOnly) {
  struct {
    char const* name;
    std::vector<int> intervals_ms;  // repeated
    base::Fraction known, other;
  } const cases[] = {
      {"the same", {40}, {25, 1}, {}},
      {"half the rate", {80}, {25, 1}, {125000, 10000}},
      {"rounded", {67, 66, 67}, {25, 1}, {15, 1}},
      {"jitter", {60, 75, 62, 70}, {25, 1}, {15, 1}},
      {"less than a tenth off", {37}, {25, 1}, {}},
      {"uneven", {40, 40, 80}, {25, 1}, {}},
      {"slower than one a second", {1100}, {25, 1}, {}},
  };
  for (auto const& c : cases) {
    RateWatch watch;
    std::int64_t time_ms = 0;
    for (std::size_t i = 0; i < 26; ++i) {
      EXPECT_FALSE(watch.Other(c.known).Positive()) << c.name << ", " << i;
      watch.Add(time_ms * 1000000);
      time_ms += c.intervals_ms[i % c.intervals_ms.size()];
    }
    EXPECT_EQ(RateText(watch.Other(c.known)), RateText(c.other)) << c.name;
  }
}

using LiveCommand = Command;

std::vector<Json> Events(std::string const& lines, char const* name) {
  std::vector<Json> events;
  std::istringstream text(lines);
  for (std::string line; std::getline(text, line);)
    if (Json event = Json::parse(line); event["event"] == name) events.push_back(std::move(event));
  return events;
}

TEST_F(LiveCommand, NeverShowsPasswords) {
  for (char const* address : {"rtsp://user:secret@127.0.0.1:1/a", "tcp://user:secret@127.0.0.1:1",
                              "rtmp://127.0.0.1:1/a?token=secret", "bad://user:secret@host/a.mp4",
                              "rtsp://user:secret@127.0.0.1:x/?a%d.jpg"})
    for (char const* options : {"", "--json --verbose", "--map 1:0", "--fps 25 --map 0:x:9"}) {
      std::string const line = std::string("record -o a.avi ") + options + " '" + address + "'";
      Result const result = Run(line + " --progress json");
      EXPECT_GE(result.code, 2) << line;
      EXPECT_EQ((result.out + result.err).find("secret"), std::string::npos)
          << line << "\n"
          << result.out << result.err;
    }
}

TEST_F(LiveCommand, ChangedParametersBeginAFile) {
  std::string const small = FileText(At("media/clip25.h264")),
                    large = FileText(At("media/clip2997.h264"));
  Write("sizes.h264", large + small);
  struct {
    char const *options, *files;  // their widths, when they begin and their lengths in ms
  } const cases[] = {
      {"sizes.h264", "352@0+3000 320@3003+4000 "},
      {"--start 4 sizes.h264", "320@0+4000 "},
      {"--duration 5 sizes.h264", "352@0+3000 320@3003+2000 "},
      {"sizes.h264 media/mono8k.wav", "352@0+3000 320@3003+4000 "},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.options);
    Result const result = Run(std::string("record --json --force -o c-%d.avi ") + c.options);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Events(result.out, "changed").size(), 1u);
    auto const opened = Events(result.out, "opened"), closed = Events(result.out, "closed");
    ASSERT_EQ(closed.size(), opened.size()) << result.out;
    std::string files;
    for (std::size_t i = 0; i < closed.size(); ++i) {
      std::string const file = closed[i]["file"];
      auto const info = Json::parse(Run("info --json " + file).out);
      files += info["files"][0]["tracks"][0]["width"].dump() + "@" + opened[i]["time_ms"].dump() +
               "+" + closed[i]["duration_ms"].dump() + " ";
      EXPECT_EQ(Run("verify " + file).code, 0) << file;
    }
    EXPECT_EQ(files, c.files);
  }
  // All samples of 4 s, of which the first 3.003 s are stretched to 3 s.
  EXPECT_NEAR(static_cast<double>(Payload("c-1.avi", 1).size()), 3.000 * 16000, 32);
  EXPECT_NEAR(static_cast<double>(Payload("c-2.avi", 1).size()), 0.997 * 16000, 32);
}

}  // namespace
}  // namespace kestro::tool
